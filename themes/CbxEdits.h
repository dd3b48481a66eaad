// Three input controls whose border the current theme draws, with a
// normal, over and down look: the single-line edit and the rich edit paint
// their frame in the non-client area, the combo box paints over its client
// area after the system has painted it. The rich edit also moves its text
// in and out as UTF-16 and loads RTF.
#pragma once

#include <memory>
#include <string>

#include "controls/XcRichEdit.h"
#include "platform/gui/StdCtrls.h"
#include "themes/CbxTheme.h"

// Paint states.
enum : uint8_t { cbxStateNormal = 0, cbxStateOver = 1, cbxStateDown = 2 };

// The frame records for a state, as the three controls fill them.
TCbxItemInfo CbxControlItemInfo(uint8_t state, bool enabled);
TCbxEditFrameInfo CbxControlEditInfo(uint8_t state, int rightButtonWidth);
// The state painted: edit and rich edit show "over" while focused; the
// combo box too unless it is down; disabled shows "normal".
uint8_t CbxEditPaintState(uint8_t state, bool focused, bool enabled);
uint8_t CbxComboPaintState(uint8_t state, bool focused, bool enabled);
// The theme's frame calls on r in their order; with editInfo the last is
// the edit-box frame, else the item button.
void CbxPaintControlFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& info,
                          const TCbxEditFrameInfo* editInfo = nullptr);

// What the edit and the rich edit share: the states that mouse and focus
// give, and the frame painted in the non-client area inside Inset (right
// and bottom; left and top 2) after the system's own painting.
template <class Base, int Inset>
class TCbxFramedEdit : public Base {
public:
  explicit TCbxFramedEdit(TComponent* owner);
  ~TCbxFramedEdit() override;
  void RedrawFrame();
  uint8_t PaintState() const { return FState; }
  // Paints the frame into dc (window co-ordinates).
  void PaintFrameOn(HDC dc);
  // Fired at the end of each frame paint.
  TNotifyEvent OnAfterFrame;

protected:
  void HandleMessage(TMessage& msg) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Resize() override;

private:
  void SetState(uint8_t state);
  uint8_t FState = cbxStateNormal;
  bool FMouseInside = false;
  std::unique_ptr<TCanvas> FFrameCanvas;
};

extern template class TCbxFramedEdit<TCustomEdit, 1>;
extern template class TCbxFramedEdit<TXcRichEdit, 2>;

class TmbCbxCustomEdit : public TCbxFramedEdit<TCustomEdit, 1> {
public:
  LEXARO_CLASS_NAME(TmbCbxCustomEdit)
  explicit TmbCbxCustomEdit(TComponent* owner);
};

class TmbCbxEdit : public TmbCbxCustomEdit {
public:
  LEXARO_CLASS_NAME(TmbCbxEdit)
  using TmbCbxCustomEdit::TmbCbxCustomEdit;
};

class TmbCbxCustomComboBox : public TCustomComboBox {
public:
  LEXARO_CLASS_NAME(TmbCbxCustomComboBox)
  explicit TmbCbxCustomComboBox(TComponent* owner);
  ~TmbCbxCustomComboBox() override;
  bool ThemedSelect() const { return FThemedSelect; }
  void SetThemedSelect(bool v);
  bool CoverBorder() const { return FCoverBorder; }
  void SetCoverBorder(bool v);
  uint8_t PaintState() const { return FState; }
  // Paints the themed look over the client area in dc.
  void PaintFrameOn(HDC dc);

protected:
  void HandleMessage(TMessage& msg) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void DropDown() override;
  void CloseUp() override;

private:
  void SetState(uint8_t state);
  uint8_t FState = cbxStateNormal;
  bool FMouseInside = false;
  bool FThemedSelect = false;
  bool FCoverBorder = false;
};

class TmbCbxComboBox : public TmbCbxCustomComboBox {
public:
  LEXARO_CLASS_NAME(TmbCbxComboBox)
  using TmbCbxCustomComboBox::TmbCbxCustomComboBox;
};

class TCbxXcRichEdit : public TCbxFramedEdit<TXcRichEdit, 2> {
public:
  LEXARO_CLASS_NAME(TCbxXcRichEdit)
  using TCbxFramedEdit::TCbxFramedEdit;
  // The whole text as 16-bit plain text, however long.
  std::wstring GetUnicodeText();
  // The text the window holds, as its selection counts it: a line break is
  // one character, and marks held back from a text set whole are not in it.
  std::wstring ShownText() { return GuardedText(); }
  void SetUnicodeText(const std::wstring& text);
  // An RTF document's bytes in place of the content.
  void LoadRTF(const std::string& data);
  // The frame is redrawn before the base handling.
  void EnabledStateChanged() override;

private:
  void StreamIn(WPARAM format, const std::string& bytes);
};
