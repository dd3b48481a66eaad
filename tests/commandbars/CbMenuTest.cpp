// Menus in windows: pop-up menus and a menu-bar view driven through their
// modal loop. Input is posted before the loop starts; steps that need the
// pop-up window (which exists only inside the loop) are posted as scripts
// that run when the loop dispatches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

#include "commandbars/CbCommon.h"
#include "commandbars/CbItem.h"
#include "platform/gui/Application.h"
#include "platform/gui/UtilityWindow.h"
#include "tests/GuiTesting.h"
#include "tests/commandbars/CbTesting.h"

namespace {

// Runs posted steps inside whatever loop dispatches them.
class TScript {
public:
  TScript()
      : FWindow([this](TMessage& msg) {
          if (msg.Msg == WM_TIMER && msg.WParam == 1) {
            KillTimer(FWindow.Handle(), 1);
            auto step = std::move(FLater);
            if (step) step();
            return;
          }
          if (msg.Msg != WM_USER + 77 || FSteps.empty()) return;
          auto step = std::move(FSteps.front());
          FSteps.pop_front();
          step();
        }) {}
  void Post(std::function<void()> step) {
    FSteps.push_back(std::move(step));
    PostMessageW(FWindow.Handle(), WM_USER + 77, 0, 0);
  }
  // Runs the step after ms: other timers (the tested code's) may fire first,
  // which a stream of posted messages would keep from happening.
  void PostAfter(int ms, std::function<void()> step) {
    FLater = std::move(step);
    SetTimer(FWindow.Handle(), 1, static_cast<UINT>(ms), nullptr);
  }
  void CancelLater() {
    KillTimer(FWindow.Handle(), 1);
    FLater = nullptr;
  }

private:
  TUtilityWindow FWindow;
  std::deque<std::function<void()>> FSteps;
  std::function<void()> FLater;
};

BOOL CALLBACK CollectPopups(HWND wnd, LPARAM data) {
  if (auto* pw = dynamic_cast<TCbPopupWindow*>(FindControl(wnd)))
    reinterpret_cast<std::vector<TCbPopupWindow*>*>(data)->push_back(pw);
  return TRUE;
}

std::vector<TCbPopupWindow*> LivePopups() {
  std::vector<TCbPopupWindow*> list;
  EnumThreadWindows(GetCurrentThreadId(), CollectPopups, reinterpret_cast<LPARAM>(&list));
  return list;
}

TCbPopupWindow* RootPopup() {
  for (TCbPopupWindow* p : LivePopups())
    if (!p->View()->ParentView()) return p;
  return nullptr;
}

// Posts mouse messages at the centre of an item's viewer in a pop-up.
void PostMouseOnItem(TCbPopupWindow* popup, TCbCustomItem* item, std::initializer_list<UINT> messages) {
  TCbItemViewer* v = popup->View()->Find(item);
  TPoint c{(v->BoundsRect.Left + v->BoundsRect.Right) / 2, (v->BoundsRect.Top + v->BoundsRect.Bottom) / 2};
  POINT sp{c.X, c.Y};
  ClientToScreen(popup->Handle(), &sp);
  SetCursorPos(sp.x, sp.y);
  for (UINT m : messages) {
    WPARAM w = m == WM_LBUTTONDOWN ? MK_LBUTTON : m == WM_RBUTTONDOWN ? MK_RBUTTON : 0;
    PostMessageW(popup->Handle(), m, w, MAKELPARAM(c.X, c.Y));
  }
}

void PostChar(HWND wnd, char c, bool sys = false) { PostMessageW(wnd, sys ? WM_SYSCHAR : WM_CHAR, static_cast<BYTE>(c), 1); }
void PostMenuKeyTo(HWND wnd, WORD key) {
  PostMessageW(wnd, WM_KEYDOWN, key, 1);
  PostMessageW(wnd, WM_KEYUP, key, 0xC0000001);
}

class CbMenu : public TCbGuiTest {
protected:
  TCbItem* AddItem(TCbCustomItem* parent, const std::string& caption, int* clicks = nullptr) {
    auto* item = new TCbItem(Form);
    item->SetCaption(caption);
    if (clicks) item->OnClick = [clicks](TObject*) { ++*clicks; };
    parent->Add(item);
    return item;
  }
  TInputLock Lock;
  TScript Script;
};

} // namespace

