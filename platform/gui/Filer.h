// Form storage: a component's published properties, and the stored
// properties it defines itself, written to a stream as a binary description
// and read back into a live component.
//
// Layout (all integers little-endian): the signature "TPF0"; the class name
// and the component name as short strings (a length byte, then the bytes);
// then each property as its name (a short string, dotted for a property of a
// nested object: "Font.Size") followed by a value; a vaNull byte ends the
// properties and a second one the (always empty) list of children.
//
// A value is a TValueType byte and its data:
//   vaInt8/vaInt16/vaInt32/vaInt64   the integer in 1, 2, 4 or 8 bytes
//   vaDouble                         an 8-byte IEEE double
//   vaString                         a length byte, then that many bytes
//   vaLString                        a 32-bit length, then the bytes (ANSI)
//   vaWString                        a 32-bit count of UTF-16 units, then them
//   vaIdent                          a short string (an enumeration's name)
//   vaFalse, vaTrue, vaNil, vaNull   nothing
//   vaSet                            short strings of the element names, ended
//                                    by an empty one
//   vaBinary                         a 32-bit length, then the bytes
//   vaList                           values up to a vaNull
//   vaCollection                     per item a vaList followed by the item's
//                                    properties up to a vaNull; a vaNull ends
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

class TCollection;

// A description that cannot be read: a wrong signature or class, an unknown
// property, a value of the wrong kind. A description that ends early raises
// EReadError.
LEXARO_EXCEPTION(EFilerError, EStreamError);

// Scoped: the data-provider framework's own stream has value tags of the
// same names.
enum class TValueType : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaWString = 18,
  vaInt64 = 19,
  vaDouble = 21,
};

class TReader;
class TWriter;

// What a class's DefineStoredProperties talks to: the reader and the writer
// both take the same definitions and each does its half.
class TFiler {
public:
  using TReaderProc = std::function<void(TReader&)>;
  using TWriterProc = std::function<void(TWriter&)>;

  explicit TFiler(TStream& stream) : FStream(stream) {}
  virtual ~TFiler() = default;
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;

  TStream& Stream() const { return FStream; }
  // A stored property called name: read reads its value (null: the
  // property is never read), write writes it (null: never written), and it
  // is written only when hasData.
  virtual void DefineProperty(const std::string& name, TReaderProc read, TWriterProc write, bool hasData) = 0;

private:
  TStream& FStream;
};

class TWriter : public TFiler {
public:
  using TFiler::TFiler;

  // Signature, names, properties and the two closing markers.
  void WriteComponent(const TComponent& component);
  // The properties of instance (published ones by their table's rules,
  // then those it defines itself), without the closing vaNull.
  void WriteProperties(const TPersistent& instance);
  void DefineProperty(const std::string& name, TReaderProc read, TWriterProc write, bool hasData) override;

  void WriteValue(TValueType type) { Stream().WriteU8(static_cast<uint8_t>(type)); }
  void WriteListBegin() { WriteValue(TValueType::vaList); }
  void WriteListEnd() { WriteValue(TValueType::vaNull); }
  // In the fewest bytes that hold value.
  void WriteInteger(int64_t value);
  void WriteBoolean(bool value) { WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse); }
  void WriteDouble(double value);
  // vaString up to 255 bytes, vaLString beyond.
  void WriteString(const std::string& value);
  void WriteWideString(const std::wstring& value);
  void WriteIdent(const std::string& value);
  void WriteSet(const std::vector<std::string>& elements);
  // vaBinary: the bytes as they stand.
  void WriteBinary(const std::string& bytes);
  // The items with their properties.
  void WriteCollection(const TCollection& collection);

private:
  void WritePropName(const std::string& name);
  void WriteShortString(const std::string& value);
  void WriteProperty(const TPersistent& instance, const TPropInfo& prop);

  std::string FPrefix; // "Font." while a nested object's properties are written
};

class TReader : public TFiler {
public:
  using TFiler::TFiler;

  // Checks the signature and the class name (instance's), takes the stored
  // name when it differs, and reads the properties between BeginLoading and
  // EndLoading (EndLoading runs also when reading fails).
  void ReadComponent(TComponent& component);
  // Properties up to and including the closing vaNull.
  void ReadProperties(TPersistent& instance);
  void DefineProperty(const std::string& name, TReaderProc read, TWriterProc write, bool hasData) override;

  TValueType ReadValue();
  // The type of the next value, which stays to be read.
  TValueType NextValue();
  bool EndOfList() { return NextValue() == TValueType::vaNull; }
  void ReadListBegin() { CheckValue(TValueType::vaList); }
  void ReadListEnd() { CheckValue(TValueType::vaNull); }
  int64_t ReadInteger();
  bool ReadBoolean();
  double ReadDouble();
  // vaString, vaLString (taken as the system code page) or vaWString.
  std::wstring ReadWideString();
  std::string ReadString();
  std::string ReadIdent();
  // The element names of a vaSet, as they stand.
  std::vector<std::string> ReadSetNames();
  // The bytes of a vaBinary value.
  std::string ReadBinary();
  // Replaces the items of collection by those of the description.
  void ReadCollection(TCollection& collection);
  // Passes over the next value whatever its type.
  void SkipValue();

private:
  void CheckValue(TValueType type);
  std::string ReadShortString();
  std::string ReadCounted(uint32_t count);
  void ReadProperty(TPersistent& instance);
  void ReadPropValue(TPersistent& instance, const TPropInfo& prop);
  [[noreturn]] void InvalidValue();

  std::string FPropName;      // the defined property being looked for
  bool FPropFound = false;
  int FSkipDepth = 0;
};
