// libFuzzer target: the preset text parser alone. Whatever the text, it
// answers a status; a wrong file carries nothing, and a read one holds only
// pages, masks and keys that came from the text.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "plugin/presets/preset_file.h"

namespace {

constexpr int32_t kPages = 18;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "preset parse: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const PresetFileRead read = ParsePresetText(text, kPages);
  if (read.status == PresetReadStatus::kNoFile) Fail("a text was taken for a missing file");
  if (read.status == PresetReadStatus::kWrongFile) {
    if (!read.params.empty() || read.lastPage) Fail("a wrong file carried values");
    return 0;
  }
  if (read.version < 0) Fail("a negative version was read");
  if (read.lastPage && (*read.lastPage < 0 || *read.lastPage >= kPages)) Fail("a page outside the editor");
  for (const auto& [key, value] : read.params)
    if (key.empty() || key.size() > size) Fail("a key that is not in the text");
  return 0;
}
