// Writing and reading form descriptions. Every count read from a
// description is checked against the bytes left before anything is
// allocated, so a damaged or hostile description fails at once.
#include "platform/gui/Filer.h"

#include <cstring>

#include "platform/gui/Collection.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

using enum TValueType;

namespace {

// Turns a component's published and self-defined properties into a tagged byte stream, and sets
// them on a live component from such a stream. The writer walks the property table, leaves out
// values that need no storing, and flattens nested objects into dotted names through a shared
// prefix. The reader follows each dotted name back to its object, then lets the property's kind
// choose which tagged value to accept. Names found in no table go through DefineStoredProperties,
// which calls back into DefineProperty on either side. Both sides must keep the same order of
// names, tags and closing markers, since the stream holds nothing to resynchronise on.
constexpr char Signature[4] = {'T', 'P', 'F', '0'};
// Lists inside lists are passed over recursively; deeper ones are refused.
constexpr int MaxSkipDepth = 64;

// Element names of the bits set in value.
std::vector<std::string> SetNames(const TEnumInfo& elements, int64_t value) {
  // Bit i stands for element i: a value of 5 (bits 0 and 2) gives the first and third names. The
  // loop stops before bit 63, the sign bit, the same limit the reader puts on a set.
  std::vector<std::string> names;
  for (size_t i = 0; i < elements.Names.size() && i < 63; ++i)
    if (value & (int64_t(1) << i)) names.push_back(elements.Names[i]);
  return names;
}

// Restores a string member when a nested write or read is done with it.
class TKeep {
public:
  explicit TKeep(std::string& s) : FRef(s), FSaved(s) {}
  // Runs on an exception as well, so a failed nested write or read doesn't leave its text in the
  // member.
  ~TKeep() { FRef = FSaved; }
  TKeep(const TKeep&) = delete;
  TKeep& operator=(const TKeep&) = delete;

private:
  std::string& FRef;
  std::string FSaved;
};

} // namespace

// ---- Writing --------------------------------------------------------------------

void TWriter::WriteComponent(const TComponent& component) {
  Stream().WriteBuffer(Signature, sizeof(Signature));
  WriteShortString(component.ClassName());
  WriteShortString(component.Name());
  WriteProperties(component);
  WriteListEnd(); // properties
  WriteListEnd(); // children
}

// Published properties come first, then those the instance defines itself. The cast is needed
// because DefineStoredProperties also serves reading, which changes the instance.
void TWriter::WriteProperties(const TPersistent& instance) {
  for (const TPropInfo* prop : GetPropList(instance.ClassType())) WriteProperty(instance, *prop);
  const_cast<TPersistent&>(instance).DefineStoredProperties(*this);
}

void TWriter::WriteProperty(const TPersistent& instance, const TPropInfo& prop) {
  // The reader assigns only to writable properties, so a read-only one is not stored. Object
  // properties are exempt: their contents are filled in place and the object itself is never
  // replaced.
  if (prop.Kind != tkClass && !prop.Writable()) return;
  if (prop.Stored && !prop.Stored(instance)) return;
  switch (prop.Kind) {
  case tkInteger:
  case tkEnumeration:
  case tkSet: {
    int64_t value = prop.GetOrd(instance);
    // A left-out value is not touched on reading, so the declared default has to match what a
    // fresh instance starts with.
    if (prop.Default != TPropInfo::NoDefault && value == prop.Default) return;
    WritePropName(prop.Name);
    if (prop.Kind == tkInteger)
      WriteInteger(value);
    else if (prop.Kind == tkSet)
      WriteSet(SetNames(*prop.EnumType, value));
    else if (prop.EnumType == &BooleanInfo)
      WriteBoolean(value != 0);
    else
      WriteIdent(GetEnumName(*prop.EnumType, value));
    return;
  }
  case tkFloat: {
    double value = prop.GetFloat(instance);
    // Negative zero compares equal to zero and is left out too.
    if (value == 0) return;
    WritePropName(prop.Name);
    WriteDouble(value);
    return;
  }
  case tkString: {
    std::string value = prop.GetStr(instance);
    if (value.empty()) return;
    WritePropName(prop.Name);
    WriteString(value);
    return;
  }
  case tkWString: {
    std::wstring value = prop.GetWideStr(instance);
    if (value.empty()) return;
    WritePropName(prop.Name);
    WriteWideString(value);
    return;
  }
  case tkClass: {
    TObject* value = prop.GetObject(instance);
    // The order of the tests matters: a component is also a TPersistent, and without the earlier
    // test its properties would be written here as if it were a nested object. A null object
    // passes none of the tests and writes nothing.
    if (auto* collection = dynamic_cast<TCollection*>(value)) {
      WritePropName(prop.Name);
      WriteCollection(*collection);
    } else if (dynamic_cast<TComponent*>(value)) {
      // References to other components are wired by the code that builds
      // the form, not stored.
    } else if (auto* nested = dynamic_cast<TPersistent*>(value)) {
      TKeep keep(FPrefix);
      // Prefixes add up with depth: under "Font." a property Size is stored as "Font.Size", and a
      // further object inside would extend that path.
      FPrefix += prop.Name + ".";
      WriteProperties(*nested);
    }
    return;
  }
  default: return;
  }
}

