// Runs the real host binary against the built component.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/state_file.h"
#include "host_run.h"

namespace hosttest {
namespace {

// The text with the line that starts with `prefix` replaced.
std::string ReplaceLine(const std::string& text, const std::string& prefix, const std::string& line) {
  // The newline before the prefix ties the match to the start of a line. The first line of the
  // text has none before it, so it is never replaced; without a match the text comes back
  // unchanged.
  const size_t at = text.find("\n" + prefix);
  if (at == std::string::npos) return text;
  const size_t end = text.find('\n', at + 1);
  // The tail begins with the old line's own newline, so the new line needs none, and an empty one
  // leaves an empty line behind.
  return text.substr(0, at + 1) + line + (end == std::string::npos ? "" : text.substr(end));
}

// Each test gets its own scratch folder and host runs. Ok is for runs that must succeed, Case for
// those whose exit code the test judges itself; both put --component before the command, so a test
// passes the arguments from the command on.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running.
    ASSERT_FALSE(HostPath().empty()) << "VELLUMTIDE_HOST is not set";
    ASSERT_FALSE(ComponentPath().empty()) << "VELLUMTIDE_COMPONENT is not set";
  }
  // Runs with --component and expects success.
  RunResult Ok(std::vector<std::string> args) {
    args.insert(args.begin(), {"--component", ComponentPath()});
    RunResult r = RunHost(args);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The test
    // goes on with the result even after a failure, and the host's error text is shown with it.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r;
  }
  // Runs one of a table's cases with --component.
  static RunResult Case(std::vector<std::string> args) {
    args.insert(args.begin(), {"--component", ComponentPath()});
    return RunHost(args);
  }
  // A case's arguments, for the trace of its checks.
  static std::string Shown(const std::vector<std::string>& args) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    return shown;
  }
  TempDir tmp_;
};

TEST_F(HostTest, InfoReportsTheComponent) {
  // Not const, because operator[] adds a missing key with an empty value. A missing line then
  // fails its comparison, and a missing number makes stod or stol throw, which fails the test too.
  auto kv = KeyValues(Ok({"info"}).out);
  EXPECT_EQ(kv["name"], "Vellumtide");
  EXPECT_EQ(kv["version"], "0x00010200");
  EXPECT_EQ(kv["subtype"], "Vlmt");
  EXPECT_EQ(kv["manufacturer"], "KVQa");
  EXPECT_EQ(kv["parameters"], "1095");
  EXPECT_EQ(kv["configurations"], "2-2 3-2 4-2");
  EXPECT_EQ(kv["maximum frames"], "1024");
  EXPECT_EQ(kv["tail seconds"], "0");
  const double rate = std::stod(kv["sample rate"]);
  const long latency = std::stol(kv["latency samples"]);
  EXPECT_GT(rate, 0);
  EXPECT_GE(latency, 0);
  // Seconds and samples are printed separately, so the seconds may be rounded; multiplied by the
  // rate they must still meet the sample count to a thousandth of a sample.
  EXPECT_NEAR(std::stod(kv["latency seconds"]) * rate, static_cast<double>(latency), 1e-3);
}

TEST_F(HostTest, ParamsListsEveryParameter) {
  const RunResult json = Ok({"params", "--json"});
  EXPECT_NE(json.out.find("{\"count\": 1095, \"parameters\": ["), std::string::npos);
  int entries = 0;
  // The search goes on one character past the last match, so an entry is counted once and the loop
  // ends when find gives npos.
  for (size_t at = 0; (at = json.out.find("{\"index\": ", at)) != std::string::npos; ++at) ++entries;
  EXPECT_EQ(entries, 1095);
  // Indices start at 0, so the last of 1095 is 1094.
  EXPECT_NE(json.out.find("{\"index\": 1094, "), std::string::npos);
  // The closing brackets show that the list was written to its end.
  EXPECT_EQ(json.out.substr(json.out.size() - 3), "]}\n");

  const RunResult plain = Ok({"params"});
  EXPECT_EQ(CountLines(plain.out), 1095);
  // rfind with position 0 tests the start of the text alone.
  EXPECT_EQ(plain.out.rfind("0: ", 0), 0u);
}

