/*
 * Draws a button that shows a colour and lets the user choose another, from a small pop-up palette
 * or from the system's colour dialog. A press on the button goes to OpenPicker, which shows or
 * hides the palette form when the button has an arrow part and otherwise runs the dialog directly.
 * In the palette a click on a square, or an accepted dialog, sets the button's colour, and
 * SetColor raises OnChange only for a different value. The form belongs to the button, is hidden
 * rather than freed, and is used again for each opening. Its cancelling on deactivation depends on
 * the order of hiding and setting the modal result.
 */
#include "controls/XcColorButton.h"

#include <algorithm>

#include "controls/XcThemePainting.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"

// BuildGrid lays the entries out in this order, four to a row. The count is repeated there as 20
// squares and five rows, so a longer table needs changes in both places. The first entry is also
// the starting colour of the separate last square.
const TColor XcPaletteColors[20] = {
    clWhite, clBlack, clSilver, clGray,   clRed,  clMaroon, clYellow,     clOlive,    clLime,  clGreen,
    clAqua,  clTeal,  clBlue,   clNavy,   clFuchsia, clPurple, clMoneyGreen, clSkyBlue, clCream, clMedGray,
};

namespace {

// One answer function for the whole program, made on first use. While it is empty, the real dialog
// is shown.
std::function<bool(TXcColorDialog&)>& DialogAnswer() {
  static std::function<bool(TXcColorDialog&)> answer;
  return answer;
}

// True when none of the forbidden keys is down; other keys do not matter. With ssAlt | ssCtrl
// forbidden, Shift alone still passes.
bool Plain(TShiftState shift, TShiftState forbidden) { return (shift & forbidden) == 0; }

} // namespace

// ---- colour square -------------------------------------------------------------

LEXARO_CLASS_IMPL(TXcColorSquare, TXcGraphicControl) {}

// The base's colour is set before a handler can be attached, so this first colour reaches no
// OnChange.
TXcColorSquare::TXcColorSquare(TComponent* owner) : TXcGraphicControl(owner) {
  SetBounds(Left(), Top(), 18, 18);
  TControl::SetColor(clWhite);
}

void TXcColorSquare::SetBorderStyle(TBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  Invalidate();
}

// Frame3D narrows the rectangle it is given by the width drawn. With a single border an 18 by 18
// square loses 3 on each side, and the colour fills the 12 by 12 left over.
void TXcColorSquare::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  if (FBorderStyle == bsSingle) {
    Frame3D(*c, r, clBtnFace, clBtnFace, 1);
    Frame3D(*c, r, clBtnShadow, clBtnHighlight, 1);
    Frame3D(*c, r, cl3DDkShadow, clBtnFace, 1);
  }
  c->Brush()->SetColor(TControl::Color());
  c->FillRect(r);
  if (FHot && Enabled()) {
    // A fresh rectangle, so that the three rings of the hot frame start at the outer edge again
    // and cover the border.
    TRect o = ClientRect();
    Frame3D(*c, o, cl3DDkShadow, cl3DDkShadow, 1);
    Frame3D(*c, o, clBtnHighlight, clBtnHighlight, 1);
    Frame3D(*c, o, cl3DDkShadow, cl3DDkShadow, 1);
  }
}

void TXcColorSquare::MouseEntered(TControl* control) {
  TXcGraphicControl::MouseEntered(control);
  FHot = true;
  Invalidate();
}

void TXcColorSquare::MouseExited(TControl* control) {
  TXcGraphicControl::MouseExited(control);
  FHot = false;
  Invalidate();
}

// The event comes after the layer has handled the change, so a handler that reads the colour gets
// the new one. The palette form relies on this for its last square.
void TXcColorSquare::OwnColorChanged() {
  TXcGraphicControl::OwnColorChanged();
  if (OnChange) OnChange(this);
  Invalidate();
}

// Raised for any mouse button, and without a check that the release happened inside the square;
// the handler gets the button and can decide.
void TXcColorSquare::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TXcGraphicControl::MouseUp(button, shift, x, y);
  if (OnColorClick) OnColorClick(this, button, shift, TControl::Color());
}

// ---- drop button ----------------------------------------------------------------