TEST_F(CbMenu, ContextMenuRoundTrip) {
  struct Case {
    const char* Name;
    // Posts the input once the root pop-up is open.
    std::function<void(TCbPopupWindow*, TCbPopupMenu*)> Input;
    int Clicks;
    bool PressReachesForm;
  };
  TCbItem *first = nullptr, *second = nullptr, *disabled = nullptr;
  Case cases[] = {
      {"click on the second item",
       [&](TCbPopupWindow* p, TCbPopupMenu*) { PostMouseOnItem(p, second, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}); },
       1, false},
      {"Esc", [&](TCbPopupWindow* p, TCbPopupMenu*) { PostMenuKeyTo(p->Handle(), VK_ESCAPE); }, 0, false},
      {"press outside",
       [&](TCbPopupWindow*, TCbPopupMenu*) {
         // The form is hidden: at this point there is no menu, so the
         // press ends the loop and stays for the window it was meant for.
         PostMessageW(Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
       },
       0, true},
      {"release of the opening right button keeps the menu",
       [&](TCbPopupWindow* p, TCbPopupMenu*) {
         PostMessageW(Form->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
         Script.Post([] { EXPECT_NE(RootPopup(), nullptr) << "the first release closed the menu"; });
         PostMessageW(Form->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(5, 5)); // the second one closes it
       },
       0, false},
      {"click on a disabled item",
       [&](TCbPopupWindow* p, TCbPopupMenu*) {
         PostMouseOnItem(p, disabled, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP});
         Script.Post([] { EXPECT_NE(RootPopup(), nullptr); });
         PostMenuKeyTo(p->Handle(), VK_ESCAPE);
       },
       0, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* menu = new TCbPopupMenu(Form);
    int clicks = 0, popups = 0;
    bool visibleAtPopup = true;
    first = AddItem(menu->Items(), "&First");
    second = AddItem(menu->Items(), "&Second");
    disabled = AddItem(menu->Items(), "&Disabled");
    disabled->SetEnabled(false);
    int firstClicks = 0, disabledClicks = 0;
    first->OnClick = [&](TObject*) { ++firstClicks; };
    second->OnClick = [&](TObject*) {
      ++clicks;
      EXPECT_TRUE(LivePopups().empty()) << "a click while the menu is still there";
    };
    disabled->OnClick = [&](TObject*) { ++disabledClicks; };
    menu->OnPopup = [&](TObject* sender) {
      ++popups;
      EXPECT_EQ(sender, menu);
      visibleAtPopup = !LivePopups().empty();
      Script.Post([&, menu] {
        TCbPopupWindow* p = RootPopup();
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsWindowVisible(p->Handle()));
        c.Input(p, menu);
      });
    };
    menu->Popup(300, 200);
    EXPECT_EQ(popups, 1);
    EXPECT_FALSE(visibleAtPopup);
    EXPECT_TRUE(LivePopups().empty()) << "Popup returned with a pop-up still there";
    MSG msg;
    EXPECT_EQ(PeekMessageW(&msg, Form->Handle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE) != 0, c.PressReachesForm);
    EXPECT_EQ(clicks, 0) << "the click must wait until the loop has unwound";
    PumpMessages();
    EXPECT_EQ(clicks, c.Clicks);
    EXPECT_EQ(firstClicks + disabledClicks, 0);
    delete menu;
  }
}

TEST_F(CbMenu, SubmenuOpensFromTheKeyboardAndItsItemRuns) {
  auto* menu = new TCbPopupMenu(Form);
  AddItem(menu->Items(), "&Alpha");
  auto* sub = new TCbSubmenuItem(Form);
  sub->SetCaption("&More");
  menu->Items()->Add(sub);
  int clicks = 0;
  AddItem(sub, "&Inner", &clicks);
  menu->OnPopup = [&](TObject*) {
    Script.Post([&] {
      HWND w = RootPopup()->Handle();
      PostMenuKeyTo(w, VK_DOWN);  // Alpha
      PostMenuKeyTo(w, VK_DOWN);  // More
      PostMenuKeyTo(w, VK_RIGHT); // opens More with Inner selected
      Script.Post([&] {
        TCbView* root = RootPopup()->View();
        ASSERT_NE(root->OpenedView(), nullptr);
        EXPECT_EQ(root->OpenedView()->Selected()->Item()->Caption(), "&Inner");
        PostMenuKeyTo(RootPopup()->Handle(), VK_RETURN);
      });
    });
  };
  menu->Popup(100, 100);
  PumpMessages();
  EXPECT_EQ(clicks, 1);
}

namespace {

// A menu bar: a toolbar view on a plain window, entered the way the bar is
// entered by F10.
class TTestBar : public TCustomControl {
public:
  explicit TTestBar(TComponent* owner) : TCustomControl(owner) {
    Root = new TCbRootItem(this);
    View = new TCbView(this, nullptr, Root, this, true, false, true);
    View->Style = trMenuBar | trHiddenAccels;
  }
  void Paint() override { View->DrawViewers(Canvas()->Handle()); }
  void OpenByKey() {
    View->EnsureLayout();
    View->Select(View->FirstSelectableViewer());
    View->ShowAccelUnderlines(true);
    View->RunToolbarLoop(0);
  }
  TCbRootItem* Root;
  TCbView* View;
};

LRESULT CALLBACK ActiveWndProc(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_SYSCOMMAND) {
    SetPropW(wnd, L"SysCommand", reinterpret_cast<HANDLE>(w));
    SetPropW(wnd, L"SysKey", reinterpret_cast<HANDLE>(l));
    return 0;
  }
  return DefWindowProcW(wnd, msg, w, l);
}

} // namespace

