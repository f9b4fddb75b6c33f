/*
 * Formats strings and doubles as JSON text.
 */
#include "host/json.h"

#include <cmath>
#include <cstdio>

namespace vhost {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that bytes above 0x7F do not compare as less than 0x20; they are copied through
  // unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char buf[32];
  // Nine significant digits are enough to restore a 32-bit float exactly; a double may be rounded.
  std::snprintf(buf, sizeof buf, "%.9g", value);
  return buf;
}

}  // namespace vhost
