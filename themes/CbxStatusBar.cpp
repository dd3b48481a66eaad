/*
 * Lays out and paints a row of panels, each of which may hold a control. Setters of a panel store
 * a value and report the change; the collection's Update calls RealignPanels, which sizes the
 * panels by priority, stores their bounds and moves their controls. Painting, hit tests and hints
 * read the stored bounds. FPlacingControls marks the bar's own moves of controls, so that the
 * messages they cause are not taken for changes from outside. Loops over the panels skip items
 * that are not in FReady.
 */
#include "themes/CbxStatusBar.h"

#include <algorithm>

#include "commandbars/CbItem.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Messages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxItems.h"
#include "themes/CbxNexus.h"

// ---- Layout ------------------------------------------------------------------------

void CbxArrangeStatusPanels(std::vector<TCbxStatusPanelLayout>& panels, int avail) {
  // Panels are dropped from the lowest ViewPriority up until the rest fit; of equals the later one
  // goes first, since the sort is stable. Priority 100 is never dropped here, nor is the last
  // candidate. With avail 150, sizes 100, 60, 40 and priorities 100, 50, 50, the 40 goes (160
  // left), then the 60, and 50 pixels remain to be shared out.
  std::vector<TCbxStatusPanelLayout*> candidates;
  int sum = 0;
  for (TCbxStatusPanelLayout& p : panels) {
    p.AtRightEdge = false;
    p.Shown = false;
    p.CurrentSize = 0;
    p.Left = 0;
    if (p.ViewPriority <= 0) continue;
    p.CurrentSize = p.Size;
    p.Shown = true;
    candidates.push_back(&p);
    sum += p.Size;
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto* a, const auto* b) { return a->ViewPriority > b->ViewPriority; });
  while (sum > avail) {
    if (candidates.size() < 2 || candidates.back()->ViewPriority >= 100) break;
    candidates.back()->Shown = false;
    sum -= candidates.back()->Size;
    candidates.pop_back();
  }
  int extra = avail - sum;
  if (extra > 0) {
    std::erase_if(candidates, [](const auto* p) { return p->StretchPriority == 0; });
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto* a, const auto* b) { return a->StretchPriority > b->StretchPriority; });
    for (TCbxStatusPanelLayout* p : candidates) {
      // Without a MaxSize the first panel takes everything left. With extra 50, a panel of size
      // 100 and MaxSize 120 takes 20 and the next gets 30. A MaxSize below the current size gives
      // 0 and does not shrink the panel.
      int give = extra;
      if (p->MaxSize > 0) give = std::clamp(p->MaxSize - p->CurrentSize, 0, extra);
      p->CurrentSize += give;
      extra -= give;
      if (extra == 0) break;
    }
  }
  // Places follow the order of the panels, not their priority. A panel that would start at or past
  // avail is hidden; one that starts before it and runs over keeps its size, and AtRightEdge stays
  // false for it.
  int x = 0;
  for (TCbxStatusPanelLayout& p : panels) {
    if (!p.Shown) continue;
    if (x >= avail) {
      p.Shown = false;
      continue;
    }
    p.Left = x;
    x += p.CurrentSize;
    p.AtRightEdge = x == avail;
  }
}

// ---- Panels ---------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbxStatusPanel, TCollectionItem) {}

// The panel enters FReady only here, once its members exist. Until then the bar's loops must not
// touch it, even if the collection already lists it.
TCbxStatusPanel::TCbxStatusPanel(TCollection* collection) : TCollectionItem(collection) {
  FFontSettings = std::make_unique<TFontSettings>();
  FFontSettings->OnChange = [this] { MarkChanged(); };
  if (auto* panels = dynamic_cast<TCbxStatusPanels*>(collection)) {
    panels->FReady.push_back(this);
    MarkChanged();
  }
}

