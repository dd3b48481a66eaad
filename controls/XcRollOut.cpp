/*
 * Folds a panel down to its button strip and back, and lets an expanding panel fold the others of
 * its group. Clicks, accelerator keys and group messages end in SetCollapsed, which flips
 * FCollapsed and then resizes through ResizeTo and SetBounds. SetBounds files the new size under
 * the current state and placement, so both fields must be set before the size changes. Mouse
 * events update FHot and FPressed, and DrawButton turns that state into pixels, called from Paint
 * or directly through RedrawButton.
 */
#include "controls/XcRollOut.h"

#include <algorithm>
#include <cctype>
#include <cwchar>

#include "controls/XcThemePainting.h"
#include "platform/gui/Forms.h"

// The first single '&' decides, and later ones are not looked at. A doubled "&&" stands for a
// literal ampersand and is stepped over, so "R&&D &Open" answers to O and not to D. The bound i +
// 1 < size() covers an empty caption and leaves a trailing '&' without meaning.
bool XcIsAccel(WORD key, const std::string& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return std::toupper(static_cast<unsigned char>(caption[i + 1])) == std::toupper(key);
  }
  return false;
}

namespace {
// The frame rule: lines drawn inward, top-left and bottom-right colours
// (clNone skips a side).
void Frame3D(TCanvas* canvas, TRect r, TColor topLeft, TColor bottomRight, int lines) {
  canvas->Pen()->SetWidth(1);
  // Right and bottom are exclusive in a TRect, while the pen needs the last pixel: a 10 by 10
  // rectangle at the origin is outlined from 0 to 9.
  r.Right -= 1;
  r.Bottom -= 1;
  for (int i = 0; i < lines; ++i) {
    if (topLeft != clNone) {
      canvas->Pen()->SetColor(topLeft);
      TPoint p[3] = {{r.Left, r.Bottom}, {r.Left, r.Top}, {r.Right, r.Top}};
      canvas->Polyline(p, 3);
    }
    if (bottomRight != clNone) {
      canvas->Pen()->SetColor(bottomRight);
      // Polyline leaves out its final point, so the line runs to Left - 1 to get the bottom-left
      // corner pixel painted.
      TPoint p[3] = {{r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left - 1, r.Bottom}};
      canvas->Polyline(p, 3);
    }
    r.Left += 1;
    r.Top += 1;
    r.Right -= 1;
    r.Bottom -= 1;
  }
}
} // namespace

// ---- Image options ----------------------------------------------------------------------

TXcRollOutImageOptions::TXcRollOutImageOptions(TXcCustomRollOut* owner) : FOwner(owner) {
  // A change inside the image list arrives through the link and takes the same route as a changed
  // option, ending in the panel's Invalidate.
  FLink.OnChange = [this](TObject*) { Changed(); };
}

TXcRollOutImageOptions::~TXcRollOutImageOptions() = default;

void TXcRollOutImageOptions::SetOffset(int v) {
  if (v == FOffset) return;
  FOffset = v;
  Changed();
}

void TXcRollOutImageOptions::SetImages(TCustomImageList* v) {
  if (v == FImages) return;
  // The free notification is registered in the panel's name, because the panel's Notification is
  // what clears FImages when the list is destroyed. The old list is released before the pointer is
  // replaced.
  if (FImages) FImages->RemoveFreeNotification(FOwner);
  FImages = v;
  FLink.SetSender(v);
  if (v) v->FreeNotification(FOwner);
  Changed();
}

void TXcRollOutImageOptions::SetIndexCollapsed(int v) {
  if (v == FIndexCollapsed) return;
  FIndexCollapsed = v;
  Changed();
}

void TXcRollOutImageOptions::SetIndexExpanded(int v) {
  if (v == FIndexExpanded) return;
  FIndexExpanded = v;
  Changed();
}

// ---- The panel ----------------------------------------------------------------------------

