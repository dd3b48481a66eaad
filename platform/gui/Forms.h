// Forms (top-level windows owned by the application's hidden window) and the
// screen: monitors, cursors, the active form and control, the forms list.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Controls.h"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
extern const TEnumInfo FormBorderStyleInfo;

using TBorderIcons = uint8_t;
constexpr TBorderIcons biSystemMenu = 0x01;
constexpr TBorderIcons biMinimize = 0x02;
constexpr TBorderIcons biMaximize = 0x04;
constexpr TBorderIcons biHelp = 0x08;

enum TFormStyle { fsNormal, fsStayOnTop };
// Which window owns a form's window (stays below it, keeps it above itself
// and takes it along when minimised): pmNone the application window (a tool
// window: the main form), pmAuto the form active when it shows, pmExplicit
// PopupParent.
enum TPopupMode { pmNone, pmAuto, pmExplicit };
extern const TEnumInfo PopupModeInfo;
// Where a form is put each time it shows.
enum TPosition { poDesigned, poScreenCenter, poMainFormCenter, poOwnerFormCenter };
extern const TEnumInfo PositionInfo;
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;
using TShortCutEvent = std::function<void(TWMKey& msg, bool& handled)>;

// Frame sizes that layout asks for again and again. Under Wine each reading
// of the system's metrics is a round trip to the window server (some 50 µs),
// and a start asks a few hundred times. They are kept until a form hears
// that the system's settings, display or theme changed.
// What the frame of a window of these styles adds round its client area (no
// menu bar), as AdjustWindowRectEx gives it for an empty rectangle.
TRect WindowFrameInsets(DWORD style, DWORD exStyle);
// The height of a small (tool window) caption, SM_CYSMCAPTION.
int SmallCaptionHeight();
void FrameMetricsChanged();

class TCustomForm : public TWinControl {
  LEXARO_CLASS(TCustomForm)

public:
  // A form built in code (there are no stored form descriptions).
  explicit TCustomForm(TComponent* owner);
  // A form on the stack only reaches OnDestroy here, after its derived
  // parts are gone; one made with new is freed whole (below).
  ~TCustomForm() override;
  // Every way of freeing a form made with new comes here first: delete
  // through any pointer type, Free, Release and its owner. OnDestroy runs
  // while the form is whole, then the destructors.
  void operator delete(TCustomForm* form, std::destroying_delete_t);

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle v);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons v);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle v);
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState v);
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool v) { FKeyPreview = v; }
  TPopupMode PopupMode() const { return FPopupMode; }
  void SetPopupMode(TPopupMode v);
  TCustomForm* PopupParent() const { return FPopupParent; }
  // Sets PopupMode to pmExplicit as well (null: back to pmNone).
  void SetPopupParent(TCustomForm* v);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition v) { FPosition = v; }
  // A window that only carries a floating piece of another form (a floating
  // dock frame) names that form: the frames it carries serve that form's
  // shortcut search, and keys typed in it look for shortcuts there.
  virtual TCustomForm* FloatingHost() const { return nullptr; }
  // A layered window: the pixels of TransparentColorValue let the windows
  // below show through, and with AlphaBlend the whole window is blended
  // with AlphaBlendValue (255 opaque).
  bool TransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(bool v);
  TColor TransparentColorValue() const { return FTransparentColorValue; }
  void SetTransparentColorValue(TColor v);
  bool AlphaBlend() const { return FAlphaBlend; }
  void SetAlphaBlend(bool v);
  uint8_t AlphaBlendValue() const { return FAlphaBlendValue; }
  void SetAlphaBlendValue(uint8_t v);
  // The form's own icon; while empty the window shows the application's.
  TIcon* Icon();

  // The control that has (or gets, when the form is activated) the focus.
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* control);
  // Called when a window control of this form receives the focus: moves
  // ActiveControl, sends CM_EXIT/CM_ENTER along the parent chains and
  // broadcasts CM_FOCUSCHANGED. False when an exit handler moved the focus
  // elsewhere.
  bool SetFocusedControl(TWinControl* control);
  // Whether the form's window is the active one.
  bool Active() const { return FActive; }

  void Show();
  // Shows the form without activating it: the focus stays where it is.
  void ShowNoActivate();
  void Hide();
  // Asks OnCloseQuery, then OnClose decides: hide (the default), free (a
  // deferred Release), minimise or nothing. A modal form sets mrCancel.
  void Close();
  // Frees the form once the messages now waiting have been handled.
  void Release();
  // Shows the form modally and runs the message pipeline until ModalResult
  // is set or the form closes; returns the result. A form already running
  // modally is brought to the front and mrNone returned; EInvalidOperation
  // for another visible form.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v) { FModalResult = v; }
  bool Modal() const { return FModal; }
  virtual bool CloseQuery();

  // The shortcut chain of this form for a key: OnShortCut, the handlers
  // added below, the action lists the form owns, then its pop-up menus.
  // True when something ran.
  virtual bool IsShortCut(TWMKey& msg);
  // Something else that takes shortcuts on behalf of this form (an action
  // list, a pop-up menu): consulted after OnShortCut, in order of adding.
  using TShortCutHandler = std::function<bool(TWMKey& msg)>;
  int AddShortCutHandler(TShortCutHandler handler);
  void RemoveShortCutHandler(int id);

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TShortCutEvent OnShortCut;

  // Before the window exists: the client area the system's frame for the
  // form's border style will leave, so that a client size set first holds.
  TRect ClientRect() const override;

