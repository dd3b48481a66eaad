/*
 * Applies, saves, renames and deletes window layouts, and maximises the Bible view or the notes
 * pane. A layout is INI text: saving writes it to a temporary file, reads it back and hands it to
 * the store, while applying puts it in a file that ReadLayout takes in. The Layout menu doubles as
 * the list of user layouts, so the store is changed first and the menu only after that succeeded.
 * Both classes meet in the form's MaximizedPanes: WriteLayout restores the maximised pane before
 * the docks are measured, and ReadLayout sets the layout's own once the docks are placed.
 * FApplying is up while a layout is applied and must be down again before the active view is
 * announced.
 */
#include "ui/mainwindow/Layouts.h"

#include <algorithm>

#include "commandbars/CbCommon.h"
#include "commandbars/CbDock.h"
#include "commandbars/CbLayoutStore.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxEditItems.h"
#include "themes/CbxItems.h"
#include "themes/CbxLabelItem.h"
#include "themes/CbxStatusBar.h"
#include "ui/common/DrawnImages.h"
#include "ui/dialogs/SmallWindows.h"
#include "ui/notes/CategoriesPane.h"
#include "ui/mainwindow/LayoutResource.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/notes/NotesPane.h"
#include "ui/common/NotesStoreFacade.h"
#include "ui/mainwindow/UserLayoutStore.h"

// ---- Rules ------------------------------------------------------------------------------

std::wstring ProposedLayoutTitle(const std::wstring& pattern, const std::vector<std::wstring>& captions) {
  // A translation that lost its number (or cannot be formatted) gets the
  // number after it, so that every number gives another title.
  const auto title = [&](int n) {
    // Formatting two neighbouring numbers shows whether the pattern still uses its number: "Layout
    // %d" gives "Layout 1" and "Layout 2" and is kept, while a bare "Layout" gives the same text
    // twice and falls through to "Layout 1" below.
    try {
      const std::wstring text = FormatW(pattern, {n});
      if (text != FormatW(pattern, {n + 1})) return text;
    } catch (const std::exception&) {
    }
    return pattern + L" " + std::to_wstring(n);
  };
  // Takes the first gap: with "Layout 1" and "Layout 3" in captions the answer is "Layout 2". The
  // loop ends because title gives a new text for the next number and captions is finite.
  for (int n = 1;; ++n)
    if (std::find(captions.begin(), captions.end(), title(n)) == captions.end()) return title(n);
}

// Only the blank test trims. The comparison is exact, so "Psalms" and "psalms" are two titles, and
// so are "Psalms" and "Psalms " with a space after it.
TLayoutTitleCheck CheckLayoutTitle(const std::wstring& title, const std::vector<std::wstring>& titles) {
  if (Trim(title).empty()) return TLayoutTitleCheck::Blank;
  if (std::find(titles.begin(), titles.end(), title) != titles.end()) return TLayoutTitleCheck::Exists;
  return TLayoutTitleCheck::Accepted;
}

// Draws until the name is not in taken, so random must be able to give more than taken numbers.
// The remainder is taken before the sign is dropped: a draw of -5 becomes 5, and the lowest int,
// which has no positive counterpart, is already small enough to negate.
std::string NewUserLayoutName(const std::vector<std::string>& taken, const std::function<int()>& random) {
  for (;;) {
    const int number = random() % 2000000000;
    const std::string name = UserLayoutPrefix + std::to_string(number < 0 ? -number : number);
    if (std::find(taken.begin(), taken.end(), name) == taken.end()) return name;
  }
}

namespace {

void Warn(const std::string& text) {
  Application->MessageBox(text, LangMessage("rc_app_message_title"), MB_OK | MB_ICONWARNING);
}

// A title the user gave, quoted as the save and delete menus show it.
std::wstring QuotedTitle(const std::wstring& title) { return L"'" + title + L"'"; }

// Restores the cursor and redrawing however the work ends.
class TArrangeScope {
public:
  // The old cursor is read in the initialiser list, before the hourglass is set, so the destructor
  // gives back what the user had. The window must outlive the scope.
  explicit TArrangeScope(TWinControl* window) : FWindow(window), FCursor(Screen->Cursor()) {
    Screen->SetCursor(crHourGlass);
    if (FWindow->HandleAllocated()) Utils::LockRedraw(FWindow->Handle(), true);
  }
  ~TArrangeScope() {
    if (FWindow->HandleAllocated()) Utils::LockRedraw(FWindow->Handle(), false);
    Screen->SetCursor(FCursor);
  }
  // A copy would unlock redrawing and reset the cursor a second time, and too early.
  TArrangeScope(const TArrangeScope&) = delete;
  TArrangeScope& operator=(const TArrangeScope&) = delete;

private:
  TWinControl* FWindow;
  TCursor FCursor;
};

// Clears a flag however the work ends.
class TFlagClearer {
public:
  // Holds a reference, so the flag must outlive this object. The destructor sets false, not the
  // earlier value, and does no harm if the flag was cleared by hand before.
  explicit TFlagClearer(bool& flag) : FFlag(flag) {}
  ~TFlagClearer() { FFlag = false; }
  TFlagClearer(const TFlagClearer&) = delete;
  TFlagClearer& operator=(const TFlagClearer&) = delete;

private:
  bool& FFlag;
};

// With a start position of 0, rfind can match only at the very beginning, so the rest of the text
// is not searched.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The layout menu's pictures, at the indexes its items name: a user's
// layout (14), a window with a pane and a pen, and a predefined one (15),
// a window of three panes.
void DrawLayoutImage(TCanvas& c, int image) {
  // The list is made with 16 pictures so that the indexes 14 and 15 exist; the ones before them
  // stay undrawn.
  if (image < 14) return;
  c.FrameRect(TRect(1, 2, 15, 14));
  c.FillRect(TRect(1, 2, 15, 4));
  c.FillRect(TRect(5, 4, 6, 14));
  if (image == 15) {
    c.FillRect(TRect(6, 9, 15, 10));
    return;
  }
  // The pen is a rising diagonal of five strokes, each two pixels wide and one high: k = 0 covers
  // x 8 to 9 at y 11, k = 4 covers x 12 to 13 at y 7.
  for (int k = 0; k < 5; ++k) c.FillRect(TRect(8 + k, 11 - k, 10 + k, 12 - k));
}

} // namespace

