// Answers the next system menu a test's thread opens, and notes what it
// showed: for the tests of whatever pops a menu up.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"

// Answers the next system menu the thread opens: a thread timer, set before
// the modal menu loop starts, finds the menu window and posts the keys to it.
// The menu loop captures the mouse, so the desktop is held meanwhile.
class TMenuAnswer {
public:
  explicit TMenuAnswer(std::vector<WORD> keys) {
    Keys() = std::move(keys);
    FTimer = SetTimer(nullptr, 0, 10, &TMenuAnswer::Tick);
  }
  ~TMenuAnswer() { KillTimer(nullptr, FTimer); }
  static bool MenuShowing() {
    HWND menu = FindWindowW(L"#32768", nullptr);
    return menu && IsWindowVisible(menu);
  }

  static std::vector<WORD>& Keys() {
    static std::vector<WORD> keys;
    return keys;
  }
  // The entries of the menu the answer was given to, as "text [states]".
  static std::vector<std::string>& Shown() {
    static std::vector<std::string> shown;
    return shown;
  }
  // Their whole texts as the menu keeps them, and whether the program draws them.
  struct TEntry {
    std::wstring Text;
    bool OwnerDrawn = false;
  };
  static std::vector<TEntry>& Entries() {
    static std::vector<TEntry> entries;
    return entries;
  }
  // The menu window as it showed on the screen.
  static std::unique_ptr<TBitmap>& Picture() {
    static std::unique_ptr<TBitmap> picture;
    return picture;
  }

private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (!menu || !IsWindowVisible(menu) || Keys().empty()) return;
    Shown().clear();
    Entries().clear();
    auto hmenu = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
    for (int i = 0; hmenu && i < GetMenuItemCount(hmenu); ++i) {
      MENUITEMINFOW mii{};
      mii.cbSize = sizeof(mii);
      mii.fMask = MIIM_STRING | MIIM_FTYPE;
      if (GetMenuItemInfoW(hmenu, static_cast<UINT>(i), TRUE, &mii)) {
        std::wstring whole(mii.cch + 1, L'\0');
        mii.dwTypeData = whole.data();
        mii.cch = static_cast<UINT>(whole.size());
        GetMenuItemInfoW(hmenu, static_cast<UINT>(i), TRUE, &mii);
        whole.resize(mii.cch);
        Entries().push_back({whole, (mii.fType & MFT_OWNERDRAW) != 0});
      }
      UINT state = GetMenuState(hmenu, static_cast<UINT>(i), MF_BYPOSITION);
      wchar_t text[100] = {};
      GetMenuStringW(hmenu, static_cast<UINT>(i), text, 100, MF_BYPOSITION);
      if (state & MF_SEPARATOR) {
        Shown().push_back("-");
        continue;
      }
      std::string entry = WideToAnsi(text);
      if (state & MF_CHECKED) entry += " [checked]";
      if (state & MF_GRAYED) entry += " [disabled]";
      if (state & MFS_DEFAULT) entry += " [default]";
      if (GetSubMenu(hmenu, i)) entry += " [submenu]";
      Shown().push_back(entry);
    }
    RedrawWindow(menu, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT r{};
    GetWindowRect(menu, &r);
    Picture() = std::make_unique<TBitmap>();
    Picture()->SetPixelFormat(pf32bit);
    Picture()->SetSize(r.right - r.left, r.bottom - r.top);
    HDC dc = GetWindowDC(menu);
    BitBlt(Picture()->Canvas()->Handle(), 0, 0, r.right - r.left, r.bottom - r.top, dc, 0, 0, SRCCOPY);
    ReleaseDC(menu, dc);
    for (WORD key : Keys()) PostMessageW(menu, WM_KEYDOWN, key, 0);
    Keys().clear();
  }
  TInputLock FLock;
  UINT_PTR FTimer;
};

