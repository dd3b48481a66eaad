// Three small services of the edit and list controls: one standard edit
// menu (Undo, Cut, Copy, Paste, Delete, Select All) shared by every edit that
// wants it, the exact item search in a string list, and the pixel limit
// that shortens a text until it fits a width.
#pragma once

#include <memory>
#include <string>

#include "controls/XcBase.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/StringList.h"

// The process's one standard edit menu, serving edit for now; with
// updateItems the items follow the edit's state. The menu stays owned by
// the process.
TPopupMenu* StandardEditPopupFor(TWinControl* edit, bool updateItems = true);
// The edit the standard menu serves now (null when it was freed).
TWinControl* StandardEditPopupEdit();

class TXcItemsSearchs {
public:
  // The first index after startIndex (wrapping, startIndex itself last)
  // whose string equals text; -1 when none.
  static int FindExactText(const TStrings& items, const std::string& text, bool caseSensitive, int startIndex);
};

class TXcMaxPixel : public TPersistent {
public:
  explicit TXcMaxPixel(TControl* control);
  ~TXcMaxPixel() override;
  const char* ClassName() const noexcept override { return "TXcMaxPixel"; }
  bool UseControlFont() const { return FUseControlFont; }
  void SetUseControlFont(bool v);
  // Pixels; 0: no limit.
  int Length() const { return FLength; }
  void SetLength(int v);
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* v);
  TNotifyEvent OnChange;
  // Removes characters from the end of text until it fits Length pixels.
  void FitTextToLength(std::string& text, TFont* controlFont);

private:
  bool FUseControlFont = true;
  int FLength = 0;
  std::unique_ptr<TFont> FFont;
  TControl* FControl;
};
