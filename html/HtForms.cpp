// Forms and their controls: submission, reset, radio groups, focus and
// change events, sizes before layout, printing, tab order and parking of
// the controls a paint did not show.
#include "html/HtForms.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "html/HtFrames.h"
#include "html/HtMeasure.h"
#include "html/HtPanels.h"
#include "html/HtSymbols.h"
#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

// The left edge given to window controls that must exist, and perhaps take the focus, without
// being seen. Parked host panels get it for both coordinates, and ParkFormControls reads Left
// against it to leave panels alone that are already parked.
constexpr int OffPanel = -4000;

int TextWidthOf(const ThtFontInfo& font, const wchar_t* text) { return HtMeasurer().TextWidth(font, text); }
// At least 1, because callers multiply rows by it and the text area's printing divides by it.
int TextHeightOf(const ThtFontInfo& font) { return std::max(1, HtMeasurer().Metrics(font).Height); }

// Text in the control's font, transparent, clipped to clip.
void ClippedText(HDC dc, const ThtFontInfo& info, int x, int y, const RECT& clip, const std::string& text) {
  // The font is built at the measurer's resolution, the one TextWidthOf and TextHeightOf use, so
  // that drawn text matches the measured sizes.
  LOGFONTW lf = HtLogFont(info, HtMeasurer().PixelsPerInch());
  // Plain as the control shows it: no underline or strike-out.
  lf.lfUnderline = lf.lfStrikeOut = 0;
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  int mode = SetBkMode(dc, TRANSPARENT);
  UINT align = SetTextAlign(dc, TA_LEFT | TA_TOP);
  COLORREF colour = SetTextColor(dc, RGB(0, 0, 0));
  std::wstring wide = AnsiToWide(text);
  ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, wide.c_str(), static_cast<UINT>(wide.size()), nullptr);
  SetTextColor(dc, colour);
  SetTextAlign(dc, align);
  SetBkMode(dc, mode);
  // The font has to leave the device context before DeleteObject, since GDI does not delete a font
  // that is still selected.
  SelectObject(dc, old);
  DeleteObject(font);
}

} // namespace

// ---- the document's side ----------------------------------------------------------------------

std::unique_ptr<TFormControlObj> NewFormControlObj(ThtmlForm* form, const std::string& kind, TAttributeList* attributes,
                                                   int pos) {
  if (kind == "select") {
    // MULTIPLE or a SIZE above 1 shows a list; otherwise a drop-down list.
    bool list = false;
    if (attributes) {
      // MULTIPLE counts by being present, whatever its value; SIZE counts by its number, so SIZE=1
      // still gives a drop-down list and SIZE=4 a list box.
      const TAttribute* multiple = attributes->Find(atMULTIPLE);
      const TAttribute* size = attributes->Find(atSIZE);
      list = multiple || (size && size->NumericValue > 1);
    }
    if (list) return std::make_unique<TListBoxFormControlObj>(form, kind, attributes, pos);
    return std::make_unique<TComboFormControlObj>(form, kind, attributes, pos);
  }
  if (kind == "textarea") return std::make_unique<TTextAreaFormControlObj>(form, kind, attributes, pos);
  if (kind == "submit" || kind == "reset" || kind == "button" || kind == "browse")
    return std::make_unique<TButtonFormControlObj>(form, kind, attributes, pos);
  if (kind == "checkbox") return std::make_unique<TCheckBoxFormControlObj>(form, kind, attributes, pos);
  if (kind == "radio") return std::make_unique<TRadioButtonFormControlObj>(form, kind, attributes, pos);
  if (kind == "hidden") return std::make_unique<THiddenFormControlObj>(form, kind, attributes, pos);
  if (kind == "image") return std::make_unique<TImageFormControlObj>(form, kind, attributes, pos);
  // "text", "password", "file" and any type not known here.
  return std::make_unique<TEditFormControlObj>(form, kind, attributes, pos);
}

TFormControlObj::~TFormControlObj() {
  // The window goes with the control; none of its events may reach a
  // control that is half gone.
  if (WindowControl) {
    WindowControl->OnEnter = nullptr;
    WindowControl->OnExit = nullptr;
    WindowControl->OnClick = nullptr;
    WindowControl->OnKeyDown = nullptr;
    WindowControl->OnKeyPress = nullptr;
  }
  // The window controls are created with a null owner, so this object has to delete its own.
  delete WindowControl;
  WindowControl = nullptr;
}

// Takes margins, width, height and vertical alignment from the style. What the style does not give
// stays as it was, so values set earlier, such as the baseline alignment of check boxes, survive.
void TFormControlObj::ApplyStyle(TProperties* props) {
  if (!props) return;
  // Read from the raw text, because the resolved number no longer tells 50% from 50 pixels.
  StyleWidthIsPercent = props->TextValue(piWidth).find('%') != std::string::npos;
  TBoxValues values;
  GetBoxValues(*props, values);
  TMarginArray m{};
  // Lengths are resolved against a base of 100, so a width of 50% comes out as 50, the percentage
  // itself. StyleWidth is therefore pixels or percent, as StyleWidthIsPercent says.
  ResolveInlineMetrics(values, 100, m, props->EmPixels, props->ExPixels);
  if (m[MarginLeftIdx] != NotSet) MarginLeft = std::clamp(m[MarginLeftIdx], -MaxPixels, MaxPixels);
  if (m[MarginRightIdx] != NotSet) MarginRight = std::clamp(m[MarginRightIdx], -MaxPixels, MaxPixels);
  // NotSet and AutoLength are markers and not lengths, so they must not reach StyleWidth.
  if (m[WidthIdx] > 0 && m[WidthIdx] != NotSet && m[WidthIdx] != AutoLength) {
    // A percentage above 100 is dropped altogether: 150% clears the flag and leaves StyleWidth
    // untouched, so 150 is not taken for pixels.
    if (StyleWidthIsPercent && m[WidthIdx] > 100) StyleWidthIsPercent = false;
    else StyleWidth = std::min(m[WidthIdx], MaxPixels);
  }
  if (m[HeightIdx] > 0 && m[HeightIdx] != NotSet && m[HeightIdx] != AutoLength)
    StyleHeight = std::min(m[HeightIdx], MaxPixels);
  int align = 0;
  if (props->GetVerticalAlign(align)) VAlign = align;
}

// The fallback size for a control that has no window control to ask; subclasses with one answer
// from its real bounds.
void TFormControlObj::BoxSize(int& width, int& height) const {
  width = 120;
  height = 22;
}

// Changes the width alone; position and height stay as they are. An equal width returns early,
// which spares a needless SetBounds.
void TFormControlObj::TakeShareOfWidth(int width) {
  if (!WindowControl || WindowControl->Width() == width) return;
  WindowControl->SetBounds(WindowControl->Left(), WindowControl->Top(), width, WindowControl->Height());
}

// Returns true for a hidden input, which is not counted as visible. The order of calls matters:
// pairs are submitted in the order of Controls, and a Browse button looks for its edit just before
// itself.
bool ThtmlForm::AddControl(TFormControlObj* control) {
  Controls.push_back(control);
  bool hidden = dynamic_cast<THiddenFormControlObj*>(control) != nullptr;
  if (!hidden) ++VisibleControlCount;
  return hidden;
}

// Gathers name=value pairs from the enabled controls and hands them to the viewer's Submit event.
// Without a listener it returns before asking any control, because asking can have effects: a text
// area may get its window and an image input uses up its click.
void ThtmlForm::Submit(const std::string& buttonPair) {
  THtFormEvents* events = Document ? Document->FormEvents : nullptr;
  if (!events || !events->Submit) return;
  std::vector<std::string> pairs;
  for (TFormControlObj* c : Controls) {
    if (c->IsDisabled) continue;
    std::string pair;
    // Each control is asked with a rising index until it answers false. An empty pair means
    // nothing at this index, go on: a list of three with the first and third selected gives a
    // pair, an empty string, a pair, then false.
    for (int i = 0; c->SubmissionPair(i, pair); ++i) {
      if (!pair.empty()) pairs.push_back(pair);
      // Cleared so that a pair already taken cannot be counted again at the next index.
      pair.clear();
    }
  }
  // The pressed button's own pair comes last, after those of the controls.
  if (!buttonPair.empty()) pairs.push_back(buttonPair);
  events->Submit(Action, Target, EncType, Method, std::move(pairs));
}

