// A form of the layer's second stage: 200 controls (framed panels, labels,
// edits, buttons with actions, group boxes, scroll boxes, frames with action
// lists; anchored, constrained, auto-sized) created, shown, painted and freed.
// Prints the time of one such cycle and the GDI and USER objects the process
// holds before and after it.
#include <cstdio>

#include "bench/BenchSupport.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "tests/platform/gui/StageForm.h"

namespace {

// USER objects: the system's count where it keeps one, else this thread's windows.
int UserObjects() {
  if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)) return static_cast<int>(n);
  return ThreadWindowCount();
}

// GDI objects: the system's count, else the live entries of Wine's handle table.
int GdiObjects() {
  if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return static_cast<int>(n);
  int count = 0;
  for (uintptr_t index = 0x20; index <= 0xFFFF; ++index)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++count;
  return count;
}

struct TTimes {
  double Create = 0, Show = 0, Paint = 0, Free = 0;
};

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TTimes Cycle() {
  TTimes t;
  auto start = std::chrono::steady_clock::now();
  TForm* form = BuildStageForm();
  form->HandleNeeded();
  t.Create = Since(start);
  start = std::chrono::steady_clock::now();
  form->Show();
  t.Show = Since(start);
  start = std::chrono::steady_clock::now();
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  t.Paint = Since(start);
  start = std::chrono::steady_clock::now();
  form->Hide();
  delete form;
  Application->ProcessMessages();
  t.Free = Since(start);
  return t;
}

// The same number of child windows made straight with the system's calls, in
// a plain top-level window: what Wine itself needs to create, show, paint and
// free them, the floor under the layer's figure.
LRESULT CALLBACK PlainProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

TTimes PlainCycle(int children) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"FormBenchPlain";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  TTimes t;
  auto start = std::chrono::steady_clock::now();
  HWND top = CreateWindowExW(0, L"FormBenchPlain", L"Plain", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 800, 600,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  const wchar_t* classes[] = {L"BUTTON", L"EDIT", L"STATIC"};
  for (int i = 0; i < children; ++i)
    CreateWindowExW(0, classes[i % 3], L"Item", WS_CHILD | WS_VISIBLE, (i % 20) * 40, (i / 20) * 24, 38, 22, top, nullptr,
                    GetModuleHandleW(nullptr), nullptr);
  t.Create = Since(start);
  start = std::chrono::steady_clock::now();
  ShowWindow(top, SW_SHOW);
  t.Show = Since(start);
  start = std::chrono::steady_clock::now();
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  t.Paint = Since(start);
  start = std::chrono::steady_clock::now();
  DestroyWindow(top);
  Application->ProcessMessages();
  t.Free = Since(start);
  return t;
}

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  Cycle(); // window classes, fonts and caches made once
  int gdi = GdiObjects(), user = UserObjects();
  TTimes best{1e9, 1e9, 1e9, 1e9};
  double total = 1e9;
  for (int run = 0; run < 5; ++run) {
    TTimes t = Cycle();
    double sum = t.Create + t.Show + t.Paint + t.Free;
    if (sum < total) total = sum, best = t;
  }
  std::printf("Form with 200 controls: create %.1f ms, show %.1f ms, paint %.1f ms, free %.1f ms; total %.1f ms (best of 5)\n",
              best.Create, best.Show, best.Paint, best.Free, total);
  int windows = 0;
  {
    TForm* form = BuildStageForm();
    form->HandleNeeded();
    EnumChildWindows(form->Handle(), stageform::CountChild, reinterpret_cast<LPARAM>(&windows));
    delete form;
  }
  PlainCycle(windows);
  TTimes plain{1e9, 1e9, 1e9, 1e9};
  double plainTotal = 1e9;
  for (int run = 0; run < 5; ++run) {
    TTimes t = PlainCycle(windows);
    double sum = t.Create + t.Show + t.Paint + t.Free;
    if (sum < plainTotal) plainTotal = sum, plain = t;
  }
  std::printf("The same %d child windows made with the system's calls alone: create %.1f ms, show %.1f ms, paint %.1f ms, "
              "free %.1f ms; total %.1f ms (best of 5)\n",
              windows, plain.Create, plain.Show, plain.Paint, plain.Free, plainTotal);
  std::printf("GDI objects before %d, after %d; USER objects before %d, after %d\n", gdi, GdiObjects(), user,
              UserObjects());
  return 0;
}
