/*
 * Wraps the system's progress control, with the object's fields as the authority on its state. The
 * range and position setters check or clamp a value, store it, and pass it on only if a window
 * exists; CreateWnd replays them through ApplyRange. Orientation and smoothness are window styles
 * read in CreateParams, so changing either re-creates an existing window.
 */
#include "platform/gui/ProgressBar.h"

#include <algorithm>

#include "platform/gui/Win.h"

const TEnumInfo TProgressBarOrientationInfo{"TProgressBarOrientation", {"pbHorizontal", "pbVertical"}};

LEXARO_CLASS_IMPL(TProgressBar, TWinControl) {
  props.Integer("Min", &TProgressBar::Min, &TProgressBar::SetMin);
  props.Integer("Max", &TProgressBar::Max, &TProgressBar::SetMax);
  props.Integer("Position", &TProgressBar::Position, &TProgressBar::SetPosition);
  props.Integer("Step", &TProgressBar::Step, &TProgressBar::SetStep);
  props.Enum("Orientation", TProgressBarOrientationInfo, &TProgressBar::Orientation, &TProgressBar::SetOrientation);
  props.Boolean("Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth);
}

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 150, 16); }

void TProgressBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, PROGRESS_CLASSW);
  if (FOrientation == pbVertical) params.Style |= PBS_VERTICAL;
  if (FSmooth) params.Style |= PBS_SMOOTH;
}

void TProgressBar::CreateWnd() {
  TWinControl::CreateWnd();
  ApplyRange();
}

void TProgressBar::ApplyRange() {
  if (!HandleAllocated()) return;
  // The range goes first, because the control limits a position to the range it has at that
  // moment.
  SendMessageW(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(FMin), static_cast<LPARAM>(FMax));
  SendMessageW(Handle(), PBM_SETPOS, static_cast<WPARAM>(FPosition), 0);
}

void TProgressBar::SetMin(int v) {
  if (v == FMin) return;
  if (v > FMax) throw EInvalidOperation("Min of %s above its Max (%d)", {std::string(ClassName()), FMax});
  FMin = v;
  // Raising Min to 20 with the position at 5 moves the position to 20.
  FPosition = std::max(FPosition, FMin);
  ApplyRange();
}

void TProgressBar::SetMax(int v) {
  if (v == FMax) return;
  if (v < FMin) throw EInvalidOperation("Max of %s below its Min (%d)", {std::string(ClassName()), FMin});
  FMax = v;
  FPosition = std::min(FPosition, FMax);
  ApplyRange();
}

void TProgressBar::SetPosition(int v) {
  v = std::clamp(v, FMin, FMax);
  if (v == FPosition) return;
  FPosition = v;
  if (HandleAllocated()) SendMessageW(Handle(), PBM_SETPOS, static_cast<WPARAM>(v), 0);
}

// Computed in 64 bits so that position plus step cannot overflow. In 0..100, 95 plus 10 gives 105
// and wraps to 5; 5 with step -10 gives -5 and wraps to 95. Landing exactly on Max stays there,
// and an empty range skips the modulo by zero.
void TProgressBar::StepIt() {
  int64_t span = static_cast<int64_t>(FMax) - FMin;
  int64_t p = static_cast<int64_t>(FPosition) + FStep;
  if (span > 0 && p > FMax) p = FMin + (p - FMin) % span;
  if (span > 0 && p < FMin) p = FMax - (FMax - p) % span;
  SetPosition(static_cast<int>(std::clamp<int64_t>(p, FMin, FMax)));
}

void TProgressBar::SetOrientation(TProgressBarOrientation v) {
  if (v == FOrientation) return;
  FOrientation = v;
  if (HandleAllocated()) RecreateWnd();
}

void TProgressBar::SetSmooth(bool v) {
  if (v == FSmooth) return;
  FSmooth = v;
  if (HandleAllocated()) RecreateWnd();
}