protected:
  void Notification(TComponent* component, TOperation operation) override;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  // OnDestroy, while the whole form still exists.
  void BeforeDestruction() override;
  virtual void DoDestroy();
  void HandleMessage(TMessage& msg) override;
  virtual void Activate();
  virtual void Deactivate();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& action);
  // Handles Tab, arrows, Enter and Esc left by the focused control.
  virtual bool DialogKey(WORD key, TShiftState shift);

private:
  friend class TApplication;
  friend class TScreen;
  friend class TWinControl;
  void VisibleChanged();
  // The window that is to own this form's window now.
  HWND OwnerWindow() const;
  // Gives the window the owner it should have now.
  void UpdateOwner();
  void SetOwnerWindow(HWND owner);
  void ApplyPosition();
  void ApplyLayered();
  void ApplyIcon();
  void SetAppWindowStyle(bool on);
  // A control leaves the form: it can no longer be the active one.
  void ControlRemoved(TControl* control);
  void CloseModal();
  bool FCreated = false;
  bool FDestroyFired = false;
  HWND FSavedFocus = nullptr;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormStyle FFormStyle = fsNormal;
  TWindowState FWindowState = wsNormal;
  bool FKeyPreview = false;
  TPopupMode FPopupMode = pmNone;
  TCustomForm* FPopupParent = nullptr;
  HWND FModalOwner = nullptr;
  // The window that was active when this form last showed.
  HWND FShownFrom = nullptr;
  // When this form last showed and took the activation (tick count), and
  // whether it may still take the foreground back from the desktop window.
  DWORD FShownInFrontAt = 0;
  bool FMayTakeForegroundBack = false;
  TPosition FPosition = poDesigned;
  bool FTransparentColor = false;
  TColor FTransparentColorValue = 0;
  bool FAlphaBlend = false;
  uint8_t FAlphaBlendValue = 255;
  std::unique_ptr<TIcon> FIcon;
  bool FShowNoActivate = false;
  bool FEndSessionAsked = false;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  bool FActive = false;
  bool FModal = false;
  TModalResult FModalResult = mrNone;
  struct TShortCutEntry {
    int Id;
    TShortCutHandler Handler;
  };
  std::vector<TShortCutEntry> FShortCutHandlers;
  int FNextShortCutId = 1;
};

// Every modal run of the thread passes through one of these: a form's
// ShowModal, a message box, a system dialog, any loop that waits for an
// answer. Made when the run starts, it disables every other shown, enabled
// top-level window of the thread (forms, floating bars, kept windows such as
// the clipboard viewer); when it ends it gives back exactly those, activates
// the window that was active and puts the keys back in the window that had
// them. Hidden windows are left as they are. A window it holds disabled that
// shows while it lasts (by itself, modally from inside, or shown again with
// new content while still on the screen) is enabled: it is the window the
// user is to use now.
class TModalDisabledForms {
public:
  // except: the modal form itself. systemOwner: the owner given to a system
  // dialog or box, which the system disables while it runs and activates
  // when it closes; it is left to the system.
  explicit TModalDisabledForms(const TCustomForm* except, HWND systemOwner = nullptr);
  ~TModalDisabledForms();
  TModalDisabledForms(const TModalDisabledForms&) = delete;
  TModalDisabledForms& operator=(const TModalDisabledForms&) = delete;