TEST_F(CbMenu, MenuBarKeyboardPath) {
  auto* bar = new TTestBar(Form);
  bar->SetParent(Form);
  bar->SetBounds(0, 0, 300, 24);
  auto* file = new TCbSubmenuItem(Form);
  file->SetCaption("&File");
  bar->Root->Add(file);
  int openClicks = 0, otherClicks = 0, printClicks = 0;
  AddItem(file, "&Open", &openClicks);
  AddItem(file, "&Other", &otherClicks);
  AddItem(file, "Print", &printClicks); // no accelerator: found by its first letter
  auto* edit = new TCbSubmenuItem(Form);
  edit->SetCaption("&Edit");
  bar->Root->Add(edit);
  AddItem(edit, "&Undo");
  HWND barWnd = bar->Handle();

  auto view = [&] { return bar->View; };
  PostMenuKeyTo(barWnd, VK_DOWN);
  Script.Post([&] {
    ASSERT_NE(view()->OpenedView(), nullptr) << "Down did not open the first submenu";
    EXPECT_EQ(view()->OpenedView()->Selected()->Item()->Caption(), "&Open");
  });
  PostMenuKeyTo(barWnd, VK_RIGHT);
  Script.Post([&] {
    EXPECT_EQ(view()->Selected()->Item(), edit);
    ASSERT_NE(view()->OpenedView(), nullptr);
    EXPECT_EQ(view()->OpenedView()->ParentItem(), edit);
  });
  PostMenuKeyTo(barWnd, VK_LEFT);
  Script.Post([&] {
    EXPECT_EQ(view()->Selected()->Item(), file);
    ASSERT_NE(view()->OpenedView(), nullptr);
  });
  PostMenuKeyTo(barWnd, VK_ESCAPE); // one level: the submenu closes, the bar stays
  Script.Post([&] {
    EXPECT_EQ(view()->OpenedView(), nullptr);
    EXPECT_EQ(view()->Selected()->Item(), file);
    EXPECT_FALSE(view()->LoopEnding());
  });
  PostMenuKeyTo(barWnd, VK_DOWN);
  // Selected: Open. Shared accelerator: each o moves on without executing.
  PostChar(barWnd, 'o');
  Script.Post([&] { EXPECT_EQ(view()->OpenedView()->Selected()->Item()->Caption(), "&Other"); });
  PostChar(barWnd, 'o');
  Script.Post([&] {
    EXPECT_EQ(view()->OpenedView()->Selected()->Item()->Caption(), "&Open");
    EXPECT_FALSE(view()->LoopEnding());
  });
  PostChar(barWnd, 'p'); // unique: executes at once
  PostChar(barWnd, 'z'); // typed just before the menu closed: must not leak
  bar->OpenByKey();
  EXPECT_EQ(printClicks, 0);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_CHAR, WM_CHAR, PM_NOREMOVE)) << "a typed character leaked";
  PumpMessages();
  EXPECT_EQ(printClicks, 1);
  EXPECT_EQ(openClicks + otherClicks, 0);

  // Alt+Space on the bar itself reaches the active window's system menu.
  WNDCLASSW wc{};
  wc.lpfnWndProc = ActiveWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"CbTestActive";
  RegisterClassW(&wc);
  HWND active = CreateWindowExW(0, L"CbTestActive", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                wc.hInstance, nullptr);
  SetActiveWindow(active);
  ASSERT_EQ(GetActiveWindow(), active);
  PostChar(barWnd, ' ', true);
  bar->OpenByKey();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropW(active, L"SysCommand")), static_cast<uintptr_t>(SC_KEYMENU));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropW(active, L"SysKey")), static_cast<uintptr_t>(' '));
  RemovePropW(active, L"SysCommand");
  RemovePropW(active, L"SysKey");
  DestroyWindow(active);
}

namespace {
struct TFocusEvent {
  HWND Wnd;
  LONG Child;
};
std::vector<TFocusEvent> FocusEvents;
void CALLBACK RecordFocus(HWINEVENTHOOK, DWORD, HWND wnd, LONG object, LONG child, DWORD, DWORD) {
  if (object == OBJID_CLIENT) FocusEvents.push_back({wnd, child});
}
} // namespace

// Screen readers follow the focus events: the bar's selection when its loop
// starts, and again when a submenu closes and the focus returns to it.
TEST_F(CbMenu, FocusEventsAtTheLoopsStartAndWhenASubmenuCloses) {
  Form->Show();
  auto* bar = new TTestBar(Form);
  bar->SetParent(Form);
  bar->SetBounds(0, 0, 300, 24);
  AddItem(bar->Root, "&Tools");
  auto* file = new TCbSubmenuItem(Form);
  file->SetCaption("&File");
  bar->Root->Add(file);
  AddItem(file, "&Open");
  AddItem(file, "&Other");
  HWND barWnd = bar->Handle();
  FocusEvents.clear();
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, RecordFocus,
                                       GetCurrentProcessId(), GetCurrentThreadId(), WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  std::vector<TFocusEvent> atStart, afterClose;
  Script.Post([&] {
    atStart = FocusEvents;
    PostMenuKeyTo(barWnd, VK_RIGHT); // File
    PostMenuKeyTo(barWnd, VK_DOWN);  // opens File
    Script.Post([&] {
      EXPECT_NE(bar->View->OpenedView(), nullptr);
      FocusEvents.clear();
      PostMenuKeyTo(barWnd, VK_ESCAPE); // closes the submenu only
      Script.Post([&] {
        afterClose = FocusEvents;
        PostMenuKeyTo(barWnd, VK_ESCAPE);
      });
    });
  });
  bar->OpenByKey();
  UnhookWinEvent(hook);
  ASSERT_FALSE(atStart.empty()) << "no focus event when the loop started";
  EXPECT_EQ(atStart.front().Wnd, barWnd);
  EXPECT_EQ(atStart.front().Child, 1);
  ASSERT_FALSE(afterClose.empty()) << "no focus event when the submenu closed";
  EXPECT_EQ(afterClose.back().Wnd, barWnd);
  EXPECT_EQ(afterClose.back().Child, 2);
}

