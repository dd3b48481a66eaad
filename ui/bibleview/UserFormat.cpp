/*
 * Applies colours, underlines, bold and italic to the text selected in the active Bible view and
 * keeps the colours last used. A click reaches actFormatBibleText, or a chosen colour ApplyColor;
 * FormatMarkup turns button and colour into a markup type and value, and ApplyMarkup stores these
 * in the module and refreshes the views. Button colours change only after the markup was stored.
 * Each colour button's current colour lives in its action's Tag, while a Tag of 1 on the toggle
 * action suppresses applying. The toggle also decides whether the view shows user formatting and
 * which actions are enabled.
 */
#include "ui/bibleview/UserFormat.h"

#include <vector>

#include "commandbars/CbDock.h"
#include "commandbars/CbItem.h"
#include "commandbars/CbToolbar.h"
#include "core/modules/Volume.h"
#include "core/settings/Globals.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "ui/bibleview/BibleView.h"
#include "ui/common/NotesStoreFacade.h"
#include "ui/common/ReaderStore.h"

LEXARO_CLASS_IMPL(TUserFormatting, TComponent) {}

namespace {
// Passed to SetMarkup in place of a colour by the "No ..." actions, and by FormatMarkup for the
// default colour.
const char* const EraseValue = "_tag_no_value_";
constexpr uint8_t mtUnderline = 1, mtBackColor = 2, mtForeColor = 3, mtBold = 4, mtItalic = 5;

// The program's other windows stay disabled while a format is stored, and
// come back whatever happens to the command.
class TOtherWindowsDisabled {
public:
  explicit TOtherWindowsDisabled(TCustomForm* keep) {
    for (int i = 0; i < Screen->FormCount(); ++i) {
      TForm* form = Screen->Forms(i);
      // Forms that are already disabled are not recorded, so the destructor does not enable a
      // window that something else had disabled.
      if (form == keep || !form->Enabled()) continue;
      form->SetEnabled(false);
      FDisabled.push_back(form);
    }
  }
  ~TOtherWindowsDisabled() {
    for (TForm* form : FDisabled) form->SetEnabled(true);
  }

private:
  std::vector<TForm*> FDisabled;
};
} // namespace

// One key names both the setting that holds a button's colour and its list of recent values. The
// array is indexed by the enumerator, so its order must match TFormatButton, as must the names and
// captions in the constructor.
const char* FormatSettingsKey(TFormatButton button) {
  static const char* const keys[FormatButtonCount] = {"fmt.backclr", "fmt.foreclr", "fmt.uclr", "fmt.udashedclr",
                                                      "fmt.udottedclr"};
  return keys[button];
}

// The three underline styles share one type and differ only in the value: 0x0000FF gives "2px
// solid #FF0000" for fbUnderline and "3px dotted #FF0000" for fbUnderlineDotted. The two plain
// colour buttons get the bare hex text.
void FormatMarkup(TFormatButton button, TColor color, uint8_t& type, std::string& value) {
  type = button == fbBackColor ? mtBackColor : button == fbForeColor ? mtForeColor : mtUnderline;
  // Tested before the conversion, which would otherwise turn the default marker into an ordinary
  // hex colour.
  if (color == FormatDefaultColor) {
    value = EraseValue;
    return;
  }
  std::string hex;
  ColorToHtmlHex(color, hex);
  switch (button) {
  case fbUnderline: value = "2px solid " + hex; break;
  case fbUnderlineDashed: value = "2px dashed " + hex; break;
  case fbUnderlineDotted: value = "3px dotted " + hex; break;
  default: value = hex; break;
  }
}

