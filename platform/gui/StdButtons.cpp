// Push button, check box and radio button over the system's BUTTON class.
// The check state lives in the object: the window is made with the
// non-automatic styles and only shows what the object says.
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"

namespace {
// WM_COMMAND carries the notification code in the high word of WParam and the control's id in the
// low one.
bool IsClickNotification(const TMessage& msg) { return HiWord(static_cast<uintptr_t>(msg.WParam)) == BN_CLICKED; }
} // namespace

// ---- TButtonControl --------------------------------------------------------------

LEXARO_CLASS_IMPL(TButtonControl, TWinControl) {}

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  // The system's button captures the mouse itself, and its click comes as
  // its notification: mouse messages must not make a second one.
  SetControlStyle(csSetCaption | csDoubleClicks);
}

// ---- TButton ---------------------------------------------------------------------

LEXARO_CLASS_IMPL(TButton, TButtonControl) {
  props.String("Caption", &TButton::Caption, &TButton::SetCaption);
  props.Boolean("Default", &TButton::Default, &TButton::SetDefault);
  props.Boolean("Cancel", &TButton::Cancel, &TButton::SetCancel);
  props.Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult);
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 75, 25); }

void TButton::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  CreateSubClass(params, L"BUTTON");
  params.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool v) {
  if (v == FDefault) return;
  FDefault = v;
  // The live window is restyled in place, with TRUE to redraw it; one made later takes its style
  // from FDefault in CreateParams.
  if (HandleAllocated()) SendMessageW(Handle(), BM_SETSTYLE, v ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
  // The form learns its result before OnClick runs, so a handler may still
  // change or clear it.
  if (FModalResult != 0)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  TButtonControl::Click();
}

// The mouse notification, the accelerator and the dialog keys all end in Click. Result 1 tells the
// sender that the key was used; a key that does not match goes on to the base class.
void TButton::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case CN_COMMAND:
    if (IsClickNotification(msg)) Click();
    msg.Result = 0;
    return;
  case CM_DIALOGCHAR:
    // The caption's accelerator (Alt+L for "C&lose") presses it, as in the system's dialogs.
    if (IsAccelFor(Caption(), msg.WParam) && Enabled() && Showing()) {
      Click();
      msg.Result = 1;
      return;
    }
    break;
  case CM_DIALOGKEY:
    // Only Alt and Ctrl rule the key out, so Shift+Enter still presses a default button.
    if (((msg.WParam == VK_RETURN && FDefault) || (msg.WParam == VK_ESCAPE && FCancel)) &&
        (KeyDataToShiftState(msg.LParam) & (ssAlt | ssCtrl)) == 0 && Enabled() && Showing()) {
      Click();
      msg.Result = 1;
      return;
    }
    break;
  }
  TButtonControl::HandleMessage(msg);
}

// ---- TCheckBox -------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCheckBox, TButtonControl) {
  props.String("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption);
  props.Boolean("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked);
  props.Enum("State", TCheckBoxStateInfo, &TCheckBox::State, &TCheckBox::SetState);
  props.Boolean("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed);
  props.Enum("Alignment", TAlignmentInfo, &TCheckBox::Alignment, &TCheckBox::SetAlignment);
}

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 97, 17); }

void TCheckBox::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  CreateSubClass(params, L"BUTTON");
  // Three states even without AllowGrayed, because the program may set cbGrayed at any time;
  // AllowGrayed only limits what Toggle reaches.
  params.Style |= BS_3STATE;
  if (FAlignment == taLeftJustify) params.Style |= BS_LEFTTEXT;
}

void TCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  // The cast relies on the enumerators' order: 0, 1 and 2 are also BST_UNCHECKED, BST_CHECKED and
  // BST_INDETERMINATE.
  SendMessageW(Handle(), BM_SETCHECK, static_cast<WPARAM>(FState), 0);
}

void TCheckBox::SetAlignment(TAlignment v) {
  if (v == FAlignment) return;
  FAlignment = v;
  // The side of the text is chosen in CreateParams, so the window is made again; CreateWnd then
  // shows FState in it.
  if (HandleAllocated()) RecreateWnd();
}

// Both the program's changes and the user's clicks pass here. The state is stored first, so
// Changed and the click handler read the new one, and a handler that sets the same state again
// returns at once.
void TCheckBox::SetState(TCheckBoxState v) {
  if (v == FState) return;
  FState = v;
  if (HandleAllocated()) SendMessageW(Handle(), BM_SETCHECK, static_cast<WPARAM>(FState), 0);
  Changed();
  if (!ClicksDisabled()) Click();
}

// With AllowGrayed the cycle is unchecked, grayed, checked, unchecked; without it a box the
// program grayed goes to checked and then never back to gray by clicking.
void TCheckBox::Toggle() {
  switch (FState) {
  case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
  case cbChecked: SetState(cbUnchecked); break;
  case cbGrayed: SetState(cbChecked); break;
  }
}

void TCheckBox::HandleMessage(TMessage& msg) {
  if (msg.Msg == CN_COMMAND) {
    // Toggle rather than Click: SetState fires the click itself, and calling both would fire it
    // twice.
    if (IsClickNotification(msg)) Toggle();
    msg.Result = 0;
    return;
  }
  TButtonControl::HandleMessage(msg);
}

// ---- TRadioButton ----------------------------------------------------------------

LEXARO_CLASS_IMPL(TRadioButton, TButtonControl) {
  props.String("Caption", &TRadioButton::Caption, &TRadioButton::SetCaption);
  props.Boolean("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked);
  props.Enum("Alignment", TAlignmentInfo, &TRadioButton::Alignment, &TRadioButton::SetAlignment);
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  SetBounds(0, 0, 113, 17);
  // An unchecked button is no tab stop; SetChecked moves the stop along with the check.
  SetTabStop(false);
}

void TRadioButton::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  CreateSubClass(params, L"BUTTON");
  params.Style |= BS_RADIOBUTTON;
  if (FAlignment == taLeftJustify) params.Style |= BS_LEFTTEXT;
}

void TRadioButton::CreateWnd() {
  TButtonControl::CreateWnd();
  ApplyCheck();
}

void TRadioButton::ApplyCheck() {
  if (HandleAllocated()) SendMessageW(Handle(), BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetAlignment(TAlignment v) {
  if (v == FAlignment) return;
  FAlignment = v;
  if (HandleAllocated()) RecreateWnd();
}

// Clicking B while A is checked runs B.SetChecked(true), which calls A.SetChecked(false). That
// inner call clears A's tab stop and mark and returns before the sibling loop, so only B gets
// Changed and Click.
void TRadioButton::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  SetTabStop(v);
  ApplyCheck();
  if (!v) return;
  if (TWinControl* parent = Parent()) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
      // Descendants of TRadioButton count as siblings too; buttons inside another container have a
      // different parent and keep their check.
      auto* sibling = dynamic_cast<TRadioButton*>(parent->Controls(i));
      if (sibling && sibling != this) sibling->SetChecked(false);
    }
  }
  Changed();
  if (!ClicksDisabled()) Click();
}

void TRadioButton::HandleMessage(TMessage& msg) {
  if (msg.Msg == CN_COMMAND) {
    // A click on the button that is already checked changes nothing and fires no OnClick.
    if (IsClickNotification(msg) && !Checked()) SetChecked(true);
    msg.Result = 0;
    return;
  }
  TButtonControl::HandleMessage(msg);
}
