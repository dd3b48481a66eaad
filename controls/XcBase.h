// The base of the extended controls: wrappers over the layer's control
// classes whose dispatch turns the layer's notifications, a few window
// messages and (for edit controls) the clipboard messages into overridable
// operations. Each operation's default does what the layer would have done
// (the class's own handlers); a derived control overrides the operation
// instead of handling the message. The wrappers also keep a per-control hint
// colour, mouse enter and leave events, a parent-colour event, a focus-moved
// operation, and for edit controls the permitted clipboard commands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "controls/XcInterfaces.h"
#include "controls/XcPersistent.h"
#include "platform/gui/Application.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MaskEdit.h"
#include "platform/gui/StdCtrls.h"

// ---- Interfaces ------------------------------------------------------------------

struct IMessagePerformer : IUnknown {
  // In the wrappers this ends in Base::Perform, so the message meets the overridden operations on
  // its way; PerformOwnHandlers is the call that goes past them.
  virtual LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) = 0;
};
// Attaches the id that __uuidof yields for the interface. QueryInterface of the wrappers compares
// against it, so a changed id makes callers built with the old one get E_NOINTERFACE.
__CRT_UUID_DECL(IMessagePerformer, 0xB11AA73D, 0xD7C2, 0x43E5, 0xBE, 0xD8, 0x8F, 0x82, 0xDE, 0x61, 0x52, 0xAB)

struct IControlNotifications : IMessagePerformer {
  // The operations from here to ParentShowHintNotified take no arguments and return nothing: an
  // override reads the state from the control itself, and the dispatch leaves msg.Result as the
  // sender set it.
  virtual void VisibilityChanged() = 0;
  virtual void EnabledStateChanged() = 0;
  virtual void CaptionTextChanged() = 0;
  virtual void OwnFontChanged() = 0;
  virtual void OwnColorChanged() = 0;
  virtual void ParentFontNotified() = 0;
  virtual void ParentColorNotified() = 0;
  virtual void ParentShowHintNotified() = 0;
  // The answer becomes the message's result, 1 or 0. keyText is what DialogCharText makes of the
  // message; the default operation does not use it.
  virtual bool AcceptDialogChar(WORD key, TShiftState shift, const std::wstring& keyText) = 0;
  // hintInfo is the sender's own structure, reached through the message's LParam, so what an
  // override writes into it is seen by the sender.
  virtual bool PrepareHint(THintInfo& hintInfo) = 0;
  virtual bool HitTestPoint(int x, int y) = 0;
  // control is null when the mouse entered this control itself. The default counts only that case
  // for MouseOver, the hint colour and the events.
  virtual void MouseEntered(TControl* control) = 0;
  virtual void MouseExited(TControl* control) = 0;
  virtual void FocusMoved(TControl* control) = 0;
  // The layer's AutoSize, written through the interface.
  virtual void SetAutoSize(bool value) = 0;
};
__CRT_UUID_DECL(IControlNotifications, 0x61FC57FF, 0xD4DA, 0x4840, 0xB8, 0x71, 0x63, 0xDE, 0x80, 0x4E, 0x99, 0x21)

using TDialogCodeSet = uint8_t;
// Bit flags handed to AdjustDialogCodes. Each one except dkNative stands for one DLGC_ flag in the
// answer to WM_GETDLGCODE.
constexpr TDialogCodeSet dkAllKeys = 0x01;
constexpr TDialogCodeSet dkArrows = 0x02;
constexpr TDialogCodeSet dkTab = 0x04;
constexpr TDialogCodeSet dkChars = 0x08;
constexpr TDialogCodeSet dkButton = 0x10;
// While this bit is set, the answer of the layer's handler stands untouched. An override of
// AdjustDialogCodes has to clear it, or its changes to the other bits are ignored.
constexpr TDialogCodeSet dkNative = 0x20;

