/*
 * Keeps ten verse bookmarks in the settings file and mirrors them in ten slot actions, whose tag
 * holds the slot's verse, or 0 when it is empty. Adding and deleting change the file first and
 * then run LoadBookmarks, which sets the tags, hints and enabled states again from what was
 * stored; the other methods read the tags, not the file. The add, go-to and delete menus are built
 * in one shared popup, each builder clearing it first, so a menu must be shown before the next is
 * built.
 */
#include "ui/navigation/Bookmarks.h"

#include "commandbars/CbDock.h"
#include "commandbars/CbItem.h"
#include "commandbars/CbToolbar.h"
#include "themes/CbxBars.h"
#include "core/lang/LangManager.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "themes/CbxItems.h"
#include "ui/common/DrawnImages.h"

LEXARO_CLASS_IMPL(TBookmarks, TComponent) {}

namespace {
const char* const BookmarksSection = "bookmarks";
constexpr int LastBibleVerse = 31102;
// Automatic placement fills 1..9 first, then 0, as the keys lie on the keyboard.
constexpr int SlotOrder[TBookmarks::SlotCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};

// Slot 3 is stored under "Bookmark3". Reading, writing and deleting share this name, so changing
// it would leave saved bookmarks unfound.
std::string Key(int slot) { return "Bookmark" + std::to_string(slot); }

// The toolbar's pictures, in this order: add, add to a chosen slot, delete
// all, go to one (a menu), and the mark beside each slot's number.
enum { biAdd, biAddTo, biDeleteAll, biGoTo, biSlot, biCount };

void DrawBookmarkImage(TCanvas& c, int image) {
  // A red ribbon with a notch cut into its foot, at the left for the
  // commands (their sign beside it) and in the middle for a slot's mark.
  const int left = image == biSlot ? 4 : 1;
  const TPoint ribbon[] = {{left, 1}, {left + 7, 1}, {left + 7, 14}, {left + 4, 11}, {left + 3, 11}, {left, 14}};
  c.Brush()->SetColor(RGBColor(200, 40, 40));
  c.Polygon(ribbon, 6);
  c.Brush()->SetColor(DrawnImageInk);
  switch (image) {
  case biAdd: // a plus
    c.FillRect(TRect(9, 9, 16, 11));
    c.FillRect(TRect(11, 7, 13, 14));
    break;
  case biAddTo: // a small plus over a menu's arrow
    c.FillRect(TRect(10, 3, 15, 4));
    c.FillRect(TRect(12, 1, 13, 6));
    // Rows 5, 3 and 1 pixels wide, each one pixel shorter at both ends, make a triangle pointing
    // down.
    for (int k = 0; k < 3; ++k) c.FillRect(TRect(10 + k, 9 + k, 15 - k, 10 + k));
    break;
  case biDeleteAll: // a cross
    for (int i = 0; i < 6; ++i) {
      c.FillRect(TRect(9 + i, 8 + i, 11 + i, 9 + i));
      c.FillRect(TRect(14 - i, 8 + i, 16 - i, 9 + i));
    }
    break;
  case biGoTo: // an arrow to the right
    c.FillRect(TRect(9, 9, 12, 11));
    // Columns 8, 6, 4 and 2 pixels high narrow to the arrow's tip at the right.
    for (int k = 0; k < 4; ++k) c.FillRect(TRect(12 + k, 6 + k, 13 + k, 14 - k));
    break;
  default:
    break;
  }
}

// No is the default button, so pressing Enter at once neither overwrites nor deletes; any answer
// other than Yes counts as a refusal.
bool AskYesNo(const std::string& text, UINT icon) {
  return Application->MessageBox(text, LangMessage("rc_app_message_title"), MB_YESNO | icon | MB_DEFBUTTON2) ==
         IDYES;
}
} // namespace

int ReadBookmarkSlot(TCustomIniFile& ini, int slot) {
  const int verse = ini.ReadInteger(BookmarksSection, Key(slot), 0);
  return verse > 0 && verse <= LastBibleVerse ? verse : 0;
}

