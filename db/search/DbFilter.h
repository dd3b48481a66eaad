// TSearchParser: filter texts such as "vlid=5" or "(type='G') and not
// title like 'a%'" parsed into operations and tested against one record
// buffer of a table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DataTypes.h"

class TDbDataManager;

struct TSearchOperation {
  enum TKind : uint8_t { okCondition, okNot, okAnd, okOr, okOpen, okClose };
  TKind Kind = okCondition;
  int32_t FieldNo = 0;
  std::string FieldName;
  uint8_t Operator = 0; // 0 = 1 <> 2 <= 3 >= 4 < 5 > 6 like 7 not like
  bool Partial = false;
  bool NullValue = false;
  std::vector<uint8_t> Value; // a record buffer holding the value
  std::string Pattern;        // like and not like
};

class TSearchParser {
public:
  explicit TSearchParser(TDbDataManager& manager) : FManager(manager) {}
  // Raises with the position of the fault in the text; the parser then has
  // no operations.
  void SetExpression(const std::string& text, TFilterOptions options);
  bool Empty() const { return FOperations.empty(); }
  bool MatchesRecord(const uint8_t* record) const;
  // The whole text over every record of the table: one flag per physical
  // record (1 matched). A condition on a field that leads an ascending
  // index of the same case rule is answered by a key search in that index;
  // the others by testing every record.
  std::vector<uint8_t> Evaluate() const;
  // The records of one condition through index i (it must lead with the
  // condition's field), as flags over the physical records.
  void MarkThroughIndex(const TSearchOperation& op, int32_t i, std::vector<uint8_t>& flags) const;
  // The index Evaluate uses for a condition, or -1.
  int32_t IndexForCondition(const TSearchOperation& op) const;
  const std::vector<TSearchOperation>& Operations() const { return FOperations; }
  // One condition against one record.
  bool MatchCondition(const TSearchOperation& op, const uint8_t* record) const;

private:
  bool MatchKeyword(const char* keyword);
  void SkipBlanks();
  std::string Rest() const { return FText.substr(FPos); }
  void ParseExpression();
  void ParseTerm();
  void ParseFactor();
  void ParseCondition();
  std::vector<uint8_t> FlagsOfCondition(const TSearchOperation& op) const;

  TDbDataManager& FManager;
  std::string FText;
  size_t FPos = 0;
  TFilterOptions FOptions = 0;
  std::vector<TSearchOperation> FOperations;
};

// Puts a value into a record buffer at the field's place, converted to the
// field's stored form; null clears the field. fieldNo -1 is the serial.
void SetBufferValue(const TDbDataManager& manager, uint8_t* buffer, int32_t fieldNo, const TVariant& value);
TVariant GetBufferValue(const TDbDataManager& manager, const uint8_t* buffer, int32_t fieldNo);
// A wide text field's UTF-16 units (width bytes, ending in a zero unit):
// PutWideText cuts the text to fit and answers whether any of it is left;
// WideTextToAnsi gives the 8-bit text of the system's code page.
bool PutWideText(uint8_t* p, int32_t width, std::wstring_view text);
std::wstring GetWideText(const uint8_t* p, int32_t width);
std::string WideTextToAnsi(std::wstring_view text);
