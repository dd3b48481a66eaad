/*
 * Turns a filter text into a flat list of operations, tests table records against it, and converts
 * field values to and from their stored bytes in a record buffer. The parser works by recursive
 * descent, one method per level of binding, with FPos as the shared reading position. A comparison
 * value goes through SetBufferValue into a record buffer of its own, so that value and record are
 * compared in the same stored form. The list is then evaluated for one record by MatchesRecord or
 * for the whole table by Evaluate; both use the same walk and differ in what a condition yields.
 * Until SetExpression has stored operations, every record matches.
 */
#include "db/search/DbFilter.h"

#include <algorithm>

#include <cctype>
#include <cmath>
#include <cstring>

#include "db/dataset/DbDataManager.h"
#include "db/search/EdbStrFunc.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

constexpr double DateDeltaDays = 693594.0; // day number of 1899-12-30
constexpr double MSecsPerDayF = 86400000.0;

// Stores the low 16 bits, low byte first whatever the machine's own order: 0x1234 becomes 34 12.
// Higher bits are dropped without an error.
void Put16(uint8_t* p, int64_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Keeps the low 32 bits in two's complement, low byte first, so -1 is stored as FF FF FF FF and
// Get32 reads it back as -1.
void Put32(uint8_t* p, int64_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

} // namespace

// One unit of the width is kept for the closing zero: a width of 10 bytes takes at most 4 units.
// The rest of the field is cleared, so no bytes of an earlier, longer text stay behind.
bool PutWideText(uint8_t* p, int32_t width, std::wstring_view text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(std::max(width / 2 - 1, 0)));
  for (size_t i = 0; i < n; ++i) Put16(p + 2 * i, static_cast<uint16_t>(text[i]));
  std::memset(p + 2 * n, 0, static_cast<size_t>(width) - 2 * n);
  return n > 0;
}

// Stops at the first zero unit or at the end of the field, so a field without a closing zero is
// still read within its width.
std::wstring GetWideText(const uint8_t* p, int32_t width) {
  std::wstring w;
  for (int i = 0; i + 1 < width; i += 2) {
    const wchar_t c = static_cast<wchar_t>(p[i] | (p[i + 1] << 8));
    if (c == 0) break;
    w += c;
  }
  return w;
}

// Ordinary text is converted in whole runs, and a unit from 0x80 to 0x9F ends the run and is
// copied as one byte. For the units "A", 0x80, "B", flush converts "A", the byte 0x80 is appended,
// and the last flush converts "B".
std::string WideTextToAnsi(std::wstring_view w) {
  // Files of earlier versions hold each 8-bit character as its byte value;
  // the units 0x80-0x9F, which no text uses for itself, are such bytes.
  std::string s;
  size_t from = 0;
  auto flush = [&](size_t to) {
    if (to > from) s += WideToAnsi(w.substr(from, to - from));
  };
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] >= 0x80 && w[i] <= 0x9F) {
      flush(i);
      s += static_cast<char>(w[i]);
      from = i + 1;
    }
  }
  flush(w.size());
  return s;
}