// The write callback has to emit exactly one value after the name, because the reader expects the
// next name, or the closing marker, right behind it.
void TWriter::DefineProperty(const std::string& name, TReaderProc, TWriterProc write, bool hasData) {
  if (!hasData || !write) return;
  WritePropName(name);
  write(*this);
}

void TWriter::WriteInteger(int64_t value) {
  // The smallest range that fits wins: 127 takes a tag and one byte, while 200 is past the signed
  // 8-bit range and takes a tag and two.
  if (value >= INT8_MIN && value <= INT8_MAX) {
    WriteValue(vaInt8);
    Stream().WriteI8(static_cast<int8_t>(value));
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    WriteValue(vaInt16);
    Stream().WriteI16(static_cast<int16_t>(value));
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    WriteValue(vaInt32);
    Stream().WriteI32(static_cast<int32_t>(value));
  } else {
    WriteValue(vaInt64);
    Stream().WriteI64(value);
  }
}

void TWriter::WriteDouble(double value) {
  WriteValue(vaDouble);
  Stream().WriteDouble(value);
}

void TWriter::WriteString(const std::string& value) {
  if (value.size() <= 255) {
    WriteValue(vaString);
    WriteShortString(value);
  } else {
    WriteValue(vaLString);
    Stream().WriteU32(static_cast<uint32_t>(value.size()));
    Stream().WriteBytes(value);
  }
}

void TWriter::WriteWideString(const std::wstring& value) {
  WriteValue(vaWString);
  // The count is in units, not bytes: three units take a tag, four bytes of count and six of text.
  Stream().WriteU32(static_cast<uint32_t>(value.size()));
  for (wchar_t unit : value) Stream().WriteU16(static_cast<uint16_t>(unit));
}

void TWriter::WriteIdent(const std::string& value) {
  WriteValue(vaIdent);
  WriteShortString(value);
}

void TWriter::WriteSet(const std::vector<std::string>& elements) {
  WriteValue(vaSet);
  for (const std::string& name : elements) WriteShortString(name);
  // The empty name ends the set, so an empty set is the tag followed by a single zero byte.
  WriteShortString({});
}

void TWriter::WriteBinary(const std::string& bytes) {
  if (bytes.size() > UINT32_MAX) throw EFilerError("Binary value too long to store");
  WriteValue(vaBinary);
  Stream().WriteU32(static_cast<uint32_t>(bytes.size()));
  Stream().WriteBytes(bytes);
}

void TWriter::WriteCollection(const TCollection& collection) {
  TKeep keep(FPrefix);
  // The reader resolves names inside an item starting from the item itself, so the path that led
  // to the collection must not be put before them. TKeep brings it back for the properties that
  // follow.
  FPrefix.clear();
  WriteValue(vaCollection);
  for (int i = 0; i < collection.Count(); ++i) {
    // This tag tells the reader that another item follows; a vaNull in its place ends the
    // collection.
    WriteListBegin();
    WriteProperties(*collection.Items(i));
    WriteListEnd();
  }
  WriteListEnd();
}