TXcCustomRollOut::TXcCustomRollOut(TComponent* owner)
    : TXcCustomPanel(owner),
      FColors(std::make_unique<TXcRollOutColors>()),
      FImageOptions(std::make_unique<TXcRollOutImageOptions>(this)) {
  IncludeThemeStyleFlags(this, csNeedsBorderPaint | csParentBackground);
  FColors->OnChange = [this](TObject*) { Invalidate(); };
  FImageOptions->OnChange = [this](TObject*) { Invalidate(); };
  // FCollapsed is still false here, so this also stores 170 as the expanded height. The group
  // index is still 0, which keeps Broadcast silent.
  SetBounds(0, 0, 145, 170);
}

// Image list and recorded children can outlive the panel, so both are told to drop it from their
// notifications.
TXcCustomRollOut::~TXcCustomRollOut() {
  if (FImageOptions->FImages) FImageOptions->FImages->RemoveFreeNotification(this);
  if (FTabStops)
    for (TWinControl* w : *FTabStops) w->RemoveFreeNotification(this);
}

// For a top placement the height is the stored size, for a left placement the width. An expanded
// top panel set to 200 by 120 stores 120 in FAHeight and leaves FAWidth alone. While expanded, a
// plain move is announced to the group as well.
void TXcCustomRollOut::SetBounds(int left, int top, int width, int height) {
  // The size on the placement axis belongs to the state the panel is in.
  if (FCollapsed) (FPlacement == plTop ? FCHeight : FCWidth) = FPlacement == plTop ? height : width;
  else (FPlacement == plTop ? FAHeight : FAWidth) = FPlacement == plTop ? height : width;
  TXcCustomPanel::SetBounds(left, top, width, height);
  if (!FCollapsed) Broadcast();
}

void TXcCustomRollOut::Broadcast() {
  // Index 0 means the panel belongs to no group. Without a parent there is nobody to tell, which
  // is why CreateWnd announces again later.
  if (FGroupIndex == 0 || !Parent()) return;
  TMessage msg{RolloutGroupExpanded, static_cast<WPARAM>(FGroupIndex), reinterpret_cast<LPARAM>(this), 0};
  Parent()->Broadcast(msg);
}

// Alignment of the parent and of the children is held back until the new bounds are in place, and
// the catch block lifts both holds so that a throwing SetBounds cannot leave them frozen.
void TXcCustomRollOut::ResizeTo(int width, int height) {
  TWinControl* parent = Parent();
  if (parent) parent->DisableAlign();
  DisableAlign();
  try {
    int left = Left(), top = Top();
    // A bottom-aligned panel keeps its lower edge: at top 100, shrinking from 170 to 22 moves the
    // top to 248, and the bottom stays at 270. The right-aligned case does the same with the left
    // edge.
    if (Align() == alBottom) top += Height() - height;
    if (Align() == alRight) left += Width() - width;
    SetBounds(left, top, width, height);
  } catch (...) {
    EnableAlign();
    if (parent) parent->EnableAlign();
    throw;
  }
  EnableAlign();
  if (parent) parent->EnableAlign();
}

void TXcCustomRollOut::SetCollapsed(bool v) {
  if (v == FCollapsed) return;
  // The flag has to change before ResizeTo, since SetBounds reads it to choose the field. Set
  // afterwards, the collapsed size would overwrite the expanded one.
  FCollapsed = v;
  if (v) {
    if (FPlacement == plTop) ResizeTo(Width(), FCHeight);
    else ResizeTo(FCWidth, Height());
    DoCollapse();
  } else {
    if (FPlacement == plTop) ResizeTo(Width(), FAHeight);
    else ResizeTo(FAWidth, Height());
    DoExpand();
    Broadcast();
  }
  UpdateTabStops();
}

