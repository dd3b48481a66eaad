// Controls: windows and their state, the parent tree, alignment, focus and
// painting. The messages a control gets run through ControlMessages.cpp.
#include "platform/gui/Controls.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <tuple>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/ControlsInternal.h"
#include "platform/gui/Drag.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/UtilityWindow.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"

const TEnumInfo AlignInfo{"TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}};

namespace ControlsInternal {

// The control whose window CreateWindowExW is making on this thread: the
// window procedure attaches it at the first message, before WM_NCCREATE.
thread_local TWinControl* CreatingControl = nullptr;

// The control under the mouse (for CM_MOUSEENTER/LEAVE) and the graphic
// control holding the mouse while a button is down.
TControl* MouseControl = nullptr;
TControl* CaptureControl = nullptr;

// A system-class control whose window CreateWindowExW is making, with the
// id it asked for: the window is not attached to it until the call returns,
// but a fixed owner-draw list is measured from inside that call.
thread_local TWinControl* CreatingSystemControl = nullptr;
thread_local UINT CreatingSystemControlId = 0;
thread_local bool ControlWindowNext = false;

// The window whose WM_NCDESTROY this thread is handling: the system drops
// its properties and user data with it, so its control need not take them
// back, two calls to the window server for every window of a freed form.
thread_local HWND EndingWnd = nullptr;

// A child window is shown and hidden with its parent by the system, so its
// own style follows only its Visible: a form shown or hidden moves none of
// its children's windows. A window of its own shows as the control does.
void ShowWindowAsControl(TWinControl* w) {
  HWND wnd = w->Handle();
  LONG_PTR style = GetWindowLongPtrW(wnd, GWL_STYLE);
  bool show = (style & WS_CHILD) ? w->Visible() : w->Showing();
  if (((style & WS_VISIBLE) != 0) == show) return;
  SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void PaintOnCanvas(TControlCanvas& canvas, HDC dc, const std::function<void()>& paint) {
  canvas.Lock();
  canvas.FreeHandle();
  canvas.SetHandle(dc);
  try {
    paint();
  } catch (...) {
    canvas.SetHandle(nullptr);
    canvas.Unlock();
    throw;
  }
  canvas.SetHandle(nullptr);
  canvas.Unlock();
}

} // namespace ControlsInternal

using namespace ControlsInternal;

namespace {

const wchar_t ControlProp[] = L"Lexaro.Control";

// Canvases that got a device context of their own outside painting; they
// give it back on idle and when their control goes.
std::vector<TControlCanvas*>& CanvasesWithDC() {
  // Never freed: controls destroyed during static destruction still use it.
  static auto* list = new std::vector<TControlCanvas*>;
  return *list;
}

// The window class a control's window is made of: one registration per
// name and class style, cursor and background. The first combination
// registered under a name keeps the plain name; others get a numbered one,
// so that a control asking for another style (a shadow that follows the
// theme) gets it instead of the style of the first window made. Empty when
// registering failed.
std::wstring RegisteredClassName(const std::wstring& name, const TCreateParams& p) {
  struct TKey {
    std::wstring Name;
    UINT Style;
    HCURSOR Cursor;
    HBRUSH Background;
    bool operator<(const TKey& o) const {
      return std::tie(Name, Style, Cursor, Background) < std::tie(o.Name, o.Style, o.Cursor, o.Background);
    }
  };
  static std::map<TKey, std::wstring> registered;
  static std::map<std::wstring, int> variants;
  // The system's arrow is shared and never freed: asked for once, not for every window.
  static const HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  HCURSOR cursor = p.DefaultCursor ? p.DefaultCursor : arrow;
  TKey key{name, p.ClassStyle, cursor, p.Background};
  if (auto it = registered.find(key); it != registered.end()) return it->second;
  int n = variants[name]++;
  std::wstring className = n == 0 ? name : name + L"." + std::to_wstring(n);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = p.ClassStyle;
  wc.lpfnWndProc = ControlWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = cursor;
  wc.hbrBackground = p.Background;
  wc.hIcon = p.Icon;
  // The small icon is the same one, drawn smaller, as a form gives its window
  // for both sizes: without it the system makes a small copy at every
  // registration, which under Wine cost each form's first window 1.5-2.5 ms.
  wc.hIconSm = p.Icon;
  wc.lpszClassName = className.c_str();
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return {};
  registered[key] = className;
  return className;
}

// Windows of controls that have no parent for now keep living here, so that
// taking a control out of one parent and putting it into another keeps its
// window and everything in it.
HWND ParkingWindow() {
  // No handler: every message goes to the default procedure.
  return UtilityWindows::Shared("parking", nullptr).Handle();
}

// A control id no other child of parent has: parents tell their children's
// notifications apart by it (an owner-draw list is measured before its
// window is known to anyone). Ids start above the dialog commands' ids.
bool ChildIdTaken(HWND parent, UINT id, HWND self) {
  if (!parent) return false;
  // A new window is no child yet: the system finds the id among the
  // children in one look, where a walk asks it once for every sibling.
  if (!self) return GetDlgItem(parent, static_cast<int>(id)) != nullptr;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (c != self && static_cast<UINT>(GetDlgCtrlID(c)) == id) return true;
  return false;
}

// One counter for the process: threads that make children of one parent at
// once are handed different candidates, which a counter per thread would
// not do.
std::atomic<UINT> NextChildId{0};

UINT FreeChildId(HWND parent, HWND self) {
  constexpr UINT first = 100, last = 0xFFFF;
  for (UINT tries = 0; tries <= last - first; ++tries) {
    UINT id = first + NextChildId.fetch_add(1, std::memory_order_relaxed) % (last - first + 1);
    if (!ChildIdTaken(parent, id, self)) return id;
  }
  return 0;
}

// Canvases holding a device context of a window in control's tree give it
// back before that window goes.
void FreeCanvasesWithin(const TControl* control) {
  for (TControlCanvas* c : std::vector<TControlCanvas*>(CanvasesWithDC()))
    for (const TControl* p = c->Control(); p; p = p->Parent())
      if (p == control) {
        c->FreeHandle();
        break;
      }
}

} // namespace

// The last window of this thread FindControl found a control for: a parent
// passes a child's notifications in runs (a tree asking for thousands of
// item texts), and asking the system for the window's property each time
// is a round trip to it.
thread_local HWND FoundWnd = nullptr;
thread_local TWinControl* FoundControl = nullptr;

TWinControl* FindControl(HWND wnd) {
  if (!wnd) return nullptr;
  if (wnd == FoundWnd) return FoundControl;
  DWORD pid = 0;
  DWORD thread = GetWindowThreadProcessId(wnd, &pid);
  if (pid != GetCurrentProcessId()) return nullptr;
  // A window still running our procedure holds its control in its user
  // data too, read without asking the window server; the property is for
  // windows subclassed again by others.
  TWinControl* control = nullptr;
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(wnd, GWLP_WNDPROC)) == &ControlWindowProc)
    control = reinterpret_cast<TWinControl*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (!control) control = static_cast<TWinControl*>(GetPropW(wnd, ControlProp));
  if (control && thread == GetCurrentThreadId()) FoundWnd = wnd, FoundControl = control;
  return control;
}