// The control outlives its panel: it stays on the bar, and a windowed one is brought to the front
// and told of the change. Leaving FReady comes first, so that no realign set off from here uses a
// panel half taken down.
TCbxStatusPanel::~TCbxStatusPanel() {
  auto* panels = dynamic_cast<TCbxStatusPanels*>(Collection());
  if (panels) std::erase(panels->FReady, this);
  if (auto* w = dynamic_cast<TWinControl*>(FControl)) {
    TCbxCustomStatusBar* bar = panels ? panels->StatusBar() : nullptr;
    if (bar) bar->RemoveFreeNotification(w);
    FControl = nullptr;
    if (w->HandleAllocated() && !(w->ComponentState() & csDestroying)) {
      w->BringToFront();
      w->Perform(CM_CONTROLLISTCHANGE, 0, 0);
    }
  }
}

TCbxCustomStatusBar* TCbxStatusPanel::StatusBar() const {
  auto* panels = dynamic_cast<TCbxStatusPanels*>(Collection());
  return panels ? panels->StatusBar() : nullptr;
}

void TCbxStatusPanel::SetAlignment(TAlignment v) {
  FAlignment = v;
  MarkChanged();
}

void TCbxStatusPanel::SetTextTruncation(TTextTruncation v) {
  FTextTruncation = v;
  MarkChanged();
}

void TCbxStatusPanel::SetCaption(const std::string& v) {
  if (v == FCaption) return;
  FCaption = v;
  FCaptionW = AnsiToWide(v);
  MarkChanged();
}

// Both forms of the text are set together: painting uses the wide one, DisplayName the narrow one.
void TCbxStatusPanel::SetCaptionW(const std::wstring& v) {
  if (v == FCaptionW) return;
  FCaptionW = v;
  FCaption = WideToAnsi(v);
  MarkChanged();
}

void TCbxStatusPanel::SetFontSettings(const TFontSettings* v) {
  if (v) FFontSettings->Assign(*v);
}

void TCbxStatusPanel::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  MarkChanged();
}

void TCbxStatusPanel::SetFramed(bool v) {
  if (v == FFramed) return;
  FFramed = v;
  MarkChanged();
}

// Without an image list the index changes nothing on the screen, so no change is reported.
void TCbxStatusPanel::SetImageIndex(int v) {
  if (v == FImageIndex) return;
  FImageIndex = v;
  TCbxCustomStatusBar* bar = StatusBar();
  if (bar && bar->Images()) MarkChanged();
}

void TCbxStatusPanel::SetMaxSize(int v) {
  if (v == FMaxSize) return;
  FMaxSize = v;
  MarkChanged();
}

// 0 hides the panel and 100 keeps it from being dropped for lack of room. Clamping comes before
// the comparison, so setting 150 over 100 counts as no change.
void TCbxStatusPanel::SetViewPriority(int v) {
  v = std::clamp(v, 0, 100);
  if (v == FViewPriority) return;
  FViewPriority = v;
  MarkChanged();
}

void TCbxStatusPanel::SetSize(int v) {
  if (v == FSize) return;
  FSize = v;
  MarkChanged();
}

void TCbxStatusPanel::SetStretchPriority(int v) {
  v = std::clamp(v, 0, 100);
  if (v == FStretchPriority) return;
  FStretchPriority = v;
  MarkChanged();
}

// A control belongs to at most one panel of a bar, so another panel holding it lets go first. The
// bar itself and its ancestors are refused, as the control becomes a child of the bar. Without a
// bar only the pointer is stored.
void TCbxStatusPanel::SetControl(TControl* v) {
  if (v == FControl) return;
  TCbxCustomStatusBar* bar = StatusBar();
  if (v && bar) {
    for (TControl* p = bar; p; p = p->Parent())
      if (p == v) throw EInvalidOperation("Can't insert own parent");
    if (TCbxStatusPanel* other = bar->PanelOfControl(v)) other->SetControl(nullptr);
  }
  TControl* previous = FControl;
  if (previous && bar) bar->RemoveFreeNotification(previous);
  FControl = v;
  if (v && bar) {
    // SetParent makes the bar receive CM_CONTROLCHANGE; without the flag its handler could treat
    // the control as newly dropped and realign in the middle of the change.
    bar->FPlacingControls = true;
    try {
      v->SetParent(bar);
    } catch (...) {
      bar->FPlacingControls = false;
      FControl = previous;
      throw;
    }
    bar->FPlacingControls = false;
    bar->FreeNotification(v);
  }
  MarkChanged();
  if (previous) previous->Perform(CM_CONTROLLISTCHANGE, 0, 0);
}

