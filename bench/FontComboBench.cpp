// The font combo box of the preferences dialog (TrueType, scalable, no OEM,
// with the sample): the time to fill it with every installed font, and from
// dropping the list down to its first painted entry. Best of 10 runs each.
#include <chrono>
#include <cstdio>

#include "bench/BenchSupport.h"
#include "controls/XcFontCombo.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"

namespace {

// Notes when an entry is first painted.
class TTimedCombo : public TXcFontComboBox {
public:
  using TXcFontComboBox::TXcFontComboBox;
  bool Painted = false;
  using TXcFontComboBox::ReloadFontList;

protected:
  void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override {
    TXcFontComboBox::DrawItem(index, rect, state);
    if (!(state & odComboBoxEdit)) Painted = true;
  }
};

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 420, 300);
  auto* combo = new TTimedCombo(form);
  combo->SetParent(form);
  combo->SetBounds(10, 10, 300, 24);
  combo->SetOptions(foTrueTypeOnly | foNoOEMFonts | foScalableOnly | foPreviewFont);
  combo->SetSorted(true);
  combo->SetDroppedDownWidth(350);
  form->Show();

  const double fill = bench::BestMilliseconds(10, [&] { combo->ReloadFontList(); });
  const int count = combo->Items()->Count();
  combo->SetItemIndex(0);

  double drop = 1e300;
  for (int i = 0; i < 10; ++i) {
    combo->Painted = false;
    const auto start = std::chrono::steady_clock::now();
    combo->SetDroppedDown(true);
    MSG msg;
    while (!combo->Painted &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (combo->Painted && t < drop) drop = t;
    combo->SetDroppedDown(false);
  }
  std::printf("Font combo: fill with %d fonts %.2f ms (target under 50), drop-down to first painted entry %.2f ms "
              "(target under 30)\n",
              count, fill, drop);
  delete form;
  return 0;
}
