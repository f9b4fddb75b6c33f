#pragma once
// The test program's own vpErrorHook: while a HookRecorder lives it records
// every report of the calling thread (and can overwrite the reported element
// to prove that the kernel reads it back).
#include <cstdint>
#include <string>
#include <vector>

struct HookReport {
  int32_t status;
  int32_t index;
  bool argsMatch;      // src1 == src2 == src, dst1 == dst2 == dst
  double seenResult;   // dst1[index] when the hook ran
  std::string name;
};

class HookRecorder {
 public:
  HookRecorder(const double* src, const double* dst);
  ~HookRecorder();
  std::vector<HookReport> reports;
  bool overwrite = false;
  double overwriteWith = 0.0;
  const double* src;
  const double* dst;
};