LEXARO_CLASS_IMPL(TXcCustomDropButton, TXcCustomControl) {}

// Clearing csSetCaption keeps the layer from using the component's name as its caption.
TXcCustomDropButton::TXcCustomDropButton(TComponent* owner) : TXcCustomControl(owner) {
  SetBounds(Left(), Top(), 42, 21);
  SetControlStyle(ControlStyle() | csSetCaption);
  IncludeThemeStyleFlags(this, csParentBackground);
}

void TXcCustomDropButton::SetArrowWidth(int v) {
  if (v == FArrowWidth) return;
  FArrowWidth = v;
  Invalidate();
}

// The face covers the whole client area, and the arrow part is drawn over its right end. An arrow
// width of zero or less leaves a plain button.
void TXcCustomDropButton::Paint() {
  TCanvas* c = Canvas();
  const TRect client = ClientRect();
  DrawThemedButtonFace(this, c, client, 1, bsAutoDetect, false, FPressed, Focused(), IsMouseOverControl(this));
  if (FArrowWidth <= 0) return;
  // A pressed button draws its separator and triangle one pixel further right, and the triangle
  // one pixel lower.
  const int shift = FPressed ? 1 : 0;
  const int left = client.Right - FArrowWidth + shift;
  const int right = client.Right + shift;
  // The separator, then the triangle.
  c->Pen()->SetColor(clBtnShadow);
  c->MoveTo(left, client.Top + 4);
  c->LineTo(left, client.Bottom - 4);
  c->Pen()->SetColor(clBtnHighlight);
  c->MoveTo(left + 1, client.Top + 4);
  c->LineTo(left + 1, client.Bottom - 4);
  c->Pen()->SetColor(Enabled() ? clWindowText : clBtnShadow);
  int x1 = left + 4, x2 = right - 4;
  // Each row is one pixel shorter at both ends until the ends meet. For a client area of 42 by 21
  // and an arrow width of 12, x runs from 34 to 38 at y 9, from 35 to 37 at y 10, and then stops.
  // An arrow width of 8 or less gives no triangle.
  for (int y = client.Bottom / 2 - 1 + shift; x1 < x2; ++y, ++x1, --x2) {
    c->MoveTo(x1, y);
    c->LineTo(x2, y);
  }
}

void TXcCustomDropButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  FPressed = true;
  TXcCustomControl::MouseDown(button, shift, x, y);
}

// The pressed state is cleared before the menu opens, so the button does not stay down while the
// menu is up. The menu's corner is put at the button's lower left, in screen coordinates.
void TXcCustomDropButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  FPressed = false;
  TXcCustomControl::MouseUp(button, shift, x, y);
  if (FDropDownMenu) {
    const TPoint p = ClientToScreen({0, Height()});
    FDropDownMenu->Popup(p.X, p.Y);
  }
}

// The mouse position is passed to the themed face in Paint, hence the repaint. Without themes, or
// on a disabled button, none is requested.
void TXcCustomDropButton::MouseEntered(TControl* control) {
  TXcCustomControl::MouseEntered(control);
  if (XcThemesEnabled() && Enabled()) Invalidate();
}

void TXcCustomDropButton::MouseExited(TControl* control) {
  TXcCustomControl::MouseExited(control);
  if (XcThemesEnabled() && Enabled()) Invalidate();
}

void TXcCustomDropButton::EnabledStateChanged() {
  TXcCustomControl::EnabledStateChanged();
  Invalidate();
}

// The arrow's place is worked out from the right edge and its colours are system colours, so a new
// size or a new colour scheme needs the whole button painted again.
void TXcCustomDropButton::HandleMessage(TMessage& msg) {
  TXcCustomControl::HandleMessage(msg);
  if (msg.Msg == WM_SIZE || msg.Msg == CM_SYSCOLORCHANGE) Invalidate();
}

// ---- colour dialog ----------------------------------------------------------------

LEXARO_CLASS_IMPL(TXcColorDialog, TColorDialog) {}

void SetXcColorDialogAnswer(std::function<bool(TXcColorDialog&)> answer) { DialogAnswer() = std::move(answer); }

