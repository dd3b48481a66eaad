/*
 * Holds the theme that painting code uses and passes theme switches and system changes on to
 * registered controls. Creating the nexus acquires the theme and subscribes to system notices;
 * both kinds of change then go out through Broadcast in numbered steps, after which bars that were
 * not reached are arranged directly. The free functions below ask controls by message for their
 * view type or colour, and fill backgrounds from the answers. Listeners are held as plain
 * pointers, so a control has to be removed before it is destroyed.
 */
#include "themes/CbxNexus.h"

#include <algorithm>
#include <memory>

#include "commandbars/CbDock.h"
#include "commandbars/CbItem.h"
#include "platform/gui/Controls.h"
#include "platform/gui/PageControls.h"
#include "platform/gui/ThemeServices.h"
#include "themes/CbxDraw.h"

#include <vssym32.h>

TCbxTheme* CurrentTheme = nullptr;

namespace {
std::unique_ptr<TCbxNexus> gNexus;
}

TCbxNexus::TCbxNexus(const std::string& themeName) {
  // The theme is acquired before the nexus subscribes: if this throws, the destructor will not
  // run, and no listener is left registered for a half-built object.
  CurrentTheme = AcquireTheme(themeName);
  AddSysChangeListener(this);
}

TCbxNexus::~TCbxNexus() {
  RemoveSysChangeListener(this);
  if (CurrentTheme) {
    // An exception must not leave a destructor, so a failing release is swallowed and the pointer
    // is still cleared.
    try {
      ReleaseTheme(CurrentTheme);
    } catch (...) {
    }
    CurrentTheme = nullptr;
  }
}

// Null and repeated controls are ignored, so a control hears each message once and a single
// removal is enough.
void TCbxNexus::AddListener(TWinControl* control) {
  if (control && std::find(FListeners.begin(), FListeners.end(), control) == FListeners.end())
    FListeners.push_back(control);
}

void TCbxNexus::RemoveListener(TWinControl* control) {
  auto it = std::find(FListeners.begin(), FListeners.end(), control);
  if (it != FListeners.end()) FListeners.erase(it);
}

void TCbxNexus::SelectTheme(const std::string& name) {
  if (!IsThemeRegistered(name)) return;
  // The new theme first: should it fail to build, the old one stays current
  // and every control keeps painting.
  TCbxTheme* next = AcquireTheme(name);
  TCbxTheme* old = CurrentTheme;
  // The switch comes before the release, so CurrentTheme does not point at a theme already given
  // back.
  CurrentTheme = next;
  if (old) ReleaseTheme(old);
  // Each step reaches the listeners before the next one starts. The last argument is 1 for a theme
  // switch and 0 for a relayed system change, which lets a listener tell them apart.
  Broadcast(CM_CBXTHEMECHANGE, 1, 1);
  Broadcast(CM_CBXTHEMECHANGE, 2, 1);
  Broadcast(CM_CBXTHEMECHANGE, 3, 1);
  RearrangeUnlistenedBars();
}

bool TCbxNexus::IsListener(TWinControl* control) const {
  return control && std::find(FListeners.begin(), FListeners.end(), control) != FListeners.end();
}

namespace {

// The command bars among the thread's windows, top-level ones (floating
// frames) and their children.
struct TBarSearch {
  std::vector<TCbCustomDockableWindow*> Bars;
  static void Visit(HWND wnd, LPARAM data) {
    if (auto* bar = dynamic_cast<TCbCustomDockableWindow*>(FindControl(wnd)))
      reinterpret_cast<TBarSearch*>(data)->Bars.push_back(bar);
  }
  static BOOL CALLBACK Child(HWND wnd, LPARAM data) {
    Visit(wnd, data);
    return TRUE;
  }
  static BOOL CALLBACK Top(HWND wnd, LPARAM data) {
    Visit(wnd, data);
    // EnumChildWindows also descends into children of children, so bars nested in docks or panels
    // are found. Returning TRUE keeps the enumeration going.
    EnumChildWindows(wnd, Child, data);
    return TRUE;
  }
};

} // namespace

// Works in two stages: the bars are gathered and filtered first and arranged only after the
// enumeration has ended, so whatever Arrange does to windows cannot disturb it. Only windows of
// the calling thread are searched.
void TCbxNexus::RearrangeUnlistenedBars() {
  TBarSearch search;
  EnumThreadWindows(GetCurrentThreadId(), TBarSearch::Top, reinterpret_cast<LPARAM>(&search));
  std::vector<TCbCustomDockableWindow*> bars;
  for (TCbCustomDockableWindow* bar : search.Bars)
    if (!IsListener(bar) && !(bar->IsDocked() && IsListener(bar->CurrentDock()))) bars.push_back(bar);
  for (TCbCustomDockableWindow* bar : bars) bar->Arrange();
}

void TCbxNexus::Broadcast(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The count is taken once, so a control appended by a handler is not called in this round: with
  // three listeners and one added, the indexes still run from 0 to 2. The size test ends the loop
  // early if handlers have shortened the list. Indexes are used because an insertion may move the
  // vector's storage.
  size_t count = FListeners.size();
  for (size_t i = 0; i < count && i < FListeners.size(); ++i) {
    TMessage m{msg, wParam, lParam, 0};
    FListeners[i]->WindowProc(m);
  }
}

