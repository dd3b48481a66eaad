// Windowed controls painted by the current theme: the panel object (hover
// tracking, a pressed state, focusing only where the focus already is, the
// parent's background), the text object (a caption with margins, wrapping,
// accelerators and a height that follows the text) and the themed button
// (push, check, radio-group, repeating and drop-down buttons).
#pragma once

#include <memory>
#include <string>

#include "platform/gui/Buttons.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "themes/CbxTheme.h"

class TChangeLink;
class TCustomImageList;
class TPopupMenu;
class TTimer;

// Four margins and the notification their owner sets.
class TCbxControlMargins : public TPersistent {
public:
  LEXARO_CLASS_NAME(TCbxControlMargins)
  int Left() const { return FLeft; }
  void SetLeft(int v) { Set(FLeft, v); }
  int Top() const { return FTop; }
  void SetTop(int v) { Set(FTop, v); }
  int Right() const { return FRight; }
  void SetRight(int v) { Set(FRight, v); }
  int Bottom() const { return FBottom; }
  void SetBottom(int v) { Set(FBottom, v); }
  // Copies the four values of another margins object and notifies once;
  // anything else raises the assignment error.
  void Assign(const TPersistent& source) override;
  TNotifyEvent OnChange;

private:
  void Set(int& field, int v);
  int FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
};

// r inset by margins.
TRect ApplyControlMargins(const TRect& r, const TCbxControlMargins* margins);
// A focus rectangle drawn black on white, the context's colours kept.
void DrawFocusRectBW(HDC dc, const TRect& r);
// The control's alignment, left and right exchanged for right-to-left reading.
TAlignment GetEffectiveAlignment(const TControl* control, TAlignment alignment);
// Whether the active control of parent's form is parent or lies inside it.
bool ContainsActiveControl(const TWinControl* parent);

class TCbxPanelObject : public TCustomControl {
  LEXARO_CLASS(TCbxPanelObject)

public:
  explicit TCbxPanelObject(TComponent* owner);
  ~TCbxPanelObject() override;

  // Focuses only when the parent already holds the active control.
  bool SmartFocus() const { return FSmartFocus; }
  void SetSmartFocus(bool v) { FSmartFocus = v; }
  bool MouseInside() const { return FMouseInside; }
  bool Pushed() const { return FPushed; }
  // Bit 0: double buffered.
  uint8_t Buffering() const { return FBuffering; }
  void SetBuffering(uint8_t v);
  // The panel object the mouse is over, if any (one for the process).
  static TCbxPanelObject* HoverObject();

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

  virtual void DoMouseEnter();
  virtual void DoMouseLeave();
  virtual int GetHeight() const { return Height(); }
  virtual int GetWidth() const { return Width(); }

  void HoverEnter();
  void HoverLeave();
  // The hover timer's tick: leaves when the cursor is no longer over this control.
  void CheckHoverTimer();

protected:
  void CreateParams(TCreateParams& params) override;
  void HandleMessage(TMessage& msg) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyUp(WORD& key, TShiftState shift) override;
  void StopHoverTracking();
  void SetPushed(bool v);

  bool FSmartFocusing = false;
  bool FMouseInside = false;
  uint8_t FBuffering = 0;
  bool FPushed = false;
  bool FSmartFocus = false;
  bool FSpaceClicks = false;
};

// The values of TCbxTextObject::Wrapping.
enum TTextWrapping { twNone, twEndEllipsis, twPathEllipsis, twWordWrap };
extern const TEnumInfo TTextWrappingInfo;

class TCbxTextObject : public TCbxPanelObject {
  LEXARO_CLASS(TCbxTextObject)

public:
  explicit TCbxTextObject(TComponent* owner);
  ~TCbxTextObject() override;

  TCbxControlMargins* Margins() const { return FMargins.get(); }
  void SetMargins(const TCbxControlMargins* v);
  TTextWrapping Wrapping() const { return FWrapping; }
  void SetWrapping(TTextWrapping v);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool v);

  virtual void AdjustTextFont(TFont* font) {}
  virtual void CalcTextHeight(TCanvas& canvas, int& height);
  virtual int DrawTextPart(TCanvas& canvas, TRect& r, UINT flags);
  virtual void ContentChanged();
  virtual void GetFocusFrame(const TRect& r, TRect& focusRect) { focusRect = TRect{}; }
  virtual void GetLabelCaption(std::string& text) { text = Caption(); }
  virtual TAlignment GetTextAlignment() { return FTextAlignment; }
  virtual void GetTextMargins(TRect& r) { r = TRect{}; }

  // Sets the height the text asks for, when AutoSize is on and the window exists.
  void AdjustAutoHeight();
  // The drawing flags: alignment, wrapping (measuring or painting) and prefix.
  UINT TextFlags(bool measuring);

