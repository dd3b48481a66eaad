// The preferences dialog.
#include "ui/dialogs/Preferences.h"

#include "platform/gui/Win.h"

#include <algorithm>

#include "controls/XcArrow.h"
#include "controls/XcSpinEdit.h"
#include "controls/XcColorButton.h"
#include "controls/XcFontCombo.h"
#include "core/lang/LangManager.h"
#include "core/lang/LangTranslator.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/PageControls.h"
#include "platform/gui/Registry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/dialogs/ModuleList.h"

// Shows and stores the program's preferences: start with Windows, clipboard viewer, module list
// and fonts. CreatePreferencesDialog builds the one dialog, Execute picks a page and shows it, and
// each showing runs FormShow, which loads the module grid and calls ReadPreferences to fill the
// boxes from the settings file and the registry. cmdOKClick hands values to Host and calls
// WritePreferences, which stores the boxes and applies the module differences; cmdCancelClick
// reads the boxes back instead. FReadFont, FReadSize, FClipText and the Kept flags carry what was
// read over to the writing, so ReadPreferences must run before WritePreferences.
std::string RunEntryKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The value's name under RunEntryKey. Reading, writing and deleting all go by it, so after a
// change an entry stored under the old name would be neither found nor removed.
const char* const RunEntryName = "InTheBeginningWasLexaro";
// The one instance: set by CreatePreferencesDialog, set back to null by the destructor.
TfrmClipViewOptions* frmClipViewOptions = nullptr;

