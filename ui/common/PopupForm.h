// TPopupForm: the borderless pop-up window the reference suggestions and the
// parallel selection live on. It never takes activation from its owner: the
// owner's caption stays active, clicks do not activate it, and it closes when
// deactivated unless asked not to.
#pragma once

#include <functional>
#include <memory>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowHandle.h"

class TShadows;
class TPopupForm;

// A shadow set round the window's client area (screen co-ordinates), shown
// directly behind the window; the pop-ups of the reader share it. A set
// given to reuse is moved there instead of making new windows.
std::unique_ptr<TShadows> ShowShadowsRoundClient(TWindowHandle wnd, int size, uint8_t opacity,
                                                 std::unique_ptr<TShadows> reuse = nullptr);
// The non-client frame of the reader's borderless windows: a line in the
// button-shadow colour at the outer edge, then white lines inside it.
void PaintWindowFrame(TWindowHandle wnd, int whiteLines);

using TPopupClosedEvent = std::function<void(TPopupForm* popup)>;

class TPopupForm : public TForm {
  LEXARO_CLASS(TPopupForm)

public:
  explicit TPopupForm(TComponent* owner);
  ~TPopupForm() override;

  void ShowPopup(TCustomForm* owner, int left, int height, int width, int top);
  // At the mouse, with the pop-up's own size, moved left or up to fit the screen.
  void ShowPopupAtCursor(TCustomForm* owner);
  void ClosePopup();

  TShadows* Shadows() const { return FShadows.get(); }
  TCustomForm* OwnerForm() const { return FOwnerForm; }
  bool CloseOnDeactivate = true;
  TPopupClosedEvent OnClosed;

  // Where ShowPopupAtCursor puts a w x h window for the mouse at cursor on
  // a screen (work area) rect: left or up just enough to fit.
  static TPoint PlaceAtCursor(TPoint cursor, int width, int height, const TRect& screen);

protected:
  void CreateParams(TCreateParams& params) override;
  void HandleMessage(TMessage& msg) override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  void Unhook();

  std::unique_ptr<TShadows> FShadows;
  TCustomForm* FOwnerForm = nullptr;
  TWinControl* FOwnerFocus = nullptr;
  std::unique_ptr<TControlWatch> FOwnerFocusAlive;
  int FOwnerHook = 0;
};