protected:
  void CreateParams(TCreateParams& params) override;
  void HandleMessage(TMessage& msg) override;
  void Paint() override;
  bool CanAutoSize(int& newWidth, int& newHeight) override;
  void Loaded() override;
  // The client rectangle inset by the margins.
  TRect MarginRect() const;

  TAlignment FTextAlignment = taLeftJustify;
  std::unique_ptr<TCbxControlMargins> FMargins;
  TTextWrapping FWrapping = twNone;
  bool FShowAccelChar = true;
  bool FAdjustingHeight = false;
};

enum TButtonStyle { bsNormal, bsFlat };
extern const TEnumInfo TButtonStyleInfo;

class TCbxCustomButton;
using TDropDownEvent = std::function<void(TCbxCustomButton* sender, bool& allowDropDown)>;

class TCbxCustomButton : public TCbxTextObject {
  LEXARO_CLASS(TCbxCustomButton)

public:
  explicit TCbxCustomButton(TComponent* owner);
  ~TCbxCustomButton() override;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  bool AllowAllUnchecked() const { return FAllowAllUnchecked; }
  void SetAllowAllUnchecked(bool v);
  int BorderSize() const { return FBorderSize; }
  void SetBorderSize(int v);
  bool Checked() const { return FChecked; }
  void SetChecked(bool v);
  bool DropDownCombo() const { return FDropDownCombo; }
  void SetDropDownCombo(bool v);
  TPopupMenu* DropDownMenu() const { return FDropDownMenu; }
  void SetDropDownMenu(TPopupMenu* v);
  TButtonStyle ButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TButtonStyle v);
  int GlyphSpacing() const { return FGlyphSpacing; }
  void SetGlyphSpacing(int v);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int v);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int v);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* v);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout v);
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v) { FModalResult = v; }
  bool Repeating() const { return FRepeating; }
  void SetRepeating(bool v) { FRepeating = v; }
  int RepeatDelay() const { return FRepeatDelay; }
  void SetRepeatDelay(int v) { FRepeatDelay = v; }
  int RepeatInterval() const { return FRepeatInterval; }
  void SetRepeatInterval(int v) { FRepeatInterval = v; }
  TDropDownEvent OnDropDown;
  // Whether a press on the drop-down part is being handled.
  bool DropDownPartActive() const { return FDropDownPart; }
  // The repeat timer while the button repeats, else null.
  TTimer* RepeatTimer() const { return FRepeatTimer.get(); }

  virtual bool DoDropDown();
  virtual bool FillItemInfo(TCbxItemInfo& info);
  virtual bool PointInButton(TPoint p);

  void CalcTextHeight(TCanvas& canvas, int& height) override;
  int DrawTextPart(TCanvas& canvas, TRect& r, UINT flags) override;
  void GetFocusFrame(const TRect& r, TRect& focusRect) override;
  TAlignment GetTextAlignment() override { return FAlignment; }
  void GetTextMargins(TRect& r) override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;
  void Click() override;
  void RepeatTick();
  // Unchecks the other buttons of the group and hands them AllowAllUnchecked.
  void UpdateButtonGroup();
  // Drops the pending clicks over this button (those that closed its menu)
  // and keeps the others in their order.
  void FlushClickMessages();

protected:
  void HandleMessage(TMessage& msg) override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  void ImagesChanged(TObject* sender);
  void FreeRepeatTimer();
  TCustomForm* ParentFormOf() const;

  TAlignment FAlignment = taCenter;
  bool FAllowAllUnchecked = false;
  int FBorderSize = 4;
  bool FChecked = false;
  bool FDropDownCombo = false;
  TPopupMenu* FDropDownMenu = nullptr;
  TButtonStyle FButtonStyle = bsNormal;
  int FGlyphSpacing = 4;
  int FGroupIndex = 0;
  std::unique_ptr<TChangeLink> FImageChangeLink;
  int FImageIndex = 0;
  TCustomImageList* FImages = nullptr;
  bool FInClick = false;
  TButtonLayout FLayout = blGlyphLeft;
  bool FDropDownPart = false;
  TModalResult FModalResult = mrNone;
  bool FRepeating = false;
  int FRepeatDelay = 400;
  int FRepeatInterval = 100;
  std::unique_ptr<TTimer> FRepeatTimer;
};

class TCbxButton : public TCbxCustomButton {
  LEXARO_CLASS(TCbxButton)

public:
  explicit TCbxButton(TComponent* owner) : TCbxCustomButton(owner) {}
};
