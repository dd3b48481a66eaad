// Wheel panning: a press of the middle button marks an origin with a small
// round window; while it shows, the pointer's distance from the origin sets
// the speed of scrolling (the auto-scroll timer's panning step), and the
// cursor points the way the content moves. The marks and cursors are drawn
// here, as the tree's other resources are.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"
#include "vtree/VTResources.h"

namespace {

constexpr COLORREF Magenta = RGB(255, 0, 255);
constexpr int MarkSize = 32;

struct TDirection {
  int X, Y;
};

// The arrows each mark and cursor shows.
std::vector<TDirection> ArrowsOf(const std::string& name) {
  static const std::map<std::string, std::vector<TDirection>> arrows = {
      {"VT_MOVEALL", {{0, -1}, {0, 1}, {1, 0}, {-1, 0}}},
      {"VT_MOVEEW", {{1, 0}, {-1, 0}}},
      {"VT_MOVENS", {{0, -1}, {0, 1}}},
      {"VT_MOVEN", {{0, -1}}},
      {"VT_MOVES", {{0, 1}}},
      {"VT_MOVEE", {{1, 0}}},
      {"VT_MOVEW", {{-1, 0}}},
      {"VT_MOVENE", {{1, -1}}},
      {"VT_MOVENW", {{-1, -1}}},
      {"VT_MOVESE", {{1, 1}}},
      {"VT_MOVESW", {{-1, 1}}},
  };
  auto it = arrows.find(name);
  return it == arrows.end() ? std::vector<TDirection>{} : it->second;
}

// Whether the pixel centre (x, y) of a 32 x 32 picture lies on an arrow
// pointing from the centre towards d (tip 13 pixels out, base 7) or on the
// centre dot.
bool OnArrowOrDot(double x, double y, const std::vector<TDirection>& arrows) {
  double cx = x - 15.5, cy = y - 15.5;
  if (cx * cx + cy * cy <= 2.5 * 2.5)
    return true;
  for (const TDirection& d : arrows) {
    double len = std::sqrt(double(d.X * d.X + d.Y * d.Y));
    double ux = d.X / len, uy = d.Y / len;
    double along = cx * ux + cy * uy, across = std::fabs(cx * -uy + cy * ux);
    if (along >= 7 && along <= 13 && across <= (13 - along) * 5.0 / 6.0 + 0.01)
      return true;
  }
  return false;
}

// Paints the marker bitmap of the panning window.
LRESULT CALLBACK PanWindowProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(wnd, &ps);
    try {
      if (auto* mark = reinterpret_cast<TBitmap*>(GetWindowLongPtrW(wnd, GWLP_USERDATA)))
        BitBlt(dc, 0, 0, mark->Width(), mark->Height(), mark->Canvas()->Handle(), 0, 0, SRCCOPY);
    } catch (...) {
      // A mark that cannot be drawn leaves the window blank.
    }
    EndPaint(wnd, &ps);
    return 0;
  }
  return DefWindowProcW(wnd, message, wParam, lParam);
}

void RegisterPanningClass() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW existing{};
  if (GetClassInfoW(instance, L"VTPanningWindow", &existing)) {
    if (existing.lpfnWndProc == DefWindowProcW)
      return;
    UnregisterClassW(L"VTPanningWindow", instance);
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"VTPanningWindow";
  RegisterClassW(&wc);
}

// The pixels of the mark that are not magenta, row by row.
HRGN MarkRegion(TBitmap& mark) {
  HDC dc = mark.Canvas()->Handle();
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  for (int y = 0; y < mark.Height(); ++y)
    for (int x = 0; x < mark.Width();) {
      while (x < mark.Width() && GetPixel(dc, x, y) == Magenta)
        ++x;
      int start = x;
      while (x < mark.Width() && GetPixel(dc, x, y) != Magenta)
        ++x;
      if (x > start) {
        HRGN run = CreateRectRgn(start, y, x, y + 1);
        CombineRgn(region, region, run, RGN_OR);
        DeleteObject(run);
      }
    }
  return region;
}

} // namespace

std::unique_ptr<TBitmap> VTPanningBitmap(const std::string& name) {
  if (name != "VT_MOVEALL" && name != "VT_MOVEEW" && name != "VT_MOVENS")
    return nullptr;
  auto mark = std::make_unique<TBitmap>(MarkSize, MarkSize);
  HDC dc = mark->Canvas()->Handle();
  RECT all{0, 0, MarkSize, MarkSize};
  HBRUSH back = CreateSolidBrush(Magenta);
  FillRect(dc, &all, back);
  DeleteObject(back);
  // A light disc with a dark rim, the arrows and the dot in black.
  HBRUSH face = CreateSolidBrush(RGB(248, 248, 248));
  HPEN rim = CreatePen(PS_SOLID, 1, RGB(96, 96, 96));
  HGDIOBJ oldBrush = SelectObject(dc, face), oldPen = SelectObject(dc, rim);
  Ellipse(dc, 0, 0, MarkSize, MarkSize);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(face);
  DeleteObject(rim);
  std::vector<TDirection> arrows = ArrowsOf(name);
  for (int y = 0; y < MarkSize; ++y)
    for (int x = 0; x < MarkSize; ++x)
      if (OnArrowOrDot(x + 0.5, y + 0.5, arrows))
        SetPixel(dc, x, y, RGB(0, 0, 0));
  return mark;
}