// ---- Maximised panes ----------------------------------------------------------------------

LEXARO_CLASS_IMPL(TMaximizedPanes, TComponent) {}

// The form owns this component. Its two maximise actions must already exist, since their handlers
// are set here.
TMaximizedPanes::TMaximizedPanes(TMainReaderForm* form) : TComponent(form), FForm(form) {
  SetName("MaximizedPanes");
  form->actMaximizeBibleView->OnExecute = [this](TObject* sender) { actMaximizeBibleViewExecute(sender); };
  form->actMaximizeNotes->OnExecute = [this](TObject* sender) { actMaximizeNotesExecute(sender); };
  // The ticks follow the window however it changed (a view opened beside
  // the maximised one ends its maximising); asked again whenever idle.
  form->actMaximizeBibleView->OnUpdate = [this](TObject*) { UpdateMarks(); };
  form->actMaximizeNotes->OnUpdate = [this](TObject*) { UpdateMarks(); };
}

// The flag says what was asked for, this says what the window shows. Once a dock panel is visible
// again the answer is false although FBibleViewMaximized stays set and FHidden still holds the
// panels put away. Code that undoes the maximising therefore tests the field, and code that shows
// or saves the state calls this.
bool TMaximizedPanes::BibleViewMaximized() const {
  if (!FBibleViewMaximized) return false;
  for (int i = 0; i < FForm->ComponentCount(); ++i)
    if (auto* panel = dynamic_cast<TCbxDockablePanel*>(FForm->Components(i)); panel && panel->Visible()) return false;
  return FForm->pnlBibleMain->Visible();
}

bool TMaximizedPanes::NotesMaximized() const { return FNotesMaximized; }

void TMaximizedPanes::UpdateMarks() {
  FForm->actMaximizeBibleView->SetChecked(BibleViewMaximized());
  FForm->actMaximizeNotes->SetChecked(NotesMaximized());
}

// A control destroyed while it is hidden leaves the list here; otherwise ShowHidden would later
// call SetVisible on a dead object. This is why each control put on FHidden also gets
// FreeNotification.
void TMaximizedPanes::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove) FHidden.erase(std::remove(FHidden.begin(), FHidden.end(), component), FHidden.end());
}

// Records only the panels visible at this moment, so one the user had closed stays closed on
// restoring. A second call adds just the panels shown since, and the earlier entries stay.
void TMaximizedPanes::HideDockablePanels() {
  for (int i = 0; i < FForm->ComponentCount(); ++i) {
    auto* panel = dynamic_cast<TCbxDockablePanel*>(FForm->Components(i));
    if (!panel || !panel->Visible()) continue;
    panel->SetVisible(false);
    panel->FreeNotification(this);
    FHidden.push_back(panel);
  }
}

// The list is taken out and emptied before the first control is shown, so an entry added while
// they are being shown is not wiped afterwards.
void TMaximizedPanes::ShowHidden() {
  const std::vector<TControl*> hidden = std::move(FHidden);
  FHidden.clear();
  for (TControl* control : hidden) control->SetVisible(true);
}

void TMaximizedPanes::MaximizeBibleView(bool maximize) {
  FApplied = true;
  FBibleViewMaximized = maximize;
  if (!maximize) {
    ShowHidden();
    UpdateMarks();
    return;
  }
  // The main Bible panel may have been hidden by the user. It is not put on FHidden here, so it
  // stays visible after restoring.
  if (!FForm->pnlBibleMain->Visible()) FForm->pnlBibleMain->SetVisible(true);
  HideDockablePanels();
  // Comes after the hiding, because BibleViewMaximized answers false while a dock panel is still
  // visible and the tick would be missing.
  UpdateMarks();
  if (TfmBibleView* view = FForm->MainView) {
    // The view is marked inactive first, so that SetActiveView meets an inactive view even when
    // the main view was the active one already.
    view->SetActive(false);
    FForm->SetActiveView(view);
  }
}

