// User formatting of Bible text: the "Bible text formatting" toolbar marks
// the text selected in one verse of the active view with a background or
// text colour, bold, italic, or an underline (solid, dashed, dotted) in a
// colour. The marks go to the notes store through the module and every
// view showing that chapter shows them.
#pragma once

#include <string>

#include "platform/gui/Component.h"
#include "platform/gui/Graphics.h"

class TAction;
class TActionList;
class TCbDock;
class TCbToolbar;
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
  TCbToolbar* tlbxFmt = nullptr;

  // A button's current colour (its Tag).
  TColor ButtonColor(TFormatButton button) const;
  // Applies a button with a colour chosen from its palettes (as a palette's
  // change does): the colour becomes the button's and is remembered.
  void ApplyColor(TFormatButton button, TColor color);
  // The command of one of the actions (a colour button, bold, italic, "None").
  void actFormatBibleText(TObject* sender);
  // The user's toggle, or the active view changed (sender null).
  void actFmtToggleExecute(TObject* sender);
  // A button's last-used colours, most recent first.
  std::vector<TColor> LastUsedColors(TFormatButton button) const;
  void ClearLastUsedColors(TFormatButton button);

private:
  // One markup run over the selection of the active view; false when
  // there was nothing to apply it to, or the store refused it (the user
  // was told).
  bool ApplyMarkup(uint8_t type, const std::string& value);
  void SetButtonColor(TFormatButton button, TColor color, bool remember);

  IUserFormatHost& FHost;
};