void TXcCustomRollOut::SetPlacement(TXcPlacement v) {
  if (v == FPlacement) return;
  // Like FCollapsed in SetCollapsed, the placement must be new before ResizeTo runs, so that
  // SetBounds stores the width or height for the right axis.
  FPlacement = v;
  if (FCollapsed) {
    if (v == plLeft) ResizeTo(FCWidth, Height());
    else ResizeTo(Width(), FCHeight);
  } else {
    if (v == plLeft) ResizeTo(FAWidth, Height());
    else ResizeTo(Width(), FAHeight);
  }
  FButtonRect = v == plLeft ? TRect{1, 1, FButtonHeight - 1, Height() - 1} : TRect{1, 1, Width() - 1, FButtonHeight - 1};
  Realign();
  Invalidate();
}

void TXcCustomRollOut::SetButtonHeight(int v) {
  if (v == FButtonHeight) return;
  FButtonHeight = v;
  // A button height of 30 stores 32, the same surplus of two pixels as in the defaults 20 and 22.
  FCHeight = v + 2;
  CalcButtonRect();
  Realign();
  Invalidate();
}

void TXcCustomRollOut::SetChildOffset(int v) {
  if (v == FChildOffset) return;
  FChildOffset = v;
  Realign();
}

void TXcCustomRollOut::SetGroupIndex(int v) {
  if (v == FGroupIndex) return;
  FGroupIndex = v;
  // An expanded panel that joins a group folds the members that are already open. A collapsed one
  // joins quietly.
  if (!FCollapsed) Broadcast();
}

void TXcCustomRollOut::SetShowFocus(bool v) {
  if (v == FShowFocus) return;
  FShowFocus = v;
  if (Focused()) Invalidate();
}

void TXcCustomRollOut::ReadCollapsedWidth(int v) {
  FCWidth = v;
  if (FCollapsed && FPlacement == plLeft) SetWidth(v);
}
void TXcCustomRollOut::ReadCollapsedHeight(int v) {
  FCHeight = v;
  if (FCollapsed && FPlacement == plTop) SetHeight(v);
}
void TXcCustomRollOut::ReadExpandedWidth(int v) {
  FAWidth = v;
  if (!FCollapsed && FPlacement == plLeft) SetWidth(v);
}
void TXcCustomRollOut::ReadExpandedHeight(int v) {
  FAHeight = v;
  if (!FCollapsed && FPlacement == plTop) SetHeight(v);
}

// Keeps the Tab key out of children hidden by the collapse. It also runs on focus changes, so a
// child added or given a tab stop while the panel is collapsed is caught then. At design time the
// children's own settings stay untouched.
void TXcCustomRollOut::UpdateTabStops() {
  if (ComponentState() & csDesigning) return;
  if (FCollapsed) {
    for (int i = 0; i < ControlCount(); ++i) {
      auto* w = dynamic_cast<TWinControl*>(Controls(i));
      if (!w || !w->TabStop()) continue;
      if (!FTabStops) FTabStops = std::make_unique<std::vector<TWinControl*>>();
      // A recorded child may have had its tab stop switched on again in the meantime. It is
      // switched off once more but not listed twice.
      if (std::find(FTabStops->begin(), FTabStops->end(), w) == FTabStops->end()) {
        FTabStops->push_back(w);
        w->FreeNotification(this);
      }
      w->SetTabStop(false);
    }
  } else if (FTabStops) {
    // The list is moved out first, so FTabStops is already empty while the children are being
    // changed, and a nested call finds nothing to restore.
    std::unique_ptr<std::vector<TWinControl*>> list = std::move(FTabStops);
    for (TWinControl* w : *list) {
      w->RemoveFreeNotification(this);
      // A child that has moved to another parent is no longer this panel's to change.
      if (w->Parent() == this) w->SetTabStop(true);
    }
  }
}

// Takes the button strip out of the area before the base class aligns children in it. With a child
// offset of 4 and a button height of 20, a left placement starts children 24 pixels further in,
// and a top placement starts them 4 in and 20 down.
void TXcCustomRollOut::AlignControls(TControl* control, TRect& rect) {
  rect.Left += FChildOffset;
  if (FPlacement == plTop) rect.Top += FButtonHeight;
  else rect.Left += FButtonHeight;
  TXcCustomPanel::AlignControls(control, rect);
}