// Puts each control, disabled ones included, back to the state the document gave it, then repaints
// once for the whole form.
void ThtmlForm::ResetAll() {
  for (TFormControlObj* c : Controls) c->ResetToInitial();
  RedrawControls();
}

void ThtmlForm::RedrawControls() {
  // Drawn controls show their state only when the panel paints again.
  THtFormEvents* events = Document ? Document->FormEvents : nullptr;
  // With DrawnControls off, the controls have windows that paint themselves, and the panel need
  // not be painted again.
  if (Document && Document->DrawnControls && events && events->InvalidatePanel) events->InvalidatePanel();
}

// Gathers pairs by the same index protocol as Submit, but takes disabled controls too, adds no
// button pair and raises no event.
std::vector<std::string> ThtmlForm::CollectAll() {
  std::vector<std::string> pairs;
  for (TFormControlObj* c : Controls) {
    std::string pair;
    for (int i = 0; c->SubmissionPair(i, pair); ++i) {
      if (!pair.empty()) pairs.push_back(pair);
      pair.clear();
    }
  }
  return pairs;
}

void ThtmlForm::SizeControls() {
  for (TFormControlObj* c : Controls) c->SetSizes();
}

// Turns off the other radio buttons of the same name in this form. Names are compared without
// regard to case, and a radio button without a name belongs to no group. Called from the click of
// the newly checked button; it does not loop, because SetChecked(false) returns before it would
// raise a click.
void ThtmlForm::UncheckOthers(TFormControlObj* radio) {
  if (!radio || radio->Name.empty()) return;
  for (TFormControlObj* c : Controls) {
    auto* other = dynamic_cast<TRadioButtonFormControlObj*>(c);
    if (!other || other == radio || !SameText(other->Name, radio->Name)) continue;
    if (auto* button = dynamic_cast<TFormRadioButton*>(other->WindowControl)) {
      button->SetChecked(false);
      // SetChecked already clears the tab stop of a button that was on, but returns early for one
      // that was off. Since radio buttons start with a tab stop, this line is what takes it from
      // the rest, leaving Tab to land on the checked one.
      button->SetTabStop(false);
    }
    // Reports a change only where the button's state differs from the one remembered when it was
    // last entered.
    other->FireChange();
  }
  RedrawControls();
}

// Arrow keys on a radio button move the focus within its group; other keys, and the arrows on
// check boxes, go on to the viewer, which can scroll with them. A key that was used up is set to
// 0.
void ThtmlForm::ControlKeyDown(TObject* sender, uint16_t& key, uint16_t shift) {
  auto* radio = dynamic_cast<TFormRadioButton*>(sender);
  // The virtual key codes for left, up, right and down follow one another, so one range test
  // covers all four.
  if (radio && key >= VK_LEFT && key <= VK_DOWN) {
    std::vector<TFormControlObj*> group;
    // The group is gathered in the order of Controls, which makes that the order the arrows
    // follow.
    for (TFormControlObj* c : Controls)
      if (dynamic_cast<TRadioButtonFormControlObj*>(c) && c->WindowControl && SameText(c->Name, radio->GroupName))
        group.push_back(c);
    auto it = std::find_if(group.begin(), group.end(), [&](TFormControlObj* c) { return c->WindowControl == radio; });
    if (it == group.end()) return;
    size_t i = static_cast<size_t>(it - group.begin());
    // The ends stop the movement and do not wrap: in a group of three, Right on index 2 stays at 2
    // and Left on index 0 stays at 0.
    if (key == VK_RIGHT || key == VK_DOWN) i = std::min(i + 1, group.size() - 1);
    else if (i > 0) --i;
    // The next button of the group may be far from the view, without a
    // window yet: it gets one, off the panel until its line is painted.
    TWinControl* next = group[i]->WindowControl;
    if (Document) Document->WindowInPlace(group[i]);
    // WindowInPlace may have failed to give a window, so the parent is checked before the focus is
    // asked for.
    if (next->Parent() && next->CanFocus()) next->SetFocus();
    key = 0;
    return;
  }
  THtFormEvents* events = Document ? Document->FormEvents : nullptr;
  if (events && events->ViewerKeyDown) events->ViewerKeyDown(key, shift);
}

void ThtmlForm::ControlKeyPress(TObject* sender, char& key) {
  // Enter in a one-line edit submits; a memo takes it as a line break.
  if (key == '\r' && dynamic_cast<TEdit*>(sender)) {
    // No button was pressed, so no button pair goes along.
    Submit(std::string());
    // Zero marks the key as used, so the edit does not handle Enter as well.
    key = 0;
  }
}

// Builds TabSequence and each control's place in it, TabRank. Controls in PendingTabOrders come
// first, in the order it holds them, then the remaining ones in document order. With C and A
// pending and A, B, C in the document, the ranks are C 0, A 1, B 2. It must run after the window
// controls are made, since a control without one gets no rank.
void TSectionList::ApplyTabOrders() {
  TabSequence.clear();
  for (const auto& [key, control] : PendingTabOrders) {
    (void)key;
    // A negative rank means not yet placed, so a control listed twice keeps its first place.
    if (control->WindowControl && control->TabRank < 0) {
      control->TabRank = static_cast<int>(TabSequence.size());
      TabSequence.push_back(control);
    }
  }
  for (TFormControlObj* c : FormControls)
    if (c->WindowControl && c->TabRank < 0) {
      c->TabRank = static_cast<int>(TabSequence.size());
      TabSequence.push_back(c);
    }
  PendingTabOrders.clear();
}

// Gives a control its window by setting the panel as parent. In spite of its name it leaves the
// window hidden; Place and WindowInPlace show it. A null control answers false, which lets callers
// pass a neighbour that was not found. A window control has a parent exactly while its control
// stands in WindowedControls, and FreeFarControlWindows keeps to that too.
bool TSectionList::ShowControlWindow(TFormControlObj* control) {
  if (!control || !control->WindowControl || !control->Panel) return false;
  TWinControl* w = control->WindowControl;
  // Already in WindowedControls, so it must not be added again.
  if (w->Parent()) return true;
  // Shown by whoever asked for the window, once it stands where it should.
  w->SetVisible(false);
  w->SetParent(control->Panel);
  // Its place in the panel's tab order: after the nearest windowed control
  // before it in TabSequence, else before the nearest one after it.
  TFormControlObj *before = nullptr, *after = nullptr;
  for (TFormControlObj* c : WindowedControls) {
    // Looks for the closest rank on either side. With windows for ranks 2 and 7 and a new control
    // of rank 5, before becomes 2 and after becomes 7, and the new one goes right behind 2.
    if (c->TabRank < control->TabRank && (!before || c->TabRank > before->TabRank)) before = c;
    if (c->TabRank > control->TabRank && (!after || c->TabRank < after->TabRank)) after = c;
  }
  if (before) w->SetTabOrder(before->WindowControl->TabOrder() + 1);
  else if (after) w->SetTabOrder(after->WindowControl->TabOrder());
  WindowedControls.push_back(control);
  return true;
}

// Finds the control under a point for those that are painted and have no window to receive the
// mouse themselves. Their window control still holds the bounds that Place gave it.
TFormControlObj* TSectionList::DrawnControlAt(int x, int y) const {
  if (!DrawnControls) return nullptr;
  for (TFormControlObj* c : FormControls) {
    TWinControl* w = c->WindowControl;
    if (!c->ShownByPaint || !w || w->Parent()) continue;
    // Right and bottom edges lie outside: a box at 10 with width 13 covers 10 to 22.
    if (x >= w->Left() && x < w->Left() + w->Width() && y >= w->Top() && y < w->Top() + w->Height()) return c;
  }
  return nullptr;
}

