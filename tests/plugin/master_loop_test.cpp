// Lines that listen to the master effect: no route takes the master return
// back into the master effect, and a return that nothing writes any more
// leaves no block behind. Through the component entry, as a host drives it.
#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "open_unit.h"

namespace {

void Set(OpenUnit& u, int32_t index, double value) {
  ASSERT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(index), kAUScopeGlobal, 0, Float32(value), 0), noErr);
}

// The largest output magnitude over `seconds` of render calls of 1024
// frames, or infinity once a sample is not finite.
double PeakOver(OpenUnit& u, double rate, double seconds) {
  double peak = 0.0;
  for (int64_t done = 0; done < int64_t(rate * seconds); done += 1024) {
    EXPECT_EQ(u.Render(1024), noErr);
    if (!u.Finite(1024)) return INFINITY;
    for (size_t i = 0; i < 1024; ++i) peak = std::max({peak, double(std::fabs(u.left[i])), double(std::fabs(u.right[i]))});
  }
  return peak;
}

// Line 1 listens to the master effect (a FIX EQ) and its Direct Out is set
// afterwards; line 2 takes SLOT 1 and sends to the master effect at full.
// Line 1's direct output stays silent, so line 2 carries none of the return:
// the output stays near the input's level, at each rate.
TEST(MasterLoop, DirectOutSetWhileListeningToTheMasterEffectClosesNoLoop) {
  const std::vector<std::pair<int32_t, double>> loop = {{1, 1},   {2, 1},  {12, 4},   {8, 3},
                                                        {13, 5},  {93, 100}, {1052, 4}, {44, 12}};
  for (double rate : {44100.0, 96000.0}) {
    OpenUnit u(rate, TestInput::kNoise);
    for (auto [index, value] : loop) Set(u, index, value);
    EXPECT_LT(PeakOver(u, rate, 8.0), 8.0) << rate;
  }
}

// The Direct Out choice made while the line listens to the master effect is
// kept, and applied when the line's input changes to something else.
TEST(MasterLoop, DirectOutChoiceTakesEffectWhenTheInputLeavesTheMasterEffect) {
  OpenUnit u(44100.0, TestInput::kNoise);
  const Engine& e = u.plug->GetEngine();
  Set(u, 12, 4);
  Set(u, 8, 3);  // POST FX
  EXPECT_EQ(e.GetLine(0).directPoint.load(), -1);
  Set(u, 12, 3);  // STEREO
  EXPECT_EQ(e.GetLine(0).directPoint.load(), 3);
  Set(u, 12, 4);
  EXPECT_EQ(e.GetLine(0).directPoint.load(), -1);
}

// A line that took another line's direct output before that line came to
// listen to the master effect reads silence from it meanwhile (line 3
// sends the input to the master effect).
TEST(MasterLoop, AnInputTakenEarlierReadsNoReturn) {
  OpenUnit u(44100.0, TestInput::kNoise);
  for (auto [index, value] : std::vector<std::pair<int32_t, double>>{
           {1, 1}, {2, 1}, {8, 3}, {13, 5}, {93, 100}, {1052, 4}, {44, 12}, {12, 4}})
    Set(u, index, value);
  EXPECT_LT(PeakOver(u, 44100.0, 8.0), 8.0);
}

// Choosing OFF for the master effect while a line listens to it: the line
// falls silent (it read the last return block again every block).
TEST(MasterLoop, OffWhileALineListensSilencesIt) {
  OpenUnit u(44100.0, TestInput::kNoise);
  // Line 1 listens to the master effect with its delay off, so that it
  // plays its input at once; line 2 feeds the master effect and is muted;
  // the dry signal is off.
  for (auto [index, value] : std::vector<std::pair<int32_t, double>>{
           {1, 1}, {4, 0}, {12, 4}, {13, 3}, {37, 2}, {93, 100}, {1066, 0}, {1052, 2}})
    Set(u, index, value);
  EXPECT_GT(PeakOver(u, 44100.0, 1.0), 1e-3);
  // From a host thread that has not rendered: it waits until the change has
  // been handled (this thread, having rendered, would leave it queued).
  std::thread([&u] { Set(u, 1052, 0); }).join();
  PeakOver(u, 44100.0, 0.1);
  EXPECT_EQ(PeakOver(u, 44100.0, 0.5), 0.0);
}

}  // namespace
