/*
 * Stores persistent objects as tagged lists of named properties and reads them back, and keeps the
 * reference counts, the run-time extensions and the registry of storable classes that this rests
 * on. Writing goes from WriteProperties through the published properties to DefineXcProperties,
 * which hands the "Extensions" collection to the filer; reading meets the same names in
 * ReadProperty and reaches the same DefineXcProperties. The registry links the two directions: an
 * extension is written when its class is registered, and a stored class name is turned into an
 * object through its entry. A host owns its extensions, while an extension points back without
 * counting and takes itself out of the host's list when destroyed.
 */
#include "controls/XcPersistent.h"

#include <algorithm>
#include <map>

#include "platform/gui/Application.h"
#include "platform/rtl/SysUtils.h"

// One object can have a different address for each of its interfaces, so both sides are asked for
// IUnknown and those pointers are compared. An extension passes the query to its outer object and
// so counts as the same object as its host. Two nulls are equal; a null and an object are not.
// Both objects need a holder: the references taken here are released on return, and an object of
// this framework whose count was 0 would be destroyed by that.
bool XcSameObject(IUnknown* a, IUnknown* b) {
  if (!a || !b) return a == b;
  TXcPtr<IUnknown> ua = XcQuery<IUnknown>(a);
  TXcPtr<IUnknown> ub = XcQuery<IUnknown>(b);
  return ua.Get() == ub.Get();
}

void XcReadError(const char* message) { throw EReadError(message); }

// ---- Class registry ----------------------------------------------------------

namespace {
// Orders names without regard to case, so "TItem" and "titem" are one key and registering either
// replaces the other.
struct TNameLess {
  bool operator()(const std::string& a, const std::string& b) const { return CompareText(a, b) < 0; }
};
// The map is built on the first call, so a class can be registered from another unit's static
// initialisation whatever the order of the units.
std::map<std::string, TXcClass, TNameLess>& Registry() {
  static std::map<std::string, TXcClass, TNameLess> registry;
  return registry;
}
// The framework's classes are there from the first look-up on.
void EnsureFrameworkClasses() {
  static bool registered = false;
  if (registered) return;
  // Set before the registration runs, so that a look-up made during it does not start it again.
  registered = true;
  RegisterXcDataClasses();
}
} // namespace

void RegisterXcClass(const TXcClass& cls) { Registry()[cls.Name()] = cls; }

void UnregisterXcClass(const char* name) {
  // The framework's classes have to be in the map before the removal; otherwise the first look-up
  // afterwards would register them and bring the removed class back.
  EnsureFrameworkClasses();
  Registry().erase(name);
}

// The pointer leads into the map. It stays good while other classes come and go, and ends when
// this class is unregistered; registering the name again changes the entry in place.
const TXcClass* FindXcClass(std::string_view name) {
  EnsureFrameworkClasses();
  auto& registry = Registry();
  auto it = registry.find(std::string(name));
  return it == registry.end() ? nullptr : &it->second;
}

const TXcClass& GetXcClass(std::string_view name) {
  const TXcClass* cls = FindXcClass(name);
  if (!cls) throw EClassNotFound("Class %s not found", {std::string(name)});
  return *cls;
}

// ---- TExtensibleInterfacedPersistent --------------------------------------------

LEXARO_CLASS_IMPL(TExtensibleInterfacedPersistent, TPersistent) {}

TExtensibleInterfacedPersistent::TExtensibleInterfacedPersistent() = default;

TExtensibleInterfacedPersistent::~TExtensibleInterfacedPersistent() { ClearExtensions(); }

// The count starts at 1, so references that PrepareExtensions takes and drops cannot bring it to 0
// and destroy the object half made. Giving up that 1 leaves a new object at 0: the first AddRef
// and Release pair around it destroys it, unless another reference is held.
void TExtensibleInterfacedPersistent::AfterConstruction() {
  PrepareExtensions();
  --FRefCount;
}

void TExtensibleInterfacedPersistent::AbandonConstruction() {
  FRefCount = 0;
  delete this;
}