void TXcCustomRollOut::HandleMessage(TMessage& msg) {
  if (msg.Msg == RolloutGroupExpanded) {
    // The sender sits on the same parent and gets its own message back, so it is recognised by the
    // pointer in LParam. Ungrouped panels ignore the message.
    if (static_cast<int>(msg.WParam) == FGroupIndex && reinterpret_cast<TXcCustomRollOut*>(msg.LParam) != this &&
        FGroupIndex != 0) {
      SetCollapsed(true);
      Invalidate();
    }
    return;
  }
  TXcCustomPanel::HandleMessage(msg);
}

void TXcCustomRollOut::Notification(TComponent* component, TOperation operation) {
  TXcCustomPanel::Notification(component, operation);
  if (operation == opRemove && FTabStops)
    FTabStops->erase(std::remove(FTabStops->begin(), FTabStops->end(), component), FTabStops->end());
  if (operation == opRemove && component == FImageOptions->FImages) {
    // The pointer is cleared directly, as SetImages would call RemoveFreeNotification on a list
    // that is just going away.
    FImageOptions->FImages = nullptr;
    FImageOptions->FLink.SetSender(nullptr);
    FImageOptions->Changed();
  }
}

void TXcCustomRollOut::CreateWnd() {
  TXcCustomPanel::CreateWnd();
  // Group settings made before the panel had a parent were not announced, so an expanded panel
  // does it once its window exists.
  if (!FCollapsed) Broadcast();
}

void TXcCustomRollOut::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TXcCustomPanel::MouseDown(button, shift, x, y);
  if (FPressed) return;
  // The press is recorded wherever the pointer is, but DrawButton shows it sunken only together
  // with FHot.
  FPressed = true;
  RedrawButton();
  if (CanFocus()) SetFocus();
}

void TXcCustomRollOut::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TXcCustomPanel::MouseUp(button, shift, x, y);
  if (!FPressed) return;
  FPressed = false;
  RedrawButton();
}

void TXcCustomRollOut::MouseMove(TShiftState shift, int x, int y) {
  TXcCustomPanel::MouseMove(shift, x, y);
  // FButtonRect is the rectangle of the latest calculation, and a redraw happens only when the
  // pointer crosses its edge.
  bool hot = PtInRect(FButtonRect, {x, y});
  if (hot == FHot) return;
  FHot = hot;
  RedrawButton();
}

void TXcCustomRollOut::MouseEntered(TControl* control) {
  TXcCustomPanel::MouseEntered(control);
  if (!(ComponentState() & csDesigning)) RedrawButton();
}

void TXcCustomRollOut::MouseExited(TControl* control) {
  TXcCustomPanel::MouseExited(control);
  if (ComponentState() & csDesigning) return;
  if (FHot) {
    FHot = false;
    // Leaving drops the press too, so coming back does not show a button that is still down.
    FPressed = false;
  }
  RedrawButton();
}

void TXcCustomRollOut::Click() {
  // With an Action assigned, a click does not toggle the panel here.
  if (!Action()) {
    TRect r = FButtonRect;
    // One pixel is added on all sides so that a bevel of width 1 counts as button: {1, 1, 144, 21}
    // becomes {0, 0, 145, 22}.
    r.Left -= 1;
    r.Top -= 1;
    r.Right += 1;
    r.Bottom += 1;
    if (FToggleAnywhere || PtInRect(r, ScreenToClient(Mouse->CursorPos()))) SetCollapsed(!FCollapsed);
  }
  TXcCustomPanel::Click();
  RedrawButton();
}