HCURSOR VTPanningCursor(const std::string& name) {
  static std::mutex lock;
  static std::map<std::string, HCURSOR> made;
  std::lock_guard<std::mutex> guard(lock);
  if (auto it = made.find(name); it != made.end())
    return it->second;
  std::vector<TDirection> arrows = ArrowsOf(name);
  if (arrows.empty())
    return nullptr;
  bool black[MarkSize][MarkSize] = {};
  for (int y = 0; y < MarkSize; ++y)
    for (int x = 0; x < MarkSize; ++x)
      black[y][x] = OnArrowOrDot(x + 0.5, y + 0.5, arrows);
  HCURSOR cursor = VTOutlinedCursor(black);
  made[name] = cursor;
  return cursor;
}

const char* PanningCursorName(int dx, int dy, bool wider, bool higher) {
  if (std::abs(dx) > 7 || std::abs(dy) > 7) {
    if (wider && higher) {
      if (dx < -8)
        return dy < -8 ? "VT_MOVENW" : dy < 9 ? "VT_MOVEW" : "VT_MOVESW";
      if (dx < 9)
        return dy < 0 ? "VT_MOVEN" : "VT_MOVES";
      return dy < -8 ? "VT_MOVENE" : dy < 9 ? "VT_MOVEE" : "VT_MOVESE";
    }
    if (wider)
      return dx < 0 ? "VT_MOVEW" : "VT_MOVEE";
    return dy < 0 ? "VT_MOVEN" : "VT_MOVES";
  }
  if (!wider)
    return "VT_MOVENS";
  return higher ? "VT_MOVEALL" : "VT_MOVEEW";
}

void TBaseVTree::StartWheelPanning(TPoint position) {
  if (!HandleAllocated())
    return;
  StopTimer(TimerIdAutoScroll);
  SwitchStates(tsWheelPanning | tsWheelScrolling, tsScrolling | tsScrollPending);
  FScrollDirections = 0;
  RegisterPanningClass();
  bool wider = FRangeX > TreeClientWidth(), higher = FRangeY > TreeClientHeight();
  FPanBitmap = VTPanningBitmap(wider && higher ? "VT_MOVEALL" : wider ? "VT_MOVEEW" : "VT_MOVENS");
  TPoint s = ClientToScreen(position);
  FPanWindow = CreateWindowExW(WS_EX_TOOLWINDOW, L"VTPanningWindow", nullptr, WS_POPUP, s.X - MarkSize / 2,
                               s.Y - MarkSize / 2, MarkSize, MarkSize, Handle(), nullptr, GetModuleHandleW(nullptr),
                               nullptr);
  if (FPanWindow) {
    SetWindowLongPtrW(FPanWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(FPanBitmap.get()));
    SetWindowLongPtrW(FPanWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PanWindowProc));
    SetWindowRgn(FPanWindow, MarkRegion(*FPanBitmap), FALSE);
    ShowWindow(FPanWindow, SW_SHOWNOACTIVATE);
  }
  if (!Focused() && CanFocus())
    SetFocus();
  SetCapture(Handle());
  StartTimer(TimerIdAutoScroll, 20);
}

void TBaseVTree::StopWheelPanning() {
  if (!IsWheelPanning())
    return;
  // The states go first: losing the capture must not stop twice.
  SwitchStates(0, tsWheelPanning | tsWheelScrolling | tsScrolling | tsScrollPending);
  StopTimer(TimerIdAutoScroll);
  FScrollDirections = 0;
  if (HandleAllocated() && GetCapture() == Handle())
    ReleaseCapture();
  if (FPanWindow) {
    DestroyWindow(FPanWindow);
    FPanWindow = nullptr;
  }
  FPanBitmap.reset();
  FPanCursor = nullptr;
  ::SetCursor(Screen->Cursors(Cursor()));
}

void TBaseVTree::UpdatePanningCursor(int x, int y) {
  bool wider = FRangeX > TreeClientWidth(), higher = FRangeY > TreeClientHeight();
  // The cursors are made once and kept: a new handle simply replaces the old.
  HCURSOR cursor = VTPanningCursor(PanningCursorName(x - FClickPoint.X, y - FClickPoint.Y, wider, higher));
  if (cursor != FPanCursor)
    FPanCursor = cursor;
  ::SetCursor(FPanCursor);
}