// Guards destruction through Free. CountedRelease and AbandonConstruction delete directly and do
// not pass here.
void TExtensibleInterfacedPersistent::BeforeDestruction() {
  if (FRefCount != 0) throw EInvalidPointer("Invalid pointer operation");
}

void TExtensibleInterfacedPersistent::Free(TExtensibleInterfacedPersistent* obj) {
  if (!obj) return;
  // Throws while references are held, before anything is deleted, so a refused object stays
  // intact.
  obj->BeforeDestruction();
  delete obj;
}

ULONG TExtensibleInterfacedPersistent::CountedAddRef() { return static_cast<ULONG>(++FRefCount); }

ULONG TExtensibleInterfacedPersistent::CountedRelease() {
  // The result is kept in a local because the object no longer exists after the delete, and
  // because a second read of the counter could see another thread's change.
  long count = --FRefCount;
  if (count == 0) delete this; // the count is 0: nothing to refuse
  return static_cast<ULONG>(count);
}

ULONG TExtensibleInterfacedPersistent::AddRef() { return CountedAddRef(); }
ULONG TExtensibleInterfacedPersistent::Release() { return CountedRelease(); }

HRESULT TExtensibleInterfacedPersistent::QueryInterface(REFIID iid, void** obj) {
  if (!obj) return E_POINTER;
  *obj = nullptr;
  // No C++ exception may leave a COM method, so a look-up that throws is answered as an interface
  // that is not there, with the out pointer null.
  try {
    return LookupInterface(iid, obj) ? S_OK : E_NOINTERFACE;
  } catch (...) {
    *obj = nullptr;
    return E_NOINTERFACE;
  }
}

bool TExtensibleInterfacedPersistent::LookupInterface(REFIID iid, void** obj) {
  if (IsEqualIID(iid, IID_IUnknown)) {
    *obj = Unknown();
    AddRef();
    return true;
  }
  // Goes backwards so that a later extension takes precedence over an earlier one that answers the
  // same interface. A slot is null while its extension is being destroyed.
  for (size_t i = FExtensions.size(); i-- > 0;) {
    TAggregatedPersistentEx* ext = FExtensions[i];
    if (ext && ext->LookupInterface(iid, obj)) return true;
  }
  return false;
}

bool TExtensibleInterfacedPersistent::IsStreamedExtension(TAggregatedPersistentEx* extension) {
  return extension && FindXcClass(extension->ClassName()) != nullptr;
}

void TExtensibleInterfacedPersistent::AddExtension(TAggregatedPersistentEx* extension) {
  // Looks for a present extension of the new one's class or a descendant; a present ancestor does
  // not stop it. When this throws during XcNew, the new extension is deleted there, and its
  // DetachExtension finds nothing to remove.
  if (IndexOfExtensionClass(extension->ClassType()) >= 0)
    throw EXcException("Implementation of that class already exists");
  FExtensions.push_back(extension);
}

void TExtensibleInterfacedPersistent::RemoveExtension(TAggregatedPersistentEx* extension) {
  auto it = std::find(FExtensions.begin(), FExtensions.end(), extension);
  if (it == FExtensions.end() || !extension) return;
  *it = nullptr; // so that the extension's own leaving finds nothing
  delete extension;
  // Searched again instead of using the old iterator, because the extension's destructor may have
  // changed the list and moved the slot.
  FExtensions.erase(std::find(FExtensions.begin(), FExtensions.end(), nullptr));
}

// Called from the extension's destructor. When the host itself is deleting the extension, its slot
// is already null and nothing is found, so the list keeps its shape until the host erases the
// slot.
void TExtensibleInterfacedPersistent::DetachExtension(TAggregatedPersistentEx* extension) {
  auto it = std::find(FExtensions.begin(), FExtensions.end(), extension);
  if (it != FExtensions.end() && extension) FExtensions.erase(it);
}

int TExtensibleInterfacedPersistent::IndexOfExtensionClass(const TClassInfo& cls) const {
  for (size_t i = FExtensions.size(); i-- > 0;)
    if (FExtensions[i] && FExtensions[i]->ClassType().InheritsFrom(cls)) return static_cast<int>(i);
  return -1;
}

