// The tree's hint window: it shows a clipped cell's whole text in place of
// the cell (tooltip mode) or a plain hint, and fades or slides in.
#pragma once

#include <memory>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Hints.h"
#include "vtree/BaseVTree.h"

// False while a tree hint window exists; a running animation stops when it
// turns True.
extern bool HintWindowGone;

class TVTreeHintWindow : public THintWindow {
  LEXARO_CLASS(TVTreeHintWindow)

public:
  explicit TVTreeHintWindow(TComponent* owner);
  ~TVTreeHintWindow() override;

  TRect CalcHintRect(int maxWidth, const std::string& hint, void* data) override;
  void ActivateHintData(TRect r, const std::string& hint, void* data) override;
  bool IsHintMsg(const MSG& msg) override;
  // Draws the hint: at step 0 into the compose buffer; a step size below 1
  // copies the buffer to the window whatever the animation.
  void RenderHint(int step, int stepSize);
  const TVTHintData& HintData() const { return FHintData; }
  TBitmap& ComposeBuffer() { return FCompose; }

protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  void HandleMessage(TMessage& msg) override;

private:
  bool AnimationStep(int step, int stepSize);
  void CopyToWindow(TBitmap& bitmap, int sourceTop, int targetTop, int rows);
  TVTHintData FHintData;
  TBitmap FBackground;
  TBitmap FCompose;
  TBitmap FBlendTarget;
  int FTextLineHeight = 0;
};

// The hint window class the tree asks the application for.
THintWindow* NewTreeHintWindow();