TControl* FindDragTarget(TPoint screenPos, bool allowDisabled) {
  HWND wnd = WindowFromPoint(POINT{screenPos.X, screenPos.Y});
  TWinControl* w = nullptr;
  for (; wnd && !(w = FindControl(wnd)); wnd = GetParent(wnd)) {
  }
  if (!w) return nullptr;
  TControl* c = w->ControlAtPos(w->ScreenToClient(screenPos), allowDisabled);
  return c ? c : w;
}

TCustomForm* GetParentForm(const TControl* control) {
  const TControl* top = control;
  while (top && top->Parent()) top = top->Parent();
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(top));
}

// ---- TControlWatch ---------------------------------------------------------------

TControlWatch::TControlWatch(const TControl* control) {
  if (control) FToken = control->FAliveToken;
}

// ---- TControlCanvas ----------------------------------------------------------------

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::SetControl(TControl* control) {
  if (FControl == control) return;
  FreeHandle();
  FControl = control;
}

void TControlCanvas::CreateHandle() {
  if (!FControl) return;
  auto* win = dynamic_cast<TWinControl*>(FControl);
  TWinControl* owner = win ? win : FControl->Parent();
  if (!owner) return;
  HWND wnd = owner->Handle();
  HDC dc = GetDCEx(wnd, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (!dc) return;
  if (!win) {
    SetViewportOrgEx(dc, FControl->Left(), FControl->Top(), nullptr);
    IntersectClipRect(dc, 0, 0, FControl->Width(), FControl->Height());
  }
  FOwnDC = dc;
  FOwnWnd = wnd;
  CanvasesWithDC().push_back(this);
  SetHandle(dc);
}

void TControlCanvas::FreeHandle() {
  if (!FOwnDC) return;
  Lock();
  SetHandle(nullptr);
  ReleaseDC(FOwnWnd, FOwnDC);
  FOwnDC = nullptr;
  FOwnWnd = nullptr;
  Unlock();
  std::erase(CanvasesWithDC(), this);
}

void FreeControlCanvasDCs() {
  std::vector<TControlCanvas*> list = CanvasesWithDC();
  for (TControlCanvas* c : list)
    if (c->LockCount() == 0) c->FreeHandle();
}

// ---- TControl -------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TControl, TComponent) {
  props.Integer("Left", &TControl::Left, &TControl::SetLeft);
  props.Integer("Top", &TControl::Top, &TControl::SetTop);
  props.Integer("Width", &TControl::Width, &TControl::SetWidth);
  props.Integer("Height", &TControl::Height, &TControl::SetHeight);
  props.Boolean("Visible", &TControl::Visible, &TControl::SetVisible);
  props.Boolean("Enabled", &TControl::Enabled, &TControl::SetEnabled);
  props.Enum("Align", AlignInfo, &TControl::Align, &TControl::SetAlign);
  props.String("Caption", &TControl::Caption, &TControl::SetCaption);
  props.String("Hint", &TControl::Hint, &TControl::SetHint);
  props.Boolean("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
  props.Integer("Color", &TControl::Color, &TControl::SetColor);
  // A font taken from the parent is the parent's to store. Its own font's
  // values come first: reading one ends the inheritance, so ParentFont,
  // stored when off, is read after them.
  props.Object("Font", &TControl::Font, &TControl::SetFont).Stored([](const TControl& c) { return !c.ParentFont(); });
  props.Boolean("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(1);
  props.Enum("DragMode", DragModeInfo, &TControl::DragMode, &TControl::SetDragMode);
  props.Enum("DragKind", DragKindInfo, &TControl::DragKind, &TControl::SetDragKind);
}

TControl::TControl(TComponent* owner) : TComponent(owner) {
  WindowProc = [this](TMessage& m) { WndProc(m); };
}

TControl::~TControl() {
  DragControlDestroyed(this);
  if (MouseControl == this) MouseControl = nullptr;
  if (CaptureControl == this) CaptureControl = nullptr;
  if (FParent) FParent->RemoveControl(this);
  FAliveToken.reset();
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (FParent == parent) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  for (TWinControl* p = parent; p; p = p->Parent())
    if (p == this) throw EInvalidOperation("A control cannot be placed inside itself");
  if (FParent) FParent->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (FAutoSize && !FAdjustingSize) {
    int w = width, h = height;
    FAdjustingSize = true;
    bool sized = false;
    try {
      sized = CanAutoSize(w, h);
    } catch (...) {
      FAdjustingSize = false;
      throw;
    }
    FAdjustingSize = false;
    // The sides its alignment stretches stay the parent's.
    if (sized && FAlign != alTop && FAlign != alBottom && FAlign != alClient) width = w;
    if (sized && FAlign != alLeft && FAlign != alRight && FAlign != alClient) height = h;
  }
  ApplyConstraints(width, height);
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) {
    if (!FAnchoring) UpdateAnchorRules();
    return;
  }
  // The old place of a graphic control: what it gives up belongs to no
  // control any more, so the parent erases it whatever the control's own
  // style (an opaque label that shrank left its old text there).
  if (!dynamic_cast<TWinControl*>(this) && FParent && FParent->HandleAllocated() && FVisible) {
    RECT old{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
    InvalidateRect(FParent->Handle(), &old, TRUE);
  }
  bool resized = width != FWidth || height != FHeight;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  if (!FAnchoring) UpdateAnchorRules();
  BoundsChanged();
  if (resized) Resize();
}

void TControl::BoundsChanged() {
  Invalidate();
  if (FParent && FAlign != alNone) FParent->Realign();
  if (FParent) FParent->ControlBoundsChanged(this);
}

TRect TControl::ClientRect() const { return Rect(0, 0, FWidth, FHeight); }

void TControl::SetClientWidth(int v) { SetWidth(FWidth - ClientWidth() + v); }
void TControl::SetClientHeight(int v) { SetHeight(FHeight - ClientHeight() + v); }

TPoint TControl::ClientOrigin() const {
  if (!FParent) return {FLeft, FTop};
  TPoint p = FParent->ClientOrigin();
  return {p.X + FLeft, p.Y + FTop};
}

TPoint TControl::ClientToScreen(TPoint p) const {
  TPoint o = ClientOrigin();
  return {p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) const {
  TPoint o = ClientOrigin();
  return {p.X - o.X, p.Y - o.Y};
}

void TControl::SetVisible(bool v) {
  if (FVisible == v) return;
  VisibleChanging();
  // A control going out of sight marks its place while it can: once hidden,
  // Invalidate leaves it alone.
  if (!v) Invalidate();
  FVisible = v;
  Perform(CM_VISIBLECHANGED, v);
  if (FParent && FAlign != alNone) FParent->Realign();
  if (FParent) FParent->ControlBoundsChanged(this);
}

void TControl::Show() { SetVisible(true); }
void TControl::Hide() { SetVisible(false); }

bool TControl::Showing() const { return FVisible && FParent && FParent->Showing(); }

void TControl::SetEnabled(bool v) {
  if (FEnabled == v) return;
  FEnabled = v;
  Perform(CM_ENABLEDCHANGED);
}

void TControl::SetAlign(TAlign v) {
  if (FAlign == v) return;
  FAlign = v;
  if (FParent) FParent->Realign();
}

std::wstring TControl::TextW() const {
  auto* self = const_cast<TControl*>(this);
  LRESULT n = self->Perform(WM_GETTEXTLENGTH);
  if (n <= 0) return {};
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  LRESULT got = self->Perform(WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, n)));
  return s;
}

std::string TControl::Text() const { return WideToAnsi(TextW()); }

void TControl::SetTextW(const std::wstring& v) {
  if (TextW() == v) return;
  FText = v;
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(v.c_str()));
  TextChanged();
}