namespace {

// The place in this array is what the file stores: WritePreferences writes the list's index, so
// "Lower left corner" is saved as 1. Reordering the rows would change the meaning of numbers
// already saved; new ones belong at the end.
const char* const Placements[] = {"Lower right corner", "Lower left corner", "Upper right corner",
                                  "Upper left corner",  "Current position of mouse", "Previous position"};
// The font lists' keys: section, name key, size key, default size, and the
// size's range as the program reads it.
struct TFontKeys {
  const char* Section;
  const char* Name;
  const char* Size;
  // For the notes row this counts only as long as Host names no size of its own; see
  // ReadPreferences.
  int DefaultSize;
  // Points at the shared setting; ReadPreferences copies it before putting in another default.
  const TIntSetting* SizeSetting;
};
// Row order is shared with the font and size arrays in the constructor, ReadPreferences and
// WritePreferences, and with FReadFont and FReadSize: 0 Bible text, 1 notes, 2 tooltip, 3
// clipboard viewer. Row 1 is also singled out by number, so a new row must not shift it.
const TFontKeys FontKeys[4] = {{"general", "font.name", "font.size", 10, &Settings::TextFontSize},
                               {"general", "notes.font.name", "notes.font.size", 8, &Settings::NotesFontSize},
                               {"general", "tip.font.name", "tip.font.size", 8, &Settings::TipFontSize},
                               {"clipview", "font.name", "font.size", 8, &Settings::ClipFontSize}};

bool SameNoCase(const std::string& a, const std::string& b) { return SameText(a, b); }

// An empty result means that nothing is selected; the callers then fall back on the value read
// from the file, or leave the preview as it is.
std::string SelectedText(TCustomComboBox* list) {
  const int i = list->ItemIndex();
  return i >= 0 ? list->Items()->Strings(i) : std::string();
}

// The box's number within its range. A box lets a value below its minimum
// stand while it has the focus, and Enter presses OK without leaving it.
int SpinValue(TXcSpinEdit* edit, int fallback) {
  // Text that is no number gives the fallback, and that is clamped too. With a range of 5 to 60,
  // "3" gives 5, "70" gives 60 and an empty box gives the fallback.
  int value = 0;
  if (!TryStrToInt(Trim(edit->Text()), value)) value = fallback;
  return std::clamp(value, static_cast<int>(edit->MinValue()), static_cast<int>(edit->MaxValue()));
}

// Gives the box the same range as the setting it edits. The minimum is only a valid starting
// value; ReadPreferences puts in the real one at each showing.
TXcSpinEdit* SettingSpin(TXcSpinEdit* edit, const TIntSetting& setting) {
  edit->SetMinValue(setting.Min);
  edit->SetMaxValue(setting.Max);
  edit->SetValue(setting.Min);
  return edit;
}

// Takes off one pair of quotes only when both are there; the size check keeps a lone quote from
// being counted as the opening and the closing one.
std::string StripQuotes(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

} // namespace

// ---- Start with Windows ------------------------------------------------------------------

std::string RunEntryValue(const std::string& programPath, bool minimized) {
  // The quotes keep a path with blanks in one piece, and ParseRunEntry relies on them to tell the
  // path from the options. C:\a.exe with minimized set gives "C:\a.exe" -minimized.
  return "\"" + programPath + "\"" + (minimized ? " -minimized" : "");
}

// The reverse of RunEntryValue. An empty value returns before either flag is touched, so the
// caller's values stand; otherwise both are set. An entry that starts another program gives
// autoStart false, but its options are still looked through for -minimized.
void ParseRunEntry(const std::string& value, const std::string& programPath, bool& autoStart, bool& minimized) {
  const std::string text = Trim(value);
  if (text.empty()) return;
  std::string rest;
  if (text.front() == '"') {
    // For "C:\a.exe" -minimized the closing quote is at 9, so the path is the 8 characters from 1
    // and the rest starts with the blank at 10. Without a closing quote everything after the first
    // one is the path and no options remain.
    const size_t close = text.find('"', 1);
    const std::string path = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    autoStart = SameNoCase(path, programPath);
    rest = close == std::string::npos ? std::string() : text.substr(close + 1);
  } else {
    // Entries written before the path was quoted: the path as it stands.
    const std::string lower = AnsiLowerCase(text), path = AnsiLowerCase(programPath);
    // An empty program path has to be ruled out first: find would report an empty string at 0 and
    // any entry would pass as this program's. The position found in the lower-case copy is used on
    // the original text below, which counts on both having the same length.
    const size_t at = path.empty() ? std::string::npos : lower.find(path);
    autoStart = at != std::string::npos;
    rest = autoStart ? text.substr(at + path.size()) : text;
  }
  minimized = false;
  size_t start = 0;
  while (start < rest.size()) {
    // When no blank is left, find returns npos, the largest size_t, and min turns it into the end
    // of the text. For " -minimized" the first word is empty, the second runs from 1 to 11, and
    // start becomes 12, which ends the loop. Runs of blanks give empty words that match nothing.
    const size_t blank = std::min(rest.find(' ', start), rest.size());
    if (SameNoCase(StripQuotes(rest.substr(start, blank - start)), "-minimized")) minimized = true;
    start = blank + 1;
  }
}

// ---- The dialog --------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TfrmClipViewOptions, TForm) {}

// Builds the whole dialog in code. The controls are owned by the form and filled later by
// FormShow. The helper lambdas below each make one kind of control; FormCreate comes after them,
// so the translator runs when the controls exist.
TfrmClipViewOptions::TfrmClipViewOptions(TComponent* owner) : TForm(owner) {
  SetName("frmClipViewOptions");
  SetCaption("Preferences");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(520);
  SetClientHeight(400);
  // Compared with the start entry and written into it. Without an Application it stays empty,
  // which ParseRunEntry has to cope with.
  ProgramPath = Application ? Application->ExeName() : std::string();
  // A replaceable function, called by chkGrkKeybClick when the user checks the option, not when
  // the box is filled from the file.
  ActivateGreekKeyboard = [] { LoadKeyboardLayoutA("00000408", KLF_ACTIVATE); };

  pages = new TPageControl(this);
  pages->SetName("pages");
  pages->SetParent(this);
  pages->SetBounds(6, 6, ClientWidth() - 12, ClientHeight() - 48);
  // The pages get their index from the order of the calls below: 0 General, 1 Clipboard viewer, 2
  // Bible texts, 3 Fonts. Execute takes that index, so moving a call changes which page its
  // callers open.
  const auto sheet = [this](const char* name, const char* caption) {
    auto* s = new TTabSheet(this);
    s->SetName(name);
    s->SetCaption(caption);
    s->SetPageControl(pages);
    return s;
  };
  tabGeneral = sheet("tabGeneral", "General");
  tabClip = sheet("tabClip", "Clipboard viewer");
  tabTexts = sheet("tabTexts", "Bible texts");
  tabFonts = sheet("tabFonts", "Fonts");
  // Turning to the fonts enters none of their lists: the preview shows the
  // Bible text's font, so it is never an empty box.
  pages->OnChange = [this](TObject*) {
    if (pages->ActivePage() == tabFonts) ShowPreview(cmbBibleFont, cmbBibleFSize);
  };

  const auto check = [this](TWinControl* parent, const char* name, const char* caption, int left, int top,
                            void (TfrmClipViewOptions::*click)(TObject*)) {
    auto* c = new TCheckBox(this);
    c->SetName(name);
    c->SetParent(parent);
    c->SetCaption(caption);
    // The width shrinks as the box is indented, so every box made here first ends at 460: 450 wide
    // at 10, 430 wide at 30.
    c->SetBounds(left, top, 460 - left, 20);
    // Boxes that pass nullptr have no handler; their state is just read by WritePreferences.
    if (click) c->OnClick = [this, click](TObject* s) { (this->*click)(s); };
    return c;
  };
  const auto label = [this](TWinControl* parent, const char* caption, int left, int top) {
    auto* l = new TLabel(this);
    l->SetParent(parent);
    l->SetCaption(caption);
    // Three pixels lower than the row, to bring the text level with the 22 pixel high box beside
    // it.
    l->SetBounds(left, top + 3, 200, 18);
    return l;
  };
  // Leaves the range to SettingSpin, which wraps each call of this helper; digits only limits how
  // much can be typed.
  const auto spin = [this](TWinControl* parent, const char* name, int left, int top, int digits) {
    auto* e = new TXcSpinEdit(this);
    e->SetName(name);
    e->SetParent(parent);
    e->SetBounds(left, top, 80, 22);
    e->SetCheckOptions(coCheckOnChange | coCheckOnExit);
    e->SetButtonKind(bkClassic);
    e->SetMaxLength(digits);
    return e;
  };
  // A line from under an option's square down and right to what depends on it.
  const auto arrow = [this](TWinControl* parent, const char* name, int left, int top, int width, int height) {
    auto* a = new TXcArrow(this);
    a->SetName(name);
    a->SetParent(parent);
    a->SetBounds(left, top, width, height);
    a->Pen()->SetColor(clAppWorkSpace);
    a->Brush()->SetColor(clScrollBar);
    return a;
  };
  const auto combo = [this](TWinControl* parent, const char* name, int left, int top, int width) {
    auto* c = new TComboBox(this);
    c->SetName(name);
    c->SetParent(parent);
    // Without free typing, the selected row is the whole state of the list, which is why
    // SelectedText and ItemIndex are enough to read it.
    c->SetStyle(csDropDownList);
    c->SetBounds(left, top, width, 22);
    c->SetDropDownCount(16);
    return c;
  };

  // General.
  int y = 10;
  chkAutoStart = check(tabGeneral, "chkAutoStart", "Startup program with windows", 10, y,
                       &TfrmClipViewOptions::chkAutoStartClick);
  // y is moved on inside the arguments, so the order of the calls is the layout: the rows here are
  // at 10, 32, 54, 76, and the next label at 102. A plain y, as for the spin box after that label,
  // stays on the same row.
  chkAutoStartMinimized = check(tabGeneral, "chkAutoStartMinimized", "start minimized", 30, y += 22, nullptr);
  XcArrow1 = arrow(tabGeneral, "XcArrow1", 6, 23, 26, 26);
  chkTrayIcon = check(tabGeneral, "chkTrayIcon", "Minimize window to tray icon", 10, y += 22, nullptr);
  chkGrkKeyb = check(tabGeneral, "chkGrkKeyb", "Activate the Greek keyboard", 10, y += 22,
                     &TfrmClipViewOptions::chkGrkKeybClick);
  label(tabGeneral, "Maximum search results", 10, y += 26);
  txtMaxSearchResults = SettingSpin(spin(tabGeneral, "txtMaxSearchResults", 220, y, 6), Settings::MaxSearchResults);
  chkAutoUpdateApp = check(tabGeneral, "chkAutoUpdateApp", "Check for updates automatically", 10, y += 30, nullptr);
  chkBlinkActiveBibleView =
      check(tabGeneral, "chkBlinkActiveBibleView", "Blink the activated Bible view", 10, y += 22, nullptr);
  chkInactiveBibleViewShadedBack = check(tabGeneral, "chkInactiveBibleViewShadedBack",
                                         "Shade the background of inactive Bible views", 10, y += 22, nullptr);
  chkHidePredefLaytous = check(tabGeneral, "chkHidePredefLaytous", "Hide predefined layouts", 10, y += 22, nullptr);

  // Clipboard viewer.
  y = 10;
  label(tabClip, "Bible text", 10, y);
  cmbVol = combo(tabClip, "cmbVol", 160, y, 300);
  cmbVol->OnDropDown = [this](TObject* s) { cmbVolDropDown(s); };
  label(tabClip, "Placement", 10, y += 28);
  cmbPlacement = combo(tabClip, "cmbPlacement", 160, y, 300);
  // Added in array order, so that the selected index is the number to store.
  for (const char* p : Placements) cmbPlacement->Items()->Add(p);
  label(tabClip, "Maximum text size (KB)", 10, y += 28);
  edtMaxSize = SettingSpin(spin(tabClip, "edtMaxSize", 160, y, 3), Settings::ClipMaxSize);
  label(tabClip, "Background colour", 270, y);
  btnBackColor = new TXcColorButton(this);
  btnBackColor->SetName("btnBackColor");
  btnBackColor->SetParent(tabClip);
  btnBackColor->SetBounds(400, y, 60, 22);
  btnBackColor->SetOptions(cdFullOpen | cdAnyColor);
  btnBackColor->SetColor(clWhite);
  chkAutoClose = check(tabClip, "chkAutoClose", "Close automatically after (seconds)", 10, y += 30,
                       &TfrmClipViewOptions::chkAutoCloseClick);
  chkAutoClose->SetWidth(240);
  // Both depend on the option above them, and its arrows lead to them.
  XcArrow2 = arrow(tabClip, "XcArrow2", 6, y + 13, 26, 26);
  // y is 96 at this point, so both arrows start at 109. The shorter one ends at 135, beside
  // edtSeconds at 120, and the longer one at 163, beside chkCancelOnMouse at 146. Both offsets
  // must follow if the row steps below are changed.
  XcArrow3 = arrow(tabClip, "XcArrow3", 6, y + 13, 26, 54);
  edtSeconds = SettingSpin(spin(tabClip, "edtSeconds", 30, y += 24, 3), Settings::ClipSeconds);
  chkCancelOnMouse = check(tabClip, "chkCancelOnMouse", "unless the mouse is over the window", 30, y += 26, nullptr);
  chkCloseOnMouse = check(tabClip, "chkCloseOnMouse", "Close when the mouse leaves the window", 10, y += 26, nullptr);
  chkDisable = check(tabClip, "chkDisable", "Disable the clipboard viewer", 10, y += 24,
                     &TfrmClipViewOptions::chkDisableClick);

  // Modules.
  fmBibles = new TfmBibleTexts(this);
  fmBibles->SetParent(tabTexts);
  fmBibles->SetBounds(4, 4, 492, 280);
  chkSaveOrder = check(tabTexts, "chkSaveOrder", "Save order of texts", 10, 292, &TfrmClipViewOptions::chkSaveOrderClick);
  // Ends the box at 190, where the arrow begins.
  chkSaveOrder->SetWidth(180);
  // Beside the option while the order is kept: a hook to the right and down.
  arrowSaveOrder = arrow(tabTexts, "arrowSaveOrder", 190, 284, 30, 20);
  arrowSaveOrder->SetShape(atRightDown);
  // chkSaveOrderClick shows and hides it along with enabling the move actions.
  arrowSaveOrder->SetVisible(false);

  // Fonts.
  const char* fontNames[] = {"cmbBibleFont", "cmbNotesFont", "cmbTipFont", "cmbClpFont"};
  const char* sizeNames[] = {"cmbBibleFSize", "cmbNotesFSize", "cmbTipFSize", "cmbClpFSize"};
  const char* captions[] = {"Bible text", "Notes", "Tooltip", "Clipboard viewer"};
  // Addresses of the members, so the loop can create each control and store it in its own field.
  // The five arrays here run in the order of FontKeys.
  TXcFontComboBox** fonts[] = {&cmbBibleFont, &cmbNotesFont, &cmbTipFont, &cmbClpFont};
  TComboBox** sizes[] = {&cmbBibleFSize, &cmbNotesFSize, &cmbTipFSize, &cmbClpFSize};
  y = 10;
  for (int i = 0; i < 4; ++i, y += 28) {
    label(tabFonts, captions[i], 10, y);
    TXcFontComboBox* f = *fonts[i] = new TXcFontComboBox(this);
    f->SetName(fontNames[i]);
    f->SetParent(tabFonts);
    f->SetBounds(130, y, 250, 22);
    f->SetDropDownCount(16);
    f->SetOptions(foTrueTypeOnly | foNoOEMFonts | foScalableOnly | foPreviewFont);
    f->SetSorted(true);
    f->SetDroppedDownWidth(350);
    f->SetMaxMRUCount(0);
    f->SetAutoComplete(i == 0);
    f->OnSelect = [this](TObject* s) { cmbBibleFontEnter(s); };
    // Entering a list already shows its font in the preview, without a new choice being made; the
    // size lists do the same, so the preview follows the row that has the focus.
    f->OnEnter = [this](TObject* s) { cmbBibleFontEnter(s); };
    TComboBox* z = *sizes[i] = combo(tabFonts, sizeNames[i], 390, y, 60);
    // Sizes outside 6 to 24 have no row here; ReadPreferences keeps such a size in FReadSize.
    for (int size = 6; size <= 24; ++size) z->Items()->Add(std::to_string(size));
    z->OnSelect = [this](TObject* s) { cmbBibleFSizeChange(s); };
    z->OnEnter = [this](TObject* s) { cmbBibleFSizeChange(s); };
  }
  preview = new TLabel(this);
  preview->SetName("preview");
  preview->SetParent(tabFonts);
  // Kept invisible: the label only holds the HTML that ShowPreview loads into mmPreview.
  preview->SetVisible(false);
  preview->SetCaption("<p>In the beginning was the Word, and the Word was with God, and the Word was God.</p>");
  mmPreview = new THtmlViewEx(this);
  mmPreview->SetName("mmPreview");
  mmPreview->SetParent(tabFonts);
  // After the four rows y is 122, so the preview starts at 128 and is 168 high.
  mmPreview->SetBounds(10, y + 6, 480, 330 - y - 40);
  mmPreview->SetDefBackground(clWindow);
  mmPreview->SetDefFontColor(clWindowText);

  cmdOK = new TButton(this);
  cmdOK->SetName("cmdOK");
  cmdOK->SetParent(this);
  cmdOK->SetCaption("&OK");
  cmdOK->SetDefault(true);
  cmdOK->SetBounds(ClientWidth() - 180, ClientHeight() - 34, 80, 26);
  cmdOK->OnClick = [this](TObject* s) { cmdOKClick(s); };
  cmdCancel = new TButton(this);
  cmdCancel->SetName("cmdCancel");
  cmdCancel->SetParent(this);
  cmdCancel->SetCaption("Cancel");
  cmdCancel->SetCancel(true);
  cmdCancel->SetBounds(ClientWidth() - 92, ClientHeight() - 34, 80, 26);
  cmdCancel->OnClick = [this](TObject* s) { cmdCancelClick(s); };

  OnShow = [this](TObject* s) { FormShow(s); };
  FormCreate(this);
  // The frame's size is known only with the window: the client area again.
  HandleNeeded();
  SetClientWidth(520);
  SetClientHeight(400);
}

// The check keeps a second dialog, created without CreatePreferencesDialog, from clearing the
// pointer to the shared one.
TfrmClipViewOptions::~TfrmClipViewOptions() {
  if (frmClipViewOptions == this) frmClipViewOptions = nullptr;
}

void TfrmClipViewOptions::FormCreate(TObject*) {
  polTr = new TbsLangTranslator(this);
  polTr->SetName("polTr");
  polTr->SetManager(LangManager);
  polTr->Translate();
}

// With Ask set no box appears and its answer is returned instead. Ask is not told the default
// button, so it has to choose an answer itself.
TMsgBoxResult TfrmClipViewOptions::Message(const std::string& text, TMsgBoxIcon icon, TMsgBoxButtons buttons,
                                           TMsgBoxResult defaultButton) {
  if (Ask) return Ask(text, icon, buttons);
  return ShowMessageBox(text, "", icon, buttons, defaultButton);
}

// An index out of range is moved to the nearest page: -1 opens General, 9 opens Fonts. The page is
// chosen before ShowModal, while the values are read by FormShow during it.
TModalResult TfrmClipViewOptions::Execute(int page) {
  pages->SetActivePageIndex(std::clamp(page, 0, pages->PageCount() - 1));
  // The focus starts in the pages (on their tabs unless a box of theirs was
  // chosen), where Ctrl+Tab and Ctrl+Shift+Tab turn them, as in any tabbed
  // dialog; on the buttons, or on none, the pages kept those keys from it.
  TWinControl* focus = ActiveControl();
  while (focus && focus != pages) focus = focus->Parent();
  // Reached when the walk up the parents ran out without meeting the pages; a box inside them
  // keeps the focus it was given.
  if (!focus) SetActiveControl(pages);
  return ShowModal();
}

// Runs at each showing, since the dialog is kept between them. Loading the grid afresh drops edits
// left from a cancelled showing, and clearing the flag keeps earlier module changes from causing
// another sort.
void TfrmClipViewOptions::FormShow(TObject*) {
  FModulesChanged = false;
  const TCursor cursor = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  try {
    fmBibles->Load(VolumeManager ? VolumeManager->Volumes() : std::vector<TVolume*>{},
                   Host ? Host->DefaultVolume() : nullptr);
    ReadPreferences();
  } catch (...) {
    // Put back on failure too, or the hourglass would stay after the exception has left the
    // dialog.
    Screen->SetCursor(cursor);
    throw;
  }
  Screen->SetCursor(cursor);
}

// Rows 0 and 1 are fixed and carry no module; from row 2 on each row has its TVolume as its
// object. ReadPreferences and WritePreferences both depend on that split. Only the module rows are
// removed and added again, so the list can be refilled at any time, but the caller has to restore
// the selection.
void TfrmClipViewOptions::FillVolumeList() {
  TStrings* items = cmbVol->Items();
  while (items->Count() > 2) items->Delete(items->Count() - 1);
  if (items->Count() < 2) {
    items->Clear();
    items->Add("Default");
    items->Add("Current Bible text");
  }
  if (VolumeManager)
    for (TVolume* v : VolumeManager->VisibleVolumes()) cmbVol->ItemsW()->AddObjectW(v->ShortTitleW(), v);
}

// Fills the boxes from the file, Host and the registry, for showing as well as for Cancel. It also
// records what was read, for WritePreferences to fall back on. chkSaveOrder is not stored, so it
// keeps its state here.
void TfrmClipViewOptions::ReadPreferences() {
  // Setting the boxes from the file is no click of the user's: nothing asks or acts.
  TCheckBox* boxes[] = {chkAutoStart,     chkAutoStartMinimized,   chkTrayIcon,
                        chkGrkKeyb,       chkAutoUpdateApp,        chkBlinkActiveBibleView,
                        chkInactiveBibleViewShadedBack, chkHidePredefLaytous, chkAutoClose,
                        chkCancelOnMouse, chkDisable,              chkCloseOnMouse};
  // Otherwise SetChecked could run the click handlers: a stored "disable" would bring up the
  // question of chkDisableClick, and a stored "grkeyb" would switch the keyboard.
  for (TCheckBox* b : boxes) b->SetClicksDisabled(true);

  FillVolumeList();
  // Three forms: "p:def" is row 0, "p:cur" row 1, and "b:" with a module id the row of that
  // module. For "b:abc" the id is "abc". A bare "b:", an id not in the list or any other text
  // leaves row 0 selected.
  FClipText = ConfigReadString("text", "clipview", "p:def");
  int volIndex = 0;
  if (SameNoCase(FClipText, "p:cur")) volIndex = 1;
  else if (FClipText.size() > 2 && SameNoCase(FClipText.substr(0, 2), "b:")) {
    const std::string id = FClipText.substr(2);
    for (int i = 2; i < cmbVol->Items()->Count(); ++i) {
      // The stored id is matched against the module behind the row, not against the title shown,
      // which the user can edit.
      auto* v = static_cast<TVolume*>(cmbVol->Items()->Objects(i));
      if (v && SameNoCase(v->Id(), id)) volIndex = i;
    }
  }
  cmbVol->SetItemIndex(volIndex);
  edtMaxSize->SetValue(ConfigReadSetting(Settings::ClipMaxSize));
  cmbPlacement->SetItemIndex(ConfigReadSetting(Settings::ClipPlacement));
  btnBackColor->SetColor(TColor(ConfigReadInteger("colors", "clipview", 0xFFFFFF)));
  chkAutoClose->SetChecked(ConfigReadBool("autoclose", "clipview", false));
  edtSeconds->SetValue(ConfigReadSetting(Settings::ClipSeconds));
  chkCancelOnMouse->SetChecked(ConfigReadBool("cancelonmouse", "clipview", true));
  chkCloseOnMouse->SetChecked(ConfigReadBool("closeonmouse", "clipview", true));
  chkDisable->SetChecked(ConfigReadBool("disable", "clipview", false));
  chkTrayIcon->SetChecked(ConfigReadBool("trayicon", "clipview", false));

  chkAutoUpdateApp->SetChecked(ConfigReadBool("check.for.updates", "general", true));
  chkGrkKeyb->SetChecked(ConfigReadBool("grkeyb", "general", false));
  chkBlinkActiveBibleView->SetChecked(ConfigReadBool("view.blink.active", "general", true));
  chkInactiveBibleViewShadedBack->SetChecked(ConfigReadBool("view.shadebackground.nonactive", "general", false));
  chkHidePredefLaytous->SetChecked(ConfigReadBool("hide.predefined.layouts", "general", false));
  // Taken from Host where there is one, not from the file; cmdOKClick gives the new number back to
  // Host as well as having it stored.
  txtMaxSearchResults->SetValue(Host ? Host->MaxSearchResults() : Settings::MaxSearchResults.Default);

  TXcFontComboBox* fonts[] = {cmbBibleFont, cmbNotesFont, cmbTipFont, cmbClpFont};
  TComboBox* sizes[] = {cmbBibleFSize, cmbNotesFSize, cmbTipFSize, cmbClpFSize};
  // Without stored keys the notes pane shows a font of its own: the lists
  // show that one, so OK with nothing touched leaves the pane as it is.
  std::string notesName = "tahoma";
  int notesSize = FontKeys[1].DefaultSize;
  // Both variables are passed with defaults already in them, which serve when there is no Host.
  if (Host) Host->GetNotesFont(notesName, notesSize);
  for (int i = 0; i < 4; ++i) {
    const TFontKeys& k = FontKeys[i];
    FReadFont[i] = ConfigReadFontName(k.Name, k.Section, i == 1 ? notesName : std::string("tahoma"));
    // Cleared first so that a face from an earlier reading cannot remain selected should the
    // stored name match no row. With no selection, OK writes FReadFont back.
    fonts[i]->SetItemIndex(-1);
    fonts[i]->SetFontName(FReadFont[i]);
    // A copy, because the default is replaced for this one reading and the shared setting must
    // stay as it is.
    TIntSetting size = *k.SizeSetting;
    size.Default = i == 1 ? notesSize : k.DefaultSize;
    FReadSize[i] = ConfigReadSetting(size);
    // A size without a row, such as 30 if the setting's range allows it, gives index -1 and an
    // empty list; FReadSize still holds the 30, and OK writes it back unchanged.
    sizes[i]->SetItemIndex(sizes[i]->Items()->IndexOf(std::to_string(FReadSize[i])));
  }

  // The start entry: a missing or empty value leaves the boxes as they were
  // last read or written (Cancel undoes their edit as it does the others').
  bool autoStart = FAutoStartKept, minimized = FAutoStartMinimizedKept;
  TRegistry reg;
  if (reg.OpenKeyReadOnly(RunEntryKey) && reg.ValueExists(RunEntryName)) {
    try {
      ParseRunEntry(reg.ReadString(RunEntryName), ProgramPath, autoStart, minimized);
    } catch (const std::exception&) {
      // A value of another type is no entry of ours.
    }
  }
  // The Kept flags are updated with the boxes, so the next reading starts from these values if the
  // entry is missing by then.
  chkAutoStart->SetChecked(FAutoStartKept = autoStart);
  chkAutoStartMinimized->SetChecked(FAutoStartMinimizedKept = minimized);

  for (TCheckBox* b : boxes) b->SetClicksDisabled(false);
  // The handlers were held back while the boxes were set, so they are called here to bring the
  // dependent controls into line. Only those that enable or show something are called, not the
  // ones that ask or switch the keyboard.
  chkAutoStartClick(chkAutoStart);
  chkAutoCloseClick(chkAutoClose);
  chkSaveOrderClick(chkSaveOrder);
}

// Stores the boxes in the settings file, the start entry in the registry and the grid's
// differences in the file and in the modules themselves. Sets FModulesChanged when a module's
// visibility or place differs, for cmdOKClick to act on afterwards. Without a settings file
// nothing at all is written, the registry included.
void TfrmClipViewOptions::WritePreferences() {
  TIniFile* ini = ConfigIni();
  if (!ini) return;
  const int vol = cmbVol->ItemIndex();
  std::string text = "p:def";
  if (vol == 1) text = "p:cur";
  else if (vol >= 2) {
    auto* v = static_cast<TVolume*>(cmbVol->Items()->Objects(vol));
    // A module row whose object is missing writes back the text that was read.
    text = v ? "b:" + v->Id() : FClipText;
  }
  ini->WriteString("clipview", "text", text);
  ini->WriteString("clipview", "maxsize", std::to_string(SpinValue(edtMaxSize, Settings::ClipMaxSize.Default)));
  // An index of -1, nothing selected, is stored as the first placement.
  ini->WriteInteger("clipview", "Placement", std::max(0, cmbPlacement->ItemIndex()));
  ini->WriteInteger("clipview", "Colors", int(btnBackColor->Color()));
  ini->WriteBool("clipview", "AutoClose", chkAutoClose->Checked());
  ini->WriteString("clipview", "Seconds", std::to_string(SpinValue(edtSeconds, Settings::ClipSeconds.Default)));
  ini->WriteBool("clipview", "CancelOnMouse", chkCancelOnMouse->Checked());
  ini->WriteBool("clipview", "CloseOnMouse", chkCloseOnMouse->Checked());
  ini->WriteBool("clipview", "Disable", chkDisable->Checked());
  ini->WriteBool("clipview", "TrayIcon", chkTrayIcon->Checked());
  ini->WriteBool("general", "check.for.updates", chkAutoUpdateApp->Checked());
  ini->WriteBool("general", "grkeyb", chkGrkKeyb->Checked());
  ini->WriteBool("general", "view.blink.active", chkBlinkActiveBibleView->Checked());
  ini->WriteBool("general", "view.shadebackground.nonactive", chkInactiveBibleViewShadedBack->Checked());
  ini->WriteBool("general", "hide.predefined.layouts", chkHidePredefLaytous->Checked());
  ini->WriteString("general", "max.search.results", std::to_string(SpinValue(txtMaxSearchResults, Settings::MaxSearchResults.Default)));
  TXcFontComboBox* fonts[] = {cmbBibleFont, cmbNotesFont, cmbTipFont, cmbClpFont};
  TComboBox* sizes[] = {cmbBibleFSize, cmbNotesFSize, cmbTipFSize, cmbClpFSize};
  for (int i = 0; i < 4; ++i) {
    const TFontKeys& k = FontKeys[i];
    // A list without a selection keeps what the file held.
    const std::string font = SelectedText(fonts[i]);
    // Goes by the same rule as fontOf in cmdOKClick, so the font stored is also the one handed to
    // Host.
    ini->WriteString(k.Section, k.Name, font.empty() ? FReadFont[i] : font);
    const std::string size = SelectedText(sizes[i]);
    ini->WriteString(k.Section, k.Size, size.empty() ? std::to_string(FReadSize[i]) : size);
  }

  // The start entry; a key that cannot be opened is skipped.
  FAutoStartKept = chkAutoStart->Checked();
  // Recorded even if the registry cannot be written, so the boxes show the user's choice again
  // when no entry is found at the next reading.
  FAutoStartMinimizedKept = chkAutoStartMinimized->Checked();
  TRegistry reg;
  if (reg.OpenKey(RunEntryKey, true)) {
    // A failure here, including one while deleting, is swallowed so that the module settings below
    // are still written.
    try {
      if (chkAutoStart->Checked())
        reg.WriteString(RunEntryName, RunEntryValue(ProgramPath, chkAutoStartMinimized->Checked()));
      else
        reg.DeleteValue(RunEntryName);
    } catch (const std::exception&) {
    }
  }

  int order = 0;
  // Follows the grid's present order, which is what makes order below the place in the list. Each
  // property is compared with the module first, so untouched modules get no keys in the file.
  for (PVNode node : fmBibles->Nodes()) {
    TModuleNodeData* d = fmBibles->NodeData(node);
    if (!d) continue;
    TVolume* m = d->Module;
    const std::string section = "bible:" + m->Id();
    const TCheckState state = fmBibles->vt->CheckState(node);
    // A box caught while being pressed still counts as checked.
    const bool visible = state == csCheckedNormal || state == csCheckedPressed;
    if (visible != m->Visible) {
      ini->WriteBool(section, "visible", visible);
      // The module is changed along with the file, so the next comparison and the refreshed views
      // work from the new state.
      m->Visible = visible;
      FModulesChanged = true;
    }
    if (chkSaveOrder->Checked()) {
      // Every node counts, so the orders written are the places in the list.
      if (order != m->Order) {
        // Only modules out of place are written: with stored orders 0, 2, 1 down the list, the
        // first is left alone, the second becomes 1 and the third 2.
        ini->WriteInteger(section, "order", order);
        m->Order = order;
        FModulesChanged = true;
      }
      ++order;
    }
    // Kept whole in any script: a title in Greek or Hebrew letters is the
    // user's own, not its code page form.
    if (!WideSameText(d->Title, TfmBibleTexts::TitleOf(*m))) {
      ini->WriteStringW(section, "short.title", d->Title);
      m->SetShortTitleW(d->Title);
      // Host is told of a new title at once. It does not set FModulesChanged, so a rename alone
      // causes no new sort.
      if (Host) Host->ViewVolumeRenamed(m);
    }
    // An empty font in the node stands for the module's default and is compared and stored like
    // any other value.
    if (!SameNoCase(d->Font, m->FirstFont())) {
      ini->WriteString(section, "font", d->Font);
      m->SetFonts(d->Font);
      if (Host) Host->RefreshViewsShowingModule(m);
    }
  }
  ini->UpdateFile();
}

// Checks, applies and stores, in that order. With no module checked it only shows a message and
// the dialog stays open. WritePreferences must come before the sort, because it puts the new
// visibility and order into the modules and sets FModulesChanged. Setting the modal result last
// closes the dialog once everything is applied.
void TfrmClipViewOptions::cmdOKClick(TObject*) {
  if (fmBibles->CheckedCount() == 0) {
    Message(LangMessage("rc_sel_one_text"), mbiInformation, mbbOK);
    return;
  }
  const auto fontOf = [](TCustomComboBox* list, const std::string& read) {
    const std::string s = SelectedText(list);
    return s.empty() ? read : s;
  };
  // An empty selection is no number, so the size that was read is used, as in WritePreferences.
  const auto sizeOf = [](TComboBox* list, int read) {
    int value = 0;
    return TryStrToInt(SelectedText(list), value) ? value : read;
  };
  const std::string bibleFont = fontOf(cmbBibleFont, FReadFont[0]), notesFont = fontOf(cmbNotesFont, FReadFont[1]),
                    tipFont = fontOf(cmbTipFont, FReadFont[2]), clipFont = fontOf(cmbClpFont, FReadFont[3]);
  const int bibleSize = sizeOf(cmbBibleFSize, FReadSize[0]), notesSize = sizeOf(cmbNotesFSize, FReadSize[1]),
            tipSize = sizeOf(cmbTipFSize, FReadSize[2]), clipSize = sizeOf(cmbClpFSize, FReadSize[3]);
  if (Host) {
    Host->SetTipFont(tipFont, tipSize);
    Host->SetClipViewerFont(clipFont, clipSize);
    Host->SetMaxSearchResults(SpinValue(txtMaxSearchResults, Settings::MaxSearchResults.Default));
  }
  WritePreferences();
  if (FModulesChanged) {
    // The volumes are sorted before the views are told, so that they find the new order.
    if (VolumeManager) VolumeManager->SortVolumes();
    if (Host) Host->ModulesChangedForViews();
  }
  if (Host) {
    Host->SetViewsFont(bibleFont, bibleSize);
    std::string name;
    int size = 0;
    Host->GetNotesFont(name, size);
    // Host's present font is fetched first, since the last argument says whether name or size
    // really differs from it. Tahoma 8 against a chosen Tahoma 10 passes true; the same name in
    // other letter case with the same size passes false.
    Host->SetNotesFont(notesFont, notesSize, !SameNoCase(name, notesFont) || size != notesSize);
    // The application is brought back while the icon is still active; only then does the next line
    // switch the icon off.
    if (Host->TrayIconActive() && !chkTrayIcon->Checked()) Host->RestoreApplication();
    Host->SetTrayIconActive(chkTrayIcon->Checked());
    Host->RefreshInactiveViews();
    // Host is called only for a module that was picked and is not the default already.
    if (fmBibles->DefaultModule() && fmBibles->DefaultModule() != Host->DefaultVolume())
      Host->ViewSetDefaultVolume(fmBibles->DefaultModule());
  }
  SetModalResult(mrOk);
}

// The dialog object lives on after closing, so the boxes are put back to the stored values here.
// The grid is not touched; FormShow loads it afresh next time.
void TfrmClipViewOptions::cmdCancelClick(TObject*) {
  ReadPreferences();
  SetModalResult(mrCancel);
}

// Only greys the two out. Their values stay and are written by OK even while the option is off.
void TfrmClipViewOptions::chkAutoCloseClick(TObject*) {
  edtSeconds->SetEnabled(chkAutoClose->Checked());
  chkCancelOnMouse->SetEnabled(chkAutoClose->Checked());
}

void TfrmClipViewOptions::chkAutoStartClick(TObject*) { chkAutoStartMinimized->SetEnabled(chkAutoStart->Checked()); }

// Asks only when the option is being switched on; switching it off needs no answer.
void TfrmClipViewOptions::chkDisableClick(TObject*) {
  if (!chkDisable->Checked()) return;
  // A reflexive Return keeps the viewer running.
  if (Message(LangMessage("rc_confirm_disable_clip"), mbiQuestion, mbbYesNo, mbrNo) != mbrYes) {
    // Taking the check back is no click of the user's, so the handler is kept from running again.
    chkDisable->SetClicksDisabled(true);
    chkDisable->SetChecked(false);
    chkDisable->SetClicksDisabled(false);
  }
}

void TfrmClipViewOptions::chkGrkKeybClick(TObject*) {
  if (chkGrkKeyb->Checked() && ActivateGreekKeyboard) ActivateGreekKeyboard();
}

// Moving modules by the two actions is offered only while the order is going to be written;
// WritePreferences tests the same box.
void TfrmClipViewOptions::chkSaveOrderClick(TObject*) {
  const bool on = chkSaveOrder->Checked();
  fmBibles->actUp->SetEnabled(on);
  fmBibles->actDown->SetEnabled(on);
  arrowSaveOrder->SetVisible(on);
}

// Refills the list each time it drops down, so modules shown, hidden or renamed since the last
// filling appear as they are now. The selection is found again by its text, because the module
// rows may have moved.
void TfrmClipViewOptions::cmbVolDropDown(TObject*) {
  const int kept = cmbVol->ItemIndex();
  const std::string text = kept >= 0 ? cmbVol->Items()->Strings(kept) : std::string();
  FillVolumeList();
  const int again = text.empty() ? -1 : cmbVol->Items()->IndexOf(text);
  // If the text is gone, for instance after a rename, no row is selected here.
  if (again >= 0) cmbVol->SetItemIndex(again);
}

// Pairs a font list with the size list in its row. Anything that is not one of the three named
// lists gets the Bible text's, so cmbBibleFont needs no line of its own. FontListOf is the
// counterpart and must be extended together with it.
TComboBox* TfrmClipViewOptions::SizeListOf(TCustomComboBox* fontList) const {
  if (fontList == cmbNotesFont) return cmbNotesFSize;
  if (fontList == cmbTipFont) return cmbTipFSize;
  if (fontList == cmbClpFont) return cmbClpFSize;
  return cmbBibleFSize;
}

TXcFontComboBox* TfrmClipViewOptions::FontListOf(TCustomComboBox* sizeList) const {
  if (sizeList == cmbNotesFSize) return cmbNotesFont;
  if (sizeList == cmbTipFSize) return cmbTipFont;
  if (sizeList == cmbClpFSize) return cmbClpFont;
  return cmbBibleFont;
}

// Shows the sample text in the given font and size. A list without a selection leaves the
// preview's last font or size in force. The text is loaded again each time, after the defaults are
// set, so that it is laid out with them.
void TfrmClipViewOptions::ShowPreview(TCustomComboBox* fontList, TCustomComboBox* sizeList) {
  const std::string font = SelectedText(fontList);
  int size = 0;
  if (!font.empty()) mmPreview->SetDefFontName(font);
  if (TryStrToInt(SelectedText(sizeList), size)) mmPreview->SetDefFontSize(size);
  mmPreview->LoadFromString(preview->Caption());
}

// Serves both entering and selecting, for all four font lists; the sender tells which row is
// meant.
void TfrmClipViewOptions::cmbBibleFontEnter(TObject* sender) {
  auto* list = dynamic_cast<TCustomComboBox*>(sender);
  if (list) ShowPreview(list, SizeListOf(list));
}

void TfrmClipViewOptions::cmbBibleFSizeChange(TObject* sender) {
  auto* list = dynamic_cast<TComboBox*>(sender);
  if (list) ShowPreview(FontListOf(list), list);
}

// Creates the dialog once; while it exists further calls do nothing. It is owned by Application
// and only built here, showing it is left to Execute. If the constructor throws,
// frmClipViewOptions stays null, so a later call can try again, and the cursor is restored before
// the exception goes on.
void CreatePreferencesDialog() {
  if (frmClipViewOptions) return;
  const TCursor cursor = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  try {
    frmClipViewOptions = new TfrmClipViewOptions(Application);
  } catch (...) {
    Screen->SetCursor(cursor);
    throw;
  }
  Screen->SetCursor(cursor);
}
