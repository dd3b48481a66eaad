// Pages with thousands of form controls in a shown viewer, 800 x 600: a
// thousand forms (an edit, a check box and a button each), 12,000 edits in
// one form, 10,000 radio buttons of one name, and 5,000 edits inside PRE.
// For each: the load (parse, the controls, the layout and the first paint
// of the page), then paging down through the page (each step scrolled and
// painted: the mean and the slowest step), then the form submitted (every
// control's pair gathered), in milliseconds; and how many of the controls
// have a window at the end.
// Usage: HtFormPagesBench [runs], the best of 2 runs by default.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "html/HtForms.h"
#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"

namespace {

std::string ThousandForms() {
  std::string html;
  for (int i = 0; i < 1000; ++i)
    html += "<form action=f" + std::to_string(i) + "><input name=q value=v" + std::to_string(i) +
            "> <input type=checkbox name=c checked> <input type=submit></form>";
  return html;
}

std::string TwelveThousandInputs() {
  std::string html = "<form>";
  for (int i = 0; i < 12000; ++i) html += "<input name=i" + std::to_string(i) + " value=" + std::to_string(i) + "> ";
  return html + "</form>";
}

std::string TenThousandRadios() {
  std::string html = "<form>";
  for (int i = 0; i < 10000; ++i) html += "<input type=radio name=r value=" + std::to_string(i) + "> choice ";
  return html + "</form>";
}

std::string ControlsInPre() {
  std::string html = "<form><pre>";
  for (int i = 0; i < 5000; ++i) html += "line " + std::to_string(i) + " <input name=p" + std::to_string(i) + ">\n";
  return html + "</pre></form>";
}

struct TFigures {
  double Load = 1e300, StepMean = 1e300, StepMax = 1e300, Submit = 1e300;
  int Steps = 0, Windows = 0, Controls = 0;
};

void Run(THtmlView& view, const std::string& page, TFigures& best) {
  TFigures f;
  auto start = std::chrono::steady_clock::now();
  view.LoadFromString(page);
  view.PaintPanel()->Update();
  f.Load = bench::MillisecondsSince(start);
  int step = std::max(1, view.PaintPanel()->Height() - 20);
  double total = 0, slowest = 0;
  for (int y = step; y <= view.VScrollRange() + step - 1; y += step) {
    auto t = std::chrono::steady_clock::now();
    view.ScrollTo(std::min(y, view.VScrollRange()));
    view.PaintPanel()->Update();
    double ms = bench::MillisecondsSince(t);
    total += ms;
    slowest = std::max(slowest, ms);
    ++f.Steps;
  }
  f.StepMean = f.Steps ? total / f.Steps : 0;
  f.StepMax = slowest;
  size_t pairs = 0;
  start = std::chrono::steady_clock::now();
  for (const auto& form : view.Document().FormList) pairs += form->CollectAll().size();
  f.Submit = bench::MillisecondsSince(start);
  f.Controls = static_cast<int>(view.Document().FormControls.size());
  for (TFormControlObj* c : view.Document().FormControls) f.Windows += c->WindowControl && c->WindowControl->HandleAllocated();
  if (pairs == 0) std::printf("  (no pairs gathered)\n");
  best.Load = std::min(best.Load, f.Load);
  best.StepMean = std::min(best.StepMean, f.StepMean);
  best.StepMax = std::min(best.StepMax, f.StepMax);
  best.Submit = std::min(best.Submit, f.Submit);
  best.Steps = f.Steps;
  best.Windows = f.Windows;
  best.Controls = f.Controls;
  view.Clear();
}

} // namespace

int main(int argc, char** argv) {
  Application->Initialize(GetModuleHandleW(nullptr));
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
  TForm form(nullptr);
  form.SetBounds(0, 0, 820, 640);
  auto* view = new THtmlView(&form);
  view->SetParent(&form);
  view->SetBounds(0, 0, 800, 600);
  form.Show();
  Application->ProcessMessages();
  struct TPage {
    const char* Title;
    std::string Html;
  } pages[] = {{"1,000 forms", ThousandForms()},
               {"12,000 inputs", TwelveThousandInputs()},
               {"10,000 radio buttons of one name", TenThousandRadios()},
               {"5,000 inputs inside PRE", ControlsInPre()}};
  for (const TPage& p : pages) {
    TFigures best;
    for (int r = 0; r < runs; ++r) Run(*view, p.Html, best);
    std::printf("%-34s %6d controls, %5d with a window at the end\n", p.Title, best.Controls, best.Windows);
    std::printf("  load and first paint            %9.2f ms\n", best.Load);
    std::printf("  page down, %4d steps: mean     %9.2f ms, slowest %8.2f ms\n", best.Steps, best.StepMean,
                best.StepMax);
    std::printf("  every form's pairs gathered     %9.2f ms\n", best.Submit);
    std::fflush(stdout);
  }
  return 0;
}