// Works by moving the notes content out of its dock panel onto the form, where it fills the client
// area. Restoring moves it back and shows what was hidden. Both controls are looked up by
// component name, so renaming either one turns this into a no-op.
void TMaximizedPanes::MaximizeNotes(bool maximize) {
  FApplied = true;
  auto* dock = dynamic_cast<TWinControl*>(FForm->FindComponent("dckpnlNotes"));
  auto* content = dynamic_cast<TWinControl*>(FForm->FindComponent("pnlNotes"));
  // Stays false when the pane or its content is not found, so the tick and MaximizedView never
  // claim a maximised pane that does not exist.
  FNotesMaximized = maximize && dock && content;
  if (!maximize) {
    // Moved back only if it sits on the form, so restoring a pane that was not maximised leaves
    // its parent alone.
    if (dock && content && content->Parent() == FForm) content->SetParent(dock);
    ShowHidden();
    UpdateMarks();
    return;
  }
  // No notes pane on this window: nothing to maximise.
  if (!dock || !content) return;
  // The Bible panel goes on the same list as the dock panels, and ShowHidden brings them back
  // together. If it was hidden already it is not recorded, and restoring leaves it hidden.
  if (FForm->pnlBibleMain->Visible()) {
    FForm->pnlBibleMain->SetVisible(false);
    FForm->pnlBibleMain->FreeNotification(this);
    FHidden.push_back(FForm->pnlBibleMain);
  }
  HideDockablePanels();
  // The content has to leave its dock panel, as the step before hides visible dock panels together
  // with what is in them.
  content->SetParent(FForm);
  content->SetAlign(alClient);
  content->SetVisible(true);
  UpdateMarks();
  try {
    for (int i = 0; i < content->ControlCount(); ++i)
      if (auto* child = dynamic_cast<TWinControl*>(content->Controls(i)); child && child->CanFocus()) {
        child->SetFocus();
        break;
      }
  } catch (const std::exception&) {
    // Focus is a convenience here.
  }
}

void TMaximizedPanes::Toggle(bool bibleView) {
  // The other pane is restored first; the window is redrawn once, at the end.
  // A main view no longer maximised as the window shows it (a view opened
  // beside it) is maximised again, keeping what it hid before.
  const bool maximize = !(bibleView ? BibleViewMaximized() : NotesMaximized());
  // Remembered, so that the unlocking below matches the locking on both the normal and the failing
  // path.
  const bool lock = FForm->HandleAllocated();
  if (lock) Utils::LockRedraw(FForm->Handle(), true);
  try {
    if (bibleView) {
      if (NotesMaximized()) MaximizeNotes(false);
      MaximizeBibleView(maximize);
    } else {
      // Tests the field and not BibleViewMaximized(): with a view opened beside the main one the
      // tick is gone, but the panels hidden earlier still wait on the list and must come back
      // before the notes pane hides the others.
      if (FBibleViewMaximized) MaximizeBibleView(false);
      MaximizeNotes(maximize);
    }
  } catch (...) {
    if (lock) Utils::LockRedraw(FForm->Handle(), false);
    throw;
  }
  if (lock) Utils::LockRedraw(FForm->Handle(), false);
}

void TMaximizedPanes::actMaximizeBibleViewExecute(TObject*) { Toggle(true); }

void TMaximizedPanes::actMaximizeNotesExecute(TObject*) { Toggle(false); }

void TMaximizedPanes::RestoreForPaneCommand() {
  if (NotesMaximized()) MaximizeNotes(false);
  if (FBibleViewMaximized) MaximizeBibleView(false);
}

// Takes the words MaximizedView returns, which lets WriteLayout restore the panes and put them
// back afterwards. Both panes are restored first in every case; "none" or an unknown word from a
// layout file then leaves them so.
void TMaximizedPanes::SetMaximizedView(const std::string& view) {
  FApplied = true;
  if (FBibleViewMaximized) MaximizeBibleView(false);
  if (NotesMaximized()) MaximizeNotes(false);
  if (view == "mbv") MaximizeBibleView(true);
  else if (view == "notes") MaximizeNotes(true);
}

std::string TMaximizedPanes::MaximizedView() const {
  return BibleViewMaximized() ? "mbv" : NotesMaximized() ? "notes" : "none";
}

// ---- Layouts ----------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TLayouts, TComponent) {}

