// A numeric edit box with step buttons inside it: the value is typed,
// stepped by the buttons, the Up and Down keys or the wheel, kept in a range
// and shown as an integer, a fixed-point or a hexadecimal number.
//
// While the user types, characters that cannot belong to a number are
// refused and a value above the maximum is lowered at once; a value below
// the minimum is raised only when the box is left, since it may be the start
// of a longer number (typing "10" into a 3..200 box must be possible).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "controls/XcBase.h"
#include "controls/XcSpinButton.h"

enum TValueType { vtInteger, vtFloat, vtHex };
enum TSpinButtonKind { bkStandard, bkDiagonal, bkClassic };
using TXcCheckOptions = uint8_t;
constexpr TXcCheckOptions coCheckOnChange = 0x01;
constexpr TXcCheckOptions coCheckOnExit = 0x02;
constexpr TXcCheckOptions coCropBeyondLimit = 0x04;

// A value outside the range ("Value must be between %g and %g").
LEXARO_EXCEPTION(EXcRangeError, Exception);

// Number text as the spin edit shows it, with the given separators.
// Fixed: decimals digits after the point, grouped in threes when grouped.
std::string XcFormatFixed(double value, int decimals, bool grouped, char decimalSeparator, char thousandSeparator);
// A number format: "0" a digit always shown, "#" a digit shown when needed,
// "," anywhere before the point groups the integer digits, "." the point;
// other characters are copied as they stand.
std::string XcFormatFloat(const std::string& format, double value, char decimalSeparator, char thousandSeparator);

enum TUDBtnType { btNext, btPrev };
using TUDClickEvent = std::function<void(TObject* sender, TUDBtnType button)>;

// The system's up-down control, vertical, reporting each press of its
// arrows as a click ("next" for up, "previous" for down).
class TXcUpDown : public TWinControl {
public:
  LEXARO_CLASS_NAME(TXcUpDown)
  explicit TXcUpDown(TComponent* owner);
  TUDClickEvent OnClick;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void HandleMessage(TMessage& msg) override;
};

class TXcCustomSpinEdit : public TXcExCustomMaskEdit {
public:
  LEXARO_CLASS_NAME(TXcCustomSpinEdit)
  explicit TXcCustomSpinEdit(TComponent* owner);
  ~TXcCustomSpinEdit() override;

  virtual long double Value() = 0;
  virtual void SetValue(long double v) = 0;
  TValueType ValueType() const { return FValueType; }
  virtual void SetValueType(TValueType v);
  long double MinValue() const { return FMinValue; }
  void SetMinValue(long double v);
  long double MaxValue() const { return FMaxValue; }
  void SetMaxValue(long double v);
  bool CheckMinValue() const { return FCheckMinValue; }
  void SetCheckMinValue(bool v);
  bool CheckMaxValue() const { return FCheckMaxValue; }
  void SetCheckMaxValue(bool v);
  // Whether the stored form needs them (they differ from what the range implies).
  bool StoreCheckMinValue() const { return FMinValue == 0 && FCheckMinValue != (FMaxValue != 0); }
  bool StoreCheckMaxValue() const { return FMaxValue == 0 && FCheckMaxValue != (FMinValue != 0); }
  TXcCheckOptions CheckOptions() const { return FCheckOptions; }
  void SetCheckOptions(TXcCheckOptions v) { FCheckOptions = v; }
  long double Increment() const { return FIncrement; }
  void SetIncrement(long double v) { FIncrement = v; }
  uint8_t Decimal() const { return FDecimal; }
  void SetDecimal(uint8_t v);
  const std::string& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const std::string& v);
  bool Thousands() const { return FThousands; }
  void SetThousands(bool v);
  TSpinButtonKind ButtonKind() const { return FButtonKind; }
  void SetButtonKind(TSpinButtonKind v);
  bool ShowButton() const { return FShowButton; }
  void SetShowButton(bool v);
  bool ArrowKeys() const { return FArrowKeys; }
  void SetArrowKeys(bool v) { FArrowKeys = v; }
  bool EditorEnabled() const { return FEditorEnabled; }
  void SetEditorEnabled(bool v) { FEditorEnabled = v; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  TNotifyEvent OnTopClick;
  TNotifyEvent OnBottomClick;

  virtual std::string StandardDisplayFormat() const { return ",0.##"; }
  virtual void StepUp();
  virtual void StepDown();
  // The clamped value (when a check is on); with report, a value outside
  // the range raises EXcRangeError instead.
  long double CheckValue(long double v, bool report) const;
  // The spin button (null with bkStandard or ShowButton off).
  TXcSpinButton* Button() const { return FButton; }
  // The up-down control (bkStandard only).
  TXcUpDown* UpDown() const { return FUpDown; }
  // The effective kind of buttons.
  TSpinButtonKind EffectiveButtonKind() const;
  // The width the buttons take from the text.
  int ButtonWidth() const;
  // The form has been read.
  void Loaded() override;

  void PasteRequested() override;
  void CutRequested() override;
  void FocusLost(HWND nextWindow) override;
  void WindowResized() override;
  void EnabledStateChanged() override;
  void OwnFontChanged() override;

protected:
  virtual void ShowEditingFormat();
  virtual bool AcceptsChar(char key);
  bool TakePaste(const std::wstring& text) override;
  void Change() override;
  void DoEnter() override;
  void DoExit() override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void HandleMessage(TMessage& msg) override;
  long double RoundedMin() const;

  bool FFocused = false;
  bool FChanging = false;

private:
  // The filter of typed characters, for key going in where text is the box's text.
  bool CharFits(char key, const std::string& text) const;
  void RecreateButton();
  void ResizeButton();
  void SetEditRect();
  void Step(long double delta, TNotifyEvent& event);

  bool FShowButton = true;
  bool FCheckMaxValue = false;
  bool FCheckMinValue = false;
  TXcCheckOptions FCheckOptions = coCheckOnChange | coCheckOnExit | coCropBeyondLimit;
  std::string FDisplayFormat;
  bool FAutoCheckMax = true;
  bool FAutoCheckMin = true;
  TAlignment FAlignment = taLeftJustify;
  long double FMinValue = 0, FMaxValue = 0, FOldValue = 0, FIncrement = 1;
  uint8_t FDecimal = 2;
  bool FEditorEnabled = true;
  TValueType FValueType = vtInteger;
  TXcSpinButton* FButton = nullptr;
  TWinControl* FButtonHolder = nullptr;
  TXcUpDown* FUpDown = nullptr;
  bool FArrowKeys = true;
  bool FThousands = false;
  TSpinButtonKind FButtonKind = bkDiagonal;
};

class TXcSpinEdit : public TXcCustomSpinEdit {
public:
  LEXARO_CLASS_NAME(TXcSpinEdit)
  explicit TXcSpinEdit(TComponent* owner);
  long double Value() override;
  void SetValue(long double v) override;
};