// Gives the control a window and makes it visible, so that it can take the focus even when its
// line is not on the panel.
bool TSectionList::WindowInPlace(TFormControlObj* control) {
  if (!ShowControlWindow(control)) return false;
  TWinControl* w = control->WindowControl;
  // Where the last paint put it; one the paint did not show waits off the
  // panel until its line is painted.
  if (!control->ShownByPaint) w->SetLeft(OffPanel);
  // A hidden window cannot take the focus, so even one that waits off the panel has to be visible.
  if (!w->Visible()) w->Show();
  return true;
}

// Brings the number of windows down to about half of MaxControlWindows once the limit is passed.
// Controls that are painted, focused, next in tab order or near the view keep theirs in any case,
// so more than half may remain.
void TSectionList::FreeFarControlWindows(int viewHeight) {
  // Windows are freed only once there are many, the farthest from the view
  // first: freeing costs as much as making, and scrolling back and forth
  // over a page should do neither again and again.
  if (WindowedControls.size() <= MaxControlWindows) return;
  // The near zone reaches one view height above and below the view. With ViewTop 1000 and a height
  // of 500 it runs from 500 up to, but not including, 2000.
  int top = ViewTop - viewHeight, bottom = ViewTop + 2 * viewHeight;
  TWinControl* active = Screen->ActiveControl();
  auto distance = [&](const TFormControlObj* c) {
    // In that example a control at 400 is 100 away, one at 2000 is 1 away, and one inside the zone
    // gives 0. The 64-bit type keeps the subtraction from overflowing.
    int64_t y = c->DocY;
    return y < top ? top - y : y >= bottom ? y - bottom + 1 : 0;
  };
  std::vector<std::pair<int64_t, TFormControlObj*>> distant;
  std::vector<TFormControlObj*> kept;
  kept.reserve(WindowedControls.size());
  for (TFormControlObj* c : WindowedControls) {
    TWinControl* w = c->WindowControl;
    // Freeing the window that holds the focus would lose the focus, and freeing a neighbour's
    // would leave Tab with nowhere to go.
    bool needed = !w || c->ShownByPaint || c->Focused || w == active || c == FocusNeighbours[0] ||
                  c == FocusNeighbours[1];
    int64_t d = distance(c);
    if (needed || d == 0) kept.push_back(c);
    else distant.emplace_back(d, c);
  }
  // Nearest first, so the places still open go to the nearest and the farthest lose their windows.
  std::sort(distant.begin(), distant.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Half the limit and not the limit itself, so that the next few new windows do not start another
  // round. With a limit of 40, 45 windows and 15 of them kept above, the 5 nearest of the other 30
  // stay and 25 go.
  size_t keep = MaxControlWindows / 2;
  for (size_t i = 0; i < distant.size(); ++i) {
    if (kept.size() < keep) {
      kept.push_back(distant[i].second);
      continue;
    }
    // The window's state (text, checks, selection) stays in the window
    // control when its window goes.
    TWinControl* w = distant[i].second->WindowControl;
    w->DestroyHandle();
    // Without a parent the control counts as windowless, and ShowControlWindow can give it a
    // window again later.
    w->SetParent(nullptr);
  }
  WindowedControls.swap(kept);
}

// Deals with whatever the last paint did not show, going by the ShownByPaint flags: host panels
// are moved away and control windows are hidden or moved away.
void TSectionList::ParkFormControls() {
  // Host panels the paint did not place would stay where they last stood.
  for (TPanelObj* p : Panels)
    if (!p->ShownByPaint && p->Panel && p->Panel->Left() != OffPanel)
      p->Panel->SetBounds(OffPanel, OffPanel, p->Panel->Width(), p->Panel->Height());
  if (WindowedControls.empty()) return;
  TWinControl* active = Screen->ActiveControl();
  bool focusAmongThem = false;
  // The test of active matters: with no active control at all, nothing here may count as focused.
  for (TFormControlObj* c : WindowedControls) focusAmongThem |= active && c->WindowControl == active;
  for (TFormControlObj* c : WindowedControls) {
    if (c->ShownByPaint || !c->WindowControl) continue;
    // While one of these controls has the focus, the rest stay visible off the panel so that the
    // keyboard can still reach them. Otherwise hiding is enough.
    if (focusAmongThem) {
      c->WindowControl->SetLeft(OffPanel);
      c->WindowControl->Show();
    } else {
      c->WindowControl->Hide();
    }
  }
}

// ---- window controls ----------------------------------------------------------------------

LEXARO_CLASS_IMPL(TFormRadioButton, TRadioButton) {}

// Switching on moves the tab stop here and raises a click, through which the form unchecks the
// rest of the group. Switching off stays quiet, which keeps that step from raising further clicks.
void TFormRadioButton::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  SetTabStop(v);
  ApplyCheck();
  if (!v) return;
  Changed();
  // Clicks are disabled while the window control is set up, so the document's initial check does
  // not count as a user's click.
  if (!ClicksDisabled()) Click();
}

// Asks Windows for the arrow keys, which dialog navigation would otherwise take. They then arrive
// in OnKeyDown, where the form moves the focus within the group.
void TFormRadioButton::HandleMessage(TMessage& msg) {
  if (msg.Msg == WM_GETDLGCODE) {
    msg.Result = DLGC_WANTARROWS;
    return;
  }
  TRadioButton::HandleMessage(msg);
}

LEXARO_CLASS_IMPL(TFormCheckBox, TCheckBox) {}

// Claims the arrow keys as the radio button does, but here the form passes them on to the viewer.
void TFormCheckBox::HandleMessage(TMessage& msg) {
  if (msg.Msg == WM_GETDLGCODE) {
    msg.Result = DLGC_WANTARROWS;
    return;
  }
  TCheckBox::HandleMessage(msg);
}

// ---- the shared part of controls with windows ---------------------------------------------------

THtFormEvents* TWindowedFormControlObj::Events() const { return Document ? Document->FormEvents : nullptr; }