// Builds the fixed items of the Layout menu, then adds the stored user layouts. Items and actions
// are owned by this component, so their names must differ from one another.
TLayouts::TLayouts(TMainReaderForm* form, TCbxSubmenuItem* menu) : TComponent(form), cmdLayout(menu), FForm(form) {
  SetName("Layouts");
  cmdLayout->SetSubMenuImages(MakeDrawnImages(this, "imgListMain", 16, DrawLayoutImage));
  // The unsigned product wraps, which spreads neighbouring tick counts far apart, and the
  // remainder fits an int. Within one tick the number repeats, so NewUserLayoutName may loop until
  // the clock moves on when its name is taken.
  Random = [] { return static_cast<int>(GetTickCount() * 2654435761u % 2000000000u); };
  const auto label = [this](const char* name, const char* caption) {
    auto* item = new TCbxLabelItem(this);
    item->SetName(name);
    item->SetCaption(caption);
    return item;
  };
  const auto submenu = [this](const char* name, const char* caption) {
    auto* item = new TCbxSubmenuItem(this);
    item->SetName(name);
    item->SetCaption(caption);
    return item;
  };
  lblLtUser = label("lblLtUser", "My layouts");
  sepLtUser = new TCbxSeparatorItem(this);
  sepLtUser->SetName("sepLtUser");
  lblLtDefault = label("lblLtDefault", "Predefined layouts");
  // These actions share ApplyLayout with the user layouts. PredefinedLayoutName tells them apart
  // by their address, so a further predefined layout needs a line there too.
  const auto predefined = [this, form](const char* name, const char* caption) {
    auto* action = new TAction(this);
    action->SetName(name);
    action->SetCaption(caption);
    action->SetImageIndex(15);
    action->SetActionList(form->actListMain);
    action->OnExecute = [this](TObject* sender) { ApplyLayout(sender); };
    return action;
  };
  actLtBeginner = predefined("actLtBeginner", "Beginner");
  actLtSimple = predefined("actLtSimple", "Simple");
  actLtFull = predefined("actLtFull", "Full");
  actLtStudy = predefined("actLtStudy", "Study");
  sepLtDefault = new TCbxSeparatorItem(this);
  sepLtDefault->SetName("sepLtDefault");
  lblLtActions = label("lblLtActions", "Actions");
  cmdRenameLayout = submenu("cmdRenameLayout", "&Rename layout");
  cmdDeleteLayout = submenu("cmdDeleteLayout", "&Delete layout");
  sepLtActions = new TCbxSeparatorItem(this);
  sepLtActions->SetName("sepLtActions");
  cmdSaveCurrentLayout = submenu("cmdSaveCurrentLayout", "&Save current layout");
  actLtSaveAs = new TAction(this);
  actLtSaveAs->SetName("actLtSaveAs");
  actLtSaveAs->OnExecute = [this](TObject* sender) { actLtSaveAsExecute(sender); };
  auto* saveAs = new TCbxItem(this);
  saveAs->SetName("cmdLtSaveAs");
  saveAs->SetAction(actLtSaveAs);
  txtLtSave = new TCbxEditItem(this);
  txtLtSave->SetName("txtLtSave");
  txtLtSave->SetEditCaption("or as:");
  txtLtSave->SetEditWidth(128);
  txtLtSave->SetMaxLength(80);
  txtLtSave->OnAcceptTextW = [this](TObject* sender, std::wstring& text, bool& accept) {
    txtLtSaveAcceptText(sender, text, accept);
  };
  lblLtReplace = label("lblLtReplace", "or, replace the following:");
  // These four entries are the fixed head of the submenu; cmdSaveCurrentLayoutPopup keeps exactly
  // 4 and rebuilds what follows. Adding another one here means raising that number.
  cmdSaveCurrentLayout->Add(saveAs);
  cmdSaveCurrentLayout->Add(txtLtSave);
  cmdSaveCurrentLayout->Add(new TCbxSeparatorItem(this));
  cmdSaveCurrentLayout->Add(lblLtReplace);

  // The label must be the item at index 0 and the separator come next: NewUserLayoutItem inserts
  // at index 1, between the two.
  cmdLayout->Add(lblLtUser);
  cmdLayout->Add(sepLtUser);
  cmdLayout->Add(lblLtDefault);
  for (TAction* action : {actLtBeginner, actLtSimple, actLtFull, actLtStudy}) {
    auto* item = new TCbxItem(this);
    // Drops the "act" of the action's name: "actLtBeginner" gives the item "cmdLtBeginner".
    item->SetName(std::string("cmd") + action->Name().substr(3));
    item->SetAction(action);
    cmdLayout->Add(item);
  }
  for (TCbCustomItem* item : std::initializer_list<TCbCustomItem*>{sepLtDefault, lblLtActions, cmdRenameLayout,
                                                                   cmdDeleteLayout, sepLtActions, cmdSaveCurrentLayout})
    cmdLayout->Add(item);
  cmdLayout->OnPopup = [this](TCbCustomItem* sender, bool fromLink) { cmdLayoutPopup(sender, fromLink); };
  cmdSaveCurrentLayout->OnPopup = [this](TCbCustomItem* s, bool f) { cmdSaveCurrentLayoutPopup(s, f); };
  cmdRenameLayout->OnPopup = [this](TCbCustomItem* s, bool f) { cmdRenameLayoutPopup(s, f); };
  cmdDeleteLayout->OnPopup = [this](TCbCustomItem* s, bool f) { cmdDeleteLayoutPopup(s, f); };

  try {
    LoadUserLayoutMenu();
  } catch (const std::exception&) {
    // No store open (or an unreadable one): the menu offers no user layouts.
  }
  // Run once by hand, so that the items have the right visibility before the menu is first opened.
  cmdLayoutPopup(cmdLayout, false);
}

std::string TLayouts::TemporaryFile() const { return IncludeTrailingPathDelimiter(ExeDir()) + TemporaryLayoutFile; }

// The name must begin with UserLayoutPrefix, or UserLayoutItems will not find the item. It does
// double duty as the key of the layout in the store.
TCbxItem* TLayouts::NewUserLayoutItem(const std::string& name, const std::wstring& title) {
  auto* item = new TCbxItem(this);
  item->SetName(name);
  item->SetCaptionW(EscapeAmpersands(title));
  item->SetImageIndex(14);
  item->OnClick = [this](TObject* sender) { ApplyLayout(sender); };
  // Each new item goes directly under the heading, so the latest one saved stands first, and rows
  // loaded as A, B, C appear as C, B, A.
  cmdLayout->Insert(1, item);
  return item;
}

void TLayouts::LoadUserLayoutMenu() {
  for (const ui::TUserLayoutRow& row : ui::ListUserLayouts()) NewUserLayoutItem(row.Name, row.Title);
}