// Bypassed, every generated signal comes out delayed by the latency, exactly.
TEST_F(HostTest, BypassPassesSignalsDelayedByTheLatency) {
  // peak serves the noise and demo cases; the impulse and the sine are compared with numbers of
  // their own. Inside this test the struct hides the fixture's Case function.
  struct Case {
    const char* signal;
    const char* rate;
    const char* block;
    double peak;  // of the signal itself
  };
  const Case cases[] = {{"impulse", "44100", "512", 1.0},
                        {"impulse", "48000", "1", 1.0},
                        {"sine:1000", "44100", "64", 0.5},
                        {"noise", "44100", "1024", 0.25},
                        {"demo", "44100", "512", 0.8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.signal) + " block " + c.block);
    const std::string out = tmp_.Path("bypass.wav");
    const RunResult r = Ok({"render", "--signal", c.signal, "--seconds", "0.5", "--rate", c.rate, "--block", c.block,
                            "--bypass", "--out", out});
    auto kv = KeyValues(r.out);
    const long latency = std::stol(kv["latency samples"]);
    ASSERT_GE(latency, 0);
    // The output is as long as the input, 22050 frames at 44100 Hz. The delay is not added to it,
    // so the last frames of the signal, as many as the latency, do not appear.
    const long frames = std::lround(0.5 * std::stod(c.rate));
    EXPECT_EQ(kv["frames"], std::to_string(frames));
    EXPECT_EQ(kv["nan"], "0");
    EXPECT_EQ(kv["inf"], "0");
    EXPECT_EQ(kv["subnormal"], "0");
    const Wav w = ReadWav(out);
    ASSERT_EQ(w.channels.size(), 2u);
    ASSERT_EQ(static_cast<long>(w.channels[0].size()), frames);
    EXPECT_EQ(w.rate, std::stoi(c.rate));
    float peak = 0;
    // Exact zeros: the bypass must put nothing before the delayed signal. The message names the
    // first frame that breaks this.
    for (long f = 0; f < latency; ++f) ASSERT_EQ(w.channels[0][static_cast<size_t>(f)], 0.0f) << f;
    for (const auto& ch : w.channels)
      for (float s : ch) peak = std::max(peak, std::fabs(s));
    if (std::string(c.signal) == "impulse") {
      EXPECT_EQ(w.channels[0][static_cast<size_t>(latency)], 1.0f);
      EXPECT_EQ(w.channels[1][static_cast<size_t>(latency)], 1.0f);
      EXPECT_EQ(peak, 1.0f);
      EXPECT_EQ(kv["peak"], "1 1");
    } else if (std::string(c.signal) == "sine:1000") {
      EXPECT_NEAR(peak, 0.5, 1e-3);
      int crossings = 0;  // 1000 Hz: two per cycle
      // Starts one frame after the signal's first, so the pair compared never reaches back into
      // the silence before it.
      for (size_t f = static_cast<size_t>(latency) + 1; f < w.channels[0].size(); ++f)
        crossings += (w.channels[0][f - 1] < 0) != (w.channels[0][f] < 0);
      // The delay shortens the sine that fits in the file. With a latency of 76 samples it would
      // be 2000 * (0.5 - 0.00172), about 996.6 crossings; the margin of 3 covers the cut at the
      // ends.
      EXPECT_NEAR(crossings, 2 * 1000 * (0.5 - latency / 44100.0), 3);
    } else {
      // Random or mixed signals need not reach their full height in half a second, so the peak is
      // held between half the nominal value and that value. The lower bound also rules out
      // silence.
      EXPECT_LE(peak, c.peak + 1e-6);
      EXPECT_GT(peak, c.peak * 0.5);
    }
  }
}

// Generated signals are the same on every run.
TEST_F(HostTest, SignalsAreDeterministic) {
  for (const char* signal : {"demo", "noise"}) {
    const std::string a = tmp_.Path("a.wav"), b = tmp_.Path("b.wav");
    Ok({"render", "--signal", signal, "--seconds", "0.3", "--bypass", "--out", a});
    Ok({"render", "--signal", signal, "--seconds", "0.3", "--bypass", "--out", b});
    const Wav wa = ReadWav(a);
    // Without this, two files that could not be read would both have no channels and compare
    // equal.
    ASSERT_EQ(wa.channels.size(), 2u);
    // Sample for sample with no tolerance: a single differing value in either channel fails.
    EXPECT_TRUE(wa.channels == ReadWav(b).channels) << signal;
  }
}

// A render is a bounce: an offline render. --realtime renders through the
// real-time path instead; with nothing changed while it renders (a master
// effect set before) both sound the same.
TEST_F(HostTest, RenderIsOfflineAndRealtimeTakesTheRealTimePath) {
  // Noise can serve here because it is the same on each run, so a difference between the two files
  // must come from the render path.
  const std::string offline = tmp_.Path("offline.wav"), realtime = tmp_.Path("realtime.wav");
  const std::vector<std::string> args = {"render", "--signal", "noise", "--seconds", "0.3", "--set", "1052=2"};
  std::vector<std::string> a = args, b = args;
  a.insert(a.end(), {"--out", offline});
  b.insert(b.end(), {"--realtime", "--out", realtime});
  EXPECT_EQ(KeyValues(Ok(a).out)["render"], "offline");
  EXPECT_EQ(KeyValues(Ok(b).out)["render"], "real time");
  const Wav wa = ReadWav(offline);
  // Keeps two unreadable files from passing as equal ones.
  ASSERT_EQ(wa.channels.size(), 2u);
  EXPECT_TRUE(wa.channels == ReadWav(realtime).channels);
  // --realtime belongs to render. Given to info it is a usage mistake, which exits with 2.
  const RunResult elsewhere = Case({"info", "--realtime"});
  EXPECT_EQ(elsewhere.exitCode, 2) << elsewhere.err;
}