void TControl::SetText(const std::string& v) { SetTextW(AnsiToWide(v)); }

void TControl::TextChanged() { Perform(CM_TEXTCHANGED); }

TColor TControl::Color() const { return FParentColor && FParent ? FParent->Color() : FColor; }

void TControl::SetColor(TColor v) {
  if (!FParentColor && FColor == v) return;
  FColor = v;
  FParentColor = false;
  Perform(CM_COLORCHANGED);
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->NotifyControls(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentColor(bool v) {
  if (FParentColor == v) return;
  if (!v) FColor = Color();
  FParentColor = v;
  Perform(CM_PARENTCOLORCHANGED);
}

TFont* TControl::Font() const {
  if (!FFont) {
    FFont = std::make_unique<TFont>();
    if (FParentFont && FParent) FFont->Assign(*FParent->Font());
    auto* self = const_cast<TControl*>(this);
    FFont->OnChange = [self](TObject*) {
      self->FParentFont = false;
      self->Perform(CM_FONTCHANGED);
      if (auto* w = dynamic_cast<TWinControl*>(self)) w->NotifyControls(CM_PARENTFONTCHANGED);
    };
  }
  return FFont.get();
}

void TControl::SetFont(const TFont* v) {
  if (v) Font()->Assign(*v);
}

void TControl::SetParentFont(bool v) {
  if (FParentFont == v) return;
  FParentFont = v;
  if (v) Perform(CM_PARENTFONTCHANGED);
}

std::wstring TControl::HintW() const { return KeptWide(FHintW, FHint); }

void TControl::SetHintW(const std::wstring& v) {
  FHintW = v;
  FHint = WideToAnsi(v);
}

void TControl::SetShowHint(bool v) {
  FParentShowHint = false;
  if (FShowHint == v) return;
  FShowHint = v;
  Perform(CM_SHOWHINTCHANGED);
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->NotifyControls(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool v) {
  if (FParentShowHint == v) return;
  FParentShowHint = v;
  if (v) Perform(CM_PARENTSHOWHINTCHANGED);
}

TBiDiMode TControl::BiDiMode() const { return FParentBiDiMode && FParent ? FParent->BiDiMode() : FBiDiMode; }

void TControl::SetBiDiMode(TBiDiMode v) {
  if (!FParentBiDiMode && FBiDiMode == v) return;
  TBiDiMode old = BiDiMode();
  FBiDiMode = v;
  FParentBiDiMode = false;
  if (old == v) return;
  Perform(CM_BIDIMODECHANGED);
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->NotifyControls(CM_PARENTBIDIMODECHANGED);
}

void TControl::SetParentBiDiMode(bool v) {
  if (FParentBiDiMode == v) return;
  if (!v) {
    FBiDiMode = BiDiMode();
    FParentBiDiMode = false;
    return;
  }
  TBiDiMode old = BiDiMode();
  FParentBiDiMode = true;
  if (BiDiMode() == old) return;
  Perform(CM_BIDIMODECHANGED);
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->NotifyControls(CM_PARENTBIDIMODECHANGED);
}

void TControl::SetPopupMenu(TPopupMenu* v) {
  if (FPopupMenu == v) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = v;
  if (v) v->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetCursor(TCursor v) {
  if (FCursor == v) return;
  FCursor = v;
  Perform(CM_CURSORCHANGED);
}

void TControl::Invalidate() {
  if (!FParent || !FParent->HandleAllocated() || !FVisible) return;
  RECT r{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
  InvalidateRect(FParent->Handle(), &r, !(FControlStyle & csOpaque));
}

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::BringToFront() {
  if (!FParent) return;
  auto& list = FParent->FControls;
  std::erase(list, this);
  list.push_back(this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
    SetWindowPos(w->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Invalidate();
}

void TControl::SendToBack() {
  if (!FParent) return;
  auto& list = FParent->FControls;
  std::erase(list, this);
  list.insert(list.begin(), this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
    SetWindowPos(w->Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Invalidate();
}

void TControl::NotifyParent(UINT msg) {
  if (FParent) FParent->Perform(msg, 0, reinterpret_cast<LPARAM>(this));
}

// ---- TGraphicControl ----------------------------------------------------------------

LEXARO_CLASS_IMPL(TGraphicControl, TControl) {}

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
}

TGraphicControl::~TGraphicControl() = default;

TCanvas* TGraphicControl::Canvas() const { return FCanvas.get(); }

// ---- TWinControl -----------------------------------------------------------------------

LEXARO_CLASS_IMPL(TWinControl, TControl) {
  props.Boolean("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  FDestroying = true;
  // The form forgets us (and what we hold) before the focus leaves our
  // window, so that no exit event runs on a half-destroyed control.
  if (TCustomForm* form = GetParentForm(this); form && form != static_cast<TControl*>(this)) form->ControlRemoved(this);
  // Our window goes first and takes its children's along in one call, as
  // the system frees a tree of windows: each child window freed on its own
  // would be hidden and its parent repainted first. The children are still
  // whole while their windows end.
  if (FHandle) {
    FreeCanvasesWithin(this);
    HWND wnd = FHandle;
    DestroyWindow(wnd);
    if (FHandle) WindowGone(); // the window belonged to another thread or was already half gone
  }
  DestroyChildren();
  if (FBrush) DeleteObject(FBrush);
}

void TWinControl::DestroyChildren() {
  while (!FControls.empty()) delete FControls.back(); // each leaves the list as it goes
}

HWND TWinControl::Handle() {
  HandleNeeded();
  return FHandle;
}

void TWinControl::HandleNeeded() {
  if (FHandle) return;
  // A tree whose windows are going (or gone, its controls still to be
  // freed) makes none again.
  for (const TWinControl* w = this; w; w = w->FParent)
    if (w->FDestroying || (w->ControlState() & csDestroyingHandle)) return;
  if (FParent) FParent->HandleNeeded(); // which creates ours too
  if (!FHandle) CreateHandle();
}

void TWinControl::CreateParams(TCreateParams& params) {
  params.Caption = FText;
  params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (ControlStyle() & csAcceptsControls) params.Style |= WS_CLIPCHILDREN;
  if (Visible()) params.Style |= WS_VISIBLE;
  if (!Enabled()) params.Style |= WS_DISABLED;
  if (FTabStop) params.Style |= WS_TABSTOP;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  if (Parent())
    params.WndParent = Parent()->Handle();
  else
    params.WndParent = FParentWindow;
  params.WinClassName = AnsiToWide(ClassName());
}

void TWinControl::CreateSubClass(TCreateParams& params, const wchar_t* className) {
  params.WinClassName = className;
  params.SystemClass = true;
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  CreateWnd();
  for (TControl* c : std::vector<TControl*>(FControls)) {
    auto* w = dynamic_cast<TWinControl*>(c);
    if (!w) continue;
    if (w->FHandle) {
      w->MoveHandleTo(FHandle);
      w->UpdateShowing();
    } else {
      w->CreateHandle();
    }
  }
  // The client area now comes from the window (inside its border): that is
  // no resize the anchored children should follow.
  for (TControl* c : FControls) c->UpdateAnchorRules();
  Realign();
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  if ((p.Style & WS_CHILD) && !p.WndParent)
    throw EInvalidOperation("Control '%s' has no parent window", {Name().empty() ? std::string(ClassName()) : Name()});
  if (!p.SystemClass) {
    p.WinClassName = RegisteredClassName(p.WinClassName, p);
    if (p.WinClassName.empty()) throw EOSError("Cannot register the window class of %s", {std::string(ClassName())});
  }
  SetControlState(ControlState() | csCreating);
  try {
    CreateWindowHandle(p);
  } catch (...) {
    SetControlState(ControlState() & ~csCreating);
    throw;
  }
  SetControlState(ControlState() & ~csCreating);
  if (!FHandle)
    throw EOSError("Error creating window of %s (error %d)",
                   {std::string(ClassName()), static_cast<int64_t>(GetLastError())});
  if (FFont || !ParentFont() || Parent()) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
  FShowing = IsWindowVisible(FHandle) != FALSE;
}

void TWinControl::CreateWindowHandle(const TCreateParams& p) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  UINT id = (p.Style & WS_CHILD) ? FreeChildId(p.WndParent, nullptr) : 0;
  auto* menu = reinterpret_cast<HMENU>(static_cast<uintptr_t>(id));
  if (p.SystemClass) {
    TWinControl* savedSystem = CreatingSystemControl;
    UINT savedId = CreatingSystemControlId;
    CreatingSystemControl = this;
    CreatingSystemControlId = id;
    ControlWindowNext = true;
    HWND wnd = CreateWindowExW(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y, p.Width,
                               p.Height, p.WndParent, menu, inst, p.Param);
    ControlWindowNext = false;
    CreatingSystemControl = savedSystem;
    CreatingSystemControlId = savedId;
    if (!wnd) return;
    // Subclassed through the window procedure itself rather than the
    // comctl32 subclass chain: its default procedure only works from inside
    // its own callback, and Perform must reach the system class from anywhere.
    AttachHandle(wnd);
    FSystemClass = true;
    FDefWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWindowProc)));
    return;
  }
  TWinControl* saved = CreatingControl;
  CreatingControl = this;
  HWND wnd = CreateWindowExW(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y, p.Width,
                             p.Height, p.WndParent, menu, inst, p.Param);
  CreatingControl = saved;
  if (!wnd && FHandle) WindowGone(); // WM_NCCREATE/WM_CREATE refused
}

void TWinControl::AttachHandle(HWND wnd) {
  FHandle = wnd;
  SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (FoundWnd == wnd) FoundWnd = nullptr;
  SetPropW(wnd, ControlProp, this);
}

void TWinControl::AdoptWindow(HWND wnd, WNDPROC proc) {
  ReleaseWindow(proc);
  if (!wnd) return;
  FHandle = wnd;
  FSystemClass = true;
  FDefWndProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

void TWinControl::ReleaseWindow(WNDPROC proc) {
  if (!FHandle) return;
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(FHandle, GWLP_WNDPROC)) == proc)
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDefWndProc));
  FHandle = nullptr;
  FDefWndProc = nullptr;
  FSystemClass = false;
}

void TWinControl::WindowGone() {
  if (!FHandle) return;
  if (FoundWnd == FHandle) FoundWnd = nullptr;
  if (FHandle != EndingWnd) {
    RemovePropW(FHandle, ControlProp);
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
  }
  FHandle = nullptr;
  FShowing = false;
  FDefWndProc = nullptr;
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  for (TControl* c : std::vector<TControl*>(FControls))
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  DestroyWnd();
}

void TWinControl::DestroyWnd() {
  // WM_DESTROY keeps the text in the object.
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  SetControlState(ControlState() | csDestroyingHandle);
  FreeCanvasesWithin(this);
  HWND wnd = FHandle;
  DestroyWindow(wnd);
  if (FHandle) WindowGone();
  SetControlState(ControlState() & ~csDestroyingHandle);
}

void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  bool focused = Focused();
  SetControlState(ControlState() | csRecreating);
  DestroyHandle();
  SetControlState(ControlState() & ~csRecreating);
  HandleNeeded();
  if (focused && FHandle) ::SetFocus(FHandle);
}

void TWinControl::SetParentWindow(HWND parent) {
  if (FParentWindow == parent) return;
  FParentWindow = parent;
  if (FHandle && !Parent()) MoveHandleTo(parent ? parent : ParkingWindow());
}

void TWinControl::MoveHandleTo(HWND parentWnd) {
  if (!FHandle) return;
  ::SetParent(FHandle, parentWnd);
  // The id it had may be a new sibling's.
  if ((GetWindowLongPtrW(FHandle, GWL_STYLE) & WS_CHILD) &&
      ChildIdTaken(parentWnd, static_cast<UINT>(GetDlgCtrlID(FHandle)), FHandle)) {
      SetWindowLongPtrW(FHandle, GWLP_ID, static_cast<LONG_PTR>(FreeChildId(parentWnd, FHandle)));
  }
  ApplyBounds();
}

void TWinControl::ApplyBounds() {
  if (!FHandle) return;
  SetWindowPos(FHandle, nullptr, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::SetParent(TWinControl* parent) { TControl::SetParent(parent); }

void TWinControl::InsertControl(TControl* control) {
  if (!control || control->FParent == this) return;
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(control), 1);
  control->FParent = this;
  FControls.push_back(control);
  if (auto* w = dynamic_cast<TWinControl*>(control)) FTabList.push_back(w);
  if (control->FParentFont && control->FFont) control->Perform(CM_PARENTFONTCHANGED);
  if (control->FParentShowHint) control->FShowHint = ShowHint();
  if (auto* w = dynamic_cast<TWinControl*>(control); w && w->FParentCtl3D) w->FCtl3D = Ctl3D();
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    if (FHandle) {
      if (w->FHandle)
        w->MoveHandleTo(FHandle);
      else
        w->CreateHandle();
    }
    if (w->FHandle) w->UpdateShowing();
  } else {
    control->Invalidate();
  }
  if (control->Align() != alNone) Realign();
  control->UpdateAnchorRules();
  ControlBoundsChanged(control);
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), 1);
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(FControls.begin(), FControls.end(), control);
  if (it == FControls.end()) return;
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), 0);
  if (TCustomForm* form = GetParentForm(this)) form->ControlRemoved(control);
  // A control still whole keeps its window, parked until its next parent.
  if (auto* w = dynamic_cast<TWinControl*>(control); w && w->FHandle && !w->FDestroying)
    w->MoveHandleTo(w->FParentWindow ? w->FParentWindow : ParkingWindow());
  else if (!FDestroying) // a parent on its way out is not painted again
    control->Invalidate();
  it = std::find(FControls.begin(), FControls.end(), control);
  if (it != FControls.end()) FControls.erase(it);
  std::erase(FTabList, control);
  control->FParent = nullptr;
  if (auto* w = dynamic_cast<TWinControl*>(control); w && w->FHandle && !w->FDestroying) w->UpdateShowing();
  if (control->Align() != alNone) Realign();
  if (!FDestroying) ControlBoundsChanged(control);
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(control), 0);
}

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) throw EListError("List index out of bounds (%d)", {index});
  return FControls[static_cast<size_t>(index)];
}

bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls) const {
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible() || (!allowDisabled && !c->Enabled())) continue;
    if (!allowWinControls && dynamic_cast<TWinControl*>(c)) continue;
    if (!c->BoundsRect().Contains(p)) continue;
    if (c->Perform(CM_HITTEST, 0, PointToLParam({p.X - c->Left(), p.Y - c->Top()})) != 0) return c;
  }
  return nullptr;
}

void TWinControl::Broadcast(TMessage& msg) {
  for (TControl* c : std::vector<TControl*>(FControls)) {
    if (std::find(FControls.begin(), FControls.end(), c) == FControls.end()) continue; // freed meanwhile
    c->WindowProc(msg);
    if (msg.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT msg) {
  TMessage m{msg, 0, 0, 0};
  for (TControl* c : std::vector<TControl*>(FControls)) {
    if (std::find(FControls.begin(), FControls.end(), c) == FControls.end()) continue;
    m.Result = 0;
    c->WindowProc(m);
  }
}

void TWinControl::RelayToControls(const TMessage& msg) {
  for (TControl* c : std::vector<TControl*>(FControls)) {
    if (std::find(FControls.begin(), FControls.end(), c) == FControls.end()) continue;
    c->Perform(msg.Msg, msg.WParam, msg.LParam);
  }
}

void TWinControl::DisableAlign() { ++FAlignLevel; }

void TWinControl::EnableAlign() {
  if (FAlignLevel > 0 && --FAlignLevel == 0 && (ControlState() & csAlignmentNeeded)) Realign();
}

void TWinControl::FlipChildren(bool allLevels) {
  if (FControls.empty()) return;
  DisableAlign();
  try {
    const int width = ClientWidth();
    std::vector<TControl*> children(FControls);
    for (TControl* c : children) {
      if (c->Align() == alLeft)
        c->SetAlign(alRight);
      else if (c->Align() == alRight)
        c->SetAlign(alLeft);
      const TAnchors sides = c->Anchors() & (akLeft | akRight);
      if (sides == akLeft || sides == akRight) c->SetAnchors((c->Anchors() & ~(akLeft | akRight)) | (sides ^ (akLeft | akRight)));
      c->SetBounds(width - c->Left() - c->Width(), c->Top(), c->Width(), c->Height());
    }
    if (allLevels)
      for (TControl* c : children)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && ContainsControl(w)) w->FlipChildren(true);
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
}

void TWinControl::Realign() {
  if (FAlignLevel > 0) {
    SetControlState(ControlState() | csAlignmentNeeded);
    return;
  }
  SetControlState(ControlState() & ~csAlignmentNeeded);
  DoAlign();
}

void TWinControl::DoAlign() {
  if (FAligning) return;
  FAligning = true;
  try {
    TRect r = ClientRect();
    AlignControls(nullptr, r);
  } catch (...) {
    FAligning = false;
    throw;
  }
  FAligning = false;
}

void TWinControl::AlignControls(TControl*, TRect& r) {
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* c : std::vector<TControl*>(FControls)) {
      if (c->Align() != a || !c->Visible()) continue;
      switch (a) {
      case alTop:
        c->SetBounds(r.Left, r.Top, r.Width(), c->Height());
        r.Top += c->Height();
        break;
      case alBottom:
        c->SetBounds(r.Left, r.Bottom - c->Height(), r.Width(), c->Height());
        r.Bottom -= c->Height();
        break;
      case alLeft:
        c->SetBounds(r.Left, r.Top, c->Width(), r.Height());
        r.Left += c->Width();
        break;
      case alRight:
        c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), r.Height());
        r.Right -= c->Width();
        break;
      case alClient:
        c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        break;
      default:
        break;
      }
    }
  }
  for (TControl* c : std::vector<TControl*>(FControls))
    if (c->Align() == alNone) c->AnchorToParent();
}