bool TXcCustomRollOut::AcceptDialogChar(WORD key, TShiftState shift, const std::wstring& keyText) {
  // The accelerator needs Alt but no focus, while Space needs focus but no Alt. Both are refused
  // while the panel is disabled.
  if (Enabled() && ((XcIsAccel(key, Caption()) && (shift & ssAlt)) || (key == VK_SPACE && Focused()))) {
    SetCollapsed(!FCollapsed);
    if (CanFocus()) SetFocus();
    return true;
  }
  return TXcCustomPanel::AcceptDialogChar(key, shift, keyText);
}

void TXcCustomRollOut::FocusReceived(HWND previousWindow) {
  TXcCustomPanel::FocusReceived(previousWindow);
  UpdateTabStops();
  Invalidate();
}

void TXcCustomRollOut::FocusLost(HWND nextWindow) {
  TXcCustomPanel::FocusLost(nextWindow);
  UpdateTabStops();
  Invalidate();
}

void TXcCustomRollOut::ParentColorNotified() {
  TXcCustomPanel::ParentColorNotified();
  // The panel colour replaces the one held in FColors, so a colour set there by hand lasts until
  // the next notification.
  FColors->SetColor(Color());
}

// Draws nothing, because Paint does the filling, and Paint leaves it out when the colour is
// clNone.
bool TXcCustomRollOut::EraseBackgroundOn(TCanvas*, LPARAM) { return false; }

void TXcCustomRollOut::CalcButtonRect() {
  const int b = BevelWidth();
  // With bevel 1, button height 20 and a panel of 145 by 170, a top button is {1, 1, 144, 21} and
  // a left button {1, 1, 21, 169}.
  FButtonRect = FPlacement == plTop ? TRect{b, b, Width() - b, FButtonHeight + b}
                                    : TRect{b, b, FButtonHeight + b, Height() - b};
}

void TXcCustomRollOut::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  if (FColors->Color() != clNone) {
    c->Brush()->SetColor(FColors->Color());
    FillThemedBackground(this, c, r);
  }
  Frame3D(c, r, FColors->FrameTop(), FColors->FrameBottom(), BevelWidth());
  DrawButton(c);
}

void TXcCustomRollOut::RedrawButton() {
  if (!HandleAllocated()) return;
  // Drawn at once, outside a paint cycle, so the button follows the mouse.
  HDC dc = GetDC(Handle());
  TCanvas canvas;
  canvas.SetHandle(dc);
  DrawButton(&canvas);
  // The canvas must let go of the device context before it is released.
  canvas.SetHandle(nullptr);
  ReleaseDC(Handle(), dc);
}

