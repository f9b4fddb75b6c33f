#pragma once
// The formatter of the in-place text field and the rules by which an
// entered text becomes a parameter value.
#include <cstdint>
#include <string>

#include "platform/ns_text.h"

class IParam;

class CocoaFormatter_vVellumtide_au : public NSFormatter {
 public:
  // Every character must be in the set (when there is one), the text no
  // longer than the maximum length and its integer value no larger than the
  // maximum value (0 = no limit for either).
  bool isPartialStringValid(const std::string& partial, std::string* newEditingString,
                            std::string* error) override;
  // Retains the new set and releases the old one.
  void setAcceptableCharacterSet(NSCharacterSet* set);
  void setMaximumLength(int32_t length) { mMaxLength = length; }
  void setMaximumValue(int32_t value) { mMaxValue = value; }

 protected:
  ~CocoaFormatter_vVellumtide_au() override;

 private:
  NSCharacterSet* mFilterCharacterSet = nullptr;
  int32_t mMaxLength = 0;
  int32_t mMaxValue = 0;
};

// The characters a text entry of a parameter of this type accepts: digits,
// signs and the point for doubles, digits and signs for booleans and
// integer kinds, nothing for any other type.
const char* AcceptedEntryCharacters(int32_t paramType);

// The real value an entered text stands for: for a boolean or enumerated
// parameter the value of the first display text equal to the text; else
// (and when no display text matches) the text read as a decimal number (0
// when it is none), negated when the parameter shows negated values.
double EnteredTextValue(const IParam& param, const char* text);
