// Theme services over the uxtheme table of SystemApi, and the classic helpers.
#include "platform/gui/ThemeServices.h"

#include <algorithm>

#include "platform/gui/StdCtrls.h"
#include "platform/gui/SystemApi.h"
#include "platform/gui/UtilityWindow.h"

namespace {

RECT ToRECT(const TRect& r) {
  return {r.Left, r.Top, r.Right, r.Bottom};
}
TRect ToTRect(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

} // namespace

// The theme functions are bound at run time, so each pointer is tested before it is called; the
// order of the && chain matters. Both system answers must be true: styles on for the desktop, and
// this program themed.
bool VisualStylesActive() {
  const TUxThemeApi& ux = UxThemeApi();
  return ux.Loaded && ux.IsThemeActive && ux.IsAppThemed && ux.IsThemeActive() && ux.IsAppThemed();
}

TThemeServices::TThemeServices() {
  FEnabled = VisualStylesActive();
  // The callback holds a bare this, so the window must not outlive the services; the destructor
  // deletes it, and copying the class is disabled.
  FWindow = new TUtilityWindow([this](TMessage& msg) {
    if (msg.Msg == WM_THEMECHANGED) ApplyThemeChange();
  });
}

// Style data is opened against the hidden window's handle, so it is closed while that window still
// exists.
TThemeServices::~TThemeServices() {
  CloseAll();
  delete FWindow;
}

HWND TThemeServices::Handle() const { return FWindow ? FWindow->Handle() : nullptr; }

bool TThemeServices::ThemesAvailable() const { return UxThemeApi().Loaded; }

const wchar_t* TThemeServices::ClassName(TThemedElement element) {
  // Indexed by TThemedElement, so the names must stay in the enum's order: teEdit is 2 and gives
  // EDIT. A new element needs its name at the same place, or later classes open the wrong data.
  static const wchar_t* const names[teElementCount] = {
      L"BUTTON", L"COMBOBOX", L"EDIT",    L"EXPLORERBAR", L"HEADER",  L"LISTVIEW", L"MENU",
      L"PAGE",   L"PROGRESS", L"REBAR",   L"SCROLLBAR",   L"SPIN",    L"STATUS",   L"TAB",
      L"TOOLBAR", L"TOOLTIP", L"TRACKBAR", L"TREEVIEW",   L"WINDOW"};
  return element >= 0 && element < teElementCount ? names[element] : L"";
}

// The handle stays owned by the services: callers must neither close it nor keep it past a theme
// change. A failed open leaves the slot null, so the next call tries again.
HTHEME TThemeServices::Theme(TThemedElement element) {
  if (!FEnabled || element < 0 || element >= teElementCount) return nullptr;
  // A reference, so that the handle opened below lands in the cache itself.
  HTHEME& slot = FThemes[static_cast<size_t>(element)];
  const TUxThemeApi& ux = UxThemeApi();
  if (!slot && ux.OpenThemeData) slot = ux.OpenThemeData(Handle(), ClassName(element));
  return slot;
}

int TThemeServices::OpenThemeCount() const {
  return static_cast<int>(std::count_if(FThemes.begin(), FThemes.end(), [](HTHEME h) { return h != nullptr; }));
}

// Each slot is set to null, which makes Theme open the class afresh on its next use.
void TThemeServices::CloseAll() {
  const TUxThemeApi& ux = UxThemeApi();
  for (HTHEME& h : FThemes) {
    if (h && ux.CloseThemeData) ux.CloseThemeData(h);
    h = nullptr;
  }
}

// The order matters: old handles go first and FEnabled is read again before anyone is told, so a
// listener that calls Theme gets data of the new style.
void TThemeServices::ApplyThemeChange() {
  CloseAll();
  FEnabled = VisualStylesActive();
  // A copy: a listener may come or go while the others are told.
  auto listeners = FListeners;
  // Because the copy is walked, a listener removed during this round is still called, and one
  // added waits for the next change.
  for (auto& [key, listener] : listeners) listener();
  if (OnThemeChange) OnThemeChange(nullptr);
}

// The first listener gets key 1, the next 2. Removal does not lower the counter, so an old key
// does not come to name a newer listener.
int TThemeServices::AddChangeListener(std::function<void()> listener) {
  FListeners.emplace_back(FNextListenerKey, std::move(listener));
  return FNextListenerKey++;
}

// An unknown key, or one already removed, leaves the list as it is.
void TThemeServices::RemoveChangeListener(int key) {
  std::erase_if(FListeners, [key](const auto& entry) { return entry.first == key; });
}

// False also covers a class without style data and a failed system call, so the caller can paint
// the classic way instead.
bool TThemeServices::DrawElement(HDC dc, const TThemedElementDetails& details, const TRect& r, const TRect* clip) {
  HTHEME theme = Theme(details.Element);
  const TUxThemeApi& ux = UxThemeApi();
  if (!theme || !ux.DrawThemeBackground) return false;
  RECT rect = ToRECT(r), clipRect = clip ? ToRECT(*clip) : RECT{};
  return SUCCEEDED(ux.DrawThemeBackground(theme, dc, details.Part, details.State, &rect, clip ? &clipRect : nullptr));
}

bool TThemeServices::DrawText(HDC dc, const TThemedElementDetails& details, const std::wstring& text, const TRect& r,
                              DWORD flags) {
  HTHEME theme = Theme(details.Element);
  const TUxThemeApi& ux = UxThemeApi();
  if (!theme || !ux.DrawThemeText) return false;
  RECT rect = ToRECT(r);
  return SUCCEEDED(ux.DrawThemeText(theme, dc, details.Part, details.State, text.c_str(), static_cast<int>(text.size()),
                                    flags, 0, &rect));
}

bool TThemeServices::DrawEdge(HDC dc, const TThemedElementDetails& details, const TRect& r, UINT edge, UINT flags,
                              TRect* content) {
  HTHEME theme = Theme(details.Element);
  const TUxThemeApi& ux = UxThemeApi();
  if (!theme || !ux.DrawThemeEdge) return false;
  RECT rect = ToRECT(r), inside{};
  bool ok = SUCCEEDED(ux.DrawThemeEdge(theme, dc, details.Part, details.State, &rect, edge, flags, &inside));
  // On failure the caller's content rectangle keeps its old value.
  if (ok && content) *content = ToTRect(inside);
  return ok;
}

TRect TThemeServices::ContentRect(HDC dc, const TThemedElementDetails& details, const TRect& r) {
  HTHEME theme = Theme(details.Element);
  const TUxThemeApi& ux = UxThemeApi();
  RECT bounds = ToRECT(r), content = bounds;
  if (theme && ux.GetThemeBackgroundContentRect &&
      SUCCEEDED(ux.GetThemeBackgroundContentRect(theme, dc, details.Part, details.State, &bounds, &content)))
    return ToTRect(content);
  return r;
}

// A failure answers 0 x 0, which a caller cannot tell from a part whose size really is zero.
TSize TThemeServices::PartSize(HDC dc, const TThemedElementDetails& details, THEMESIZE kind) {
  HTHEME theme = Theme(details.Element);
  const TUxThemeApi& ux = UxThemeApi();
  SIZE size{};
  if (theme && ux.GetThemePartSize &&
      SUCCEEDED(ux.GetThemePartSize(theme, dc, details.Part, details.State, nullptr, kind, &size)))
    return {size.cx, size.cy};
  return {0, 0};
}

bool TThemeServices::HasTransparentParts(const TThemedElementDetails& details) {
  HTHEME theme = Theme(details.Element);
  const TUxThemeApi& ux = UxThemeApi();
  return theme && ux.IsThemeBackgroundPartiallyTransparent &&
         ux.IsThemeBackgroundPartiallyTransparent(theme, details.Part, details.State);
}

// This call takes no style data handle, so FEnabled is checked directly and no class is opened.
bool TThemeServices::DrawParentBackground(HWND wnd, HDC dc, const TRect* r) {
  const TUxThemeApi& ux = UxThemeApi();
  if (!FEnabled || !ux.DrawThemeParentBackground) return false;
  RECT rect = r ? ToRECT(*r) : RECT{};
  return SUCCEEDED(ux.DrawThemeParentBackground(wnd, dc, r ? &rect : nullptr));
}

// Failure answers clNone rather than the initial 0, since 0 is a valid colour, black.
TColor TThemeServices::ColorOf(const TThemedElementDetails& details, int property) {
  HTHEME theme = Theme(details.Element);
  const TUxThemeApi& ux = UxThemeApi();
  COLORREF color = 0;
  if (theme && ux.GetThemeColor && SUCCEEDED(ux.GetThemeColor(theme, details.Part, details.State, property, &color)))
    return static_cast<TColor>(color);
  return clNone;
}

// The first call also creates the hidden window, whose messages go to the thread that made it;
// that thread must therefore be the one running the message loop.
TThemeServices* ThemeServices() {
  static TThemeServices services;
  return &services;
}

// ---- classic helpers ----------------------------------------------------------

TRect DrawButtonFace(TCanvas& canvas, const TRect& client, int bevelWidth, bool isRounded, bool isDown, bool isFocused) {
  TRect r = client;
  canvas.Pen()->SetWidth(1);
  if (isFocused) {
    canvas.Brush()->SetColor(clBlack);
    canvas.FrameRect(r);
    if (isRounded) {
      // Rounded: the frame's four corner pixels are left out.
      for (TPoint p : {TPoint{r.Left, r.Top}, TPoint{r.Right - 1, r.Top}, TPoint{r.Left, r.Bottom - 1},
                       TPoint{r.Right - 1, r.Bottom - 1}})
        canvas.SetPixels(p.X, p.Y, clBtnFace);
    }
    // Steps inside the focus frame, so that the fill and the edge below do not paint over it.
    r.Inflate(-1, -1);
  }
  canvas.Brush()->SetColor(clBtnFace);
  canvas.FillRect(r);
  if (isDown) {
    canvas.Brush()->SetColor(clBtnShadow);
    canvas.FrameRect(r);
    r.Inflate(-1, -1);
    // Moves the content with the pressed face. A client of (0, 0, 75, 25) without focus shrinks to
    // (1, 1, 74, 24) and answers (2, 2, 75, 25): same size, one pixel right and down.
    return {r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
  }
  // Outer line: highlight top-left, dark shadow bottom-right; then the
  // inner lines: face colour top-left, shadow bottom-right.
  Frame3D(canvas, r, clBtnHighlight, cl3DDkShadow, 1);
  for (int i = 1; i < std::max(bevelWidth, 1) + 1; ++i) Frame3D(canvas, r, clBtnFace, clBtnShadow, 1);
  return r;
}

void DrawCanvasEdge(TCanvas& canvas, TRect& rect, UINT edge, UINT flags) { DrawClassicEdge(canvas.Handle(), rect, edge, flags); }

void DrawCanvasFrameControl(TCanvas& canvas, const TRect& rect, UINT kind, UINT state) {
  DrawClassicFrameControl(canvas.Handle(), rect, kind, state);
}

void DrawClassicEdge(HDC dc, TRect& rect, UINT edge, UINT flags) {
  RECT r = ToRECT(rect);
  ::DrawEdge(dc, &r, edge, flags);
  // Without BF_ADJUST the caller's rectangle stays untouched.
  if (flags & BF_ADJUST) rect = ToTRect(r);
}

void DrawClassicFrameControl(HDC dc, const TRect& rect, UINT kind, UINT state) {
  // The system call wants a RECT it may write to; the local copy keeps rect constant.
  RECT r = ToRECT(rect);
  ::DrawFrameControl(dc, &r, kind, state);
}
