// Class information and published properties: each persistent class has one
// TClassInfo (its name, its parent's info and its own property table), so
// code can ask "does this class or an ancestor have name X" and find, read
// and set properties by name at run time, as the form translation does.
//
// A class publishes properties with two macros:
//
//   class TLabel : public TComponent {
//     LEXARO_CLASS(TLabel)                    // in the class body
//     ...
//   };
//   LEXARO_CLASS_IMPL(TLabel, TComponent) {   // in the .cpp, with the table
//     props.String("Caption", &TLabel::Caption, &TLabel::SetCaption);
//   }
//
// Getters are member functions, data members or lambdas taking const C&;
// setters are member functions, data members, lambdas taking (C&, value), or
// nullptr for a read-only property. The table is built once, on first use.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"

class TPersistent;

LEXARO_EXCEPTION(EPropertyError, Exception); // unknown or read-only property

// tkSet: a bit mask whose bit k is element k of the property's EnumType.
enum TTypeKind { tkUnknown, tkInteger, tkEnumeration, tkFloat, tkString, tkWString, tkClass, tkSet };

// Names of an enumeration's values, from ordinal 0 up.
struct TEnumInfo {
  std::string TypeName;
  std::vector<std::string> Names;
};
extern const TEnumInfo BooleanInfo; // "False", "True"

// The name of value; empty when it is out of range.
std::string GetEnumName(const TEnumInfo& type, int64_t value);
// The ordinal of name (compared without regard to case); -1 when unknown.
int GetEnumValue(const TEnumInfo& type, std::string_view name);

struct TPropInfo {
  std::string Name;
  TTypeKind Kind = tkUnknown;
  const TEnumInfo* EnumType = nullptr; // tkEnumeration, and the elements of tkSet
  // The pair for the property's kind is set; a missing setter means read-only.
  std::function<int64_t(const TPersistent&)> GetOrd;
  std::function<void(TPersistent&, int64_t)> SetOrd;
  std::function<double(const TPersistent&)> GetFloat;
  std::function<void(TPersistent&, double)> SetFloat;
  std::function<std::string(const TPersistent&)> GetStr;
  std::function<void(TPersistent&, const std::string&)> SetStr;
  std::function<std::wstring(const TPersistent&)> GetWideStr;
  std::function<void(TPersistent&, const std::wstring&)> SetWideStr;
  std::function<TObject*(const TPersistent&)> GetObject;
  std::function<void(TPersistent&, TObject*)> SetObject;

  // Form storage: an ordinal (or set) equal to Default is not written;
  // NoDefault writes it always. Stored, when given, decides whether the
  // property is written at all.
  static constexpr int64_t NoDefault = std::numeric_limits<int64_t>::min();
  int64_t Default = NoDefault;
  std::function<bool(const TPersistent&)> Stored;

  bool Writable() const { return SetOrd || SetFloat || SetStr || SetWideStr || SetObject; }
};

// What a property table line gives back, for its storage rules:
//   props.Integer("Width", ...).Default(50);
//   props.Integer("Color", ...).Stored([](const TColumn& c) { return !c.ParentColor(); });
template <class C>
class TPropDecl {
public:
  explicit TPropDecl(TPropInfo& info) : FInfo(info) {}
  TPropDecl& Default(int64_t value) {
    FInfo.Default = value;
    return *this;
  }
  template <class P>
  TPropDecl& Stored(P predicate) {
    FInfo.Stored = [predicate](const TPersistent& o) { return static_cast<bool>(predicate(static_cast<const C&>(o))); };
    return *this;
  }

private:
  TPropInfo& FInfo;
};