TBookmarks::TBookmarks(TComponent* owner, IBookmarkHost& host, TActionList* actions, TAction* addAction,
                       TCbDock* dock, TCbPopupMenu* popup)
    : TComponent(owner), FHost(host), FPopup(popup) {
  SetName("Bookmarks");
  const auto newAction = [&](const std::string& name, const std::string& caption, const TNotifyEvent& onExecute) {
    auto* action = new TAction(owner);
    action->SetName(name);
    action->SetCaption(caption);
    action->SetActionList(actions);
    action->OnExecute = onExecute;
    return action;
  };
  // An action passed in keeps its name and caption but gets its hint and handler replaced below.
  // The empty handler given to a new one is replaced there too.
  actAddBkm = addAction ? addAction : newAction("actAddBkm", "Add bookmark", {});
  actAddBkm->SetHint("Add bookmark");
  actAddBkm->OnExecute = [this](TObject* s) { actAddBkmExecute(s); };
  actAddBkmTo = newAction("actAddBkmTo", "Add bookmark to", [this](TObject* s) { actAddBkmToExecute(s); });
  actDelAllBkm = newAction("actDelAllBkm", "Delete all bookmarks", [this](TObject* s) { actDelAllBkmExecute(s); });
  actGotoBkm = newAction("actGotoBkm", "Go to bookmark", [this](TObject* s) { actBkmExecute(s); });
  for (int n = 0; n < SlotCount; ++n)
    FSlots[n] = newAction("actBkm" + std::to_string(n), std::to_string(n), [this](TObject* s) { actBkmExecute(s); });

  tlbxBkm = new TCbxToolbar(owner);
  tlbxBkm->SetName("tlbxBkm");
  tlbxBkm->SetText("Bookmarks");
  tlbxBkm->SetImages(MakeDrawnImages(tlbxBkm, "imgListBkm", biCount, DrawBookmarkImage));
  // A bar too short for its buttons hides them from the end: the commands
  // and the first slots stay. (Buttons made one by one would otherwise each
  // go before the last in the chevron's order.)
  tlbxBkm->SetChevronPriorityForNewItems(cbcpLowest);
  tlbxBkm->BeginUpdate();
  // The picture goes on the action: a linked button takes the action's
  // picture again whenever the action changes (a slot's does as it is read).
  const auto addButton = [&](TAction* action, int image) {
    action->SetImageIndex(image);
    auto* item = new TCbxItem(owner);
    item->SetAction(action);
    tlbxBkm->Items()->Add(item);
    return item;
  };
  addButton(actAddBkm, biAdd);
  addButton(actAddBkmTo, biAddTo);
  addButton(actDelAllBkm, biDeleteAll);
  addButton(actGotoBkm, biGoTo);
  tlbxBkm->Items()->Add(new TCbxSeparatorItem(owner));
  // The buttons follow SlotOrder, so slot 0 stands last, after 9.
  for (int slot : SlotOrder) {
    TCbxItem* item = addButton(FSlots[slot], biSlot);
    item->SetName("cmdBkm" + std::to_string(slot));
    item->SetDisplayMode(nbdmImageAndText);
    item->FontSettings()->SetBold(tsTrue);
  }
  tlbxBkm->EndUpdate();
  if (dock) tlbxBkm->SetCurrentDock(dock);
  PopupMenu = [](TPopupMenu* menu, TPoint screen) { menu->Popup(screen.X, screen.Y); };
  tlbxBkm->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button != mbRight) return;
    // Gives -1 over the command buttons, the separator and empty slots, so a right click there
    // opens nothing.
    const int slot = UsedSlotAt(x, y);
    if (slot >= 0) tlbxBkmMouseUp(slot);
  };
  LoadBookmarks();
}

TBookmarks::~TBookmarks() = default;

// May be null, and callers check for it: loading then shows ten empty slots, and adding or
// deleting does nothing.
TCustomIniFile* TBookmarks::Ini() const { return ConfigIni(); }

TAction* TBookmarks::BookmarkAction(int n) const {
  if (n < 0 || n >= SlotCount) throw Exception("Invalid bookmark index");
  return FSlots[n];
}

