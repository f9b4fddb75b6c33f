#pragma once
// One error type for everything the host refuses; main() turns it into a
// single line on stderr and a non-zero exit.
#include <stdexcept>
#include <string>

namespace vhost {

// The text is plain; main() escapes it into one line.
struct HostError : std::runtime_error {
  explicit HostError(const std::string& what, int code = 1) : std::runtime_error(what), exitCode(code), text(what) {}
  int exitCode;
  // Quotes the bytes of a file (a script, a state file): bytes above 0x7F
  // are escaped too.
  bool asciiOnly = false;
  // The whole text: what() ends at a NUL byte the text may quote.
  std::string text;
};

// Usage mistakes exit with 2, run-time failures with 1.
inline HostError UsageError(const std::string& what) { return HostError(what, 2); }

}  // namespace vhost
