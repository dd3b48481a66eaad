// The keys the window or the system handles reach them whatever control has
// the focus. Every kind of focusable control the program's windows hold (the
// layer's own, the system's subclassed ones, the rich edit, the extended
// combo boxes, the virtual tree, the HTML viewer, the Bible tree with and
// without its palettes) is focused in turn in a shown form with a menu bar,
// a pop-up menu and a Cancel button, and each key is pressed as real input:
// Alt+F4 asks the form to close, Alt+V drops the menu bar's View menu down,
// F10 puts the menu bar into its menu mode on its first item, the menu key
// shows a context menu (the control's own or the form's) that Esc closes,
// and Esc presses the Cancel button. After each the keys are back in the
// control.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/XcComboBox.h"
#include "controls/XcFontCombo.h"
#include "controls/XcSpinEdit.h"
#include "controls/XcTreeView.h"
#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "platform/gui/CheckLst.h"
#include "platform/gui/MaskEdit.h"
#include "platform/gui/Menus.h"
#include "platform/gui/PageControls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/TabControls.h"
#include "platform/gui/TreeView.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/Waiting.h"
#include "tests/ui/SystemKeysKinds.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "ui/navigation/BibleTree.h"
#include "vtree/VTStringTree.h"

namespace {

// One key as the keyboard gives it, with its scan code (the menu key as the
// extended key it is); the modifiers pressed before and released after.
void Press(WORD key, std::initializer_list<WORD> modifiers = {}) {
  std::vector<INPUT> inputs;
  const auto add = [&](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    if (vk == VK_APPS) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    inputs.push_back(in);
  };
  for (WORD m : modifiers) add(m, false);
  add(key, false);
  add(key, true);
  for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m) add(*m, true);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool SystemMenuShows() {
  for (HWND menu = FindWindowW(L"#32768", nullptr); menu; menu = FindWindowExW(nullptr, menu, L"#32768", nullptr))
    if (IsWindowVisible(menu) && GetWindowThreadProcessId(menu, nullptr) == GetCurrentThreadId()) return true;
  return false;
}

// A pop-up of the command bars (a control's themed context menu) on the
// screen.
bool CommandBarPopupShows() {
  bool shows = false;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND wnd, LPARAM found) -> BOOL {
        if (IsWindowVisible(wnd) && dynamic_cast<TCbPopupWindow*>(FindControl(wnd))) {
          *reinterpret_cast<bool*>(found) = true;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&shows));
  return shows;
}

// What a key opened, seen from inside whatever loop it started: a thread
// timer looks every 10 ms. Once what is expected shows (or, failing, after a
// while) it presses Esc as a reader would, again as long as something is
// still open and the last Esc changed what shows; a menu that Esc cannot
// close is ended by force, so that no loop stays and stalls the walk.
class TMenuWatch {
public:
  struct TSeen {
    std::string BarItem; // the menu bar's item selected while its loop ran
    bool BarMenu = false; // that item's menu dropped down
    bool ContextMenu = false; // a context menu (the system's or the command bars') showed
    bool BarContextMenu = false; // that menu was the command bars'
    bool Forced = false; // Esc did not close all: ended by force
  };

  TMenuWatch(TCbCustomToolbar* bar, std::function<bool(const TSeen&)> expected)
      : FBar(bar), FExpected(std::move(expected)) {
    Current = this;
    FTimer = SetTimer(nullptr, 0, 10, &TMenuWatch::Tick);
  }
  ~TMenuWatch() {
    KillTimer(nullptr, FTimer);
    Current = nullptr;
    // A menu still open at the end (the bound of the walk's wait passed)
    // goes now.
    if (OpenNow()) ForceClose();
  }
  TMenuWatch(const TMenuWatch&) = delete;
  TMenuWatch& operator=(const TMenuWatch&) = delete;

  const TSeen& Seen() const { return FSeen; }
  bool SawSomething() const { return !FSeen.BarItem.empty() || FSeen.ContextMenu; }
  // Something opened and everything is closed again.
  bool Over() const { return SawSomething() && !OpenNow(); }

