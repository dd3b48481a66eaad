// Translation of a form by its language-file section: every key is a dotted
// path from the root component to a published property ("Caption",
// "lblTitle.Caption", "lblTitle.Font.Name", "cmbVol.Items.Strings",
// "lvList.Columns.Item(2).Caption") and its value is set into that property.
#pragma once

#include <functional>
#include <string>

class TComponent;
class TCustomIniFile;
class TPersistent;

// Applies every key of section to root. Keys that name nothing (unknown
// component or property, collection index out of range, read-only
// property, a component the path only refers to) are skipped, and so are
// values their property cannot take (no name of the enumeration, an integer
// out of range, a component name that is taken or no identifier).
void ApplyLanguageSection(TCustomIniFile& file, const std::string& section, TComponent& root);

// Whether a translator's owner is a root that gets translated: a form, a
// frame, a data module, or a scrolling windowed control of a class named
// "TIWForm" (or descended from one).
bool IsTranslatableRoot(const TComponent& component);

// Paths may also name a windowed control's child controls (found without
// regard to case) that the form does not own. The control layer supplies
// the search; without one only owned components are found.
using TChildControlFinder = std::function<TPersistent*(TPersistent& parent, const std::string& name)>;
void SetChildControlFinder(TChildControlFinder finder);