// With an answer function set, no window appears, but DoShow and DoClose still run around it, as
// they would for a shown dialog. DoClose must also run on an exception: the palette form clears
// FDialogShowing in OnClose, and with the flag left set it would no longer cancel on deactivation.
bool TXcColorDialog::Execute() {
  if (!DialogAnswer()) return TColorDialog::Execute();
  DoShow();
  bool ok = false;
  try {
    ok = DialogAnswer()(*this);
  } catch (...) {
    DoClose();
    throw;
  }
  DoClose();
  return ok;
}

// ---- palette form -------------------------------------------------------------------

LEXARO_CLASS_IMPL(TXcColorForm, TForm) {}

// The dialog is owned by the form, and its events keep FDialogShowing up to date. KeyPreview lets
// the form see Escape whichever child has the focus.
TXcColorForm::TXcColorForm(TComponent* owner) : TForm(owner) {
  SetBorderIcons(0);
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  SetKeyPreview(true);
  FColorDialog = new TXcColorDialog(this);
  FColorDialog->OnShow = [this](TObject*) { FDialogShowing = true; };
  FColorDialog->OnClose = [this](TObject*) { FDialogShowing = false; };
  OnKeyUp = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyUp(s, key, shift); };
  OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDeactivate = [this](TObject* s) { FormDeactivate(s); };
  BuildGrid();
}

void TXcColorForm::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // The dialog border style would bring a title bar; the palette is to look like a drop-down.
  params.Style &= ~WS_CAPTION;
}

// Counts palette squares only, passing over the last square and other controls. An index outside
// the palette gives null.
TXcColorSquare* TXcColorForm::Square(int index) const {
  int n = 0;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* s = dynamic_cast<TXcColorSquare*>(Controls(i)); s && s != FLastSquare && n++ == index) return s;
  return nullptr;
}

void TXcColorForm::BuildGrid() {
  // Runs backwards because deleting a control takes it out of the list and moves the later ones
  // down. The other-colour button is kept, so a rebuild reuses it and its handler.
  for (int i = ControlCount() - 1; i >= 0; --i)
    if (dynamic_cast<TXcColorSquare*>(Controls(i)) || dynamic_cast<TBevel*>(Controls(i))) delete Controls(i);
  auto click = [this](TObject* s, TMouseButton b, TShiftState sh, TColor c) { DoColorClick(s, b, sh, c); };
  for (int i = 0; i < 20; ++i) {
    auto* sq = new TXcColorSquare(this);
    sq->SetParent(this);
    // The column is i % 4 and the row i / 4: square 6 goes to column 2, row 1.
    sq->SetBounds((i % 4) * FSquareSize, (i / 4) * FSquareSize, FSquareSize, FSquareSize);
    sq->SetColor(XcPaletteColors[i]);
    sq->OnColorClick = click;
  }
  if (!FOtherButton) {
    FOtherButton = new TSpeedButton(this);
    FOtherButton->SetParent(this);
    FOtherButton->OnClick = [this](TObject* s) { OtherBtnClick(s); };
  }
  FOtherButton->SetBounds(0, 5 * FSquareSize + 6, 3 * FSquareSize, FSquareSize);
  FLastSquare = new TXcColorSquare(this);
  FLastSquare->SetParent(this);
  FLastSquare->SetBounds(3 * FSquareSize, 5 * FSquareSize + 6, FSquareSize, FSquareSize);
  FLastSquare->SetColor(XcPaletteColors[0]);
  FLastSquare->OnColorClick = click;
  // Attached only after the starting colour is set. Earlier, that colour would go through
  // DoColorChange and overwrite the button's colour.
  FLastSquare->OnChange = [this](TObject* s) { DoColorChange(s); };
  FitSize();
  FBevel = new TBevel(this);
  FBevel->SetParent(this);
  FBevel->SetShape(bsTopLine);
  FBevel->SetBounds(2, 5 * FSquareSize, ClientWidth() - 4, 4);
  FBevel->SetAnchors(akLeft | akRight | akBottom);
}

// Takes the size from the bottom row. With squares of 18 that row starts at 5 * 18 + 6 = 96, so
// the client area becomes 96 + 18 + 8 = 122 high and 54 + 18 = 72 wide. Both controls must already
// have their places.
void TXcColorForm::FitSize() {
  SetClientHeight(FOtherButton->Top() + FOtherButton->Height() + 8);
  SetClientWidth(FLastSquare->Left() + FLastSquare->Width());
}

