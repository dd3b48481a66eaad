// A form of the layer's second stage: 200 controls (framed panels, labels,
// edits, buttons with actions, group boxes, scroll boxes, frames with action
// lists; anchored, constrained, auto-sized) created, shown, painted and freed.
// Prints the time of one such cycle and the GDI and USER objects the process
// holds before and after it. With --phases it makes one cycle of each kind
// with a debug string before each phase instead, so that a run under
// WINEDEBUG=+server,+debugstr shows which window-server calls each phase makes.
// Last, the paint of one label's caption, which asks the font for every
// glyph's advance at each paint.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "tests/GdiObjects.h"
#include "tests/platform/gui/StageForm.h"

namespace {

// USER objects: the system's count where it keeps one, else this thread's windows.
int UserObjects() {
  if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)) return static_cast<int>(n);
  return ThreadWindowCount();
}

// Set by --phases: each phase starts by naming itself to a debugger.
bool MarkPhases = false;

void Phase(const char* name) {
  if (MarkPhases) OutputDebugStringA(name);
}

struct TTimes {
  double Create = 0, Show = 0, Paint = 0, Free = 0;
};

TTimes Cycle() {
  TTimes t;
  Phase("FormBench layer create");
  auto start = std::chrono::steady_clock::now();
  TForm* form = BuildStageForm();
  form->HandleNeeded();
  t.Create = bench::MillisecondsSince(start);
  Phase("FormBench layer show");
  start = std::chrono::steady_clock::now();
  form->Show();
  t.Show = bench::MillisecondsSince(start);
  Phase("FormBench layer paint");
  start = std::chrono::steady_clock::now();
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  t.Paint = bench::MillisecondsSince(start);
  Phase("FormBench layer free");
  start = std::chrono::steady_clock::now();
  form->Hide();
  delete form;
  Application->ProcessMessages();
  t.Free = bench::MillisecondsSince(start);
  return t;
}

// The windows of a layer's form as the system sees them: class, styles,
// place, text, font and scroll bars of each, parents before their children.
struct TPlainWindow {
  std::wstring Class, Text;
  DWORD Style = 0, ExStyle = 0;
  RECT Bounds{};
  int Parent = -1; // index of the parent in the list; -1 for the top window
  bool SystemClass = false;
  HFONT Font = nullptr;
  SCROLLINFO Bars[2]{};
};

void RecordWindow(HWND wnd, int parent, std::vector<TPlainWindow>& list) {
  TPlainWindow w;
  wchar_t name[256];
  GetClassNameW(wnd, name, 256);
  w.Class = name;
  WNDCLASSEXW info{sizeof(info)};
  w.SystemClass = !GetClassInfoExW(GetModuleHandleW(nullptr), name, &info);
  int n = GetWindowTextLengthW(wnd);
  w.Text.resize(static_cast<size_t>(n) + 1);
  w.Text.resize(static_cast<size_t>(GetWindowTextW(wnd, w.Text.data(), n + 1)));
  w.Style = static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE));
  w.ExStyle = static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_EXSTYLE));
  GetWindowRect(wnd, &w.Bounds);
  if (parent >= 0) MapWindowPoints(nullptr, GetParent(wnd), reinterpret_cast<POINT*>(&w.Bounds), 2);
  w.Parent = parent;
  w.Font = reinterpret_cast<HFONT>(SendMessageW(wnd, WM_GETFONT, 0, 0));
  for (int bar : {SB_HORZ, SB_VERT}) {
    w.Bars[bar].cbSize = sizeof(SCROLLINFO);
    w.Bars[bar].fMask = SIF_ALL;
    if (w.Style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) GetScrollInfo(wnd, bar, &w.Bars[bar]);
  }
  int self = static_cast<int>(list.size());
  list.push_back(std::move(w));
  for (HWND c = GetWindow(wnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) RecordWindow(c, self, list);
}

