// Run-time access to published properties: lookup along the class chain,
// kind-checked get and set, and resolution of dotted property paths.
#include "platform/gui/Properties.h"

#include "platform/gui/Collection.h"
#include "platform/gui/Component.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

// Names are indexed by ordinal, so False has to come first.
const TEnumInfo BooleanInfo{"Boolean", {"False", "True"}};

// A value outside the list gives an empty string rather than an error.
std::string GetEnumName(const TEnumInfo& type, int64_t value) {
  if (value < 0 || value >= static_cast<int64_t>(type.Names.size())) return {};
  return type.Names[static_cast<size_t>(value)];
}

// Compares without regard to case; -1 means no such name, which SetEnumProp turns into an error.
int GetEnumValue(const TEnumInfo& type, std::string_view name) {
  for (size_t i = 0; i < type.Names.size(); ++i)
    if (SameText(type.Names[i], name)) return static_cast<int>(i);
  return -1;
}

// ---- Class information -----------------------------------------------------------

TClassInfo::TClassInfo(const char* name, const TClassInfo* parent, TDefine define) : FName(name), FParent(parent) {
  // Fills in this class's own properties; inherited ones are reached through FParent. Lookups hand
  // out pointers into this list, so it must not change afterwards.
  define(FProps);
}

// Compares addresses, so each class needs exactly one TClassInfo. A class counts as inheriting
// from itself.
bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c; c = c->FParent)
    if (c == &other) return true;
  return false;
}

bool TClassInfo::InheritsFromName(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->FParent)
    if (SameText(c->FName, name)) return true;
  return false;
}

// Searches from the class towards its root, so a property declared again in a descendant hides the
// ancestor's. Null means not found.
const TPropInfo* GetPropInfo(const TClassInfo& cls, std::string_view name) {
  for (const TClassInfo* c = &cls; c; c = c->Parent())
    for (const TPropInfo& p : c->Properties())
      if (SameText(p.Name, name)) return &p;
  return nullptr;
}

const TPropInfo* GetPropInfo(const TPersistent* obj, std::string_view name) {
  return obj ? GetPropInfo(obj->ClassType(), name) : nullptr;
}

// A null object, or one that is not a TPersistent, becomes null in the cast and so yields no
// property.
const TPropInfo* GetPropInfo(const TObject* obj, std::string_view name) {
  return GetPropInfo(dynamic_cast<const TPersistent*>(obj), name);
}

// Goes from the root class down. A redeclared property takes over the ancestor's place instead of
// being added: Left and Width, followed by a descendant with Width and Color, give Left, the
// descendant's Width, Color.
std::vector<const TPropInfo*> GetPropList(const TClassInfo& cls) {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = &cls; c; c = c->Parent()) chain.push_back(c);
  std::vector<const TPropInfo*> list;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const TPropInfo& p : (*it)->Properties()) {
      bool redefined = false;
      for (auto& q : list)
        if (SameText(q->Name, p.Name)) {
          q = &p;
          redefined = true;
        }
      if (!redefined) list.push_back(&p);
    }
  }
  return list;
}

// ---- Get and set ------------------------------------------------------------------

namespace {

// The article is part of the text because WrongKind puts it straight into a sentence, as in "is a
// string property, not an ordinal one".
const char* KindName(TTypeKind kind) {
  switch (kind) {
  case tkInteger: return "an integer";
  case tkEnumeration: return "an enumeration";
  case tkFloat: return "a floating-point";
  case tkString:
  case tkWString: return "a string";
  case tkClass: return "an object";
  case tkSet: return "a set";
  default: return "an unknown";
  }
}

// Never returns, so the accessors can call it as a plain guard and use the kind's getter or setter
// right after it.
[[noreturn]] void WrongKind(const TPropInfo& prop, const char* wanted) {
  throw EPropertyConvertError("Property %s is %s property, not %s one", {prop.Name, KindName(prop.Kind), wanted});
}

// Raised when a property has no setter function; that absence is what marks it as read-only.
[[noreturn]] void ReadOnly(const TPropInfo& prop) {
  throw EPropertyError("Property %s is read-only", {prop.Name});
}

// Turns the null of GetPropInfo into an exception for the accessors that take a name. The
// reference points into the class information, not into obj.
const TPropInfo& Find(const TPersistent& obj, std::string_view name) {
  const TPropInfo* p = GetPropInfo(&obj, name);
  if (!p) throw EPropertyError("Property %s does not exist in %s", {name, obj.ClassName()});
  return *p;
}

// These three kinds share the GetOrd and SetOrd functions.
bool IsOrdinal(const TPropInfo& p) {
  return p.Kind == tkInteger || p.Kind == tkEnumeration || p.Kind == tkSet;
}

bool IsString(const TPropInfo& p) {
  return p.Kind == tkString || p.Kind == tkWString;
}

} // namespace

int64_t GetOrdProp(const TPersistent& obj, const TPropInfo& prop) {
  if (!IsOrdinal(prop)) WrongKind(prop, "an ordinal");
  return prop.GetOrd(obj);
}

