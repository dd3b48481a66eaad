// Binary-to-text formats (copy, hexadecimal, MIME base 64, UU, XX) and the
// registry that finds one by its number. Formats are stateless: each class
// has one shared instance, and a "format class" is a pointer to it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class TStringFormat {
public:
  virtual ~TStringFormat() = default;
  static const TStringFormat& Instance();

  virtual std::string FromText(const char* text, int32_t len) const;
  virtual std::string ToText(const void* bytes, int32_t len) const;
  virtual std::string FormatName() const { return "copy Input to Output"; }
  virtual int32_t FormatId() const { return 1; }
  // direction 1: text about to be decoded; 0: bytes about to be encoded.
  virtual bool IsValidInput(const void* data, int32_t len, int direction) const;
  // The character table: coding alphabet (or digits and marks) first, then
  // the characters tolerated in text. Empty for the copy format.
  virtual std::string_view Alphabet() const { return {}; }

protected:
  TStringFormat() = default;
  // True when every character of the text occurs in Alphabet().
  bool AllInAlphabet(const char* text, int32_t len) const;
};

using TStringFormatClass = const TStringFormat*;

class TStringFormat_HEX : public TStringFormat {
public:
  static const TStringFormat_HEX& Instance();
  std::string FromText(const char* text, int32_t len) const override;
  std::string ToText(const void* bytes, int32_t len) const override;
  std::string FormatName() const override { return "Hexadecimal"; }
  int32_t FormatId() const override { return 16; }
  bool IsValidInput(const void* data, int32_t len, int direction) const override;
  std::string_view Alphabet() const override;

protected:
  TStringFormat_HEX() = default;
};

class TStringFormat_HEXL : public TStringFormat_HEX {
public:
  static const TStringFormat_HEXL& Instance();
  std::string FormatName() const override { return "Hexadecimal lowercase"; }
  int32_t FormatId() const override { return 1016; }
  std::string_view Alphabet() const override;

protected:
  TStringFormat_HEXL() = default;
};

class TStringFormat_MIME64 : public TStringFormat_HEX {
public:
  static const TStringFormat_MIME64& Instance();
  std::string FromText(const char* text, int32_t len) const override;
  std::string ToText(const void* bytes, int32_t len) const override;
  std::string FormatName() const override { return "MIME Base 64"; }
  int32_t FormatId() const override { return 4196; }
  std::string_view Alphabet() const override;

protected:
  TStringFormat_MIME64() = default;
};

class TStringFormat_UU : public TStringFormat {
public:
  static const TStringFormat_UU& Instance();
  std::string FromText(const char* text, int32_t len) const override;
  std::string ToText(const void* bytes, int32_t len) const override;
  std::string FormatName() const override { return "UU Coding"; }
  int32_t FormatId() const override { return 0x5555; }
  bool IsValidInput(const void* data, int32_t len, int direction) const override;
  std::string_view Alphabet() const override;

protected:
  TStringFormat_UU() = default;
};

class TStringFormat_XX : public TStringFormat_UU {
public:
  static const TStringFormat_XX& Instance();
  std::string FormatName() const override { return "XX Coding"; }
  int32_t FormatId() const override { return 0x5858; }
  std::string_view Alphabet() const override;

protected:
  TStringFormat_XX() = default;
};

// The default format number (MIME base 64), used wherever -1 is passed.
constexpr int32_t DefaultStringFormat = 4196;

// Registers formats: a format numbered -1 is skipped, one whose number is
// known replaces the registered one in its place, others are appended. The
// registry starts with the six formats above.
void AddStringFormats(std::initializer_list<TStringFormatClass> classes);
// id -1 means DefaultStringFormat; null when the number is unknown.
TStringFormatClass FindStringFormat(int32_t id);
// Drops every registered format (shutdown); the next use starts afresh.
void ClearStringFormats();

// len < 0: bytes is zero-terminated. Empty result for null data, id 0 or no
// bytes; EStringFormat for an unknown id or input the format cannot take.
std::string BytesToFormat(const void* bytes, int32_t len, int32_t id);
std::string FormatToBytes(const char* text, int32_t len, int32_t id);
inline std::string BytesToFormat(std::string_view bytes, int32_t id = -1) {
  return BytesToFormat(bytes.data(), static_cast<int32_t>(bytes.size()), id);
}
inline std::string FormatToBytes(std::string_view text, int32_t id = -1) {
  return FormatToBytes(text.data(), static_cast<int32_t>(text.size()), id);
}