struct IWindowedControlNotifications : IControlNotifications {
  virtual void WindowResized() = 0;
  virtual void CursorPropertyChanged() = 0;
  virtual void ShowingStateChanged() = 0;
  virtual void ShowHintPropertyChanged() = 0;
  // Called for both directions, with inserting telling which. The control is passed through from
  // the message's WParam.
  virtual void ChildListChanging(TControl* control, bool inserting) = 0;
  virtual void ChildListChanged(TControl* control, bool inserting) = 0;
  virtual void AdjustDialogCodes(TDialogCodeSet& codes) = 0;
  // The window handle can be null, as when the focus comes from a window of another thread.
  virtual void FocusReceived(HWND previousWindow) = 0;
  virtual void FocusLost(HWND nextWindow) = 0;
  // True becomes the message result 1, meaning the background is erased. The canvas is lent for
  // the call only: its handle is taken away again on return, so it must not be kept.
  virtual bool EraseBackgroundOn(TCanvas* canvas, LPARAM param) = 0;
};
__CRT_UUID_DECL(IWindowedControlNotifications, 0xB5F7FB62, 0x78F0, 0x481D, 0xAF, 0xF4, 0x7A, 0x24, 0xED, 0x67, 0x76, 0xA0)

struct IEditCommandNotifications : IMessagePerformer {
  // Requests, not reports: the operation itself carries the command out. An override that does not
  // call the default suppresses the command, and the sender still gets the result 1.
  virtual void PasteRequested() = 0;
  virtual void CopyRequested() = 0;
  virtual void CutRequested() = 0;
  virtual void UndoRequested() = 0;
  virtual void ClearRequested() = 0;
};
__CRT_UUID_DECL(IEditCommandNotifications, 0xC1AE5EF8, 0xF6C4, 0x4BD4, 0x87, 0x9E, 0x17, 0x94, 0x6F, 0xD0, 0xFB, 0xAB)

using TXcClipboardCommands = uint8_t;
constexpr TXcClipboardCommands caCopy = 0x01;
// Governs clearing as well: ClearRequested tests this bit, since clearing has none of its own.
constexpr TXcClipboardCommands caCut = 0x02;
constexpr TXcClipboardCommands caPaste = 0x04;
constexpr TXcClipboardCommands caUndo = 0x08;
constexpr TXcClipboardCommands caAll = caCopy | caCut | caPaste | caUndo;

// Watches a component through a call that may destroy it: the caller's
// variable is emptied when the component goes.
class TFreeNotificationHelper : public TComponent {
public:
  // Watches nothing when component is already being destroyed.
  TFreeNotificationHelper(TComponent* component, void** variable);
  // Ends the watch when the component is still there. After its removal FComponent is null, so the
  // destroyed component is not touched.
  ~TFreeNotificationHelper() override;
  // Reads the caller's variable, which must therefore outlive the helper; the dispatch declares
  // the variable first for that reason.
  bool StillAlive() const { return FVariable && *FVariable; }

protected:
  // Acts only on the removal of the watched component; a notification about another component
  // leaves the variable alone.
  void Notification(TComponent* component, TOperation operation) override;

private:
  TComponent* FComponent = nullptr;
  // Address of the caller's variable, not owned. It may be null, and StillAlive is then false from
  // the start.
  void** FVariable;
};

// ---- The dispatch core ------------------------------------------------------------