void TWriter::WritePropName(const std::string& name) { WriteShortString(FPrefix + name); }

void TWriter::WriteShortString(const std::string& value) {
  // The length has to fit in one byte. For a property name the limit applies to the whole dotted
  // path, not just its last part.
  if (value.size() > 255) throw EFilerError("Name too long to store: %s", {value});
  Stream().WriteU8(static_cast<uint8_t>(value.size()));
  Stream().WriteBytes(value);
}

// ---- Reading --------------------------------------------------------------------

void TReader::ReadComponent(TComponent& component) {
  char signature[4];
  Stream().ReadBuffer(signature, sizeof(signature));
  if (std::memcmp(signature, Signature, sizeof(signature)) != 0) throw EFilerError("Invalid stream format");
  std::string className = ReadShortString();
  if (!SameText(className, component.ClassName()))
    throw EFilerError("A %s cannot be read into a %s", {className, component.ClassName()});
  std::string name = ReadShortString();
  // An empty stored name leaves the component's own name alone.
  if (!name.empty() && name != component.Name()) component.SetName(name);
  component.BeginLoading();
  try {
    ReadProperties(component);
    // Anything but an immediate vaNull is refused here, so a description with child components
    // does not load.
    ReadListEnd(); // children
  } catch (...) {
    component.EndLoading();
    throw;
  }
  component.EndLoading();
}

// EndOfList looks at the length byte of the next name as though it were a tag. Only zero equals
// vaNull, so any name with at least one character carries on the loop and an empty one ends it.
void TReader::ReadProperties(TPersistent& instance) {
  while (!EndOfList()) ReadProperty(instance);
  ReadListEnd();
}

// For "Font.Size" the loop finds the object behind Font and makes it the target, leaving Size to
// be looked up there. A missing object along the way raises the same error as an unknown name.
void TReader::ReadProperty(TPersistent& instance) {
  std::string path = ReadShortString();
  TPersistent* target = &instance;
  std::string_view rest = path;
  size_t dot;
  while ((dot = rest.find('.')) != std::string_view::npos) {
    const TPropInfo* prop = GetPropInfo(target, rest.substr(0, dot));
    TPersistent* nested = prop && prop->Kind == tkClass ? dynamic_cast<TPersistent*>(prop->GetObject(*target)) : nullptr;
    if (!nested) throw EFilerError("Property %s does not exist", {path});
    target = nested;
    rest = rest.substr(dot + 1);
  }
  // Object properties are let through without a setter because a collection is refilled in place.
  if (const TPropInfo* prop = GetPropInfo(target, rest); prop && (prop->Writable() || prop->Kind == tkClass)) {
    try {
      ReadPropValue(*target, *prop);
    } catch (const EPropertyConvertError& e) {
      // A value the property refuses (out of its range) is a damaged description too.
      throw EFilerError("Invalid value for property %s: %s", {path, e.Message()});
    }
    return;
  }
  // One of the properties the class stores itself.
  TKeep keep(FPropName);
  // A read callback may itself read a collection and so come back here for an item's properties.
  // The outer search's name and flag are therefore kept and put back.
  bool wasFound = FPropFound;
  FPropName = std::string(rest);
  FPropFound = false;
  // The target offers its stored properties one after another to DefineProperty, which reads the
  // one whose name matches FPropName.
  target->DefineStoredProperties(*this);
  bool found = FPropFound;
  FPropFound = wasFound;
  if (!found) throw EFilerError("Property %s does not exist", {path});
}

void TReader::DefineProperty(const std::string& name, TReaderProc read, TWriterProc, bool) {
  // The first match wins and later definitions are passed over. A definition without a read
  // callback does not count as found, so ReadProperty then raises an error.
  if (FPropFound || !read || !SameText(name, FPropName)) return;
  FPropFound = true;
  read(*this);
}

