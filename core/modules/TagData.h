// One run of user formatting over a verse: the characters Pos1 .. Pos2-1 of
// the verse's tag-free text carry a style of one Type with a Value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Object.h"

// Run types. Bold and italic runs carry the value " ".
enum : uint8_t {
  ttUnderline = 1,
  ttBackground = 2,
  ttTextColor = 3,
  ttBold = 4,
  ttItalic = 5,
};

// Kept as a TObject so that a verse's runs live in an owning TObjectList.
class TTagData : public TObject {
public:
  LEXARO_CLASS_NAME(TTagData)
  TTagData() = default;
  TTagData(std::string value, int32_t start, int32_t end, uint8_t type)
      : Value(std::move(value)), Type(type), Pos1(start), Pos2(end) {}

  std::string Value; // a colour or border style; empty for none
  uint8_t Type = 0;
  int32_t Pos1 = 0;  // first character
  int32_t Pos2 = 0;  // one past the last character
};