TEST_F(CbMenu, ThirtyItemPopupWithTwoSubmenusIsSavedForALook) {
  auto* menu = new TCbPopupMenu(Form);
  TCbSubmenuItem* subs[2] = {};
  for (int i = 0; i < 30; ++i) {
    if (i == 4 || i == 12) {
      auto* sub = new TCbSubmenuItem(Form);
      sub->SetCaption(i == 4 ? "&Recent books" : "Bookmar&ks");
      for (int j = 0; j < 5; ++j) AddItem(sub, "Sub item " + std::to_string(j + 1));
      menu->Items()->Add(sub);
      subs[i == 4 ? 0 : 1] = sub;
    } else if (i % 7 == 6) {
      menu->Items()->Add(new TCbSeparatorItem(Form));
    } else {
      TCbItem* item = AddItem(menu->Items(), "Menu item &" + std::to_string(i + 1));
      if (i == 2) item->SetShortCut(ShortCut('C', ssCtrl));
      if (i == 3) item->SetChecked(true);
      if (i == 5) item->SetEnabled(false);
      if (i == 8) item->SetOptions(cboDefault);
    }
  }
  std::unique_ptr<TBitmap> shot;
  TRect bounds;
  TPoint selectedAt, plainAt;
  TRect plainRow, submenuArea;
  menu->OnPopup = [&](TObject*) {
    Script.Post([&] {
      TCbPopupWindow* p = RootPopup();
      ASSERT_NE(p, nullptr);
      bounds = p->BoundsRect();
      TCbView* v = p->View();
      v->Select(v->Find(subs[0]));
      v->OpenChildPopup(true);
      EXPECT_NE(v->OpenedPopup(), nullptr);
      // Everything a person would see, frames included: the menu and its
      // open submenu side by side in one picture.
      HWND wnds[2] = {p->Handle(), v->OpenedPopup()->Handle()};
      RECT r0, r1, all;
      GetWindowRect(wnds[0], &r0);
      GetWindowRect(wnds[1], &r1);
      UnionRect(&all, &r0, &r1);
      shot = std::make_unique<TBitmap>(all.right - all.left, all.bottom - all.top, pf32bit);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, shot->Handle());
      PatBlt(dc, 0, 0, all.right - all.left, all.bottom - all.top, WHITENESS);
      for (HWND w : wnds) {
        RECT r;
        GetWindowRect(w, &r);
        SetViewportOrgEx(dc, r.left - all.left, r.top - all.top, nullptr);
        SendMessageW(w, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
      }
      GdiFlush();
      SelectObject(dc, old);
      DeleteDC(dc);
      TRect sel = v->Find(subs[0])->BoundsRect;
      // Between the caption and the submenu arrow: the row's own colour.
      selectedAt = Point(r0.left - all.left + 3 + sel.Right - 30, r0.top - all.top + 3 + (sel.Top + sel.Bottom) / 2);
      plainAt = Point(selectedAt.X, selectedAt.Y + sel.Height() * 3);
      plainRow = Rect(r0.left - all.left + 3 + sel.Left, plainAt.Y - sel.Height() / 2,
                      r0.left - all.left + 3 + sel.Right, plainAt.Y + sel.Height() / 2);
      submenuArea = Rect(r1.left - all.left, r1.top - all.top, r1.right - all.left, r1.bottom - all.top);
      PostMenuKeyTo(p->Handle(), VK_ESCAPE);
      PostMenuKeyTo(p->Handle(), VK_ESCAPE);
    });
  };
  menu->Popup(50, 20);
  ASSERT_NE(shot, nullptr);
  EXPECT_GT(bounds.Height(), 30 * 9);
  std::string path = SaveTestArtifact(*shot, "commandbars-popup-30-items");
  EXPECT_FALSE(path.empty());
  // The open submenu's item is highlighted; the others are not.
  EXPECT_EQ(BitmapPixel(*shot, selectedAt.X, selectedAt.Y), static_cast<TColor>(GetSysColor(AreFlatMenusEnabled() ? COLOR_MENUHILIGHT : COLOR_HIGHLIGHT)));
  EXPECT_EQ(BitmapPixel(*shot, plainAt.X, plainAt.Y), static_cast<TColor>(GetSysColor(COLOR_MENU)));
  // Item texts are there, in the menu and in its submenu: a blank or
  // unpainted window has no pixels of the menu text's colour.
  auto textPixels = [&](const TRect& r) {
    int n = 0;
    for (int y = std::max(0, r.Top); y < std::min(shot->Height(), r.Bottom); ++y)
      for (int x = std::max(0, r.Left); x < std::min(shot->Width(), r.Right); ++x)
        if (BitmapPixel(*shot, x, y) == static_cast<TColor>(GetSysColor(COLOR_MENUTEXT))) ++n;
    return n;
  };
  EXPECT_GT(textPixels(plainRow), 40) << "text of a plain item";
  EXPECT_GT(textPixels(submenuArea), 5 * 40) << "texts of the open submenu";
  EXPECT_GT(textPixels(Rect(0, 0, shot->Width(), shot->Height())), 25 * 40) << "texts of all items";
}

