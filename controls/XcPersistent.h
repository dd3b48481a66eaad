// The base of the data-provider framework: persistent objects handed around
// through interfaces, counting their references, and extended at run time by
// extension objects that add interfaces and stored properties; the classes
// that may be stored, and the writer and reader that store them as lists of
// named properties in a byte stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/XcInterfaces.h"
#include "platform/gui/Component.h"
#include "platform/rtl/Streams.h"

// The library's exception for failures callers may catch.
LEXARO_EXCEPTION(EXcException, Exception);
// An object destroyed while references to it are still held.
LEXARO_EXCEPTION(EInvalidPointer, Exception);
// A stored class name that is not registered.
LEXARO_EXCEPTION(EClassNotFound, Exception);

class TAggregatedPersistentEx;
class TExtensibleInterfacedPersistent;
class TXcBaseDataItem;
class TXcBaseDataItems;
class TXcFiler;
class TXcReader;
class TXcWriter;
struct IXcDataItems;
struct IXcDataItem;

// Runs obj's after-construction step; every framework object is made
// through it (an extension registers with its host there, an extensible
// object prepares its extensions and gives up its construction reference).
template <class T, class... A>
T* XcNew(A&&... args) {
  T* obj = new T(std::forward<A>(args)...);
  try {
    obj->AfterConstruction();
  } catch (...) {
    obj->AbandonConstruction();
    throw;
  }
  return obj;
}

// A class as the stream and the consumer know it: its class information and
// how to make an object of it for a host (extensions), an owning list
// (items) or a parent item (item lists).
struct TXcClass {
  const TClassInfo* Info = nullptr;
  std::function<TAggregatedPersistentEx*(TExtensibleInterfacedPersistent* host)> NewExtension;
  std::function<TXcBaseDataItem*(IXcDataItems* owner)> NewItem;
  std::function<TXcBaseDataItems*(IXcDataItem* parent)> NewList;
  const char* Name() const { return Info->Name(); }
  bool InheritsFrom(const TClassInfo& cls) const { return Info->InheritsFrom(cls); }
};

// The class of an extension type T (one object per type).
template <class T>
const TXcClass& XcExtensionClass() {
  static const TXcClass cls{&T::StaticClass(), [](TExtensibleInterfacedPersistent* host) -> TAggregatedPersistentEx* {
                              return XcNew<T>(host);
                            }, nullptr, nullptr};
  return cls;
}

// The class registry: only registered classes are written and read.
// Registering a name again replaces its entry.
void RegisterXcClass(const TXcClass& cls);
void UnregisterXcClass(const char* name);
// Null when name (without regard to case) is not registered.
const TXcClass* FindXcClass(std::string_view name);
// EClassNotFound "Class %s not found".
const TXcClass& GetXcClass(std::string_view name);
// The framework's thirteen classes, in their order of registration.
void RegisterXcDataClasses();

