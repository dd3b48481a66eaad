// The dataset frame's vocabulary: field types with the ordinals stored in
// table files, dataset states, field and index definitions, and a small
// variant with null for key values, lookups and field access.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// The ordinals are written into table files: never renumber.
enum TFieldType : uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
};

bool IsBlobFieldType(TFieldType type);
bool IsStringFieldType(TFieldType type);

enum TDataSetState : uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue };

// Stored in index files as one byte: never renumber.
enum TIndexOption : uint8_t {
  ixPrimary = 1,
  ixUnique = 2,
  ixDescending = 4,
  ixCaseInsensitive = 8,
  ixExpression = 16,
  ixNonMaintained = 32,
};
using TIndexOptions = uint8_t;

enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;

enum TFilterOption : uint8_t { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = uint8_t;

enum TBlobStreamMode : uint8_t { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };

// Null, a Boolean, a 64-bit integer, a double or 8-bit text. Dates travel as
// doubles (days since 1899-12-30 with the time as fraction).
class TVariant {
public:
  TVariant() = default;
  TVariant(std::nullptr_t) {}
  TVariant(bool v) : FValue(v) {}
  TVariant(int v) : FValue(static_cast<int64_t>(v)) {}
  TVariant(int64_t v) : FValue(v) {}
  TVariant(double v) : FValue(v) {}
  TVariant(const char* v) : FValue(std::string(v)) {}
  TVariant(std::string v) : FValue(std::move(v)) {}

  bool IsNull() const { return FValue.index() == 0; }
  bool IsBool() const { return FValue.index() == 1; }
  bool IsInteger() const { return FValue.index() == 2; }
  bool IsFloat() const { return FValue.index() == 3; }
  bool IsString() const { return FValue.index() == 4; }

  // Conversions raise EConvertError for null and for text that is no number.
  int64_t AsInt64() const;
  double AsFloat() const;
  bool AsBoolean() const;
  // Null gives "".
  std::string AsString() const;

  bool operator==(const TVariant& other) const { return FValue == other.FValue; }

private:
  std::variant<std::monostate, bool, int64_t, double, std::string> FValue;
};

inline const TVariant Null{};
inline bool VarIsNull(const TVariant& v) { return v.IsNull(); }

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int32_t Size = 0;
  bool Required = false;
};

class TFieldDefs {
public:
  void Clear() { FItems.clear(); }
  TFieldDef& Add(const std::string& name, TFieldType type, int32_t size = 0, bool required = false);
  int Count() const { return static_cast<int>(FItems.size()); }
  const TFieldDef& operator[](int i) const { return FItems.at(static_cast<size_t>(i)); }
  TFieldDef& operator[](int i) { return FItems.at(static_cast<size_t>(i)); }
  // Names compare ignoring ASCII case; -1 when absent.
  int IndexOf(const std::string& name) const;
  const TFieldDef* Find(const std::string& name) const;

private:
  std::vector<TFieldDef> FItems;
};

struct TIndexDef {
  std::string Name;
  std::string Fields; // ";"-separated field names
  TIndexOptions Options = 0;
  std::string CaseInsFields;
  std::string DescFields;
};

class TIndexDefs {
public:
  void Clear() { FItems.clear(); }
  TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options = 0);
  int Count() const { return static_cast<int>(FItems.size()); }
  const TIndexDef& operator[](int i) const { return FItems.at(static_cast<size_t>(i)); }
  int IndexOf(const std::string& name) const;
  const TIndexDef* Find(const std::string& name) const;

private:
  std::vector<TIndexDef> FItems;
};

// Splits "a;b, c" into names; blanks around names are dropped.
std::vector<std::string> SplitFieldNames(const std::string& text);
bool SameNameText(const std::string& a, const std::string& b);
