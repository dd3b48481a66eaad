/*
 * Drives menu items and pop-up menus through their public interface: building the item tree,
 * matching key messages to shortcuts, following an action, and running a real system menu. Tests
 * that open a menu create a TMenuAnswer first, because Popup does not return until the menu has
 * closed. The answer supplies the keys, and what it recorded about the menu is read through static
 * calls afterwards. The last part counts the layer's hidden windows, where shared ones left by
 * earlier tests must be freed before a baseline is taken.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/Menus.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/UtilityWindow.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/MenuAnswer.h"
#include "tests/MissingGlyphBoxes.h"
#include "tests/ScriptSamples.h"

namespace {

// The item gets no owner component, so it is freed by the tree once a parent holds it. With a null
// parent it belongs to the caller, who must insert it somewhere or delete it.
TMenuItem* NewItem(TMenuItem* parent, const std::string& caption, TShortCut shortCut = 0) {
  auto* item = new TMenuItem(nullptr);
  item->SetCaption(caption);
  item->SetShortCut(shortCut);
  if (parent) parent->Add(item);
  return item;
}

// Reads only the direct children, in index order, so a submenu counts as its own caption and its
// items do not appear.
std::vector<std::string> Captions(const TMenuItem& parent) {
  std::vector<std::string> result;
  for (int i = 0; i < parent.Count(); ++i) result.push_back(parent.Items(i)->Caption());
  return result;
}

// Sets the thread's Shift and Ctrl keys as a key message would find them,
// and restores the keyboard state afterwards.
class TKeyboardState {
public:
  // The state is read twice: FSaved stays untouched for the destructor, while the second copy is
  // edited. Only Shift and Ctrl are overwritten. The high bit, 0x80, means that a key is down;
  // other keys, Alt among them, keep the state they had.
  TKeyboardState(bool shift, bool ctrl) {
    GetKeyboardState(FSaved);
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_SHIFT] = shift ? 0x80 : 0;
    state[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(state);
  }
  ~TKeyboardState() { SetKeyboardState(FSaved); }

private:
  BYTE FSaved[256];
};

} // namespace

// ---- The item tree -------------------------------------------------------------

TEST(MenuItemTree, AddInsertRemoveAndDeleteKeepTheOrder) {
  TMenuItem root(nullptr);
  NewItem(&root, "a");
  NewItem(&root, "c");
  // Built without a parent so that Insert decides its place: at index 1 it goes between "a" and
  // "c", and "c" moves to index 2.
  TMenuItem* b = NewItem(nullptr, "b");
  root.Insert(1, b);
  EXPECT_EQ(Captions(root), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(b->Parent(), &root);
  EXPECT_EQ(root.IndexOf(b), 1);

  root.Insert(root.Count(), NewItem(nullptr, "d")); // Count appends
  // Remove only detaches the item. It survives with a null parent and is the test's to delete
  // again.
  root.Remove(b);
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(Captions(root), (std::vector<std::string>{"a", "c", "d"}));
  delete b;

  root.Delete(0);
  EXPECT_EQ(Captions(root), (std::vector<std::string>{"c", "d"}));
  root.Clear();
  EXPECT_EQ(root.Count(), 0);
}

TEST(MenuItemTree, BadInsertionsRaiseAndLeaveTheTree) {
  TMenuItem root(nullptr);
  TMenuItem* a = NewItem(&root, "a");
  TMenuItem* sub = NewItem(a, "sub");
  // Held by a unique_ptr because the insertions below are all expected to fail, so no parent ever
  // takes it over.
  std::unique_ptr<TMenuItem> loose(NewItem(nullptr, "loose"));
  // The cases share one tree, in which root holds "a" and "a" holds "sub". With Count at 1,
  // inserting at 1 would still append, so Count + 1 = 2 is the first index too far; for Items,
  // which needs an existing entry, 1 is already out of range.
  struct TCase {
    const char* Name;
    std::function<void()> Call;
  } cases[] = {
      {"index past Count", [&] { root.Insert(root.Count() + 1, loose.get()); }},
      {"negative index", [&] { root.Insert(-1, loose.get()); }},
      {"item that has a parent", [&] { root.Add(sub); }},
      {"item into itself", [&] { loose->Add(loose.get()); }},
      {"ancestor under its descendant", [&] { sub->Add(a); }},
      {"null item", [&] { root.Add(nullptr); }},
      {"Items out of range", [&] { root.Items(1); }},
      {"Delete out of range", [&] { root.Delete(5); }},
      {"Remove of a stranger", [&] { root.Remove(loose.get()); }},
  };
  // The whole tree is checked again after each throw, since a call that failed halfway would also
  // spoil the cases after it. An item hung under itself or under its own descendant would make a
  // cycle that no walk of the tree could leave.
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_THROW(c.Call(), EMenuError);
    EXPECT_EQ(Captions(root), std::vector<std::string>{"a"});
    EXPECT_EQ(a->Count(), 1);
    EXPECT_EQ(sub->Parent(), a);
    EXPECT_EQ(loose->Parent(), nullptr);
  }
}

TEST(MenuItemTree, FreeingAParentFreesItsItemsAndAFreedItemLeavesItsParent) {
  // Two relations meet here: the form owns all three items as components, while top holds the
  // other two as menu items. Freeing an item has to undo both, or one side would keep a dead
  // pointer.
  TComponent form(nullptr);
  auto* top = new TMenuItem(&form);
  auto* child = new TMenuItem(&form);
  auto* other = new TMenuItem(&form);
  top->Add(child);
  top->Add(other);
  // Read while the child is alive, because the pointer is dead by the time the number is looked up
  // again.
  uint16_t childCommand = child->Command();
  EXPECT_EQ(TMenuItem::FindByCommand(childCommand), child);

  delete other; // freed by its owner's code, not through the tree
  EXPECT_EQ(top->Count(), 1);

  // If the child stayed in the form's list, the form's own destructor would free it a second time
  // at the end of the test.
  delete top; // takes the child with it, and both leave the form
  EXPECT_EQ(form.ComponentCount(), 0);
  EXPECT_EQ(TMenuItem::FindByCommand(childCommand), nullptr);
}

TEST(MenuItemTree, CommandNumbersAreUniqueAndFoundInTheirOwnMenuOnly) {
  TPopupMenu first(nullptr), second(nullptr);
  TMenuItem* a = NewItem(first.Items(), "a");
  // Placed one level down, so that FindItem and GetParentMenu have to go through the submenu and
  // not just the top level.
  TMenuItem* b = NewItem(NewItem(first.Items(), "sub"), "b");
  TMenuItem* c = NewItem(second.Items(), "c");
  EXPECT_NE(a->Command(), 0);
  EXPECT_NE(a->Command(), b->Command());
  EXPECT_EQ(first.FindItem(b->Command()), b);
  EXPECT_EQ(b->GetParentMenu(), &first);
  EXPECT_EQ(first.FindItem(c->Command()), nullptr);

  int clicks = 0;
  c->OnClick = [&](TObject*) { ++clicks; };
  // DispatchCommand reports whether the menu has such an item. The count of 1 after both calls
  // shows that the refused one ran no handler.
  EXPECT_FALSE(first.DispatchCommand(c->Command()));
  EXPECT_TRUE(second.DispatchCommand(c->Command()));
  EXPECT_EQ(clicks, 1);
}

// ---- Shortcuts -------------------------------------------------------------------

TEST(MenuShortCuts, AKeyClicksTheEnabledVisibleItemWithItsShortcutOnce) {
  TPopupMenu menu(nullptr);
  TMenuItem* file = NewItem(menu.Items(), "File");
  // A shortcut is a virtual key code combined with modifier flags. A letter's key code equals its
  // upper-case character, so 'O' can be used directly.
  TMenuItem* open = NewItem(file, "Open", scCtrl | 'O');
  TMenuItem* save = NewItem(file, "Save", scCtrl | 'S');
  save->SetEnabled(false);
  TMenuItem* edit = NewItem(menu.Items(), "Edit");
  TMenuItem* copy = NewItem(edit, "Copy", scCtrl | 'C');
  // Copy itself stays enabled here; only its parent is disabled. Its shortcut must fail all the
  // same, so the state of the items above a match counts too.
  edit->SetEnabled(false);
  // Comes before the visible item with the same key, so a search that stopped at the first match
  // would find this one and miss "Find".
  TMenuItem* hiddenFind = NewItem(menu.Items(), "Find (old)", VK_F3);
  hiddenFind->SetVisible(false);
  TMenuItem* find = NewItem(menu.Items(), "Find", VK_F3);
  TMenuItem* exit = NewItem(menu.Items(), "Exit", scAlt | 'X');
  TMenuItem* refresh = NewItem(menu.Items(), "Refresh", scShift | VK_F5);

  std::vector<TMenuItem*> clicked;
  for (TMenuItem* item : {open, save, copy, hiddenFind, find, exit, refresh})
    item->OnClick = [&clicked](TObject* sender) { clicked.push_back(static_cast<TMenuItem*>(sender)); };

  // Bit 29 of a key message's lParam is set while Alt is held. Alt is given to the cases this way,
  // as TKeyboardState sets only Shift and Ctrl.
  constexpr LPARAM altDown = 1 << 29;
  struct TCase {
    const char* Name;
    WORD Key;
    bool Shift, Ctrl;
    LPARAM KeyData;
    TMenuItem* Expected; // null: the key is not taken
  } cases[] = {
      {"Ctrl+O in a submenu", 'O', false, true, 0, open},
      {"Ctrl+S on a disabled item", 'S', false, true, 0, nullptr},
      {"Ctrl+C under a disabled submenu", 'C', false, true, 0, nullptr},
      {"F3: the hidden item is skipped", VK_F3, false, false, 0, find},
      {"Alt+X from the key data", 'X', false, false, altDown, exit},
      {"X without Alt", 'X', false, false, 0, nullptr},
      {"Shift+Ctrl+O is another shortcut", 'O', true, true, 0, nullptr},
      {"Shift+F5", VK_F5, true, false, 0, refresh},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    clicked.clear();
    // Lives for one pass of the loop, so the keyboard is restored before the next case sets its
    // own keys.
    TKeyboardState keys(c.Shift, c.Ctrl);
    TWMKey msg{WM_KEYDOWN, c.Key, c.KeyData, 0};
    // IsShortCut both answers and acts: it returns true when it took the key and has run the click
    // by then. Comparing the whole list, not just its last entry, also catches a second click.
    EXPECT_EQ(menu.IsShortCut(msg), c.Expected != nullptr);
    if (c.Expected)
      EXPECT_EQ(clicked, std::vector<TMenuItem*>{c.Expected});
    else
      EXPECT_TRUE(clicked.empty());
  }
}

TEST(PopupMenu, TheSystemMenuShowsCaptionsShortcutsAndStates) {
  TPopupMenu menu(nullptr);
  NewItem(menu.Items(), "&Open", scCtrl | 'O')->SetDefault(true);
  NewItem(menu.Items(), "Wrap")->SetChecked(true);
  NewItem(menu.Items(), "-");
  NewItem(menu.Items(), "Gone")->SetVisible(false);
  NewItem(menu.Items(), "Print")->SetEnabled(false);
  NewItem(NewItem(menu.Items(), "Recent"), "a.lyt");
  {
    TMenuAnswer answer({VK_ESCAPE});
    menu.Popup(10, 10);
  }
  // "Gone" is absent because hidden items are left out, while a disabled one is still listed. The
  // shortcut text follows the caption after a tab, and the "&" of the access key stays in the
  // text.
  EXPECT_EQ(TMenuAnswer::Shown(), (std::vector<std::string>{"&Open\tCtrl+O [default]", "Wrap [checked]", "-",
                                                            "Print [disabled]", "Recent [submenu]"}));
}

TEST(PopupMenu, CaptionsOfEveryScriptReachTheMenuWholeAndShowWithoutBoxes) {
  using scriptsamples::Genesis1v1;
  using scriptsamples::John1v1;
  NONCLIENTMETRICSW metrics{};
  // The system reads the structure's size from this field, and the call fails if it is not set.
  metrics.cbSize = sizeof(metrics);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
  const std::string face = WideToAnsi(metrics.lfMenuFont.lfFaceName);
  // A negative lfHeight gives the character height and a positive one the cell height, so the sign
  // is dropped to get a plain size: -12 becomes 12.
  const int height = std::abs(metrics.lfMenuFont.lfHeight);
  const std::wstring cafe = L"caf\u00E9 cr\u00E8me";
  // OwnerDrawn is expected of all the case's captions alike. In the first case even the café
  // caption, which may need no other font, must be drawn by the program because it shares the menu
  // with Hebrew and Greek. The second case depends on the machine: it is owner-drawn only if
  // FaceForText picks another face than the menu's own.
  const struct {
    std::vector<std::wstring> Captions;
    bool OwnerDrawn; // text the menu font lacks is drawn by the program
  } cases[] = {
      {{L"Find \"" + Genesis1v1 + L"\"", John1v1, cafe}, true},
      {{L"Open", cafe}, FaceForText(face, false, cafe) != face},
  };
  for (const auto& c : cases) {
    TPopupMenu menu(nullptr);
    std::vector<std::wstring> expected;
    for (const std::wstring& caption : c.Captions) {
      auto* item = new TMenuItem(nullptr);
      if (caption == cafe)
        item->SetCaption(WideToAnsi(caption)); // 8-bit callers' text in the system code page
      else
        item->SetCaptionW(caption);
      menu.Items()->Add(item);
    }
    NewItem(menu.Items(), "Copy", scCtrl | 'C');
    {
      TMenuAnswer answer({VK_ESCAPE});
      menu.Popup(10, 10);
    }
    // The extra entry is "Copy", added after the case's captions. The size is asserted because the
    // loop below indexes the entries.
    ASSERT_EQ(TMenuAnswer::Entries().size(), c.Captions.size() + 1);
    for (size_t i = 0; i < c.Captions.size(); ++i) {
      EXPECT_EQ(TMenuAnswer::Entries()[i].Text, c.Captions[i]) << i;
      EXPECT_EQ(TMenuAnswer::Entries()[i].OwnerDrawn, c.OwnerDrawn) << i;
    }
    EXPECT_EQ(TMenuAnswer::Entries().back().Text, L"Copy\tCtrl+C");
    ASSERT_TRUE(TMenuAnswer::Picture());
    TBitmap& picture = *TMenuAnswer::Picture();
    if (c.OwnerDrawn) SaveTestArtifact(picture, "menu-hebrew-and-greek");
    const TRect all{0, 0, picture.Width(), picture.Height()};
    EXPECT_EQ(glyphboxes::BoxesIn(picture, all, glyphboxes::BoxOf(face, height)), 0) << face << " " << height;
    // A blank picture would also contain no missing-glyph boxes, so more than 100 dark pixels are
    // required as proof that text was drawn at all.
    const std::vector<bool> ink = glyphboxes::InkOf(picture, all).Dark;
    EXPECT_GT(std::count(ink.begin(), ink.end(), true), 100) << "the menu shows its text";
  }
}

// ---- Actions -----------------------------------------------------------------------

TEST(MenuActions, AnItemShowsItsActionAndRunsItWithoutAHandlerOfItsOwn) {
  TComponent form(nullptr);
  auto* action = new TAction(&form);
  action->SetCaption("Copy");
  action->SetShortCut(scCtrl | 'C');
  int executed = 0;
  action->OnExecute = [&](TObject*) { ++executed; };
  auto* item = new TMenuItem(&form);
  // From here the item takes its caption, shortcut and enabled state from the action, and later
  // changes to the action reach it as well.
  item->SetAction(action);
  EXPECT_EQ(item->Action(), action);
  EXPECT_EQ(item->Caption(), "Copy");
  EXPECT_EQ(item->ShortCut(), scCtrl | 'C');

  action->SetCaption("Copy verses");
  action->SetEnabled(false);
  EXPECT_EQ(item->Caption(), "Copy verses");
  EXPECT_FALSE(item->Enabled());
  item->Click(); // disabled: nothing
  EXPECT_EQ(executed, 0);

  action->SetEnabled(true);
  item->Click();
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(action->ActionComponent(), item);

  int own = 0;
  // A handler of the item's own takes the place of the action: own goes to 1 while executed stays
  // at 1.
  item->OnClick = [&](TObject*) { ++own; };
  item->Click();
  EXPECT_EQ(own, 1);
  EXPECT_EQ(executed, 1);

  // A caption the item was given itself no longer follows the action.
  item->SetCaption("Mine");
  action->SetCaption("Theirs");
  EXPECT_EQ(item->Caption(), "Mine");

  // Freeing the action clears the item's link to it. The item's own handler is kept, so the next
  // click brings own to 2.
  delete action;
  EXPECT_EQ(item->Action(), nullptr);
  item->Click(); // still safe
  EXPECT_EQ(own, 2);
}

// ---- Pop-up -------------------------------------------------------------------------

TEST(PopupMenu, APostedChoiceRunsTheClickOnceAfterTheMenuIsGone) {
  TPopupMenu menu(nullptr);
  NewItem(menu.Items(), "One");
  TMenuItem* two = NewItem(menu.Items(), "Two");
  std::vector<std::string> events;
  int clicks = 0;
  bool menuShownAtClick = true;
  // Runs before the system menu is on the screen, so a handler can still change what will be
  // shown.
  menu.OnPopup = [&](TObject* sender) {
    events.push_back("popup");
    EXPECT_EQ(sender, &menu);
    EXPECT_FALSE(TMenuAnswer::MenuShowing());
  };
  two->OnClick = [&](TObject*) {
    ++clicks;
    events.push_back("click");
    menuShownAtClick = TMenuAnswer::MenuShowing();
  };
  {
    // Nothing is selected when the menu opens: the first Down selects "One", the second "Two", and
    // Return chooses it.
    TMenuAnswer answer({VK_DOWN, VK_DOWN, VK_RETURN});
    menu.Popup(40, 50);
  }
  // Added only once Popup is back, so the expected order proves that the click ran inside Popup
  // and not from a message handled later.
  events.push_back("returned");
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(menuShownAtClick);
  EXPECT_EQ(events, (std::vector<std::string>{"popup", "click", "returned"}));
  EXPECT_EQ(menu.PopupPoint(), (TPoint{40, 50}));

  // Nothing of the choice is left in the queue to run it a second time.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(clicks, 1);
}

TEST(PopupMenu, ASubmenuIsFilledByItsItemsClickWhenItOpens) {
  TPopupMenu menu(nullptr);
  TMenuItem* books = NewItem(menu.Items(), "Books");
  // An item opens as a submenu only if it has a child, so an empty "Books" needs this entry until
  // its click replaces it.
  NewItem(books, "placeholder");
  int filled = 0;
  std::string chosen;
  books->OnClick = [&](TObject*) {
    ++filled;
    books->Clear();
    for (const char* name : {"Genesis", "Exodus"}) {
      TMenuItem* item = NewItem(books, name);
      item->OnClick = [&chosen](TObject* s) { chosen = static_cast<TMenuItem*>(s)->Caption(); };
    }
  };
  {
    // Down selects "Books", Right opens it with its first entry "Genesis" selected, Down moves on
    // to "Exodus", and Return chooses that. The handler must have filled the submenu by the time
    // it opens, or the last two keys would act on the placeholder.
    TMenuAnswer answer({VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN});
    menu.Popup(10, 10);
  }
  EXPECT_EQ(filled, 1);
  EXPECT_EQ(chosen, "Exodus");
}

TEST(PopupMenu, EscapeRunsNothingAndAHiddenMenuIsNotShown) {
  TPopupMenu menu(nullptr);
  TMenuItem* one = NewItem(menu.Items(), "One");
  int clicks = 0, popups = 0;
  one->OnClick = [&](TObject*) { ++clicks; };
  menu.OnPopup = [&](TObject*) { ++popups; };
  {
    TMenuAnswer answer({VK_ESCAPE});
    menu.Popup(10, 10);
  }
  EXPECT_EQ(clicks, 0);

  one->SetVisible(false); // nothing to show: Popup returns at once
  menu.Popup(10, 10);
  // OnPopup ran for the second call too, although no item was visible: the handler comes first,
  // and whether there is anything to show is decided after it.
  EXPECT_EQ(popups, 2);
  EXPECT_EQ(clicks, 0);
}

TEST(PopupMenu, OnPopupMayFreeTheMenu) {
  auto* menu = new TPopupMenu(nullptr);
  NewItem(menu->Items(), "One");
  // Popup is still running when the handler frees the menu, so it must not touch a member of the
  // menu once the handler returns. No TMenuAnswer is needed, as no system menu opens.
  menu->OnPopup = [menu](TObject*) { delete menu; };
  menu->Popup(10, 10); // returns at once, showing nothing
  EXPECT_FALSE(TMenuAnswer::MenuShowing());
}

TEST(PopupMenu, AClickMayFreeTheMenu) {
  auto* menu = new TPopupMenu(nullptr);
  TMenuItem* close = NewItem(menu->Items(), "Close");
  bool ran = false;
  // The handler belongs to an item that goes with the menu, so ran is set before the delete and no
  // capture is used after it.
  close->OnClick = [&](TObject*) {
    ran = true;
    delete menu;
  };
  TMenuAnswer answer({VK_DOWN, VK_RETURN});
  menu->Popup(10, 10);
  EXPECT_TRUE(ran);
}

TEST(PopupMenu, AnExceptionOfTheClickGoesToTheApplicationNotToTheCaller) {
  TPopupMenu menu(nullptr);
  NewItem(menu.Items(), "Fail")->OnClick = [](TObject*) { throw EInvalidOperation("No verse selected"); };
  std::vector<std::string> handled;
  // Application is shared by the whole test process, so its handler is put back for the tests that
  // follow.
  auto saved = Application->OnException;
  Application->OnException = [&](const std::exception& e) { handled.push_back(e.what()); };
  {
    TMenuAnswer answer({VK_DOWN, VK_RETURN});
    EXPECT_NO_THROW(menu.Popup(10, 10));
  }
  Application->OnException = saved;
  EXPECT_EQ(handled, std::vector<std::string>{"No verse selected"});
}

TEST(PopupMenu, PopupComponentAndImagesAreForgottenWhenFreed) {
  TPopupMenu menu(nullptr);
  auto* control = new TComponent(nullptr);
  auto* images = new TImageList(nullptr);
  // The menu refers to both objects without owning them. It has to learn of their deletion and
  // reset the pointers, or later reads would return freed objects.
  menu.SetPopupComponent(control);
  menu.SetImages(images);
  EXPECT_EQ(menu.PopupComponent(), control);
  EXPECT_EQ(menu.Images(), images);
  delete control;
  delete images;
  EXPECT_EQ(menu.PopupComponent(), nullptr);
  EXPECT_EQ(menu.Images(), nullptr);
}

// ---- In the key pipeline -------------------------------------------------------------

class PopupMenuOnAForm : public TGuiTest {};

// The form takes the shortcuts of the pop-up menus it owns.
TEST_F(PopupMenuOnAForm, ItsShortcutRunsOnceThroughTheKeyPipeline) {
  // Ownership by the form is what links the menu to the keyboard here; nothing else registers it.
  auto* menu = new TPopupMenu(Form);
  TMenuItem* copy = NewItem(menu->Items(), "Copy", scCtrl | 'C');
  int clicks = 0;
  copy->OnClick = [&](TObject*) { ++clicks; };
  auto* edit = new TEdit(Form);
  edit->SetParent(Form);
  // The shortcut chain starts at the form of the focused control.
  TInputLock lock;
  Form->Show();
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit->Handle(); }));
  // Posted messages carry no modifier state, so Ctrl comes from the thread's keyboard state and
  // must stay set until PumpMessages has handled both keys. Ctrl+V matches no item, which is why
  // the count stays at 1.
  TKeyboardState ctrl(false, true);
  PostMessageW(edit->Handle(), WM_KEYDOWN, 'C', 1);
  PostMessageW(edit->Handle(), WM_KEYDOWN, 'V', 1);
  PumpMessages();
  EXPECT_EQ(clicks, 1);
}

// The layer's hidden windows, counted apart from the layer: the windows of
// the utility class this thread has. A kind with an owner ends with it; the
// shared kinds (the pop-up menus' owner, where parked controls wait, what
// holds the mouse in a drag) end with the process, here by FreeShared.
int HiddenUtilityWindows() {
  int count = 0;
  // The callback captures nothing, as a system callback must be a plain function, and so the
  // counter travels as the LPARAM. Returning TRUE keeps the enumeration going.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND wnd, LPARAM counter) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(wnd, name, 64);
        if (std::wstring(name) == L"TUtilityWindow" && !IsWindowVisible(wnd)) ++*reinterpret_cast<int*>(counter);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

class HiddenWindows : public TGuiTest {};

TEST_F(HiddenWindows, EachKindEndsAndTheCountComesBack) {
  // Earlier tests in the same process may have left shared windows behind. Freeing them first
  // gives a baseline that each kind below can return to.
  UtilityWindows::FreeShared();
  const int before = HiddenUtilityWindows();
  EXPECT_EQ(UtilityWindows::Count(), before) << "the layer counts what the system shows";
  Form->Show();
  struct TKind {
    const char* Name;
    bool Shared; // ends with the process, not with an object
    std::function<void()> MakeAndFree;
  };
  // Each entry makes its object and frees it before returning, so whatever window remains
  // afterwards is a shared one.
  const TKind kinds[] = {
      {"clipboard owner", false, [] {
         auto clipboard = std::make_unique<TClipboard>();
         ASSERT_NE(clipboard->Handle(), nullptr);
         EXPECT_EQ(HiddenUtilityWindows(), UtilityWindows::Count());
       }},
      {"pop-up menus' owner", true, [] {
         TPopupMenu menu(nullptr);
         NewItem(menu.Items(), "One");
         TMenuAnswer answer({VK_ESCAPE});
         menu.Popup(10, 10);
       }},
      {"parking", true, [this] {
         auto* panel = new TPanel(nullptr);
         panel->SetParent(Form);
         // Creates the window at once; without one there would be nothing to park when the parent
         // is taken away.
         panel->HandleNeeded();
         panel->SetParent(nullptr); // its window waits for a new parent
         ASSERT_TRUE(panel->HandleAllocated());
         delete panel;
       }},
      {"drag", true, [this] {
         auto* panel = new TPanel(Form);
         panel->SetParent(Form);
         panel->SetBounds(0, 0, 50, 50);
         panel->BeginDrag(true);
         panel->EndDrag(false);
         delete panel;
       }},
  };
  for (const TKind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    // Taken anew for each kind. A shared kind must leave exactly one window more than this, though
    // its object is already gone, and FreeShared then brings the count back to the baseline. A
    // kind with an owner must be back there without that call.
    const int made = HiddenUtilityWindows();
    kind.MakeAndFree();
    PumpMessages();
    if (kind.Shared) {
      EXPECT_EQ(HiddenUtilityWindows(), made + 1) << "one shared window of its kind";
      UtilityWindows::FreeShared();
    }
    EXPECT_EQ(HiddenUtilityWindows(), before);
    EXPECT_EQ(UtilityWindows::Count(), before);
  }
}
