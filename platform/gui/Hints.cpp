// The hint window and the application's hint manager: a pause after the
// mouse comes to rest on a control with a hint, CM_HINTSHOW to let the
// control shape the hint, the window, and its end after the hide pause or
// when the mouse leaves the cursor rectangle, clicks or types.
#include "platform/gui/Hints.h"

#include <algorithm>

#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/TextMeasure.h"
#include "platform/rtl/Unicode.h"

namespace {
constexpr UINT_PTR HintTimerId = 0x4C48; // on the application window
enum : int { htShow = 1, htHide = 2 };

// The whole text of the hint a control left in HintStr, given what it was
// handed (preset, and the same whole): a control that kept the preset, or
// added to its end (a toolbar its shortcut), keeps the preset whole.
std::wstring WidenedHint(const std::string& hint, const std::string& preset, const std::wstring& presetW) {
  if (hint == preset) return presetW;
  if (!preset.empty() && hint.starts_with(preset)) return presetW + AnsiToWide(hint.substr(preset.size()));
  return AnsiToWide(hint);
}

// The control whose hint applies: the first one up the parent chain with a
// hint text of its own.
TControl* HintSource(TControl* control) {
  for (TControl* c = control; c; c = c->Parent())
    if (!c->Hint().empty()) return c;
  return nullptr;
}

// How the tip lays out its text, and the air between its border and the
// text on every side: measured and drawn alike, so that the window made
// for the text shows all of it.
constexpr UINT HintTextFormat = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;
constexpr int HintTextMargin = 2;

// The border's width: the window has WS_BORDER.
int HintBorder() { return GetSystemMetrics(SM_CXBORDER); }

// The hint's text in dc, in the tip's font and in the face its letters
// need, at most maxWidth wide; drawn at (left, top) when draw.
SIZE HintText(HDC dc, HFONT font, const std::wstring& text, int maxWidth, bool draw, int left, int top) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  {
    const TTextFaceScope face(dc, text);
    const TTextLines lines(dc, text, std::max(maxWidth, 1), HintTextFormat);
    size = {lines.Width(), lines.Height()};
    if (draw) {
      const RECT r{left, top, left + size.cx, top + size.cy};
      lines.Draw(r);
    }
  }
  SelectObject(dc, old);
  return size;
}
} // namespace

// ---- THintWindow --------------------------------------------------------------

LEXARO_CLASS_IMPL(THintWindow, TCustomControl) {}

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  SetVisible(false);
  SetColor(Application->HintColor());
  SetFont(Screen->HintFont());
}

THintWindow::~THintWindow() = default;

THintWindow* NewHintWindow() { return new THintWindow(nullptr); }

void THintWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style = WS_POPUP | WS_BORDER;
  params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  params.WndParent = Application->Handle();
  params.ClassStyle |= CS_SAVEBITS;
}

TRect THintWindow::CalcHintRect(int maxWidth, const std::string& hint, void* data) {
  return CalcHintRectW(maxWidth, AnsiToWide(hint), data);
}

TRect THintWindow::CalcHintRectW(int maxWidth, const std::wstring& text, void*) {
  const int frame = HintBorder() + HintTextMargin;
  const SIZE size = HintText(MeasureDC(), Font()->Handle(), text, maxWidth - 2 * frame, false, 0, 0);
  return Rect(0, 0, size.cx + 2 * frame, size.cy + 2 * frame);
}

void THintWindow::ActivateHint(TRect r, const std::string& hint) { ActivateHintW(r, AnsiToWide(hint)); }

void THintWindow::ActivateHintW(TRect r, const std::wstring& hint) {
  SetTextW(hint);
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
  HWND wnd = Handle();
  SetVisible(true);
  SetWindowPos(wnd, HWND_TOPMOST, r.Left, r.Top, r.Width(), r.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
  FActive = true;
  Invalidate();
}

void THintWindow::ActivateHintData(TRect r, const std::string& hint, void*) { ActivateHint(r, hint); }

void THintWindow::ActivateHintDataW(TRect r, const std::wstring& hint, void*) { ActivateHintW(r, hint); }

bool THintWindow::IsHintMsg(const MSG& msg) {
  switch (msg.message) {
  case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
  case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN:
  case WM_NCMOUSEMOVE: case WM_ACTIVATE: case WM_ACTIVATEAPP: case WM_CANCELMODE: case WM_MOUSEWHEEL:
    return true;
  default:
    return msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST;
  }
}

void THintWindow::ReleaseHandle() {
  FActive = false;
  if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
  DestroyHandle();
}

void THintWindow::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  HDC dc = c->Handle();
  int mode = SetBkMode(dc, TRANSPARENT);
  COLORREF color = SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Font()->Color())));
  HintText(dc, Font()->Handle(), TextW(), r.Width() - 2 * HintTextMargin, true, r.Left + HintTextMargin,
           r.Top + HintTextMargin);
  SetTextColor(dc, color);
  SetBkMode(dc, mode);
}

