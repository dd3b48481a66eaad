/*
 * Replaces the table of theme functions with plain functions that hand out numbered handles, paint
 * predictable colours and count their calls. The functions carry no context of their own, so they
 * share their state through gFake, which the constructor creates and the destructor deletes.
 * ClassOf turns a handle back into its class name, and the open, close and draw counts are kept
 * under that name. Tests compare painted pixels with PartColor and EdgeColor, the same functions
 * the drawing uses.
 */
#include "tests/FakeVisualStyles.h"

#include <algorithm>
#include <vector>

#include "platform/gui/ThemeServices.h"

namespace {

// The state behind the table's plain functions: one fake at a time.
struct TFakeState {
  bool Active = false;
  std::vector<std::wstring> Classes; // handle n is class n - 1 ... opened as that class
  std::vector<bool> Live;            // per handle
  std::map<std::wstring, int> Opens, Closes;
  std::map<std::pair<std::wstring, int>, int> Draws;
};
TFakeState* gFake = nullptr;
// The table in force before the fake: handles it opened are closed by it.
const TUxThemeApi* gSystem = nullptr;

// Folds ASCII letters only, so "Button" and "BUTTON" count as one class. A null name becomes an
// empty one.
std::wstring Upper(const wchar_t* s) {
  std::wstring u = s ? s : L"";
  for (wchar_t& c : u)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return u;
}

// The class of a live handle; empty for anything this fake did not hand out.
std::wstring ClassOf(HTHEME theme) {
  // A handle is its index plus one, which keeps null free for "no theme": handle 3 is Classes[2].
  // Entries are never removed, so a closed handle's number is not given out again and is still
  // recognised as closed.
  auto n = reinterpret_cast<uintptr_t>(theme);
  if (!gFake || n == 0 || n > gFake->Classes.size() || !gFake->Live[n - 1]) return {};
  return gFake->Classes[n - 1];
}

BOOL WINAPI FakeIsThemeActive() { return gFake && gFake->Active; }
BOOL WINAPI FakeIsAppThemed() { return gFake && gFake->Active; }

HTHEME WINAPI FakeOpenThemeData(HWND, LPCWSTR classList) {
  if (!gFake || !gFake->Active) return nullptr;
  std::wstring name = Upper(classList);
  gFake->Classes.push_back(name);
  gFake->Live.push_back(true);
  ++gFake->Opens[name];
  return reinterpret_cast<HTHEME>(static_cast<uintptr_t>(gFake->Classes.size()));
}

HRESULT WINAPI FakeCloseThemeData(HTHEME theme) {
  std::wstring name = ClassOf(theme);
  // A handle not live here may have been opened through the earlier table before the fake took
  // over, so it is passed on to that table.
  if (name.empty()) return gSystem && gSystem->CloseThemeData ? gSystem->CloseThemeData(theme) : E_HANDLE;
  gFake->Live[reinterpret_cast<uintptr_t>(theme) - 1] = false;
  ++gFake->Closes[name];
  return S_OK;
}

HRESULT WINAPI FakeDrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip) {
  std::wstring name = ClassOf(theme);
  if (name.empty() || !rect) return E_HANDLE;
  RECT r = *rect;
  // An element wholly outside the clip succeeds without being painted or counted in Draws.
  if (clip && !IntersectRect(&r, rect, clip)) return S_OK;
  ++gFake->Draws[{name, part}];
  // The element's outline first, then its inside: where the outline lands
  // shows where the element was placed, also when the clip cuts it.
  int saved = SaveDC(dc);
  // The clip is narrowed to r while the fills below use the full rect, so a cut element shows no
  // outline along the cut. RestoreDC gives the caller its clip region back.
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  HBRUSH edge = CreateSolidBrush(static_cast<COLORREF>(TFakeVisualStyles::EdgeColor(name, part, state)));
  HBRUSH inside = CreateSolidBrush(static_cast<COLORREF>(TFakeVisualStyles::PartColor(name, part, state)));
  RECT whole = *rect, in{rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1};
  FillRect(dc, &whole, edge);
  FillRect(dc, &in, inside);
  RestoreDC(dc, saved);
  DeleteObject(edge);
  DeleteObject(inside);
  return S_OK;
}

HRESULT WINAPI FakeContentRect(HTHEME theme, HDC, int, int, LPCRECT bounds, LPRECT content) {
  // The content lies two pixels in from each side, one of them the outline: bounds 0, 0, 20, 20
  // give 2, 2, 18, 18.
  if (ClassOf(theme).empty() || !bounds || !content) return E_HANDLE;
  *content = {bounds->left + 2, bounds->top + 2, bounds->right - 2, bounds->bottom - 2};
  return S_OK;
}