std::vector<TCbxItem*> TLayouts::UserLayoutItems() const {
  std::vector<TCbxItem*> items;
  for (int i = 0; i < cmdLayout->Count(); ++i)
    if (auto* item = dynamic_cast<TCbxItem*>(cmdLayout->Items(i)); item && StartsWith(item->Name(), UserLayoutPrefix))
      items.push_back(item);
  return items;
}

// The caption is where the menu keeps the title, so a user layout's caption must be set through
// EscapeAmpersands, as on creation and renaming, for an ampersand to survive the way back.
std::wstring TLayouts::UserLayoutTitle(const TCbCustomItem* item) { return StripAccelChars(item->CaptionW()); }

// Covers the whole menu, headings and commands included, so that a proposed title does not repeat
// one of those either.
std::vector<std::wstring> TLayouts::MenuCaptions() const {
  std::vector<std::wstring> captions;
  for (int i = 0; i < cmdLayout->Count(); ++i) captions.push_back(StripAccelChars(cmdLayout->Items(i)->CaptionW()));
  return captions;
}

// Deletes from the end until only the first keep items are left, relying on a deleted item leaving
// its menu. Deleting rather than hiding also frees the component names, which the next popup gives
// out again.
void TLayouts::RemoveItemsAfter(TCbCustomItem* menu, int keep) {
  while (menu->Count() > keep) delete menu->Items(menu->Count() - 1);
}

// Uses neither argument, so it also serves as a plain refresh after saving and deleting: with no
// user layout left, their heading and the rename and delete entries vanish.
void TLayouts::cmdLayoutPopup(TCbCustomItem*, bool) {
  const bool any = !UserLayoutItems().empty();
  for (TCbCustomItem* item : std::initializer_list<TCbCustomItem*>{lblLtUser, sepLtUser, sepLtActions,
                                                                   cmdRenameLayout, cmdDeleteLayout})
    item->SetVisible(any);
  const bool predefined = !ConfigReadBool("hide.predefined.layouts", "", false);
  lblLtDefault->SetVisible(predefined);
  sepLtDefault->SetVisible(predefined);
  for (TAction* action : {actLtBeginner, actLtSimple, actLtFull, actLtStudy}) action->SetVisible(predefined);
}

void TLayouts::cmdSaveCurrentLayoutPopup(TCbCustomItem*, bool) {
  const std::vector<TCbxItem*> layouts = UserLayoutItems();
  // At the default limit of 15, the box is open with 14 layouts and closed with 15. Only new
  // titles are held back here; the replace entries below stay enabled, as they do not add a
  // layout.
  txtLtSave->SetEnabled(static_cast<int>(layouts.size()) < ConfigReadInteger("max.user.layouts", "", 15));
  const std::wstring title = ProposedLayoutTitle(AnsiToWide(LangMessage("rc_lyt_user_layout")), MenuCaptions());
  // The proposal comes from the language's pattern: the code page holds it.
  actLtSaveAs->SetCaption(LangMessage("rc_lyt_as") + WideToAnsi(EscapeAmpersands(QuotedTitle(title))));
  // The hint holds the bare title, without quotes or escaping. actLtSaveAsExecute saves under the
  // hint, not the caption.
  actLtSaveAs->SetHint(WideToAnsi(title));
  actLtSaveAs->SetEnabled(txtLtSave->Enabled());
  RemoveItemsAfter(cmdSaveCurrentLayout, 4);
  for (TCbxItem* layout : layouts) {
    auto* item = new TCbxItem(this);
    item->SetCaptionW(EscapeAmpersands(QuotedTitle(UserLayoutTitle(layout))));
    item->SetHintW(UserLayoutTitle(layout));
    // The text before the layout's name keeps this item's name apart from the layout's own item
    // and from its rename and delete entries, which have the same owner.
    item->SetName("__user_layout_save__" + layout->Name());
    item->OnClick = [this](TObject* sender) { actLtSaveAsExecute(sender); };
    cmdSaveCurrentLayout->Add(item);
  }
}

void TLayouts::cmdRenameLayoutPopup(TCbCustomItem*, bool) {
  RemoveItemsAfter(cmdRenameLayout, 0);
  for (TCbxItem* layout : UserLayoutItems()) {
    auto* item = new TCbxEditItem(this);
    item->SetName("__user_layout_rename__" + layout->Name());
    item->SetEditWidth(128);
    item->SetMaxLength(80);
    item->SetEditCaptionW(L"\u00BB ");
    item->SetTextW(UserLayoutTitle(layout));
    // The tag carries the address of the layout's menu item. RenameUserLayout compares it with the
    // present items before using it.
    item->SetTag(reinterpret_cast<intptr_t>(layout));
    item->OnAcceptTextW = [this](TObject* sender, std::wstring& text, bool& accept) {
      RenameUserLayout(sender, text, accept);
    };
    cmdRenameLayout->Add(item);
  }
}

void TLayouts::cmdDeleteLayoutPopup(TCbCustomItem*, bool) {
  RemoveItemsAfter(cmdDeleteLayout, 0);
  for (TCbxItem* layout : UserLayoutItems()) {
    auto* item = new TCbxItem(this);
    item->SetName("__user_layout_delete__" + layout->Name());
    item->SetCaptionW(EscapeAmpersands(QuotedTitle(UserLayoutTitle(layout))));
    item->SetTag(reinterpret_cast<intptr_t>(layout));
    item->OnClick = [this](TObject* sender) { DeleteUserLayout(sender); };
    cmdDeleteLayout->Add(item);
  }
}