// What every wrapper adds to its layer class Base. Windowed members answer
// IWindowedControlNotifications, edit members IEditCommandNotifications too.
template <class Base, bool Edit = false>
class TXcExtended : public Base,
                    public std::conditional_t<std::is_base_of_v<TWinControl, Base>, IWindowedControlNotifications,
                                              IControlNotifications>,
                    public IEditCommandNotifications {
public:
  // Decided at compile time from Base. It selects the interface inherited above, and whether
  // QueryInterface and ExtendedDispatch offer the windowed part.
  static constexpr bool Windowed = std::is_base_of_v<TWinControl, Base>;

  // The hint colour starts as the application's colour at this moment; a later change of the
  // application's colour does not reach it.
  explicit TXcExtended(TComponent* owner) : Base(owner), FHintColor(Application->HintColor()) {}
  // A control destroyed with the mouse over it gives the application its
  // hint colour back.
  ~TXcExtended() override {
    // FMouseOver is true only between MouseEntered and MouseExited, the span in which
    // FSavedHintColor holds a colour to give back.
    if (FMouseOver) Application->SetHintColor(FSavedHintColor);
  }

  // Reference counting is the component's own: nothing is counted.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override {
    // The out pointer is cleared before the tests, so an unknown id leaves the caller with null
    // and E_NOINTERFACE.
    if (!obj) return E_POINTER;
    *obj = nullptr;
    // IUnknown and IMessagePerformer are reachable through two bases here, the control and the
    // edit interface. Both ids are answered through IControlNotifications, which avoids an
    // ambiguous cast and gives the same IUnknown pointer on each query. The windowed interface
    // derives singly from IControlNotifications, so that same pointer serves for it too.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IMessagePerformer)) ||
        IsEqualIID(iid, __uuidof(IControlNotifications)))
      *obj = static_cast<IControlNotifications*>(this);
    else if (Windowed && IsEqualIID(iid, __uuidof(IWindowedControlNotifications)))
      *obj = static_cast<IControlNotifications*>(this);
    else if (Edit && IsEqualIID(iid, __uuidof(IEditCommandNotifications)))
      *obj = static_cast<IEditCommandNotifications*>(this);
    // The pointer handed out does not keep the control alive: its owner may destroy the control
    // while a caller still holds it.
    return *obj ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(-1); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(-1); }
  // One body overrides both the layer's Perform and the one declared by the interfaces.
  LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) override { return Base::Perform(msg, wParam, lParam); }

  // The class's own handlers and default handling, past the extended dispatch.
  LRESULT PerformOwnHandlers(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    // The qualified call to Base::Dispatch skips the virtual Dispatch below. Were this to use
    // Perform, a default operation would send its message back into ExtendedDispatch, which would
    // call the same operation again without end. The result starts at 0, so a message no handler
    // answers returns 0.
    TMessage m{msg, wParam, lParam, 0};
    Base::Dispatch(m);
    return m.Result;
  }

  TColor HintColor() const { return FHintColor; }
  // Only stores the value. With the mouse already over the control, the application's colour
  // changes at the next MouseEntered. clNone leaves the application's colour as it is.
  void SetHintColor(TColor v) { FHintColor = v; }
  bool MouseOver() const { return FMouseOver; }
  TNotifyEvent OnParentColorChange;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

  TXcClipboardCommands ClipboardCommands() const { return FClipboardCommands; }
  // A set of ca bits, tested by the default edit operations each time a command arrives, so a new
  // value counts from the next command on. An override of an operation that skips the default also
  // skips this test.
  virtual void SetClipboardCommands(TXcClipboardCommands v) { FClipboardCommands = v; }

  // ---- Operations and their defaults ----
  void VisibilityChanged() override { PerformOwnHandlers(CM_VISIBLECHANGED); }
  void EnabledStateChanged() override { PerformOwnHandlers(CM_ENABLEDCHANGED); }
  void CaptionTextChanged() override { PerformOwnHandlers(CM_TEXTCHANGED); }
  void OwnFontChanged() override { PerformOwnHandlers(CM_FONTCHANGED); }
  void OwnColorChanged() override { PerformOwnHandlers(CM_COLORCHANGED); }
  void ParentFontNotified() override { PerformOwnHandlers(CM_PARENTFONTCHANGED); }
  // The layer's handler runs first, so the event sees the control after it has taken in the
  // parent's change.
  void ParentColorNotified() override {
    PerformOwnHandlers(CM_PARENTCOLORCHANGED);
    if (OnParentColorChange) OnParentColorChange(this);
  }
  void ParentShowHintNotified() override { PerformOwnHandlers(CM_PARENTSHOWHINTCHANGED); }
  // Rebuilds the message from its parts. Of the shift state only Alt survives, as bit 29 of the
  // key data, where Windows puts it for character messages: with ssAlt the LParam is 0x20000000,
  // without it 0. Repeat count, scan code and the text are not passed on.
  bool AcceptDialogChar(WORD key, TShiftState shift, const std::wstring&) override {
    return PerformOwnHandlers(CM_DIALOGCHAR, key, (shift & ssAlt) ? 0x20000000 : 0) != 0;
  }
  bool PrepareHint(THintInfo& hintInfo) override {
    return PerformOwnHandlers(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&hintInfo)) != 0;
  }
  // Packs the point into one LParam, the reverse of what DispatchNotification does for CM_HITTEST.
  // A nonzero answer of whatever value is reduced to true.
  bool HitTestPoint(int x, int y) override { return PerformOwnHandlers(CM_HITTEST, 0, PointToLParam({x, y})) != 0; }
  void MouseEntered(TControl* control) override {
    // Testing FMouseOver keeps a second enter without a leave from saving this control's own hint
    // colour as the application's.
    if (!control && !FMouseOver && !(this->ComponentState() & csDesigning)) {
      FMouseOver = true;
      // Saved even when FHintColor is clNone, because MouseExited puts it back without looking at
      // FHintColor.
      FSavedHintColor = Application->HintColor();
      if (FHintColor != clNone) Application->SetHintColor(FHintColor);
      if (OnMouseEnter) OnMouseEnter(this);
    }
    // Runs for a non-null control and at design time too; only the tracking above is limited.
    PerformOwnHandlers(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(control));
  }
  void MouseExited(TControl* control) override {
    // A leave without a matching enter is ignored, so a stale FSavedHintColor is not written to
    // the application.
    if (!control && FMouseOver && !(this->ComponentState() & csDesigning)) {
      FMouseOver = false;
      Application->SetHintColor(FSavedHintColor);
      if (OnMouseLeave) OnMouseLeave(this);
    }
    PerformOwnHandlers(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(control));
  }
  // Called from HandleMessage after the layer has handled CM_FOCUSCHANGED, so no default work is
  // left to do.
  void FocusMoved(TControl*) override {}
  void SetAutoSize(bool value) override { Base::SetAutoSize(value); }

  // From here to EraseBackgroundOn the operations override the windowed interface only when Base
  // is a windowed class. They carry no override keyword because for a graphic control there is
  // nothing to override, and the word would not compile.
  void WindowResized() { }
  void CursorPropertyChanged() { PerformOwnHandlers(CM_CURSORCHANGED); }
  void ShowingStateChanged() { PerformOwnHandlers(CM_SHOWINGCHANGED); }
  void ShowHintPropertyChanged() { PerformOwnHandlers(CM_SHOWHINTCHANGED); }
  // Picks the message that DispatchWindowed translated into this call: for an insertion
  // CM_CONTROLLISTCHANGE with LParam 1, for a removal CM_CONTROLCHANGE with LParam 0. The two
  // tables must stay each other's mirror, or the layer's handler gets the wrong message.
  void ChildListChanging(TControl* control, bool inserting) {
    PerformOwnHandlers(inserting ? CM_CONTROLLISTCHANGE : CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), inserting);
  }
  // The opposite choice to ChildListChanging: CM_CONTROLCHANGE with 1 after an insertion,
  // CM_CONTROLLISTCHANGE with 0 after a removal.
  void ChildListChanged(TControl* control, bool inserting) {
    PerformOwnHandlers(inserting ? CM_CONTROLCHANGE : CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(control), inserting);
  }
  // Leaves dkNative set, so by default the layer's own answer goes back to the sender.
  void AdjustDialogCodes(TDialogCodeSet&) {}
  void FocusReceived(HWND) {}
  void FocusLost(HWND) {}
  // Sends the canvas's device context back as WParam, so the layer erases on the same context that
  // the dispatch has saved.
  bool EraseBackgroundOn(TCanvas* canvas, LPARAM param) {
    return PerformOwnHandlers(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas->Handle()), param) != 0;
  }

  // A command that is not permitted is dropped silently: the layer never sees the message, while
  // DispatchEdit still reports it as handled.
  void PasteRequested() override {
    if (FClipboardCommands & caPaste) PerformOwnHandlers(WM_PASTE);
  }
  void CopyRequested() override {
    if (FClipboardCommands & caCopy) PerformOwnHandlers(WM_COPY);
  }
  void CutRequested() override {
    if (FClipboardCommands & caCut) PerformOwnHandlers(WM_CUT);
  }
  // WM_UNDO and EM_UNDO both arrive here, and both go on to the layer as WM_UNDO.
  void UndoRequested() override {
    if (FClipboardCommands & caUndo) PerformOwnHandlers(WM_UNDO);
  }
  void ClearRequested() override {
    if (FClipboardCommands & caCut) PerformOwnHandlers(WM_CLEAR);
  }

  // Every message the control gets comes here in place of the layer's dispatch.
  void ExtendedDispatch(TMessage& msg);