// Files of 1 to 4 channels: mono feeds both main channels, channels 3 and 4
// go to the side-chain input; the output counts what it carries.
TEST_F(HostTest, RendersInputFilesOfOneToFourChannels) {
  const float inf = std::numeric_limits<float>::infinity();
  for (int channels = 1; channels <= 4; ++channels) {
    SCOPED_TRACE(channels);
    Wav in;
    in.rate = 48000;
    in.channels.assign(static_cast<size_t>(channels), std::vector<float>(1000, 0.0f));
    // Each channel's pulse has its own height, 0.25, 0.5, 0.75 and 1, so the value that comes out
    // tells which input channel it came from.
    for (int c = 0; c < channels; ++c) in.channels[static_cast<size_t>(c)][10] = 0.25f * static_cast<float>(c + 1);
    // The special values sit at frames of their own, so each can be looked up after the delay
    // without touching the pulse at frame 10.
    in.channels[0][20] = std::nanf("");
    in.channels[0][30] = -inf;
    const std::string src = tmp_.Path("in.wav"), out = tmp_.Path("out.wav");
    ASSERT_TRUE(WriteWav(src, in));
    // No --rate is given, so the 48000 expected below comes from the file.
    auto kv = KeyValues(Ok({"render", "--in", src, "--bypass", "--block", "100", "--out", out}).out);
    EXPECT_EQ(kv["frames"], "1000");
    EXPECT_EQ(kv["rate"], "48000");
    // The counts are over both output channels. A mono file is sent to both, so its one NaN and
    // one infinity are each counted twice.
    EXPECT_EQ(kv["nan"], channels == 1 ? "2" : "1");
    EXPECT_EQ(kv["inf"], channels == 1 ? "2" : "1");
    const long latency = std::stol(kv["latency samples"]);
    // Keeps the lookups below inside the 1000 frames: the furthest is 30 + latency, at most 929.
    ASSERT_TRUE(latency >= 0 && latency < 900);
    const Wav w = ReadWav(out);
    ASSERT_EQ(w.channels.size(), 2u);
    EXPECT_EQ(w.channels[0][static_cast<size_t>(10 + latency)], 0.25f);
    // The right output carries the second input channel, 0.5, or the single one, 0.25, when the
    // file is mono.
    EXPECT_EQ(w.channels[1][static_cast<size_t>(10 + latency)], channels == 1 ? 0.25f : 0.5f);
    // NaN is not equal to itself, so it is asked for and not compared.
    EXPECT_TRUE(std::isnan(w.channels[0][static_cast<size_t>(20 + latency)]));
    EXPECT_EQ(w.channels[0][static_cast<size_t>(30 + latency)], -inf);
  }
}

TEST_F(HostTest, NonFiniteInputSamplesActAsSilence) {
  const float inf = std::numeric_limits<float>::infinity();
  // A bad sample in every input the engine reads: main left and right, side
  // chain left and right.
  const struct {
    // One bad sample by place and value. The frames are spread so that they fall into different
    // blocks: with 512 frames a block, 777 is in the second and 1500 in the third.
    size_t channel, frame;
    float value;
  } bad[] = {{0, 100, std::nanf("")}, {1, 230, inf}, {2, 301, -inf}, {3, 777, -std::nanf("")}, {0, 1500, inf}};
  for (const int rate : {44100, 96000}) {
    for (const char* block : {"512", "37"}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, block " + block);
      Wav clean;
      clean.rate = rate;
      // A quarter of a second, 11025 frames at 44100 Hz, leaves room for the last bad frame, 1500,
      // and for a long stretch after it in which a lasting effect would show.
      clean.channels.assign(4, std::vector<float>(static_cast<size_t>(rate / 4), 0.0f));
      uint32_t seed = 12345;
      for (auto& ch : clean.channels)
        for (float& x : ch) {
          // The unsigned arithmetic wraps by definition, so the fixed seed gives the same noise on
          // each run.
          seed = seed * 1664525u + 1013904223u;
          // The top 24 bits fit a float exactly. Divided by 2^24 they lie from 0 up to but not
          // including 1, so x lies from -0.25 up to but not including 0.25.
          x = 0.5f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
        }
      // The reference has silence at these frames, and the copy is made after that. The two inputs
      // therefore differ in these five samples and nowhere else.
      for (const auto& b : bad) clean.channels[b.channel][b.frame] = 0.0f;
      Wav poisoned = clean;
      for (const auto& b : bad) poisoned.channels[b.channel][b.frame] = b.value;
      const std::string cleanIn = tmp_.Path("clean.wav"), badIn = tmp_.Path("bad.wav");
      ASSERT_TRUE(WriteWav(cleanIn, clean));
      ASSERT_TRUE(WriteWav(badIn, poisoned));
      const std::string rateText = std::to_string(rate);
      Ok({"render", "--in", cleanIn, "--rate", rateText, "--block", block, "--out", tmp_.Path("clean-out.wav")});
      // The map is const, so the counts are read with at, which throws on a missing key and fails
      // the test.
      const auto kv = KeyValues(
          Ok({"render", "--in", badIn, "--rate", rateText, "--block", block, "--out", tmp_.Path("bad-out.wav")}).out);
      EXPECT_EQ(kv.at("nan"), "0");
      EXPECT_EQ(kv.at("inf"), "0");
      const Wav a = ReadWav(tmp_.Path("clean-out.wav")), b = ReadWav(tmp_.Path("bad-out.wav"));
      ASSERT_EQ(a.channels.size(), 2u);
      ASSERT_EQ(b.channels.size(), 2u);
      for (size_t c = 0; c < 2; ++c) {
        // memcmp below reads as many bytes from b as a holds, so the lengths must agree first.
        ASSERT_EQ(a.channels[c].size(), b.channels[c].size());
        // Compares bits, not values, so even 0 against -0 would count as a difference. The bad
        // samples must leave no trace in the engine's state, however small.
        EXPECT_EQ(std::memcmp(a.channels[c].data(), b.channels[c].data(), a.channels[c].size() * sizeof(float)), 0)
            << "channel " << c;
      }
    }
  }
}