void TReader::ReadPropValue(TPersistent& instance, const TPropInfo& prop) {
  switch (prop.Kind) {
  case tkInteger: SetOrdProp(instance, prop, ReadInteger()); return;
  case tkEnumeration: {
    // Booleans are stored as a bare vaFalse or vaTrue and other enumerations as a name, so the tag
    // is looked at before choosing how to read.
    TValueType next = NextValue();
    int64_t value;
    if (next == vaFalse || next == vaTrue)
      value = ReadBoolean() ? 1 : 0;
    else
      value = GetEnumValue(*prop.EnumType, ReadIdent());
    if (value < 0) InvalidValue();
    SetOrdProp(instance, prop, value);
    return;
  }
  case tkSet: {
    int64_t value = 0;
    for (const std::string& name : ReadSetNames()) {
      int bit = GetEnumValue(*prop.EnumType, name);
      // Bit 63 would be the sign bit. The property is set only after every name has been resolved,
      // so one unknown name leaves it unchanged; a repeated name merely sets its bit again.
      if (bit < 0 || bit >= 63) InvalidValue();
      value |= int64_t(1) << bit;
    }
    SetOrdProp(instance, prop, value);
    return;
  }
  case tkFloat: SetFloatProp(instance, prop, ReadDouble()); return;
  case tkString: SetStrProp(instance, prop, ReadString()); return;
  case tkWString: SetWideStrProp(instance, prop, ReadWideString()); return;
  case tkClass:
    // Only a collection has a value of its own. Other nested objects arrive as dotted names, so a
    // value given directly to one, or to a null object, is refused.
    if (auto* collection = dynamic_cast<TCollection*>(prop.GetObject(instance))) {
      ReadCollection(*collection);
      return;
    }
    InvalidValue();
  default: InvalidValue();
  }
}

TValueType TReader::ReadValue() { return static_cast<TValueType>(Stream().ReadU8()); }

// Reads the tag and steps back one byte, so the stream must be able to seek.
TValueType TReader::NextValue() {
  TValueType type = ReadValue();
  Stream().Seek(-1, soFromCurrent);
  return type;
}

void TReader::CheckValue(TValueType type) {
  if (ReadValue() != type) InvalidValue();
}

int64_t TReader::ReadInteger() {
  switch (ReadValue()) {
  case vaInt8: return Stream().ReadI8();
  case vaInt16: return Stream().ReadI16();
  case vaInt32: return Stream().ReadI32();
  case vaInt64: return Stream().ReadI64();
  default: InvalidValue();
  }
}

bool TReader::ReadBoolean() {
  switch (ReadValue()) {
  case vaFalse: return false;
  case vaTrue: return true;
  default: InvalidValue();
  }
}

double TReader::ReadDouble() {
  TValueType next = NextValue();
  if (next == vaDouble) {
    ReadValue();
    return Stream().ReadDouble();
  }
  // Whole numbers are accepted for a floating-point property; 64-bit ones beyond 2^53 may be
  // rounded.
  return static_cast<double>(ReadInteger());
}