// Destroys from the last to the first and allows for a destructor that removes further extensions.
// With A, B, C, if destroying C removes B, the list shrinks from A, B, null to A, null. Index 2 is
// then past the end and nothing is erased; index 1 meets the null, whose delete does nothing, and
// erases it; index 0 destroys A.
void TExtensibleInterfacedPersistent::ClearExtensions() {
  for (size_t i = FExtensions.size(); i-- > 0;) {
    if (i >= FExtensions.size()) continue; // an extension's destruction removed others
    TAggregatedPersistentEx* ext = FExtensions[i];
    FExtensions[i] = nullptr;
    delete ext;
    if (i < FExtensions.size()) FExtensions.erase(FExtensions.begin() + static_cast<ptrdiff_t>(i));
  }
  FExtensions.clear();
}

// Serves both directions: the writer looks at hasData and leaves the property out when no
// extension can be stored, while the reader ignores hasData and goes by the name.
void TExtensibleInterfacedPersistent::DefineXcProperties(TXcFiler& filer) {
  bool hasData = false;
  for (TAggregatedPersistentEx* ext : FExtensions)
    if (ext && IsStreamedExtension(ext)) hasData = true;
  filer.DefineProperty(
      "Extensions", [this](TXcReader& reader) { ReadExtensions(reader); },
      [this](TXcWriter& writer) { WriteExtensions(writer); }, hasData);
}

void TExtensibleInterfacedPersistent::WriteExtensions(TXcWriter& writer) {
  std::vector<TPersistent*> streamed;
  for (TAggregatedPersistentEx* ext : FExtensions)
    if (ext && IsStreamedExtension(ext)) streamed.push_back(ext);
  XcWriteClassEntries(writer, streamed);
}

void TExtensibleInterfacedPersistent::ReadExtensions(TXcReader& reader) {
  // Extensions made or filled during the read may take and drop references to this object. If its
  // count is 0, one such pair would go 0, 1, 0 and delete it in the middle of the read; with the
  // hold it goes 1, 2, 1.
  TXcHold hold(this);
  XcReadClassEntries(reader, TAggregatedPersistentEx::StaticClass(), [this](const TXcClass& cls) -> TPersistent* {
    if (!cls.NewExtension) XcReadError("Invalid class type");
    // An extension that is already there, such as one made in PrepareExtensions, is filled in
    // place, since AddExtension would refuse a second one. Otherwise NewExtension makes one, which
    // enters this host's list in its AfterConstruction.
    int index = IndexOfExtensionClass(*cls.Info);
    return index >= 0 ? FExtensions[static_cast<size_t>(index)] : cls.NewExtension(this);
  });
}

// Writes a collection tag, then for each object a list tag, the bare name "ClassName", the class
// name as a string, the properties and a list end, and at last the end of the collection. No
// objects give just the bytes 9 and 0.
void XcWriteClassEntries(TXcWriter& writer, const std::vector<TPersistent*>& objects) {
  writer.WriteCollection();
  {
    // Each entry is read into its own object, so its names must not carry the path of the property
    // that holds the collection. The scope puts the path back even when a write throws.
    TXcPropPathScope scope(writer);
    for (TPersistent* obj : objects) {
      writer.WriteListBegin();
      writer.WriteStr("ClassName");
      writer.WriteString(obj->ClassName());
      writer.WriteProperties(*obj);
      writer.WriteListEnd();
    }
  }
  writer.WriteListEnd();
}

