/*
 * Builds readout texts in a fixed buffer: FormatReadout prints the value or takes the format as a
 * word, cuts that part and appends the unit; FormatCaption feeds it a shortened format.
 */
#include "plugin/mapping/readout_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

void ReadoutText::Assign(std::string_view s) {
  mSize = 0;
  Append(s);
}

void ReadoutText::Append(std::string_view s) {
  // mSize never exceeds kCapacity, so the subtraction cannot wrap; excess bytes are dropped, and
  // the array's extra byte holds the terminator.
  const size_t n = std::min(s.size(), kCapacity - mSize);
  if (n == 0) return;
  std::memcpy(mText + mSize, s.data(), n);
  mSize += n;
  mText[mSize] = '\0';
}

void ReadoutText::AppendNumber(int64_t n) {
  char buf[24];
  const int len = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
  Append(std::string_view(buf, size_t(std::max(len, 0))));
}

void ReadoutText::Cut(size_t n) {
  if (n >= mSize) return;
  mSize = n;
  mText[mSize] = '\0';
}

bool IsNumberFormat(std::string_view f) {
  return f == "%.f" || (f.size() == 4 && f.substr(0, 2) == "%." && f[2] >= '0' && f[2] <= '3' && f[3] == 'f');
}

ReadoutText FormatReadout(std::string_view format, double value, std::string_view unit) {
  ReadoutText text;
  if (IsNumberFormat(format)) {
    // The format is one of four fixed forms: the printed number is all
    // that comes from the value.
    char buf[ReadoutText::kFieldLength + 1];
    // A string_view need not end in a zero, so the zero-filled array supplies one after at most
    // four copied characters.
    char form[8] = {};
    std::memcpy(form, format.data(), format.size());
    std::snprintf(buf, sizeof buf, form, value);
    text.Assign(buf);
  } else {
    text.Assign(format);
  }
  // Cutting before the unit is added leaves it at least 32 of the 63 bytes.
  text.Cut(ReadoutText::kFieldLength);
  text.Append(unit);
  return text;
}

ReadoutText FormatCaption(std::string_view format, double value, std::string_view unit) {
  return FormatReadout(format.substr(0, 9), value, unit);
}