// Clears the field, writes the value in the form GetBufferValue reads, and sets the null bit last,
// because some types only learn from the converted value that it counts as null.
void SetBufferValue(const TDbDataManager& manager, uint8_t* buffer, int32_t fieldNo, const TVariant& value) {
  if (fieldNo == -1) {
    // The serial lies directly behind the field data as four bytes and has no null bit here, so a
    // null is written as 0.
    Put32(buffer + manager.DataSize(), value.IsNull() ? 0 : value.AsInt64());
    return;
  }
  const TdbFieldHeader& f = manager.Field(fieldNo);
  uint8_t* p = buffer + f.Offset;
  // Clearing first gives null fields and the tail of short texts fixed zero bytes, and supplies
  // the terminator that the text copy below leaves out.
  std::memset(p, 0, static_cast<size_t>(f.Width));
  bool isNull = value.IsNull();
  if (!isNull) {
    switch (f.Type) {
    case ftString:
    case ftFixedChar: {
      const std::string s = value.AsString();
      // The last byte stays zero as terminator: with a width of 4, "abcd" is stored as "abc".
      const size_t n = std::min(s.size(), static_cast<size_t>(f.Width - 1));
      std::memcpy(p, s.data(), n);
      isNull = n == 0; // empty text is stored as null
      break;
    }
    case ftSmallint:
    case ftWord: Put16(p, value.AsInt64()); break;
    case ftBoolean: Put16(p, value.AsBoolean() ? 1 : 0); break;
    case ftInteger: Put32(p, value.AsInt64()); break;
    case ftLargeint: {
      const int64_t v = value.AsInt64();
      std::memcpy(p, &v, 8);
      break;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
      const double v = value.AsFloat();
      std::memcpy(p, &v, 8);
      break;
    }
    case ftDate: {
      // Only the whole day is kept, counted from the stored day zero: the date value 1.75 becomes
      // 1 + 693594 = 693595.
      const double day = std::floor(value.AsFloat()) + DateDeltaDays;
      isNull = day == 0;
      Put32(p, static_cast<int64_t>(day));
      break;
    }
    case ftTime: {
      const double v = value.AsFloat();
      // Only the part of the day is kept, in milliseconds: 1.25 gives 0.25 * 86400000 = 21600000.
      // Subtracting the floor keeps the part from going negative.
      Put32(p, std::llround((v - std::floor(v)) * MSecsPerDayF));
      break;
    }
    case ftDateTime: {
      const double v = value.AsFloat();
      const double day = std::floor(v);
      // Day and time form one count of milliseconds: 1.5 gives 693595 * 86400000 + 43200000 =
      // 59926651200000. Rounding the time part by itself leaves a whole number, which a double
      // holds exactly at this size.
      const double ms = (day + DateDeltaDays) * MSecsPerDayF + std::round((v - day) * MSecsPerDayF);
      std::memcpy(p, &ms, 8);
      isNull = day + DateDeltaDays == 0; // day 0 of the time stamp is no date
      break;
    }
    case ftWideString: {
      const std::wstring w = AnsiToWide(value.AsString());
      isNull = !PutWideText(p, f.Width, w);
      break;
    }
    case ftBytes: {
      const std::string s = value.AsString();
      std::memcpy(p, s.data(), std::min(s.size(), static_cast<size_t>(f.Width)));
      break;
    }
    default: throw EDatabaseError("Field \"%s\" cannot take this value", {f.Name});
    }
  }
  // Called for values as well as nulls, so that a buffer used before loses an old null mark when
  // it gets a value.
  manager.SetNull(buffer, fieldNo, isNull);
}

// The reverse of SetBufferValue. The null bit is asked before the bytes are read, since a null
// field holds zeros that would otherwise come back as 0 or an empty text.
TVariant GetBufferValue(const TDbDataManager& manager, const uint8_t* buffer, int32_t fieldNo) {
  if (fieldNo == -1) return TVariant(static_cast<int64_t>(manager.Serial(buffer)));
  if (manager.IsNull(buffer, fieldNo)) return Null;
  const TdbFieldHeader& f = manager.Field(fieldNo);
  const uint8_t* p = buffer + f.Offset;
  switch (f.Type) {
  case ftString:
  // The length is bounded by the field's width, so a text that fills the field without a
  // terminator does not run into the next field.
  case ftFixedChar: return TVariant(std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(f.Width))));
  case ftSmallint: return TVariant(static_cast<int64_t>(static_cast<int16_t>(p[0] | (p[1] << 8))));
  case ftWord: return TVariant(static_cast<int64_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))));
  case ftBoolean: return TVariant(p[0] != 0);
  case ftInteger: return TVariant(static_cast<int64_t>(Get32(p)));
  case ftLargeint: {
    int64_t v;
    std::memcpy(&v, p, 8);
    return TVariant(v);
  }
  case ftFloat:
  case ftCurrency:
  case ftBCD: {
    double v;
    std::memcpy(&v, p, 8);
    return TVariant(v);
  }
  case ftDate: {
    // Day 0 is no date, whatever the null bit says.
    const int32_t day = Get32(p);
    return day == 0 ? Null : TVariant(static_cast<double>(day) - DateDeltaDays);
  }
  case ftTime: return TVariant(static_cast<double>(Get32(p)) / MSecsPerDayF);
  case ftDateTime: {
    double ms;
    std::memcpy(&ms, p, 8);
    // Splits the count again into day and time: 59926651200000 gives day 693595 with 43200000 left
    // over, which is 1 + 0.5 = 1.5.
    const double days = std::floor(ms / MSecsPerDayF);
    if (days == 0) return Null;
    return TVariant(days - DateDeltaDays + (ms - days * MSecsPerDayF) / MSecsPerDayF);
  }
  case ftWideString: return TVariant(WideTextToAnsi(GetWideText(p, f.Width)));
  case ftBytes: return TVariant(std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(f.Width)));
  default: return Null;
  }
}

