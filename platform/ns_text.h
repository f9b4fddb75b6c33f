#pragma once
// A one-line text field with an optional formatter that vets every edit,
// and the small records it is styled with.
#include <set>
#include <string>

#include "platform/ns_view.h"

class VT_PLATFORM_API NSCharacterSet : public NSObject {
 public:
  // Autoreleased set of the code points of a UTF-8 text.
  static NSCharacterSet* characterSetWithCharactersInString(const char* text);
  bool characterIsMember(uint32_t c) const { return mChars.count(c) != 0; }

 private:
  std::set<uint32_t> mChars;
};

class VT_PLATFORM_API NSFormatter : public NSObject {
 public:
  // Whether the text the field would hold after an edit may stand.
  virtual bool isPartialStringValid(const std::string& partial, std::string* newEditingString,
                                    std::string* error) {
    return true;
  }
  // The text shown for a value (the stand-in's values are texts); false
  // when the value is not one.
  virtual bool stringForObjectValue(const std::string* value, std::string* out) {
    if (!value) return false;
    *out = *value;
    return true;
  }
  virtual bool getObjectValue(std::string* out, const std::string& text, std::string* error) {
    if (out) *out = text;
    return true;
  }
};

struct NSFont {
  std::string name;
  double pointSize = 0.0;
  static NSFont fontWithName(const char* name, double size) { return {name ? name : "", size}; }
};

struct NSColor {
  double red, green, blue, alpha;
  static NSColor colorWithCalibratedRed(double r, double g, double b, double a) { return {r, g, b, a}; }
};

enum NSTextAlignment : int32_t {
  NSTextAlignmentLeft = 0,
  NSTextAlignmentRight = 1,
  NSTextAlignmentCenter = 2,
  NSTextAlignmentNatural = 4,
};
enum : int32_t { NSLineBreakByTruncatingTail = 4 };
enum : int32_t { NSFocusRingTypeNone = 1 };

class NSTextField;

// What a field's delegate hears. Ending (return, tab, or the field losing
// focus) means the text was entered; aborting (escape) means it was not.
class VT_PLATFORM_API NSTextFieldDelegate {
 public:
  virtual ~NSTextFieldDelegate() = default;
  virtual void controlTextDidEndEditing(NSTextField* field) {}
  virtual void controlTextDidAbortEditing(NSTextField* field) {}
};

class VT_PLATFORM_API NSTextField : public NSView {
 public:
  explicit NSTextField(NSRect frame) : NSView(frame) {}

  const std::string& stringValue() const { return mText; }
  void setStringValue(const std::string& text) { mText = text; }
  // Retains the formatter.
  void setFormatter(NSFormatter* formatter);
  NSFormatter* formatter() const { return mFormatter; }
  void setDelegate(NSTextFieldDelegate* delegate) { mDelegate = delegate; }
  NSTextFieldDelegate* delegate() const { return mDelegate; }
  void setFont(const NSFont& font) { mFont = font; }
  const NSFont& font() const { return mFont; }
  void setAlignment(NSTextAlignment a) { mAlignment = a; }
  NSTextAlignment alignment() const { return mAlignment; }
  void setTextColor(const NSColor& c) { mTextColor = c; }
  const NSColor& textColor() const { return mTextColor; }
  void setBackgroundColor(const NSColor& c) { mBackColor = c; }
  const NSColor& backgroundColor() const { return mBackColor; }
  void setBordered(bool on) { mBordered = on; }
  void setFocusRingType(int32_t type) { mFocusRing = type; }
  void setLineBreakMode(int32_t mode) { mLineBreak = mode; }
  void setAllowsEditingTextAttributes(bool on) { mAttributed = on; }

  bool acceptsFirstResponder() override { return true; }

  // Typing: each character is appended when the formatter lets the new
  // text stand; returns how many were taken.
  int64_t insertText(const std::string& utf8);
  void deleteBackward();
  // Return or tab: the delegate hears that editing ended.
  void endEditing();
  // Escape: the delegate hears that editing was abandoned.
  void abortEditing();

 protected:
  ~NSTextField() override;

 private:
  std::string mText;
  NSFormatter* mFormatter = nullptr;
  NSTextFieldDelegate* mDelegate = nullptr;
  NSFont mFont;
  NSTextAlignment mAlignment = NSTextAlignmentNatural;
  NSColor mTextColor{0, 0, 0, 1};
  NSColor mBackColor{1, 1, 1, 1};
  bool mBordered = true;
  int32_t mFocusRing = 0;
  int32_t mLineBreak = 0;
  bool mAttributed = true;
};

// UTF-8 helpers shared by the text pieces: the code point at i (advancing
// i); malformed bytes count as one character each.
VT_PLATFORM_API uint32_t NSNextUtf8(const std::string& text, size_t* i);
