// Form descriptions built byte by byte in tests, so that what the reader is
// given and what the writer must produce are spelled out independently of
// the code under test.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/Component.h"
#include "platform/gui/Filer.h"
#include "platform/rtl/Streams.h"

class TFormBytes {
public:
  TFormBytes& U8(uint8_t v) {
    FBytes.push_back(char(v));
    return *this;
  }
  TFormBytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  TFormBytes& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  TFormBytes& Raw(const std::string& s) {
    FBytes += s;
    return *this;
  }
  // A length byte and the bytes.
  TFormBytes& Short(const std::string& s) { return U8(uint8_t(s.size())).Raw(s); }
  // "TPF0", the class name and the component name.
  TFormBytes& Head(const std::string& className, const std::string& name = {}) {
    return Raw("TPF0").Short(className).Short(name);
  }
  // Value types (the first byte of each value).
  TFormBytes& Null() { return U8(0); }
  TFormBytes& List() { return U8(1); }
  TFormBytes& Int8(int8_t v) { return U8(2).U8(uint8_t(v)); }
  TFormBytes& Int16(int16_t v) { return U8(3).U16(uint16_t(v)); }
  TFormBytes& Int32(int32_t v) { return U8(4).U32(uint32_t(v)); }
  TFormBytes& String(const std::string& s) { return U8(6).Short(s); }
  TFormBytes& Ident(const std::string& s) { return U8(7).Short(s); }
  TFormBytes& False() { return U8(8); }
  TFormBytes& True() { return U8(9); }
  TFormBytes& SetBegin() { return U8(11); }
  TFormBytes& LString(const std::string& s) { return U8(12).U32(uint32_t(s.size())).Raw(s); }
  TFormBytes& Collection() { return U8(14); }
  TFormBytes& WString(const std::wstring& s) {
    U8(18).U32(uint32_t(s.size()));
    for (wchar_t c : s) U16(uint16_t(c));
    return *this;
  }
  // A set of element names, ended by an empty name.
  template <class... N>
  TFormBytes& Set(const N&... names) {
    SetBegin();
    (Short(names), ...);
    return U8(0);
  }

  const std::string& Bytes() const { return FBytes; }

private:
  std::string FBytes;
};

// A component's description as the writer gives it, and a description read
// into a component.
inline std::string Written(const TComponent& c) {
  TStringStream stream;
  TWriter writer(stream);
  writer.WriteComponent(c);
  return stream.DataString();
}

inline void ReadInto(const std::string& bytes, TComponent& c) {
  TStringStream stream(bytes);
  TReader reader(stream);
  reader.ReadComponent(c);
}

// Occurrences of a stored property's name (a length byte and the name).
inline int NameCount(const std::string& bytes, const std::string& name) {
  std::string key = char(name.size()) + name;
  int n = 0;
  for (size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) ++n;
  return n;
}