void TBookmarks::LoadBookmarks() {
  TCustomIniFile* ini = Ini();
  // The slots whose keys the section holds, from one read of its key names:
  // each read opens the settings file (a fifth of a millisecond under
  // Wine), and most slots are empty.
  bool held[SlotCount] = {};
  if (ini) {
    TStringList keys;
    ini->ReadSection(BookmarksSection, keys);
    for (int i = 0; i < keys.Count(); ++i)
      for (int n = 0; n < SlotCount; ++n)
        if (SameText(keys[i], Key(n))) held[n] = true;
  }
  for (int n = 0; n < SlotCount; ++n) {
    // Without a settings file no slot is marked as held, which also keeps the null pointer from
    // being dereferenced here. A held key with an unusable value still reads as 0, an empty slot.
    const int verse = held[n] ? ReadBookmarkSlot(*ini, n) : 0;
    TAction* action = FSlots[n];
    action->SetTag(verse);
    action->SetEnabled(verse > 0);
    if (verse > 0)
      action->SetHint(GlobalUtils::FormatVerseRef(verse, 1, 0) + " (Ctrl+" + std::to_string(n) + ")");
    else
      action->SetHint(Format(LangMessage("rc_bm_none_hint"), {std::to_string(n)}));
  }
}

void TBookmarks::actAddBkmExecute(TObject* sender) {
  TCustomIniFile* ini = Ini();
  const int verse = FHost.BookmarkCurrentVerse();
  if (!ini || verse <= 0 || verse > LastBibleVerse) return;
  const std::string reference = GlobalUtils::FormatVerseRef(verse, 1, 0);
  // Looks for the verse in the slots already filled. Yes goes on to store it a second time; No
  // leaves everything as it was.
  for (int slot : SlotOrder) {
    if (static_cast<int>(FSlots[slot]->Tag()) != verse) continue;
    if (!AskYesNo(Format(LangMessage("rc_msg_bm_exists"), {reference}), MB_ICONQUESTION)) return;
    break; // only the first slot holding the verse asks
  }
  int slot = -1;
  // Only a toolbar or menu item names a slot by its tag. Any other sender, null included, takes
  // the first empty slot in SlotOrder: with 1 and 2 filled and 3 empty, that is 3.
  if (auto* item = dynamic_cast<TCbCustomItem*>(sender)) {
    slot = static_cast<int>(item->Tag());
    if (slot < 0 || slot >= SlotCount) return;
    // This question is separate from the one above, so putting a verse again into the slot that
    // holds it asks twice.
    if (FSlots[slot]->Tag() > 0 && !AskYesNo(LangMessage("rc_msg_bm_confirm_overwrite"), MB_ICONQUESTION)) return;
  } else {
    for (int s : SlotOrder)
      if (FSlots[s]->Tag() <= 0) {
        slot = s;
        break;
      }
    if (slot < 0) {
      Application->MessageBox(LangMessage("rc_msg_bm_no_more_vacancies"), LangMessage("rc_app_message_title"),
                              MB_OK | MB_ICONINFORMATION);
      return;
    }
  }
  ini->WriteInteger(BookmarksSection, Key(slot), verse);
  LoadBookmarks();
}

// The item lives on the stack and has no owner; that is enough because its tag is read only while
// the call runs.
void TBookmarks::AddBookmarkToSlot(int slot) {
  // The key handler's stand-in for a menu item of "Add bookmark to".
  TCbCustomItem item(nullptr);
  item.SetTag(slot);
  actAddBkmExecute(&item);
}

void TBookmarks::BuildAddToMenu() {
  FPopup->Items()->Clear();
  for (int slot : SlotOrder) {
    auto* item = new TCbxItem(FPopup);
    item->SetCaption(" [" + std::to_string(slot) + "] ");
    // The tag is a slot number here, as actAddBkmExecute expects, whereas the go-to menu's items
    // carry a verse.
    item->SetTag(slot);
    item->OnClick = [this](TObject* s) { actAddBkmExecute(s); };
    FPopup->Items()->Add(item);
  }
}

void TBookmarks::actAddBkmToExecute(TObject*) {
  BuildAddToMenu();
  PopupBelowMouse();
}