protected:
  void Dispatch(TMessage& msg) override { ExtendedDispatch(msg); }
  // The focus message is not in the dispatch tables. It takes the normal way through the layer
  // first, and FocusMoved follows, with the control that the message's LParam carries.
  void HandleMessage(TMessage& msg) override {
    Base::HandleMessage(msg);
    if (msg.Msg == CM_FOCUSCHANGED) FocusMoved(reinterpret_cast<TControl*>(msg.LParam));
  }

private:
  // These three return true when the message is dealt with and must go no further, false to let
  // the next stage look at it.
  bool DispatchNotification(TMessage& msg);
  bool DispatchWindowed(TMessage& msg);
  bool DispatchEdit(TMessage& msg);
  TColor FHintColor;
  // Meaningful only while FMouseOver is true.
  TColor FSavedHintColor = clNone;
  bool FMouseOver = false;
  TXcClipboardCommands FClipboardCommands = caAll;
};

// Keeps each file that includes this header from compiling its own copy; XcBase.cpp holds the
// matching definitions. A pair added here needs its line there too, or linking fails.
extern template class TXcExtended<TGraphicControl>;
extern template class TXcExtended<TCustomControl>;
extern template class TXcExtended<TCustomPanel>;
extern template class TXcExtended<TCustomComboBox>;
extern template class TXcExtended<TCustomMemo, true>;
extern template class TXcExtended<TCustomMaskEdit, true>;

