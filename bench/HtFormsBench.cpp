// What a page of form controls costs beside the bare system controls: a
// viewer 800 x 600 on a hidden form loads a page of 1,000 selection lists
// (each with two options; parse, the controls' windows and the layout),
// against 1,000 drop-down combo boxes with two items created on the same
// form and freed. Milliseconds, the best of the runs.
// Usage: HtFormsBench [count], 1,000 by default.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

namespace {

std::string Selects(int count) {
  std::string html = "<form>";
  for (int i = 0; i < count; ++i) html += "<select name=s" + std::to_string(i) + "><option>one<option>two</select> ";
  return html + "</form>";
}

} // namespace

int main(int argc, char** argv) {
  Application->Initialize(GetModuleHandleW(nullptr));
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  TForm form(nullptr);
  form.SetBounds(0, 0, 820, 640);
  form.HandleNeeded();
  auto* view = new THtmlView(&form);
  view->SetParent(&form);
  view->SetBounds(0, 0, 800, 600);
  const std::string page = Selects(count);
  double pageMs = bench::BestMilliseconds(3, [&] {
    view->LoadFromString(page);
    view->Clear();
  });
  double combosMs = bench::BestMilliseconds(3, [&] {
    std::vector<TComboBox*> boxes;
    boxes.reserve(count);
    for (int i = 0; i < count; ++i) {
      auto* box = new TComboBox(&form);
      box->SetStyle(csDropDownList);
      box->SetParent(&form);
      box->SetBounds(-4000, 0, 60, 20);
      box->Items()->Add("one");
      box->Items()->Add("two");
      box->HandleNeeded();
      boxes.push_back(box);
    }
    for (TComboBox* box : boxes) delete box;
  });
  std::printf("%5d SELECTs on a page, load and clear        %8.2f ms\n", count, pageMs);
  std::printf("%5d bare combo boxes, made and freed          %8.2f ms\n", count, combosMs);
  std::printf("ratio                                         %8.1f\n", combosMs > 0 ? pageMs / combosMs : 0.0);
  return 0;
}