TEST_F(HostTest, RendersTheDemoThroughThePlugin) {
  const std::string out = tmp_.Path("demo.wav");
  auto kv = KeyValues(Ok({"render", "--out", out}).out);
  // 176400 frames are four seconds at 44100 Hz, the length of a demo render when no --seconds is
  // given.
  EXPECT_EQ(kv["frames"], "176400");
  EXPECT_EQ(kv["bypass"], "off");
  EXPECT_EQ(kv["nan"], "0");
  EXPECT_EQ(kv["inf"], "0");
  EXPECT_EQ(kv["subnormal"], "0");
  EXPECT_EQ(ReadWav(out).channels.size(), 2u);
}

TEST_F(HostTest, EachLineOfTheDemoSoundsAlone) {
  // The demo's own state (scripts/demo-state), its slots switched on as
  // scripts/demo does, no dry signal: every line, the other three off, is
  // heard, the tapped line 4 through the taps its state carries.
  const std::string state = tmp_.Path("demo.state");
  const std::string make = std::string(VT_SCRIPTS_DIR) + "/demo-state '" + state + "' '" + HostPath() +
                           "' --component '" + ComponentPath() + "'";
  // Stops here if the script failed, since all four renders load the file it writes.
  ASSERT_EQ(std::system(make.c_str()), 0);
  for (int line = 0; line < 4; ++line) {
    std::vector<std::string> args = {"render", "--state", state, "--signal", "demo", "--seconds", "2", "--set",
                                     "296=1", "--set", "301=1", "--set", "305=1", "--set", "1066=0",
                                     "--out", tmp_.Path("line.wav")};
    // Parameters 0 to 3 are the lines' switches. For the third line, index 2, this adds 0=0, 1=0
    // and 3=0 and leaves its own switch as the state has it.
    for (int other = 0; other < 4; ++other)
      if (other != line) args.insert(args.end(), {"--set", std::to_string(other) + "=0"});
    double left = 0.0, right = 0.0;
    // The value holds two numbers, left then right. If the line is missing both stay 0, and the
    // checks below fail.
    std::istringstream(KeyValues(Ok(args).out)["rms"]) >> left >> right;
    EXPECT_GT(left, 0.003) << "line " << line + 1;
    EXPECT_GT(right, 0.003) << "line " << line + 1;
  }
}

// A parameter's value from params --json: "min"/"max"/"default" of index i.
double JsonField(const std::string& json, int index, const std::string& field) {
  // The comma after the number keeps index 3 from matching the entry of index 30.
  const std::string key = "{\"index\": " + std::to_string(index) + ", ";
  const size_t at = json.find(key);
  // The search runs on from the entry's start and does not stop at its end, so the field must be
  // one the entry has.
  const size_t f = json.find("\"" + field + "\": ", at);
  // Skips the name with its two quotes, the colon and the space, four characters more than the
  // name. stod then stops at the comma or bracket after the number.
  return std::stod(json.substr(f + field.size() + 4));
}

TEST_F(HostTest, StateSaveAndLoadRoundTrip) {
  const std::string json = Ok({"params", "--json"}).out;
  // Two parameters moved to an end of their range that is not their default.
  std::vector<std::pair<int, double>> set;
  for (int i : {3, 700}) {
    const double lo = JsonField(json, i, "min"), hi = JsonField(json, i, "max"), def = JsonField(json, i, "default");
    // The value must differ from the default, or loading would not count it as changed. A switch
    // from 0 to 1 that defaults to 0 gets 1; one that defaults to 1 gets 0.
    set.push_back({i, def == hi ? lo : hi});
  }
  const std::string file = tmp_.Path("state.txt");
  std::vector<std::string> save = {"state", "save", file};
  for (auto [i, v] : set) {
    std::ostringstream s;
    s << i << "=" << v;
    save.insert(save.end(), {"--set", s.str()});
  }
  auto saved = KeyValues(Ok(save).out);
  EXPECT_GT(std::stol(saved["state bytes"]), 0);

  const RunResult load = Ok({"state", "load", file});
  auto kv = KeyValues(load.out);
  // Exactly the two that were set: one more would mean that saving or loading moved another
  // parameter.
  EXPECT_EQ(kv["changed"], "2");
  for (auto [i, v] : set) {
    // Asked before the lookup below, because kv[] would add the missing key and hide that the line
    // was absent.
    ASSERT_TRUE(kv.count(std::to_string(i))) << load.out;
    std::ostringstream value;
    // Left open at the end, because the line goes on with the default, as in "(value 1, default
    // 0)".
    value << "(value " << static_cast<float>(v);
    EXPECT_NE(kv[std::to_string(i)].find(value.str()), std::string::npos) << kv[std::to_string(i)];
  }
  // The same file feeds a render.
  Ok({"render", "--signal", "impulse", "--seconds", "0.05", "--state", file, "--out", tmp_.Path("x.wav")});
}

