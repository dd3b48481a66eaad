// Themed command-bar timings in the Default theme: laying out a main-window
// form (menu bar, two toolbars, two panels split in a multi-dock on each
// side, status bar) again after it is resized, and opening a themed 30-item
// pop-up menu, shadow included, until its first paint is done; and switching
// the shown form among the five themes.
#include <windows.h>

#include "bench/BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "tests/themes/MainFormBuilder.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxFlatTheme.h"
#include "themes/CbxNexus.h"
#include "themes/CbxPopups.h"
#include "themes/CbxStripesTheme.h"
#include "themes/CbxVazerizTheme.h"

namespace {

// Times resizing, theme switching and pop-up opening for themed bars, and sets the resizes beside
// the same work on plain controls and on bare system windows. Each block builds its windows, shows
// them, pumps the queue empty so that leftovers of the setup are not measured, times its cases and
// deletes the windows. Beside the plain timings, TMessageCensus repeats some cases under message
// hooks: one mode counts selected messages, the other splits the time by window class and message.
// These are separate runs, so the hooks' own cost stays out of the plain figures.
void PumpAll() {
  MSG msg;
  while (Application->ProcessMessage(msg)) {
  }
}

// What one run sends to the windows of this thread: moves, sizes, frame
// work and paints, counted by a hook, so that a figure can be told apart
// into the system's window work and our own.
struct TMessageCensus {
  // Static because a hook procedure is a plain function that gets no pointer to an object; Print
  // sets them to zero before its runs.
  static inline int Moves = 0, Sizes = 0, FrameCalcs = 0, FramePaints = 0, Erases = 0, Paints = 0;
  // Runs before the window procedure gets a sent message. Messages taken from the queue do not
  // pass through this hook, so a paint is counted when it is forced at once, as RDW_UPDATENOW and
  // UpdateWindow do.
  static LRESULT CALLBACK Hook(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION) {
      switch (reinterpret_cast<const CWPSTRUCT*>(l)->message) {
      case WM_WINDOWPOSCHANGED:
        ++Moves;
        break;
      case WM_SIZE:
        ++Sizes;
        break;
      case WM_NCCALCSIZE:
        ++FrameCalcs;
        break;
      case WM_NCPAINT:
        ++FramePaints;
        break;
      case WM_ERASEBKGND:
        ++Erases;
        break;
      case WM_PAINT:
        ++Paints;
        break;
      default:
        break;
      }
    }
    return CallNextHookEx(nullptr, code, w, l);
  }
  // Time spent in each window class's handling of each message, its own
  // (what nested messages took is theirs), from a pair of hooks.
  struct TFrame {
    // One message still being handled: when it began, the microseconds taken so far by messages
    // sent from inside it, and its key in Own.
    std::chrono::steady_clock::time_point Start;
    double Nested;
    std::string Key;
  };
  // The messages now open on this thread, the innermost last. Sent messages nest like calls, so
  // the one that returns is the one on top.
  static inline std::vector<TFrame> Stack;
  // For each key, the microseconds spent in the message itself and the number of times it was
  // handled.
  static inline std::map<std::string, std::pair<double, int>> Own;
  static LRESULT CALLBACK Enter(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION) {
      const auto* c = reinterpret_cast<const CWPSTRUCT*>(l);
      wchar_t cls[64] = {};
      GetClassNameW(c->hwnd, cls, 63);
      char key[128];
      // The class name is padded to 24 characters so that the message numbers line up in the
      // table; WM_SIZE, for one, ends its key with 0005.
      std::snprintf(key, sizeof key, "%-24ls %04x", cls, c->message);
      Stack.push_back({std::chrono::steady_clock::now(), 0.0, key});
    }
    return CallNextHookEx(nullptr, code, w, l);
  }
  // Closes the message that Enter opened last. If a message takes 100 us and sends another that
  // takes 30, the inner one books 30 and the outer one 70.
  static LRESULT CALLBACK Leave(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION && !Stack.empty()) {
      TFrame f = Stack.back();
      Stack.pop_back();
      const double total = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - f.Start).count();
      auto& own = Own[f.Key];
      own.first += total - f.Nested;
      ++own.second;
      // The parent is charged the whole time, nested messages included, and not just the part
      // booked above; a grandchild's time is thus taken off the parent once, through its child.
      if (!Stack.empty()) Stack.back().Nested += total;
    }
    return CallNextHookEx(nullptr, code, w, l);
  }
  // Runs the body under the Enter and Leave pair and prints where the time went. There is no warm
  // call here, and the time per run includes the hooks' own work, so it is not comparable with the
  // plain timings.
  template <class F>
  static void Profile(const char* name, int runs, F&& body) {
    Stack.clear();
    Own.clear();
    // Enter is hooked before Leave, so that a message seen by Leave has its frame on the stack.
    HHOOK in = SetWindowsHookExW(WH_CALLWNDPROC, Enter, nullptr, GetCurrentThreadId());
    HHOOK out = SetWindowsHookExW(WH_CALLWNDPROCRET, Leave, nullptr, GetCurrentThreadId());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) body(i);
    const double all = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    UnhookWindowsHookEx(out);
    UnhookWindowsHookEx(in);
    std::vector<std::pair<double, std::string>> rows;
    double handled = 0;
    for (auto& [key, v] : Own) {
      // The time is a fraction but the count is divided as a whole number: 50 messages in 20 runs
      // show as x2.
      rows.push_back({v.first / runs, key + " x" + std::to_string(v.second / runs)});
      handled += v.first;
    }
    // Sorting through reverse iterators puts the largest first; pairs compare by time, and by key
    // where times are equal.
    std::sort(rows.rbegin(), rows.rend());
    std::printf("  %s: %.0f us a run, %.0f us of it in window procedures; the largest:\n", name, all / runs,
                handled / runs);
    for (size_t i = 0; i < rows.size() && i < 12; ++i) std::printf("    %8.0f us  %s\n", rows[i].first, rows[i].second.c_str());
  }
  // Runs the body under the counting hook alone and prints averages per run. The counters are
  // shared, so they start from zero here or a second call would add to the first.
  template <class F>
  static void Print(const char* name, int runs, F&& body) {
    Moves = Sizes = FrameCalcs = FramePaints = Erases = Paints = 0;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId());
    for (int i = 0; i < runs; ++i) body(i);
    UnhookWindowsHookEx(hook);
    std::printf("  %s, per run: %.1f moves, %.1f sizes, %.1f frame calcs, %.1f frame paints, %.1f erases, "
                "%.1f paints\n",
                name, double(Moves) / runs, double(Sizes) / runs, double(FrameCalcs) / runs, double(FramePaints) / runs,
                double(Erases) / runs, double(Paints) / runs);
  }
};

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  // The theme has to be known by name before the nexus is created with that name.
  RegisterTheme("Default", MakeDefaultTheme);
  CreateThemeNexus("Default");
  UpdateDockPanelFrameWidth();

  {
    auto* form = new TForm(nullptr);
    form->SetBounds(40, 40, 900, 650);
    TMainFormParts parts;
    parts.Build(form);
    form->Show();
    PumpAll();
    // Each run: one size change, the form's alignment of docks and status
    // bar, the docks' arrangement and the panels' repaint, drawn at once.
    int step = 0;
    bench::PrintMicrosecondsPerCall("Relayout the main form on a resize", 48, 200, "us/resize", true, [&](int) {
      ++step;
      // The size alternates between 937 x 673 on odd steps and 900 x 650 on even ones, so each
      // call is a real change. The step runs on through the following cases, so their first call
      // changes the size as well.
      form->SetBounds(40, 40, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      // Marks the whole form and its children invalid and has them painted before the call
      // returns, so the repaint falls inside the measured time.
      RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      GdiFlush();
    });
    // Nothing is pumped between the calls, so paints left to the queue stay out of this figure;
    // the difference from the one above is roughly the forced repaint.
    bench::PrintMicrosecondsPerCall("The same resize, not painted", 48, 200, "us/resize", true, [&](int) {
      ++step;
      form->SetBounds(40, 40, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      GdiFlush();
    });
    TMessageCensus::Profile("the main form's resize, painted", 20, [&](int) {
      ++step;
      form->SetBounds(40, 40, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    });
    TMessageCensus::Print("the main form's resize, painted", 20, [&](int) {
      ++step;
      form->SetBounds(40, 40, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    });
    // A switch among the five themes with the form shown: every bar, panel
    // and the status bar lay themselves out again and repaint.
    RegisterTheme("FlatLX", MakeFlatLXTheme);
    RegisterTheme("NewFlatLX", MakeNewFlatLXTheme);
    RegisterTheme("StripesLX", MakeStripesLXTheme);
    RegisterTheme("VazerizUD", MakeVazerizUDTheme);
    // Default comes last because it is the theme in force at the start: a first switch to it would
    // change nothing.
    const char* themes[] = {"FlatLX", "NewFlatLX", "StripesLX", "VazerizUD", "Default"};
    bench::PrintMicrosecondsPerCall("Switch the shown main form among five themes", 48, 50, "us/switch",
                                    true, [&](int i) {
                                      // In C++ -1 % 5 is -1, so 5 is added and the remainder taken
                                      // again. The warm call thus selects entry 4, Default, and
                                      // the timed calls begin with FlatLX.
                                      SelectTheme(themes[((i % 5) + 5) % 5]);
                                      RedrawWindow(form->Handle(), nullptr, nullptr,
                                                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                                      GdiFlush();
                                    });
    // The 50 timed calls already end on Default, as 49 % 5 is 4; setting it here keeps the later
    // blocks in that theme if the number of calls changes.
    SelectTheme("Default");
    delete form;
    PumpAll();
  }
  {
    // The same parts inside a host control of a fixed form: a resize of the
    // host is the relayout alone, without moving a top-level window.
    auto* form = new TForm(nullptr);
    form->SetBounds(40, 40, 1000, 750);
    auto* host = new TColourBox(form, clBtnFace);
    // Without alignment the host keeps the bounds set by hand, and the form around it never has to
    // move.
    host->SetAlign(alNone);
    host->SetBounds(0, 0, 900, 650);
    host->SetParent(form);
    TMainFormParts parts;
    parts.Build(form, host);
    form->Show();
    PumpAll();
    int step = 0;
    bench::PrintMicrosecondsPerCall("Relayout of the same parts in a resized host", 48, 500, "us/resize", true, [&](int) {
      ++step;
      host->SetBounds(0, 0, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      GdiFlush();
    });
    // No repaint is forced here, so the counts are those of the relayout itself; a paint shows up
    // only if the resize causes one at once.
    TMessageCensus::Print("the host's resize", 20, [&](int) {
      ++step;
      host->SetBounds(0, 0, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
    });
    TMessageCensus::Profile("the host's resize", 20, [&](int) {
      ++step;
      host->SetBounds(0, 0, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
    });
    // Adds the forced repaint to the host's resize. The count drops from 500 to 200, which the
    // printed mean per call already allows for.
    bench::PrintMicrosecondsPerCall("The same, painted at once", 48, 200, "us/resize", true, [&](int) {
      ++step;
      host->SetBounds(0, 0, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      RedrawWindow(host->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      GdiFlush();
    });
    // The floor: the same window moves of a form whose children are plain
    // windows in the same places.
    delete form;
    PumpAll();
  }
  {
    // A fresh counter for this block, so the first warm call goes to the larger size.
    int step = 0;
    auto* plain = new TForm(nullptr);
    plain->SetBounds(40, 40, 900, 650);
    // One box on each side with two strips inside it: 4 boxes and 8 strips are the 12 windows
    // named in the titles.
    TAlign aligns[] = {alTop, alLeft, alRight, alBottom};
    for (TAlign a : aligns) {
      auto* box = new TColourBox(plain, kBooks);
      box->SetAlign(a);
      // Alignment overrides one of the two measures: a top or bottom box keeps its height of 60, a
      // left or right one its width of 150.
      box->SetBounds(0, 0, 150, 60);
      box->SetParent(plain);
      for (int i = 0; i < 2; ++i) {
        auto* inner = new TColourBox(plain, kNotes);
        inner->SetAlign(i ? alBottom : alTop);
        inner->SetBounds(0, 0, 150, 25);
        inner->SetParent(box);
      }
    }
    plain->Show();
    PumpAll();
    // The floor of the host figure: the same windows moved inside a host.
    auto* host = new TColourBox(plain, clBtnFace);
    host->SetAlign(alNone);
    host->SetBounds(0, 0, 900, 650);
    host->SetParent(plain);
    // Goes backwards because SetParent takes the control out of the form's list, which would shift
    // the ones still to come. The host is passed over, as it cannot be its own parent.
    for (int i = plain->ControlCount() - 1; i >= 0; --i)
      if (plain->Controls(i) != host) plain->Controls(i)->SetParent(host);
    PumpAll();
    bench::PrintMicrosecondsPerCall("Baseline: resize a host of 12 plain windows", 48, 500, "us/resize", true, [&](int) {
      ++step;
      host->SetBounds(0, 0, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      GdiFlush();
    });
    TMessageCensus::Print("the plain host's resize", 20, [&](int) {
      ++step;
      host->SetBounds(0, 0, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
    });
    // The boxes go back to the form before the host is deleted: the next figure needs them there,
    // and a control destroyed as a parent takes its children with it.
    for (int i = host->ControlCount() - 1; i >= 0; --i) host->Controls(i)->SetParent(plain);
    delete host;
    bench::PrintMicrosecondsPerCall("Baseline: resize a form of 12 plain windows", 48, 200, "us/resize", true, [&](int) {
      ++step;
      plain->SetBounds(40, 40, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      RedrawWindow(plain->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      GdiFlush();
    });
    TMessageCensus::Print("the plain form's resize, painted", 20, [&](int) {
      ++step;
      plain->SetBounds(40, 40, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      RedrawWindow(plain->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    });
    delete plain;
    PumpAll();
  }

  {
    // The system's floor for the host figures: a host of 12 bare system
    // windows (no control objects, a class brush to erase with) placed as the
    // alignment would place them, moved one by one or in one deferred batch
    // per parent, then painted at once.
    WNDCLASSW wc{};
    // The default procedure does no drawing of its own beyond erasing with the class brush, so
    // what is measured is the system's work.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = CreateSolidBrush(RGB(48, 128, 48));
    wc.lpszClassName = L"LexaroBenchBare";
    RegisterClassW(&wc);
    auto* form = new TForm(nullptr);
    form->SetBounds(40, 40, 1000, 750);
    form->Show();
    PumpAll();
    // The clip styles keep a window from erasing over its children and siblings, so an area is not
    // filled first by the parent and then again by the child.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    HWND host = CreateWindowExW(0, wc.lpszClassName, L"", style, 0, 0, 900, 650, form->Handle(), nullptr, wc.hInstance, nullptr);
    HWND boxes[4], inner[4][2];
    for (int b = 0; b < 4; ++b) {
      boxes[b] = CreateWindowExW(0, wc.lpszClassName, L"", style, 0, 0, 150, 60, host, nullptr, wc.hInstance, nullptr);
      for (int i = 0; i < 2; ++i)
        inner[b][i] = CreateWindowExW(0, wc.lpszClassName, L"", style, 0, 0, 150, 25, boxes[b], nullptr, wc.hInstance, nullptr);
    }
    PumpAll();
    // Top and bottom bands of 60, left and right columns of 150 between
    // them; in each, bands of 25 at its top and bottom.
    auto places = [&](int w, int h, RECT out[4]) {
      // The order is top, left, right, bottom, matching boxes[]. For 900 x 650 the left column is
      // (0, 60) to (150, 590), the right one (750, 60) to (900, 590), and the bottom band starts
      // at 590.
      out[0] = {0, 0, w, 60};
      out[3] = {0, h - 60, w, h};
      out[1] = {0, 60, 150, h - 60};
      out[2] = {w - 150, 60, w, h - 60};
    };
    // Both passes use the same windows. The first ends on the larger size and the second starts
    // with it, but that call is the warm one, so the timed calls all change the size.
    for (bool deferred : {false, true}) {
      int step = 0;
      bench::PrintMicrosecondsPerCall(deferred ? "Floor: 12 bare windows in a host, deferred, painted"
                                               : "Floor: 12 bare windows in a host, painted",
                                      48, 200, "us/resize", true, [&](int) {
        ++step;
        const int w = 900 + (step % 2 ? 37 : 0), h = 650 + (step % 2 ? 23 : 0);
        RECT r[4];
        places(w, h, r);
        SetWindowPos(host, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        HDWP batch = deferred ? BeginDeferWindowPos(4) : nullptr;
        for (int b = 0; b < 4; ++b) {
          const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
          // The batch handle is taken anew from each call, because DeferWindowPos may return a
          // different one from the one passed in.
          if (deferred)
            batch = DeferWindowPos(batch, boxes[b], nullptr, r[b].left, r[b].top, r[b].right - r[b].left,
                                   r[b].bottom - r[b].top, flags);
          else
            SetWindowPos(boxes[b], nullptr, r[b].left, r[b].top, r[b].right - r[b].left, r[b].bottom - r[b].top, flags);
        }
        // The boxes are moved only here, in one go, and before their strips are placed.
        if (deferred) EndDeferWindowPos(batch);
        for (int b = 0; b < 4; ++b) {
          const int bw = r[b].right - r[b].left, bh = r[b].bottom - r[b].top;
          // A batch may hold only windows with the same parent, so the two strips of each box need
          // one of their own.
          HDWP inside = deferred ? BeginDeferWindowPos(2) : nullptr;
          for (int i = 0; i < 2; ++i) {
            // In a band 60 high the strips lie at 0 to 25 and at 35 to 60; in a column of 530 the
            // lower one starts at 505.
            const int top = i ? bh - 25 : 0;
            if (deferred)
              inside = DeferWindowPos(inside, inner[b][i], nullptr, 0, top, bw, 25, SWP_NOZORDER | SWP_NOACTIVATE);
            else
              SetWindowPos(inner[b][i], nullptr, 0, top, bw, 25, SWP_NOZORDER | SWP_NOACTIVATE);
          }
          if (deferred) EndDeferWindowPos(inside);
        }
        RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        GdiFlush();
      });
    }
    // Destroying the host destroys its 12 descendants with it, so they need no calls of their own.
    DestroyWindow(host);
    delete form;
    DeleteObject(wc.hbrBackground);
    PumpAll();
  }

  TCbxRootItem menu(nullptr);
  for (int i = 0; i < 30; ++i) {
    // The entries follow the same pattern as in the unthemed menu bench, 3 separators and 2
    // submenus among 30, so the two opening times can be set side by side.
    if (i % 8 == 7) {
      menu.Add(new TCbxSeparatorItem(nullptr));
      continue;
    }
    auto* item = i == 3 || i == 11 ? static_cast<TCbCustomItem*>(new TCbxSubmenuItem(nullptr)) : new TCbxItem(nullptr);
    item->SetCaption("Menu item &" + std::to_string(i + 1) + (i % 5 == 0 ? "\tCtrl+F" + std::to_string(i % 9 + 1) : ""));
    if (i == 3 || i == 11)
      for (int j = 0; j < 5; ++j) {
        auto* sub = new TCbxItem(nullptr);
        sub->SetCaption("Sub item " + std::to_string(j));
        item->Add(sub);
      }
    menu.Add(item);
  }
  bench::PrintMicrosecondsPerCall("Open a themed 30-item pop-up with its shadow", 48, 200, "us/open", true, [&](int) {
    // Bounds takes a width and a height, so the pop-up is opened for a control rectangle from
    // (100, 80) to (160, 100).
    TCbPopupWindow* popup = menu.PopupAtControlRect(false, Bounds(100, 80, 60, 20), cbpaLeft);
    UpdateWindow(popup->Handle());
    GdiFlush();
    delete popup;
  });
  // Opens and deletes the pop-up as above but without GdiFlush, since the time wanted here is the
  // share of each window procedure.
  TMessageCensus::Profile("the pop-up's opening", 20, [&](int) {
    TCbPopupWindow* popup = menu.PopupAtControlRect(false, Bounds(100, 80, 60, 20), cbpaLeft);
    UpdateWindow(popup->Handle());
    delete popup;
  });
  TMessageCensus::Print("the pop-up's opening", 20, [&](int) {
    TCbPopupWindow* popup = menu.PopupAtControlRect(false, Bounds(100, 80, 60, 20), cbpaLeft);
    UpdateWindow(popup->Handle());
    delete popup;
  });
  FreeThemeNexus();
  return 0;
}