std::wstring TReader::ReadWideString() {
  switch (ReadValue()) {
  case vaString: return AnsiToWide(ReadCounted(Stream().ReadU8()));
  case vaLString: return AnsiToWide(ReadCounted(Stream().ReadU32()));
  case vaWString: {
    uint32_t count = Stream().ReadU32();
    // Doubling 2147483648 in 32 bits would give 0 and pass the length check. The largest count is
    // handed on instead, which ReadCounted refuses unless that many bytes are left.
    std::string bytes = ReadCounted(count > UINT32_MAX / 2 ? UINT32_MAX : count * 2);
    std::wstring text(count, L'\0');
    // The low byte comes first: 0x41 0x00 becomes 0x0041. The casts to uint8_t keep bytes from
    // 0x80 up from being sign-extended into the high half.
    for (uint32_t i = 0; i < count; ++i)
      text[i] = static_cast<wchar_t>(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return text;
  }
  default: InvalidValue();
  }
}

std::string TReader::ReadString() {
  TValueType next = NextValue();
  // The tag is only peeked at because ReadWideString consumes it itself; the narrow forms below
  // need it taken off first.
  if (next == vaWString) return WideToAnsi(ReadWideString());
  ReadValue();
  if (next == vaString) return ReadCounted(Stream().ReadU8());
  if (next == vaLString) return ReadCounted(Stream().ReadU32());
  InvalidValue();
}

std::string TReader::ReadIdent() {
  switch (ReadValue()) {
  case vaIdent: return ReadShortString();
  case vaFalse: return "False";
  case vaTrue: return "True";
  case vaNil: return "nil";
  case vaNull: return "Null";
  default: InvalidValue();
  }
}

std::vector<std::string> TReader::ReadSetNames() {
  CheckValue(vaSet);
  std::vector<std::string> names;
  for (std::string name = ReadShortString(); !name.empty(); name = ReadShortString()) names.push_back(name);
  return names;
}

std::string TReader::ReadBinary() {
  CheckValue(vaBinary);
  return ReadCounted(Stream().ReadU32());
}

void TReader::ReadCollection(TCollection& collection) {
  CheckValue(vaCollection);
  collection.BeginUpdate();
  try {
    // The old items go before the new ones are read, so a failure midway leaves those read so far,
    // not the former ones.
    collection.Clear();
    while (!EndOfList()) {
      TValueType next = NextValue();
      if (next == vaInt8 || next == vaInt16 || next == vaInt32) ReadInteger(); // an item's order, not used
      ReadListBegin();
      // ReadProperties also consumes the vaNull that closes the item, so the loop is back at
      // either a new item or the end of the collection.
      ReadProperties(*collection.Add());
    }
    ReadListEnd();
  } catch (...) {
    collection.EndUpdate();
    throw;
  }
  collection.EndUpdate();
}

void TReader::SkipValue() {
  // 64 nested calls are allowed and the 65th raises, which bounds the stack a description can use.
  // TLeave lowers the depth again on return and on an exception alike.
  if (FSkipDepth >= MaxSkipDepth) throw EFilerError("Lists nested too deeply");
  ++FSkipDepth;
  struct TLeave {
    int& Depth;
    ~TLeave() { --Depth; }
  } leave{FSkipDepth};
  // Skipped bytes go through ReadCounted, so they meet the same length check as bytes that are
  // used. The 64-bit count lets a wide string's length be doubled without wrapping before it is
  // capped.
  auto skip = [this](uint64_t count) { ReadCounted(count > UINT32_MAX ? UINT32_MAX : uint32_t(count)); };
  switch (ReadValue()) {
  case vaNull:
  case vaFalse:
  case vaTrue:
  case vaNil: return;
  case vaList:
    while (!EndOfList()) SkipValue();
    ReadListEnd();
    return;
  case vaInt8: skip(1); return;
  case vaInt16: skip(2); return;
  case vaInt32: skip(4); return;
  case vaInt64:
  case vaDouble: skip(8); return;
  case vaString:
  case vaIdent: skip(Stream().ReadU8()); return;
  case vaLString:
  case vaBinary: skip(Stream().ReadU32()); return;
  case vaWString: skip(uint64_t(Stream().ReadU32()) * 2); return;
  case vaSet:
    while (!ReadShortString().empty()) {
    }
    return;
  case vaCollection:
    // Follows the same layout as ReadCollection, but with no item to consult it passes over each
    // name and lets the value's own tag tell how long it is.
    while (!EndOfList()) {
      TValueType next = NextValue();
      if (next == vaInt8 || next == vaInt16 || next == vaInt32) ReadInteger();
      ReadListBegin();
      while (!EndOfList()) {
        ReadShortString();
        SkipValue();
      }
      ReadListEnd();
    }
    ReadListEnd();
    return;
  default: InvalidValue();
  }
}

std::string TReader::ReadShortString() { return ReadCounted(Stream().ReadU8()); }

std::string TReader::ReadCounted(uint32_t count) {
  int64_t left = Stream().Size() - Stream().Position();
  // With 10 bytes left, a count of 11 raises before any string is made.
  if (count > left) throw EReadError("Stream read error");
  return Stream().ReadBytes(count);
}

void TReader::InvalidValue() { throw EFilerError("Invalid property value"); }
