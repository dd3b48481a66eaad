// What the module tabs of a Bible view show: the hint of a module's tab
// (its description, its Alt key, its testaments, the default mark) and the
// colours a tab can carry.
#pragma once

#include <functional>
#include <string>

#include "platform/gui/Graphics.h"

class TVolume;

// Colour indexes 0..7 of a tab; 8 (and any other value) means none.
constexpr int ModuleTabColorCount = 8;
TColor ModuleTabColor(int index); // clNone outside 0..7

// The hint of the tab of the index-th module (0-based): the first nine name
// their Alt key. PlainHint leaves out the default mark. message gives the
// texts of the current language (LangMessage when none is given).
using TMessageLookup = std::function<std::string(const std::string& key)>;
// The module's description is kept whole in any script.
std::wstring ModuleTabPlainHint(const TVolume& module, int index, const TMessageLookup& message = nullptr);
std::wstring ModuleTabHint(const TVolume& module, int index, bool isDefault, const TMessageLookup& message = nullptr);
// The mark of the default module's tab, which ends its hint.
std::wstring ModuleTabDefaultMark(const TMessageLookup& message = nullptr);
