// The program that makes the test programs' shared precompiled header
// (tests/CMakeLists.txt); it has nothing to run.
int main() { return 0; }