std::string TCbxStatusPanel::DisplayName() const {
  if (!FCaption.empty()) return FCaption;
  if (FControl) return "[ " + FControl->Name() + " ]";
  return TCollectionItem::DisplayName();
}

void TCbxStatusPanel::Assign(const TPersistent& source) {
  auto* other = dynamic_cast<const TCbxStatusPanel*>(&source);
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  // The fields are copied directly and reported together at the end, not setter by setter. The
  // control goes through SetControl, so if it already sits on another panel of this bar, that
  // panel loses it.
  FAlignment = other->FAlignment;
  FCaption = other->FCaption;
  FCaptionW = other->FCaptionW;
  FEnabled = other->FEnabled;
  FFramed = other->FFramed;
  FFontSettings->Assign(*other->FFontSettings);
  FHint = other->FHint;
  FImageIndex = other->FImageIndex;
  FMaxSize = other->FMaxSize;
  FSize = other->FSize;
  FStretchPriority = other->FStretchPriority;
  FTag = other->FTag;
  FTextTruncation = other->FTextTruncation;
  FViewPriority = other->FViewPriority;
  // The control of the same name among the components of the bar's owner.
  TCbxCustomStatusBar* bar = StatusBar();
  if (other->FControl && bar && bar->Owner())
    if (auto* c = dynamic_cast<TControl*>(bar->Owner()->FindComponent(other->FControl->Name()))) SetControl(c);
  MarkChanged();
}

TCbxStatusPanels::TCbxStatusPanels(TCbxCustomStatusBar* bar) : TCollectionOf<TCbxStatusPanel>(bar), FBar(bar) {}

// Compares addresses only and never looks into the item, so it may be asked about one still under
// construction.
bool TCbxStatusPanels::IsReady(const TCollectionItem* item) const {
  return std::find(FReady.begin(), FReady.end(), item) != FReady.end();
}

void TCbxStatusPanels::Update(TCollectionItem*) {
  if (FBar) FBar->RealignPanels();
}

// ---- The bar ------------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbxCustomStatusBar, TCustomControl) {}
LEXARO_CLASS_IMPL(TCbxStatusBar, TCbxCustomStatusBar) {}

// FPanels is made after the first bounds and alignment are set; RealignPanels returns at once
// while it is null.
TCbxCustomStatusBar::TCbxCustomStatusBar(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(csAcceptsControls | csCaptureMouse | csClickEvents | csDoubleClicks);
  SetBounds(Left(), Top(), 150, 22);
  SetAlign(alBottom);
  FImageChangeLink = std::make_unique<TChangeLink>();
  FImageChangeLink->OnChange = [this](TObject*) { Invalidate(); };
  FPanels = std::make_unique<TCbxStatusPanels>(this);
  SetDoubleBuffered(true);
  AddThemeListener(this);
}

TCbxCustomStatusBar::~TCbxCustomStatusBar() {
  RemoveThemeListener(this);
  FImageChangeLink.reset();
  // The panels go first, each letting go of its control.
  std::unique_ptr<TCbxStatusPanels> panels = std::move(FPanels);
  // FPanels is already null while the panels are destroyed, so RealignPanels and PanelOfControl
  // return early if a dying panel's messages reach them.
  panels.reset();
}

void TCbxCustomStatusBar::SetPanels(const TCbxStatusPanels* v) {
  if (v) FPanels->Assign(*v);
}

void TCbxCustomStatusBar::SetImages(TCustomImageList* v) {
  if (v == FImages) return;
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = v;
  FImageChangeLink->SetSender(v);
  if (v) v->FreeNotification(this);
  Invalidate();
}

// Only Paint looks at this flag: the panels keep their bounds and PanelAt still finds them.
void TCbxCustomStatusBar::SetSimplePanel(bool v) {
  if (v == FSimplePanel) return;
  FSimplePanel = v;
  Invalidate();
}