class TExtensibleInterfacedPersistent : public TPersistent, public IUnknown {
  LEXARO_CLASS(TExtensibleInterfacedPersistent)

public:
  TExtensibleInterfacedPersistent();
  ~TExtensibleInterfacedPersistent() override;
  TExtensibleInterfacedPersistent(const TExtensibleInterfacedPersistent&) = delete;
  TExtensibleInterfacedPersistent& operator=(const TExtensibleInterfacedPersistent&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // The IUnknown that names this object.
  IUnknown* Unknown() { return static_cast<IUnknown*>(this); }
  // The object's own interfaces, then those of its extensions from the last
  // registered to the first; obj receives a counted reference.
  virtual bool LookupInterface(REFIID iid, void** obj);
  // Subclasses create their standard extensions here.
  virtual void PrepareExtensions() {}
  // An extension is stored when its class is registered.
  virtual bool IsStreamedExtension(TAggregatedPersistentEx* extension);

  // EXcException "Implementation of that class already exists" when an
  // extension of the same class or a descendant is present.
  void AddExtension(TAggregatedPersistentEx* extension);
  // Destroys the extension when present.
  void RemoveExtension(TAggregatedPersistentEx* extension);
  // The highest index whose extension is of cls or a descendant; -1 when none.
  int IndexOfExtensionClass(const TClassInfo& cls) const;
  void ClearExtensions();
  int ExtensionCount() const { return static_cast<int>(FExtensions.size()); }
  // Null for an entry being removed.
  TAggregatedPersistentEx* Extensions(int index) const { return FExtensions.at(static_cast<size_t>(index)); }
  // Takes the extension out of the list without destroying it.
  void DetachExtension(TAggregatedPersistentEx* extension);

  // Counts without ever destroying the object.
  void HoldReference() { ++FRefCount; }
  void ReleaseHold() { --FRefCount; }
  long RefCount() const { return FRefCount; }

  virtual void AfterConstruction();
  // EInvalidPointer when references are still held.
  virtual void BeforeDestruction();
  // The stored properties beyond the published ones ("Extensions").
  virtual void DefineXcProperties(TXcFiler& filer);
  // XcNew's clean-up when the after-construction step failed.
  void AbandonConstruction();

  // Destroys obj (BeforeDestruction, then the destructor).
  static void Free(TExtensibleInterfacedPersistent* obj);

protected:
  // The plain counting of Part of AddRef / Release, for subclasses that
  // wrap it.
  ULONG CountedAddRef();
  ULONG CountedRelease();

private:
  void WriteExtensions(TXcWriter& writer);
  void ReadExtensions(TXcReader& reader);
  std::vector<TAggregatedPersistentEx*> FExtensions;
  std::atomic<long> FRefCount{1};
};

// HoldReference / ReleaseHold around a piece of work (a read).
class TXcHold {
public:
  explicit TXcHold(TExtensibleInterfacedPersistent* obj) : FObj(obj) { obj->HoldReference(); }
  ~TXcHold() { FObj->ReleaseHold(); }
  TXcHold(const TXcHold&) = delete;
  TXcHold& operator=(const TXcHold&) = delete;

private:
  TExtensibleInterfacedPersistent* FObj;
};

// Forwards IUnknown of a class that adds interfaces to its base's.
#define XC_FORWARD_IUNKNOWN(Base)                                                                          \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override { return Base::QueryInterface(iid, obj); } \
  ULONG STDMETHODCALLTYPE AddRef() override { return Base::AddRef(); }                                    \
  ULONG STDMETHODCALLTYPE Release() override { return Base::Release(); }

// An object aggregated into another (its outer object), whose lifetime and
// identity it shares: its IUnknown goes to the outer object.
class TAggregatedPersistent : public TPersistent, public IUnknown {
  LEXARO_CLASS(TAggregatedPersistent)

public:
  explicit TAggregatedPersistent(IUnknown* outer) : FOuter(outer) {}
  TAggregatedPersistent(const TAggregatedPersistent&) = delete;
  TAggregatedPersistent& operator=(const TAggregatedPersistent&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // Its own interfaces only.
  virtual bool LookupInterface(REFIID iid, void** obj);
  IUnknown* OuterObject() const { return FOuter; }
  IUnknown* Unknown() { return static_cast<IUnknown*>(this); }

  virtual void AfterConstruction() {}
  void AbandonConstruction() { delete this; }

private:
  IUnknown* FOuter; // not counted
};

// An extension of an extensible object (its host), which owns it.
class TAggregatedPersistentEx : public TAggregatedPersistent {
  LEXARO_CLASS(TAggregatedPersistentEx)

public:
  explicit TAggregatedPersistentEx(TExtensibleInterfacedPersistent* host);
  // Leaves the host's list (without destroying anything else).
  ~TAggregatedPersistentEx() override;
  TExtensibleInterfacedPersistent* HostObject() const { return FHost; }
  // Registers with the host.
  void AfterConstruction() override;
  // The published and defined properties of an extension are stored with it.
  virtual void DefineXcProperties(TXcFiler&) {}

private:
  TExtensibleInterfacedPersistent* FHost; // not counted
};

// ---- Storing ---------------------------------------------------------------

// The tags of stored values.
enum TXcValueType : uint8_t {
  vaNull = 0,       // end of a list
  vaList = 1,       // a list begins
  vaInt = 2,        // 64-bit integer
  vaString = 3,     // 8-bit text
  vaWString = 4,    // UTF-16 text
  vaFalse = 5,
  vaTrue = 6,
  vaFloat = 7,      // IEEE double
  vaIdent = 8,      // an enumeration's value name
  vaCollection = 9, // a collection of lists
};

using TXcReaderProc = std::function<void(TXcReader&)>;
using TXcWriterProc = std::function<void(TXcWriter&)>;

// What the writer and the reader share: the defined properties of an object.
class TXcFiler {
public:
  virtual ~TXcFiler() = default;
  // A property beyond the published ones; the writer writes it when
  // hasData, the reader reads it when its name comes.
  virtual void DefineProperty(const std::string& name, const TXcReaderProc& read, const TXcWriterProc& write,
                              bool hasData) = 0;
};

class TXcWriter : public TPersistent, public TXcFiler {
  LEXARO_CLASS(TXcWriter)

public:
  explicit TXcWriter(TStream& stream) : FStream(stream) {}

