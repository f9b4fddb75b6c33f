// The handler's frame: the readout formatter, the header readout of the
// parameter the user works on, the dispatch table and the order of the
// bulk passes.
#include <algorithm>
#include <cmath>
#include <thread>

#include "framework/plugin_worker.h"
#include "handler_fixture.h"
#include "plugin/mapping/handler_trace.h"
#include "plugin/mapping/readout_text.h"

namespace {

TEST(ReadoutText, NumberFormsPrintOtherFormatsAreText) {
  struct Case {
    const char* format;
    double value;
    const char* unit;
    const char* shown;
  };
  const Case cases[] = {
      {"%.2f", 12.5, " %", "12.50 %"},
      {"%.f", 7.6, " ms", "8 ms"},
      {"%.0f", 50.0, "%DI/100% DL", "50%DI/100% DL"},  // units hold '%'
      {"%.3f", 0.05, " Hz", "0.050 Hz"},
      {"%s", 3.0, "", "%s"},         // a text format never takes a number
      {"-inf", -60.0, " dB", "-inf dB"},
      {"SIN1", 0.0, "", "SIN1"},
      {"", 2.0, "1/4 D", "1/4 D"},
      {"%d", 3.0, "", "%d"},
      {"%.4f", 1.0, "", "%.4f"},
      {"%.2f", 1e300, "", "1000000000000000052504760255204"},  // cut to 31 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(FormatReadout(c.format, c.value, c.unit).View(), c.shown) << c.format;
  // A caption cuts the format to nine characters first.
  EXPECT_EQ(FormatCaption("1/16 PULSE", 0.0, "").View(), "1/16 PULS");
  EXPECT_EQ(FormatCaption("%.1f", 30.0, " sec").View(), "30.0 sec");
}

TEST(HandlerFrame, HeaderReadoutFollowsOnlyTheReadoutParameter) {
  Handled m;
  m.port.Clear();
  m.Set(68, 30);  // Feedback 1, not the readout
  EXPECT_TRUE(m.port.With("readout").empty());
  m.Edit(69, 30);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine2, "", "FEEDBACK LEVEL", "30.00 %"));
  // NoOp and BP have no case: an empty name, the value with the default
  // format and the marker of the index.
  m.Edit(1093, 0);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine2, "", "", "0.00 %"));
  m.Edit(1094, 1);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine3, "", "", "1.00 %"));
}

TEST(HandlerFrame, DispatchTableFollowsTheOrderOfTheTests) {
  const auto& t = ParamMapping::DispatchTable();
  auto same = [&t](int32_t a, int32_t b) { return t[size_t(a)].run == t[size_t(b)].run; };
  // Ranges served by one case each, tested before the families of four.
  for (int32_t i = 116; i <= 295; ++i) EXPECT_TRUE(same(i, 116)) << i;
  for (int32_t i = 104; i <= 115; ++i) EXPECT_TRUE(same(i, 104) && t[size_t(i)].unit == i - 104) << i;
  for (int32_t i = 384; i <= 703; ++i) EXPECT_TRUE(same(i, 384)) << i;
  for (int32_t i = 924; i <= 987; ++i) EXPECT_TRUE(same(i, 924)) << i;
  EXPECT_FALSE(same(115, 116) || same(295, 296) || same(703, 704) || same(987, 988));
  // Without a case: the delay times' modulation, NoOp and BP.
  for (int32_t i : {348, 355, 360, 367, 1093, 1094}) EXPECT_EQ(t[size_t(i)].run, nullptr) << i;
  // Every other index has one, with its line or unit.
  for (int32_t i = 0; i < 1093; ++i) {
    if ((i >= 348 && i <= 355) || (i >= 360 && i <= 367)) continue;
    EXPECT_NE(t[size_t(i)].run, nullptr) << i;
  }
  EXPECT_EQ(t[311].unit, 3);
  EXPECT_EQ(t[991].unit, 1);
  EXPECT_TRUE(same(336, 340) && same(344, 356) && !same(336, 344));
}

// The constructor, the initialise call and a restore call the handler for
// every index in ascending order; the cases' own calls nest inside.
TEST(HandlerFrame, BulkPassesRunEveryIndexInOrderWithTheNestedCalls) {
  auto check = [](const std::vector<HandlerCall>& trace) {
    std::vector<int32_t> pass;
    for (size_t k = 0; k < trace.size(); ++k) {
      if (trace[k].depth != 0) continue;
      pass.push_back(trace[k].index);
      // Timebase re-applies its two factors, then ends.
      if (trace[k].index >= 328 && trace[k].index <= 331) {
        EXPECT_EQ(trace[k + 1], (HandlerCall{trace[k].index + 8, 1}));
        EXPECT_EQ(trace[k + 2], (HandlerCall{trace[k].index + 12, 1}));
        EXPECT_EQ(trace[k + 3].depth, 0);
      }
    }
    std::vector<int32_t> all(1095);
    for (int32_t i = 0; i < 1095; ++i) all[size_t(i)] = i;
    EXPECT_EQ(pass, all);
  };

  std::vector<HandlerCall> trace;
  SetHandlerTrace(&trace);
  RecordingEditorPort port;
  Vellumtide plug(IPlugInstanceInfo{}, &port);
  check(trace);

  trace.clear();
  ASSERT_EQ(plug.Initialize(), noErr);
  check(trace);

  StateChunk chunk;
  ASSERT_TRUE(plug.WriteState(&chunk));
  trace.clear();
  ASSERT_GT(plug.ReadState(&chunk, 0), 0);
  // The pass, then the block's readout parameter (none here).
  check(trace);
  SetHandlerTrace(nullptr);
}

}  // namespace

namespace {

// A host's change on the rendering thread is handled there in render mode:
// single values at once; a rebuild, a re-definition or a user edit is
// deferred, and the changes sent after it wait behind it, unstored, so that
// they take effect in the order sent.
TEST(HandlerFrame, RenderModeDefersBuildingAndUserEditsWithTheChangesBehindThem) {
  PluginWorkerOff off;
  Handled m;
  Vellumtide& p = *m.plug;
  p.SetSlotPicked(0, true);
  std::thread render([&p] {
    p.NoteRenderingThread();
    p.SetParameter(44, kAUScopeGlobal, -12.0f);  // a gain
    p.SetParameter(300, kAUScopeGlobal, 1.0f);   // the switch of an empty slot
    p.SetParameter(104, kAUScopeGlobal, 16.0f);  // PEAK in a picked slot
    p.SetParameter(296, kAUScopeGlobal, 1.0f);   // its switch
  });
  render.join();
  EXPECT_DOUBLE_EQ(m.engine().GetLine(0).inputGain.load(), std::exp(-12.0 * 0.1151292546497));
  EXPECT_EQ(m.Param(300).Value(), 1.0);  // stored in its turn, its case deferred
  EXPECT_EQ(m.engine().GetSlot(0).type.load(), 0);
  EXPECT_EQ(m.Param(296).Value(), 0.0);  // waits unstored...
  EXPECT_EQ(p.HostParamValue(296), 1.0);  // ...and the host reads what it sent

  p.RunParamQueue();
  EXPECT_EQ(m.Param(300).Value(), 0.0);  // fell back to off, as a user edit
  EXPECT_EQ(m.engine().GetSlot(0).type.load(), 33);
  EXPECT_EQ(m.Param(296).Value(), 1.0);  // the slot had its effect by then
  EXPECT_TRUE(p.ParamQueueSettled());
}

}  // namespace