  bool OpenNow() const { return BarInLoop() || SystemMenuShows() || CommandBarPopupShows(); }

private:
  bool BarInLoop() const { return (FBar->View()->State & stInLoop) != 0; }

  // What shows now, as one number that changes when an Esc was taken.
  int Shape() const {
    return (BarInLoop() ? 1 : 0) | (FBar->View()->OpenedView() ? 2 : 0) | (SystemMenuShows() ? 4 : 0) |
           (CommandBarPopupShows() ? 8 : 0);
  }

  void ForceClose() {
    FSeen.Forced = true;
    EndMenu();
    if (BarInLoop()) FBar->View()->CancelLoop();
    if (HWND capture = GetCapture()) SendMessageW(capture, WM_CANCELMODE, 0, 0);
  }

  void Look() {
    const bool inLoop = BarInLoop();
    if (inLoop) {
      TCbView* view = FBar->View();
      if (view->Selected()) FSeen.BarItem = view->Selected()->Item()->Caption();
      if (view->OpenedView()) FSeen.BarMenu = true;
    }
    if (!inLoop && CommandBarPopupShows()) FSeen.ContextMenu = FSeen.BarContextMenu = true;
    if (SystemMenuShows()) FSeen.ContextMenu = true;
    const int shape = Shape();
    if (shape == 0) {
      FFirstOpen = 0;
      return;
    }
    const DWORD now = GetTickCount();
    if (FFirstOpen == 0) FFirstOpen = now;
    const DWORD patience = 1500 * testsupport::WaitPatience;
    if (FEscShape == -1) {
      // The first Esc once the expected menu shows; what never shows is
      // closed all the same after a while.
      if (FExpected(FSeen) || now - FFirstOpen > patience) PressEsc(shape, now);
    } else if (shape != FEscShape) {
      PressEsc(shape, now); // the last Esc was taken: one more for what is left
    } else if (now - FEscAt > patience) {
      ForceClose();
    }
  }

  void PressEsc(int shape, DWORD now) {
    FEscShape = shape;
    FEscAt = now;
    Press(VK_ESCAPE);
  }

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (Current) Current->Look();
  }

  static inline TMenuWatch* Current = nullptr;
  TCbCustomToolbar* FBar;
  std::function<bool(const TSeen&)> FExpected;
  UINT_PTR FTimer = 0;
  TSeen FSeen;
  DWORD FFirstOpen = 0;
  int FEscShape = -1;
  DWORD FEscAt = 0;
};

struct TControlKind {
  const char* Name;
  std::function<TWinControl*(TForm*)> Make;
  // A multi-line editor takes Esc as its own key.
  bool KeepsEsc = false;
  // The menu key opens the control's own menu of the command bars.
  bool OwnBarMenu = false;
};

class SystemKeys : public TGuiTest {};

