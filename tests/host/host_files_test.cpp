// What the host does with the files it is given: inputs that are no regular
// files, outputs that cannot be written, and input files at rates it does
// not run at.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host_run.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

class HostFilesTest : public ::testing::Test {
 protected:
  RunResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--component", ComponentPath()});
    return RunHost(args);
  }
  // A one-line error naming `part`.
  void Refused(const std::vector<std::string>& args, const std::string& part) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const RunResult r = Run(args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(CountLines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
  }
  // The names in the scratch folder.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void SetUp() override {
    dir_ = tmp_.Path("files");
    fs::create_directories(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  TempDir tmp_;
  std::string dir_;
};

// Pipes and devices would block or never end; folders are no files. They
// are looked at, never opened: opening the pipe would let a writer waiting
// on it through.
TEST_F(HostFilesTest, InputsMustBeRegularFiles) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(opens, 0);
  ASSERT_GE(inotify_add_watch(opens, fifo.c_str(), IN_OPEN), 0);
  const std::string folder = Path("folder");
  fs::create_directory(folder);
  const std::string out = Path("x.wav");
  Refused({"state", "load", fifo}, "is a pipe, not a state file");
  Refused({"state", "load", folder}, "is a folder, not a state file");
  Refused({"render", "--state", fifo, "--out", out}, "is a pipe");
  Refused({"render", "--in", fifo, "--out", out}, "is a pipe, not a sound file");
  Refused({"render", "--in", "/dev/zero", "--out", out}, "is a device");
  const std::string png = Path("e.png");
  Refused({"editor", "--script", fifo, "--out", png}, "is a pipe, not a script");
  Refused({"editor", "--script", "/dev/zero", "--out", png}, "is a device, not a script");
  Refused({"editor", "--script", folder, "--out", png}, "is a folder, not a script");
  Refused({"preset", "save", Path("p.txt"), "--state", fifo}, "is a pipe");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(png));
  char events[4096];
  EXPECT_LT(read(opens, events, sizeof events), 0) << "the pipe was opened";
  close(opens);
}

TEST_F(HostFilesTest, OutputsThatAreNoRegularFilesAreRefused) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& target : {std::string("/dev/null"), fifo}) {
    Refused({"render", "--signal", "impulse", "--out", target}, "not a regular file");
    Refused({"state", "save", target}, "not a regular file");
    Refused({"editor", "--out", target}, "not a regular file");
  }
  struct stat st{};
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(Names(), std::vector<std::string>{"fifo"});
}

// A write that fails half-way (a full disk, here a file size limit) leaves
// the old file as it was and nothing else behind; a write that succeeds
// replaces it with the old file's mode, through a link the file it names.
// The host ignores SIGXFSZ itself: past the limit a write fails with EFBIG
// instead of the signal ending the process.
TEST_F(HostFilesTest, AFailedWriteKeepsTheOldFile) {
  const std::string old = "the old contents\n";
  const std::vector<std::vector<std::string>> commands = {
      {"render", "--signal", "impulse", "--out", Path("out")},
      {"editor", "--out", Path("out")},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    std::ofstream(Path("out")) << old;
    ASSERT_EQ(chmod(Path("out").c_str(), 0640), 0);
    {
      struct sigaction defaultAction{}, before{};
      defaultAction.sa_handler = SIG_DFL;
      sigaction(SIGXFSZ, &defaultAction, &before);
      rlimit saved{};
      getrlimit(RLIMIT_FSIZE, &saved);
      rlimit small = saved;
      small.rlim_cur = 4096;
      setrlimit(RLIMIT_FSIZE, &small);
      const RunResult r = Run(args);
      setrlimit(RLIMIT_FSIZE, &saved);
      sigaction(SIGXFSZ, &before, nullptr);
      // One form for the sound file and the frame, with the system's reason.
      EXPECT_NE(r.exitCode, 0);
      EXPECT_EQ(r.err, "vellumtide-host: error: cannot write '" + Path("out") + "': File too large\n");
    }
    EXPECT_EQ(ReadFile(Path("out")), old);
    EXPECT_EQ(Names(), std::vector<std::string>{"out"});

    fs::create_symlink("out", Path("link"));
    std::vector<std::string> through = args;
    through.back() = Path("link");
    ASSERT_EQ(Run(through).exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(Path("link")));
    EXPECT_NE(ReadFile(Path("out")), old);
    struct stat st{};
    ASSERT_EQ(stat(Path("out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"link", "out"}));
    fs::remove(Path("link"));
  }
  // A state file the same way, and a path whose folder is missing fails at
  // once.
  std::ofstream(Path("state")) << old;
  ASSERT_EQ(Run({"state", "save", Path("state")}).exitCode, 0);
  EXPECT_EQ(ReadFile(Path("state")).rfind("vellumtide-state 1\n", 0), 0u);
  Refused({"render", "--signal", "impulse", "--out", Path("no/such/x.wav")}, "no/such/x.wav");
}

// SIGINT, SIGTERM, SIGHUP or SIGQUIT during a long render or while an
// output is written leaves no temporary file and the old file as it was;
// the host then ends by the signal, with the status 128 + the signal a
// shell reports for it. The host raises the signal itself at the named
// stage (VELLUMTIDE_HOST_RAISE), as a user pressing the keys just then
// would; "create" falls between the temporary file's creation and its note.
TEST_F(HostFilesTest, AnInterruptedCommandLeavesNoTemporaryFile) {
  const DefaultEndingSignals signals;
  // SIGQUIT's default action would leave a core file.
  rlimit savedCore{};
  getrlimit(RLIMIT_CORE, &savedCore);
  rlimit noCore = savedCore;
  noCore.rlim_cur = 0;
  setrlimit(RLIMIT_CORE, &noCore);
  const struct {
    std::vector<std::string> args;
    const char* raise;
    int status;
  } cases[] = {{{"render", "--signal", "impulse", "--seconds", "2", "--out", Path("out")}, "render:INT", 130},
               {{"render", "--signal", "impulse", "--seconds", "2", "--out", Path("out")}, "write:TERM", 143},
               {{"state", "save", Path("out")}, "write:INT", 130},
               {{"editor", "--out", Path("out")}, "write:TERM", 143},
               {{"state", "save", Path("out")}, "write:HUP", 129},
               {{"state", "save", Path("out")}, "write:QUIT", 131},
               {{"state", "save", Path("out")}, "create:INT", 130}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.raise);
    std::ofstream(Path("out")) << "old\n";
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--component", ComponentPath()});
    const RunResult r = RunHost(args, {std::string("VELLUMTIDE_HOST_RAISE=") + c.raise});
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    EXPECT_EQ(ReadFile(Path("out")), "old\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"out"});
  }
  setrlimit(RLIMIT_CORE, &savedCore);

  // A hang-up ignored when the host started (as under nohup) stays ignored.
  struct sigaction ignore{}, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &before);
  const RunResult r =
      RunHost({"--component", ComponentPath(), "state", "save", Path("out")}, {"VELLUMTIDE_HOST_RAISE=write:HUP"});
  sigaction(SIGHUP, &before, nullptr);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("out")).rfind("vellumtide-state 1\n", 0), 0u);
  EXPECT_EQ(Names(), std::vector<std::string>{"out"});
}