// The wrappers the layer has a class for.
class TXcExGraphicControl : public TXcExtended<TGraphicControl> {
public:
  LEXARO_CLASS_NAME(TXcExGraphicControl)
  using TXcExtended::TXcExtended;
};
class TXcExCustomControl : public TXcExtended<TCustomControl> {
public:
  LEXARO_CLASS_NAME(TXcExCustomControl)
  using TXcExtended::TXcExtended;
};
class TXcExCustomPanel : public TXcExtended<TCustomPanel> {
public:
  LEXARO_CLASS_NAME(TXcExCustomPanel)
  using TXcExtended::TXcExtended;
};
class TXcExCustomComboBox : public TXcExtended<TCustomComboBox> {
public:
  LEXARO_CLASS_NAME(TXcExCustomComboBox)
  using TXcExtended::TXcExtended;
};
class TXcExCustomMemo : public TXcExtended<TCustomMemo, true> {
public:
  LEXARO_CLASS_NAME(TXcExCustomMemo)
  using TXcExtended::TXcExtended;
};

// The error beep of refused input. Tests replace it to count beeps (an
// empty function puts the system's beep back).
void XcErrorBeep();
// The override is one function for the whole program and stays in force until the next call, so a
// test that sets it also affects the code that runs after it.
void SetXcErrorBeepOverride(std::function<void()> beep);

// A mask edit that can sound the error beep for refused input.
class TXcExCustomMaskEdit : public TXcExtended<TCustomMaskEdit, true> {
public:
  LEXARO_CLASS_NAME(TXcExCustomMaskEdit)
  using TXcExtended::TXcExtended;
  bool BeepOnError() const { return FBeepOnError; }
  // Virtual, so that a derived edit can react to the switch; SignalInputError reads the field
  // directly.
  virtual void SetBeepOnError(bool v) { FBeepOnError = v; }
  // Refused input: the error beep, when BeepOnError.
  virtual void SignalInputError() {
    if (FBeepOnError) XcErrorBeep();
  }

private:
  bool FBeepOnError = true;
};

// The library's public base names.
class TXcComponent : public TComponent {
public:
  LEXARO_CLASS_NAME(TXcComponent)
  using TComponent::TComponent;
};
class TXcGraphicControl : public TXcExGraphicControl {
public:
  LEXARO_CLASS_NAME(TXcGraphicControl)
  using TXcExGraphicControl::TXcExGraphicControl;
};
class TXcCustomControl : public TXcExCustomControl {
public:
  LEXARO_CLASS_NAME(TXcCustomControl)
  using TXcExCustomControl::TXcExCustomControl;
};
class TXcCustomPanel : public TXcExCustomPanel {
public:
  LEXARO_CLASS_NAME(TXcCustomPanel)
  using TXcExCustomPanel::TXcExCustomPanel;
};
// The base of the library's dialogs.
class TXcCommonDialogF : public TXcComponent {
public:
  LEXARO_CLASS_NAME(TXcCommonDialogF)
  using TXcComponent::TXcComponent;
  // Leaves the class abstract: a dialog derived from it has to supply the call that shows it.
  virtual bool Execute() = 0;
};