// The first step of each MakeWindowControl: stores the window control, which this object then
// owns, and gives it bounds, state, font and focus events. There is no parent yet, so no window is
// made. The small controls without text pass false for withFont.
void TWindowedFormControlObj::SetUpWindow(TWinControl* control, int width, int height, bool withFont) {
  WindowControl = control;
  control->SetBounds(OffPanel, 0, width, height);
  // Hidden until a paint places it (or the keyboard needs it).
  control->SetVisible(false);
  control->SetEnabled(!IsDisabled);
  if (withFont) {
    // Built aside and taken in one step: each change of the control's own
    // font is a notice to the control.
    TFont font;
    font.SetName(Font.Name.empty() ? std::string("Arial") : Font.Name);
    font.SetPixelsPerInch(HtMeasurer().PixelsPerInch());
    font.SetHeight(FontHeightOfSize(Font.Size, HtMeasurer().PixelsPerInch()));
    font.SetStyle(Font.Style & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
    font.SetCharset(Font.CharSet);
    // clNone stands for no colour given, and then the control's own default colour stays.
    font.SetColor(Font.Color != clNone ? Font.Color : control->Font()->Color());
    control->Font()->Assign(font);
  }
  control->OnEnter = [this](TObject*) { HandleEnter(); };
  control->OnExit = [this](TObject*) { HandleExit(); };
}

// The last step of each MakeWindowControl. Panel must be set before SetSizes, because a drop-down
// list measures its height on it; the caller must have set the font and measured its options by
// then as well.
void TWindowedFormControlObj::AdoptWindow(TWinControl* parent) {
  // The window itself is made when the control comes near the view.
  Panel = parent;
  SetSizes();
}

// Runs when the window control gets the focus: repaints, scrolls the control into view, makes
// windows for its neighbours in tab order, tells the host, and last remembers the state that
// HandleExit will compare with.
void TWindowedFormControlObj::HandleEnter() {
  if (Document && Document->Printing) return;
  Focused = true;
  THtFormEvents* events = Events();
  if (events && events->InvalidatePanel) events->InvalidatePanel();
  if (events && events->ControlEntered) events->ControlEntered(this);
  if (Document) {
    // Tab and Shift+Tab go to the controls next to this one in tab order,
    // also those scrolled away: they get their windows now.
    const auto& sequence = Document->TabSequence;
    auto focusable = [](TFormControlObj* c) {
      return c->WindowControl && !c->IsDisabled && c->WindowControl->TabStop();
    };
    // Side 0 walks back and side 1 walks forward until a control can take the focus. From rank 4
    // with rank 5 disabled, the forward neighbour is rank 6. A control without a rank has no
    // neighbours.
    for (int side = 0; side < 2; ++side) {
      TFormControlObj* neighbour = nullptr;
      int step = side == 0 ? -1 : 1;
      for (int i = TabRank + step; TabRank >= 0 && i >= 0 && i < static_cast<int>(sequence.size()); i += step)
        if (focusable(sequence[static_cast<size_t>(i)])) {
          neighbour = sequence[static_cast<size_t>(i)];
          break;
        }
      // Stored even when null, so that an old neighbour no longer keeps its window in
      // FreeFarControlWindows.
      Document->FocusNeighbours[side] = neighbour;
      // Comes before the loop below so that the new windows are placed and shown by it. That loop
      // does not lengthen the list it walks, since controls in WindowedControls already have a
      // parent.
      Document->ShowControlWindow(neighbour);
    }
    // The keyboard must reach every control with a window, also those
    // scrolled away, and drawn ones that got their window just now.
    for (TFormControlObj* c : Document->WindowedControls) Document->WindowInPlace(c);
  }
  if (events && events->OnObjectFocus && !FocusScript.empty()) events->OnObjectFocus(events->Viewer, this, FocusScript);
  // The state is needed only where HandleExit will fire a change, and that depends on the same
  // script.
  if (!ChangeScript.empty()) RememberState();
}

// Parks the windows the paint did not show, then reports the change before the blur, so the host
// hears of a new value first.
void TWindowedFormControlObj::HandleExit() {
  if (Document) Document->ParkFormControls();
  Focused = false;
  THtFormEvents* events = Events();
  if (!ChangeScript.empty()) FireChange();
  if (events && events->OnObjectBlur && !BlurScript.empty()) events->OnObjectBlur(events->Viewer, this, BlurScript);
  if (events && events->InvalidatePanel) events->InvalidatePanel();
}

void TWindowedFormControlObj::HandleClick() {
  THtFormEvents* events = Events();
  // Unlike focus and blur, a click is reported even when the control has no script for it.
  if (events && events->OnObjectClick) events->OnObjectClick(events->Viewer, this, ClickScript);
}

// Called while painting to put the control at its spot in the line. True means that the caller has
// to draw the control itself; false means that its window shows it, or that it has no window
// control.
bool TWindowedFormControlObj::Place(int x, int y) {
  ShownByPaint = true;
  if (!WindowControl) return false;
  // A drawn control's window control still takes its place: the mouse
  // finds it there.
  bool drawn = Document && Document->DrawnControls && !WindowControl->Parent();
  if (!drawn && Document) Document->ShowControlWindow(this);
  x += MarginLeft;
  // SetBounds is skipped when nothing moved, which spares the window needless work on each paint.
  if (WindowControl->Left() != x || WindowControl->Top() != y) WindowControl->SetBounds(x, y, WindowControl->Width(), WindowControl->Height());
  if (drawn) return true;
  if (!WindowControl->Visible()) WindowControl->Show();
  return false;
}

void TWindowedFormControlObj::BoxSize(int& width, int& height) const {
  if (!WindowControl) {
    TFormControlObj::BoxSize(width, height);
    return;
  }
  width = WindowControl->Width();
  height = WindowControl->Height();
}

namespace {
// Fires the host's change event when the state differs from the remembered one.
void Changed(TFormControlObj& c, THtFormEvents* events, bool differs) {
  // The host is called even when ChangeScript is empty. HandleExit checks the script beforehand,
  // while UncheckOthers does not.
  if (differs && events && events->OnObjectChange) events->OnObjectChange(events->Viewer, &c, c.ChangeScript);
}
} // namespace

// ---- image and hidden inputs ------------------------------------------------------------------

void TImageFormControlObj::MakeWindowControl(TWinControl* parent) {
  // A button of one pixel: it only holds the focus.
  auto* button = new TButton(nullptr);
  SetUpWindow(button, 1, 1, false);
  button->OnClick = [this](TObject*) { HandleImageClick(); };
  // A negative ClickX means that no click is waiting to be submitted.
  ClickX = -1;
  AdoptWindow(parent);
}

void TImageFormControlObj::BoxSize(int& width, int& height) const {
  // With a picture object present, the control asks for no room of its own.
  if (ImageObj) {
    width = height = 0;
    return;
  }
  // Without its picture: the room of a picture not yet there.
  width = StyleWidth > 0 ? StyleWidth : 24;
  height = StyleHeight > 0 ? StyleHeight : 24;
}

void TImageFormControlObj::ApplyStyle(TProperties* props) {
  TWindowedFormControlObj::ApplyStyle(props);
  if (!ImageObj) return;
  if (StyleHeight > 0) ImageObj->PictureHeight = StyleHeight;
  // A percentage is held back, because GivenWidth would receive 50 for 50%.
  if (StyleWidth > 0 && !StyleWidthIsPercent) ImageObj->GivenWidth = StyleWidth;
  // An ALIGN attribute stays unless the style gives a vertical alignment.
  int align = 0;
  if (props && props->GetVerticalAlign(align)) ImageObj->Align = align;
}

// Focus first, then the host's click event, and the submission last. The click position is copied
// from HitX and HitY just before Submit, because SubmissionPair offers a position only for the
// image that was clicked.
void TImageFormControlObj::HandleImageClick() {
  // Its button is never placed in the line: it waits off the panel.
  if (Document) Document->WindowInPlace(this);
  if (WindowControl && WindowControl->Parent() && WindowControl->CanFocus()) WindowControl->SetFocus();
  HandleClick();
  ClickX = HitX;
  ClickY = HitY;
  if (!IsDisabled && MyForm) MyForm->Submit(std::string());
}

// Gives two pairs for a click: with the name map and a click at 12, 7 these are map.x=12 and
// map.y=7, and without a name x=12 and y=7. An image that was not clicked gives none.
bool TImageFormControlObj::SubmissionPair(int index, std::string& pair) {
  if (index > 1 || ClickX < 0) return false;
  std::string prefix = Name.empty() ? std::string() : Name + ".";
  if (index == 0) {
    pair = prefix + "x=" + std::to_string(ClickX);
  } else {
    pair = prefix + "y=" + std::to_string(ClickY);
    // Cleared only after the second pair, since the test at the top would otherwise refuse index
    // 1.
    ClickX = -1; // a click is submitted once
  }
  return true;
}

bool THiddenFormControlObj::SubmissionPair(int index, std::string& pair) {
  if (index != 0) return false;
  pair = Name + "=" + Value;
  return true;
}

void THiddenFormControlObj::BoxSize(int& width, int& height) const { width = height = 0; }

// ---- text edits -----------------------------------------------------------------------------

int EditSizeChars(const std::string& size) {
  // Reads the number of characters from a SIZE value. "30" and "30,5" both give 30. "abc" has no
  // separator and gives -1, as does "0". "abc 5" has a separator but no number before it and gives
  // 20. "0,5" gives 0, which the constructor ignores as it does -1.
  int n = 0;
  if (TryStrToInt(Trim(size), n) && n >= 1) return n;
  size_t sep = size.find_first_of(" ,");
  if (sep == std::string::npos || sep == 0) return -1;
  if (TryStrToInt(size.substr(0, sep), n)) return n;
  return 20;
}

TEditFormControlObj::TEditFormControlObj(ThtmlForm* form, const std::string& kind, TAttributeList* attributes, int pos)
    : TWindowedFormControlObj(form, kind, attributes, pos) {
  if (attributes) {
    if (const TAttribute* size = attributes->Find(atSIZE)) {
      int n = EditSizeChars(size->Value);
      // Anything below 1 leaves the default number of characters; 1000 is the upper limit.
      if (n >= 1) SizeChars = std::min(n, 1000);
    }
    // Zero means no limit: MakeWindowControl sets a maximum only above 0.
    if (const TAttribute* max = attributes->Find(atMAXLENGTH)) MaxLength = std::max(0, max->NumericValue);
  }
  // A file input's edit starts empty.
  if (kind == "file") Value.clear();
}

void TEditFormControlObj::MakeWindowControl(TWinControl* parent) {
  auto* edit = new TEdit(nullptr);
  SetUpWindow(edit, 120, 20, true);
  edit->SetText(Value);
  if (MaxLength > 0) edit->SetMaxLength(MaxLength);
  if (Kind == "password") edit->SetPasswordChar('*');
  // The form sees each key first, so that Enter can submit.
  edit->OnKeyPress = [this](TObject* sender, char& key) {
    if (MyForm) MyForm->ControlKeyPress(sender, key);
  };
  edit->OnClick = [this](TObject*) { HandleClick(); };
  AdoptWindow(parent);
}

// Compares with the text held when the control was entered; without a window control nothing
// counts as changed.
void TEditFormControlObj::FireChange() { Changed(*this, Events(), WindowControl && Edit()->Text() != TextOnEnter); }
void TEditFormControlObj::RememberState() {
  if (WindowControl) TextOnEnter = Edit()->Text();
}
void TEditFormControlObj::ResetToInitial() {
  // Value keeps the document's text; typing changes only the window control, so resetting can go
  // back to it.
  if (WindowControl) Edit()->SetText(Value);
}

bool TEditFormControlObj::SubmissionPair(int index, std::string& pair) {
  if (index != 0) return false;
  // What the user typed lives in the window control, and Value serves until there is one.
  pair = Name + "=" + (WindowControl ? Edit()->Text() : Value);
  return true;
}

void TEditFormControlObj::SetSizes() {
  if (!WindowControl) return;
  // A style width of 10 pixels or more wins. Otherwise the width is that of SizeChars zeros plus
  // 20: with a zero 8 pixels wide and 20 characters it is 180.
  NaturalWidth = StyleWidth >= 10 && !StyleWidthIsPercent ? StyleWidth : TextWidthOf(Font, L"0") * SizeChars + 20;
  // A percentage cannot be turned into pixels here, so 10 is only a starting width, to be replaced
  // from outside as TakeShareOfWidth does. NaturalWidth keeps the width the text asks for.
  int width = StyleWidthIsPercent ? 10 : NaturalWidth;
  // The height only grows here: a style height below the current one has no effect.
  int height = std::max(WindowControl->Height(), StyleHeight);
  WindowControl->SetBounds(WindowControl->Left(), WindowControl->Top(), width, height);
}

void TEditFormControlObj::PaintForPrint(HDC dc, int x, int y, int width) {
  int w = 120, h = 22;
  BoxSize(w, h);
  // A width above 0 is the one the caller wants and replaces the control's own.
  if (width > 0) w = width;
  DrawControlFrame(dc, x, y, false, false, false, y + h, x + w);
  int th = TextHeightOf(Font);
  RECT clip{x + 4, y, x + w - 8, y + h};
  std::string text = WindowControl ? Edit()->Text() : Value;
  // The password itself must not reach the paper, so each character is printed as an asterisk.
  if (Kind == "password") text.assign(text.size(), '*');
  // Centred vertically: with a box of 22 and text 16 high it starts 3 below the top.
  ClippedText(dc, Font, x + 4, y + (h - th) / 2, clip, text);
}

// ---- buttons ----------------------------------------------------------------------------------

TButtonFormControlObj::TButtonFormControlObj(ThtmlForm* form, const std::string& kind, TAttributeList* attributes,
                                             int pos)
    : TWindowedFormControlObj(form, kind, attributes, pos) {
  // ButtonKind is what the other methods branch on: 0 submits, 1 resets, 2 is a plain button and 3
  // opens the host's file choice.
  if (kind == "submit") {
    ButtonKind = 0;
    if (Value.empty()) Value = "Submit";
  } else if (kind == "reset") {
    ButtonKind = 1;
    if (Value.empty()) Value = "Reset";
  } else if (kind == "browse") {
    ButtonKind = 3;
    // The Browse button keeps no value, name or ID; the edit before it is the one that submits the
    // file name.
    Value.clear();
    Name.clear();
    IDText.clear();
  } else {
    ButtonKind = 2;
    if (Value.empty()) Value = "Button";
  }
}

void TButtonFormControlObj::MakeWindowControl(TWinControl* parent) {
  auto* button = new TButton(nullptr);
  SetUpWindow(button, 75, 25, true);
  button->SetCaption(ButtonKind == 3 ? std::string("Browse...") : Value);
  button->OnClick = [this](TObject*) { HandleButtonClick(); };
  // A file input's edit is the control just before its button.
  if (ButtonKind == 3 && MyForm) {
    // Depends on the edit having been added to the form right before this button. A button that
    // comes first in the form finds no edit.
    auto it = std::find(MyForm->Controls.begin(), MyForm->Controls.end(), this);
    if (it != MyForm->Controls.begin() && it != MyForm->Controls.end()) FileEdit = *(it - 1);
  }
  AdoptWindow(parent);
}

// The host hears of the click before the form is reset or submitted, so it still sees the old
// state.
void TButtonFormControlObj::HandleButtonClick() {
  HandleClick();
  if (!MyForm) return;
  if (ButtonKind == 1) {
    MyForm->ResetAll();
  } else if (ButtonKind == 0) {
    // A button without a name submits the form but adds no pair of its own.
    MyForm->Submit(Name.empty() ? std::string() : Name + "=" + Value);
  } else if (ButtonKind == 3) {
    THtFormEvents* events = Events();
    auto* edit = FileEdit ? dynamic_cast<TEdit*>(FileEdit->WindowControl) : nullptr;
    // The host gets the edit's control, not the button's, and changes the name in place; an
    // unchanged name is simply written back.
    if (events && events->OnFileBrowse && edit) {
      std::string name = edit->Text();
      events->OnFileBrowse(events->Viewer, FileEdit, name);
      edit->SetText(name);
      MyForm->RedrawControls();
    }
  }
}

void TButtonFormControlObj::SetSizes() {
  if (!WindowControl) return;
  int th = TextHeightOf(Font);
  // A style height below the text height is ignored: with text 16 high the button is then 24 high.
  int height = StyleHeight < th ? th + 8 : StyleHeight;
  std::wstring caption = AnsiToWide(WindowControl->Caption());
  int width = StyleWidth < 10 || StyleWidthIsPercent ? HtMeasurer().TextWidth(Font, caption) + 20 : StyleWidth;
  WindowControl->SetBounds(WindowControl->Left(), WindowControl->Top(), width, height);
}

void TButtonFormControlObj::PaintForPrint(HDC dc, int x, int y, int width) {
  (void)width; // its size is its own
  // Drawn as a raised frame with its caption centred: the same on every
  // printer, and nothing to fail.
  int w = 75, h = 25;
  BoxSize(w, h);
  DrawControlFrame(dc, x, y, true, false, true, y + h, x + w);
  std::string caption = ButtonKind == 3 ? std::string("Browse...") : Value;
  int tw = HtMeasurer().TextWidth(Font, AnsiToWide(caption));
  RECT clip{x + 2, y + 2, x + w - 2, y + h - 2};
  // Centred both ways: a caption 41 wide in a button of 75 starts 17 from the left. The clip keeps
  // a long caption inside the frame.
  ClippedText(dc, Font, x + (w - tw) / 2, y + (h - TextHeightOf(Font)) / 2, clip, caption);
}

// ---- check boxes and radio buttons ----------------------------------------------------------------

TCheckBoxFormControlObj::TCheckBoxFormControlObj(ThtmlForm* form, const std::string& kind, TAttributeList* attributes,
                                                 int pos)
    : TWindowedFormControlObj(form, kind, attributes, pos) {
  // Only a check box gets this default, so that a checked one without a value submits Name=on.
  if (Value.empty() && kind == "checkbox") Value = "on";
  VAlign = ABaseline;
}

// The live state is in the window control; Checked stays the document's initial state, which a
// reset returns to.
bool TCheckBoxFormControlObj::IsChecked() const {
  auto* button = dynamic_cast<TButtonControl*>(WindowControl);
  return button ? button->Checked() : Checked;
}

void TCheckBoxFormControlObj::MakeWindowControl(TWinControl* parent) {
  auto* box = new TFormCheckBox(nullptr);
  SetUpWindow(box, 13, 13, false);
  // Clicks are off while the initial check is set, since that is not the user's doing.
  box->SetClicksDisabled(true);
  box->SetChecked(Checked);
  box->SetClicksDisabled(false);
  box->SetTabStop(true);
  box->OnClick = [this](TObject*) { HandleClick(); };
  box->OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) {
    if (MyForm) MyForm->ControlKeyDown(sender, key, shift);
  };
  AdoptWindow(parent);
}

