// The verse tip: from the mouse's rest (the owner passing the verse text) to
// the tip shown and painted, for a one-verse tip and a five-verse tip. Target:
// under 10 ms after the rest delay.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/gui/Application.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "themes/CbxShadows.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/bibleview/VerseTooltip.h"

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  TForm form(nullptr);
  form.SetBounds(50, 50, 600, 400);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(0, 0, 600, 400);
  form.Show();
  TToolTipForm tip(nullptr);
  const TPoint mouse = panel->ClientToScreen(TPoint{20, 20});
  tip.CursorPos = [mouse] { return mouse; };
  const std::string verse =
      "<body background=\"_body_img.bmp\"><b>Psalms 23:4</b> Yea, though I walk through the valley of the shadow of "
      "death, I will fear no evil: for thou art with me; thy rod and thy staff they comfort me.</body>";
  std::string five = "<body background=\"_body_img.bmp\">";
  for (int i = 1; i <= 5; ++i)
    five += "<p><b>" + std::to_string(i) + "</b> And God said, Let there be light: and there was light; and God saw "
            "the light, that it was good: and God divided the light from the darkness.</p>";
  five += "</body>";
  for (const auto& [name, text] : {std::pair<const char*, const std::string*>{"one verse", &verse},
                                   std::pair<const char*, const std::string*>{"five verses", &five}}) {
    int n = 0;
    const double ms = bench::BestMilliseconds(15, [&] {
      // A different text each time, as for a new reference under the mouse.
      tip.ShowTip(*text + "<!--" + std::to_string(++n) + "-->", panel, DEFAULT_CHARSET);
      UpdateWindow(tip.Handle());
      UpdateWindow(tip.html->Handle());
      tip.ShowTip("", panel, DEFAULT_CHARSET);
    });
    // The same without the hiding: the mouse's rest to the tip on the screen.
    std::vector<double> shows;
    for (int i = 0; i < 15; ++i) {
      const auto start = std::chrono::steady_clock::now();
      tip.ShowTip(*text + "<!--" + std::to_string(++n) + "-->", panel, DEFAULT_CHARSET);
      UpdateWindow(tip.Handle());
      UpdateWindow(tip.html->Handle());
      shows.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      tip.ShowTip("", panel, DEFAULT_CHARSET);
    }
    std::sort(shows.begin(), shows.end());
    std::printf("tip shown and painted, %s: best %.2f ms, median %.2f ms (target under 10 ms); with its hiding: best "
                "%.2f ms\n",
                name, shows.front(), shows[shows.size() / 2], ms);
    // Its parts: the viewer's load and layout, and the shadow round the tip.
    const double load = bench::BestMilliseconds(15, [&] {
      tip.html->LoadFromString(*text + "<!--" + std::to_string(++n) + "-->");
    });
    const double shadow = bench::BestMilliseconds(15, [&] {
      TShadows shadows(TRect{}, TRect{100, 100, 527, 160}, 8, 75, false);
      shadows.ShowBehind(tip.Handle());
    });
    // The tip keeps its shadow windows between tips and moves them.
    TShadows kept(TRect{}, TRect{100, 100, 527, 160}, 8, 75, false);
    int k = 0;
    const double moved = bench::BestMilliseconds(15, [&] {
      ++k;
      kept.MoveAround(TRect{100, 100 + (k % 2) * 10, 527, 160 + (k % 3) * 20});
      kept.ShowBehind(tip.Handle());
      kept.Hide();
    });
    // The floor under this system: the tip's own window shown, painted and hidden.
    tip.ShowTip(*text, panel, DEFAULT_CHARSET);
    const double window = bench::BestMilliseconds(15, [&] {
      ShowWindow(tip.Handle(), SW_HIDE);
      SetWindowPos(tip.Handle(), HWND_TOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
      UpdateWindow(tip.Handle());
      UpdateWindow(tip.html->Handle());
    });
    tip.ShowTip("", panel, DEFAULT_CHARSET);
    std::printf("  parts: load and layout %.2f ms, new shadow %.2f ms, kept shadow moved and shown %.2f ms, the tip's "
                "window alone hidden and shown %.2f ms\n",
                load, shadow, moved, window);
  }
  return 0;
}