void TCbxCustomStatusBar::SetSimpleText(const std::string& v) {
  if (v == FSimpleText) return;
  FSimpleText = v;
  Invalidate();
}

void TCbxCustomStatusBar::SetSizeGrip(bool v) {
  FSizeGrip = v;
  Invalidate();
}

void TCbxCustomStatusBar::SetUseSystemFont(bool v) {
  if (v == FUseSystemFont) return;
  FUseSystemFont = v;
  RealignPanels();
  Invalidate();
}

void TCbxCustomStatusBar::ChangeScale(int m, int d) {
  // The system's font does not follow the form's scale, and neither does
  // the bar's size, which the font decides: it keeps its place at the
  // form's bottom only.
  if (FUseSystemFont) {
    // Scaling from 96 to 120 moves a Top of 400 to 500; a zero d is left out because it cannot
    // divide.
    if (d != 0 && m != d) SetTop(MulDiv(Top(), m, d));
    return;
  }
  TCustomControl::ChangeScale(m, d);
}

// The test for null matters: Notification passes the result of a cast that may be null, which
// would otherwise match the first panel without a control.
TCbxStatusPanel* TCbxCustomStatusBar::PanelOfControl(const TControl* control) const {
  if (!FPanels || !control) return nullptr;
  for (int i = 0; i < FPanels->Count(); ++i)
    if (FPanels->IsReady(FPanels->Items(i)) && FPanels->Items(i)->FControl == control) return FPanels->Items(i);
  return nullptr;
}

TCbxStatusPanel* TCbxCustomStatusBar::PanelAt(TPoint p) const {
  if (!FPanels) return nullptr;
  for (int i = 0; i < FPanels->Count(); ++i) {
    TCbxStatusPanel* panel = FPanels->Items(i);
    if (FPanels->IsReady(panel) && panel->FShown && panel->FBoundsRect.Contains(p)) return panel;
  }
  return nullptr;
}

// The top 2 pixels stay free of panels, as in Paint. FMargins is cleared first, so without a theme
// framed panels have no margins. panels and layout are filled in step, so one index serves both.
// Panels that do not fit get an empty rectangle.
void TCbxCustomStatusBar::ArrangePanels() {
  if (!FPanels || FPanels->Count() == 0) return;
  FMargins = {};
  if (CurrentTheme) CurrentTheme->GetPartMargins(3, FMargins);
  TRect r = ClientRect();
  r.Top += 2;
  std::vector<TCbxStatusPanel*> panels;
  std::vector<TCbxStatusPanelLayout> layout;
  for (int i = 0; i < FPanels->Count(); ++i) {
    TCbxStatusPanel* p = FPanels->Items(i);
    if (!FPanels->IsReady(p)) continue;
    panels.push_back(p);
    TCbxStatusPanelLayout l;
    l.Size = p->FSize;
    l.MaxSize = p->FMaxSize;
    l.ViewPriority = p->FViewPriority;
    l.StretchPriority = p->FStretchPriority;
    layout.push_back(l);
  }
  CbxArrangeStatusPanels(layout, r.Width());
  for (size_t i = 0; i < panels.size(); ++i) {
    TCbxStatusPanel* p = panels[i];
    const TCbxStatusPanelLayout& l = layout[i];
    p->FShown = l.Shown;
    p->FCurrentSize = l.CurrentSize;
    p->FAtRightEdge = l.AtRightEdge;
    p->FBoundsRect = l.Shown ? TRect{l.Left, r.Top, l.Left + l.CurrentSize, r.Bottom} : TRect{};
  }
}

