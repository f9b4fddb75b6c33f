#pragma once
// The texts of the editor's value readouts: one formatter serves the header
// readout, the text readout of a word and the timed knob captions. The
// texts live in place, because the parameter handler also runs on the
// rendering thread, where it must not allocate.
#include <cstddef>
#include <cstdint>
#include <string_view>

class ReadoutText {
 public:
  static constexpr size_t kCapacity = 63;
  // Display names and formatted numbers are cut to this many bytes.
  static constexpr size_t kFieldLength = 31;

  ReadoutText() = default;
  ReadoutText(std::string_view s) { Assign(s); }  // NOLINT: texts convert
  ReadoutText& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }

  void Assign(std::string_view s);
  void Append(std::string_view s);
  void AppendNumber(int64_t n);
  // Keeps the first n bytes.
  void Cut(size_t n);
  std::string_view View() const { return {mText, mSize}; }
  bool Empty() const { return mSize == 0; }

 private:
  char mText[kCapacity + 1] = {};
  size_t mSize = 0;
};

// Whether a readout format is one of the number forms the readouts print
// with ("%.f", "%.0f" to "%.3f"). Any other format text - a wave, mode or
// slope name, "-inf", an empty format - is shown as it is.
bool IsNumberFormat(std::string_view format);

// What a readout shows: value printed with format when it is a number form,
// else the format text itself, cut to 31 bytes; then the unit (units hold
// '%' signs, so they never become part of a format).
ReadoutText FormatReadout(std::string_view format, double value, std::string_view unit);

// A knob's caption label shows the same with the format cut to its first
// nine characters.
ReadoutText FormatCaption(std::string_view format, double value, std::string_view unit);
