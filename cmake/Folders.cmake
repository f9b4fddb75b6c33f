# One static library per source folder. Sources are picked up by glob so that
# adding a file never needs a CMake edit; files named *.levels.cpp are compiled
# once per processor level instead (see VectorLevels.cmake).
function(vt_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "\\.levels\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "/tools/")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS OR ARG_SYSTEM_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
  endif()
  vt_add_level_sources(${name})
endfunction()