TEST_F(CbMenu, LongPopupScrollsOneItemPerStep) {
  auto* menu = new TCbPopupMenu(Form);
  for (int i = 0; i < 200; ++i) AddItem(menu->Items(), "Line " + std::to_string(i));
  menu->OnPopup = [&](TObject*) {
    Script.Post([&] {
      TCbView* v = RootPopup()->View();
      EXPECT_TRUE(v->DownArrowShown);
      EXPECT_FALSE(v->UpArrowShown);
      v->Scroll(true);
      EXPECT_TRUE(v->UpArrowShown);
      int fully = 0;
      for (int i = 0; i < v->ViewerCount(); ++i)
        if (v->Viewers(i)->Shown) ++fully;
      EXPECT_GT(fully, 5);
      PostMenuKeyTo(RootPopup()->Handle(), VK_END); // the last item is scrolled into view
      Script.Post([&] {
        TCbView* v2 = RootPopup()->View();
        EXPECT_TRUE(v2->Selected()->Shown);
        EXPECT_FALSE(v2->DownArrowShown);
        PostMenuKeyTo(RootPopup()->Handle(), VK_ESCAPE);
      });
    });
  };
  menu->Popup(10, 10);
  EXPECT_TRUE(LivePopups().empty());
}

// ---- Edit items in a menu ----------------------------------------------------------------

#include "commandbars/CbExtItems.h"

TEST_F(CbMenu, EditItemInAMenu) {
  struct Case {
    const char* Name;
    bool ExtendedAccept;
    bool AcceptTakesFocus; // the accept handler moves the focus, as a message box does
    bool Refuses;          // ... and refuses the text, as after a warning
    // Ends the in-place edit once "typed" is in the box.
    std::function<void(HWND edit, TCbPopupWindow* popup)> End;
    const char* Text;     // the item's text afterwards
    bool MenuStaysOpen;   // the menu loop is still running after the edit
    int OtherClicks;      // the click elsewhere still reached its item
    bool NextSelected;    // Tab moved the selection on
  };
  TCbItem* other = nullptr;
  Case cases[] = {
      {"Enter accepts and closes", false, false, false, [](HWND e, TCbPopupWindow*) { PostChar(e, VK_RETURN); }, "typed",
       false, 0, false},
      {"Enter refused after a warning keeps the old text and still closes", false, true, true,
       [](HWND e, TCbPopupWindow*) { PostChar(e, VK_RETURN); }, "old", false, 0, false},
      {"Tab accepts and moves on", false, false, false, [](HWND e, TCbPopupWindow*) { PostChar(e, VK_TAB); }, "typed", true,
       0, true},
      {"Tab with an accept handler that takes the focus", false, true, false,
       [](HWND e, TCbPopupWindow*) { PostChar(e, VK_TAB); }, "typed", true, 0, true},
      {"Esc keeps the old text and the menu", false, false, false,
       [](HWND e, TCbPopupWindow*) { PostChar(e, VK_ESCAPE); }, "old", true, 0, false},
      {"a click elsewhere discards", false, false, false,
       [&](HWND, TCbPopupWindow* p) { PostMouseOnItem(p, other, {WM_LBUTTONDOWN, WM_LBUTTONUP}); }, "old", false, 1,
       false},
      {"a click elsewhere accepts with ExtendedAccept", true, false, false,
       [&](HWND, TCbPopupWindow* p) { PostMouseOnItem(p, other, {WM_LBUTTONDOWN, WM_LBUTTONUP}); }, "typed", false, 1,
       false},
      {"Alt with a letter closes the box", false, false, false,
       [](HWND e, TCbPopupWindow*) {
         PostMessageW(e, WM_SYSKEYDOWN, 'O', 0x20000001);
         PostMessageW(e, WM_SYSKEYUP, 'O', 0xE0000001);
       },
       "old", false, 0, false},
  };
  // Editing needs a window with the keyboard focus in the active window.
  Form->Show();
  SetActiveWindow(Form->Handle());
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* menu = new TCbPopupMenu(Form);
    auto* edit = new TCbEditItem(Form);
    edit->SetEditCaption("&Find:");
    edit->SetText("old");
    edit->SetExtendedAccept(c.ExtendedAccept);
    if (c.AcceptTakesFocus)
      edit->OnAcceptText = [&](TObject*, std::string&, bool& accept) {
        ::SetFocus(Form->Handle());
        if (c.Refuses) accept = false;
      };
    menu->Items()->Add(edit);
    int otherClicks = 0;
    other = AddItem(menu->Items(), "&Next item", &otherClicks);
    bool editSeen = false, stillOpen = false, nextSelected = false;
    menu->OnPopup = [&](TObject*) {
      Script.Post([&] {
        TCbPopupWindow* p = RootPopup();
        ASSERT_NE(p, nullptr);
        p->View()->Select(p->View()->Find(edit));
        PostMenuKeyTo(p->Handle(), VK_RETURN); // executes the edit item: the box opens
        Script.Post([&, p] {
          auto* viewer = dynamic_cast<TCbEditItemViewer*>(p->View()->Find(edit));
          ASSERT_NE(viewer, nullptr);
          ASSERT_NE(viewer->EditControl(), nullptr) << "the box did not open";
          editSeen = true;
          HWND e = viewer->EditControl()->Handle();
          SetWindowTextW(e, L"typed");
          c.End(e, p);
          Script.Post([&] {
            // Runs inside the menu loop only if it goes on after the edit.
            TCbPopupWindow* now = RootPopup();
            if (!now) return;
            stillOpen = !now->View()->LoopEnding();
            nextSelected = now->View()->Selected() && now->View()->Selected()->Item() == other;
            PostMenuKeyTo(now->Handle(), VK_ESCAPE);
          });
        });
      });
    };
    menu->Popup(200, 150);
    PumpMessages();
    EXPECT_TRUE(editSeen);
    EXPECT_EQ(edit->Text(), c.Text);
    EXPECT_EQ(stillOpen, c.MenuStaysOpen);
    EXPECT_EQ(otherClicks, c.OtherClicks);
    EXPECT_EQ(nextSelected, c.NextSelected);
    EXPECT_TRUE(LivePopups().empty());
    delete menu; // with its items
  }
}