// Moving a control can bring AlignControls back here; the flag stops that from going round. Its
// earlier value is restored, not simply cleared, because a caller may have set it already. A
// control on a hidden panel gets an empty rectangle and so vanishes without a change to its own
// visibility.
void TCbxCustomStatusBar::RealignPanels() {
  if (!FPanels || (ComponentState() & csDestroying)) return;
  Invalidate();
  ArrangePanels();
  bool saved = FPlacingControls;
  FPlacingControls = true;
  try {
    for (int i = 0; i < FPanels->Count(); ++i) {
      TCbxStatusPanel* p = FPanels->Items(i);
      if (!FPanels->IsReady(p) || !p->FControl) continue;
      TRect r;
      if (p->FShown) {
        r = p->FBoundsRect;
        if (p->FFramed) {
          r.Left += FMargins.LeftWidth;
          r.Top += FMargins.TopHeight;
          r.Right -= FMargins.RightWidth;
          r.Bottom -= FMargins.BottomHeight;
        }
      }
      p->FControl->SetBoundsRect(r);
    }
  } catch (...) {
    FPlacingControls = saved;
    throw;
  }
  FPlacingControls = saved;
}

// RealignPanels takes off the same margins for a panel's control but does not raise the event, so
// a change to the margins belongs in both places.
void TCbxCustomStatusBar::AdjustContentRect(TCbxStatusPanel* panel, TRect& r) {
  if (panel->FFramed) {
    r.Left += FMargins.LeftWidth;
    r.Top += FMargins.TopHeight;
    r.Right -= FMargins.RightWidth;
    r.Bottom -= FMargins.BottomHeight;
  }
  if (OnAdjustContentRect) OnAdjustContentRect(this, panel, r);
}

void TCbxCustomStatusBar::DoAdjustFont(TCbxStatusPanel* panel, TFont* font) {
  if (OnAdjustFont) OnAdjustFont(this, panel, font);
}

void TCbxCustomStatusBar::DoPanelClick(TCbxStatusPanel* panel) {
  if (OnPanelClick) OnPanelClick(this, panel);
}

void TCbxCustomStatusBar::DoPanelDblClick(TCbxStatusPanel* panel) {
  if (OnPanelDblClick) OnPanelDblClick(this, panel);
}

// The grip shows only while the bar's lower right corner is exactly that of the form's client area
// and the form is neither maximized nor minimized.
bool TCbxCustomStatusBar::SizeGripShown() const {
  if (!FSizeGrip || !Parent()) return false;
  TCustomForm* form = GetParentForm(this);
  if (!form || !form->HandleAllocated() || !HandleAllocated()) return false;
  if (form->WindowState() != wsNormal || IsZoomed(form->Handle()) || IsIconic(form->Handle())) return false;
  TRect cr = ClientRect();
  TPoint mine = ClientToScreen({cr.Right, cr.Bottom});
  TRect fr = form->ClientRect();
  TPoint its = form->ClientToScreen({fr.Right, fr.Bottom});
  return mine.X == its.X && mine.Y == its.Y;
}

TRect TCbxCustomStatusBar::SizeGripRect() const {
  TRect r = ClientRect();
  r.Top += 3;
  r.Left = r.Right - GetSystemMetrics(SM_CXVSCROLL);
  return r;
}

// These class styles would make Windows invalidate the whole window on a size change; Resize does
// that itself.
void TCbxCustomStatusBar::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.ClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TCbxCustomStatusBar::CreateWnd() {
  TCustomControl::CreateWnd();
  if (!(ComponentState() & csLoading)) RealignPanels();
}

void TCbxCustomStatusBar::Loaded() {
  TCustomControl::Loaded();
  RealignPanels();
}

void TCbxCustomStatusBar::Resize() {
  RealignPanels();
  Invalidate();
  TCustomControl::Resize();
}

// The base class aligns first; the panels then put their controls back in place.
void TCbxCustomStatusBar::AlignControls(TControl* control, TRect& rect) {
  TCustomControl::AlignControls(control, rect);
  if ((ComponentState() & csDestroying) || FPlacingControls) return;
  if (dynamic_cast<TWinControl*>(control) || (FPanels && FPanels->Count() > 0)) RealignPanels();
}

void TCbxCustomStatusBar::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation != opRemove) return;
  // The field is cleared directly, since SetControl would send messages to a control that is being
  // destroyed.
  if (TCbxStatusPanel* p = PanelOfControl(dynamic_cast<TControl*>(component))) p->FControl = nullptr;
  if (component == FImages) {
    FImages = nullptr;
    if (FImageChangeLink) FImageChangeLink->SetSender(nullptr);
    Invalidate();
  }
}

