// The group box: an etched frame with a caption at its top left, around
// controls that belong together.
#pragma once

#include "platform/gui/Controls.h"

class TCustomGroupBox : public TCustomControl {
  LEXARO_CLASS(TCustomGroupBox)

public:
  explicit TCustomGroupBox(TComponent* owner);

protected:
  void Paint() override;
  void HandleMessage(TMessage& msg) override;
  // Aligned children stay inside the frame, below the caption.
  void AlignControls(TControl* control, TRect& rect) override;
  // The height of the caption line in the control's font.
  int CaptionHeight();
};

class TGroupBox : public TCustomGroupBox {
  LEXARO_CLASS(TGroupBox)

public:
  explicit TGroupBox(TComponent* owner) : TCustomGroupBox(owner) {}
};