HRESULT WINAPI FakePartSize(HTHEME theme, HDC, int, int, RECT*, THEMESIZE, SIZE* size) {
  if (ClassOf(theme).empty() || !size) return E_HANDLE;
  *size = {13, 13};
  return S_OK;
}

HRESULT WINAPI FakeGetThemeColor(HTHEME, int, int, int, COLORREF*) { return E_NOTIMPL; }

// The backgrounds are solid fills, so nothing behind them shows through.
BOOL WINAPI FakePartiallyTransparent(HTHEME, int, int) { return FALSE; }

} // namespace

TColor TFakeVisualStyles::PartColor(const std::wstring& className, int part, int state) {
  // Each channel falls in 30 to 229. Class "A", part 1, state 1 has h = 65, giving red (455 + 41)
  // % 200 + 30 = 126, green 5 + 17 + 59 + 30 = 111 and blue 9 + 83 + 30 = 122. The part does not
  // enter blue, nor the state red.
  unsigned h = 0;
  for (wchar_t c : className) h = h * 31 + static_cast<unsigned>(c);
  const unsigned r = (h * 7 + static_cast<unsigned>(part) * 41) % 200 + 30;
  const unsigned g = (h / 13 + static_cast<unsigned>(part) * 17 + static_cast<unsigned>(state) * 59) % 200 + 30;
  const unsigned b = (h / 7 + static_cast<unsigned>(state) * 83) % 200 + 30;
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

TColor TFakeVisualStyles::EdgeColor(const std::wstring& className, int part, int state) {
  // Flipping the top bit moves each channel by 128, so an outline always differs from its own
  // fill: red 126 becomes 254.
  return static_cast<TColor>(static_cast<unsigned>(PartColor(className, part, state)) ^ 0x808080u);
}

TFakeVisualStyles::TFakeVisualStyles() {
  gFake = new TFakeState;
  gFake->Active = true;
  FApi.Loaded = true;
  FApi.IsThemeActive = FakeIsThemeActive;
  FApi.IsAppThemed = FakeIsAppThemed;
  FApi.OpenThemeData = FakeOpenThemeData;
  FApi.CloseThemeData = FakeCloseThemeData;
  FApi.DrawThemeBackground = FakeDrawThemeBackground;
  FApi.GetThemeBackgroundContentRect = FakeContentRect;
  FApi.GetThemePartSize = FakePartSize;
  FApi.GetThemeColor = FakeGetThemeColor;
  FApi.IsThemeBackgroundPartiallyTransparent = FakePartiallyTransparent;
  // Must be taken before the override is made, while the earlier table is still the one in force.
  gSystem = &UxThemeApi();
  FOverride = new TUxThemeApiOverride(FApi);
  ThemeServices()->ApplyThemeChange();
}

TFakeVisualStyles::~TFakeVisualStyles() {
  // With Active off, a holder that reopens its data during this change gets null instead of a new
  // fake handle. gFake has to outlive both changes, because closing a fake handle looks it up
  // there.
  gFake->Active = false;
  ThemeServices()->ApplyThemeChange();
  delete FOverride;
  ThemeServices()->ApplyThemeChange();
  delete gFake;
  gFake = nullptr;
}

int TFakeVisualStyles::Opens(const std::wstring& className) const {
  // Names are stored in upper case and must be asked for that way. find is used because operator[]
  // would add a zero entry, which OpenedClasses would then report.
  auto it = gFake->Opens.find(className);
  return it == gFake->Opens.end() ? 0 : it->second;
}

int TFakeVisualStyles::Closes(const std::wstring& className) const {
  auto it = gFake->Closes.find(className);
  return it == gFake->Closes.end() ? 0 : it->second;
}

int TFakeVisualStyles::OpenNow() const { return static_cast<int>(std::count(gFake->Live.begin(), gFake->Live.end(), true)); }

std::map<std::wstring, int> TFakeVisualStyles::OpenedClasses() const { return gFake->Opens; }

int TFakeVisualStyles::Draws(const std::wstring& className, int part) const {
  auto it = gFake->Draws.find({className, part});
  return it == gFake->Draws.end() ? 0 : it->second;
}

void TFakeVisualStyles::BroadcastThemeChange() {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND wnd, LPARAM) -> BOOL {
        // Sent, not posted: each window has handled the change by the time the broadcast returns.
        SendMessageW(wnd, WM_THEMECHANGED, 0, 0);
        return TRUE;
      },
      0);
}
