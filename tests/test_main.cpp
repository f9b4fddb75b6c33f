// The main of every test program. Before any test runs it points the
// plug-in's Application Support folder at the build tree's own, with an
// empty presets root, whatever the environment says: a program run by hand
// from a shell finds the same folder as under CTest, and never the user's
// presets. Tests that need other folders set their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::filesystem::path support = VT_TEST_SUPPORT_DIR;
  std::error_code error;
  std::filesystem::create_directories(support / "brackenfold" / "Vellumtide" / "Presets", error);
  if (error) {
    std::fprintf(stderr, "cannot make the tests' support folder %s: %s\n", support.c_str(), error.message().c_str());
    return 1;
  }
  setenv("VELLUMTIDE_SUPPORT_DIR", support.c_str(), 1);
  return RUN_ALL_TESTS();
}
