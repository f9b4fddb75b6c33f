// Lines and effects through the host: the drive LP+HP passes the band its
// filters leave open, a line's delay output reaches the chaining buses on
// both channels whatever its route, a slot-effect modulation source takes
// the whole part of its value, and a tap lane taking the other lane's
// parameter switches that lane off.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "host_run.h"

namespace hosttest {
namespace {

class LineRender : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(HostPath().empty()) << "VELLUMTIDE_HOST is not set"; }
  // A state with the given settings (slot effect types take effect only when
  // the state is restored).
  std::string SaveState(const std::vector<std::string>& sets) {
    const std::string path = tmp_.Path("line" + std::to_string(++states_) + ".state");
    std::vector<std::string> args = {"--component", ComponentPath(), "state", "save", path};
    for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
    const RunResult r = RunHost(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return path;
  }
  // Renders `args` and returns both output channels.
  Wav Render(std::vector<std::string> args) {
    const std::string out = tmp_.Path("out.wav");
    args.insert(args.begin(), {"--component", ComponentPath(), "render"});
    args.insert(args.end(), {"--out", out});
    const RunResult r = RunHost(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(KeyValues(r.out)["nan"], "0");
    return ReadWav(out);
  }
  // A 1 kHz sine at -20 dBFS on both channels, three seconds.
  std::string Tone() {
    Wav in;
    in.rate = kRate;
    in.channels.assign(2, std::vector<float>(size_t(3 * kRate)));
    for (size_t i = 0; i < in.channels[0].size(); ++i)
      in.channels[0][i] = in.channels[1][i] = float(0.1 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / kRate));
    const std::string path = tmp_.Path("tone.wav");
    EXPECT_TRUE(WriteWav(path, in));
    return path;
  }
  TempDir tmp_;
  int states_ = 0;
};

// RMS of the last second.
double Rms(const std::vector<float>& x) {
  double s = 0;
  const size_t from = x.size() - kRate;
  for (size_t i = from; i < x.size(); ++i) s += double(x[i]) * x[i];
  return std::sqrt(s / kRate);
}

double Db(double ratio) { return 20.0 * std::log10(ratio); }

TEST_F(LineRender, DriveLpHpPassesTheOpenBand) {
  // Line 1 alone: a 250 ms echo without feedback or modulation, no dry path.
  const std::vector<std::string> line = {"328=0", "344=250", "356=250", "68=0", "1059=0", "1066=0"};
  const std::string tone = Tone();
  const Wav plain = Render({"--in", tone, "--state", SaveState(line)});
  ASSERT_EQ(plain.channels.size(), 2u);
  ASSERT_GT(Rms(plain.channels[0]), 0.01);

  // The slot form in line 1's PRE slot: high-pass and low-pass wide open
  // (50 Hz and 20 kHz), no drive, 24 dB series, fully wet.
  auto slot = line;
  slot.insert(slot.end(), {"104=17", "116=0", "152=100", "188=0", "224=0", "260=100"});
  const Wav driven = Render({"--in", tone, "--state", SaveState(slot), "--set", "296=1"});
  // The master form, fed by line 1's send alone at unity.
  auto master = line;
  master.insert(master.end(), {"36=2", "92=100", "1062=100", "1052=7", "1054=0", "1055=100", "1056=0", "1057=0"});
  const Wav sent = Render({"--in", tone, "--state", SaveState(master)});
  for (int ch = 0; ch < 2; ++ch) {
    const double reference = Rms(plain.channels[size_t(ch)]);
    EXPECT_NEAR(Db(Rms(driven.channels[size_t(ch)]) / reference), 0.0, 0.5) << ch;
    EXPECT_NEAR(Db(Rms(sent.channels[size_t(ch)]) / reference), 0.0, 0.5) << ch;
  }

  // The high-pass at 50 x 400^0.75 = 4.5 kHz, over two octaves above the
  // tone, takes it away in both forms (two sections, 24 dB an octave).
  slot.insert(slot.end(), {"116=75"});
  const Wav cut = Render({"--in", tone, "--state", SaveState(slot), "--set", "296=1"});
  master.insert(master.end(), {"1054=75"});
  const Wav masterCut = Render({"--in", tone, "--state", SaveState(master)});
  EXPECT_LT(Db(Rms(cut.channels[0]) / Rms(plain.channels[0])), -40.0);
  EXPECT_LT(Db(Rms(masterCut.channels[0]) / Rms(plain.channels[0])), -40.0);
}

TEST_F(LineRender, DelayDirectOutFeedsTheBusesOnBothSides) {
  // Line 1 in route M-L reads its left memory only and puts it on both
  // sides; its direct output (DELAY) reaches line 3 through the bus 1+2,
  // which line 3 passes through unchanged (Direct In 100). Line 1 itself
  // and the dry path are silent.
  const Wav w = Render({"--signal", "noise", "--seconds", "2", "--set", "328=0", "--set", "344=100", "--set",
                        "356=100", "--set", "312=7", "--set", "8=1", "--set", "2=1", "--set", "14=7", "--set",
                        "18=100", "--set", "36=2", "--set", "1066=0"});
  ASSERT_EQ(w.channels.size(), 2u);
  const double left = Rms(w.channels[0]), right = Rms(w.channels[1]);
  EXPECT_GT(left, 0.01);
  EXPECT_NEAR(right, left, 1e-6 * left);
}

TEST_F(LineRender, SlotModulationSourceTakesTheWholePart) {
  // Line 1's PRE slot a drive LP+HP whose high-pass LFO 1 (0.5 Hz) or LFO 2
  // (5 Hz) sweeps fully.
  const std::string state = SaveState({"328=0", "344=100", "356=100", "104=17", "116=20", "152=100", "260=100",
                                       "128=100", "832=1", "833=1", "865=5", "876=100", "877=100"});
  auto render = [&](const char* source) {
    return Render({"--signal", "noise", "--seconds", "1", "--state", state, "--set", "296=1", "--set",
                   std::string("140=") + source})
        .channels;
  };
  const auto lfo1 = render("1"), lfo2 = render("2");
  ASSERT_EQ(lfo1.size(), 2u);
  ASSERT_NE(lfo1, lfo2);
  // 1.6 shows "LFO1" and so wires LFO 1.
  EXPECT_EQ(render("1.6"), lfo1);
  EXPECT_EQ(render("2.9"), lfo2);
  EXPECT_NE(render("0.7"), lfo1);  // OFF
}

TEST_F(LineRender, TapLaneTakingTheOtherLanesParameterSwitchesItOff) {
  // Lane 2 chose parameter 2 outside the TAPPED mode (stored, not applied);
  // lane 1 then takes parameter 2 in the TAPPED mode: the lanes compare what
  // they store, so lane 2 goes OFF at once and a restore keeps lane 1.
  const std::string state =
      SaveState({"308=0", "372=2", "308=3", "368=2"});
  const RunResult r = RunHost({"--component", ComponentPath(), "state", "load", state});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto kv = KeyValues(r.out);
  EXPECT_EQ(kv["changed"], "2");
  EXPECT_NE(kv["368"].find("(value 2,"), std::string::npos) << kv["368"];
  EXPECT_EQ(kv.count("372"), 0u) << kv["372"];
}

}  // namespace
}  // namespace hosttest
