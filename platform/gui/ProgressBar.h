// A progress bar over the system's progress class. Range, position and step
// live in the object, so they can be set before the window exists and come
// back with a re-created one.
#pragma once

#include "platform/gui/Controls.h"

enum TProgressBarOrientation { pbHorizontal, pbVertical };
extern const TEnumInfo TProgressBarOrientationInfo;

class TProgressBar : public TWinControl {
  LEXARO_CLASS(TProgressBar)

public:
  explicit TProgressBar(TComponent* owner);

  // Min above Max raises EInvalidOperation; the position is kept in range.
  int Min() const { return FMin; }
  void SetMin(int v);
  int Max() const { return FMax; }
  void SetMax(int v);
  // Clamped to Min..Max.
  int Position() const { return FPosition; }
  void SetPosition(int v);
  int Step() const { return FStep; }
  void SetStep(int v) { FStep = v; }
  // Moves by Step; past Max the bar starts over from Min (below Min, from Max).
  void StepIt();
  // Moves by delta, stopping at Min or Max.
  void StepBy(int delta) { SetPosition(FPosition + delta); }
  TProgressBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TProgressBarOrientation v);
  // One continuous bar rather than blocks.
  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool v);

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

private:
  void ApplyRange();
  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  int FStep = 10;
  TProgressBarOrientation FOrientation = pbHorizontal;
  bool FSmooth = false;
};
