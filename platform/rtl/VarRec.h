// TVarRec: one argument of a formatted text, checked against its conversion
// at run time (Format raises EConvertError on a mismatch; it never reads an
// argument that was not passed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class TVarRec {
public:
  enum TKind { vtInteger, vtInt64, vtExtended, vtString, vtWideString, vtPointer, vtChar, vtWideChar };

  TVarRec(int v) : FKind(vtInteger), FInt(v) {}
  TVarRec(unsigned v) : FKind(vtInt64), FInt(v) {}
  TVarRec(long v) : FKind(vtInt64), FInt(v) {}
  TVarRec(unsigned long v) : FKind(vtInt64), FInt(static_cast<int64_t>(v)) {}
  TVarRec(long long v) : FKind(vtInt64), FInt(v) {}
  TVarRec(unsigned long long v) : FKind(vtInt64), FInt(static_cast<int64_t>(v)) {}
  TVarRec(short v) : FKind(vtInteger), FInt(v) {}
  TVarRec(unsigned short v) : FKind(vtInteger), FInt(v) {}
  TVarRec(double v) : FKind(vtExtended), FFloat(v) {}
  TVarRec(char v) : FKind(vtChar), FInt(static_cast<unsigned char>(v)) {}
  TVarRec(wchar_t v) : FKind(vtWideChar), FInt(static_cast<uint16_t>(v)) {}
  TVarRec(const char* v) : FKind(vtString), FStr(v ? v : "") {}
  TVarRec(std::string_view v) : FKind(vtString), FStr(v) {}
  TVarRec(const std::string& v) : FKind(vtString), FStr(v) {}
  TVarRec(const wchar_t* v) : FKind(vtWideString), FWStr(v ? v : L"") {}
  TVarRec(std::wstring_view v) : FKind(vtWideString), FWStr(v) {}
  TVarRec(const std::wstring& v) : FKind(vtWideString), FWStr(v) {}
  TVarRec(const void* v) : FKind(vtPointer), FInt(static_cast<int64_t>(reinterpret_cast<uintptr_t>(v))) {}
  TVarRec(bool) = delete; // a Boolean has no conversion; say which text is meant

  TKind Kind() const { return FKind; }
  int64_t AsInteger() const { return FInt; }
  double AsFloat() const { return FFloat; }
  std::string_view AsString() const { return FStr; }
  std::wstring_view AsWideString() const { return FWStr; }

private:
  TKind FKind;
  int64_t FInt = 0;
  double FFloat = 0;
  std::string_view FStr;   // views are safe: a TVarRec lives only for one call
  std::wstring_view FWStr;
};
