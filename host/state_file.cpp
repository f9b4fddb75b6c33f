/*
 * Converts the class-info state to text and back. Saving formats the whole text before it is
 * handed to the output writer; loading reads the file under a size limit and then parses it. The
 * parser insists on the exact first line, then takes the keys in whatever order they come, each at
 * most once, and needs all but the data. Numbers are written in hex but may also be read as
 * decimal. The round trip is exact except for control characters in the name.
 */
#include "host/state_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/cli.h"
#include "host/error.h"
#include "host/state_summary.h"
#include "host/input_file.h"
#include "host/output_file.h"

namespace vhost {

namespace {

constexpr const char* kMagic = "vellumtide-state 1";
// The position in this string is the six-bit value. Base64Decode has the same mapping as character
// ranges, so the two must change together.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// An error that quotes the file's bytes, which need not be text: main()
// escapes every byte that is no printable ASCII, a NUL byte included.
HostError StateFileError(const std::string& what) {
  HostError e(what);
  e.asciiOnly = true;
  return e;
}

// Hex gives the raw 32 bits, so 0xffffffff is -1, while decimal must lie in the signed range.
int32_t ParseInt32(const std::string& key, const std::string& text) {
  long v = 0;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) {
    char* end = nullptr;
    unsigned long u = std::strtoul(text.c_str() + 2, &end, 16);
    // Ten characters are "0x" and eight digits, the most that fit 32 bits. The sign tests are
    // needed because strtoul accepts a sign itself.
    if (end != text.c_str() + text.size() || text.size() > 10 || text[2] == '-' || text[2] == '+') throw StateFileError("state file: bad " + key + " '" + text + "'");
    return static_cast<int32_t>(static_cast<uint32_t>(u));
  }
  if (!ParseLong(text, v) || v < INT32_MIN || v > INT32_MAX) throw StateFileError("state file: bad " + key + " '" + text + "'");
  return static_cast<int32_t>(v);
}

}  // namespace

std::string FourCharText(int32_t code) {
  const uint32_t u = static_cast<uint32_t>(code);
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((u >> shift) & 0xff);
    // One unprintable byte drops the text so far and shows the whole code in hex. Bytes from 0x80
    // up fail whether char is signed or not.
    if (c < 0x20 || c > 0x7e) return Hex32(code);
    s += c;
  }
  return s;
}

std::string Base64Encode(const std::vector<uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest) {
    // One leftover byte gives two characters and "==", two give three and "=". The single byte
    // 0x4d becomes "TQ==".
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Empty text decodes to no bytes and succeeds. After a failure out may hold the bytes decoded so
// far.
bool Base64Decode(const std::string& text, std::vector<uint8_t>& out) {
  out.clear();
  if (text.size() % 4) return false;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t v = 0;
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      int d;
      if (c >= 'A' && c <= 'Z') d = c - 'A';
      else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
      else if (c >= '0' && c <= '9') d = c - '0' + 52;
      else if (c == '+') d = 62;
      else if (c == '/') d = 63;
      else if (c == '=' && i + 4 == text.size() && k >= 2) { d = 0; ++pad; }
      else return false;
      if (pad && c != '=') return false;  // data after padding
      v = (v << 6) | static_cast<uint32_t>(d);
    }
    out.push_back(static_cast<uint8_t>(v >> 16));
    // Each pad character stands for one byte less in the last group.
    if (pad < 2) out.push_back(static_cast<uint8_t>(v >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

std::string FormatStateFile(const ClassInfoState& s) {
  std::string name;
  // A newline left in the name would start a new line that the parser reads as a key. The unsigned
  // cast lets bytes from 0x80 up, as in UTF-8, through unchanged.
  for (char c : s.name) name += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;  // one line
  std::ostringstream out;
  out << kMagic << "\n"
      << "version: " << Hex32(s.version) << "\n"
      << "type: " << Hex32(s.type) << "\n"
      << "subtype: " << Hex32(s.subtype) << "\n"
      << "manufacturer: " << Hex32(s.manufacturer) << "\n"
      << "name: " << name << "\n";
  // No line means no data, while an empty block still writes its key and is read back as present
  // with zero bytes.
  if (s.data) out << "data: " << Base64Encode(*s.data) << "\n";
  return out.str();
}

ClassInfoState ParseStateFile(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kMagic) throw StateFileError("not a state file (first line is not '" + std::string(kMagic) + "')");
  ClassInfoState s;
  unsigned seen = 0;
  // A key's place here sets its bit in seen; the chain of bit tests below and the mask 31 depend
  // on this order.
  static const char* const keys[] = {"version", "type", "subtype", "manufacturer", "name", "data"};
  int lineNo = 1;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty()) continue;
    // Splits at the first ": ", so a name may contain that pair itself.
    const auto colon = line.find(": ");
    const std::string key = line.substr(0, colon);
    // A line ending in a bare colon passes as a key with an empty value, so "name:" still reads
    // after an editor has stripped the trailing space.
    if (colon == std::string::npos && line.back() != ':') throw StateFileError("state file line " + std::to_string(lineNo) + ": no 'key: value'");
    const std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 2);
    unsigned bit = 0;
    for (unsigned k = 0; k < 6; ++k)
      if (key == keys[k] || (colon == std::string::npos && line == std::string(keys[k]) + ":")) bit = 1u << k;
    if (!bit) throw StateFileError("state file line " + std::to_string(lineNo) + ": unknown key '" + key + "'");
    if (seen & bit) throw StateFileError("state file line " + std::to_string(lineNo) + ": key given twice");
    seen |= bit;
    if (bit == 1) s.version = ParseInt32("version", value);
    else if (bit == 2) s.type = ParseInt32("type", value);
    else if (bit == 4) s.subtype = ParseInt32("subtype", value);
    else if (bit == 8) s.manufacturer = ParseInt32("manufacturer", value);
    else if (bit == 16) s.name = value;
    else {
      std::vector<uint8_t> bytes;
      if (!Base64Decode(value, bytes)) throw StateFileError("state file line " + std::to_string(lineNo) + ": data is not base64");
      s.data = std::move(bytes);
    }
  }
  // 31 covers the first five keys; data has bit 32 and may be missing.
  if ((seen & 31) != 31) throw StateFileError("state file lacks one of version, type, subtype, manufacturer, name");
  return s;
}

void SaveStateFile(const std::string& path, const ClassInfoState& state) {
  WriteOutputBytes(path, FormatStateFile(state));
}

ClassInfoState LoadStateFile(const std::string& path) {
  return ParseStateFile(ReadInputFile(path, "state file", kMaxStateFileBytes));
}

}  // namespace vhost