void THintWindow::HandleMessage(TMessage& msg) {
  if (msg.Msg == WM_NCHITTEST) {
    msg.Result = HTTRANSPARENT; // the mouse goes through to what lies below
    return;
  }
  TCustomControl::HandleMessage(msg);
}

// ---- The application's hint manager --------------------------------------------

void TApplication::SetShowHint(bool v) {
  FShowHint = v;
  if (!v) CancelHint();
}

void TApplication::SetHintColor(TColor v) {
  FHintColor = v;
  if (FHintWindow) {
    FHintWindow->SetColor(v);
    FHintWindow->Invalidate();
  }
}

THintWindow* TApplication::HintWindowShown() const {
  return FHintWindow && FHintWindow->Active() ? FHintWindow.get() : nullptr;
}

void TApplication::StartHintTimer(int ms, int kind) {
  StopHintTimer();
  if (!Handle()) return;
  FHintTimerKind = kind;
  FHintTimer = SetTimer(Handle(), HintTimerId, static_cast<UINT>(std::max(ms, 1)), nullptr);
}

void TApplication::StopHintTimer() {
  if (FHintTimer && Handle()) KillTimer(Handle(), FHintTimer);
  FHintTimer = 0;
  FHintTimerKind = 0;
}

void TApplication::HideHint() {
  ++FHintHides;
  if (!FHintWindow) return;
  std::unique_ptr<THintWindow> window = std::move(FHintWindow);
  window->ReleaseHandle();
}

void TApplication::CancelHint() {
  HideHint();
  StopHintTimer();
  FHintControl = nullptr;
  FHintWatch.reset();
}

void TApplication::SetHintText(const std::wstring& hint) {
  if (hint == FHintW) return;
  FHintW = hint;
  FHint = WideToAnsi(hint);
  if (OnHint) OnHint(this);
}

void TApplication::SetHintControl(TControl* control) {
  FHintControl = control;
  FHintWatch = control ? std::make_unique<TControlWatch>(control) : nullptr;
  SetHintText(control ? GetLongHint(control->HintW()) : std::wstring());
}

// A control may name what lies under the mouse in its hint as the mouse
// moves inside it (a toolbar its buttons), after the move was seen here:
// the application's hint follows at the next idle moment.
void TApplication::FollowHintText() {
  if (!FHintMouseControl || !FHintMouseWatch || !FHintMouseWatch->Alive()) return;
  TControl* source = HintSource(FHintMouseControl);
  SetHintText(source ? GetLongHint(source->HintW()) : std::wstring());
}

void TApplication::HintMouseMessage(TControl* control, const TMessage& msg) {
  if (msg.Msg != WM_MOUSEMOVE) {
    bool ends = msg.Msg == WM_LBUTTONDOWN || msg.Msg == WM_RBUTTONDOWN || msg.Msg == WM_MBUTTONDOWN ||
                msg.Msg == WM_KEYDOWN || msg.Msg == WM_SYSKEYDOWN;
    if (ends && (FHintWindow || FHintTimer)) {
      HideHint();
      StopHintTimer();
    }
    return;
  }
  FHintCursorPos = control->ClientToScreen(PointFromLParam(msg.LParam));
  if (control != FHintMouseControl || !FHintMouseWatch || !FHintMouseWatch->Alive()) {
    FHintMouseControl = control;
    FHintMouseWatch = std::make_unique<TControlWatch>(control);
  }
  TControl* source = HintSource(control);
  bool shown = HintWindowShown() != nullptr;
  if (source && source == FHintControl && FHintWatch && FHintWatch->Alive()) {
    // Still over the same control: a hint goes once the mouse leaves its
    // cursor rectangle, and is asked for again after the pause.
    if (shown) {
      TPoint p = source->ScreenToClient(FHintCursorPos);
      if (!FHintCursorRect.Contains(p)) {
        HideHint();
        StartHintTimer(FHintShortPause, htShow);
      }
    }
    FollowHintText();
    return;
  }
  HideHint();
  SetHintControl(source);
  if (!source || !FShowHint || !source->ShowHint()) {
    StopHintTimer();
    return;
  }
  int pause = shown ? FHintShortPause : FHintPause;
  TControlWatch alive(source);
  source->Perform(CM_HINTSHOWPAUSE, shown, reinterpret_cast<LPARAM>(&pause));
  if (!alive.Alive()) return;
  StartHintTimer(pause, htShow);
}

