/*
 * Decodes UTF-8 one code point at a time and builds character sets and text-field editing on that.
 * Typing and deleting work at the end of the text: each forms a candidate, which the formatter, if
 * there is one, must accept before it becomes the field's text. Ending or aborting an edit only
 * notifies the delegate.
 */
#include "platform/ns_text.h"

#include <cstring>

uint32_t NSNextUtf8(const std::string& s, size_t* i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(*i);
  // The lead byte gives the length: 0xC3 means 2, 0xE2 means 3. A stray continuation byte gives 0
  // and is returned as it is.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || *i + n > s.size()) {
    ++*i;
    return c;
  }
  uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) {
    if ((b(*i + k) & 0xC0) != 0x80) {
      // Steps over the lead byte only, so the byte that broke the sequence is decoded afresh.
      ++*i;
      return c;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 41 = 233.
    cp = (cp << 6) | (b(*i + k) & 0x3F);
  }
  *i += n;
  return cp;
}

NSCharacterSet* NSCharacterSet::characterSetWithCharactersInString(const char* text) {
  auto* set = new NSCharacterSet;
  const std::string s = text ? text : "";
  for (size_t i = 0; i < s.size();) set->mChars.insert(NSNextUtf8(s, &i));
  set->autorelease();
  return set;
}

NSTextField::~NSTextField() {
  if (mFormatter) mFormatter->release();
}

void NSTextField::setFormatter(NSFormatter* formatter) {
  NSAssignRetained(mFormatter, formatter);
}

int64_t NSTextField::insertText(const std::string& utf8) {
  int64_t taken = 0;
  for (size_t i = 0; i < utf8.size();) {
    const size_t start = i;
    NSNextUtf8(utf8, &i);
    const std::string candidate = mText + utf8.substr(start, i - start);
    // A refused character is skipped and the rest still tried: with a digits-only formatter, "1a2"
    // typed into an empty field leaves "12" and returns 2.
    if (mFormatter && !mFormatter->isPartialStringValid(candidate, nullptr, nullptr)) continue;
    mText = candidate;
    ++taken;
  }
  return taken;
}

void NSTextField::deleteBackward() {
  if (mText.empty()) return;
  // Moves back over continuation bytes to the lead byte, so a multi-byte character is removed
  // whole.
  size_t cut = mText.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(mText[cut]) & 0xC0) == 0x80) --cut;
  const std::string candidate = mText.substr(0, cut);
  if (mFormatter && !mFormatter->isPartialStringValid(candidate, nullptr, nullptr)) return;
  mText = candidate;
}

void NSTextField::endEditing() {
  // The delegate may give up the last other reference to the field.
  retain();
  if (mDelegate) mDelegate->controlTextDidEndEditing(this);
  release();
}

void NSTextField::abortEditing() {
  retain();
  if (mDelegate) mDelegate->controlTextDidAbortEditing(this);
  release();
}