// The same windows made straight with the system's calls, the cheapest way
// the system offers: children made while their top window is hidden, one
// show. Windows of the layer's own classes become windows of one plain class
// of the system's default procedure: what Wine itself needs to create, show,
// paint and free them, the floor under the layer's figure.
TTimes PlainCycle(const std::vector<TPlainWindow>& windows) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"FormBenchPlain";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  TTimes t;
  std::vector<HWND> made(windows.size());
  Phase("FormBench plain create");
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < windows.size(); ++i) {
    const TPlainWindow& w = windows[i];
    HWND parent = w.Parent >= 0 ? made[static_cast<size_t>(w.Parent)] : nullptr;
    DWORD style = w.Parent >= 0 ? w.Style : w.Style & ~static_cast<DWORD>(WS_VISIBLE);
    made[i] = CreateWindowExW(w.ExStyle, w.SystemClass ? w.Class.c_str() : L"FormBenchPlain", w.Text.c_str(), style,
                              w.Bounds.left, w.Bounds.top, w.Bounds.right - w.Bounds.left, w.Bounds.bottom - w.Bounds.top,
                              parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (w.Font) SendMessageW(made[i], WM_SETFONT, reinterpret_cast<WPARAM>(w.Font), 0);
    for (int bar : {SB_HORZ, SB_VERT})
      if (w.Style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) SetScrollInfo(made[i], bar, &w.Bars[bar], FALSE);
  }
  t.Create = bench::MillisecondsSince(start);
  HWND top = made.front();
  Phase("FormBench plain show");
  start = std::chrono::steady_clock::now();
  ShowWindow(top, SW_SHOW);
  t.Show = bench::MillisecondsSince(start);
  Phase("FormBench plain paint");
  start = std::chrono::steady_clock::now();
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  t.Paint = bench::MillisecondsSince(start);
  Phase("FormBench plain free");
  start = std::chrono::steady_clock::now();
  DestroyWindow(top);
  Application->ProcessMessages();
  t.Free = bench::MillisecondsSince(start);
  return t;
}

// One paint of a right-justified bold Tahoma label into a memory bitmap, as
// its parent hands it a device context, in microseconds: with an
// accelerator (its underline placed under the letter) and without.
void LabelPaints() {
  TForm form(nullptr);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetAutoSize(false);
  label->SetBounds(0, 0, 240, 20);
  label->SetAlignment(taRightJustify);
  label->Font()->SetName("Tahoma");
  label->Font()->SetStyle(fsBold);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 240, 20);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (const char* caption : {"Chapter and verse &number:", "Chapter and verse number:"}) {
    label->SetCaption(caption);
    std::string name = std::string("Label \"") + caption + "\" painted";
    bench::PrintMicrosecondsPerCall(name.c_str(), 44, 2000, "us a paint", true, [&](int) {
      label->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc));
    });
  }
  GdiFlush();
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// The windows of the stage form, recorded once.
std::vector<TPlainWindow> StageWindows() {
  std::vector<TPlainWindow> list;
  TForm* form = BuildStageForm();
  form->HandleNeeded();
  RecordWindow(form->Handle(), -1, list);
  delete form;
  return list;
}

} // namespace

int main(int argc, char** argv) {
  Application->Initialize(GetModuleHandleW(nullptr));
  Cycle(); // window classes, fonts and caches made once
  if (argc > 1 && std::strcmp(argv[1], "--phases") == 0) {
    std::vector<TPlainWindow> windows = StageWindows();
    PlainCycle(windows);
    MarkPhases = true;
    Cycle();
    PlainCycle(windows);
    Phase("FormBench end");
    return 0;
  }
  int gdi = GdiObjectCount(), user = UserObjects();
  TTimes best{1e9, 1e9, 1e9, 1e9};
  double total = 1e9;
  for (int run = 0; run < 5; ++run) {
    TTimes t = Cycle();
    double sum = t.Create + t.Show + t.Paint + t.Free;
    if (sum < total) total = sum, best = t;
  }
  int gdiAfter = GdiObjectCount(), userAfter = UserObjects();
  std::printf("Form with 200 controls: create %.1f ms, show %.1f ms, paint %.1f ms, free %.1f ms; total %.1f ms (best of 5)\n",
              best.Create, best.Show, best.Paint, best.Free, total);
  std::vector<TPlainWindow> windows = StageWindows();
  PlainCycle(windows);
  TTimes plain{1e9, 1e9, 1e9, 1e9};
  double plainTotal = 1e9;
  for (int run = 0; run < 5; ++run) {
    TTimes t = PlainCycle(windows);
    double sum = t.Create + t.Show + t.Paint + t.Free;
    if (sum < plainTotal) plainTotal = sum, plain = t;
  }
  std::printf("The same %d windows made with the system's calls alone: create %.1f ms, show %.1f ms, paint %.1f ms, "
              "free %.1f ms; total %.1f ms (best of 5)\n",
              static_cast<int>(windows.size()), plain.Create, plain.Show, plain.Paint, plain.Free, plainTotal);
  std::printf("GDI objects before %d, after the forms %d; USER objects before %d, after the forms %d\n", gdi, gdiAfter,
              user, userAfter);
  LabelPaints();
  return 0;
}