// ---- Dispatch ------------------------------------------------------------------------

template <class Base, bool Edit>
void TXcExtended<Base, Edit>::ExtendedDispatch(TMessage& msg) {
  // The stages run from general to special, and the first that knows the message ends the search.
  // What none of them knows goes to the layer unchanged. A graphic control skips the windowed
  // stage and a control that is no edit skips the clipboard stage.
  if (DispatchNotification(msg)) return;
  if constexpr (Windowed)
    if (DispatchWindowed(msg)) return;
  if constexpr (Edit)
    if (DispatchEdit(msg)) return;
  Base::Dispatch(msg);
}

// Translates the notifications that every control gets. Operations that answer with a bool have it
// stored in msg.Result as 1 or 0; the others leave the result alone.
template <class Base, bool Edit>
bool TXcExtended<Base, Edit>::DispatchNotification(TMessage& msg) {
  switch (msg.Msg) {
    case CM_VISIBLECHANGED: VisibilityChanged(); return true;
    case CM_ENABLEDCHANGED: EnabledStateChanged(); return true;
    case CM_TEXTCHANGED: CaptionTextChanged(); return true;
    case CM_FONTCHANGED: OwnFontChanged(); return true;
    case CM_COLORCHANGED: OwnColorChanged(); return true;
    case CM_PARENTFONTCHANGED: ParentFontNotified(); return true;
    case CM_PARENTCOLORCHANGED: ParentColorNotified(); return true;
    case CM_PARENTSHOWHINTCHANGED: ParentShowHintNotified(); return true;
    case CM_DIALOGCHAR:
      // WParam is the key, and the Alt state and the like are read out of LParam's key data.
      msg.Result = AcceptDialogChar(static_cast<WORD>(msg.WParam), KeyDataToShiftState(msg.LParam), DialogCharText(msg));
      return true;
    case CM_HINTSHOW:
      msg.Result = PrepareHint(*reinterpret_cast<THintInfo*>(msg.LParam));
      return true;
    case CM_HITTEST:
      msg.Result = HitTestPoint(SmallLo(static_cast<uintptr_t>(msg.LParam)), SmallHi(static_cast<uintptr_t>(msg.LParam)));
      return true;
    case CM_MOUSEENTER: MouseEntered(reinterpret_cast<TControl*>(msg.LParam)); return true;
    case CM_MOUSELEAVE: MouseExited(reinterpret_cast<TControl*>(msg.LParam)); return true;
    default: return false;
  }
}