// An impulse at a given time comes out of the bypass exactly the latency
// later; the time options reach a plug-in without changing that.
TEST_F(HostTest, ImpulseOnsetAndHostTime) {
  for (const char* rate : {"44100", "48000"}) {
    SCOPED_TRACE(rate);
    // No time options, a tempo alone, and the full set. All three must give the same onset, since
    // a bypassed impulse does not depend on musical time.
    const std::vector<std::vector<std::string>> extras = {
        {}, {"--tempo", "20"}, {"--tempo", "140", "--transport", "playing", "--bar", "2", "--meter", "6/8"}};
    for (const auto& extra : extras) {
      std::vector<std::string> args = {"render", "--signal", "impulse:0.25", "--rate", rate, "--bypass", "--out",
                                       tmp_.Path("onset.wav")};
      args.insert(args.end(), extra.begin(), extra.end());
      auto kv = KeyValues(Ok(args).out);
      // At 44100 Hz the impulse is at frame 11025; with a latency of 76 samples it comes out at
      // 11101, in both channels.
      const long onset = std::lround(0.25 * std::stod(rate)) + std::stol(kv["latency samples"]);
      EXPECT_EQ(kv["onset"], std::to_string(onset) + " " + std::to_string(onset));
      // Without --seconds the render runs one second past the impulse: 1.25 s, or 55125 frames at
      // 44100 Hz.
      EXPECT_EQ(kv["frames"], std::to_string(std::lround(1.25 * std::stod(rate))));
    }
  }
}

// The latency follows the host's rate: a block and a millisecond.
TEST_F(HostTest, InfoAtARateRendersFirst) {
  // The expected numbers are 32 frames plus the rate over 1000, rounded: 32 + 22 = 54, 32 + 48 =
  // 80 and 32 + 192 = 224. The first pair spells out the type that the others take.
  for (auto [rate, latency] : {std::pair{"22050", "54"}, {"48000", "80"}, {"192000", "224"}}) {
    auto kv = KeyValues(Ok({"info", "--rate", rate}).out);
    EXPECT_EQ(kv["sample rate"], rate);
    EXPECT_EQ(kv["latency samples"], latency) << rate;
  }
}

// Without a rate, info reports what a host rendering at the rate it names
// sees: every line as info at that rate gives it.
TEST_F(HostTest, InfoWithoutARateIsInfoAtItsOwnRate) {
  const std::string plain = Ok({"info"}).out;
  auto kv = KeyValues(plain);
  EXPECT_EQ(kv["sample rate"], "44100");
  EXPECT_EQ(kv["latency samples"], "76");
  // Compares the whole output, so a line added to info is covered here without a check of its own.
  EXPECT_EQ(plain, Ok({"info", "--rate", kv["sample rate"]}).out);
}

TEST_F(HostTest, ValidatePasses) {
  const RunResult r = Ok({"validate"});
  // The search starts before the final newline, so it finds the one that ends the line before the
  // last. If there is just one line, npos + 1 is 0 and the whole text is taken.
  const auto last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
  long passed = 0;
  char tail[32] = {};
  // The width 31 leaves room for the terminating zero in tail. Both fields must be read, or the
  // values below would mean nothing.
  ASSERT_EQ(std::sscanf(last.c_str(), "%ld passed, %31[^\n]", &passed, tail), 2) << r.out;
  // A run that checked nothing would also report no failures.
  EXPECT_GT(passed, 0);
  EXPECT_STREQ(tail, "0 failed");
  EXPECT_EQ(r.out.find("fail: "), std::string::npos) << r.out;
  // The space after the block size keeps 1 from matching a longer number such as 1024.
  for (const char* rate : {"8000", "22050", "32000", "44100", "48000", "96000", "192000"})
    for (const char* block : {"1 ", "4096 "})
      EXPECT_NE(r.out.find(std::string("render at ") + rate + " Hz in blocks of " + block), std::string::npos)
          << rate << " " << block;
}

