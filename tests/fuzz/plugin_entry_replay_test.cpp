// The plug-in-entry fuzz target keeps parameters and the rate from one
// input to the next; the history it keeps replays a run on a fresh instance
// exactly, so a fault found after many inputs reproduces from one file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/input_history.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
uint64_t PluginEntryRenderedDigest();

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A script: parameter changes (op < 160: id, value), renders (op 160..249:
// frames) and, in `withRate`, a rate switch (op 254).
std::vector<uint8_t> Input(std::mt19937& random, bool withRate) {
  std::vector<uint8_t> in;
  for (int k = 0; k < 6; ++k) {
    in.push_back(uint8_t(random() % 160));
    for (int b = 0; b < 6; ++b) in.push_back(uint8_t(random()));
  }
  if (withRate) in.insert(in.end(), {254, uint8_t(random())});
  in.insert(in.end(), {200, 0, 1});  // 257 frames
  return in;
}

TEST(PluginEntryReplay, TheHistoryReplaysTheRunOnAFreshInstance) {
  const scratch::Folder scratchFolder("vt-replay");
  const std::string path = scratchFolder.Path("plugin_entry_replay.history");
  setenv("VT_FUZZ_HISTORY", path.c_str(), 1);
  std::mt19937 random(5);
  std::vector<std::vector<uint8_t>> inputs;
  for (int i = 0; i < 12; ++i) inputs.push_back(Input(random, i == 4));
  for (const auto& in : inputs) LLVMFuzzerTestOneInput(in.data(), in.size());
  const uint64_t run = PluginEntryRenderedDigest();

  // The history holds every input since the instance was opened, in order.
  const std::vector<uint8_t> history = ReadBytes(path);
  ASSERT_TRUE(InputHistory::IsHistory(history.data(), history.size()));
  const auto kept = InputHistory::Inputs(history.data(), history.size());
  ASSERT_EQ(kept.size(), inputs.size());
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(std::vector<uint8_t>(kept[i].begin(), kept[i].end()), inputs[i]) << i;

  // Replayed alone it renders what the run rendered, sample for sample.
  LLVMFuzzerTestOneInput(history.data(), history.size());
  EXPECT_EQ(PluginEntryRenderedDigest(), run);
}

}  // namespace
