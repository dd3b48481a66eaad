// User formatting of Bible text: the "Bible text formatting" toolbar marks
// the text selected in one verse of the active view with a background or
// text colour, bold, italic, or an underline (solid, dashed, dotted) in a
// colour. The marks go to the notes store through the module and every
// view showing that chapter shows them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Component.h"
// The system's ChooseColor macro renames the member ChooseColor below:
// alike in every file only when every file sees the macro first.
#include "platform/gui/Dialogs.h"
#include "platform/gui/Graphics.h"

// "#RRGGBB" (upper-case hexadecimal) of a colour; a negative colour is
// taken as its absolute value.
void ColorToHtmlHex(TColor color, std::string& text);

class TAction;
class TActionList;
class TCbCustomItem;
class TCbDock;
class TCbxColorPalette;
class TCbxLabelItem;
class TCbxSubmenuItem;
class TCbxToolbar;
class TfmBibleView;
class TVolume;

// The five colour buttons.
enum TFormatButton { fbBackColor, fbForeColor, fbUnderline, fbUnderlineDashed, fbUnderlineDotted, FormatButtonCount };

// "The default colour": a button without a colour (stored as 536870911).
constexpr TColor FormatDefaultColor = 0x1FFFFFFF;
// The markup type and value a button's colour gives: the table of the
// formatting buttons; the erase value "_tag_no_value_" for the default colour.
void FormatMarkup(TFormatButton button, TColor color, uint8_t& type, std::string& value);
// The settings key of a button ("fmt.backclr" ...), also the name of its
// last-used list in the notes store.
const char* FormatSettingsKey(TFormatButton button);

// What the formatting needs of the main window.
class IUserFormatHost {
public:
  virtual ~IUserFormatHost() = default;
  virtual TfmBibleView* FormatActiveView() = 0;
  // The main window's current module.
  virtual TVolume* FormatModule() = 0;
  // Every view, so that those showing the same page show the marks.
  virtual void FormatRefreshViews(TfmBibleView& active) = 0;
};

class TUserFormatting : public TComponent {
  LEXARO_CLASS(TUserFormatting)

public:
  // colors: the five buttons' colours as the settings hold them.
  TUserFormatting(TComponent* owner, IUserFormatHost& host, TActionList* actions, TAction* toggle, TCbDock* dock,
                  const int (&colors)[FormatButtonCount]);
  ~TUserFormatting() override;

  TAction* actFmtToggle = nullptr;
  TAction* actFmtColor[FormatButtonCount] = {}; // actFmtBackColor ... actFmtUnderlineDotted
  TAction *actFmtBold = nullptr, *actFmtItalic = nullptr;
  TAction *actFmtBackColorNone = nullptr, *actFmtForeColorNone = nullptr, *actFmtUnderlineNone = nullptr;
  TCbxToolbar* tlbxFmt = nullptr;
  // Per colour button: the button (its arrow opens the drop-down), the
  // predefined and the last-used palettes, "Other color..." and the clear
  // command of the last-used list.
  TCbxSubmenuItem* cmdFmtColor[FormatButtonCount] = {};
  TCbxColorPalette* clrPal[FormatButtonCount] = {};
  TCbxColorPalette* clrPalUsed[FormatButtonCount] = {};
  TCbxLabelItem* lblUsed[FormatButtonCount] = {};
  TAction* actFmtColorOther[FormatButtonCount] = {};
  TAction* actFmtColorClear[FormatButtonCount] = {};
  // The colour dialog, opened on a colour; false on Cancel (tests answer it).
  std::function<bool(TColor& color)> ChooseColor;
  // A drop-down opening: the last-used palette (and its clear command)
  // shown only with colours in the list, the button's colour selected.
  void cmdFmtUnderlinePopup(TFormatButton button);
  // "Other color...": the dialog, then the chosen colour applied and kept
  // as the button's and the predefined palette's.
  void OtherColor(TFormatButton button);

  // A button's current colour (its Tag).
  TColor ButtonColor(TFormatButton button) const;
  // Applies a button with a colour chosen from its palettes (as a palette's
  // change does): the colour becomes the button's and is remembered.
  void ApplyColor(TFormatButton button, TColor color);
  // The command of one of the actions (a colour button, bold, italic, "None").
  void actFormatBibleText(TObject* sender);
  // The user's toggle, or the active view changed (sender null).
  void actFmtToggleExecute(TObject* sender);
  // The dashed and dotted underline buttons stay on the bar only on Windows
  // 2000 and XP (version codes 10 and 11 of Utils::WindowsVersion).
  void ShowUnderlineStyles(int windowsVersion);
  // A button's last-used colours, most recent first.
  std::vector<TColor> LastUsedColors(TFormatButton button) const;
  void ClearLastUsedColors(TFormatButton button);

private:
  void CreateBar(TComponent* owner, TActionList* actions, TCbDock* dock);
  // A palette's colour set by the program, not the user: nothing applied.
  void SetPaletteColor(TCbxColorPalette* palette, TColor color);
  // One markup run over the selection of the active view; false when
  // there was nothing to apply it to, or the store refused it (the user
  // was told).
  bool ApplyMarkup(uint8_t type, const std::string& value);
  void SetButtonColor(TFormatButton button, TColor color, bool remember);

  IUserFormatHost& FHost;
};
