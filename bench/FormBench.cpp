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
  std::printf("GDI objects before %d, after %d; USER objects before %d, after %d\n", gdi, GdiObjects(), user,
              UserObjects());
  return 0;
}
