/*
 * Checks text while it is being typed and converts the entered text to a parameter value. The
 * formatter applies the limits set on it, while the two free functions work from the parameter's
 * type and display settings.
 */
#include "gui/cocoa_formatter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/iparam.h"

bool CocoaFormatter_vVellumtide_au::isPartialStringValid(const std::string& partial, std::string*, std::string*) {
  int64_t characters = 0;
  for (size_t i = 0; i < partial.size(); ++characters) {
    const uint32_t c = NSNextUtf8(partial, &i);
    if (mFilterCharacterSet && !mFilterCharacterSet->characterIsMember(c)) return false;
  }
  // The length counts decoded characters, not bytes: an accented letter of two UTF-8 bytes adds
  // one.
  if (mMaxLength != 0 && characters > mMaxLength) return false;
  // atoll stops at the first character it cannot use, so with a maximum of 100 the text "100.5"
  // reads as 100 and passes.
  if (mMaxValue != 0 && std::atoll(partial.c_str()) > mMaxValue) return false;
  return true;
}

void CocoaFormatter_vVellumtide_au::setAcceptableCharacterSet(NSCharacterSet* set) {
  NSAssignRetained(mFilterCharacterSet, set);
}

CocoaFormatter_vVellumtide_au::~CocoaFormatter_vVellumtide_au() {
  if (mFilterCharacterSet) mFilterCharacterSet->release();
}

const char* AcceptedEntryCharacters(int32_t paramType) {
  switch (paramType) {
    case IParam::kTypeDouble:
      return "0123456789.-+";
    case IParam::kTypeBool:
    case IParam::kTypeInt:
    case IParam::kTypeEnum:
      return "0123456789-+";
    default:
      return "";
  }
}

double EnteredTextValue(const IParam& param, const char* text) {
  if (!text) text = "";
  if (param.mType == IParam::kTypeBool || param.mType == IParam::kTypeEnum) {
    // A match returns its value as stored, without the negation below.
    for (int32_t i = 0; i < param.DisplayTextCount(); ++i)
      if (std::strcmp(param.DisplayTextAt(i).text, text) == 0) return param.DisplayTextAt(i).value;
  }
  // A leading number counts, as a text field's numeric value reads it.
  double v = std::strtod(text, nullptr);
  // strtod also accepts "inf" and "nan"; both become 0 here.
  if (!std::isfinite(v)) v = 0.0;
  return param.mNegateDisplay ? -v : v;
}
