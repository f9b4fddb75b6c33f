/*
 * Builds a shell command for the host, runs it to its end with both outputs caught in scratch
 * files, and turns what comes back into values a test can compare. RunHost is the centre:
 * OtherUser::Run goes through it with the launcher, environment and copies that AsAnotherUser
 * prepared, and ReadFile feeds both it and the WAV reader. WAV numbers are copied in the machine's
 * own byte order, so the code fits little-endian machines. DefaultEndingSignals changes the whole
 * process, so it must be alive before RunHost starts a host.
 */
#include "host_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace hosttest {

namespace {

// A variable that is set but empty counts as unset and gives the fallback.
std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// Inside single quotes the shell leaves all but the quote itself alone, so a quote closes the
// string, adds an escaped one and reopens it: a'b becomes 'a'\''b'. An empty string becomes '' and
// stays an argument.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// memcpy, because a field may lie at an unaligned offset. Nothing is checked here: the caller must
// know that the bytes lie inside b.
template <class T>
T Get(const std::string& b, size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

}  // namespace

const std::string& HostPath() {
  static const std::string p = Env("VELLUMTIDE_HOST", VT_HOST_PATH);
  return p;
}
const std::string& ComponentPath() {
  static const std::string p = Env("VELLUMTIDE_COMPONENT", VT_COMPONENT_PATH);
  return p;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

RunResult RunHost(const std::vector<std::string>& args, const std::vector<std::string>& envArgs,
                  const std::vector<std::string>& runner, const std::string& host) {
  // Must outlive the two reads below, since the folder goes with it.
  TempDir tmp;
  std::string cmd;
  if (!envArgs.empty()) {
    cmd = "env";
    for (const auto& e : envArgs) cmd += " " + Quote(e);
    cmd += " ";
  }
  for (const auto& r : runner) cmd += Quote(r) + " ";
  cmd += Quote(host);
  for (const auto& a : args) cmd += " " + Quote(a);
  // The shell opens these files before the runner starts, so a runner that gives up rights still
  // writes to them. Standard input is empty, so a host that reads it meets the end at once.
  cmd += " >" + Quote(tmp.Path("out")) + " 2>" + Quote(tmp.Path("err")) + " </dev/null";
  RunResult r;
  const int status = std::system(cmd.c_str());
  // A shell ended by signal n gives 128 + n, the number a shell gives for a command that ended so:
  // SIGTERM, 15, is 143 either way.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  r.out = ReadFile(tmp.Path("out"));
  r.err = ReadFile(tmp.Path("err"));
  return r;
}

namespace {
// The index pairs a signal with its saved action in mBefore, so this table, that array and both
// loops must keep the same length.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
}  // namespace

DefaultEndingSignals::DefaultEndingSignals() {
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int i = 0; i < 4; ++i) sigaction(kEndingSignals[i], &fallback, &mBefore[i]);
}

DefaultEndingSignals::~DefaultEndingSignals() {
  for (int i = 0; i < 4; ++i) sigaction(kEndingSignals[i], &mBefore[i], nullptr);
}

RunResult OtherUser::Run(std::vector<std::string> args) const {
  args.insert(args.begin(), {"--component", component});
  return RunHost(args, env, runner, host);
}

std::optional<OtherUser> AsAnotherUser(const std::string& folder, std::string* why) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) return OtherUser{{}, {}, HostPath(), ComponentPath()};
  constexpr const char* kSetpriv = "/usr/bin/setpriv";
  if (access(kSetpriv, X_OK) != 0) {
    *why = "the tests run as root, and setpriv is missing";
    return std::nullopt;
  }
  const fs::path bin = fs::path(folder) / "bin";
  const fs::path host = fs::path(HostPath()), component = fs::path(ComponentPath());
  std::error_code ec;
  fs::create_directories(bin, ec);
  auto copy = [&](const fs::path& from, const fs::path& to) {
    if (!ec) fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  };
  copy(host, bin / host.filename());
  copy(component, bin / component.filename());
  // The libraries both link (beside each, where their run path names them).
  for (const fs::path& dir : {host.parent_path(), component.parent_path()})
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".so" && e.path() != component) copy(e.path(), bin / e.path().filename());
  if (fs::exists(component.parent_path() / "Contents")) copy(component.parent_path() / "Contents", bin / "Contents");
  // Anyone may enter the folders and read and run the copies.
  const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  if (!ec) fs::permissions(folder, open, ec);
  if (!ec) fs::permissions(bin, open, ec);
  for (auto e = fs::recursive_directory_iterator(bin, ec); !ec && e != fs::recursive_directory_iterator(); e.increment(ec))
    fs::permissions(e->path(), open, ec);
  if (ec) {
    *why = "the host could not be copied where another user may run it: " + ec.message();
    return std::nullopt;
  }
  // Numeric ids need no entry in the user database. Without --clear-groups the host would keep
  // root's supplementary groups and what they open.
  return OtherUser{{kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"},
                   {"LD_LIBRARY_PATH=" + bin.string()},
                   (bin / host.filename()).string(),
                   (bin / component.filename()).string()};
}

