// A progress gauge drawn by the control itself: a sunken frame, the done
// part filled in ForeColor from the left, the rest in BackColor and,
// with ShowText, the percentage centred over both.
#pragma once

#include <string>

#include "platform/gui/Controls.h"

class TGauge : public TGraphicControl {
  LEXARO_CLASS(TGauge)

public:
  explicit TGauge(TComponent* owner);

  // MinValue above MaxValue is refused (the old value stays); Progress is
  // kept inside the range.
  int MinValue() const { return FMinValue; }
  void SetMinValue(int v);
  int MaxValue() const { return FMaxValue; }
  void SetMaxValue(int v);
  int Progress() const { return FProgress; }
  // Clamped to MinValue..MaxValue; a change is painted at once, also while
  // no message loop runs.
  void SetProgress(int v);
  // Progress + amount, clamped the same way.
  void AddProgress(int amount);
  bool ShowText() const { return FShowText; }
  void SetShowText(bool v);
  TColor ForeColor() const { return FForeColor; }
  void SetForeColor(TColor v);
  TColor BackColor() const { return FBackColor; }
  void SetBackColor(TColor v);

  // The share done, in whole percent (rounded down).
  int PercentDone() const;
  // The text shown with ShowText: "37%".
  std::string PercentText() const { return std::to_string(PercentDone()) + "%"; }

protected:
  void Paint() override;

private:
  void PaintNow();
  int FMinValue = 0;
  int FMaxValue = 100;
  int FProgress = 0;
  bool FShowText = true;
  TColor FForeColor = 0x000000;
  TColor FBackColor = 0xFFFFFF;
};