void TXcCustomRollOut::DrawButton(TCanvas* c) {
  const int b = BevelWidth();
  CalcButtonRect();
  TRect r = FButtonRect;
  if (FColors->ButtonColor() != clNone) {
    c->Brush()->SetColor(FColors->ButtonColor());
    c->FillRect(r);
  }
  // Swapping the two colours makes the frame look sunken. In the flat case the frame is drawn in
  // the panel colour, which wipes out an earlier hot frame.
  if (FPressed && FHot) Frame3D(c, r, FColors->ButtonBottom(), FColors->ButtonTop(), 1);
  else if (FHot) Frame3D(c, r, FColors->ButtonTop(), FColors->ButtonBottom(), 1);
  else Frame3D(c, r, FColors->Color(), FColors->Color(), 1);

  TCustomImageList* images = FImageOptions->Images();
  const int index = FCollapsed ? FImageOptions->IndexCollapsed() : FImageOptions->IndexExpanded();
  const int offset = FImageOptions->Offset();
  if (images) {
    // Centred across the strip: a 16 pixel image in a 20 pixel button with bevel 1 starts at 3.
    // Along the strip it starts at the offset plus the bevel.
    if (FPlacement == plTop) images->Draw(*c, offset + b, (FButtonHeight - images->Height()) / 2 + b, index);
    else images->Draw(*c, (FButtonHeight - images->Width()) / 2 + b, offset + b, index);
  }
  c->Font()->Assign(*Font());
  if (FHot) c->Font()->SetColor(FColors->HotTrackText());
  const std::string caption = Caption();
  const int textHeight = c->TextHeight(caption.empty() ? std::string("Wg") : caption);
  TRect t = r;
  if (FPlacement == plTop) {
    // The offset counts twice, before and after the image: 16 + 2 * 5 + 1 = 27, or 11 without
    // images.
    t.Left = (images ? images->Width() : 0) + 2 * offset + b;
    t.Top = t.Top - (textHeight - r.Height()) / 2 + b / 2;
  } else {
    t.Top = (images ? images->Height() : 0) + 2 * offset + b;
    // Turned text hangs to the left of its starting point, so t.Left is the right edge of the
    // column. A text height of 13 in a strip 20 wide starting at 1 gives 1 + 16 = 17.
    t.Left = t.Left + (textHeight + r.Width()) / 2 + b / 2;
  }
  if (!caption.empty()) {
    c->Brush()->SetStyle(bsClear);
    if (FPressed && FHot) {
      t.Left += 1;
      t.Top += 1;
      t.Right += 1;
      t.Bottom += 1;
    }
    // Drawn without a prefix underline: the caption's '&' is its accelerator.
    std::wstring text;
    // Follows the reading in XcIsAccel: "R&&D" shows as "R&D", and a trailing '&' stays visible.
    // The cast through unsigned char keeps bytes above 127 from being sign-extended.
    for (size_t i = 0; i < caption.size(); ++i) {
      if (caption[i] == '&' && i + 1 < caption.size()) ++i;
      text += static_cast<wchar_t>(static_cast<unsigned char>(caption[i]));
    }
    if (FPlacement == plLeft) {
      LOGFONTW lf{};
      GetObjectW(c->Font()->Handle(), sizeof lf, &lf);
      // Angles are in tenths of a degree counterclockwise, so 2700 makes the text read downwards.
      lf.lfEscapement = lf.lfOrientation = 2700;
      lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
      HFONT rotated = CreateFontIndirectW(&lf);
      HGDIOBJ old = SelectObject(c->Handle(), rotated);
      // A bitmap face does not turn (it would draw nothing); the mapper may
      // give one despite the precision asked, so a face that turns is named.
      for (const wchar_t* face : {L"Arial", L"Tahoma"}) {
        TEXTMETRICW tm{};
        if (GetTextMetricsW(c->Handle(), &tm) && (tm.tmPitchAndFamily & TMPF_TRUETYPE)) break;
        wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        HFONT turned = CreateFontIndirectW(&lf);
        // The replacement is selected before the previous font is deleted, since a font must not
        // be deleted while a device context holds it.
        SelectObject(c->Handle(), turned);
        DeleteObject(rotated);
        rotated = turned;
      }
      SetBkMode(c->Handle(), TRANSPARENT);
      SetTextColor(c->Handle(), ColorToRGB(c->Font()->Color()));
      TextOutW(c->Handle(), t.Left, t.Top, text.c_str(), static_cast<int>(text.size()));
      SelectObject(c->Handle(), old);
      DeleteObject(rotated);
    } else {
      SetBkMode(c->Handle(), TRANSPARENT);
      // TextOutW works on the bare device context, so the canvas font and its colour have to be
      // put there by hand.
      SetTextColor(c->Handle(), ColorToRGB(c->Font()->Color()));
      SelectObject(c->Handle(), c->Font()->Handle());
      TextOutW(c->Handle(), t.Left, t.Top, text.c_str(), static_cast<int>(text.size()));
    }
    c->Brush()->SetStyle(bsSolid);
  }
  if (FShowFocus && Focused()) {
    TRect f = r;
    // Two pixels in leaves a gap of one pixel to the button's own frame.
    f.Left += 2;
    f.Top += 2;
    f.Right -= 2;
    f.Bottom -= 2;
    c->DrawFocusRect(f);
  }
}
