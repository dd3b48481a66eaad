// Small classes shared by the whole HTML engine: owning lists, wide-string
// helpers, text measuring through the measurer, address to path conversion,
// the attributes of a tag, the open link, and the text buffers that carry
// source positions from the reader to the document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/HtMeasure.h"
#include "html/HtPool.h"

class TProperties;
class TStringList;

// ---- Owning list -------------------------------------------------------------

// A list that owns its items and frees them with itself.
template <class T>
class TFreeList {
public:
  TFreeList() = default;
  TFreeList(const TFreeList&) = delete;
  TFreeList& operator=(const TFreeList&) = delete;
  virtual ~TFreeList() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  void Reserve(int count) { FItems.reserve(static_cast<size_t>(count)); }
  T* operator[](int index) const { return FItems[static_cast<size_t>(index)].get(); }
  T* Items(int index) const { return FItems[static_cast<size_t>(index)].get(); }
  T* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
  T* Add(std::unique_ptr<T> item) {
    FItems.push_back(std::move(item));
    return FItems.back().get();
  }
  T* Insert(int index, std::unique_ptr<T> item) {
    FItems.insert(FItems.begin() + index, std::move(item));
    return FItems[static_cast<size_t>(index)].get();
  }
  // Frees the item at index.
  void Delete(int index) { FItems.erase(FItems.begin() + index); }
  // Hands the item at index to the caller.
  std::unique_ptr<T> Extract(int index) {
    std::unique_ptr<T> item = std::move(FItems[static_cast<size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    return item;
  }
  int IndexOf(const T* item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i].get() == item) return static_cast<int>(i);
    return -1;
  }
  virtual void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  std::vector<std::unique_ptr<T>> FItems;
};

// ---- Numbers and wide strings -----------------------------------------------

inline int IntMin(int a, int b) { return a < b ? a : b; }
inline int IntMax(int a, int b) { return a > b ? a : b; }

const wchar_t* WideFindChar(const wchar_t* text, wchar_t ch);
const wchar_t* WideFindLastChar(const wchar_t* text, wchar_t ch);
const wchar_t* WideFindSub(const wchar_t* text, const wchar_t* sub);
int WidePos(std::wstring_view sub, std::wstring_view text);
bool WideEqual(std::wstring_view a, std::wstring_view b);
std::wstring WideTrim(std::wstring_view s);
std::wstring WideToUpper(std::wstring_view s);
std::wstring WideToLower(std::wstring_view s);

// Measuring through the engine's measurer (HtMeasurer).
int TextExtent(const ThtFontInfo& font, std::wstring_view text, int count);
int FitTextCount(const ThtFontInfo& font, std::wstring_view text, int count, int maxExtent, int& extent);

// ---- Addresses ---------------------------------------------------------------

void DecodePercentEscapes(std::string& text);
std::string UrlToDosPath(std::string_view address);
std::string UrlToFilePath(std::string_view address, std::string_view root);

// ---- Decimal numbers ---------------------------------------------------------

// The longest leading decimal number of text (sign, digits, one point, an
// exponent unless stopAtE); its length in used. False when none.
bool ReadDecimalPrefix(std::string_view text, double& value, size_t& used, bool stopAtE);
// The whole text as a decimal number.
bool ReadDecimal(std::string_view text, double& value);
// Round half to even, clamped to the 32-bit range.
int RoundToInt(double value);
// a * b / c rounded to the nearest, halves away from zero, clamped to the
// 32-bit range; 0 for a zero divisor.
int MulDivRound(int64_t a, int64_t b, int64_t c);

// ---- Attributes, link targets, text tokens ------------------------------------

class TAttribute : public THtPooled {
public:
  TAttribute(int code, std::string value, std::string name, int numericValue)
      : Code(code), Name(std::move(name)), NumericValue(numericValue), Value(std::move(value)) {}
  int Code;
  std::string Name; // upper case
  int NumericValue;
  std::string Value;
};

class TAttributeList : public TFreeList<TAttribute> {
public:
  ~TAttributeList() override;
  void ClearAttributes();
  bool FindAttribute(int code, TAttribute*& attribute) const;
  const TAttribute* Find(int code) const;
  std::unique_ptr<TStringList> ToNameValueList() const;
  std::string GetClass() const;
  std::string GetID();
  std::string GetTitle() const;
  // The STYLE attribute parsed; null without one. The list owns the result.
  TProperties* GetStyle();

private:
  std::unique_ptr<TProperties> FStyleProps;
  std::string FCachedID;
};

class TUrlTarget {
public:
  std::string URL;
  std::string Target;
  int LinkNumber = 0;
  int TabIndex = 0;
  void SetLink(std::string url, std::string target);
  void CopyFrom(const TUrlTarget& other) { *this = other; }
  void ClearLink();
  // The counter of link numbers, engine-wide; it starts at 10.
  static int NextLinkNumber();
};

class TCharCollection {
public:
  TCharCollection();
  void AppendByte(char byte, int position);
  void AppendCollection(const TCharCollection& other);
  std::string GetBytes() const { return FBytes; }
  const std::string& Bytes() const { return FBytes; }
  const std::vector<int>& Positions() const { return FPositions; }
  int Count() const { return static_cast<int>(FBytes.size()); }
  void ClearAll();

private:
  std::string FBytes;
  std::vector<int> FPositions;
};

class TokenObj {
public:
  TokenObj();
  void AppendCode(wchar_t code, int position);
  void AppendBytes(const TCharCollection& collection, unsigned codePage);
  void AppendText(std::wstring_view text, int position);
  const std::wstring& GetText() const { return FCodes; }
  const std::vector<int>& Positions() const { return FPositions; }
  int Count() const { return static_cast<int>(FCodes.size()); }
  void ClearToken();

private:
  std::wstring FCodes;
  std::vector<int> FPositions;
};

// 8-bit text in a code page to UTF-16 and back; a code page the system does
// not know falls back to the system's ANSI code page, then to empty.
std::wstring BytesToWide(unsigned codePage, std::string_view text);
std::string WideToBytes(unsigned codePage, std::wstring_view text);