void TCbxCustomStatusBar::Click() {
  TCustomControl::Click();
  // Click carries no position, so the cursor's present place decides the panel.
  POINT p;
  GetCursorPos(&p);
  if (TCbxStatusPanel* panel = PanelAt(ScreenToClient({p.x, p.y}))) DoPanelClick(panel);
}

void TCbxCustomStatusBar::DblClick() {
  TCustomControl::DblClick();
  POINT p;
  GetCursorPos(&p);
  if (TCbxStatusPanel* panel = PanelAt(ScreenToClient({p.x, p.y}))) DoPanelDblClick(panel);
}

void TCbxCustomStatusBar::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_ERASEBKGND:
    msg.Result = 1; // the paint covers everything
    return;
  case CM_CBXTHEMECHANGE:
    RealignPanels();
    Invalidate();
    return;
  case CM_FONTCHANGED:
    TCustomControl::HandleMessage(msg);
    RealignPanels();
    return;
  case CM_VISIBLECHANGED:
    // Puts the bar at the lower edge of the parent's client area before the base class handles the
    // message.
    if (msg.WParam && FFixAlign && Parent()) SetTop(Parent()->ClientHeight());
    break;
  case CM_CONTROLCHANGE: {
    TCustomControl::HandleMessage(msg);
    auto* control = reinterpret_cast<TControl*>(msg.WParam);
    // Changes made by SetControl, during loading or during destruction are left alone; what
    // remains comes from outside. LParam is nonzero for a control that arrives and zero for one
    // that leaves.
    if (FPlacingControls || (ComponentState() & (csLoading | csDestroying)) || !FPanels) return;
    if (msg.LParam) {
      // A windowed control dropped on the bar gets a panel of its own.
      if (dynamic_cast<TWinControl*>(control) && !PanelOfControl(control)) {
        TCbxStatusPanel* p = FPanels->Add();
        p->FControl = control;
        FreeNotification(control);
        RealignPanels();
      }
    } else if (TCbxStatusPanel* p = PanelOfControl(control)) {
      // Cleared before the delete, so that the panel's destructor does not touch a control that
      // has left the bar.
      p->FControl = nullptr;
      RemoveFreeNotification(control);
      delete p;
    }
    return;
  }
  case CM_HINTSHOW: {
    auto* info = reinterpret_cast<THintInfo*>(msg.LParam);
    if (info)
      if (TCbxStatusPanel* p = PanelAt(info->CursorPos)) {
        info->HintStr = p->FHint;
        info->CursorRect = p->FBoundsRect;
      }
    TCustomControl::HandleMessage(msg);
    return;
  }
  case WM_NCHITTEST:
    TCustomControl::HandleMessage(msg);
    if (msg.Result == HTCLIENT && SizeGripShown() &&
        SizeGripRect().Contains(ScreenToClient(PointFromLParam(msg.LParam))))
      msg.Result = HTBOTTOMRIGHT;
    return;
  case WM_NCLBUTTONDOWN:
    // The grip sizes the form, not the bar.
    if (msg.WParam == HTBOTTOMRIGHT)
      if (TCustomForm* form = GetParentForm(this)) {
        ReleaseCapture();
        // The low four bits of the command carry the edge to size, so the form starts sizing at
        // its lower right corner. The capture is released first, because the sizing loop takes the
        // mouse for itself.
        SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_SIZE | WMSZ_BOTTOMRIGHT, msg.LParam);
        return;
      }
    break;
  default:
    break;
  }
  TCustomControl::HandleMessage(msg);
}

// One font object serves all calls, so the result holds only until the next call and has to be
// copied, as Paint does. Later steps win: the menu or bar font, the colour of the state, the
// panel's own settings, then the event. A null panel stands for the simple text and takes the
// bar's enabled state.
TFont* TCbxCustomStatusBar::PanelFont(TCbxStatusPanel* panel) {
  if (!FPaintFont) FPaintFont = std::make_unique<TFont>();
  TFont* source = FUseSystemFont && CbMenuFont() ? CbMenuFont() : Font();
  FPaintFont->Assign(*source);
  bool enabled = panel ? panel->FEnabled : Enabled();
  FPaintFont->SetColor(GetStateFontColor(enabled ? 0 : 1));
  if (panel) {
    panel->FFontSettings->ApplyTo(FPaintFont.get());
    DoAdjustFont(panel, FPaintFont.get());
  }
  return FPaintFont.get();
}

