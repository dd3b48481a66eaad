// The least a note's save can cost on this system: the window work that
// NoteEditorBench's save of a new note sets off, done by a program with the
// reader's manifest and none of its code. The editor's window is hidden (its
// owner becomes active again), and the three windows that a new note's save
// leaves to repaint are painted from a bitmap prepared beforehand: the notes
// page (976 x 88), the notes toolbar's combo box (180 x 21) and the Bible page
// (710 x 469). In 2 of 5 saves the Bible page's scroll bar gets a longer range,
// as when a verse's new mark makes the page taller.
// Best and median over 60 saves are printed: the hide alone, the whole, and
// the whole split by whether the scroll range changed. Set beside
// NoteEditorBench's figures, they tell the system's share of a save from the
// reader's own.
// Usage: NoteSaveFloorBench
#include <windows.h>

#include <chrono>
#include <iterator>
#include <vector>

#include "bench/BenchSupport.h"

namespace {

HDC prepared = nullptr;

// Paints what was drawn beforehand: no drawing of its own is timed.
LRESULT CALLBACK PanelProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ERASEBKGND) return 1;
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    const RECT& r = ps.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, prepared, r.left, r.top, SRCCOPY);
    EndPaint(wnd, &ps);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

HWND Child(const wchar_t* cls, DWORD style, int x, int y, int w, int h, HWND parent) {
  return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

} // namespace

int main() {
  LoadLibraryW(L"riched20.dll");
  WNDCLASSW panel{};
  panel.lpfnWndProc = PanelProc;
  panel.lpszClassName = L"FloorPanel";
  panel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  WNDCLASSW frame = panel;
  frame.lpfnWndProc = DefWindowProcW;
  frame.lpszClassName = L"FloorFrame";
  frame.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  if (!RegisterClassW(&panel) || !RegisterClassW(&frame)) return 1;

  HWND main = CreateWindowExW(0, L"FloorFrame", L"Lexaro", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 1100, 760,
                              nullptr, nullptr, nullptr, nullptr);
  HWND view = Child(L"FloorFrame", WS_CLIPCHILDREN, 8, 60, 727, 469, main);
  HWND page = Child(L"FloorPanel", 0, 0, 0, 710, 469, view);
  HWND bar = Child(L"SCROLLBAR", SBS_VERT, 710, 0, 17, 469, view);
  HWND notes = Child(L"FloorPanel", 0, 8, 600, 976, 88, main);
  HWND combo = Child(L"FloorPanel", 0, 8, 570, 180, 21, main);
  HWND editor = CreateWindowExW(0, L"FloorFrame", L"Edit notes", WS_OVERLAPPEDWINDOW, 200, 200, 520, 320, main,
                                nullptr, nullptr, nullptr);
  HWND text = Child(L"RichEdit20W", ES_MULTILINE, 0, 0, 500, 280, editor);
  if (!main || !view || !page || !bar || !notes || !combo || !editor || !text) return 1;

  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1000, -500, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  prepared = CreateCompatibleDC(nullptr);
  SelectObject(prepared, CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  RECT whole{0, 0, 1000, 500};
  FillRect(prepared, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  static const wchar_t line[] = L"In the beginning God created the heaven and the earth. And the earth was";
  for (int i = 0; i < 30; ++i) TextOutW(prepared, 5, i * 15, line, static_cast<int>(std::size(line) - 1));

  ShowWindow(main, SW_SHOW);
  Pump();
  SCROLLINFO range{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 2000, 469, 0, 0};
  SetScrollInfo(bar, SB_CTL, &range, TRUE);

  std::vector<double> hidden, saved, rangeKept, rangeChanged;
  for (int run = 0; run < 61; ++run) {
    ShowWindow(editor, SW_SHOW);
    SetActiveWindow(editor);
    SetFocus(text);
    RedrawWindow(editor, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    const bool longer = run % 5 < 2;
    const auto start = std::chrono::steady_clock::now();
    ShowWindow(editor, SW_HIDE);
    const double hide = bench::MillisecondsSince(start);
    for (HWND w : {notes, combo, page}) InvalidateRect(w, nullptr, FALSE);
    if (longer) {
      range.nMax += 15;
      SetScrollInfo(bar, SB_CTL, &range, TRUE);
    }
    RedrawWindow(main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const double all = bench::MillisecondsSince(start);
    Pump();
    if (run == 0) continue; // the first show and hide make the windows' surfaces
    hidden.push_back(hide);
    saved.push_back(all);
    (longer ? rangeChanged : rangeKept).push_back(all);
  }
  bench::PrintBestAndMedian("the editor hidden, its owner active", hidden);
  bench::PrintBestAndMedian("hidden and the three windows repainted", saved);
  bench::PrintBestAndMedian("  those that leave the scroll range", rangeKept);
  bench::PrintBestAndMedian("  those that change it (its bar redrawn)", rangeChanged);
  DestroyWindow(main);
  return 0;
}