TEST_F(HostTest, BadInputGivesOneLineErrorAndFailure) {
  const std::string good = tmp_.Path("good.txt");
  // A valid state to start from: the broken files below each differ from it in one line, so that
  // line is what the host refuses.
  Ok({"state", "save", good});
  std::string text = ReadFile(good);
  const std::string other = tmp_.Path("other.txt");
  // The unnamed stream closes at the end of the statement, so the text is on disk before the host
  // reads it.
  std::ofstream(other) << ReplaceLine(text, "subtype: ", "subtype: 0x12345678");
  const std::string garbage = tmp_.Path("garbage.txt");
  std::ofstream(garbage) << "not a state\n";
  const std::string badData = tmp_.Path("bad-data.txt");
  std::ofstream(badData) << ReplaceLine(text, "data: ", "data: ###");

  // Each case goes wrong in one way, from no command at all to a state of another subtype. Some
  // fail on the arguments, others when a file is opened or the plug-in is asked, so the exit code
  // is held to be nonzero and not to one number.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"render"},
      {"render", "--out"},
      {"render", "--signal", "sine:abc", "--out", "x.wav"},
      {"render", "--signal", "sine:30000", "--out", tmp_.Path("x.wav")},
      {"render", "--block", "0", "--out", "x.wav"},
      {"render", "--seconds", "-1", "--out", "x.wav"},
      {"render", "--in", tmp_.Path("missing.wav"), "--out", tmp_.Path("x.wav")},
      {"render", "--in", garbage, "--out", tmp_.Path("x.wav")},
      {"render", "--set", "5000=1", "--out", tmp_.Path("x.wav")},
      {"render", "--set", "3", "--out", "x.wav"},
      {"render", "--signal", "impulse", "--out", tmp_.Path("no/such/folder/x.wav")},
      {"render", "--signal", "impulse:-1", "--out", tmp_.Path("x.wav")},
      {"render", "--signal", "impulse:2", "--seconds", "1", "--out", tmp_.Path("x.wav")},
      {"render", "--engine", "line1.mode", "--out", tmp_.Path("x.wav")},
      {"render", "--engine", "=1", "--out", tmp_.Path("x.wav")},
      // Unknown to the plug-in: no such property, or no such setting.
      {"render", "--engine", "no.such.setting=1", "--out", tmp_.Path("x.wav")},
      {"render", "--tempo", "0", "--out", tmp_.Path("x.wav")},
      {"render", "--tempo", "fast", "--out", tmp_.Path("x.wav")},
      {"render", "--tempo", "120", "--transport", "rolling", "--out", tmp_.Path("x.wav")},
      {"render", "--tempo", "120", "--meter", "4/3", "--out", tmp_.Path("x.wav")},
      {"render", "--tempo", "120", "--meter", "0/4", "--out", tmp_.Path("x.wav")},
      {"render", "--tempo", "120", "--bar", "-1", "--out", tmp_.Path("x.wav")},
      {"render", "--bar", "2", "--out", tmp_.Path("x.wav")},
      {"params", "--bogus"},
      {"info", "extra"},
      {"info", "--rate", "10"},
      {"info", "--tempo", "120"},
      {"state", "save"},
      {"state", "save", tmp_.Path("x.wav"), "--preset", "/User Presets/No Such Preset"},
      {"state", "load", tmp_.Path("missing.txt")},
      {"state", "load", garbage},
      {"state", "load", badData},
      {"state", "load", other},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(Shown(args));
    const RunResult r = Case(args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(CountLines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("vellumtide-host: error: ", 0), 0u) << r.err;
    // The folder is shared by all cases and nothing removes the file, so once a case writes it,
    // the later ones fail here as well. The first failure in the list names the culprit.
    EXPECT_FALSE(std::ifstream(tmp_.Path("x.wav")).good()) << "an output file was written";
  }
  // Goes to RunHost directly, since Case would put the built component in front.
  const RunResult noComponent = RunHost({"--component", tmp_.Path("missing.so"), "info"});
  EXPECT_NE(noComponent.exitCode, 0);
  EXPECT_EQ(CountLines(noComponent.err), 1) << noComponent.err;
}

TEST_F(HostTest, UsageMistakesExitWith2) {
  const std::string out = tmp_.Path("x.wav");
  // Mistakes that show in the arguments: an index outside 0 to 1094, an option where a value
  // belongs, an option given twice, a rate too high, or options that do not go together.
  const std::vector<std::vector<std::string>> cases = {
      {"render", "--set", "-1=0", "--out", out},
      {"render", "--set", "1095=0", "--out", out},
      {"state", "save", tmp_.Path("s.txt"), "--set", "1095=0"},
      {"state", "load", tmp_.Path("s.txt"), "--preset", "/User Presets/Deep"},
      {"render", "--out", "--bypass"},
      {"render", "--rate", "48000", "--rate", "44100", "--out", out},
      {"render", "--rate", "384000", "--out", out},
      {"render", "--out", out, "--out", tmp_.Path("y.wav")},
      {"editor", "--page", "1", "--page", "2", "--out", tmp_.Path("x.png")},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(Shown(args));
    const RunResult r = Case(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(CountLines(r.err), 1) << r.err;
  }
  // Checked once after the loop: none of the refused commands may have created its output.
  EXPECT_FALSE(std::ifstream(out).good());
  EXPECT_FALSE(std::ifstream(tmp_.Path("s.txt")).good());
  // A length beyond the host's limit names it.
  const RunResult longer =
      RunHost({"--component", ComponentPath(), "render", "--seconds", "3600", "--rate", "192000", "--out", out});
  // 3600 s at 192000 Hz are 691200000 frames, well over the limit. The message must give the limit
  // and not just refuse.
  EXPECT_NE(longer.err.find("limit of 134217728 frames"), std::string::npos) << longer.err;
}

// One line of params --json per parameter: the line of index i.
std::vector<std::string> ParamLines(const std::string& json) {
  // Relies on the layout of the JSON: one entry a line, indented by two spaces, in order of index.
  // The line with the count does not start so and is left out, so a line's place in the result is
  // its parameter's index.
  std::vector<std::string> lines;
  std::istringstream in(json);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("  {\"index\": ", 0) == 0) lines.push_back(line);
  return lines;
}