TRect TWinControl::ClientRect() const {
  if (FHandle) {
    RECT r{};
    GetClientRect(FHandle, &r);
    return Rect(r.left, r.top, r.right, r.bottom);
  }
  TRect frame = NonClientFrame();
  return Rect(0, 0, std::max(0, Width() - frame.Left - frame.Right), std::max(0, Height() - frame.Top - frame.Bottom));
}

TPoint TWinControl::ClientOrigin() const {
  if (FHandle) {
    POINT p{0, 0};
    ::ClientToScreen(FHandle, &p);
    return {p.x, p.y};
  }
  return TControl::ClientOrigin();
}

bool TWinControl::Showing() const { return FShowing; }

bool TWinControl::ComputeShowing() const {
  if (!FHandle || !Visible()) return false;
  if (Parent()) return Parent()->Showing();
  if (!(GetWindowLongPtrW(FHandle, GWL_STYLE) & WS_CHILD)) return true; // a top-level window of its own
  return FParentWindow && IsWindowVisible(FParentWindow); // parked windows show nothing
}

void TWinControl::UpdateShowing() {
  bool showing = ComputeShowing();
  if (showing != FShowing) {
    FShowing = showing;
    TControlWatch alive(this);
    // The window is shown or hidden here, so that a control can do it its
    // own way (an animated pop-up).
    Perform(CM_SHOWINGCHANGED);
    if (!alive.Alive()) return;
  } else if (!showing && FHandle && (GetWindowLongPtrW(FHandle, GWL_STYLE) & WS_CHILD) &&
             Visible() != ((GetWindowLongPtrW(FHandle, GWL_STYLE) & WS_VISIBLE) != 0)) {
    // Hidden or shown while its parent shows nothing: the window comes up
    // with the parent exactly when the control is visible (a scroll bar a
    // hidden page laid out for stayed away when the page showed).
    ShowWindowAsControl(this);
  }
  for (TControl* c : std::vector<TControl*>(FControls))
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FHandle && ContainsControl(w)) w->UpdateShowing();
}

