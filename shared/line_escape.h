#pragma once
// Texts written one to a line (file names, preset keys, labels): a
// backslash becomes "\\" and a control byte "\xHH", so that no byte a file
// name may hold can break the line or fake another one. Other bytes, UTF-8
// included, stay as they are, unless asciiOnly asks for every byte above
// 0x7F as "\xHH" too (bytes of a file that need not be text at all).
#include <cstdio>
#include <string>
#include <string_view>

inline std::string EscapeLineText(std::string_view text, bool asciiOnly = false) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (u < 0x20 || u == 0x7f || (asciiOnly && u > 0x7f)) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}