// The background is painted in full because WM_ERASEBKGND is answered without drawing. Panels
// outside the clip rectangle are skipped, and the grip comes last, over the panels.
void TCbxCustomStatusBar::Paint() {
  TCanvas& canvas = *Canvas();
  TRect r = ClientRect();
  if (CurrentTheme)
    CurrentTheme->DrawStatusBarPart(canvas, r, 0);
  else {
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(r);
  }
  r.Top += 2;
  if (!FSimplePanel && FPanels) {
    TRect clip = canvas.ClipRect();
    for (int i = 0; i < FPanels->Count(); ++i) {
      TCbxStatusPanel* p = FPanels->Items(i);
      if (!FPanels->IsReady(p) || !p->FShown) continue;
      TRect visible;
      if (!IntersectRect(visible, p->FBoundsRect, clip)) continue;
      if (p->FFramed && CurrentTheme) CurrentTheme->DrawStatusBarPart(canvas, p->FBoundsRect, p->FAtRightEdge ? 2 : 1);
      canvas.Font()->Assign(*PanelFont(p));
      TRect content = p->FBoundsRect;
      AdjustContentRect(p, content);
      DrawPanelContent(content, p, i == FPanels->Count() - 1);
    }
  } else if (FSimplePanel && !FSimpleText.empty()) {
    canvas.Font()->Assign(*PanelFont(nullptr));
    r.Left += 4;
    r.Right -= 4;
    canvas.Brush()->SetStyle(bsClear);
    DrawStateCaption(canvas, r, FSimpleText, DT_SINGLELINE | DT_VCENTER, Enabled() ? 0x200 : 0x201);
    canvas.Brush()->SetStyle(bsSolid);
  }
  if (SizeGripShown() && CurrentTheme) CurrentTheme->DrawStatusBarPart(canvas, SizeGripRect(), 3);
}

// An image at the side takes its width and 4 pixels from the caption: with r.Left at 11 and a
// width of 16, the text starts at 31. A centred image leaves r whole, so the caption is centred on
// the same spot. The brush is clear while the text is drawn, to keep the background.
void TCbxCustomStatusBar::DrawPanelContent(TRect r, TCbxStatusPanel* panel, bool) {
  TCanvas& canvas = *Canvas();
  r.Left += 1;
  r.Right -= 1;
  if (panel->FImageIndex >= 0 && FImages) {
    int w = FImages->Width(), h = FImages->Height();
    int y = (r.Top + r.Bottom - h) / 2;
    int x = r.Left;
    if (panel->FAlignment == taRightJustify) {
      x = r.Right - w;
      r.Right = x - 4;
    } else if (panel->FAlignment == taCenter) {
      x = (r.Left + r.Right - w) / 2;
    } else {
      r.Left = x + w + 4;
    }
    if (panel->FEnabled)
      FImages->Draw(canvas, x, y, panel->FImageIndex, true);
    else
      DrawStateImage(canvas, Bounds(x, y, w, h), FImages, panel->FImageIndex, 1);
  }
  uint32_t format = DT_SINGLELINE | DT_VCENTER;
  if (panel->FAlignment == taRightJustify) format |= DT_RIGHT;
  if (panel->FAlignment == taCenter) format |= DT_CENTER;
  if (panel->FTextTruncation == ttEndEllipsis) format |= DT_END_ELLIPSIS;
  if (panel->FTextTruncation == ttPathEllipsis) format |= DT_PATH_ELLIPSIS;
  canvas.Brush()->SetStyle(bsClear);
  DrawStateCaption(canvas, r, panel->FCaptionW, format, panel->FEnabled ? 0x200 : 0x201);
  canvas.Brush()->SetStyle(bsSolid);
}