// Serves the "save as" action and the replace entries alike. When the sender is the action itself
// the cast gives null, and the title comes from the action's hint; a replace entry brings its own.
// Nobody waits for the accept result here.
void TLayouts::actLtSaveAsExecute(TObject* sender) {
  auto* item = dynamic_cast<TCbCustomItem*>(sender);
  std::wstring title = item && item->Action() != actLtSaveAs ? item->HintW() : AnsiToWide(actLtSaveAs->Hint());
  bool accept = true;
  txtLtSaveAcceptText(sender, title, accept);
}

void TLayouts::WriteLayout(const std::string& fileName) {
  TMaximizedPanes* panes = FForm->MaximizedPanes;
  // Read before anything is restored, because after SetMaximizedView("none") it would be "none" in
  // every layout.
  const std::string maximized = panes->MaximizedView();
  {
    // This INI object must be written and gone before SaveDockLayoutToIni works on the same file.
    // TMemIniFile holds the whole file in memory, so a later UpdateFile from here would overwrite
    // the dock sections.
    TMemIniFile ini(fileName);
    ini.WriteBool("general", "dbv.dock.captions", FForm->actShowHideDockCaptions->Checked());
    ini.WriteString("general", "active.bible.view", FForm->ActiveViewName());
    ini.WriteBool("general", "visible.main.bible.view", FForm->pnlBibleMain->Visible());
    FForm->WriteWindowPlacement(ini);
    // The panels are measured in their restored arrangement.
    panes->SetMaximizedView("none");
    ini.WriteString("general", "maximized.view", maximized);
    ini.WriteInteger("general", "categories.state", FForm->CategoriesPane->State());
    ini.UpdateFile();
  }
  try {
    SaveDockLayoutToIni(FForm, fileName, "tlbx.");
    // Opened anew so that it holds the dock sections just saved; UpdateFile then writes them back
    // together with the views' settings.
    TMemIniFile ini(fileName);
    // An extra view is stored under "tlbx." and its name, the section ReadLayout looks for once it
    // has made the view again.
    for (TfmBibleView* view : FForm->Views())
      view->WriteSettings(ini, view == FForm->MainView ? "general" : "tlbx." + view->Name());
    ini.UpdateFile();
  } catch (...) {
    panes->SetMaximizedView(maximized);
    throw;
  }
  panes->SetMaximizedView(maximized);
}

// The order matters: old extra views go, the layout's are made, and only then are the docks read,
// so that the panels to be placed exist. The maximised pane comes after the docks, since it hides
// panels the docks have just shown.
void TLayouts::ReadLayout(const std::string& fileName, bool userLayout) {
  TMemIniFile ini(fileName);
  // The extra views are those of the layout: the present ones go, last
  // first, and the layout's are made anew.
  std::vector<TfmBibleView*> extra;
  // Collected first, because closing views while walking the form's own list would change it
  // underfoot.
  for (TfmBibleView* view : FForm->Views())
    if (view != FForm->MainView) extra.push_back(view);
  for (auto at = extra.rbegin(); at != extra.rend(); ++at) {
    TfmBibleView* view = *at;
    FForm->CloseBibleViewDock(view->Parent());
    // Its panel goes once the current message has ended; its name is free now.
    view->SetName("");
  }
  for (const std::string& name : ExtraViewDockNames(ini)) {
    try {
      FForm->CreateBibleViewDock(name, false);
    } catch (const std::exception&) {
      // A view that cannot be made is left out; the others come.
    }
  }
  // The action is run only when the saved state differs from its present tick; when they agree the
  // captions are already right.
  if (ini.ReadBool("general", "dbv.dock.captions", true) != FForm->actShowHideDockCaptions->Checked())
    FForm->actShowHideDockCaptions->Execute();
  // The main view keeps its own settings; other views read theirs.
  for (TfmBibleView* view : FForm->Views())
    if (view != FForm->MainView && ini.SectionExists("tlbx." + view->Name())) view->ReadSettings(ini, "tlbx." + view->Name());
  // Without an entry the main view becomes active. A name no present view has leaves the active
  // view as it is.
  const std::string active = ini.ReadString("general", "active.bible.view", FForm->MainView->Name());
  for (TfmBibleView* view : FForm->Views())
    if (view->Name() == active) FForm->SetActiveView(view);
  ReadReaderDockLayout(FForm, ini);
  FForm->NotesPane->LayoutApplied();
  FForm->pnlBibleMain->SetVisible(ini.ReadBool("general", "visible.main.bible.view", true));
  // Must stand before the next call: SetMaximizedView first restores a pane still maximised and
  // shows what is on the hidden list, which would open panels of the former arrangement that this
  // layout keeps closed.
  FForm->MaximizedPanes->ForgetHidden();
  FForm->MaximizedPanes->SetMaximizedView(ini.ReadString("general", "maximized.view", "none"));
  FForm->CategoriesPane->ApplyState(ReadIntSetting(ini, Settings::CategoriesState));
  // A predefined layout ends here and leaves the window's place and size to the user.
  if (!userLayout) return;
  try {
    if (ini.ReadInteger("general", "pos.ws", 0) == 2) {
      FForm->SetWindowState(wsMaximized);
      return;
    }
    // The state goes back to normal before the bounds are read, so that current is the normal
    // rectangle and not that of a maximised window.
    FForm->SetWindowState(wsNormal);
    const TRect current{FForm->Left(), FForm->Top(), FForm->Left() + FForm->Width(), FForm->Top() + FForm->Height()};
    // The least sizes are those of the form's constraints, which the dock resize handlers set to
    // the docks' size plus a margin, so they already reflect the docks read above.
    const TRect fitted = ReadWindowBounds(ini, current, Screen->WorkAreaRect(), FForm->Constraints()->MinWidth(),
                                          FForm->Constraints()->MinHeight());
    FForm->SetBounds(fitted.Left, fitted.Top, fitted.Width(), fitted.Height());
  } catch (const std::exception&) {
    // The place of the window is the one part a layout may fail to give.
  }
}