TEST_F(HostTest, ParamsShowTheDefinitions) {
  const std::vector<std::string> lines = ParamLines(Ok({"params", "--json"}).out);
  // Fatal, because the lookups below index up to 1094 without a check.
  ASSERT_EQ(lines.size(), 1095u);
  // Shows the whole line on failure, so the text that was found can be compared with the part that
  // was expected.
  auto has = [&lines](int i, const std::string& part) {
    EXPECT_NE(lines[static_cast<size_t>(i)].find(part), std::string::npos) << lines[static_cast<size_t>(i)];
  };
  has(0, R"("name": "SlotOn 1", "unit": "", "unitCode": 1, "min": 0, "max": 1, "default": 1)");
  has(0, R"("values": ["OFF", "ON"])");
  has(44, R"("name": "Input Gain 1", "unit": "dB", "unitCode": 26, "min": -60, "max": 12, "default": -3)");
  has(308, R"("values": ["FORWARD", "BACKWARD", "GRAIN", "TAPPED"])");
  has(108, R"("name": "FX1 FB")");
  // Values without a name are listed as empty strings, so a value's place in the list stays its
  // number.
  has(108, R"("COMPRESSOR", "", "", "", "", "", "", "", "", "", ""])");
  has(336, R"("name": "DelayFactorL 1", "unit": "", "unitCode": 1, "min": 1, "max": 16, "default": 4)");
  // A parameter with a plain numeric range carries no list of names.
  EXPECT_EQ(lines[336].find("\"values\""), std::string::npos);
  has(864, R"("name": "LFO Rate 1", "unit": "HZ")");
  has(864, R"("max": 500, "default": 0.5)");
  has(836, R"("values": ["SIN1", )");
  has(836, R"("STEP8", "S&H"])");
  has(1063, R"("values": ["OFF", "SLOW I", "SLOW II", "FAST"])");
  has(1093, R"("name": "NoOp")");
  has(1093, R"("values": ["off", "on"])");
  has(1094, R"("values": ["off", "on"])");
  has(1067, R"("name": "Output Level", "unit": "dB", "unitCode": 26, "min": -12, "max": 12, "default": 0)");
  // Two parameters share this name, so a name does not identify a parameter; the index does.
  has(1037, R"("name": "Logic3 Smooth")");
  has(1038, R"("name": "Logic3 Smooth")");
  for (int i = 0; i < 1095; ++i) {
    // Holds in both directions: 336 to 343 and 864 to 867 must carry the mark, and the others, 344
    // for one, must not.
    const bool meta = (i >= 336 && i <= 343) || (i >= 864 && i <= 867);
    EXPECT_EQ(lines[static_cast<size_t>(i)].find("\"meta\": true") != std::string::npos, meta) << i;
  }
}

TEST_F(HostTest, StateLoadListsWhatTheSavedStateChanged) {
  const std::string file = tmp_.Path("state.txt");
  // One continuous value and one chosen from a list. The 2 for parameter 308 is the third name
  // counted from 0, GRAIN, which the loaded line must show.
  Ok({"state", "save", file, "--set", "44=-20.5", "--set", "308=2"});
  auto kv = KeyValues(Ok({"state", "load", file}).out);
  EXPECT_EQ(kv["changed"], "2");
  EXPECT_EQ(kv["44"], "Input Gain 1 = -20.5 (value -20.5, default -3)");
  EXPECT_EQ(kv["308"], "Delay Mode 1 = GRAIN (value 2, default 0)");
}

// Writes `file` as `from` with its block changed by `edit`.
void EditState(const std::string& from, const std::string& file, void (*edit)(std::vector<uint8_t>&)) {
  // Read and written with the host's own state code, so the rest of the file stays valid and a
  // refusal can be put down to the edited block.
  vhost::ClassInfoState s = vhost::LoadStateFile(from);
  // ASSERT leaves this function but not the test that called it; the file is then not written, and
  // the run that loads it fails as well.
  ASSERT_TRUE(s.data);
  edit(*s.data);
  vhost::SaveStateFile(file, s);
}

