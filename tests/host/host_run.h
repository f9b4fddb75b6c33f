#pragma once
// Runs the built host binary and reads what it leaves behind: its output as
// key: value pairs and 32-bit float WAV files (read here independently of
// the host's own file code).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace hosttest {

// The rate the host renders at in the tests that are not about rates.
inline constexpr int kRate = 44100;

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Path of the host binary and of the component: those built with the tests,
// unless VELLUMTIDE_HOST or VELLUMTIDE_COMPONENT names another.
const std::string& HostPath();
const std::string& ComponentPath();

// A fresh scratch folder for one test, removed with what it holds.
class TempDir : public scratch::Folder {
 public:
  TempDir() : Folder("vt-host-test") {}
};

// envArgs, when given, go to env(1) before the host: "NAME=VALUE", "-u", "NAME".
// runner, when given, is a command the host runs under; host, when given,
// the host binary to run.
RunResult RunHost(const std::vector<std::string>& args, const std::vector<std::string>& envArgs = {},
                  const std::vector<std::string>& runner = {}, const std::string& host = HostPath());

// The host as a user other than root (to whom every file may be written).
struct OtherUser {
  // The command that gives up root's rights and runs as the user "nobody";
  // empty when the tests do not run as root.
  std::vector<std::string> runner;
  // What the host needs, in env(1)'s arguments: the copied libraries.
  std::vector<std::string> env;
  // The host and the component that user runs.
  std::string host, component;
  // Runs the host so, with `--component` given first.
  RunResult Run(std::vector<std::string> args) const;
};

// The tests run as root: that user reaches only what anyone may, and the
// build tree may lie in a folder only root may enter (a clone under
// `mktemp -d`, or in root's home folder). So the host, the component, the
// shared libraries beside them and the component's resources are copied
// into `folder/bin`, which anyone may enter (the caller opens the folders
// above it). Not as root: the built files themselves. nullopt when it
// cannot be done, with the reason in *why.
std::optional<OtherUser> AsAnotherUser(const std::string& folder, std::string* why);

// While it lives, the signals the host ends by (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) have their default actions in the test program and so in the
// hosts it starts, whatever it inherited: a shell starts a background job
// with SIGINT and SIGQUIT ignored, and the host keeps a signal ignored at
// its start ignored.
class DefaultEndingSignals {
 public:
  DefaultEndingSignals();
  ~DefaultEndingSignals();
  DefaultEndingSignals(const DefaultEndingSignals&) = delete;
  DefaultEndingSignals& operator=(const DefaultEndingSignals&) = delete;

 private:
  struct sigaction mBefore[4];
};

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// "key: value" lines; later keys overwrite earlier ones.
std::map<std::string, std::string> KeyValues(const std::string& out);

struct Wav {
  int rate = 0;
  std::vector<std::vector<float>> channels;
};
// Empty channels when the file is not a 32-bit float WAV.
Wav ReadWav(const std::string& path);
bool WriteWav(const std::string& path, const Wav& wav);

// The lines of `text` that start with `prefix`.
std::vector<std::string> Lines(const std::string& text, const std::string& prefix);

// How many lines `text` ends (its newlines).
int CountLines(const std::string& text);

// The editor command's tests: the built component's editor, driven by
// scripts written to the test's scratch folder.
class EditorCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(HostPath().empty()) << "VELLUMTIDE_HOST is not set";
    ASSERT_FALSE(ComponentPath().empty()) << "VELLUMTIDE_COMPONENT is not set";
  }
  // A script file of these lines, a new one each call.
  std::string Script(const std::string& text) {
    const std::string path = tmp_.Path("script" + std::to_string(++scripts_) + ".txt");
    scratch::WriteFile(path, text);
    return path;
  }
  RunResult Editor(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), {"--component", ComponentPath(), "editor"});
    return RunHost(args, env);
  }

  TempDir tmp_;
  int scripts_ = 0;
};

}  // namespace hosttest