// Translates the messages that need a window. Several of them call the layer first and the
// operation second, and the layer's handlers can run application code that destroys the control;
// those cases watch the control through a helper.
template <class Base, bool Edit>
bool TXcExtended<Base, Edit>::DispatchWindowed(TMessage& msg) {
  // An interface variable that the helper empties when the control goes.
  void* self = static_cast<IControlNotifications*>(this);
  switch (msg.Msg) {
    // WindowResized runs before the layer's handling, so an override must not count on work that
    // the layer does for WM_SIZE.
    case WM_SIZE:
      WindowResized();
      Base::Dispatch(msg);
      return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      // Created before the layer is called, so that a destruction inside that call empties self.
      // The helper is a local outside the control, which is why it can still be asked afterwards.
      TFreeNotificationHelper helper(this, &self);
      Base::Dispatch(msg);
      if (!helper.StillAlive()) return true; // nothing of the control is touched any more
      if (msg.Msg == WM_SETFOCUS)
        FocusReceived(reinterpret_cast<HWND>(msg.WParam));
      else
        FocusLost(reinterpret_cast<HWND>(msg.WParam));
      return true;
    }
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(msg.WParam);
      // Whatever an override selects into the context, such as brushes, fonts or clipping, is
      // undone by the RestoreDC below, on the normal path and on an exception.
      int saved = SaveDC(dc);
      TCanvas canvas;
      canvas.SetHandle(dc);
      try {
        msg.Result = EraseBackgroundOn(&canvas, msg.LParam) ? 1 : 0;
      } catch (...) {
        // The handle is taken from the canvas before the context is restored and before the canvas
        // itself is destroyed; the context belongs to the sender of the message.
        canvas.SetHandle(nullptr);
        RestoreDC(dc, saved);
        throw;
      }
      canvas.SetHandle(nullptr);
      RestoreDC(dc, saved);
      return true;
    }
    case WM_GETDLGCODE: {
      TFreeNotificationHelper helper(this, &self);
      Base::Dispatch(msg);
      // The layer's answer is turned into dk bits. For DLGC_WANTARROWS with DLGC_WANTTAB, codes
      // becomes 0x20 + 0x02 + 0x04 = 0x26.
      TDialogCodeSet codes = dkNative;
      if (msg.Result & DLGC_WANTARROWS) codes |= dkArrows;
      if (msg.Result & DLGC_WANTTAB) codes |= dkTab;
      if (msg.Result & DLGC_WANTALLKEYS) codes |= dkAllKeys;
      if (msg.Result & DLGC_WANTCHARS) codes |= dkChars;
      if (msg.Result & DLGC_BUTTON) codes |= dkButton;
      // msg belongs to the sender, so reading it above is possible even with the control gone; the
      // virtual call below is not.
      if (!helper.StillAlive()) return true;
      AdjustDialogCodes(codes);
      // The answer is built anew from the dk bits alone. If an override turns 0x26 into 0x02, the
      // result is DLGC_WANTARROWS. Flags without a dk bit, such as DLGC_HASSETSEL, are lost on
      // this path.
      if (!(codes & dkNative)) {
        LRESULT r = 0;
        if (codes & dkArrows) r |= DLGC_WANTARROWS;
        if (codes & dkTab) r |= DLGC_WANTTAB;
        if (codes & dkAllKeys) r |= DLGC_WANTALLKEYS;
        if (codes & dkChars) r |= DLGC_WANTCHARS;
        if (codes & dkButton) r |= DLGC_BUTTON;
        msg.Result = r;
      }
      return true;
    }
    case WM_PRINT:
    case WM_PRINTCLIENT: {
      HDC dc = reinterpret_cast<HDC>(msg.WParam);
      // The layer paints into a context supplied by the sender, who gets it back in the state it
      // had, even when painting throws.
      int saved = SaveDC(dc);
      try {
        Base::Dispatch(msg);
      } catch (...) {
        RestoreDC(dc, saved);
        throw;
      }
      RestoreDC(dc, saved);
      return true;
    }
    case CM_CURSORCHANGED: CursorPropertyChanged(); return true;
    case CM_SHOWINGCHANGED: ShowingStateChanged(); return true;
    case CM_SHOWHINTCHANGED: ShowHintPropertyChanged(); return true;
    // Two messages and a flag give four cases. With a nonzero LParam the list message comes before
    // an insertion; with zero it comes after a removal. CM_CONTROLCHANGE below works the other way
    // round: zero is before a removal, nonzero after an insertion.
    case CM_CONTROLLISTCHANGE:
      if (msg.LParam)
        ChildListChanging(reinterpret_cast<TControl*>(msg.WParam), true);
      else
        ChildListChanged(reinterpret_cast<TControl*>(msg.WParam), false);
      return true;
    case CM_CONTROLCHANGE:
      if (!msg.LParam)
        ChildListChanging(reinterpret_cast<TControl*>(msg.WParam), false);
      else
        ChildListChanged(reinterpret_cast<TControl*>(msg.WParam), true);
      return true;
    default: return false;
  }
}

// Translates the clipboard and undo messages, for edit controls only. The default operations
// decide by ClipboardCommands whether the layer gets to see them.
template <class Base, bool Edit>
bool TXcExtended<Base, Edit>::DispatchEdit(TMessage& msg) {
  switch (msg.Msg) {
    case WM_PASTE: PasteRequested(); break;
    case WM_COPY: CopyRequested(); break;
    case WM_CUT: CutRequested(); break;
    case WM_UNDO:
    case EM_UNDO: UndoRequested(); break;
    case WM_CLEAR: ClearRequested(); break;
    default: return false;
  }
  // Set for each handled command, whether it was carried out or refused. The sender cannot tell
  // the two apart by the result.
  msg.Result = 1;
  return true;
}
