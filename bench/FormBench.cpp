// A form of the layer's second stage: 200 controls (framed panels, labels,
// edits, buttons with actions, group boxes, scroll boxes, frames with action
// lists; anchored, constrained, auto-sized) created, shown, painted and freed.
// Prints the time of one such cycle and the GDI and USER objects the process
// holds before and after it.
#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Frames.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/ScrollingWin.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"

namespace {

BOOL CALLBACK CountChild(HWND, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  return TRUE;
}

BOOL CALLBACK CountTop(HWND wnd, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  EnumChildWindows(wnd, CountChild, data);
  return TRUE;
}

// USER objects: the system's count where it keeps one, else this thread's windows.
int UserObjects() {
  if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)) return static_cast<int>(n);
  int n = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountTop, reinterpret_cast<LPARAM>(&n));
  return n;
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
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 640, 480);
  auto* actions = new TActionList(form);
  for (int i = 0; i < 20; ++i) {
    int x = (i % 5) * 120, y = (i / 5) * 110;
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(x, y, 110, 100);
    panel->SetBevelKind(bkTile);
    panel->SetBorderWidth(2);
    panel->SetAnchors(akLeft | akTop | akRight);
    auto* label = new TLabel(form);
    label->SetParent(panel);
    label->SetCaption("Label");
    label->SetAutoSize(true);
    auto* edit = new TEdit(form);
    edit->SetParent(panel);
    edit->SetBounds(2, 20, 90, 20);
    edit->Constraints()->SetMinWidth(40);
    auto* action = new TAction(form);
    action->SetActionList(actions);
    action->SetCaption("Go");
    auto* button = new TButton(form);
    button->SetParent(panel);
    button->SetBounds(2, 44, 40, 20);
    button->SetAction(action);
    auto* group = new TGroupBox(form);
    group->SetParent(panel);
    group->SetCaption("Group");
    group->SetBounds(44, 44, 60, 40);
    auto* check = new TCheckBox(group);
    check->SetParent(group);
    check->SetBounds(4, 16, 40, 16);
    auto* box = new TScrollBox(form);
    box->SetParent(panel);
    box->SetBounds(2, 66, 40, 28);
    auto* inBox = new TPanel(form);
    inBox->SetParent(box);
    inBox->SetBounds(0, 0, 80, 60);
    auto* frame = new TFrame(form);
    frame->SetName("frame" + std::to_string(i));
    frame->SetParent(form);
    frame->SetBounds(x, 440, 20, 20);
    auto* frameList = new TActionList(frame);
    auto* frameAction = new TAction(frame);
    frameAction->SetActionList(frameList);
    auto* frameLabel = new TLabel(frame);
    frameLabel->SetParent(frame);
  }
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