void SetOrdProp(TPersistent& obj, const TPropInfo& prop, int64_t value) {
  // The kind is checked before the setter, so a property of another kind is reported as such and
  // not as read-only.
  if (!IsOrdinal(prop)) WrongKind(prop, "an ordinal");
  if (!prop.SetOrd) ReadOnly(prop);
  prop.SetOrd(obj, value);
}

std::string GetEnumProp(const TPersistent& obj, const TPropInfo& prop) {
  if (prop.Kind != tkEnumeration) WrongKind(prop, "an enumeration");
  // An ordinal without a name comes back as an empty string.
  return GetEnumName(*prop.EnumType, prop.GetOrd(obj));
}

void SetEnumProp(TPersistent& obj, const TPropInfo& prop, std::string_view value) {
  if (prop.Kind != tkEnumeration) WrongKind(prop, "an enumeration");
  // The name is resolved first, so an unknown one raises a conversion error even on a read-only
  // property; SetOrdProp then makes the read-only check.
  int ordinal = GetEnumValue(*prop.EnumType, value);
  if (ordinal < 0)
    throw EPropertyConvertError("'%s' is not a value of %s for property %s", {value, prop.EnumType->TypeName, prop.Name});
  SetOrdProp(obj, prop, ordinal);
}

double GetFloatProp(const TPersistent& obj, const TPropInfo& prop) {
  if (prop.Kind != tkFloat) WrongKind(prop, "a floating-point");
  return prop.GetFloat(obj);
}

void SetFloatProp(TPersistent& obj, const TPropInfo& prop, double value) {
  if (prop.Kind != tkFloat) WrongKind(prop, "a floating-point");
  if (!prop.SetFloat) ReadOnly(prop);
  prop.SetFloat(obj, value);
}

// Either string kind can be read or written through the narrow and the wide accessors; the text is
// converted only when the property's own kind differs.
std::string GetStrProp(const TPersistent& obj, const TPropInfo& prop) {
  if (!IsString(prop)) WrongKind(prop, "a string");
  return prop.Kind == tkString ? prop.GetStr(obj) : WideToAnsi(prop.GetWideStr(obj));
}

void SetStrProp(TPersistent& obj, const TPropInfo& prop, const std::string& value) {
  if (!IsString(prop)) WrongKind(prop, "a string");
  if (prop.Kind == tkString) {
    if (!prop.SetStr) ReadOnly(prop);
    prop.SetStr(obj, value);
  } else {
    if (!prop.SetWideStr) ReadOnly(prop);
    prop.SetWideStr(obj, AnsiToWide(value));
  }
}

std::wstring GetWideStrProp(const TPersistent& obj, const TPropInfo& prop) {
  if (!IsString(prop)) WrongKind(prop, "a string");
  return prop.Kind == tkWString ? prop.GetWideStr(obj) : AnsiToWide(prop.GetStr(obj));
}

void SetWideStrProp(TPersistent& obj, const TPropInfo& prop, const std::wstring& value) {
  if (!IsString(prop)) WrongKind(prop, "a string");
  if (prop.Kind == tkWString) {
    if (!prop.SetWideStr) ReadOnly(prop);
    prop.SetWideStr(obj, value);
  } else {
    if (!prop.SetStr) ReadOnly(prop);
    prop.SetStr(obj, WideToAnsi(value));
  }
}

TObject* GetObjectProp(const TPersistent& obj, const TPropInfo& prop) {
  if (prop.Kind != tkClass) WrongKind(prop, "an object");
  return prop.GetObject(obj);
}

void SetObjectProp(TPersistent& obj, const TPropInfo& prop, TObject* value) {
  if (prop.Kind != tkClass) WrongKind(prop, "an object");
  if (!prop.SetObject) ReadOnly(prop);
  prop.SetObject(obj, value);
}

// The overloads by name look the property up on each call and raise EPropertyError if it does not
// exist. For repeated access, fetch the TPropInfo once and use the overloads above.
int64_t GetOrdProp(const TPersistent& obj, std::string_view name) { return GetOrdProp(obj, Find(obj, name)); }
void SetOrdProp(TPersistent& obj, std::string_view name, int64_t value) { SetOrdProp(obj, Find(obj, name), value); }
std::string GetEnumProp(const TPersistent& obj, std::string_view name) { return GetEnumProp(obj, Find(obj, name)); }
void SetEnumProp(TPersistent& obj, std::string_view name, std::string_view value) {
  SetEnumProp(obj, Find(obj, name), value);
}
double GetFloatProp(const TPersistent& obj, std::string_view name) { return GetFloatProp(obj, Find(obj, name)); }
void SetFloatProp(TPersistent& obj, std::string_view name, double value) { SetFloatProp(obj, Find(obj, name), value); }
std::string GetStrProp(const TPersistent& obj, std::string_view name) { return GetStrProp(obj, Find(obj, name)); }
void SetStrProp(TPersistent& obj, std::string_view name, const std::string& value) {
  SetStrProp(obj, Find(obj, name), value);
}
std::wstring GetWideStrProp(const TPersistent& obj, std::string_view name) {
  return GetWideStrProp(obj, Find(obj, name));
}
void SetWideStrProp(TPersistent& obj, std::string_view name, const std::wstring& value) {
  SetWideStrProp(obj, Find(obj, name), value);
}
TObject* GetObjectProp(const TPersistent& obj, std::string_view name) { return GetObjectProp(obj, Find(obj, name)); }
void SetObjectProp(TPersistent& obj, std::string_view name, TObject* value) {
  SetObjectProp(obj, Find(obj, name), value);
}