void TCbxNexus::Dispatch(TMessage& msg) {
  if (msg.Msg != CM_CBXSYSCHANGE) return;
  Broadcast(CM_CBXTHEMECHANGE, msg.WParam, 0);
  if (msg.WParam == 3) RearrangeUnlistenedBars();
}

TCbxNexus* ThemeNexus() { return gNexus.get(); }

void CreateThemeNexus(const std::string& themeName) {
  // The old nexus has to go first. Its destructor sets CurrentTheme to null, which would wipe out
  // the new theme if it ran after the new constructor.
  gNexus.reset();
  gNexus = std::make_unique<TCbxNexus>(themeName);
}

void FreeThemeNexus() { gNexus.reset(); }

// Without a nexus the call does nothing, and a new nexus starts with an empty list, so controls
// have to register after CreateThemeNexus.
void AddThemeListener(TWinControl* control) {
  if (gNexus) gNexus->AddListener(control);
}
void RemoveThemeListener(TWinControl* control) {
  if (gNexus) gNexus->RemoveListener(control);
}
void SelectTheme(const std::string& name) {
  if (gNexus) gNexus->SelectTheme(name);
}

int GetWinViewType(TComponent* component) {
  if (!component) return 0;
  TMessage msg{CM_CBXVIEWTYPE, 0, 0, 0};
  if (auto* control = dynamic_cast<TControl*>(component))
    control->WindowProc(msg);
  else if (auto* target = dynamic_cast<ICbxQueryTarget*>(component))
    target->Dispatch(msg);
  return static_cast<int>(msg.Result);
}

int GetViewType(TCbView* view) {
  if (!view || !view->Window()) return 0;
  return GetWinViewType(view->Window());
}

TColor GetEffectiveColor(TControl* control) {
  if (!control) return clBtnFace;
  TMessage msg{CM_CBXEFFECTIVECOLOR, 0, 0, 0};
  control->WindowProc(msg);
  // The colour travels in WParam and Result only says that there is an answer, because black is 0
  // and could not be told from silence.
  if (msg.Result != 0) return static_cast<TColor>(msg.WParam);
  return control->Color();
}

// Tries the sources in turn: the parent's own erasing, a dock's background, the themed tab body,
// and last the parent's flat colour.
void FillParentBackground(TControl* control, HDC dc, const TRect& r) {
  TWinControl* parent = control ? control->Parent() : nullptr;
  if (!parent) {
    FillRectColor(dc, r, clBtnFace);
    return;
  }
  POINT old{};
  // Moves the origin so that the parent can draw in its own co-ordinates: for a control at (10,
  // 20), the parent's point (10, 20) lands on the control's (0, 0). This happens before SaveDC, so
  // RestoreDC does not undo it and the old origin is put back separately.
  OffsetWindowOrgEx(dc, control->Left(), control->Top(), &old);
  TMessage erase{WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc), 0};
  int saved = SaveDC(dc);
  parent->WindowProc(erase);
  RestoreDC(dc, saved);
  SetWindowOrgEx(dc, old.x, old.y, nullptr);
  if (erase.Result != 0) return;
  if (auto* dock = dynamic_cast<TCbDock*>(parent)) {
    OffsetWindowOrgEx(dc, control->Left(), control->Top(), &old);
    // The rectangle is moved into the dock's co-ordinates to match the shifted origin: (0, 0, 50,
    // 25) in a control at (10, 20) becomes (10, 20, 60, 45).
    TRect inDock{r.Left + control->Left(), r.Top + control->Top(), r.Right + control->Left(), r.Bottom + control->Top()};
    dock->DrawBackground(dc, inDock);
    SetWindowOrgEx(dc, old.x, old.y, nullptr);
    return;
  }
  // On a page of a themed page control the body of the tab shows through,
  // not the sheet's flat colour: the whole body is drawn in the control's
  // co-ordinates and clipped to r, so that its shading lines up with the
  // sheet's own.
  if (dynamic_cast<TTabSheet*>(parent) && CbxSystem().VisualStylesActive &&
      !(control->ComponentState() & csDesigning)) {
    const TRect body = parent->ClientRect();
    const TRect inControl{body.Left - control->Left(), body.Top - control->Top(), body.Right - control->Left(),
                          body.Bottom - control->Top()};
    if (ThemeServices()->DrawElement(dc, TThemeServices::GetElementDetails(teTab, TABP_BODY, 0), inControl, &r)) return;
  }
  FillRectColor(dc, r, GetEffectiveColor(parent));
}

void UpdateNCArea(TWinControl* control) {
  if (!control || !control->HandleAllocated()) return;
  control->SetClientWidth(control->ClientWidth());
  control->SetClientHeight(control->ClientHeight());
  // SWP_FRAMECHANGED makes Windows calculate the non-client area anew, although position, size and
  // order stay as they are.
  SetWindowPos(control->Handle(), nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  control->Invalidate();
}

void RedrawWindowFrame(TWinControl* control) {
  // RDW_FRAME has an effect only together with RDW_INVALIDATE. The painting is queued, not done
  // within this call.
  if (control && control->HandleAllocated())
    RedrawWindow(control->Handle(), nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE);
}
