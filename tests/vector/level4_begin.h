// Opens the part of a test file that is compiled for level 4 (AVX-512), so
// that a level-4 header can be included and its helpers called directly.
// Close it with tests/vector/level4_end.h at the end of that part. The test
// itself must skip when the processor lacks level 4.
//
// No include guard: each file that opens the part closes it again.
#pragma GCC push_options
#pragma GCC target("avx2,fma,avx512f,avx512dq,avx512vl")
// GCC 12's 512-bit intrinsics leave a placeholder register uninitialised on
// purpose and warn in every caller, and it notes that a 512-bit return type
// has its own calling convention: neither says anything about a test.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