void TApplication::ActivateHint(TPoint cursorPos) {
  TControl* c = FindDragTarget(cursorPos, true);
  TControl* source = HintSource(c);
  HideHint();
  StopHintTimer();
  SetHintControl(source);
  if (source) ShowHintFor(source, cursorPos);
}

void TApplication::HintTimerExpired() {
  int kind = FHintTimerKind;
  StopHintTimer();
  if (kind == htHide) {
    HideHint(); // the control stays current: no new hint until the mouse moves to another
    return;
  }
  if (kind == htShow && FHintControl && FHintWatch && FHintWatch->Alive()) ShowHintFor(FHintControl, FHintCursorPos);
}

void TApplication::ShowHintFor(TControl* control, TPoint cursorPos) {
  THintInfo info;
  info.HintControl = control;
  info.HintWindowClass = HintWindowClass;
  info.HintPos = {cursorPos.X, cursorPos.Y + GetSystemMetrics(SM_CYCURSOR) * 2 / 3};
  info.HintMaxWidth = Screen->Width();
  info.HintColor = FHintColor;
  info.CursorRect = control->ClientRect();
  info.CursorPos = control->ScreenToClient(cursorPos);
  info.HideTimeout = FHintHidePause;
  info.HintStr = GetShortHint(control->Hint());
  info.HintStrW = GetShortHint(control->HintW());
  const std::string preset = info.HintStr;
  const std::wstring presetW = info.HintStrW;
  TControlWatch alive(control);
  if (control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) != 0 || !alive.Alive()) return;
  const std::wstring hint = info.HintStrW != presetW ? info.HintStrW : WidenedHint(info.HintStr, preset, presetW);
  if (hint.empty()) return;
  // A hint the code page holds goes through the 8-bit calls a hint window
  // class may shape it with.
  const std::string narrow = info.HintStrW != presetW ? WideToAnsi(hint) : info.HintStr;
  const bool whole = AnsiToWide(narrow) == hint;
  FHintCursorRect = info.CursorRect;
  THintWindowClass make = info.HintWindowClass ? info.HintWindowClass : NewHintWindow;
  std::unique_ptr<THintWindow> window(make());
  if (!window) return;
  window->SetColor(info.HintColor);
  TRect r = whole ? window->CalcHintRect(info.HintMaxWidth, narrow, info.HintData)
                  : window->CalcHintRectW(info.HintMaxWidth, hint, info.HintData);
  r.Offset(info.HintPos.X, info.HintPos.Y);
  // Kept on the monitor of the cursor.
  TRect work = Screen->MonitorFromPoint(cursorPos).WorkareaRect;
  if (!work.IsEmpty()) {
    if (r.Right > work.Right) r.Offset(work.Right - r.Right, 0);
    if (r.Left < work.Left) r.Offset(work.Left - r.Left, 0);
    if (r.Bottom > work.Bottom) r.Offset(0, cursorPos.Y - r.Height() - 2 - r.Top);
    if (r.Top < work.Top) r.Offset(0, work.Top - r.Top);
  }
  // The messages of its showing may ask for the hint to hide: the window is
  // ours until it has shown, so that it is not freed while its own code runs,
  // and ends then instead of becoming the hint shown.
  const int hides = FHintHides;
  if (whole)
    window->ActivateHintData(r, narrow, info.HintData);
  else
    window->ActivateHintDataW(r, hint, info.HintData);
  if (FHintHides != hides) {
    window->ReleaseHandle();
    return;
  }
  FHintWindow = std::move(window);
  if (info.HideTimeout > 0) StartHintTimer(info.HideTimeout, htHide);
}
