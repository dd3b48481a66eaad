// THintWindow: the small top-most pop-up that shows a control's hint. The
// application's hint manager (TApplication) creates one when a hint shows
// and frees it when the hint goes; controls choose a derived class through
// THintInfo::HintWindowClass.
#pragma once

#include <string>

#include "platform/gui/Controls.h"

class THintWindow : public TCustomControl {
  LEXARO_CLASS(THintWindow)

public:
  explicit THintWindow(TComponent* owner);
  ~THintWindow() override;

  // The rectangle (at 0, 0) the hint needs for text, at most maxWidth wide.
  virtual TRect CalcHintRect(int maxWidth, const std::string& hint, void* data);
  // Shows the hint at r (screen co-ordinates).
  virtual void ActivateHint(TRect r, const std::string& hint);
  virtual void ActivateHintData(TRect r, const std::string& hint, void* data);
  // The same for a hint the code page cannot hold (a Greek or Hebrew title):
  // the application calls these only then, so that a class that shapes its
  // hint through the 8-bit calls keeps doing so for every other hint.
  virtual TRect CalcHintRectW(int maxWidth, const std::wstring& hint, void* data);
  virtual void ActivateHintW(TRect r, const std::wstring& hint);
  virtual void ActivateHintDataW(TRect r, const std::wstring& hint, void* data);
  // Whether msg ends the hint (mouse clicks and keys do).
  virtual bool IsHintMsg(const MSG& msg);
  // Hides and destroys the window.
  virtual void ReleaseHandle();
  bool Active() const { return FActive; }

protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  void HandleMessage(TMessage& msg) override;

private:
  bool FActive = false;
};

// The default hint window class of the application.
THintWindow* NewHintWindow();