// Reacts to the window message itself as well as to OnDeactivate. When both arrive, the second
// finds the form hidden and does nothing.
void TXcColorForm::HandleMessage(TMessage& msg) {
  if (msg.Msg == WM_ACTIVATE && LOWORD(msg.WParam) == WA_INACTIVE) FormDeactivate(this);
  TForm::HandleMessage(msg);
}

// Moves the form directly under the button and takes over its present colour, so each opening
// starts from what the button shows. Without a button the form stays where it is.
void TXcColorForm::FormActivate(TObject*) {
  if (!FColorButton) return;
  const TPoint p = FColorButton->ClientToScreen({0, FColorButton->Height()});
  SetBounds(p.X, p.Y, Width(), Height());
  FSelectedColor = FColorButton->Color();
  FitSize();
}

// The colour is read from the square that was clicked. The form is hidden before the button
// changes, so an OnChange handler runs with the palette already gone, and the result is set last.
void TXcColorForm::DoColorClick(TObject* sender, TMouseButton, TShiftState, TColor) {
  FSelectedColor = static_cast<TXcColorSquare*>(sender)->TControl::Color();
  Hide();
  if (FColorButton) FColorButton->SetColor(FSelectedColor);
  SetModalResult(mrOk);
}

// Runs when the last square changes colour, which is how the dialog's choice gets from
// OtherBtnClick to the button.
void TXcColorForm::DoColorChange(TObject*) {
  FSelectedColor = FLastSquare->TControl::Color();
  if (FColorButton) FColorButton->SetColor(FSelectedColor);
}

void TXcColorForm::OtherBtnClick(TObject*) {
  // With the button and FSelectedColor equal before the dialog opens, a FormActivate in the
  // meantime reads back the same colour.
  if (FColorButton) FColorButton->SetColor(FSelectedColor);
  FColorDialog->SetColor(FSelectedColor);
  if (FColorDialog->Execute()) {
    // When this changes the square's colour, DoColorChange has already updated FSelectedColor and
    // the button on return. The SetColor below then finds an equal value and raises no second
    // OnChange.
    FLastSquare->SetColor(FColorDialog->Color());
    if (FColorButton) {
      // The button keeps the custom colours, because OpenPicker loads them into the dialog again
      // at each opening.
      FColorButton->SetCustomColors(*FColorDialog->CustomColors());
      FColorButton->SetColor(FSelectedColor);
    }
    SetModalResult(mrOk);
  } else {
    SetModalResult(mrCancel);
  }
  Hide();
}

void TXcColorForm::FormDeactivate(TObject*) {
  // Only a close that this causes is a cancel: hiding after a choice also
  // deactivates the form, and that must not undo the choice's result.
  if (FDialogShowing || !Visible()) return;
  Hide();
  SetModalResult(mrCancel);
}

void TXcColorForm::FormKeyUp(TObject*, WORD& key, TShiftState shift) {
  if (key == VK_ESCAPE && Plain(shift, ssShift | ssAlt | ssCtrl)) {
    Hide();
    SetModalResult(mrCancel);
  }
}

// Closing only hides the form: the button keeps its pointer and shows the same form next time.
void TXcColorForm::FormClose(TObject*, TCloseAction& action) { action = caHide; }

// ---- colour button -------------------------------------------------------------------

LEXARO_CLASS_IMPL(TXcColorButton, TXcCustomDropButton) {
  // A language file gives the other-colour button's caption.
  props.String("OtherCaption", &TXcColorButton::OtherCaption, &TXcColorButton::SetOtherCaption);
}

// The form is owned by the button and is destroyed with it as one of its components.
TXcColorButton::TXcColorButton(TComponent* owner)
    : TXcCustomDropButton(owner), FCustomColors(std::make_unique<TStringList>()) {
  SetTabStop(false);
  FColorForm = new TXcColorForm(this);
  FColorForm->SetColorButton(this);
}

TXcColorButton::~TXcColorButton() = default;

