// Resolving dotted property paths against components, collections, string
// lists and nested objects, and setting each kind of property.
#include "core/lang/FormTranslation.h"

#include <cstdlib>

#include "core/lang/QuotedValue.h"
#include "platform/gui/Collection.h"
#include "platform/gui/Component.h"
#include "platform/gui/Properties.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace {

TChildControlFinder ChildFinder;

struct TKey {
  TCustomIniFile& File;
  const std::string& Section;
  const std::string& Name;
};

void SplitFirst(const std::string& path, std::string& head, std::string& rest) {
  size_t dot = path.find('.');
  head = path.substr(0, dot);
  rest = dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

void ApplyProperty(TPersistent& obj, const TPropInfo& prop, const std::string& subPath, const TKey& key);

// Only properties: the path continues inside an object or collection item.
void ApplyPropertyPath(TPersistent& obj, const std::string& path, const TKey& key) {
  std::string head, rest;
  SplitFirst(path, head, rest);
  if (head.empty()) return;
  if (const TPropInfo* prop = GetPropInfo(&obj, head)) ApplyProperty(obj, *prop, rest, key);
}

// From a component: its property, else an owned component, else a child control.
void ApplyPath(TPersistent& obj, const std::string& path, const TKey& key) {
  std::string head, rest;
  SplitFirst(path, head, rest);
  if (head.empty()) return;
  if (const TPropInfo* prop = GetPropInfo(&obj, head)) {
    ApplyProperty(obj, *prop, rest, key);
    return;
  }
  if (auto* component = dynamic_cast<TComponent*>(&obj)) {
    if (TComponent* owned = component->FindComponent(head)) {
      ApplyPath(*owned, rest, key);
      return;
    }
  }
  if (ChildFinder) {
    if (TPersistent* child = ChildFinder(obj, head)) ApplyPath(*child, rest, key);
  }
}

// "Item(2)" or "(2)": the index between the parentheses; -1 when there is
// no valid one. The text before "(" is not examined.
int CollectionIndex(const std::string& part) {
  size_t open = part.find('(');
  if (open == std::string::npos) return -1;
  size_t close = part.find(')', open + 1);
  if (close == std::string::npos) return -1;
  int index;
  if (!TryStrToInt(Trim(part.substr(open + 1, close - open - 1)), index) || index < 0) return -1;
  return index;
}

void ApplyObject(TPersistent& holder, TObject* target, const std::string& subPath, const TKey& key) {
  if (!target) return;
  if (auto* strings = dynamic_cast<TStrings*>(target)) {
    if (subPath != "Strings") return;
    // Parsed apart so that the list keeps its own delimiter settings.
    TStringList items;
    items.Delimiter = ',';
    items.QuoteChar = '\'';
    items.SetDelimitedText(key.File.ReadString(key.Section, key.Name, ""));
    strings->BeginUpdate();
    try {
      strings->Clear();
      strings->AddStrings(items);
    } catch (...) {
      strings->EndUpdate();
      throw;
    }
    strings->EndUpdate();
    return;
  }
  if (auto* collection = dynamic_cast<TCollection*>(target)) {
    std::string part, rest;
    SplitFirst(subPath, part, rest);
    int index = CollectionIndex(part);
    if (index < 0 || index >= collection->Count()) return;
    ApplyPropertyPath(*collection->Items(index), rest, key);
    return;
  }
  // A component is reached only as a part of the object holding it (a
  // sub-component it owns). Any other is a reference to a component outside
  // the path - the translator's manager, a menu of the form - and a language
  // file must not change it: through the manager it could switch languages
  // in the middle of a translation.
  if (auto* component = dynamic_cast<TComponent*>(target)) {
    if (component->Owner() != &holder) return;
  }
  if (auto* persistent = dynamic_cast<TPersistent*>(target)) ApplyPropertyPath(*persistent, subPath, key);
}

void ApplyProperty(TPersistent& obj, const TPropInfo& prop, const std::string& subPath, const TKey& key) {
  if (prop.Kind == tkClass) {
    if (prop.GetObject) ApplyObject(obj, GetObjectProp(obj, prop), subPath, key);
    return;
  }
  // A simple value has no parts: a longer path names nothing. A read-only
  // property cannot take a text either.
  if (!subPath.empty() || !prop.Writable()) return;
  switch (prop.Kind) {
  case tkInteger:
    SetOrdProp(obj, prop, key.File.ReadInteger(key.Section, key.Name, 0));
    break;
  case tkEnumeration:
    SetEnumProp(obj, prop, key.File.ReadString(key.Section, key.Name, ""));
    break;
  case tkFloat:
    SetFloatProp(obj, prop, key.File.ReadFloat(key.Section, key.Name, 0));
    break;
  case tkString:
  case tkWString:
    SetStrProp(obj, prop, UnquoteValue(key.File.ReadString(key.Section, key.Name, "")));
    break;
  default:
    break;
  }
}

} // namespace

void ApplyLanguageSection(TCustomIniFile& file, const std::string& section, TComponent& root) {
  TStringList keys;
  file.ReadSection(section, keys);
  for (int i = 0; i < keys.Count(); ++i) {
    const std::string name = keys.Strings(i);
    // The file is the user's to edit: a value its property cannot take
    // leaves that property as it is, and the other keys still apply.
    try {
      ApplyPath(root, name, TKey{file, section, name});
    } catch (const EPropertyConvertError&) {
    } catch (const EComponentError&) {
    }
  }
}

bool IsTranslatableRoot(const TComponent& component) {
  const TClassInfo& cls = component.ClassType();
  for (const char* root : {"TCustomForm", "TForm", "TCustomFrame", "TFrame", "TDataModule"})
    if (cls.InheritsFromName(root)) return true;
  return cls.InheritsFromName("TScrollingWinControl") && cls.InheritsFromName("TIWForm");
}

void SetChildControlFinder(TChildControlFinder finder) { ChildFinder = std::move(finder); }