  // Gives back what it disabled now, before the modal window hides.
  void EnableAgain();

  // A window is showing: enabled if a running modal run holds it disabled.
  static void Showing(HWND wnd);

  // Whether a modal run is on in this thread.
  static bool Running();

private:
  HWND FActive = nullptr;
  HWND FFocus = nullptr;
  std::vector<HWND> FDisabled;
};

class TForm : public TCustomForm {
  LEXARO_CLASS(TForm)

public:
  explicit TForm(TComponent* owner);
};

// One display monitor.
struct TMonitor {
  HMONITOR Handle = nullptr;
  int MonitorNum = 0;
  TRect BoundsRect;
  TRect WorkareaRect;
  bool Primary = false;
};

enum TMonitorDefaultTo { mdNearest, mdNull, mdPrimary };

class TScreen {
public:
  TScreen();
  ~TScreen();
  TScreen(const TScreen&) = delete;
  TScreen& operator=(const TScreen&) = delete;

  // LOGPIXELSY of the screen, read at start; tests may set another value.
  int PixelsPerInch() const;
  void SetPixelsPerInch(int v);

  TCursor Cursor() const { return FCursor; }
  // Other than crDefault: shown everywhere (crHourGlass during long work).
  void SetCursor(TCursor v);
  HCURSOR Cursors(TCursor index) const;
  void SetCursors(TCursor index, HCURSOR cursor);

  // The names of the screen's font families, sorted.
  const std::vector<std::string>& Fonts();
  TFont* HintFont();
  TFont* MenuFont();
  TFont* IconFont();

  int Width() const;
  int Height() const;
  TRect DesktopRect() const;
  TRect WorkAreaRect() const;
  int MonitorCount() const;
  TMonitor Monitors(int index) const;
  TMonitor MonitorFromPoint(TPoint p, TMonitorDefaultTo defaultTo = mdNearest) const;
  TMonitor MonitorFromRect(const TRect& r, TMonitorDefaultTo defaultTo = mdNearest) const;
  TMonitor MonitorFromWindow(HWND wnd, TMonitorDefaultTo defaultTo = mdNearest) const;

  TCustomForm* ActiveCustomForm() const { return FActiveCustomForm; }
  TForm* ActiveForm() const { return FActiveForm; }
  TWinControl* ActiveControl() const { return FActiveControl; }
  int CustomFormCount() const { return static_cast<int>(FCustomForms.size()); }
  TCustomForm* CustomForms(int index) const;
  int FormCount() const { return static_cast<int>(FForms.size()); }
  TForm* Forms(int index) const;
  TNotifyEvent OnActiveFormChange;
  TNotifyEvent OnActiveControlChange;

private:
  friend class TCustomForm;
  friend class TForm;
  friend class TApplication;
  void AddForm(TCustomForm* form);
  void RemoveForm(TCustomForm* form);
  void SetActiveForm(TCustomForm* form);
  void SetActiveControl(TWinControl* control);
  TCursor FCursor = crDefault;
  std::vector<std::pair<TCursor, HCURSOR>> FCursors;
  // The system's shared cursors, loaded once: every cursor change and every
  // mouse move over a control asks for one, and loading costs a call to the
  // system each time.
  mutable std::vector<std::pair<LPCWSTR, HCURSOR>> FSystemCursors;
  std::vector<std::string> FFonts;
  bool FFontsRead = false;
  std::unique_ptr<TFont> FHintFont, FMenuFont, FIconFont;
  std::vector<TCustomForm*> FCustomForms;
  std::vector<TForm*> FForms;
  TCustomForm* FActiveCustomForm = nullptr;
  TForm* FActiveForm = nullptr;
  TWinControl* FActiveControl = nullptr;
};
extern TScreen* const Screen;