// The paths the host prints on standard output stay one line each, with
// no byte that a terminal would act on, and in ASCII only.
TEST_F(HostFilesTest, PathsOnStandardOutputAreEscaped) {
  const std::string name = "a\nout: b\x1b[2J\xc3\xa9.wav";
  const std::string shown = "out: " + dir_ + "/a\\x0aout: b\\x1b[2J\\xc3\\xa9.wav";
  const RunResult render = Run({"render", "--signal", "impulse", "--seconds", "0.05", "--out", Path(name)});
  EXPECT_EQ(render.exitCode, 0) << render.err;
  EXPECT_NE(render.out.find("\n" + shown + "\n"), std::string::npos) << render.out;
  const RunResult state = Run({"state", "save", Path(name + ".state")});
  EXPECT_EQ(state.exitCode, 0) << state.err;
  EXPECT_NE(state.out.find("\n" + shown + ".state\n"), std::string::npos) << state.out;
  for (const std::string& out : {render.out, state.out}) {
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    size_t lines = 0;
    for (size_t at = 0; (at = out.find("\nout: ", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 1u) << out;
  }
}

// The temporary name copies the output's name, cut so that it stays within
// the folder's name limit.
TEST_F(HostFilesTest, AnOutputNameNearTheLimitIsWritten) {
  const long limit = pathconf(dir_.c_str(), _PC_NAME_MAX);
  const std::string name = std::string(size_t(limit) - 4, 'n') + ".wav";
  const RunResult r = Run({"render", "--signal", "impulse", "--seconds", "0.1", "--out", Path(name)});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Names(), std::vector<std::string>{name});
}

TEST_F(HostFilesTest, InputFilesAtRatesTheHostDoesNotRunAreRefused) {
  for (const int rate : {1, 7999, 192001, 384000, 2000000000}) {
    Wav in;
    in.rate = rate;
    in.channels.assign(1, std::vector<float>(100, 0.0f));
    ASSERT_TRUE(WriteWav(Path("in.wav"), in));
    Refused({"render", "--in", Path("in.wav"), "--out", Path("x.wav")},
            "'" + Path("in.wav") + "' has a sample rate of " + std::to_string(rate) + " Hz");
  }
  Wav in;
  in.rate = 8000;
  in.channels.assign(1, std::vector<float>(100, 0.0f));
  ASSERT_TRUE(WriteWav(Path("in.wav"), in));
  EXPECT_EQ(Run({"render", "--in", Path("in.wav"), "--out", Path("x.wav")}).exitCode, 0);
}

}  // namespace
}  // namespace hosttest