void XcReadClassEntries(TXcReader& reader, const TClassInfo& base,
                        const std::function<TPersistent*(const TXcClass& cls)>& target) {
  if (reader.ReadValue() != vaCollection) XcReadError("Expected collection");
  // Comes before the guard below is made: when the depth is refused, nothing was counted and
  // nothing may be counted back.
  reader.EnterCollection();
  struct TLeave {
    TXcReader& Reader;
    ~TLeave() { Reader.LeaveCollection(); }
  } leave{reader};
  while (!reader.EndOfList()) {
    reader.ReadListBegin();
    if (CompareText(reader.ReadStr(), "ClassName") != 0) XcReadError("Missing ClassName property");
    // The class name has to come first, because the object must exist before its properties can be
    // read into it.
    const TXcClass& cls = GetXcClass(reader.ReadString());
    if (!cls.InheritsFrom(base)) XcReadError("Invalid class type");
    TPersistent* obj = target(cls);
    reader.ReadProperties(*obj);
    // ReadProperties stops in front of the end tag, which is consumed here.
    reader.ReadListEnd();
  }
  reader.ReadListEnd();
}

// ---- TAggregatedPersistent ------------------------------------------------------

LEXARO_CLASS_IMPL(TAggregatedPersistent, TPersistent) {}
LEXARO_CLASS_IMPL(TAggregatedPersistentEx, TAggregatedPersistent) {}

// References to an extension are counted on its outer object, so holding any of its interfaces
// keeps the host alive. Without an outer object there is no counting, and AddRef and Release
// return -1 as a ULONG.
HRESULT TAggregatedPersistent::QueryInterface(REFIID iid, void** obj) {
  if (!FOuter) {
    if (obj) *obj = nullptr;
    return E_NOINTERFACE;
  }
  return FOuter->QueryInterface(iid, obj);
}
ULONG TAggregatedPersistent::AddRef() { return FOuter ? FOuter->AddRef() : static_cast<ULONG>(-1); }
ULONG TAggregatedPersistent::Release() { return FOuter ? FOuter->Release() : static_cast<ULONG>(-1); }

// Must not ask the outer object, whose own look-up calls this for its extensions and would come
// back here without end.
bool TAggregatedPersistent::LookupInterface(REFIID, void**) { return false; }

TAggregatedPersistentEx::TAggregatedPersistentEx(TExtensibleInterfacedPersistent* host)
    : TAggregatedPersistent(host ? host->Unknown() : nullptr), FHost(host) {}

TAggregatedPersistentEx::~TAggregatedPersistentEx() {
  if (FHost) FHost->DetachExtension(this);
}

void TAggregatedPersistentEx::AfterConstruction() {
  if (FHost) FHost->AddExtension(this);
}

// ---- Writer ----------------------------------------------------------------------

LEXARO_CLASS_IMPL(TXcWriter, TPersistent) {}
LEXARO_CLASS_IMPL(THackWriter, TXcWriter) {
  props.Object("RootAncestor", &THackWriter::RootAncestor, &THackWriter::SetRootAncestor);
  props.String("PropPath", &THackWriter::GetPropPath, &THackWriter::SetPropPath);
}

// Stores one length byte and the characters, which is where the limit of 255 comes from.
void TXcWriter::WriteStr(const std::string& text) {
  // A name is never empty, so its length byte never reads as a list's end.
  if (text.empty() || text.size() > 0xFF) throw EWriteError("A stored name has 1 to 255 characters");
  FStream.WriteU8(static_cast<uint8_t>(text.size()));
  FStream.WriteBytes(text);
}

// The prefix counts towards the limit of WriteStr: with "Font." in front, 250 characters are left
// for the name.
void TXcWriter::WritePropName(const std::string& name) { WriteStr(FPropPath + name); }

void TXcWriter::WriteString(const std::string& text) {
  WriteValue(vaString);
  FStream.WriteU32(static_cast<uint32_t>(text.size()));
  FStream.WriteBytes(text);
}

void TXcWriter::WriteWideString(const std::wstring& text) {
  WriteValue(vaWString);
  FStream.WriteU32(static_cast<uint32_t>(text.size()));
  for (wchar_t c : text) FStream.WriteU16(static_cast<uint16_t>(c));
}

void TXcWriter::WriteInteger(int64_t value) {
  WriteValue(vaInt);
  FStream.WriteI64(value);
}

void TXcWriter::WriteFloat(double value) {
  WriteValue(vaFloat);
  FStream.WriteDouble(value);
}

void TXcWriter::WriteIdent(const std::string& ident) {
  WriteValue(vaIdent);
  WriteStr(ident);
}