// ---- Parsing -------------------------------------------------------------------

void TSearchParser::SkipBlanks() {
  while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\r' || FText[FPos] == '\n'))
    ++FPos;
}

// Compares letter by letter and skips spaces on both sides, so "is null" also matches "IS   NULL"
// and "isnull". The keyword has to be in lower case, because only the text is lowered. FPos moves
// only on a full match, which lets callers try one keyword after another from the same place.
bool TSearchParser::MatchKeyword(const char* keyword) {
  size_t pos = FPos;
  for (const char* k = keyword; *k; ++k) {
    if (*k == ' ') continue;
    while (pos < FText.size() && FText[pos] == ' ') ++pos;
    if (pos >= FText.size() || std::tolower(static_cast<unsigned char>(FText[pos])) != *k) return false;
    ++pos;
  }
  FPos = pos;
  return true;
}

void TSearchParser::SetExpression(const std::string& text, TFilterOptions options) {
  FOperations.clear();
  FText = text;
  FPos = 0;
  FOptions = options;
  // A blank text is a valid filter without operations, and so matches every record.
  if (Trim(text).empty()) return;
  try {
    ParseExpression();
    // One character left over at the very end is not looked at.
    if (FPos + 1 < FText.size())
      throw Exception("End of line expected, but \"" + Rest() + "\" found");
  } catch (...) {
    // Operations are appended while parsing, so a fault halfway leaves part of a list; it is
    // cleared before the exception goes on.
    FOperations.clear();
    throw;
  }
}

// The loosest level. The operations are kept in the order of the text, so "a=1 or b=2 and c=3" is
// stored as condition, or, condition, and, condition; Walk applies the same binding again when it
// reads them.
void TSearchParser::ParseExpression() {
  ParseTerm();
  while (MatchKeyword("or")) {
    TSearchOperation op;
    op.Kind = TSearchOperation::okOr;
    FOperations.push_back(op);
    ParseTerm();
  }
}

void TSearchParser::ParseTerm() {
  ParseFactor();
  while (MatchKeyword("and")) {
    TSearchOperation op;
    op.Kind = TSearchOperation::okAnd;
    FOperations.push_back(op);
    ParseFactor();
  }
}

// "not" calls this method again, so it takes just the next factor and may be repeated: "not a=1
// and b=2" negates the first condition only.
void TSearchParser::ParseFactor() {
  if (MatchKeyword("not")) {
    TSearchOperation op;
    op.Kind = TSearchOperation::okNot;
    FOperations.push_back(op);
    ParseFactor();
  } else if (MatchKeyword("(")) {
    const size_t open = FOperations.size();
    TSearchOperation op;
    op.Kind = TSearchOperation::okOpen;
    FOperations.push_back(op);
    ParseExpression();
    if (!MatchKeyword(")")) throw Exception("Closing bracket \")\" expected, but \"" + Rest() + "\" found");
    // With one operation between the brackets they have no effect, so the operation takes the
    // place of the opening bracket: "(a=1)" ends as a single condition. "(not a=1)" holds two and
    // keeps its brackets.
    if (FOperations.size() == open + 2) {
      FOperations[open] = std::move(FOperations[open + 1]);
      FOperations.pop_back();
    } else {
      TSearchOperation close;
      close.Kind = TSearchOperation::okClose;
      FOperations.push_back(close);
    }
  } else {
    ParseCondition();
  }
}