// OnChange is raised only when the value differs, which lets the palette form set the same colour
// repeatedly without extra events.
void TXcColorButton::SetColor(TColor v) {
  if (v == FColor) return;
  FColor = v;
  if (OnChange) OnChange(this);
  Invalidate();
}

void TXcColorButton::SetOtherCaption(const std::string& v) {
  FOtherCaption = v;
  Invalidate();
}

void TXcColorButton::SetEdgeWidth(int v) {
  FEdgeWidth = v;
  Invalidate();
}

// The options, caption and custom colours are handed over at each opening, so changes made to the
// button since the last one take effect. An arrow width other than 0 toggles the palette; 0 goes
// straight to the dialog.
void TXcColorButton::OpenPicker() {
  TXcColorDialog* dialog = FColorForm->ColorDialog();
  dialog->SetOptions(FOptions);
  FColorForm->OtherButton()->SetCaption(FOtherCaption);
  dialog->SetCustomColors(*FCustomColors);
  if (FArrowWidth != 0) {
    if (FColorForm->Visible())
      FColorForm->Hide();
    else
      FColorForm->Show();
  } else {
    dialog->SetColor(FColor);
    if (dialog->Execute()) FColor = dialog->Color(); // stored as is: no OnChange for the dialog's answer
    // The dialog has run inside MouseDown, so the release is played here to clear the pressed
    // state. It also opens the drop-down menu, if one is set.
    MouseUp(mbLeft, 0, 0, 0);
  }
  FArrowPressed = FArrowWidth != 0;
  Invalidate();
}

void TXcColorButton::Paint() {
  TXcCustomDropButton::Paint();
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  // The colour field is what the arrow part and the edge leave. For a client area of 42 by 21, an
  // arrow width of 12 and an edge of 3 it is {3, 3, 27, 18}, and {4, 4, 28, 19} while pressed.
  // Edges too wide for the button leave nothing, and the test below ends the painting.
  r.Right -= std::max(FArrowWidth, 0);
  r = {r.Left + FEdgeWidth, r.Top + FEdgeWidth, r.Right - FEdgeWidth, r.Bottom - FEdgeWidth};
  if (FArrowPressed) r = {r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  if (Enabled()) {
    c->Brush()->SetColor(cl3DDkShadow);
    c->FrameRect(r);
    c->Brush()->SetColor(FColor);
    c->FillRect({r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1});
  } else {
    TRect frame = r;
    Frame3D(*c, frame, clBtnShadow, clBtnHighlight, 1);
    // GDI needs a real RGB value, so a system colour is resolved first. Transparent mode lets the
    // button face show between the hatch lines. The brush is made for this one painting and must
    // be deleted, or each repaint would leak a GDI object.
    HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, COLORREF(ColorToRGB(FColor)));
    const RECT inner{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    SetBkMode(c->Handle(), TRANSPARENT);
    FillRect(c->Handle(), &inner, hatch);
    DeleteObject(hatch);
  }
}

// The base marks the button as pressed for any mouse button; only the left one on an enabled
// button opens the picker.
void TXcColorButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TXcCustomDropButton::MouseDown(button, shift, x, y);
  if (button == mbLeft && Enabled()) OpenPicker();
}

void TXcColorButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TXcCustomDropButton::MouseUp(button, shift, x, y);
  FArrowPressed = false;
  Invalidate();
}

// Return and Space act as a left press, also with Shift held; KeyUp supplies the matching release.
// Escape without modifiers hides the palette and is used up by setting key to 0.
void TXcColorButton::KeyDown(WORD& key, TShiftState shift) {
  TXcCustomDropButton::KeyDown(key, shift);
  if ((key == VK_RETURN || key == VK_SPACE) && Plain(shift, ssAlt | ssCtrl)) {
    MouseDown(mbLeft, shift, 0, 0);
  } else if (key == VK_ESCAPE && Plain(shift, ssShift | ssAlt | ssCtrl)) {
    FColorForm->Hide();
    key = 0;
  }
}

void TXcColorButton::KeyUp(WORD& key, TShiftState shift) {
  TXcCustomDropButton::KeyUp(key, shift);
  if ((key == VK_RETURN || key == VK_SPACE) && Plain(shift, ssAlt | ssCtrl)) MouseUp(mbLeft, shift, 0, 0);
}