// Writes a name and value for each published property that can be stored; kinds not listed are
// passed over. Read-only simple properties are left out because ReadProperty could not set them
// and would fail on the name.
void TXcWriter::WritePublished(TPersistent& instance) {
  for (const TPropInfo* prop : GetPropList(instance.ClassType())) {
    switch (prop->Kind) {
      case tkInteger:
        if (!prop->Writable()) break;
        WritePropName(prop->Name);
        WriteInteger(GetOrdProp(instance, *prop));
        break;
      case tkEnumeration:
        if (!prop->Writable()) break;
        WritePropName(prop->Name);
        // A Boolean is an enumeration too, but is stored as the single tag vaTrue or vaFalse
        // instead of a value name.
        if (prop->EnumType == &BooleanInfo)
          WriteBoolean(GetOrdProp(instance, *prop) != 0);
        else
          WriteIdent(GetEnumProp(instance, *prop));
        break;
      case tkFloat:
        if (!prop->Writable()) break;
        WritePropName(prop->Name);
        WriteFloat(GetFloatProp(instance, *prop));
        break;
      case tkString:
        if (!prop->Writable()) break;
        WritePropName(prop->Name);
        WriteString(GetStrProp(instance, *prop));
        break;
      case tkWString:
        if (!prop->Writable()) break;
        WritePropName(prop->Name);
        WriteWideString(GetWideStrProp(instance, *prop));
        break;
      case tkClass: {
        // A nested object is stored by its own properties; a reference to a
        // component that lives elsewhere is not stored.
        TObject* value = GetObjectProp(instance, *prop);
        // Components are tested for first, so that one is stored as a reference and its own
        // properties are not written out here.
        if (auto* component = dynamic_cast<TComponent*>(value)) {
          if (!prop->Writable()) break;
          std::string reference = XcComponentReference(component, FRoot);
          if (reference.empty()) break;
          WritePropName(prop->Name);
          WriteIdent(reference);
          break;
        }
        auto* nested = dynamic_cast<TPersistent*>(value);
        // A property that returns the instance itself would otherwise recurse without end.
        if (!nested || nested == &instance) break;
        std::string saved = FPropPath;
        // Everything written for the nested object, its defined properties included, gets this
        // prefix: at path "Font." a nested "Style" gives "Font.Style.". The old path is put back
        // on both ways out.
        FPropPath += prop->Name + ".";
        try {
          WriteProperties(*nested);
        } catch (...) {
          FPropPath = saved;
          throw;
        }
        FPropPath = saved;
        break;
      }
      default:
        break;
    }
  }
}

void TXcWriter::WriteProperties(TPersistent& instance) {
  WritePublished(instance);
  if (auto* ext = dynamic_cast<TExtensibleInterfacedPersistent*>(&instance))
    ext->DefineXcProperties(*this);
  else if (auto* agg = dynamic_cast<TAggregatedPersistentEx*>(&instance))
    agg->DefineXcProperties(*this);
}

void TXcWriter::DefineProperty(const std::string& name, const TXcReaderProc&, const TXcWriterProc& write, bool hasData) {
  if (!hasData || !write) return;
  WritePropName(name);
  write(*this);
}

void THackWriter::SetPropPath(const std::string& value) {
  if (value != FPropPath) FPropPath = value;
}

std::string& THackWriter::PropPathField() {
  if (!GetPropInfo(static_cast<const TPersistent*>(this), "RootAncestor") && !GetPropInfo(StaticClass(), "RootAncestor"))
    throw EXcException("internal error");
  return FPropPath;
}

// ---- Reader ----------------------------------------------------------------------

TXcValueType TXcReader::ReadValue() {
  uint8_t tag = FStream.ReadU8();
  if (tag > vaCollection) XcReadError("Invalid property value");
  return static_cast<TXcValueType>(tag);
}

// Does not check the tag's range, because the byte may be the length of a name, up to 255. A 0 can
// only be a list's end, since WriteStr refuses empty names; EndOfList relies on that.
TXcValueType TXcReader::NextValue() {
  uint8_t tag = FStream.ReadU8();
  FStream.Seek(-1, soFromCurrent);
  return static_cast<TXcValueType>(tag);
}

