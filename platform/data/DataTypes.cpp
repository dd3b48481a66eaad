/*
 * Converts variants from their stored kind to the type a caller asks for, and keeps field and
 * index definitions in lists searched by name. The As methods switch on the position of the held
 * alternative in FValue; both lists compare names through SameNameText in a linear search.
 * SplitFieldNames turns separated text into single names.
 */
#include "platform/data/DataTypes.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

bool IsBlobFieldType(TFieldType type) { return type >= ftBlob && type <= ftFmtMemo; }

bool IsStringFieldType(TFieldType type) { return type == ftString || type == ftWideString || type == ftFixedChar; }

int64_t TVariant::AsInt64() const {
  // The case numbers are positions in FValue's type list (1 bool, 2 int64_t, 3 double, 4 text), so
  // reordering that list breaks all four conversions.
  switch (FValue.index()) {
  case 1: return std::get<bool>(FValue) ? 1 : 0;
  case 2: return std::get<int64_t>(FValue);
  // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
  case 3: return static_cast<int64_t>(std::get<double>(FValue));
  case 4: return StrToInt64(std::get<std::string>(FValue));
  default: throw EConvertError("Could not convert variant of type (Null) into type (Int64)");
  }
}

double TVariant::AsFloat() const {
  switch (FValue.index()) {
  case 1: return std::get<bool>(FValue) ? 1.0 : 0.0;
  case 2: return static_cast<double>(std::get<int64_t>(FValue));
  case 3: return std::get<double>(FValue);
  case 4: return StrToFloat(std::get<std::string>(FValue));
  default: throw EConvertError("Could not convert variant of type (Null) into type (Double)");
  }
}

bool TVariant::AsBoolean() const {
  switch (FValue.index()) {
  case 1: return std::get<bool>(FValue);
  case 2: return std::get<int64_t>(FValue) != 0;
  case 3: return std::get<double>(FValue) != 0.0;
  case 4: {
    const std::string s = LowerCase(std::get<std::string>(FValue));
    if (s == "true") return true;
    if (s == "false") return false;
    // Text other than true or false has to be a number here: "2" gives true and "0" gives false.
    return StrToInt64(s) != 0;
  }
  default: throw EConvertError("Could not convert variant of type (Null) into type (Boolean)");
  }
}

std::string TVariant::AsString() const {
  switch (FValue.index()) {
  case 1: return std::get<bool>(FValue) ? "True" : "False";
  case 2: return IntToStr(static_cast<long long>(std::get<int64_t>(FValue)));
  case 3: return FloatToStr(std::get<double>(FValue));
  case 4: return std::get<std::string>(FValue);
  default: return {};
  }
}

bool SameNameText(const std::string& a, const std::string& b) { return LowerCase(a) == LowerCase(b); }

// Duplicate names are not refused. The returned reference lasts only until a later Add makes the
// vector move its items.
TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int32_t size, bool required) {
  FItems.push_back(TFieldDef{name, type, size, required});
  return FItems.back();
}

int TFieldDefs::IndexOf(const std::string& name) const {
  // With duplicates the first one added wins.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameNameText(FItems[i].Name, name)) return static_cast<int>(i);
  return -1;
}

const TFieldDef* TFieldDefs::Find(const std::string& name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : &FItems[static_cast<size_t>(i)];
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
  // CaseInsFields and DescFields stay empty; a caller can fill them through the returned
  // reference.
  TIndexDef def;
  def.Name = name;
  def.Fields = fields;
  def.Options = options;
  FItems.push_back(def);
  return FItems.back();
}

int TIndexDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameNameText(FItems[i].Name, name)) return static_cast<int>(i);
  return -1;
}

const TIndexDef* TIndexDefs::Find(const std::string& name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : &FItems[static_cast<size_t>(i)];
}

std::vector<std::string> SplitFieldNames(const std::string& text) {
  std::vector<std::string> names;
  std::string current;
  auto flush = [&] {
    std::string name = Trim(current);
    // Empty pieces vanish, so "a;;b;" gives just a and b.
    if (!name.empty()) names.push_back(name);
    current.clear();
  };
  for (char c : text) {
    if (c == ';' || c == ',') flush();
    else current += c;
  }
  // The last name has no separator behind it to flush it.
  flush();
  return names;
}