// Accepts the action itself or a menu item bound to it, which is resolved through its action. An
// empty result means the sender is no predefined layout, and ApplyLayout then looks for a user
// layout.
std::string TLayouts::PredefinedLayoutName(TObject* sender) const {
  if (!sender) return {};
  if (sender == actLtBeginner) return "beginner";
  if (sender == actLtSimple) return "simple";
  if (sender == actLtFull) return "full";
  if (sender == actLtStudy) return "study";
  // A menu item bound to one of the actions.
  if (auto* item = dynamic_cast<TCbCustomItem*>(sender); item && item->Action() && item->Action() != sender)
    return PredefinedLayoutName(item->Action());
  return {};
}

void TLayouts::ApplyLayout(TObject* sender) {
  const std::string predefined = PredefinedLayoutName(sender);
  auto* item = dynamic_cast<TCbCustomItem*>(sender);
  // Here the item's name decides: a sender that is neither predefined nor named with the prefix is
  // ignored. Past this line item is not null whenever predefined is empty.
  if (predefined.empty() && (!item || !StartsWith(item->Name(), UserLayoutPrefix))) return;
  // Set before the verse lists are asked: each view is made active to be
  // asked, and a view made active blinks a frame of its present size for
  // half a second, which the layout then moves or sizes under the frame.
  FApplying = true;
  // Cleared also when the layout fails: the notes pane would otherwise stay
  // blank for good.
  const TFlagClearer cleared(FApplying);
  // An unsaved verse list the user keeps stops the layout before anything changed.
  if (!FForm->QueryLeaveVerseLists()) return;
  if (!predefined.empty()) {
    std::string file;
    try {
      FForm->ExtractPredefinedLayout(predefined, file);
    } catch (const std::exception& e) {
      // The folder takes no file: told as every file the program cannot write.
      const std::string lost = PredefinedLayoutFile(predefined, ExeDir());
      ReportFileProblem(lost, "rc_msg_layout_unapplied", FileProblemReason(lost, e.what()));
      return;
    }
    if (file.empty()) {
      ShowInfoMessage("Failed to extract layout file. This is an internal error that should not happen, please report it");
      return;
    }
    {
      // The braces end the scope, and with it the redraw lock and the hourglass, before the window
      // is brought to the front.
      TArrangeScope scope(FForm);
      ReadLayout(file, false);
    }
    // Cleared by hand already, since FollowActiveView has to reach a notes pane that shows its
    // text again. The guard above covers the early returns and exceptions.
    FApplying = false;
    FollowActiveView();
    BringWindowToFront();
    return;
  }
  const std::string file = TemporaryFile();
  {
    TArrangeScope scope(FForm);
    // Fetched before the file is touched, so a failing store leaves no temporary file behind.
    const std::string text = ui::UserLayoutText(item->Name());
    DeleteFile(file);
    const TFileHandle handle = FileCreate(file);
    if (handle == INVALID_FILE) {
      ReportFileProblem(file, "rc_msg_layout_unapplied", FileProblemReason(file, ""));
      return;
    }
    const int64_t written = FileWrite(handle, text.data(), static_cast<int64_t>(text.size()));
    FileClose(handle);
    try {
      // A short write, on a full disk for instance, becomes an exception, so that a truncated
      // layout is never applied and the file is removed by the same handler.
      if (written != static_cast<int64_t>(text.size())) throw EWriteError("Cannot write file \"%s\"", {file});
      ReadLayout(file, true);
    } catch (...) {
      DeleteFile(file);
      throw;
    }
  }
  DeleteFile(file);
  FApplying = false;
  FollowActiveView();
  BringWindowToFront();
}

void TLayouts::FollowActiveView() {
  // While the layout was applied the window kept what the views told it
  // (the notes pane shows nothing then): it may still name the verse of a
  // view the layout closed.
  TfmBibleView* view = FForm->ActiveView();
  // With no active view there is nothing to announce, and the notes and the status line stay as
  // they are.
  if (!view) return;
  FForm->ViewChanged(view, view->CurrentRef(), view->ActiveVolume(), view->ViewType());
  // The hint line may name a view under the mouse that the layout closed or
  // moved away: it names the view the layout made active, until the mouse
  // comes to rest on another hint.
  Application->CancelHint();
  FForm->stBar->Panels()->Items(0)->SetCaption(FForm->ViewName(view));
}

