// libFuzzer target: any bytes loaded as a preset file keep the instance
// sound (see CheckPresetRead). One instance, in a presets folder of its own,
// serves every input.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz/recycling_allocator.h"
#include "plugin/preset_read_properties.h"
#include "plugin/presets/preset_store.h"
#include "plugin/vellumtide.h"
#include "shared/file_replace.h"

namespace {

std::filesystem::path gSupport;

void RemoveSupport() {
  std::error_code ec;
  std::filesystem::remove_all(gSupport, ec);
}

// The fuzzer checks what a load writes, never whether it would survive a
// power loss: the rewrites of older files skip their disk syncs, which
// took a fifth of the run's time.
struct UnsyncedFiles final : vtfile::FileOps {
  int Fsync(int) override { return 0; }
};

Vellumtide* MakeInstance() {
  static UnsyncedFiles files;
  static vtfile::ScopedFileOpsForTest unsynced(&files);
  std::string pattern = (std::filesystem::temp_directory_path() / "vt-preset-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  gSupport = pattern;
  std::atexit(RemoveSupport);
  std::filesystem::create_directories(gSupport / "brackenfold/Vellumtide/Presets/User Presets");
  setenv("VELLUMTIDE_SUPPORT_DIR", gSupport.c_str(), 1);
  return new Vellumtide(IPlugInstanceInfo{}, nullptr, new RecyclingAllocator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Vellumtide* plug = MakeInstance();
  SharedPresets& shared = TheSharedPresets();
  int32_t generation;
  {
    std::lock_guard<std::mutex> lock(shared.lock);
    generation = shared.generation;
  }
  const std::string failed = CheckPresetRead(*plug, data, size);
  {
    // A failed load raises the generation so that every instance rescans
    // before its next menu choice. Here the folder never changes (the one
    // file is rewritten in place, and a refused file is never rewritten),
    // so that rescan would rebuild the same lists: take the raise back.
    std::lock_guard<std::mutex> lock(shared.lock);
    if (shared.generation == generation + 1) shared.generation = generation;
  }
  if (!failed.empty()) {
    std::fprintf(stderr, "preset read: %s\n", failed.c_str());
    std::abort();
  }
  return 0;
}