void TWinControl::SetBounds(int left, int top, int width, int height) { TControl::SetBounds(left, top, width, height); }

void TWinControl::BoundsChanged() {
  if (FHandle && !FSettingBoundsFromWindow) ApplyBounds();
  if (Parent() && Align() != alNone) Parent()->Realign();
  Realign();
  if (Parent()) Parent()->ControlBoundsChanged(this);
}

void TWinControl::SetEnabled(bool v) { TControl::SetEnabled(v); }

void TWinControl::TextChanged() { TControl::TextChanged(); }

void TWinControl::SetTabStop(bool v) {
  if (FTabStop == v) return;
  FTabStop = v;
  if (FHandle) {
    LONG_PTR style = GetWindowLongPtrW(FHandle, GWL_STYLE);
    SetWindowLongPtrW(FHandle, GWL_STYLE, v ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP)));
  }
  Perform(CM_TABSTOPCHANGED);
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto& list = Parent()->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int v) {
  if (!Parent()) return;
  auto& list = Parent()->FTabList;
  if (list.empty()) return;
  v = std::clamp(v, 0, static_cast<int>(list.size()) - 1);
  std::erase(list, this);
  list.insert(list.begin() + v, this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
  for (TWinControl* w : FTabList) {
    list.push_back(w);
    w->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  auto it = std::find(list.begin(), list.end(), current);
  size_t n = list.size();
  size_t start = it == list.end() ? (goForward ? n - 1 : 0) : static_cast<size_t>(it - list.begin());
  for (size_t step = 1; step <= n; ++step) {
    size_t i = goForward ? (start + step) % n : (start + n - step) % n;
    TWinControl* c = list[i];
    if (c == current) break;
    if (checkTabStop && !c->TabStop()) continue;
    if (checkParent && c->Parent() != this) continue;
    if (c->CanFocus()) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop);
  if (next) next->SetFocus();
}

bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  ::SetFocus(Handle());
}

bool TWinControl::Focused() const { return FHandle && GetFocus() == FHandle; }

void TWinControl::UpdateBoundsFromWindow() {
  if (!FHandle) return;
  RECT r{};
  GetWindowRect(FHandle, &r);
  HWND parent = GetParent(FHandle);
  if (parent && (GetWindowLongPtrW(FHandle, GWL_STYLE) & WS_CHILD)) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  if (r.left == Left() && r.top == Top() && r.right - r.left == Width() && r.bottom - r.top == Height()) return;
  FSettingBoundsFromWindow = true;
  try {
    TControl::SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  } catch (...) {
    FSettingBoundsFromWindow = false;
    throw;
  }
  FSettingBoundsFromWindow = false;
}

HBRUSH TWinControl::BackgroundBrush() {
  if (!FBrush) FBrush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(Color())));
  return FBrush;
}