TUserFormatting::TUserFormatting(TComponent* owner, IUserFormatHost& host, TActionList* actions, TAction* toggle,
                                 TCbDock* dock, const int (&colors)[FormatButtonCount])
    : TComponent(owner), FHost(host) {
  SetName("UserFormatting");
  const auto newAction = [&](const std::string& name, const std::string& caption) {
    auto* action = new TAction(owner);
    action->SetName(name);
    action->SetCaption(caption);
    action->SetHint(caption);
    action->SetActionList(actions);
    action->OnExecute = [this](TObject* s) { actFormatBibleText(s); };
    return action;
  };
  actFmtToggle = toggle ? toggle : newAction("actFmtToggle", "Formatting");
  actFmtToggle->SetAutoCheck(true);
  actFmtToggle->SetChecked(true);
  // Replaces the handler on a toggle passed in as well as the one newAction has just set.
  actFmtToggle->OnExecute = [this](TObject* s) { actFmtToggleExecute(s); };
  const char* const names[FormatButtonCount] = {"actFmtBackColor", "actFmtForeColor", "actFmtUnderline",
                                                "actFmtUnderlineDashed", "actFmtUnderlineDotted"};
  const char* const captions[FormatButtonCount] = {"Background color", "Text color", "Underline",
                                                   "Dashed underline", "Dotted underline"};
  for (int b = 0; b < FormatButtonCount; ++b) {
    actFmtColor[b] = newAction(names[b], captions[b]);
    actFmtColor[b]->SetTag(colors[b]);
  }
  actFmtBold = newAction("actFmtBold", "Bold");
  actFmtItalic = newAction("actFmtItalic", "Italic");
  actFmtBackColorNone = newAction("actFmtBackColorNone", "No background color");
  actFmtForeColorNone = newAction("actFmtForeColorNone", "No text color");
  actFmtUnderlineNone = newAction("actFmtUnderlineNone", "No underline");

  CreateBar(owner, actions, dock);
}

TUserFormatting::~TUserFormatting() = default;

TColor TUserFormatting::ButtonColor(TFormatButton button) const {
  return static_cast<TColor>(actFmtColor[button]->Tag());
}

// The colour goes to the action and the settings in any case; the recent list takes it only when
// remember is set, and never the default colour.
void TUserFormatting::SetButtonColor(TFormatButton button, TColor color, bool remember) {
  actFmtColor[button]->SetTag(color);
  if (TIniFile* ini = ConfigIni()) ini->WriteInteger("general", FormatSettingsKey(button), color);
  if (remember && color != FormatDefaultColor) ui::PushRecentValue(FormatSettingsKey(button), std::to_string(color));
  // The button's strip shows its colour.
  if (tlbxFmt) tlbxFmt->Invalidate();
}

// Returns true only when the markup was stored, which callers use to decide whether to change a
// button's colour. Without a view, a module, a single-type view or a selection within a verse, it
// returns false and stores nothing.
bool TUserFormatting::ApplyMarkup(uint8_t type, const std::string& value) {
  TfmBibleView* view = FHost.FormatActiveView();
  TVolume* module = FHost.FormatModule();
  if (!view || !module || view->ViewType() != vtSingle) return false;
  Application->ProcessMessages();
  // Two pairs of positions: start and length address the text for SetMarkup, while displayStart
  // and displayLength serve only to put the view's selection back.
  int verse = 0, start = 0, displayLength = 0, displayStart = 0, length = 0;
  if (!view->GetSelectionInVerse(verse, start, displayLength, displayStart, length)) return false;
  {
    // Lives in its own block so that the other windows are enabled again before the views are
    // refreshed; an error message still appears while they are disabled.
    TOtherWindowsDisabled disabled(GetParentForm(view));
    try {
      // The last argument is an end position, not a length: start 12 and length 5 pass 17.
      module->SetMarkup(verse, start, type, value, start + length);
    } catch (const std::exception& e) {
      // A store that cannot be written is told, not reported as a crash;
      // the selection and the page stay as they were.
      Application->MessageBox(ui::NotesDatabaseIsReadOnly() ? LangMessage("rc_msg_generic_failRO") : e.what(),
                              LangMessage("rc_app_message_title"), MB_OK | MB_ICONERROR);
      view->SetViewSelection(displayStart, displayLength);
      return false;
    }
  }
  FHost.FormatRefreshViews(*view);
  // Done after the refresh, with the display positions read before it, so that the same text ends
  // up selected.
  view->SetViewSelection(displayStart, displayLength);
  return true;
}