// The colour of a window's title bar beside its buttons, clear of its icon and its text.
TColor TitleColour(HWND wnd) {
  RECT r;
  GetWindowRect(wnd, &r);
  HDC dc = GetWindowDC(wnd);
  const int frame = GetSystemMetrics(SM_CXFRAME);
  const int x = r.right - r.left - frame - 4 * GetSystemMetrics(SM_CXSIZE);
  const int y = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(wnd, dc);
  return static_cast<TColor>(c);
}

// A box that an edit item's accept handler shows (the warning on a refused
// text) stands before the greyed title of the window the menu belongs to, as
// every other box does: the menu keeps that title drawn active only while it
// has the keyboard. After the menu the title is active again.
TEST_F(CbMenu, ABoxOfTheAcceptHandlerStandsBeforeAGreyedTitle) {
  TForm other(nullptr);
  other.SetBounds(500, 300, 200, 100);
  other.Show();
  Form->SetCaption("Main");
  Form->Show();
  SetActiveWindow(other.Handle());
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == other.Handle(); }));
  const TColor greyed = TitleColour(Form->Handle());
  SetActiveWindow(Form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == Form->Handle(); }));
  const TColor active = TitleColour(Form->Handle());
  ASSERT_NE(active, greyed) << "the title bar looks the same active and inactive";
  other.Hide();

  TCbItem* next = nullptr;
  const struct {
    const char* Name;
    bool ExtendedAccept;
    std::function<void(HWND edit, TCbPopupWindow* popup)> End;
  } cases[] = {
      {"Enter", false, [](HWND e, TCbPopupWindow*) { PostChar(e, VK_RETURN); }},
      {"Tab", false, [](HWND e, TCbPopupWindow*) { PostChar(e, VK_TAB); }},
      {"a click elsewhere with ExtendedAccept", true,
       [&](HWND, TCbPopupWindow* p) { PostMouseOnItem(p, next, {WM_LBUTTONDOWN, WM_LBUTTONUP}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* menu = new TCbPopupMenu(Form);
    auto* edit = new TCbEditItem(Form);
    edit->SetEditCaption("or as:");
    edit->SetExtendedAccept(c.ExtendedAccept);
    menu->Items()->Add(edit);
    next = AddItem(menu->Items(), "&Next item");
    bool boxSeen = false;
    TColor behindBox = clNone;
    edit->OnAcceptText = [&](TObject*, std::string&, bool& accept) {
      accept = false;
      // Read while the box is up, then answered.
      Script.Post([&] {
        HWND box = nullptr;
        PumpUntil([&] {
          box = FindWindowW(L"#32770", L"Layout");
          return box && IsWindowVisible(box);
        });
        boxSeen = box != nullptr;
        behindBox = TitleColour(Form->Handle());
        if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
      });
      MessageBoxW(Form->Handle(), L"You cannot use an empty name.", L"Layout", MB_OK | MB_ICONWARNING);
    };
    menu->OnPopup = [&](TObject*) {
      Script.Post([&] {
        TCbPopupWindow* p = RootPopup();
        ASSERT_NE(p, nullptr);
        p->View()->Select(p->View()->Find(edit));
        PostMenuKeyTo(p->Handle(), VK_RETURN);
        Script.Post([&, p] {
          auto* viewer = dynamic_cast<TCbEditItemViewer*>(p->View()->Find(edit));
          ASSERT_NE(viewer, nullptr);
          ASSERT_NE(viewer->EditControl(), nullptr) << "the box did not open";
          EXPECT_EQ(TitleColour(Form->Handle()), active) << "the title while the menu edits";
          c.End(viewer->EditControl()->Handle(), p);
          // Should the menu go on, it is closed.
          Script.Post([] {
            if (TCbPopupWindow* now = RootPopup()) PostMenuKeyTo(now->Handle(), VK_ESCAPE);
          });
        });
      });
    };
    menu->Popup(200, 150);
    PumpMessages();
    EXPECT_TRUE(boxSeen) << "no box came";
    EXPECT_EQ(behindBox, greyed) << "the title behind the box is drawn active";
    EXPECT_TRUE(LivePopups().empty());
    SetActiveWindow(Form->Handle());
    EXPECT_TRUE(PumpUntil([&] { return TitleColour(Form->Handle()) == active; })) << "the title after the menu";
    delete menu;
  }
}

// A quit request that arrives while a menu or its edit box runs its own
// loop ends both and stays for the application's loop.
TEST_F(CbMenu, AQuitRequestInTheMenuOrEditLoopIsPostedAgain) {
  Form->Show();
  SetActiveWindow(Form->Handle());
  for (bool inEdit : {false, true}) {
    SCOPED_TRACE(inEdit ? "edit loop" : "menu loop");
    auto* menu = new TCbPopupMenu(Form);
    auto* edit = new TCbEditItem(Form);
    edit->SetEditCaption("&Find:");
    edit->SetText("old");
    menu->Items()->Add(edit);
    int clicks = 0;
    AddItem(menu->Items(), "&Next item", &clicks);
    bool editSeen = false;
    auto quit = [&] {
      PostQuitMessage(7);
      // Without the quit taking effect the menu would stay: close it.
      Script.PostAfter(400, [&] {
        if (HWND f = GetFocus()) PostMenuKeyTo(f, VK_ESCAPE);
        Script.Post([] {
          if (TCbPopupWindow* p = RootPopup()) PostMenuKeyTo(p->Handle(), VK_ESCAPE);
        });
      });
    };
    menu->OnPopup = [&](TObject*) {
      Script.Post([&] {
        TCbPopupWindow* p = RootPopup();
        ASSERT_NE(p, nullptr);
        if (!inEdit) {
          quit();
          return;
        }
        p->View()->Select(p->View()->Find(edit));
        PostMenuKeyTo(p->Handle(), VK_RETURN);
        Script.Post([&, p] {
          auto* viewer = dynamic_cast<TCbEditItemViewer*>(p->View()->Find(edit));
          ASSERT_NE(viewer, nullptr);
          ASSERT_NE(viewer->EditControl(), nullptr);
          editSeen = true;
          SetWindowTextW(viewer->EditControl()->Handle(), L"typed");
          quit();
        });
      });
    };
    menu->Popup(200, 150);
    Script.CancelLater();
    EXPECT_TRUE(LivePopups().empty());
    MSG msg{};
    bool queued = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
    EXPECT_TRUE(queued) << "the quit request was lost";
    if (queued) {
      EXPECT_EQ(msg.wParam, 7u);
    }
    EXPECT_EQ(editSeen, inEdit);
    EXPECT_EQ(edit->Text(), "old");
    PumpMessages();
    EXPECT_EQ(clicks, 0);
    delete menu;
  }
}

TEST(CbEditItem, SizeCaseAndViewerKind) {
  TCbEditItem item(nullptr);
  EXPECT_EQ(item.EditWidth(), 64);
  item.SetCharCase(ecUpperCase);
  item.SetText("lower");
  EXPECT_EQ(item.Text(), "LOWER");
  item.SetCharCase(ecLowerCase);
  EXPECT_EQ(item.Text(), "lower"); // switching re-applies the case
  TCbRootItem root(nullptr);
  TCbView view(nullptr, nullptr, &root, nullptr, true, false, false);
  view.Orientation = axVertical;
  std::unique_ptr<TCbItemViewer> plain(item.CreateViewer(&view, 0));
  EXPECT_EQ(dynamic_cast<TCbEditItemViewer*>(plain.get()), nullptr);
  EXPECT_FALSE(item.ViewerNeedsRecreate(plain.get()));
  item.SetEditOptions(cboUseEditWhenVertical);
  EXPECT_TRUE(item.ViewerNeedsRecreate(plain.get()));
}

TEST_F(CbMenu, HoverOpensAndClosesSubmenusAfterTheDelayAndReportsHints) {
  auto* menu = new TCbPopupMenu(Form);
  auto* sub = new TCbSubmenuItem(Form);
  sub->SetCaption("&More");
  sub->SetHint("More|Further commands");
  menu->Items()->Add(sub);
  AddItem(sub, "&Inner");
  TCbItem* plain = AddItem(menu->Items(), "&Plain");
  std::vector<std::wstring> hints;
  const TNotifyEvent savedOnHint = Application->OnHint;
  Application->OnHint = [&](TObject*) { hints.push_back(Application->HintW()); };
  bool opened = false, closed = false;
  // Steps that wait for a timer post themselves again until it has fired.
  std::function<void()> waitOpen, waitClose;
  int tries = 0; // a timer that never fires ends the menu instead of hanging
  waitClose = [&] {
    TCbPopupWindow* p = RootPopup();
    if (p->View()->OpenedView() && ++tries < 200) {
      Script.PostAfter(10, waitClose);
      return;
    }
    closed = !p->View()->OpenedView();
    PostMenuKeyTo(p->Handle(), VK_ESCAPE);
    PostMenuKeyTo(p->Handle(), VK_ESCAPE);
  };
  waitOpen = [&] {
    TCbPopupWindow* p = RootPopup();
    if (!p->View()->OpenedView() && ++tries < 200) {
      Script.PostAfter(10, waitOpen);
      return;
    }
    opened = p->View()->OpenedView() != nullptr;
    tries = 0;
    PostMouseOnItem(p, plain, {WM_MOUSEMOVE});
    Script.PostAfter(10, waitClose);
  };
  menu->OnPopup = [&](TObject*) {
    Script.Post([&] {
      PostMouseOnItem(RootPopup(), sub, {WM_MOUSEMOVE});
      Script.PostAfter(10, waitOpen);
    });
  };
  menu->Popup(100, 100);
  Application->OnHint = savedOnHint;
  EXPECT_TRUE(opened);
  EXPECT_TRUE(closed);
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(hints.front(), L"Further commands");
  EXPECT_EQ(hints.back(), L"");
}

TEST_F(CbMenu, SubmenuNearTheEdgeOfASmallWorkAreaOpensBesideItsMenu) {
  // A context menu near the right and bottom of a small work area (an
  // 800x600 screen, say) and a wide submenu such as the search results'
  // filter palette. The submenu goes beside the menu, on whichever side has
  // room; when neither has, it is pushed back onto the work area and covers
  // only that much of the menu's right or left edge, never its captions.
  auto* menu = new TCbPopupMenu(Form);
  AddItem(menu->Items(), "&View");
  auto* sub = new TCbSubmenuItem(Form);
  sub->SetCaption("&Filter");
  for (int i = 0; i < 6; ++i) AddItem(sub, "All books of the Old and New Testaments (" + std::to_string(i) + ")");
  menu->Items()->Add(sub);
  AddItem(menu->Items(), "&Copy");
  AddItem(menu->Items(), "&Options");

  // The work area's left and right edges, set from the menu's and the
  // submenu's own sizes once both are known.
  struct TCase {
    const char* Name;
    std::function<TRect(const RECT& m, int w, int h)> WorkArea;
    int Overlap;  // how far the submenu may reach over the menu: -1 not at all
  };
  const TCase cases[] = {
      {"room on the right",
       [](const RECT& m, int w, int) { return Rect(m.left - 10, m.top - 300, m.right + w + 10, m.bottom + 10); },
       -1},
      {"room on the left only",
       [](const RECT& m, int w, int) { return Rect(m.left - w - 10, m.top - 300, m.right + 40, m.bottom + 10); },
       -1},
      {"no room, more on the right",
       [](const RECT& m, int w, int) { return Rect(m.left - 20, m.top - 300, m.right + w - 16, m.bottom + 10); },
       16},
      {"no room, more on the left",
       [](const RECT& m, int w, int) { return Rect(m.left - w + 16, m.top - 300, m.right + 20, m.bottom + 10); },
       16},
  };
  struct TSeen {
    TRect Work;
    RECT Sub{};
  };
  std::vector<TSeen> seen;
  RECT menuRect{};
  int subWidth = 0, subHeight = 0;
  menu->OnPopup = [&](TObject*) {
    Script.Post([&] {
      TCbPopupWindow* p = RootPopup();
      ASSERT_NE(p, nullptr);
      TCbView* v = p->View();
      GetWindowRect(p->Handle(), &menuRect);
      auto open = [&](RECT& r) {
        v->Select(v->Find(sub));
        ASSERT_TRUE(v->OpenChildPopup(false));
        GetWindowRect(v->OpenedPopup()->Handle(), &r);
        v->CloseSubmenus();
      };
      RECT measured{};
      open(measured);
      subWidth = measured.right - measured.left;
      subHeight = measured.bottom - measured.top;
      for (const TCase& c : cases) {
        TSeen s;
        s.Work = c.WorkArea(menuRect, subWidth, subHeight);
        v->MonitorBounds = s.Work;
        open(s.Sub);
        seen.push_back(s);
      }
      PostMenuKeyTo(p->Handle(), VK_ESCAPE);
    });
  };
  menu->Popup(400, 300);
  ASSERT_EQ(seen.size(), std::size(cases));
  const int menuWidth = menuRect.right - menuRect.left;
  ASSERT_GT(subWidth, menuWidth) << "the submenu is to be wider than its menu";
  for (size_t i = 0; i < seen.size(); ++i) {
    const TCase& c = cases[i];
    const RECT& r = seen[i].Sub;
    const TRect& work = seen[i].Work;
    SCOPED_TRACE(c.Name);
    std::string where = "submenu at " + std::to_string(r.left) + "," + std::to_string(r.top) + "-" +
                        std::to_string(r.right) + "," + std::to_string(r.bottom) + ", menu at " +
                        std::to_string(menuRect.left) + "," + std::to_string(menuRect.top) + "-" +
                        std::to_string(menuRect.right) + "," + std::to_string(menuRect.bottom);
    EXPECT_EQ(r.right - r.left, subWidth) << where;
    EXPECT_TRUE(r.left >= work.Left && r.right <= work.Right && r.top >= work.Top && r.bottom <= work.Bottom)
        << where << " outside the work area " << work.Left << "," << work.Top << "-" << work.Right << ","
        << work.Bottom;
    // How far the two overlap across, when they share rows at all.
    const int across = std::min(r.right, menuRect.right) - std::max(r.left, menuRect.left);
    const bool sameRows = r.top < menuRect.bottom && r.bottom > menuRect.top;
    if (c.Overlap < 0) EXPECT_TRUE(!sameRows || across <= 0) << where;
    else EXPECT_LE(across, c.Overlap) << where;
  }
}