void TCheckBoxFormControlObj::FireChange() { Changed(*this, Events(), WindowControl && IsChecked() != CheckedOnEnter); }
void TCheckBoxFormControlObj::RememberState() { CheckedOnEnter = IsChecked(); }
void TCheckBoxFormControlObj::ResetToInitial() {
  if (auto* button = dynamic_cast<TButtonControl*>(WindowControl)) button->SetChecked(Checked);
}

bool TCheckBoxFormControlObj::SubmissionPair(int index, std::string& pair) {
  if (index != 0) return false;
  // An unchecked box gives an empty pair, which Submit leaves out.
  pair = IsChecked() ? Name + "=" + Value : std::string();
  return true;
}

void TCheckBoxFormControlObj::PaintForPrint(HDC dc, int x, int y, int width) {
  (void)width; // its size is its own
  int w = 13, h = 13;
  BoxSize(w, h);
  DrawControlFrame(dc, x, y, IsDisabled, false, false, y + h, x + w);
  if (!IsChecked()) return;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  // The tick runs from the left down to its corner and up to the right. With a height of 13, m is
  // 6 and the points are 3,6 then 5,8 then 10,3. The second pass, one pixel lower, makes it two
  // pixels thick.
  int m = h / 2;
  for (int d = 0; d < 2; ++d) {
    MoveToEx(dc, x + 3, y + m + d, nullptr);
    LineTo(dc, x + 5, y + m + 2 + d);
    LineTo(dc, x + 10, y + m - 3 + d);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

void TRadioButtonFormControlObj::MakeWindowControl(TWinControl* parent) {
  auto* radio = new TFormRadioButton(nullptr);
  bool large = Screen->PixelsPerInch() > 100;
  SetUpWindow(radio, large ? 16 : 13, large ? 16 : 14, false);
  // ControlKeyDown finds the group through GroupName, so it has to equal the control's Name.
  radio->GroupName = Name;
  radio->OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) {
    if (MyForm) MyForm->ControlKeyDown(sender, key, shift);
  };
  radio->SetClicksDisabled(true);
  radio->SetChecked(Checked);
  radio->SetClicksDisabled(false);
  // Must follow SetChecked, which alters the tab stop. Each radio button starts reachable by Tab,
  // until a click in the group takes the stop from the others.
  radio->SetTabStop(true);
  radio->OnClick = [this](TObject*) { HandleRadioClick(); };
  AdoptWindow(parent);
}

void TRadioButtonFormControlObj::HandleRadioClick() {
  // The others go off first, so the host's click handler finds this button as the only one checked
  // in its group.
  if (MyForm) MyForm->UncheckOthers(this);
  HandleClick();
}

void TRadioButtonFormControlObj::PaintForPrint(HDC dc, int x, int y, int width) {
  (void)width; // its size is its own
  HBRUSH brush = CreateSolidBrush(IsDisabled ? GetSysColor(COLOR_BTNFACE) : RGB(255, 255, 255));
  HPEN pen = CreatePen(PS_SOLID, 2, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  // The circle is always 14 across, whatever size the window control has.
  Ellipse(dc, x, y, x + 14, y + 14);
  // A pen can be deleted only once it is no longer selected, so the old one goes back first.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  pen = CreatePen(PS_SOLID, 2, RGB(192, 192, 192));
  SelectObject(dc, pen);
  // Arc runs counter-clockwise from the upper right to the lower left, so the light pen covers the
  // upper left half and the shadow colour remains on the lower right.
  Arc(dc, x, y, x + 14, y + 14, x + 14, y, x, y + 14);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
  // A square of 4 in the middle of the 14: 5 before it and 5 after it.
  if (IsChecked()) Fill(dc, RECT{x + 5, y + 5, x + 9, y + 9}, RGB(0, 0, 0));
}

// ---- lists ----------------------------------------------------------------------------------

TListBoxFormControlObj::TListBoxFormControlObj(ThtmlForm* form, const std::string& kind, TAttributeList* attributes,
                                               int pos)
    : TWindowedFormControlObj(form, kind, attributes, pos) {
  if (!attributes) return;
  Multiple = attributes->Find(atMULTIPLE) != nullptr;
  // Without SIZE the row count is left for SetSizes to settle once the options are known.
  if (const TAttribute* size = attributes->Find(atSIZE)) VisibleRows = std::clamp(size->NumericValue, 1, 1000);
}

std::string TListBoxFormControlObj::OptionText(int index) const {
  if (index < 0 || index >= static_cast<int>(Options.size())) return {};
  std::string text = WideToAnsi(Options[static_cast<size_t>(index)].Text);
  // An option without text becomes a single space, so it still stands as an item.
  return text.empty() ? std::string(" ") : text;
}

// The value submitted for an option. Attributes are held as name=value strings, so "value=de"
// gives "de". Without a value attribute, or with an empty one, the option's text is used.
std::string TListBoxFormControlObj::OptionValueAt(int index) const {
  if (index < 0 || index >= static_cast<int>(Options.size())) return {};
  for (const std::string& a : Options[static_cast<size_t>(index)].Attributes) {
    size_t eq = a.find('=');
    if (eq != std::string::npos && SameText(a.substr(0, eq), "value") && eq + 1 < a.size()) return a.substr(eq + 1);
  }
  return OptionText(index);
}

bool TListBoxFormControlObj::OptionSelectedAt(int index) const {
  return index >= 0 && index < static_cast<int>(Options.size()) && Options[static_cast<size_t>(index)].Selected;
}

// Finds the widest option for SetSizes. It must run after the font is known and before
// AdoptWindow, which calls SetSizes.
void TListBoxFormControlObj::MeasureOptions() {
  for (int i = 0; i < static_cast<int>(Options.size()); ++i)
    LongestText = std::max(LongestText, HtMeasurer().TextWidth(Font, AnsiToWide(OptionText(i))));
}

// Refills the items and returns the last option marked as selected, or -1. Where only one may be
// selected, the last mark therefore wins.
int TListBoxFormControlObj::FillItems(TStrings& items) const {
  items.Clear();
  int last = -1;
  for (int i = 0; i < static_cast<int>(Options.size()); ++i) {
    items.Add(OptionText(i));
    if (OptionSelectedAt(i)) last = i;
  }
  return last;
}

void TListBoxFormControlObj::MakeWindowControl(TWinControl* parent) {
  auto* list = new TListBox(nullptr);
  SetUpWindow(list, 120, 60, true);
  list->SetMultiSelect(Multiple);
  list->SetExtendedSelect(Multiple);
  list->OnClick = [this](TObject*) { HandleClick(); };
  MeasureOptions();
  ResetToInitial();
  AdoptWindow(parent);
}

void TListBoxFormControlObj::ResetToInitial() {
  if (!WindowControl) return;
  TCustomListBox* list = List();
  int last = FillItems(*list->Items());
  if (Multiple) {
    for (int i = 0; i < static_cast<int>(Options.size()); ++i) list->SetSelected(i, OptionSelectedAt(i));
  } else {
    // A single-choice list with no marked option selects its first, and an empty list selects
    // none.
    list->SetItemIndex(last >= 0 ? last : (Options.empty() ? -1 : 0));
  }
  list->SetTopIndex(0);
}

// The index is the item's number, so each item is asked in turn; one not selected gives an empty
// pair and the asking goes on. False comes only past the last item.
bool TListBoxFormControlObj::SubmissionPair(int index, std::string& pair) {
  if (!WindowControl || index >= List()->Items()->Count()) return false;
  bool selected = Multiple ? List()->Selected(index) : List()->ItemIndex() == index;
  pair = selected ? Name + "=" + OptionValueAt(index) : std::string();
  return true;
}

void TListBoxFormControlObj::RememberState() {
  if (!WindowControl) return;
  CountOnEnter = List()->Items()->Count();
  // Holds the first 51 items, the same range that FireChange compares; entries past the end of a
  // shorter list are false.
  for (int i = 0; i < 51; ++i)
    SelectedOnEnter[i] = i < CountOnEnter && (Multiple ? List()->Selected(i) : List()->ItemIndex() == i);
}

void TListBoxFormControlObj::FireChange() {
  if (!WindowControl) return;
  int count = List()->Items()->Count();
  // A different number of items already counts as a change, and then the single items need no
  // look.
  bool differs = count != CountOnEnter;
  for (int i = 0; i < 51 && !differs; ++i)
    differs = (i < count && (Multiple ? List()->Selected(i) : List()->ItemIndex() == i)) != SelectedOnEnter[i];
  Changed(*this, Events(), differs);
}

void TListBoxFormControlObj::SetSizes() {
  if (!WindowControl) return;
  // Without SIZE the list shows as many rows as it has options, between 1 and 8: 3 options give 3
  // rows, 20 give 8 and none gives 1.
  if (VisibleRows < 0) VisibleRows = std::max(1, std::min(8, static_cast<int>(Options.size())));
  int clientHeight = StyleHeight >= 10 ? StyleHeight : TextHeightOf(Font) * VisibleRows;
  // Room for the scroll bar, the longest option and 10 more: 17 and 60 make 87.
  NaturalWidth = StyleWidth >= 10 && !StyleWidthIsPercent ? StyleWidth : GetSystemMetrics(SM_CXVSCROLL) + LongestText + 10;
  int width = StyleWidthIsPercent ? 10 : NaturalWidth;
  // The list's border adds to its client area.
  WindowControl->SetBounds(WindowControl->Left(), WindowControl->Top(), width, clientHeight + 4);
}

void TListBoxFormControlObj::PaintForPrint(HDC dc, int x, int y, int width) {
  int w = 120, h = 60;
  BoxSize(w, h);
  if (width > 0) w = width;
  DrawControlFrame(dc, x, y, false, false, false, y + h, x + w);
  if (!WindowControl) return;
  int top = List()->TopIndex(), th = TextHeightOf(Font);
  // Prints the rows the list shows at its present scroll position. With item 5 on top, 4 rows and
  // 20 items, these are 5 to 8.
  int last = std::min(List()->Items()->Count() - 1, top + std::max(VisibleRows, 1) - 1);
  RECT clip{x + 4, y + 4, x + w - 8, y + h - 8};
  for (int i = top; i <= last; ++i) ClippedText(dc, Font, x + 4, y + 4 + (i - top) * th, clip, List()->Items()->Get(i));
}

void TComboFormControlObj::MakeWindowControl(TWinControl* parent) {
  auto* combo = new TComboBox(nullptr);
  SetUpWindow(combo, 120, 22, true);
  // The style allows choosing only, so the selected index is the whole state of this control.
  combo->SetStyle(csDropDownList);
  combo->OnClick = [this](TObject*) { HandleClick(); };
  MeasureOptions();
  ResetToInitial();
  AdoptWindow(parent);
}

void TComboFormControlObj::ResetToInitial() {
  if (!WindowControl) return;
  int last = FillItems(*Combo()->Items());
  // The first option is chosen when none is marked, and -1 only when there are none.
  Combo()->SetItemIndex(Options.empty() ? -1 : std::max(last, 0));
}

bool TComboFormControlObj::SubmissionPair(int index, std::string& pair) {
  if (index != 0) return false;
  // Before there is a window control nothing is chosen, and the pair stays empty.
  int i = WindowControl ? Combo()->ItemIndex() : -1;
  pair = i >= 0 ? Name + "=" + OptionValueAt(i) : std::string();
  return true;
}

void TComboFormControlObj::RememberState() {
  if (WindowControl) IndexOnEnter = Combo()->ItemIndex();
}
void TComboFormControlObj::FireChange() { Changed(*this, Events(), WindowControl && Combo()->ItemIndex() != IndexOnEnter); }

namespace {

// The height the system gives a drop-down list in font, which layout must
// know before the list has a window: measured on a list made on panel and
// freed, once for each font.
int DropDownListHeight(TWinControl* panel, TFont& font, int otherwise) {
  // Without a window for the panel the sample could get none either, so the caller's height is
  // returned and not remembered.
  if (!panel || !panel->HandleAllocated()) return otherwise;
  static std::map<std::tuple<std::string, int, int, int, int>, int> heights;
  // The key holds what can alter the height; the colour is left out because it cannot.
  auto key = std::make_tuple(font.Name(), font.Height(), static_cast<int>(font.Style()), static_cast<int>(font.Charset()),
                             font.PixelsPerInch());
  if (auto it = heights.find(key); it != heights.end()) return it->second;
  TComboBox sample(nullptr);
  sample.SetStyle(csDropDownList);
  sample.Font()->Assign(font);
  sample.SetBounds(OffPanel, 0, 50, otherwise);
  sample.SetVisible(false);
  sample.SetParent(panel);
  // The system settles the height only when the window is made, so it must exist before Height is
  // read.
  sample.HandleNeeded();
  int height = sample.Height();
  // Taken off the panel before the sample goes out of scope, so the panel keeps no trace of it.
  sample.SetParent(nullptr);
  heights[key] = height;
  return height;
}

} // namespace

void TComboFormControlObj::SetSizes() {
  if (!WindowControl) return;
  // A list that has its window already knows its real height; otherwise it is measured on a sample
  // of the same font.
  int shown = WindowControl->HandleAllocated() ? WindowControl->Height()
                                                : DropDownListHeight(Panel, *WindowControl->Font(), WindowControl->Height());
  int height = StyleHeight > 9 ? StyleHeight : shown;
  NaturalWidth =
      StyleWidth >= 10 && !StyleWidthIsPercent ? StyleWidth : GetSystemMetrics(SM_CXVSCROLL) + LongestText + 10 + 4;
  int width = StyleWidthIsPercent ? 10 : NaturalWidth;
  WindowControl->SetBounds(WindowControl->Left(), WindowControl->Top(), width, height);
}

void TComboFormControlObj::PaintForPrint(HDC dc, int x, int y, int width) {
  int w = 120, h = 22;
  BoxSize(w, h);
  if (width > 0) w = width;
  DrawControlFrame(dc, x, y, false, false, false, y + h, x + w);
  int i = WindowControl ? Combo()->ItemIndex() : -1;
  RECT clip{x + 4, y + 4, x + w - 8, y + h - 3};
  // A closed drop-down list shows its chosen option alone, so that is all that is printed.
  if (i >= 0) ClippedText(dc, Font, x + 4, y + 4, clip, OptionText(i));
}

// ---- text areas -----------------------------------------------------------------------------

TTextAreaFormControlObj::TTextAreaFormControlObj(ThtmlForm* form, const std::string& kind, TAttributeList* attributes,
                                                 int pos)
    : TWindowedFormControlObj(form, kind, attributes, pos) {
  if (!attributes) return;
  if (const TAttribute* cols = attributes->Find(atCOLS)) ColCount = std::clamp(cols->NumericValue, 1, 1000);
  if (const TAttribute* rows = attributes->Find(atROWS)) RowCount = std::clamp(rows->NumericValue, 1, 1000);
  if (const TAttribute* wrap = attributes->Find(atWRAP)) {
    std::string w = LowerCase(wrap->Value);
    // Any other value leaves the default wrapping; 0 is no wrapping and 2 submits the wrapped
    // lines as separate ones.
    if (w == "off") WrapMode = 0;
    else if (w == "hard") WrapMode = 2;
  }
}

// Joins the document's lines with line breaks between them and none at the end: a and b give
// "a\r\nb".
std::string TTextAreaFormControlObj::InitialText() const {
  std::string text;
  for (size_t i = 0; i < Lines.size(); ++i) text += (i ? "\r\n" : "") + Lines[i];
  return text;
}

void TTextAreaFormControlObj::MakeWindowControl(TWinControl* parent) {
  auto* memo = new TMemo(nullptr);
  SetUpWindow(memo, 200, 80, true);
  memo->SetWordWrap(WrapMode != 0);
  // Without wrapping, long lines run past the right edge, so a horizontal scroll bar is needed
  // too.
  memo->SetScrollBars(WrapMode == 0 ? ssBoth : ssVertical);
  memo->SetText(InitialText());
  memo->OnKeyPress = [this](TObject* sender, char& key) {
    if (MyForm) MyForm->ControlKeyPress(sender, key);
  };
  memo->OnClick = [this](TObject*) { HandleClick(); };
  AdoptWindow(parent);
}

void TTextAreaFormControlObj::ResetToInitial() {
  if (!WindowControl) return;
  Memo()->SetText(InitialText());
  // Leaves the caret at the start with nothing selected.
  Memo()->SetSelStart(0);
  Memo()->SetSelLength(0);
}

bool TTextAreaFormControlObj::SubmissionPair(int index, std::string& pair) {
  if (index != 0) return false;
  // Hard-wrapped lines are the memo's own: a text area far from the view
  // gets its window to wrap them.
  if (WrapMode == 2 && Document) Document->ShowControlWindow(this);
  // With no window control to ask, the document's own lines are submitted.
  if (!WindowControl) {
    pair = Name + "=" + InitialText();
    return true;
  }
  std::string text;
  if (WrapMode == 2) {
    // The lines as the memo shows them, wrapped lines counting as lines.
    TStrings* lines = Memo()->Lines();
    // Each line as displayed ends in a line break, so text the memo wrapped into two lines is
    // submitted as two.
    for (int i = 0; i < lines->Count(); ++i) text += (i ? "\r\n" : "") + lines->Get(i);
  } else {
    text = Memo()->Text();
  }
  pair = Name + "=" + text;
  return true;
}

void TTextAreaFormControlObj::RememberState() {
  if (WindowControl) TextOnEnter = Memo()->Text();
}
void TTextAreaFormControlObj::FireChange() { Changed(*this, Events(), WindowControl && Memo()->Text() != TextOnEnter); }

void TTextAreaFormControlObj::SetSizes() {
  if (!WindowControl) return;
  // Room for RowCount lines plus 9 for borders: 4 rows of 16 give 73.
  int height = StyleHeight >= 10 ? StyleHeight : TextHeightOf(Font) * RowCount + 5 + 4;
  NaturalWidth = StyleWidth >= 10 && !StyleWidthIsPercent
                     ? StyleWidth
                     : TextWidthOf(Font, L"s") * ColCount + 5 + 4 + GetSystemMetrics(SM_CXVSCROLL);
  // A starting width for percentages, as in the edits, but 50 here.
  int width = StyleWidthIsPercent ? 50 : NaturalWidth;
  WindowControl->SetBounds(WindowControl->Left(), WindowControl->Top(), width, height);
}

void TTextAreaFormControlObj::PaintForPrint(HDC dc, int x, int y, int width) {
  int w = 200, h = 80;
  BoxSize(w, h);
  if (width > 0) w = width;
  DrawControlFrame(dc, x, y, false, false, false, y + h, x + w);
  int th = std::max(TextHeightOf(Font), 1);
  RECT clip{x + 4, y + 4, x + w - 8, y + h - 8};
  // Only the lines the box shows are read: a memo answers each line by
  // counting from its start, so reading them all is slow for a long text.
  int shown = std::clamp(std::min(RowCount, (h - 8) / th + 1), 0, 10000);
  std::vector<std::string> lines;
  if (WindowControl) {
    TStrings* memoLines = Memo()->Lines();
    int n = std::min(memoLines->Count(), shown);
    for (int i = 0; i < n; ++i) lines.push_back(memoLines->Get(i));
  } else {
    lines.assign(Lines.begin(), Lines.begin() + std::min(static_cast<int>(Lines.size()), shown));
  }
  int n = std::min(static_cast<int>(lines.size()), shown);
  for (int i = 0; i < n; ++i) ClippedText(dc, Font, x + 4, y + 4 + i * th, clip, lines[static_cast<size_t>(i)]);
}

// ---- the viewer's side ------------------------------------------------------------------------

void THtmlView::PrepareFormControls() {
  FFormEvents.Viewer = this;
  FFormEvents.Submit = [this](const std::string& action, const std::string& target, const std::string& encType,
                              const std::string& method, std::vector<std::string> pairs) {
    if (!OnFormSubmit) return;
    // Each submission waits in the queue; a second one before the message
    // arrives loses nothing.
    FPendingSubmits.push_back({action, target, encType, method, std::move(pairs)});
    // Posted and not called, so the host's handler runs after the click or key event that led here
    // has returned; a handler that replaces the page would otherwise remove the control in the
    // middle of its own event. Without a window no message can arrive, so the call is made
    // directly.
    if (HandleAllocated()) PostMessageW(Handle(), WM_HtFormSubmit, 0, 0);
    else FireFormSubmit();
  };
  // Each of these looks up the viewer's handler when the event happens, so the host may set or
  // change it later.
  FFormEvents.OnObjectClick = [this](TObject* s, TFormControlObj* c, const std::string& t) {
    if (OnObjectClick) OnObjectClick(s, c, t);
  };
  FFormEvents.OnObjectFocus = [this](TObject* s, TFormControlObj* c, const std::string& t) {
    if (OnObjectFocus) OnObjectFocus(s, c, t);
  };
  FFormEvents.OnObjectBlur = [this](TObject* s, TFormControlObj* c, const std::string& t) {
    if (OnObjectBlur) OnObjectBlur(s, c, t);
  };
  FFormEvents.OnObjectChange = [this](TObject* s, TFormControlObj* c, const std::string& t) {
    if (OnObjectChange) OnObjectChange(s, c, t);
  };
  FFormEvents.OnFileBrowse = [this](TObject* s, TFormControlObj* c, std::string& name) {
    if (OnFileBrowse) OnFileBrowse(s, c, name);
  };
  FFormEvents.InvalidatePanel = [this] { FPaintPanel->Invalidate(); };
  FFormEvents.ControlEntered = [this](TFormControlObj* c) {
    // The control's line into view when it is not on the panel.
    // Where layout put it: a control scrolled away was never painted.
    int top = FDocument->ViewTop, height = FPaintPanel->Height();
    int y = FLayout->ControlTop(c);
    // A painted control is already on the panel, and a negative position means that layout gave it
    // no place.
    if (c->ShownByPaint || y < 0) return;
    // Scrolls so that the control comes to mid-view, counting 20 pixels as its height. With
    // ViewTop 1000 and a height of 600, a control at 2000 lies below 1600, and the view goes to
    // 1700.
    if (y < top || y + 20 > top + height) ScrollTo(std::max(0, y - height / 2));
  };
  FFormEvents.ViewerKeyDown = [this](WORD& key, TShiftState shift) { KeyDown(key, shift); };
  FDocument->FormEvents = &FFormEvents;
  // Window controls hold each control's state; their windows are made as
  // the controls come near the view.
  for (TFormControlObj* c : FDocument->FormControls) c->MakeWindowControl(FPaintPanel);
  for (const auto& form : FDocument->FormList) form->SizeControls();
  // Only controls with a window control get a rank, so this has to follow the loop that makes
  // them.
  FDocument->ApplyTabOrders();
  // A page with more controls than the window limit has them drawn by the paint, and a window is
  // made only where one is needed.
  FDocument->DrawnControls = FDocument->FormControls.size() > FDocument->MaxControlWindows;
  FDocument->ParkFormControls();
}

// Hands one waiting submission to the host, the oldest first. One message is posted for each, so
// the queue empties one by one.
void THtmlView::FireFormSubmit() {
  if (FPendingSubmits.empty()) return;
  // Taken out of the queue before the handler runs, so a handler that submits again or lets
  // messages through does not meet the same entry twice.
  TPendingSubmit s = std::move(FPendingSubmits.front());
  FPendingSubmits.erase(FPendingSubmits.begin());
  if (OnFormSubmit) OnFormSubmit(this, s.Action, s.Target, s.EncType, s.Method, s.Pairs);
}