// Reads field, operator and value into one operation, which is appended only when it is complete.
// An unquoted field name ends at the first character that is not a letter, digit or underscore;
// square brackets allow others, such as blanks.
void TSearchParser::ParseCondition() {
  TSearchOperation op;
  SkipBlanks();
  if (MatchKeyword("[")) {
    const size_t close = FText.find(']', FPos);
    if (close == std::string::npos)
      throw Exception("Closing square bracket \"]\" expected, but not found in \"" + Rest() + "\"");
    const std::string raw = FText.substr(FPos, close - FPos);
    op.FieldName = Trim(raw);
    if (op.FieldName.empty()) throw Exception("Invalid field name \"" + raw + "\"");
    FPos = close + 1;
  } else {
    SkipBlanks();
    while (FPos < FText.size() && (std::isalnum(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '_'))
      op.FieldName += FText[FPos++];
  }
  op.FieldNo = FManager.InternalGetFieldNo(op.FieldName, true);

  // The first match wins, so "<>" and "<=" have to stand before "<"; otherwise "<=5" would be
  // taken as "<" and fail on "=5" as a number. The positions are also the operator codes that the
  // evaluation switches on.
  static const char* const operators[] = {"=", "<>", "<=", ">=", "<", ">", "like", "not like", "is null", "is not null"};
  int found = -1;
  for (int i = 0; i < 10 && found < 0; ++i)
    if (MatchKeyword(operators[i])) found = i;
  if (found < 0) throw Exception("Operator expected, but \"" + Rest() + "\"  found");
  // A full record buffer, so that the value lies at the same offset as in a real record and
  // CompareField can take both alike.
  op.Value = FManager.NewRecordBuffer();
  if (found >= 8) {
    // "is null" becomes operator 0 and "is not null" operator 1, the codes of "=" and "<>";
    // NullValue then makes the evaluation look at the null bit alone.
    op.Operator = static_cast<uint8_t>(found - 8);
    op.NullValue = true;
    FOperations.push_back(std::move(op));
    return;
  }
  op.Operator = static_cast<uint8_t>(found);
  SkipBlanks();
  // Field number -1 is the serial, which has no field header, so the number is checked before
  // Field is called.
  const bool isString = op.FieldNo >= 0 && IsStringFieldType(FManager.Field(op.FieldNo).Type);
  if ((found == 6 || found == 7) && !isString)
    throw Exception("Error in TDbDataSet.PrepareValueBuffer - 'like / not like' operation call with not string field!");
  TVariant value;
  const char c = FPos < FText.size() ? FText[FPos] : '\0';
  if (c == '\'' || c == '"') {
    const size_t start = FPos;
    std::string s;
    ++FPos;
    bool closed = false;
    while (FPos < FText.size()) {
      if (FText[FPos] == c) {
        // A doubled quote stands for one quote inside the text: 'it''s' gives it's. The other kind
        // of quote needs no doubling.
        if (FPos + 1 < FText.size() && FText[FPos + 1] == c) {
          s += c;
          FPos += 2;
          continue;
        }
        closed = true;
        ++FPos;
        break;
      }
      s += FText[FPos++];
    }
    if (!closed) throw Exception("Unterminated string " + FText.substr(start));
    // Unless the options forbid it, a quoted value in a plain comparison is compared as a
    // beginning, and one closing "*" is dropped as a mere marker: 'ab*' and 'ab' mean the same.
    // With foNoPartialCompare the star stays part of the text.
    if (!(FOptions & foNoPartialCompare) && found < 6) {
      op.Partial = true;
      if (s.empty() && (found == 0 || found == 1)) {
        op.NullValue = true;
        FOperations.push_back(std::move(op));
        return;
      }
      if (!s.empty() && s.back() == '*') s.pop_back();
    }
    const TFieldType type = op.FieldNo >= 0 ? FManager.Field(op.FieldNo).Type : ftUnknown;
    // A date is written as the user writes one; an empty text stays a null.
    if ((type == ftDate || type == ftTime || type == ftDateTime) && !s.empty()) value = TVariant(StrToLocalDateTime(s));
    else value = TVariant(s);
  } else if (c == 't' || c == 'T' || c == 'f' || c == 'F') {
    const std::string word = LowerCase(FText.substr(FPos, 5));
    if (word.compare(0, 4, "true") == 0) {
      value = TVariant(true);
      FPos += 4;
    } else if (word == "false") {
      value = TVariant(false);
      FPos += 5;
    } else {
      throw Exception("Unexpected meet of \"" + Rest() + "\"  found");
    }
  } else {
    std::string digits;
    while (FPos < FText.size() && (std::isdigit(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '.' ||
                                   FText[FPos] == '+' || FText[FPos] == '-'))
      digits += FText[FPos++];
    if (digits.empty()) throw Exception("Number expected, but \"" + Rest() + "\"  found");
    int64_t i64;
    // Whole numbers are tried first because a double cannot hold every 64-bit integer exactly.
    if (TryStrToInt64(digits, i64)) value = TVariant(i64);
    else value = TVariant(StrToFloat(digits));
  }
  // A pattern is matched as text and never stored in field form, where it would be cut to the
  // field's width.
  if (found == 6 || found == 7) {
    op.Pattern = value.AsString();
  } else if (isString && value.IsString() && value.AsString().empty()) {
    op.NullValue = true; // an empty text compares as null
  } else {
    SetBufferValue(FManager, op.Value.data(), op.FieldNo, value);
  }
  FOperations.push_back(std::move(op));
}

// ---- Evaluation ----------------------------------------------------------------

bool TSearchParser::MatchCondition(const TSearchOperation& op, const uint8_t* record) const {
  const bool ci = (FOptions & foCaseInsensitive) != 0;
  if (op.Operator == 6 || op.Operator == 7) {
    const TVariant v = GetBufferValue(FManager, record, op.FieldNo);
    // A null field matches neither "like" nor "not like".
    if (v.IsNull()) return false;
    // The field is matched as 8-bit text, whatever its stored type, since GetBufferValue has
    // already converted wide text.
    const bool match = MatchLike(v.AsString().c_str(), op.Pattern.c_str(), ci);
    return op.Operator == 6 ? match : !match;
  }
  // Only the null bit counts here; the value buffer was never filled for such an operation.
  if (op.NullValue) {
    const bool isNull = FManager.IsNull(record, op.FieldNo);
    return op.Operator == 0 ? isNull : !isNull;
  }
  // c compares the value with the record: the record is below it when c > 0.
  const int c = FManager.CompareField(op.FieldNo, op.Value.data(), record, ci, op.Partial);
  // For "a<5" and a record holding 3, the value 5 is above the record, so c > 0 and operator 4
  // matches.
  switch (op.Operator) {
  case 0: return c == 0;
  case 1: return c != 0;
  case 2: return c >= 0;
  case 3: return c <= 0;
  case 4: return c > 0;
  case 5: return c < 0;
  default: return false;
  }
}

namespace {

// The one walk of the operations for both ways of evaluating them: "or"
// binds looser than "and", "not" and brackets tightest. Eval gives a
// condition's Value (one record's answer, or flags over every record), its
// negation, the join of two and the Value of a missing operand.
enum class TLevel { Expression, Term, Factor };

// i is shared by all levels of the recursion and has moved past each operation read. For "a or b
// and c", the expression level takes the term a, sees "or", and then asks for a term, which joins
// b and c before returning; the result is a or (b and c).
template <class Eval>
auto Walk(const std::vector<TSearchOperation>& ops, size_t& i, const Eval& eval, TLevel level) ->
    typename Eval::Value {
  if (level == TLevel::Factor) {
    if (i >= ops.size()) return eval.False();
    const TSearchOperation& op = ops[i++];
    switch (op.Kind) {
    case TSearchOperation::okNot: return eval.Not(Walk(ops, i, eval, TLevel::Factor));
    case TSearchOperation::okOpen: {
      typename Eval::Value result = Walk(ops, i, eval, TLevel::Expression);
      // The inner expression stops at the closing bracket because that is no joiner; it is stepped
      // over here so that the outer level sees the operation behind it.
      if (i < ops.size() && ops[i].Kind == TSearchOperation::okClose) ++i;
      return result;
    }
    case TSearchOperation::okCondition: return eval.Condition(op);
    default: return eval.False();
    }
  }
  const bool isOr = level == TLevel::Expression;
  const TLevel inner = isOr ? TLevel::Term : TLevel::Factor;
  const TSearchOperation::TKind joiner = isOr ? TSearchOperation::okOr : TSearchOperation::okAnd;
  typename Eval::Value result = Walk(ops, i, eval, inner);
  while (i < ops.size() && ops[i].Kind == joiner) {
    ++i;
    // The right side is walked whatever the left gave: it moves i on.
    const typename Eval::Value right = Walk(ops, i, eval, inner);
    eval.Join(result, right, isOr);
  }
  return result;
}

} // namespace

// Gives the same answer for a record as its flag from Evaluate, but reads only the buffer passed
// in, so it also suits a record not yet in the table.
bool TSearchParser::MatchesRecord(const uint8_t* record) const {
  if (FOperations.empty()) return true;
  struct TOneRecord {
    using Value = bool;
    const TSearchParser& Parser;
    const uint8_t* Record;
    bool Condition(const TSearchOperation& op) const { return Parser.MatchCondition(op, Record); }
    bool Not(bool v) const { return !v; }
    void Join(bool& left, bool right, bool isOr) const { left = isOr ? left || right : left && right; }
    bool False() const { return false; }
  };
  size_t i = 0;
  return Walk(FOperations, i, TOneRecord{*this, record}, TLevel::Expression);
}

// ---- Evaluation over the whole table ---------------------------------------------

std::vector<uint8_t> TSearchParser::Evaluate() const {
  const auto n = static_cast<size_t>(FManager.RecordCount());
  if (FOperations.empty()) return std::vector<uint8_t>(n, 1);
  struct TEveryRecord {
    using Value = std::vector<uint8_t>;
    const TSearchParser& Parser;
    size_t Count;
    Value Condition(const TSearchOperation& op) const { return Parser.FlagsOfCondition(op); }
    // Flags are kept at exactly 0 or 1; the bitwise joins below rely on that, since 2 & 1 would
    // give 0 although both are set.
    Value Not(Value v) const {
      for (uint8_t& flag : v) flag = flag ? 0 : 1;
      return v;
    }
    void Join(Value& left, const Value& right, bool isOr) const {
      if (isOr) {
        for (size_t r = 0; r < left.size(); ++r) left[r] = static_cast<uint8_t>(left[r] | right[r]);
      } else {
        for (size_t r = 0; r < left.size(); ++r) left[r] = static_cast<uint8_t>(left[r] & right[r]);
      }
    }
    Value False() const { return Value(Count, 0); }
  };
  size_t i = 0;
  return Walk(FOperations, i, TEveryRecord{*this, n}, TLevel::Expression);
}

// Picks the first index whose leading field is the condition's; further fields do not matter, as
// they only order records that are equal in the first. "like" has no single range in an order and
// gets no index.
int32_t TSearchParser::IndexForCondition(const TSearchOperation& op) const {
  if (op.Operator > 5) return -1;
  const bool ci = (FOptions & foCaseInsensitive) != 0;
  const bool text = op.FieldNo >= 0 && (FManager.Field(op.FieldNo).Type == ftString ||
                                         FManager.Field(op.FieldNo).Type == ftWideString);
  // A text order keeps equal texts together, not every text that begins
  // alike ("ab" sorts between "Ab" and "Abd"): a partial text is tested.
  if (text && op.Partial) return -1;
  for (int32_t i = 0; i < FManager.IndexCount(); ++i) {
    const TdbIndexHeader& index = FManager.Index(i);
    if (index.FieldNos.empty() || index.FieldNos[0] != op.FieldNo) continue;
    // The searches in MarkThroughIndex expect values to rise along the index, so a descending one
    // cannot be used.
    if (index.DescOption || index.Descending[0]) continue;
    // The index must order the field the way the condition compares it.
    if (text && index.CaseInsensitive[0] != ci) continue;
    return i;
  }
  return -1;
}

// Both ways fill the same layout, one flag per physical record, so that results from an index and
// from a full pass can be joined position by position.
std::vector<uint8_t> TSearchParser::FlagsOfCondition(const TSearchOperation& op) const {
  const int32_t n = FManager.RecordCount();
  std::vector<uint8_t> flags(static_cast<size_t>(n), 0);
  const int32_t index = IndexForCondition(op);
  if (index >= 0) {
    MarkThroughIndex(op, index, flags);
    return flags;
  }
  for (int32_t r = 0; r < n; ++r) flags[static_cast<size_t>(r)] = MatchCondition(op, FManager.RecordPtr(r)) ? 1 : 0;
  return flags;
}

void TSearchParser::MarkThroughIndex(const TSearchOperation& op, int32_t i, std::vector<uint8_t>& flags) const {
  // The index is built before its items are taken, as the searches below need them in order.
  FManager.BuildIndex(i);
  const std::vector<int32_t>& items = FManager.Index(i).Items;
  const bool ci = (FOptions & foCaseInsensitive) != 0;
  const auto n = static_cast<int32_t>(items.size());
  int32_t lo, hi; // the records equal to the value: positions lo .. hi-1
  if (op.NullValue) {
    // Nulls lead an ascending order.
    lo = 0;
    hi = static_cast<int32_t>(std::partition_point(items.begin(), items.end(), [&](int32_t r) {
                                return FManager.IsNull(FManager.RecordPtr(r), op.FieldNo);
                              }) -
                              items.begin());
  } else {
    // Along an ascending index the result goes from positive over 0 to negative, which is what
    // lets both ends be found by halving. For the values 3, 5, 5, 8 and the condition value 5, lo
    // is 1 and hi is 3.
    auto compare = [&](int32_t r) {
      return FManager.CompareField(op.FieldNo, op.Value.data(), FManager.RecordPtr(r), ci, op.Partial);
    };
    lo = static_cast<int32_t>(
        std::partition_point(items.begin(), items.end(), [&](int32_t r) { return compare(r) > 0; }) - items.begin());
    // Starts at lo, since the end of the equal records cannot lie before their beginning.
    hi = static_cast<int32_t>(
        std::partition_point(items.begin() + lo, items.end(), [&](int32_t r) { return compare(r) >= 0; }) -
        items.begin());
  }
  // Turns index positions into physical record numbers. It only sets flags, so the caller has to
  // pass them cleared.
  auto mark = [&](int32_t from, int32_t to) {
    for (int32_t p = from; p < to; ++p) flags[static_cast<size_t>(items[static_cast<size_t>(p)])] = 1;
  };
  if (op.NullValue) {
    // As MatchCondition: "=" is null, every other operator is not null.
    if (op.Operator == 0) mark(0, hi);
    else mark(hi, n);
    return;
  }
  // Each operator is one or two ranges around lo and hi. With 3, 5, 5, 8 and the value 5, "<="
  // marks positions 0 to 2, ">" marks position 3, and "<>" marks 0 and 3.
  switch (op.Operator) {
  case 0: mark(lo, hi); break;
  case 1:
    mark(0, lo);
    mark(hi, n);
    break;
  case 2: mark(0, hi); break;
  case 3: mark(lo, n); break;
  case 4: mark(0, lo); break;
  case 5: mark(hi, n); break;
  default: break;
  }
}