class TClassInfo {
public:
  using TDefine = void (*)(std::vector<TPropInfo>& props);
  TClassInfo(const char* name, const TClassInfo* parent, TDefine define);
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const char* Name() const { return FName; }
  const TClassInfo* Parent() const { return FParent; }
  // This class's own properties, without the inherited ones.
  const std::vector<TPropInfo>& Properties() const { return FProps; }
  // True for this class and its descendants.
  bool InheritsFrom(const TClassInfo& other) const;
  // Whether this class or an ancestor is called name (without regard to case).
  bool InheritsFromName(std::string_view name) const;

private:
  const char* FName;
  const TClassInfo* FParent;
  std::vector<TPropInfo> FProps;
};

// Builds one class's property table; C is the class being described.
template <class C>
class TPropBuilder {
public:
  explicit TPropBuilder(std::vector<TPropInfo>& props) : FProps(props) {}

  template <class G, class S = std::nullptr_t>
  TPropDecl<C> Integer(const char* name, G get, S set = nullptr) {
    TPropInfo& p = Add(name, tkInteger);
    p.GetOrd = [get](const TPersistent& o) { return static_cast<int64_t>(Get(get, o)); };
    if constexpr (!std::is_null_pointer_v<S>) {
      using V = Value<G>;
      p.SetOrd = [set, n = p.Name](TPersistent& o, int64_t v) {
        if constexpr (sizeof(V) < sizeof(int64_t) || std::is_unsigned_v<V>) {
          if (v < static_cast<int64_t>(std::numeric_limits<V>::min()) ||
              (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<V>::max())))
            OutOfRange(n, v);
        }
        Set(set, o, static_cast<V>(v));
      };
    }
    return TPropDecl<C>(p);
  }

  // An enumeration (an enum type or any integer) whose value names are type's.
  template <class G, class S = std::nullptr_t>
  TPropDecl<C> Enum(const char* name, const TEnumInfo& type, G get, S set = nullptr) {
    TPropInfo& p = Add(name, tkEnumeration);
    p.EnumType = &type;
    p.GetOrd = [get](const TPersistent& o) { return static_cast<int64_t>(Get(get, o)); };
    if constexpr (!std::is_null_pointer_v<S>) {
      p.SetOrd = [set, &type, n = p.Name](TPersistent& o, int64_t v) {
        if (v < 0 || v >= static_cast<int64_t>(type.Names.size())) OutOfRange(n, v);
        Set(set, o, static_cast<Value<G>>(v));
      };
    }
    return TPropDecl<C>(p);
  }

  template <class G, class S = std::nullptr_t>
  TPropDecl<C> Boolean(const char* name, G get, S set = nullptr) {
    return Enum(name, BooleanInfo, get, set);
  }

  // A set: bit k of the value is element k of elements.
  template <class G, class S = std::nullptr_t>
  TPropDecl<C> SetOf(const char* name, const TEnumInfo& elements, G get, S set = nullptr) {
    TPropInfo& p = Add(name, tkSet);
    p.EnumType = &elements;
    p.GetOrd = [get](const TPersistent& o) { return static_cast<int64_t>(Get(get, o)); };
    if constexpr (!std::is_null_pointer_v<S>) {
      p.SetOrd = [set, &elements, n = p.Name](TPersistent& o, int64_t v) {
        size_t count = elements.Names.size();
        if (v < 0 || (count < 63 && (static_cast<uint64_t>(v) >> count) != 0)) OutOfRange(n, v);
        Set(set, o, static_cast<Value<G>>(v));
      };
    }
    return TPropDecl<C>(p);
  }

  template <class G, class S = std::nullptr_t>
  TPropDecl<C> Float(const char* name, G get, S set = nullptr) {
    TPropInfo& p = Add(name, tkFloat);
    p.GetFloat = [get](const TPersistent& o) { return static_cast<double>(Get(get, o)); };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetFloat = [set](TPersistent& o, double v) { Set(set, o, static_cast<Value<G>>(v)); };
    return TPropDecl<C>(p);
  }

  // 8-bit text.
  template <class G, class S = std::nullptr_t>
  TPropDecl<C> String(const char* name, G get, S set = nullptr) {
    TPropInfo& p = Add(name, tkString);
    p.GetStr = [get](const TPersistent& o) { return std::string(Get(get, o)); };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetStr = [set](TPersistent& o, const std::string& v) { Set(set, o, v); };
    return TPropDecl<C>(p);
  }

  // UTF-16 text.
  template <class G, class S = std::nullptr_t>
  TPropDecl<C> WideString(const char* name, G get, S set = nullptr) {
    TPropInfo& p = Add(name, tkWString);
    p.GetWideStr = [get](const TPersistent& o) { return std::wstring(Get(get, o)); };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetWideStr = [set](TPersistent& o, const std::wstring& v) { Set(set, o, v); };
    return TPropDecl<C>(p);
  }

  // An object: a string list, a collection or a nested persistent. The
  // getter returns a pointer to the object (T*); a setter takes a T*.
  template <class G, class S = std::nullptr_t>
  TPropDecl<C> Object(const char* name, G get, S set = nullptr) {
    using T = std::remove_pointer_t<Value<G>>;
    static_assert(std::is_base_of_v<TObject, T>, "an object property holds a TObject");
    TPropInfo& p = Add(name, tkClass);
    p.GetObject = [get](const TPersistent& o) -> TObject* { return Get(get, o); };
    if constexpr (!std::is_null_pointer_v<S>) {
      p.SetObject = [set, n = p.Name](TPersistent& o, TObject* v) {
        T* typed = dynamic_cast<T*>(v);
        if (v && !typed) WrongClass(n, v);
        Set(set, o, typed);
      };
    }
    return TPropDecl<C>(p);
  }

