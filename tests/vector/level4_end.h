// Closes the level-4 part a test file opened with tests/vector/level4_begin.h.
#pragma GCC diagnostic pop
#pragma GCC pop_options