std::map<std::string, std::string> KeyValues(const std::string& out) {
  std::map<std::string, std::string> kv;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first separator, so a value may hold more of them: "a: b: c" gives key a and
    // value "b: c". Other lines are skipped.
    const auto c = line.find(": ");
    if (c != std::string::npos) kv[line.substr(0, c)] = line.substr(c + 2);
  }
  return kv;
}

Wav ReadWav(const std::string& path) {
  const std::string b = ReadFile(path);
  Wav w;
  if (b.size() < 12 || b.compare(0, 4, "RIFF") || b.compare(8, 4, "WAVE")) return w;
  int channels = 0, bits = 0, format = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const size_t size = Get<uint32_t>(b, at + 4);
    const size_t body = at + 8;
    // A chunk said to be longer than the file ends the reading with no channels, though rate may
    // be set by then.
    if (body + size > b.size()) return w;
    if (id == "fmt " && size >= 16) {
      format = Get<uint16_t>(b, body);
      channels = Get<uint16_t>(b, body + 2);
      w.rate = static_cast<int>(Get<uint32_t>(b, body + 4));
      bits = Get<uint16_t>(b, body + 14);
      if (format == 0xFFFE && size >= 26) format = Get<uint16_t>(b, body + 24);  // extensible
    } else if (id == "data") {
      // The format must come first: a data chunk met before it finds format 0 and gives no
      // channels.
      if (format != 3 || bits != 32 || channels < 1) return w;
      // Rounds down, so a partial last frame is dropped: 20 bytes of stereo are 20 / 8 = 2 frames.
      const size_t frames = size / (4u * static_cast<size_t>(channels));
      w.channels.assign(static_cast<size_t>(channels), std::vector<float>(frames));
      for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
          w.channels[static_cast<size_t>(c)][f] = Get<float>(b, body + 4 * (f * static_cast<size_t>(channels) + static_cast<size_t>(c)));
      return w;
    }
    // Chunks start at even offsets, so a body of 5 bytes takes 6.
    at = body + size + (size & 1);
  }
  return w;
}

bool WriteWav(const std::string& path, const Wav& w) {
  const uint16_t ch = static_cast<uint16_t>(w.channels.size());
  // The first channel sets the length for all, so the others must hold at least as many samples.
  const uint32_t frames = ch ? static_cast<uint32_t>(w.channels[0].size()) : 0;
  const uint32_t dataBytes = frames * ch * 4u;
  std::string b;
  auto put = [&b](const void* p, size_t n) { b.append(static_cast<const char*>(p), n); };
  auto u32 = [&put](uint32_t v) { put(&v, 4); };
  auto u16 = [&put](uint16_t v) { put(&v, 2); };
  b += "RIFF";
  // The size counts what follows it: 4 for WAVE, 24 for the format chunk and 8 for the data
  // header, 36 in all. One stereo frame makes it 44.
  u32(36 + dataBytes);
  b += "WAVEfmt ";
  u32(16);
  u16(3);
  u16(ch);
  u32(static_cast<uint32_t>(w.rate));
  u32(static_cast<uint32_t>(w.rate) * ch * 4u);
  u16(static_cast<uint16_t>(ch * 4));
  u16(32);
  b += "data";
  u32(dataBytes);
  for (uint32_t f = 0; f < frames; ++f)
    for (uint16_t c = 0; c < ch; ++c) put(&w.channels[c][f], 4);
  std::ofstream out(path, std::ios::binary);
  out.write(b.data(), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

int CountLines(const std::string& text) {
  int n = 0;
  // Text after the last newline is not counted: "a\nb" gives 1.
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace hosttest