// At a count of 127 the 128th collection is still entered; at 128 the next one is refused before
// it is counted. Each successful call needs one LeaveCollection.
void TXcReader::EnterCollection() {
  if (FNesting >= MaxCollectionNesting) XcReadError("Collections nested too deeply");
  ++FNesting;
}

void TXcReader::ReadListBegin() {
  if (ReadValue() != vaList) XcReadError("Invalid property value");
}

void TXcReader::ReadListEnd() {
  if (ReadValue() != vaNull) XcReadError("Invalid property value");
}

namespace {
// Checks a stored length against what is left before memory is taken for it, so that a damaged
// length of four billion in a short stream gives a read error and not a huge allocation.
void CheckRemaining(TStream& stream, uint64_t bytes) {
  int64_t left = stream.Size() - stream.Position();
  if (left < 0 || bytes > static_cast<uint64_t>(left)) XcReadError("Stream read error");
}
} // namespace

std::string TXcReader::ReadStr() {
  uint8_t length = FStream.ReadU8();
  CheckRemaining(FStream, length);
  return FStream.ReadBytes(length);
}

std::string TXcReader::ReadString() {
  if (ReadValue() != vaString) XcReadError("Invalid property value");
  uint32_t length = FStream.ReadU32();
  CheckRemaining(FStream, length);
  return FStream.ReadBytes(length);
}

int64_t TXcReader::ReadInteger() {
  if (ReadValue() != vaInt) XcReadError("Invalid property value");
  return FStream.ReadI64();
}

void TXcReader::ReadProperties(TPersistent& instance) {
  while (!EndOfList()) ReadProperty(instance);
}

void TXcReader::SkipValue() {
  switch (ReadValue()) {
    case vaInt:
    case vaFloat:
      FStream.ReadBytes(8);
      break;
    case vaString: {
      uint32_t n = FStream.ReadU32();
      CheckRemaining(FStream, n);
      FStream.Seek(n, soFromCurrent);
      break;
    }
    case vaWString: {
      uint32_t n = FStream.ReadU32();
      CheckRemaining(FStream, uint64_t(n) * 2);
      FStream.Seek(int64_t(n) * 2, soFromCurrent);
      break;
    }
    case vaIdent:
      ReadStr();
      break;
    default:
      XcReadError("Invalid property value");
  }
}

// The stored tag, not the property's kind, chooses the setter. A setter that cannot convert the
// value raises EPropertyConvertError, which ReadProperty turns into a read error with the
// property's name.
void TXcReader::ReadPropValue(TPersistent& instance, const TPropInfo& prop) {
  TXcValueType tag = NextValue();
  switch (tag) {
    case vaInt:
      SetOrdProp(instance, prop, ReadInteger());
      return;
    case vaFalse:
    case vaTrue:
      ReadValue();
      SetOrdProp(instance, prop, tag == vaTrue ? 1 : 0);
      return;
    case vaFloat:
      ReadValue();
      SetFloatProp(instance, prop, FStream.ReadDouble());
      return;
    case vaString:
      SetStrProp(instance, prop, ReadString());
      return;
    case vaWString: {
      ReadValue();
      uint32_t n = FStream.ReadU32();
      // Counted in 64 bits: 2147483648 characters times 2 would wrap to 0 in 32 bits and pass the
      // check.
      CheckRemaining(FStream, uint64_t(n) * 2);
      std::wstring text(n, L'\0');
      for (auto& c : text) c = static_cast<wchar_t>(FStream.ReadU16());
      SetWideStrProp(instance, prop, text);
      return;
    }
    case vaIdent:
      ReadValue();
      SetEnumProp(instance, prop, ReadStr());
      return;
    default:
      XcReadError("Invalid property value");
  }
}