// ---- Paths ----------------------------------------------------------------------

namespace {

// "Columns(12)" gives "Columns" and 12; a segment without a well-formed
// "(digits)" at its end gives index -1 (and the whole text as name).
struct TSegment {
  // A view into the caller's path, which has to outlive the segment.
  std::string_view Name;
  int Index = -1;
  bool Indexed = false; // has parentheses, well-formed or not
};

TSegment ParseSegment(std::string_view s) {
  TSegment seg{s};
  size_t open = s.find('(');
  // The order matters: an empty segment has no parenthesis and returns before back() is evaluated.
  if (open == std::string_view::npos || s.back() != ')') return seg;
  seg.Indexed = true;
  // The name is cut before the digits are checked, so "Columns(x)" gives Columns with Indexed true
  // and index -1, which CollectionItem later rejects.
  seg.Name = s.substr(0, open);
  // For "Columns(12)", open is 7 and the size 11, so 11 - 7 - 2 = 2 characters are taken from
  // position 8.
  std::string_view digits = s.substr(open + 1, s.size() - open - 2);
  // Nine digits make at most 999999999, which still fits an int.
  if (digits.empty() || digits.size() > 9) return seg;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return seg;
    n = n * 10 + (c - '0');
  }
  seg.Index = n;
  return seg;
}

// Removes the first segment from rest and returns it: "A.B.C" gives "A" and leaves "B.C"; the last
// segment leaves rest empty.
std::string_view NextSegment(std::string_view& rest) {
  size_t dot = rest.find('.');
  std::string_view head = rest.substr(0, dot);
  rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  return head;
}

// Gives null for anything but a collection and for an index outside it, including the -1 of a
// malformed one; in FindPropPath that null ends the walk.
TPersistent* CollectionItem(TObject* object, int index) {
  auto* collection = dynamic_cast<TCollection*>(object);
  if (!collection || index < 0 || index >= collection->Count()) return nullptr;
  return collection->Items(index);
}

} // namespace

// Walks one segment per pass, with obj the object reached so far. "Font.Size" moves to the Font
// object, then returns that object with its Size property. A step that leads nowhere sets obj to
// null and gives an empty result.
TPropPath FindPropPath(TPersistent& root, std::string_view path) {
  TPersistent* obj = &root;
  std::string_view rest = path;
  while (obj) {
    // Taken before NextSegment shortens rest, since "A" and "A." both leave it empty. The trailing
    // dot is then caught as an empty head in the next pass.
    bool last = rest.find('.') == std::string_view::npos;
    std::string_view head = NextSegment(rest);
    if (head.empty()) return {};
    TSegment seg = ParseSegment(head);
    const TPropInfo* prop = GetPropInfo(obj, seg.Name);
    if (!prop) {
      // Not a property: an owned component of that name, or nothing.
      auto* component = dynamic_cast<TComponent*>(obj);
      // Only tried with more segments to come, because a path has to end in a property, not in a
      // component.
      obj = (component && !seg.Indexed && !last) ? component->FindComponent(head) : nullptr;
      continue;
    }
    if (seg.Indexed) {
      // "Columns(1)": an item of the collection property.
      if (prop->Kind != tkClass || last) return {};
      obj = CollectionItem(GetObjectProp(*obj, *prop), seg.Index);
      continue;
    }
    if (last) return {obj, prop};
    if (prop->Kind != tkClass) return {};
    TObject* value = GetObjectProp(*obj, *prop);
    if (dynamic_cast<TCollection*>(value)) {
      // "Columns.Item(1)": the name before the parenthesis is not examined.
      std::string_view itemPart = rest;
      // Works on a copy of rest, which is committed only if the segment has parentheses.
      // "Columns.Item(1).Width" continues with "Width" on item 1; without parentheses rest is
      // untouched and the next pass looks the segment up on the collection itself.
      bool itemLast = itemPart.find('.') == std::string_view::npos;
      TSegment item = ParseSegment(NextSegment(itemPart));
      if (item.Indexed) {
        if (itemLast) return {};
        rest = itemPart;
        obj = CollectionItem(value, item.Index);
        continue;
      }
    }
    auto* next = dynamic_cast<TPersistent*>(value);
    // An object that is not a TPersistent has no property information to search, so the walk stops
    // and returns its property with the unresolved remainder. A null value gives an empty result
    // instead.
    if (!next && value) return {obj, prop, std::string(rest)};
    obj = next;
  }
  return {};
}
