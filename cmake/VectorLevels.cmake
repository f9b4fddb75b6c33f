# Processor levels of the vector primitives. Each *.levels.cpp file of a
# folder is compiled five times, once per level, with that level's
# instruction-set flags and VP_LEVEL=0..4; the code inside lives in the
# namespace vp::l<N> (see vector/frame/level.h), so the copies never collide.
set(VT_LEVEL_FLAGS_0 -msse2)
set(VT_LEVEL_FLAGS_1 -msse4.2 -mpopcnt)
set(VT_LEVEL_FLAGS_2 -mavx -mpopcnt)
set(VT_LEVEL_FLAGS_3 -mavx2 -mfma -mbmi -mbmi2 -mlzcnt -mmovbe -mf16c -mpopcnt)
set(VT_LEVEL_FLAGS_4 -mavx512f -mavx512cd -mavx512bw -mavx512dq -mavx512vl
                     -mavx2 -mfma -mbmi -mbmi2 -mlzcnt -mmovbe -mf16c -mpopcnt
                     -mprefer-vector-width=512
                     # GCC 12's 512-bit intrinsic headers start many
                     # intrinsics (about fifteen of those the level-4 files
                     # call, some 400 reports) from an undefined register on
                     # purpose, and GCC reports that as possibly uninitialised
                     # in every caller: wrong there, as the instruction writes
                     # every lane. This one warning, at this level, with GCC
                     # only (clang reports nothing there); the other levels
                     # keep it, and a real uninitialised value still shows as
                     # -Wuninitialized.
                     $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)

function(vt_add_level_sources target)
  file(GLOB_RECURSE level_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.levels.cpp)
  if(NOT level_srcs)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    message(FATAL_ERROR "${target}: level sources need at least one plain source")
  endif()
  # The intrinsics and standard headers are more than half of a level file's
  # compile time, and a folder's level files all parse them: each level of a
  # folder with several files parses them once, as a precompiled header built
  # with that level's flags. Only system headers go in, so no file sees a
  # declaration of ours it did not include. GCC only: clang-14 (the fuzz
  # build) rejects this header precompiled with the level's flags
  # ("reference to '__builtin_va_list' is ambiguous" in <string>).
  list(LENGTH level_srcs level_count)
  # Level 0 is linked first: should the linker ever have to choose between
  # copies of an inline helper, it takes the one every processor can run.
  foreach(level 0 1 2 3 4)
    set(obj ${target}_level${level})
    add_library(${obj} OBJECT ${level_srcs})
    target_include_directories(${obj} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${obj} PRIVATE VP_LEVEL=${level})
    target_compile_options(${obj} PRIVATE ${VT_LEVEL_FLAGS_${level}})
    # A file each: the level files give their own file-local helpers the
    # same short names (fused, kShifter, ...).
    set_target_properties(${obj} PROPERTIES UNITY_BUILD OFF)
    get_target_property(deps ${target} LINK_LIBRARIES)
    if(deps)
      target_link_libraries(${obj} PRIVATE ${deps})
    endif()
    # The fuzz build feeds outside bytes to the readers and the component
    # entry; the kernels keep AddressSanitizer there (a length or an offset
    # from outside still stops at its first bad access) but not the
    # undefined-behaviour checks, which tripled their compile time, nor the
    # edge counters, which would steer the fuzzer by arithmetic rather than
    # by the input's structure. The sanitizer build's kernel tests check
    # every level with both sanitizers.
    if(VT_FUZZ)
      target_compile_options(${obj} PRIVATE -fno-sanitize=undefined
                             -fno-sanitize-coverage=inline-8bit-counters,indirect-calls,pc-table)
    endif()
    if(level_count GREATER 2 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_precompile_headers(${obj} PRIVATE <immintrin.h> <cstddef> <cstdint> <cstring>)
    endif()
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${obj}>)
  endforeach()
endfunction()