// Tries in turn a component reference, a plain published property and the defined properties of
// the object the name leads to. A name that none of them takes is an error, not skipped.
void TXcReader::ReadProperty(TPersistent& instance) {
  std::string name = ReadStr();
  // A nested name walks through object properties.
  TPersistent* target = &instance;
  std::string rest = name;
  // For "Font.Name" the first round moves target to the Font object and leaves "Name" in rest. The
  // nested object must already exist, as none is created here; the full name is kept for the
  // messages.
  for (size_t dot; (dot = rest.find('.')) != std::string::npos;) {
    const TPropInfo* prop = GetPropInfo(static_cast<const TPersistent*>(target), rest.substr(0, dot));
    auto* nested = prop && prop->Kind == tkClass ? dynamic_cast<TPersistent*>(GetObjectProp(*target, *prop)) : nullptr;
    if (!nested) throw EReadError("Property %s does not exist", {name});
    target = nested;
    rest = rest.substr(dot + 1);
  }
  const TPropInfo* prop = GetPropInfo(static_cast<const TPersistent*>(target), rest);
  if (prop && prop->Kind == tkClass && prop->Writable() && NextValue() == vaIdent) {
    // A component named by reference.
    ReadValue();
    const std::string reference = ReadStr();
    TComponent* component = XcFindReference(reference, FRoot);
    if (!component) throw EReadError("Error reading %s: component %s not found", {name, reference});
    try {
      SetObjectProp(*target, *prop, component);
    } catch (const EPropertyConvertError& e) {
      throw EReadError("Error reading %s: %s", {name, e.Message()});
    }
    return;
  }
  if (prop && prop->Writable() && prop->Kind != tkClass) {
    try {
      ReadPropValue(*target, *prop);
    } catch (const EPropertyConvertError& e) {
      throw EReadError("Error reading %s: %s", {name, e.Message()});
    }
    return;
  }
  // Passes the name to DefineProperty, which the object calls back for each property it defines. A
  // read inside that callback may overwrite both fields, but an inner search that fails throws, so
  // FFound is still true when the outer check is reached.
  FWantedName = rest;
  FFound = false;
  if (auto* ext = dynamic_cast<TExtensibleInterfacedPersistent*>(target))
    ext->DefineXcProperties(*this);
  else if (auto* agg = dynamic_cast<TAggregatedPersistentEx*>(target))
    agg->DefineXcProperties(*this);
  if (!FFound) throw EReadError("Property %s does not exist", {name});
}

void TXcReader::DefineProperty(const std::string& name, const TXcReaderProc& read, const TXcWriterProc&, bool) {
  if (FFound || CompareText(name, FWantedName) != 0 || !read) return;
  // Set before the read, so that the object's further DefineProperty calls do nothing once the
  // name has been taken.
  FFound = true;
  read(*this);
}

// ---- Component references ----------------------------------------------------------

std::string XcComponentReference(const TComponent* component, const TComponent* root) {
  if (!component || component->Name().empty()) return {};
  if (component == root || component->Owner() == root) return component->Name();
  // With root Form1, a list Images owned by Form2 gives "Form2.Images", while one owned by Form1
  // gives just "Images".
  const TComponent* owner = component->Owner();
  if (owner && !owner->Name().empty()) return owner->Name() + "." + component->Name();
  return component->Name();
}

// Names are tried on root, then among root's components, then among the application's, so root's
// own component wins over a form of the same name. In "Form2.Images" the part before the dot is
// found this way and the rest is looked up only in that owner.
TComponent* XcFindReference(std::string_view reference, TComponent* root) {
  auto named = [](TComponent* c, std::string_view name) { return c && !c->Name().empty() && SameText(c->Name(), name); };
  auto find = [&](std::string_view name) -> TComponent* {
    if (named(root, name)) return root;
    if (root)
      if (TComponent* c = root->FindComponent(name)) return c;
    return Application ? Application->FindComponent(name) : nullptr;
  };
  if (reference.empty()) return nullptr;
  size_t dot = reference.find('.');
  if (dot == std::string_view::npos) return find(reference);
  TComponent* owner = find(reference.substr(0, dot));
  return owner ? owner->FindComponent(reference.substr(dot + 1)) : nullptr;
}