TEST_F(SystemKeys, ReachTheWindowFromEveryKindOfFocusedControl) {
  const auto place = [](auto* c, TForm* form) {
    c->SetParent(form);
    c->SetBounds(10, 40, 260, 150);
    return c;
  };
  const std::vector<TControlKind> kinds = {
      {"edit", [&](TForm* f) { return place(new TEdit(f), f); }},
      {"mask edit", [&](TForm* f) { return place(new TMaskEdit(f), f); }},
      {"memo", [&](TForm* f) {
         auto* m = place(new TMemo(f), f);
         m->Lines()->Add("one");
         return m;
       }, true},
      {"list box", [&](TForm* f) {
         auto* l = place(new TListBox(f), f);
         l->Items()->Add("one");
         l->Items()->Add("two");
         return l;
       }},
      {"check list box", [&](TForm* f) {
         auto* l = place(new TCheckListBox(f), f);
         l->Items()->Add("one");
         return l;
       }},
      {"combo box", [&](TForm* f) {
         auto* c = place(new TComboBox(f), f);
         c->Items()->Add("one");
         return c;
       }},
      {"drop-down list", [&](TForm* f) {
         auto* c = place(new TComboBox(f), f);
         c->SetStyle(csDropDownList);
         c->Items()->Add("one");
         c->SetItemIndex(0);
         return c;
       }},
      {"check box", [&](TForm* f) {
         auto* c = place(new TCheckBox(f), f);
         c->SetCaption("Check");
         return c;
       }},
      {"button", [&](TForm* f) {
         auto* b = place(new TButton(f), f);
         b->SetCaption("Press");
         return b;
       }},
      {"tree view", [&](TForm* f) {
         auto* t = place(new TTreeView(f), f);
         TTreeNode* a = t->Items()->Add(nullptr, "one");
         t->Items()->AddChild(a, "child");
         t->SetSelected(a);
         return t;
       }},
      {"extended tree view", [&](TForm* f) {
         auto* t = place(new TXcTreeView(f), f);
         TTreeNode* a = t->Items()->Add(nullptr, "one");
         t->SetSelected(a);
         return t;
       }},
      // As in Select verse: no palettes.
      {"Bible tree", [&](TForm* f) {
         auto* t = place(new TBibleTree(f), f);
         t->ShowPopupsOnRightClick = false;
         t->Rebuild(2, true);
         t->SetSelected(t->Items()->GetFirstNode());
         return t;
       }},
      // As in the main window: the menu key opens the book's palette.
      {"Bible tree with palettes", [&](TForm* f) {
         auto* t = place(new TBibleTree(f), f);
         t->Rebuild(2, true);
         // The book's name as the reader's language gives it.
         t->Items()->GetFirstNode()->SetText("Genesis");
         t->SetSelected(t->Items()->GetFirstNode());
         return t;
       }, false, true},
      {"list view", [&](TForm* f) { return place(NewListViewForKeys(f), f); }},
      {"tab control", [&](TForm* f) {
         auto* t = place(new TTabControl(f), f);
         t->Tabs()->Add("one");
         t->Tabs()->Add("two");
         return t;
       }},
      {"page control", [&](TForm* f) {
         auto* p = place(new TPageControl(f), f);
         for (const char* caption : {"one", "two"}) {
           auto* sheet = new TTabSheet(f);
           sheet->SetCaption(caption);
           sheet->SetPageControl(p);
         }
         p->SetActivePageIndex(0);
         return p;
       }},
      {"rich edit", [&](TForm* f) { return place(NewRichEditForKeys(f), f); }, true},
      {"extended combo box", [&](TForm* f) {
         auto* c = place(new TXcComboBox(f), f);
         c->Items()->Add("one");
         return c;
       }},
      {"font combo box", [&](TForm* f) { return place(new TXcFontComboBox(f), f); }},
      {"spin edit", [&](TForm* f) { return place(new TXcSpinEdit(f), f); }},
      {"virtual tree", [&](TForm* f) {
         auto* t = place(new TVStringTree(f), f);
         t->SetRootNodeCount(3);
         return t;
       }},
      {"HTML viewer", [&](TForm* f) {
         auto* h = place(new THtmlView(f), f);
         h->LoadFromString("<p>In the beginning</p>");
         return h;
       }},
  };

  TInputLock input;
  std::vector<std::string> failures;
  for (const TControlKind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    int closeQueries = 0, cancelClicks = 0;
    auto* form = new TForm(nullptr);
    std::unique_ptr<TForm> owned(form);
    form->SetCaption(std::string("System keys: ") + kind.Name);
    form->SetBounds(100, 100, 460, 320);
    form->OnCloseQuery = [&](TObject*, bool& canClose) {
      ++closeQueries;
      canClose = false;
    };
    auto* dock = new TCbxDock(form);
    dock->SetParent(form);
    auto* bar = new TCbxToolbar(form);
    bar->SetMenuBar(true);
    bar->SetFullSize(true);
    for (const char* caption : {"&File", "&View"}) {
      auto* menu = new TCbxSubmenuItem(form);
      menu->SetCaption(caption);
      bar->Items()->Add(menu);
      auto* command = new TCbxItem(form);
      command->SetCaption(std::string(caption + 1) + " command");
      menu->Add(command);
    }
    bar->SetParent(dock);
    // The window's own context menu, for a control that has none.
    auto* popup = new TPopupMenu(form);
    auto* entry = new TMenuItem(popup);
    entry->SetCaption("Window entry");
    popup->Items()->Add(entry);
    form->SetPopupMenu(popup);
    auto* cancel = new TButton(form);
    cancel->SetParent(form);
    cancel->SetBounds(10, 240, 80, 25);
    cancel->SetCaption("Cancel");
    cancel->SetCancel(true);
    cancel->OnClick = [&](TObject*) { ++cancelClicks; };
    TWinControl* control = kind.Make(form);
    form->Show();
    ASSERT_EQ("", BringToFront(form->Handle()));
    const auto focusInControl = [&] {
      const HWND focus = GetFocus();
      return focus && (focus == control->Handle() || IsChild(control->Handle(), focus));
    };
    const auto focusControl = [&] {
      if (!focusInControl()) control->SetFocus();
      return PumpUntil(focusInControl);
    };
    ASSERT_TRUE(focusControl()) << "the focus is on " << WindowDescription(GetFocus());
    const auto fail = [&](const std::string& what) {
      failures.push_back(std::string(kind.Name) + ": " + what + " (the focus on " + WindowDescription(GetFocus()) +
                         ")");
    };
    // Every key released and handled before the next, the focus back.
    const auto settle = [&] {
      PumpUntil([] { return GetKeyState(VK_MENU) >= 0 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_F10) >= 0; });
      PumpMessages();
      if (!focusControl()) fail("the keys did not come back to it");
    };

    // Alt+F4: the form is asked to close.
    Press(VK_F4, {VK_MENU});
    if (!PumpUntil([&] { return closeQueries > 0; }, 1500)) fail("Alt+F4 did not ask the window to close");
    settle();

    // Alt+V, F10 and the menu key open a menu; Esc closes it, the keys come back.
    struct TMenuCase {
      const char* Name;
      std::function<void()> Press;
      std::function<bool(const TMenuWatch::TSeen&)> Expected;
    };
    const TMenuCase menuCases[] = {
        {"Alt+V", [] { Press('V', {VK_MENU}); },
         [](const TMenuWatch::TSeen& s) { return s.BarItem == "&View" && s.BarMenu && !s.ContextMenu; }},
        {"F10", [] { Press(VK_F10); },
         [](const TMenuWatch::TSeen& s) { return s.BarItem == "&File" && !s.BarMenu && !s.ContextMenu; }},
        {"the menu key", [] { Press(VK_APPS); },
         [&kind](const TMenuWatch::TSeen& s) {
           return s.ContextMenu && s.BarItem.empty() && (!kind.OwnBarMenu || s.BarContextMenu);
         }},
    };
    for (const TMenuCase& c : menuCases) {
      TMenuWatch watch(bar, c.Expected);
      c.Press();
      PumpUntil([&] { return watch.Over(); }, 4000);
      const TMenuWatch::TSeen seen = watch.Seen();
      if (!c.Expected(seen))
        fail(std::string(c.Name) + " showed " +
             (watch.SawSomething() ? "the bar's item '" + seen.BarItem + "'" + (seen.BarMenu ? " dropped down" : "") +
                                         (seen.ContextMenu ? ", a context menu" : "")
                                   : std::string("nothing")));
      else if (seen.Forced)
        fail(std::string(c.Name) + ": Esc did not close what it opened");
      settle();
    }

    // Esc: the Cancel button.
    if (!kind.KeepsEsc) {
      Press(VK_ESCAPE);
      if (!PumpUntil([&] { return cancelClicks > 0; }, 1500)) fail("Esc did not press Cancel");
      settle();
    }
    form->Hide();
    owned.reset();
    PumpMessages();
  }
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

} // namespace