void TWinControl::Invalidate() {
  if (FHandle) InvalidateRect(FHandle, nullptr, !(ControlStyle() & csOpaque));
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::EraseBackground(HDC dc) {
  if (ParentBackground() && PaintParentBackground(dc, ClientRect())) return;
  RECT r{};
  TRect c = ClientRect();
  r = {c.Left, c.Top, c.Right, c.Bottom};
  FillRect(dc, &r, BackgroundBrush());
}

void TWinControl::PaintHandler(HDC dc) {
  PaintWindow(dc);
  PaintControls(dc);
}

void TWinControl::PaintWindow(HDC dc) {
  (void)dc; // a plain window control has nothing of its own to paint
}

void TWinControl::PaintControls(HDC dc, TControl* first) {
  // A copy: a control's Paint may reorder, add or free its siblings.
  std::vector<TControl*> list(FControls);
  auto it = list.begin();
  if (first) {
    it = std::find(list.begin(), list.end(), first);
    if (it == list.end()) it = list.begin();
  }
  for (; it != list.end(); ++it) {
    TControl* c = *it;
    if (std::find(FControls.begin(), FControls.end(), c) == FControls.end()) continue; // gone meanwhile
    if (dynamic_cast<TWinControl*>(c) || !c->Visible()) continue;
    RECT clip{};
    RECT bounds{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()};
    if (GetClipBox(dc, &clip) != NULLREGION && !IntersectRect(&clip, &clip, &bounds)) continue;
    int saved = SaveDC(dc);
    POINT org{};
    OffsetViewportOrgEx(dc, c->Left(), c->Top(), &org);
    IntersectClipRect(dc, 0, 0, c->Width(), c->Height());
    try {
      c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc));
    } catch (...) {
      RestoreDC(dc, saved);
      throw;
    }
    RestoreDC(dc, saved);
  }
}