  void WriteValue(TXcValueType value) { FStream.WriteU8(value); }
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  void WriteCollection() { WriteValue(vaCollection); }
  // The name as the property-path prefix followed by name.
  void WritePropName(const std::string& name);
  // A bare name (1 to 255 characters), without tag.
  void WriteStr(const std::string& text);
  void WriteString(const std::string& text);
  void WriteWideString(const std::wstring& text);
  void WriteInteger(int64_t value);
  void WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }
  void WriteFloat(double value);
  void WriteIdent(const std::string& ident);
  // The published properties, then the defined ones. Object properties are
  // written as nested names ("Font.Name"); a reference to a component (an
  // image list) is written as its name (XcComponentReference), and not at
  // all when the component has no name.
  void WriteProperties(TPersistent& instance);
  // The component whose own components are named without their owner.
  TComponent* Root() const { return FRoot; }
  void SetRoot(TComponent* v) { FRoot = v; }

  void DefineProperty(const std::string& name, const TXcReaderProc& read, const TXcWriterProc& write,
                      bool hasData) override;

  TPersistent* RootAncestor() const { return FRootAncestor; }
  void SetRootAncestor(TPersistent* v) { FRootAncestor = v; }

protected:
  friend class TXcPropPathScope;
  std::string FPropPath;

private:
  void WritePublished(TPersistent& instance);
  TStream& FStream;
  TPersistent* FRootAncestor = nullptr;
  TComponent* FRoot = nullptr;
};

// The writer with its property-path prefix open to the framework, which
// writes nested lists with plain property names.
class THackWriter : public TXcWriter {
  LEXARO_CLASS(THackWriter)

public:
  using TXcWriter::TXcWriter;
  std::string GetPropPath() const { return FPropPath; }
  // Stores value only when it differs.
  void SetPropPath(const std::string& value);
  // The prefix, found beside the published RootAncestor;
  // EXcException "internal error" when that property is missing.
  std::string& PropPathField();
};

// Clears a writer's path prefix and puts it back when it goes.
class TXcPropPathScope {
public:
  explicit TXcPropPathScope(TXcWriter& writer) : FWriter(writer), FSaved(std::move(writer.FPropPath)) {
    writer.FPropPath.clear();
  }
  ~TXcPropPathScope() { FWriter.FPropPath = std::move(FSaved); }
  TXcPropPathScope(const TXcPropPathScope&) = delete;
  TXcPropPathScope& operator=(const TXcPropPathScope&) = delete;

private:
  TXcWriter& FWriter;
  std::string FSaved;
};

// Reads what TXcWriter wrote. A damaged or cut stream raises EReadError.
class TXcReader : public TXcFiler {
public:
  explicit TXcReader(TStream& stream) : FStream(stream) {}

  TXcValueType ReadValue();
  // The next byte, not consumed (a name's length where a name comes).
  TXcValueType NextValue();
  bool EndOfList() { return NextValue() == vaNull; }
  // EReadError "Invalid property value" for another tag.
  void ReadListBegin();
  void ReadListEnd();
  std::string ReadStr();
  std::string ReadString();
  int64_t ReadInteger();
  // Properties by name until the end of the list (which is not consumed).
  void ReadProperties(TPersistent& instance);
  void ReadProperty(TPersistent& instance);
  // Where stored component names are looked up (XcFindReference).
  TComponent* Root() const { return FRoot; }
  void SetRoot(TComponent* v) { FRoot = v; }

  void DefineProperty(const std::string& name, const TXcReaderProc& read, const TXcWriterProc& write,
                      bool hasData) override;

  // Collections read inside one another (item lists within items, and so
  // on) recurse on the stack: a stream nesting them deeper than this raises
  // EReadError "Collections nested too deeply" before the stack runs out.
  static constexpr int MaxCollectionNesting = 128;
  void EnterCollection();
  void LeaveCollection() { --FNesting; }

private:
  void ReadPropValue(TPersistent& instance, const TPropInfo& prop);
  void SkipValue();
  TStream& FStream;
  TComponent* FRoot = nullptr;
  std::string FWantedName;
  bool FFound = false;
  int FNesting = 0;
};

// How a reference to component is stored for root: its name when root owns
// it (or it is root), "Owner.Name" when another named component owns it; empty
// when it cannot be found again by name (it has none).
std::string XcComponentReference(const TComponent* component, const TComponent* root);
// The component a stored reference names: root itself or one of its
// components, else one of the application's (a form) or one of theirs
// ("Form.Name"); null when none answers.
TComponent* XcFindReference(std::string_view reference, TComponent* root);

// The framework's stream errors.
[[noreturn]] void XcReadError(const char* message);

// A stored collection of objects, each a list of "ClassName", its class
// name and its properties, written with plain property names.
void XcWriteClassEntries(TXcWriter& writer, const std::vector<TPersistent*>& objects);
// Reads such a collection: for each entry, target gives the object of the
// stored class (base is the class it must descend from: EReadError "Invalid
// class type" otherwise), whose properties are read into it.
void XcReadClassEntries(TXcReader& reader, const TClassInfo& base,
                        const std::function<TPersistent*(const TXcClass& cls)>& target);