private:
  template <class G>
  using Value = std::remove_cvref_t<std::invoke_result_t<G, const C&>>;

  TPropInfo& Add(const char* name, TTypeKind kind) {
    FProps.push_back({});
    FProps.back().Name = name;
    FProps.back().Kind = kind;
    return FProps.back();
  }
  template <class G>
  static decltype(auto) Get(const G& get, const TPersistent& o) {
    return std::invoke(get, static_cast<const C&>(o));
  }
  template <class S, class V>
  static void Set(const S& set, TPersistent& o, V&& v) {
    if constexpr (std::is_member_object_pointer_v<S>)
      std::invoke(set, static_cast<C&>(o)) = std::forward<V>(v);
    else
      std::invoke(set, static_cast<C&>(o), std::forward<V>(v));
  }
  [[noreturn]] static void OutOfRange(const std::string& name, int64_t v) {
    throw EPropertyConvertError("Value %d is out of range for property %s", {v, name});
  }
  [[noreturn]] static void WrongClass(const std::string& name, TObject* v) {
    throw EPropertyConvertError("A %s cannot be assigned to property %s", {v->ClassName(), name});
  }

  std::vector<TPropInfo>& FProps;
};

// In the class body (leaves the access at public).
#define LEXARO_CLASS(Name)                                               \
public:                                                                  \
  static const TClassInfo& StaticClass();                               \
  const TClassInfo& ClassType() const override { return StaticClass(); } \
  const char* ClassName() const noexcept override { return #Name; } \
  static void DefineProperties(TPropBuilder<Name>& props);

// In the .cpp, followed by the body of DefineProperties (may be empty).
#define LEXARO_CLASS_IMPL(Name, Parent)                                                  \
  const TClassInfo& Name::StaticClass() {                                                 \
    static_assert(std::is_base_of_v<Parent, Name>, #Parent " is not a base of " #Name);  \
    static const TClassInfo info(#Name, &Parent::StaticClass(), [](std::vector<TPropInfo>& list) { \
      TPropBuilder<Name> builder(list);                                                   \
      Name::DefineProperties(builder);                                                    \
    });                                                                                   \
    return info;                                                                          \
  }                                                                                       \
  void Name::DefineProperties([[maybe_unused]] TPropBuilder<Name>& props)

// ---- Finding and using properties ------------------------------------------

// Searches the class, then its ancestors; names compare without regard to
// case. Null when there is no such property (or obj is no persistent).
const TPropInfo* GetPropInfo(const TClassInfo& cls, std::string_view name);
const TPropInfo* GetPropInfo(const TPersistent* obj, std::string_view name);
const TPropInfo* GetPropInfo(const TObject* obj, std::string_view name);
// All properties of the class, the oldest ancestor's first; a property
// redefined by a descendant is listed once, as redefined.
std::vector<const TPropInfo*> GetPropList(const TClassInfo& cls);

// Reading or setting a property of another kind raises EPropertyConvertError;
// setting a read-only property raises EPropertyError. The name forms raise
// EPropertyError for an unknown name.
//   Ordinal: tkInteger and tkEnumeration (an ordinal out of the type's range
//   raises EPropertyConvertError). Strings: both string kinds, converted
//   through the system code page where they differ.
int64_t GetOrdProp(const TPersistent& obj, const TPropInfo& prop);
void SetOrdProp(TPersistent& obj, const TPropInfo& prop, int64_t value);
std::string GetEnumProp(const TPersistent& obj, const TPropInfo& prop);
// value is one of the type's names, without regard to case ("true", "alClient").
void SetEnumProp(TPersistent& obj, const TPropInfo& prop, std::string_view value);
double GetFloatProp(const TPersistent& obj, const TPropInfo& prop);
void SetFloatProp(TPersistent& obj, const TPropInfo& prop, double value);
std::string GetStrProp(const TPersistent& obj, const TPropInfo& prop);
void SetStrProp(TPersistent& obj, const TPropInfo& prop, const std::string& value);
std::wstring GetWideStrProp(const TPersistent& obj, const TPropInfo& prop);
void SetWideStrProp(TPersistent& obj, const TPropInfo& prop, const std::wstring& value);
TObject* GetObjectProp(const TPersistent& obj, const TPropInfo& prop);
void SetObjectProp(TPersistent& obj, const TPropInfo& prop, TObject* value);

int64_t GetOrdProp(const TPersistent& obj, std::string_view name);
void SetOrdProp(TPersistent& obj, std::string_view name, int64_t value);
std::string GetEnumProp(const TPersistent& obj, std::string_view name);
void SetEnumProp(TPersistent& obj, std::string_view name, std::string_view value);
double GetFloatProp(const TPersistent& obj, std::string_view name);
void SetFloatProp(TPersistent& obj, std::string_view name, double value);
std::string GetStrProp(const TPersistent& obj, std::string_view name);
void SetStrProp(TPersistent& obj, std::string_view name, const std::string& value);
std::wstring GetWideStrProp(const TPersistent& obj, std::string_view name);
void SetWideStrProp(TPersistent& obj, std::string_view name, const std::wstring& value);
TObject* GetObjectProp(const TPersistent& obj, std::string_view name);
void SetObjectProp(TPersistent& obj, std::string_view name, TObject* value);

// ---- Property paths ----------------------------------------------------------

// A dotted path from a root to a property, as language files name them:
//   "Caption"                    a property of the root
//   "lblTitle.Caption"           a property of a component the root owns
//   "lblTitle.Font.Name"         through an object property
//   "grdColumns.Columns(1).Title" or "grdColumns.Columns.Item(1).Title"
//                                item 1 (from 0) of a collection property
// A segment is taken as a property when the object has one of that name,
// else as an owned component's name. Instance is null when the path names
// nothing (unknown name, index out of range, object missing). A path that
// goes on past an object without published properties (a string list) stops
// at that property and leaves the rest in Rest: "lstItems.Items.Strings"
// gives lstItems, Items and "Strings".
struct TPropPath {
  TPersistent* Instance = nullptr;
  const TPropInfo* Prop = nullptr;
  std::string Rest;
};
TPropPath FindPropPath(TPersistent& root, std::string_view path);