void TWinControl::PaintTo(HDC dc, int x, int y) {
  HandleNeeded();
  int saved = SaveDC(dc);
  POINT org{};
  OffsetViewportOrgEx(dc, x, y, &org);
  TRect r = ClientRect();
  IntersectClipRect(dc, 0, 0, r.Width(), r.Height());
  try {
    SetControlState(ControlState() | csPaintCopy);
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc));
    Perform(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    SetControlState(ControlState() & ~csPaintCopy);
    for (TControl* c : FControls) {
      auto* w = dynamic_cast<TWinControl*>(c);
      if (!w || !w->Visible()) continue;
      // A child's client area starts inside its border, as on the screen:
      // its frame first, then its client where the frame leaves it.
      HWND child = w->Handle();
      RECT window{};
      POINT client{0, 0};
      GetWindowRect(child, &window);
      ::ClientToScreen(child, &client);
      int dx = client.x - window.left, dy = client.y - window.top;
      if (dx || dy) {
        int frame = SaveDC(dc);
        OffsetViewportOrgEx(dc, w->Left(), w->Top(), nullptr);
        IntersectClipRect(dc, 0, 0, w->Width(), w->Height());
        SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT);
        RestoreDC(dc, frame);
      }
      w->PaintTo(dc, w->Left() + dx, w->Top() + dy);
    }
  } catch (...) {
    SetControlState(ControlState() & ~csPaintCopy);
    RestoreDC(dc, saved);
    throw;
  }
  RestoreDC(dc, saved);
}

// ---- TCustomControl ----------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCustomControl, TWinControl) {}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
}

TCustomControl::~TCustomControl() { FCanvas->FreeHandle(); }

TCanvas* TCustomControl::Canvas() const { return FCanvas.get(); }

void TCustomControl::PaintWindow(HDC dc) {
  PaintOnCanvas(*FCanvas, dc, [this] { Paint(); });
}

// ---- TPaintBuffer ---------------------------------------------------------------------------

namespace {

// The off-screen bitmap a thread's paints share, grown to the largest
// rectangle painted: making a bitmap of a window's size for every paint
// cost more under Wine than drawing a notes page into it (fresh memory,
// faulted in page by page).
struct TKeptPaintBitmap {
  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  int Width = 0, Height = 0, Bits = 0;
  bool InUse = false;
  ~TKeptPaintBitmap() { Free(); }
  void Free() {
    if (DC) SelectObject(DC, Old);
    if (Bitmap) DeleteObject(Bitmap);
    if (DC) DeleteDC(DC);
    DC = nullptr;
    Bitmap = nullptr;
    Width = Height = Bits = 0;
  }
};
thread_local TKeptPaintBitmap GKeptPaintBitmap;

} // namespace

TPaintBuffer::TPaintBuffer(HDC target, const TRect& r, TStart start) : FTarget(target), FRect(r) {
  const int width = std::max(1, r.Width()), height = std::max(1, r.Height());
  TKeptPaintBitmap& kept = GKeptPaintBitmap;
  // A paint within a paint, or one into anything but a window (a memory
  // context's bitmap or a printer sets its own format), gets a bitmap of its own.
  if (!kept.InUse && WindowFromDC(target)) {
    const int bits = DisplayBitsPerPixel();
    if (!kept.DC || kept.Bits != bits || kept.Width < width || kept.Height < height) {
      // Grown to hold this rectangle and every one before it on the same display.
      const bool same = kept.DC && kept.Bits == bits;
      const int keptWidth = same ? std::max(kept.Width, width) : width;
      const int keptHeight = same ? std::max(kept.Height, height) : height;
      kept.Free();
      kept.DC = CreateCompatibleDC(target);
      kept.Bitmap = kept.DC ? CreateCompatibleBitmap(target, keptWidth, keptHeight) : nullptr;
      if (!kept.Bitmap) {
        kept.Free();
      } else {
        kept.Old = SelectObject(kept.DC, kept.Bitmap);
        kept.Width = keptWidth;
        kept.Height = keptHeight;
        kept.Bits = bits;
      }
    }
    if (kept.DC) {
      kept.InUse = true;
      FKept = true;
      FDC = kept.DC;
      FSaved = SaveDC(FDC);
      // What a fresh bitmap would hold: a paint that leaves a part undrawn
      // shows black there, not what the last paint left (a Bible page's
      // worth of black costs a third of a millisecond under Wine).
      if (start == Black) PatBlt(FDC, 0, 0, width, height, BLACKNESS);
      // Its clip box is the rectangle, as a bitmap of that size would give.
      IntersectClipRect(FDC, 0, 0, width, height);
      SetWindowOrgEx(FDC, r.Left, r.Top, nullptr);
      return;
    }
  }
  FDC = CreateCompatibleDC(target);
  FBitmap = CreateCompatibleBitmap(target, width, height);
  if (!FDC || !FBitmap) {
    if (FBitmap) DeleteObject(FBitmap);
    if (FDC) DeleteDC(FDC);
    throw EOutOfResources("Out of system resources");
  }
  FOld = SelectObject(FDC, FBitmap);
  SetWindowOrgEx(FDC, r.Left, r.Top, nullptr);
}

TPaintBuffer::~TPaintBuffer() {
  if (FKept) {
    // The context goes back as the next paint expects it: no font, pen,
    // brush, clip or origin of this one's left in it.
    RestoreDC(FDC, FSaved);
    GKeptPaintBitmap.InUse = false;
    return;
  }
  SelectObject(FDC, FOld);
  DeleteObject(FBitmap);
  DeleteDC(FDC);
}

void TPaintBuffer::Flush() {
  BitBlt(FTarget, FRect.Left, FRect.Top, FRect.Width(), FRect.Height(), FDC, FRect.Left, FRect.Top, SRCCOPY);
}