bool TBookmarks::BuildGotoMenu() {
  FPopup->Items()->Clear();
  bool any = false;
  // Lists the slots in plain number order, so slot 0 comes first here, unlike in the toolbar and
  // the add menu.
  for (int slot = 0; slot < SlotCount; ++slot) {
    const int verse = static_cast<int>(FSlots[slot]->Tag());
    if (verse <= 0) continue;
    auto* item = new TCbxItem(FPopup);
    item->SetCaption("[" + FSlots[slot]->Caption() + "]: " + GlobalUtils::FormatVerseRef(verse, 1, 0));
    item->SetTag(verse);
    item->OnClick = [this](TObject* s) { actBkmExecute(s); };
    FPopup->Items()->Add(item);
    any = true;
  }
  return any;
}

void TBookmarks::actBkmExecute(TObject* sender) {
  // Has to come before the tag is read, since this action opens the menu and carries no verse of
  // its own.
  if (sender == actGotoBkm) {
    if (BuildGotoMenu()) PopupBelowMouse();
    return;
  }
  // Slot actions and go-to menu items both carry the verse in their tag, so one path serves both.
  // A sender that is no component leaves 0, and nothing happens.
  int verse = 0;
  if (auto* component = dynamic_cast<TComponent*>(sender)) verse = static_cast<int>(component->Tag());
  if (verse > 0 && verse <= LastBibleVerse) FHost.GoToBookmarkVerse(verse);
}

// A slot outside 0..9 raises an exception through BookmarkAction; an empty one returns false,
// because LoadBookmarks disabled its action.
bool TBookmarks::GoToSlot(int slot) {
  TAction* action = BookmarkAction(slot);
  if (!action->Enabled()) return false;
  actBkmExecute(action);
  return true;
}

void TBookmarks::actDelAllBkmExecute(TObject*) {
  TCustomIniFile* ini = Ini();
  bool used = false;
  // With every slot empty the command ends before asking anything.
  for (TAction* action : FSlots) used = used || action->Tag() > 0;
  if (!ini || !used) return;
  if (!AskYesNo(LangMessage("rc_msg_bm_confirm_deleteall"), MB_ICONWARNING)) return;
  // Removes the whole section, including any key in it that belongs to no slot.
  ini->EraseSection(BookmarksSection);
  LoadBookmarks();
}

// Deletes without a question, unlike the command that clears every slot.
void TBookmarks::DeleteSlot(int slot) {
  TCustomIniFile* ini = Ini();
  if (!ini) return;
  ini->DeleteKey(BookmarksSection, Key(slot));
  LoadBookmarks();
}

void TBookmarks::tlbxBkmMouseUp(int slot) {
  if (BuildDeleteMenu(slot)) PopupBelowMouse();
}

int TBookmarks::UsedSlotAt(int x, int y) const {
  TCbItemViewer* viewer = tlbxBkm->View() ? tlbxBkm->View()->ViewerFromPoint(TPoint(x, y)) : nullptr;
  if (!viewer) return -1;
  for (int n = 0; n < SlotCount; ++n)
    if (viewer->Item()->Action() == FSlots[n]) return FSlots[n]->Tag() > 0 ? n : -1;
  return -1;
}

bool TBookmarks::BuildDeleteMenu(int slot) {
  const int verse = static_cast<int>(BookmarkAction(slot)->Tag());
  if (verse <= 0) return false;
  FPopup->Items()->Clear();
  auto* item = new TCbxItem(FPopup);
  item->SetCaption(Format(LangMessage("rc_bm_mnu_bm_delete"), {GlobalUtils::FormatVerseRef(verse, 1, 0)}));
  item->SetTag(slot);
  // The slot is captured by value because the click comes after this method has returned.
  item->OnClick = [this, slot](TObject*) { DeleteSlot(slot); };
  FPopup->Items()->Add(item);
  return true;
}

void TBookmarks::PopupBelowMouse() {
  const TPoint at = Mouse->CursorPos();
  // Opens five pixels below the cursor, through the replaceable PopupMenu function.
  PopupMenu(FPopup, TPoint(at.X, at.Y + 5));
}