// Acts only when at least one dockable window floats; the search stops at the first. With
// everything docked the foreground is left alone.
void TLayouts::BringWindowToFront() {
  bool floating = false;
  for (int i = 0; i < FForm->ComponentCount() && !floating; ++i)
    if (auto* window = dynamic_cast<TCbCustomDockableWindow*>(FForm->Components(i))) floating = window->IsFloating();
  if (!floating || !FForm->HandleAllocated()) return;
  // Through the desktop, so that the main window's turn is a change of the
  // foreground even while a floating frame of this process holds it.
  SetForegroundWindow(GetDesktopWindow());
  SetForegroundWindow(FForm->Handle());
}

// Saves the present arrangement under newText. A title that a user layout already has replaces
// that layout without asking; any other makes a new one. On failure accept becomes false and the
// menu is unchanged.
void TLayouts::txtLtSaveAcceptText(TObject*, std::wstring& newText, bool& accept) {
  if (Trim(newText).empty()) {
    accept = false;
    Warn(LangMessage("rc_lyt_no_empty"));
    return;
  }
  const std::string file = TemporaryFile();
  std::string text;
  // Removed first because WriteLayout opens the file as an INI and would carry over sections left
  // from an earlier layout.
  DeleteFile(file);
  try {
    WriteLayout(file);
    text = ReadWholeFile(file);
  } catch (const std::exception& e) {
    // The layout goes into the notes store through this file: a folder that
    // takes no file saves nothing, and the reader is told so.
    DeleteFile(file);
    accept = false;
    ReportFileProblem(file, "rc_msg_layout_unwritable", FileProblemReason(file, e.what()));
    return;
  }
  DeleteFile(file);
  // A replaced layout keeps its name, and so its row in the store and its item in the menu. Titles
  // are compared exactly, case and spaces included.
  TCbxItem* existing = nullptr;
  std::vector<std::string> names;
  for (TCbxItem* item : UserLayoutItems())
    if (UserLayoutTitle(item) == newText) existing = item;
  // Names are gathered from the whole menu, so a new one clashes with no item there.
  for (int i = 0; i < cmdLayout->Count(); ++i) names.push_back(cmdLayout->Items(i)->Name());
  const std::string name = existing ? existing->Name() : NewUserLayoutName(names, Random);
  // The menu offers only layouts the store kept.
  try {
    ui::SaveUserLayout(name, newText, text);
  } catch (const std::exception& e) {
    accept = false;
    ShowStoreFailure(e, "rc_msg_generic_failRO");
    return;
  }
  if (!existing) NewUserLayoutItem(name, newText);
  cmdLayoutPopup(cmdLayout, false);
}

void TLayouts::RenameUserLayout(TObject* sender, std::wstring& newText, bool& accept) {
  auto* edit = dynamic_cast<TCbCustomItem*>(sender);
  auto* layout = edit ? reinterpret_cast<TCbxItem*>(edit->Tag()) : nullptr;
  const std::vector<TCbxItem*> layouts = UserLayoutItems();
  // The address from the tag is only compared, not followed, until it is found among the present
  // items; a layout deleted meanwhile ends the call here.
  if (!layout || std::find(layouts.begin(), layouts.end(), layout) == layouts.end()) return;
  // The layout's own title is in the list too, so accepting the box unchanged is answered like any
  // other existing title.
  std::vector<std::wstring> titles;
  for (TCbxItem* item : layouts) titles.push_back(UserLayoutTitle(item));
  switch (CheckLayoutTitle(newText, titles)) {
  case TLayoutTitleCheck::Blank:
    accept = false;
    Warn(LangMessage("rc_lyt_no_empty"));
    return;
  case TLayoutTitleCheck::Exists:
    accept = false;
    ShowInfoMessage(LangMessage("rc_lyt_rename_exists"));
    return;
  case TLayoutTitleCheck::Accepted:
    break;
  }
  try {
    // The row is found by the layout's name, which never changes on renaming. The caption follows
    // only after the store took the title, so menu and store agree after a failure.
    ui::RetitleUserLayout(layout->Name(), newText);
  } catch (const std::exception& e) {
    accept = false;
    ShowStoreFailure(e, "rc_msg_generic_failRO");
    return;
  }
  layout->SetCaptionW(EscapeAmpersands(newText));
}

void TLayouts::DeleteUserLayout(TObject* sender) {
  auto* clicked = dynamic_cast<TCbCustomItem*>(sender);
  auto* layout = clicked ? reinterpret_cast<TCbxItem*>(clicked->Tag()) : nullptr;
  const std::vector<TCbxItem*> layouts = UserLayoutItems();
  if (!layout || std::find(layouts.begin(), layouts.end(), layout) == layouts.end()) return;
  // The second button, No, is the default, so a stray Enter keeps the layout.
  if (Application->MessageBoxW(FormatW(AnsiToWide(LangMessage("rc_lyt_confirm_delete")), {UserLayoutTitle(layout)}),
                               AnsiToWide(LangMessage("rc_app_message_title")),
                               MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return;
  try {
    ui::DeleteUserLayout(layout->Name());
  } catch (const std::exception& e) {
    ShowStoreFailure(e, "rc_msg_generic_failRO");
    return;
  }
  // The item goes last, as its name and title are needed up to here; the entries of the delete
  // submenu are rebuilt when it next opens.
  delete layout;
  cmdLayoutPopup(cmdLayout, false);
}