void TUserFormatting::actFormatBibleText(TObject* sender) {
  // The program itself setting a palette's colour applies nothing.
  if (actFmtToggle->Tag() == 1) return;
  uint8_t type = 0;
  std::string value;
  if (sender == actFmtBold || sender == actFmtItalic) {
    ApplyMarkup(sender == actFmtBold ? mtBold : mtItalic, "");
    return;
  }
  if (sender == actFmtBackColorNone || sender == actFmtForeColorNone) {
    const TFormatButton button = sender == actFmtBackColorNone ? fbBackColor : fbForeColor;
    // The button and its palette go back to the default only if the erasing was stored. Passing
    // false keeps this out of the recent colours.
    if (ApplyMarkup(button == fbBackColor ? mtBackColor : mtForeColor, EraseValue)) {
      SetButtonColor(button, FormatDefaultColor, false);
      SetPaletteColor(clrPal[button], FormatDefaultColor);
    }
    return;
  }
  if (sender == actFmtUnderlineNone) {
    // Solid, dashed and dotted underlines alike.
    ApplyMarkup(mtUnderline, EraseValue);
    return;
  }
  for (int b = 0; b < FormatButtonCount; ++b) {
    if (sender != actFmtColor[b]) continue;
    const auto button = static_cast<TFormatButton>(b);
    FormatMarkup(button, ButtonColor(button), type, value);
    // The colour itself stays the same; the call is made to write it to the settings and the
    // recent list.
    if (ApplyMarkup(type, value)) SetButtonColor(button, ButtonColor(button), true);
    return;
  }
}

// Unlike a click on the button, this takes the colour from the caller, and the button adopts it
// only once the markup is stored. The default colour erases the markup of that type.
void TUserFormatting::ApplyColor(TFormatButton button, TColor color) {
  if (actFmtToggle->Tag() == 1) return;
  uint8_t type = 0;
  std::string value;
  FormatMarkup(button, color, type, value);
  if (ApplyMarkup(type, value)) SetButtonColor(button, color, true);
}

void TUserFormatting::actFmtToggleExecute(TObject* sender) {
  TfmBibleView* view = FHost.FormatActiveView();
  // A null sender skips this step, so only the enabled states below are brought up to date and the
  // view is left as it is.
  if (sender && view && view->ShowUserFormatting() != actFmtToggle->Checked()) {
    view->SetShowUserFormatting(actFmtToggle->Checked());
    view->RefreshPage();
  }
  // The same view condition as in ApplyMarkup, which would refuse the other view types.
  const bool enabled = actFmtToggle->Checked() && view && view->ViewType() == vtSingle;
  for (TAction* a : actFmtColor) a->SetEnabled(enabled);
  actFmtBold->SetEnabled(enabled);
  actFmtItalic->SetEnabled(enabled);
}

std::vector<TColor> TUserFormatting::LastUsedColors(TFormatButton button) const {
  std::vector<TColor> colors;
  for (const std::string& v : ui::RecentValues(FormatSettingsKey(button))) {
    try {
      // Reads back the decimal text written by SetButtonColor. stol throws when no number starts
      // the text or it is out of range, but "12x" still yields 12.
      colors.push_back(static_cast<TColor>(std::stol(v)));
    } catch (const std::exception&) {
      // A damaged entry is left out of the palette.
    }
  }
  return colors;
}

void TUserFormatting::ClearLastUsedColors(TFormatButton button) {
  if (Application->MessageBox(LangMessage("rc_msg_clear_used_colors"), LangMessage("rc_app_message_title"),
                              MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  // Only the recent list goes; the button's current colour and its setting remain.
  ui::DeleteRecentValues(FormatSettingsKey(button));
}

// Writes the lowest byte first, so 0x204080 becomes "#804020". A negative colour is converted by
// its magnitude, -1 giving "#010000"; widening to 64 bits before negating avoids overflow for the
// smallest 32-bit value.
void ColorToHtmlHex(TColor color, std::string& text) {
  const uint32_t c = color < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(color)) : static_cast<uint32_t>(color);
  static const char digits[] = "0123456789ABCDEF";
  text = "#";
  for (int shift : {0, 8, 16}) {
    const uint32_t byte = (c >> shift) & 0xFF;
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
}
