#pragma once
// Report hook of the vector-math kernels: called once per reported element,
// after the element's result is stored in dst1[index]; the kernel takes back
// whatever dst1[index] holds afterwards.
#include <cstdint>

extern "C" void vpErrorHook(int32_t status, int32_t index, const double* src1,
                            const double* src2, double* dst1, double* dst2,
                            const char* functionName);