TEST_F(HostTest, StateLoadTakesOldCutBlocksAndRefusesBadOnes) {
  const std::string good = tmp_.Path("good.txt");
  Ok({"state", "save", good, "--set", "3=1"});
  const std::string old = tmp_.Path("old.txt"), newer = tmp_.Path("newer.txt"), cut = tmp_.Path("cut.txt");
  // Version 0x10100 has neither theme nor attenuation: 12 bytes fewer before
  // the values; then 600 values.
  EditState(good, old, [](std::vector<uint8_t>& b) {
    // The block starts with its version as a 32-bit number. After it come 4 bytes of theme, 4 of
    // page and 8 of attenuation, which puts the preset name's length at byte 20.
    const int32_t version = 0x10100;
    std::vector<uint8_t> block(b.begin(), b.begin() + 4);
    std::memcpy(block.data(), &version, 4);
    block.insert(block.end(), b.begin() + 8, b.begin() + 12);   // page
    // Takes up at byte 20, past the attenuation, and drops the last 495 values of 8 bytes each,
    // 3960 bytes, so that 600 are left.
    block.insert(block.end(), b.begin() + 20, b.end() - 8 * (1095 - 600));
    b = block;
  });
  EditState(good, newer, [](std::vector<uint8_t>& b) {
    // One above 0x10200, the version that info reports, so the smallest step that counts as newer.
    const int32_t version = 0x10201;
    std::memcpy(b.data(), &version, 4);
  });
  // 8 bytes are one value, which leaves 1094 of 1095. Unlike the old block above, this one has the
  // current version and must be complete.
  EditState(good, cut, [](std::vector<uint8_t>& b) { b.resize(b.size() - 8); });
  const std::string older = tmp_.Path("older.txt");
  EditState(good, older, [](std::vector<uint8_t>& b) {
    // Below 0x833, the oldest version the plug-in reads according to its refusal.
    const int32_t version = 0x800;
    std::memcpy(b.data(), &version, 4);
  });
  // The preset name's length, after version, theme, page and attenuation.
  const std::string negative = tmp_.Path("negative.txt");
  EditState(good, negative, [](std::vector<uint8_t>& b) {
    const int32_t length = -5;
    std::memcpy(b.data() + 20, &length, 4);
  });
  const std::string noData = tmp_.Path("no-data.txt");
  // The line is replaced by an empty one, so the file has no data key at all and not one with a
  // bad value.
  std::ofstream(noData) << ReplaceLine(ReadFile(good), "data: ", "");

  // An old block cut inside its values is taken, and says how many it held.
  auto kv = KeyValues(Ok({"state", "load", old}).out);
  // Parameter 3 lies among the first 600 values, so its setting survives the cut. The values cut
  // off fall back to their defaults and do not count as changed.
  EXPECT_EQ(kv["changed"], "1");
  EXPECT_EQ(kv["3"], "SlotOn 4 = ON (value 1, default 0)");
  EXPECT_EQ(kv["values"], "600 of 1095 (the block ends inside its values; the others are at their defaults)");
  EXPECT_EQ(KeyValues(Ok({"state", "load", good}).out)["values"], "1095 of 1095");
  // Refusals say why: the plug-in's own message, or what the block shows.
  const struct {
    // The file to load and the end of the message expected for it, from the status on.
    std::string file;
    std::string why;
  } refused[] = {
      {newer, "(status -10851): Saved data is newer than the actual VELLUMTIDE version! Can't restore saved state!"},
      {cut, "(status -10851): the block ends inside its parameter values (1094 of 1095), and a block of the current "
            "version holds them all"},
      {older, "(status -10851): the block's version 0x00000800 is older than the oldest the plug-in reads "
              "(0x00000833)"},
      {negative, "(status -10851): the block's preset name has a negative length (-5)"},
      {noData, "(status -10851): the file has no 'data:' line, which holds the state block"},
  };
  for (const auto& c : refused) {
    const RunResult r = RunHost({"--component", ComponentPath(), "state", "load", c.file});
    EXPECT_NE(r.exitCode, 0) << c.file;
    // The whole of standard error is compared, so a second line or a changed word fails.
    EXPECT_EQ(r.err, "vellumtide-host: error: the plug-in refused the state in '" + c.file + "' " + c.why + "\n");
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // A state file's own bytes are quoted escaped, a NUL byte among them.
  const std::string bytes = tmp_.Path("bytes.txt");
  // The length is given because the text holds a NUL byte, at which a string made from the literal
  // alone would end. It counts 19 bytes for the first line and 12 for the second.
  std::ofstream(bytes) << std::string("vellumtide-state 1\nna\xc3\xa9me\0x: 1\n", 31);
  const RunResult r = RunHost({"--component", ComponentPath(), "state", "load", bytes});
  // The doubled backslashes stand for single ones in the output: the host prints the bytes as \x
  // escapes, so the message stays one printable line.
  EXPECT_EQ(r.err, "vellumtide-host: error: state file line 2: unknown key 'na\\xc3\\xa9me\\x00x'\n");
}

// A value too small for a normal double is a finite number; the parameter's
// own range applies to it. An overflow is no number.
TEST_F(HostTest, SubnormalSettingsAreNumbers) {
  // 1e-320 is below the smallest normal double, about 2.2e-308, but can still be held with less
  // precision. It must be counted as one setting and not turned away as unreadable.
  EXPECT_EQ(KeyValues(Ok({"state", "save", tmp_.Path("s.txt"), "--set", "68=1e-320"}).out)["settings"], "1");
  const RunResult r = RunHost({"--component", ComponentPath(), "state", "save", tmp_.Path("t.txt"), "--set", "68=1e400"});
  // 1e400 is beyond the largest double, about 1.8e308, so it is a mistake in the arguments and
  // exits with 2.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("a finite number, got '68=1e400'"), std::string::npos) << r.err;
}

TEST_F(HostTest, MissingPresetsFolderLeavesTheOutputParseable) {
  const char* old = std::getenv("VELLUMTIDE_SUPPORT_DIR");
  // A copy, because the pointer from getenv may no longer hold the old value once setenv has run.
  // The pointer itself is kept to tell unset from empty.
  const std::string saved = old ? old : "";
  // A folder name with a line end in it: the line stays one line.
  setenv("VELLUMTIDE_SUPPORT_DIR", tmp_.Path("sup\nport").c_str(), 1);
  // The host inherits this process's environment, so the variable set above reaches it without
  // envArgs.
  const RunResult r = Ok({"params", "--json"});
  // Put back before the checks, so the tests that follow in this process see the environment as it
  // was, whatever the outcome here.
  if (old)
    setenv("VELLUMTIDE_SUPPORT_DIR", saved.c_str(), 1);
  else
    unsetenv("VELLUMTIDE_SUPPORT_DIR");
  // The JSON must begin at the first byte of standard output: a debug line printed there would
  // break a program that parses it.
  EXPECT_EQ(r.out.rfind("{\"count\": 1095, ", 0), 0u);
  EXPECT_EQ(r.out.substr(r.out.size() - 3), "]}\n");
  // One debug line for the command, however many instances and scans it
  // made, on standard error only.
  EXPECT_EQ(r.err, "could not open directory: " + tmp_.Path("sup\\x0aport") + "/brackenfold/Vellumtide/Presets\n");
}

}  // namespace
}  // namespace hosttest
