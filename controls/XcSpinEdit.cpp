/*
 * Implements a numeric edit box with step buttons, along with the number formatting it relies on.
 * The text of the box is the value: Value() parses it on each call, SetValue() crops a number to
 * the limits and writes it back as text, and most property setters end by passing Value() through
 * SetValue() so the text takes the new form. Buttons, arrow keys and the wheel go through Step(),
 * while typed and pasted characters go through CharFits(). FChanging keeps text written by the
 * code from being reported as a user change, and FFocused chooses between the display and editing
 * forms. ResizeButton() has to run before SetEditRect(), which reads the button's width.
 */
#include "controls/XcSpinEdit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <commctrl.h>

#include "controls/XcUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

// Digits of |value| rounded to decimals places, as "123.45" (point, no sign).
std::string PlainDigits(double value, int decimals) {
  // The largest double has 309 whole digits, which leaves room for the point and 89 decimals;
  // snprintf cuts longer output instead of overrunning the buffer.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value));
  return buffer;
}

// Puts a separator wherever the count of digits still to come is a multiple of three: for
// "1234567" that is at i = 1 (6 left) and i = 4 (3 left), giving "1,234,567". Expects whole digits
// only, without sign or fraction.
std::string Group(const std::string& digits, char thousandSeparator) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += thousandSeparator;
    out += digits[i];
  }
  return out;
}

// "-" unless every digit shown is zero.
std::string Sign(double value, const std::string& digits) {
  // The sign depends on the rounded digits, not only on the value: -0.004 at two places has the
  // digits "0.00" and is shown without a minus.
  if (!(value < 0)) return {};
  for (char c : digits)
    if (c >= '1' && c <= '9') return "-";
  return {};
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
long double RoundEvenLong(long double v) { return std::nearbyintl(v); }

// A container for the spin button inside the edit: a plain window that
// paints nothing of its own.
class TXcSpinButtonHolder : public TWinControl {
public:
  using TWinControl::TWinControl;
};

} // namespace

std::string XcFormatFixed(double value, int decimals, bool grouped, char decimalSeparator, char thousandSeparator) {
  // 15 significant digits: places beyond them are not shown.
  int intDigits = std::fabs(value) >= 1 ? static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1 : 1;
  // For 1234.5 log10 is about 3.09, so there are 4 whole digits and at most 11 decimals. Values
  // below 1 count as one whole digit, which also keeps log10 away from zero.
  if (decimals > 15 - intDigits) decimals = std::max(0, 15 - intDigits);
  std::string digits = PlainDigits(value, decimals);
  size_t point = digits.find('.');
  std::string whole = digits.substr(0, point), fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  std::string out = Sign(value, digits) + (grouped ? Group(whole, thousandSeparator) : whole);
  if (!fraction.empty()) out += decimalSeparator + fraction;
  return out;
}

// Reads the format in one pass, then trims and pads the rounded digits to fit. '0' is a place that
// must appear, '#' one that may, and a comma before the point turns grouping on. With "#,##0.00",
// 1234.5 becomes "1,234.50"; with "#.##", 0.5 becomes ".5", since no whole digit is demanded.
std::string XcFormatFloat(const std::string& format, double value, char decimalSeparator, char thousandSeparator) {
  bool grouped = false, afterPoint = false;
  int minWhole = 0, minFraction = 0, maxFraction = 0;
  std::string prefix, suffix;
  bool seenDigit = false;
  for (char c : format) {
    if (c == '0' || c == '#') {
      seenDigit = true;
      if (afterPoint) {
        ++maxFraction;
        // A '0' makes the places before it compulsory as well: ".#0" asks for two decimals, not
        // one.
        if (c == '0') minFraction = maxFraction;
      } else if (c == '0') {
        ++minWhole;
      }
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
      // Once a digit place or the point has been met, other characters go to the suffix, so the
      // text in front of the number has to come before both.
      seenDigit = true;
    } else if (c == ',' && !afterPoint) {
      grouped = true;
    } else {
      (seenDigit ? suffix : prefix) += c;
    }
  }
  // Rounds at the largest number of places the format allows; after that only zeros are taken off,
  // so the value is not rounded twice.
  std::string digits = PlainDigits(value, maxFraction);
  size_t point = digits.find('.');
  std::string whole = digits.substr(0, point), fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  while (static_cast<int>(fraction.size()) > minFraction && fraction.back() == '0') fraction.pop_back();
  // All leading zeros go first, even a lone "0", and are then put back up to minWhole. The padding
  // comes before grouping, so 12 with "0,000" gives "0,012".
  size_t lead = 0;
  while (lead < whole.size() && whole[lead] == '0') ++lead;
  whole = whole.substr(lead);
  while (static_cast<int>(whole.size()) < minWhole) whole.insert(whole.begin(), '0');
  std::string out = prefix + Sign(value, digits) + (grouped ? Group(whole, thousandSeparator) : whole);
  if (!fraction.empty()) out += decimalSeparator + fraction;
  return out + suffix;
}

// ---- TXcUpDown ----------------------------------------------------------------------------

TXcUpDown::TXcUpDown(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 15, 20); }

void TXcUpDown::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // Replaces the window class with the system's up-down control, which does the painting and the
  // repeating while a button is held.
  CreateSubClass(params, UPDOWN_CLASSW);
  params.Style |= WS_CHILD;
}

void TXcUpDown::CreateWnd() {
  TWinControl::CreateWnd();
  // With the range -1 to 1 and the position at 0, one step either way is possible, and the sign of
  // the new position tells which arrow was pressed.
  SendMessageW(Handle(), UDM_SETRANGE32, static_cast<WPARAM>(-1), 1);
  SendMessageW(Handle(), UDM_SETPOS32, 0, 0);
}

void TXcUpDown::HandleMessage(TMessage& msg) {
  if (msg.Msg == CN_VSCROLL) {
    // The control moved its position one step away from 0: that step is the
    // click; the position goes back to 0 for the next one.
    const int pos = static_cast<int>(SendMessageW(Handle(), UDM_GETPOS32, 0, 0));
    if (pos != 0) {
      // The position is reset before the handler runs, so the control is ready for the next step
      // even if the handler throws.
      SendMessageW(Handle(), UDM_SETPOS32, 0, 0);
      if (OnClick) OnClick(this, pos > 0 ? btNext : btPrev);
    }
    msg.Result = 0;
    return;
  }
  TWinControl::HandleMessage(msg);
}

// ---- TXcCustomSpinEdit -------------------------------------------------------------------

TXcCustomSpinEdit::TXcCustomSpinEdit(TComponent* owner) : TXcExCustomMaskEdit(owner) {
  SetControlStyle(ControlStyle() & ~csSetCaption);
  // The buttons inside must not size the box to themselves; its own minimum
  // height is kept when it is resized.
  SetAutoSize(false);
  // There is no window yet, so SetEditRect() does nothing during this call; CreateWnd() does the
  // layout again once the handle exists.
  RecreateButton();
}

TXcCustomSpinEdit::~TXcCustomSpinEdit() {
  FButton = nullptr;
  FButtonHolder = nullptr;
}

void TXcCustomSpinEdit::Loaded() {
  TXcExCustomMaskEdit::Loaded();
  // During loading, an explicitly set check flag switches these off so that a limit loaded later
  // does not override it. From here on, changes of the limits may set the flags again.
  FAutoCheckMin = true;
  FAutoCheckMax = true;
  // Takes the loaded number as the starting point, so Change() does not report it as new.
  FOldValue = Value();
}

long double TXcCustomSpinEdit::RoundedMin() const {
  return FValueType == vtFloat ? FMinValue : RoundEvenLong(FMinValue);
}

// Returns v moved to the nearest checked limit; with report set, a value that had to be moved
// throws instead. For checked limits 0 and 10, 12 gives 10, or EXcRangeError when report is true.
long double TXcCustomSpinEdit::CheckValue(long double v, bool report) const {
  long double result = v;
  if (FCheckMinValue && v < FMinValue) result = FMinValue;
  if (FCheckMaxValue && v > FMaxValue) result = FMaxValue;
  if ((FCheckMinValue || FCheckMaxValue) && report && result != v) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "Value must be between %g and %g", static_cast<double>(FMinValue),
                  static_cast<double>(FMaxValue));
    throw EXcRangeError(buffer);
  }
  return result;
}

void TXcCustomSpinEdit::SetValueType(TValueType v) {
  if (v == FValueType) return;
  FValueType = v;
  if (v != vtFloat) {
    // Integer and hex values need a whole step, and it must not round away to nothing: 0.4 rounds
    // to 0 and is then set to 1.
    FIncrement = RoundEvenLong(FIncrement);
    if (FIncrement == 0) FIncrement = 1;
  }
  if (v == vtHex) FThousands = false;
  // Value() already reads the text under the new type here; text that the new type cannot parse
  // gives the minimum.
  SetValue(Value());
}

void TXcCustomSpinEdit::SetCheckMinValue(bool v) {
  // A limit other than 0 is checked whatever is passed; only with a limit of 0 can the caller
  // choose whether it counts.
  FCheckMinValue = FMinValue != 0 ? true : v;
  if (ComponentState() & csLoading) FAutoCheckMin = false;
  SetValue(Value());
}

void TXcCustomSpinEdit::SetCheckMaxValue(bool v) {
  FCheckMaxValue = FMaxValue != 0 ? true : v;
  if (ComponentState() & csLoading) FAutoCheckMax = false;
  SetValue(Value());
}

void TXcCustomSpinEdit::SetMinValue(long double v) {
  if (v == FMinValue) return;
  const bool storedBefore = StoreCheckMinValue();
  const bool zeroChange = (v == 0) != (FMinValue == 0);
  FMinValue = v;
  // 0 doubles as "no limit", so the check flags are worked out again only when the limit moves to
  // or from 0. A range of 0 to 10 still has to check its lower end, which is why a nonzero limit
  // on either side switches this check on, and the other one may follow.
  if (zeroChange && FAutoCheckMin) {
    FCheckMinValue = FMinValue != 0 || FMaxValue != 0;
    if (!storedBefore && FAutoCheckMax) FCheckMaxValue = FCheckMinValue;
  }
  SetValue(Value());
}

void TXcCustomSpinEdit::SetMaxValue(long double v) {
  if (v == FMaxValue) return;
  const bool storedBefore = StoreCheckMaxValue();
  const bool zeroChange = (v == 0) != (FMaxValue == 0);
  FMaxValue = v;
  if (zeroChange && FAutoCheckMax) {
    FCheckMaxValue = FMinValue != 0 || FMaxValue != 0;
    if (!storedBefore && FAutoCheckMin) FCheckMinValue = FCheckMaxValue;
  }
  SetValue(Value());
}

void TXcCustomSpinEdit::SetDecimal(uint8_t v) {
  if (v == FDecimal) return;
  FDecimal = v;
  SetValue(Value());
}

void TXcCustomSpinEdit::SetDisplayFormat(const std::string& v) {
  if (v == FDisplayFormat) return;
  FDisplayFormat = v;
  Invalidate();
}

void TXcCustomSpinEdit::SetThousands(bool v) {
  // Hex digits are not grouped, and the hex branch of Value() does not strip separators.
  if (FValueType == vtHex) v = false;
  if (v == FThousands) return;
  FThousands = v;
  SetValue(Value());
}

void TXcCustomSpinEdit::SetAlignment(TAlignment v) {
  if (v == FAlignment) return;
  FAlignment = v;
  // The alignment is a window style set in CreateParams(), so the window has to be made again.
  RecreateWnd();
}

// While the box has the focus, a float with a display format is shown as a plain number that is
// easier to edit: with two decimals the format is "0.##", so "1,234.50" becomes "1234.5". The
// modified flag is kept, since the user has changed nothing.
void TXcCustomSpinEdit::ShowEditingFormat() {
  if (!FFocused || FValueType != vtFloat || FDisplayFormat.empty()) return;
  const bool modified = Modified();
  std::string format = FDecimal ? "0." + std::string(FDecimal, '#') : "0";
  FChanging = true;
  SetText(XcFormatFloat(format, static_cast<double>(Value()), XcDecimalSeparator(), XcThousandSeparator()));
  FChanging = false;
  SetModified(modified);
}

// Runs after the text changed: lowers a number above the maximum, then passes the change on only
// if the number differs from the last one reported. Going from "1" to "1.0" is therefore not a
// change.
void TXcCustomSpinEdit::Change() {
  if (FChanging || !HandleAllocated()) return;
  FChanging = true;
  // SetValue() may rewrite the whole text, which would move the caret; it is put back at the end.
  const int caret = SelStart();
  try {
    if (!(ComponentState() & csDesigning) && (FCheckOptions & coCheckOnChange)) {
      // Only what can never become valid by typing more is corrected now:
      // a number above the maximum. Below the minimum, empty or a lone sign
      // waits for the user to go on (or to leave the box).
      const std::string text = Text();
      const bool partial = text.empty() || text == "-" || text == "+";
      if (!partial && FCheckMaxValue) {
        long double v = Value();
        if (v > FMaxValue) {
          if (!(FCheckOptions & coCropBeyondLimit)) {
            try {
              CheckValue(v, true);
            } catch (const EXcRangeError&) {
              // Typing never raises: the value is lowered instead.
            }
          }
          SetValue(FMaxValue);
        }
      }
    }
    long double v = Value();
    if (v != FOldValue) {
      TXcExCustomMaskEdit::Change();
      // Stored only after the inherited call has returned, so a change whose handler threw still
      // counts as unreported.
      FOldValue = v;
    }
  } catch (...) {
    FChanging = false;
    throw;
  }
  SetSelStart(caret);
  FChanging = false;
}

void TXcCustomSpinEdit::DoEnter() {
  // Has to be set first, because ShowEditingFormat() does nothing without it.
  FFocused = true;
  ShowEditingFormat();
  TXcExCustomMaskEdit::DoEnter();
}

void TXcCustomSpinEdit::DoExit() {
  // Cleared before SetValue() below, so that the text is written in the display format and not
  // turned back into the editing form.
  FFocused = false;
  if (!(ComponentState() & csDesigning) && (FCheckOptions & coCheckOnExit)) {
    try {
      // With coCheckOnChange a value below the minimum was let through while
      // typing; it is raised now as typing would have raised it, silently.
      CheckValue(Value(), !(FCheckOptions & (coCropBeyondLimit | coCheckOnChange)));
      SetValue(CheckValue(Value(), false));
    } catch (const EXcRangeError&) {
      // The exit is refused: the box counts as focused again, takes the focus back with its text
      // selected, and the inherited DoExit() is skipped by the rethrow.
      FFocused = true;
      SelectAll();
      if (CanFocus()) SetFocus();
      throw;
    }
  }
  TXcExCustomMaskEdit::DoExit();
}

void TXcCustomSpinEdit::FocusLost(HWND nextWindow) {
  // Crops silently, and only when both options are set; the reporting form of the check is left to
  // DoExit().
  if ((FCheckOptions & coCheckOnExit) && (FCheckOptions & coCropBeyondLimit)) SetValue(CheckValue(Value(), false));
  TXcExCustomMaskEdit::FocusLost(nextWindow);
}

// Common path of buttons, arrow keys and wheel. SetValue() runs with Change() held back, so one
// step gives at most one change report, made afterwards. At a limit, say 10 of 10, the text stays
// the same and nothing is reported, but the click event still fires.
void TXcCustomSpinEdit::Step(long double delta, TNotifyEvent& event) {
  if (ReadOnly()) {
    SignalInputError();
    return;
  }
  const std::string before = Text();
  FChanging = true;
  try {
    SetValue(Value() + delta);
  } catch (...) {
    FChanging = false;
    throw;
  }
  FChanging = false;
  if (!SameText(Text(), before)) {
    // SetValue() restores the modified flag it found, so a step made by the user has to set it
    // here.
    SetModified(true);
    Change();
  }
  if (event) event(this);
}

void TXcCustomSpinEdit::StepUp() { Step(FIncrement, OnTopClick); }
void TXcCustomSpinEdit::StepDown() { Step(-FIncrement, OnBottomClick); }

bool TXcCustomSpinEdit::AcceptsChar(char key) { return CharFits(key, Text()); }

// Decides whether key may be added to text, the content it would join. Control characters pass,
// except Backspace when the editor is disabled. A float takes one decimal separator and one
// exponent letter. Thousand separators are not accepted from the user, so with a comma in that
// role "1,234" cannot be typed or pasted.
bool TXcCustomSpinEdit::CharFits(char key, const std::string& text) const {
  if (!FEditorEnabled && (key == VK_BACK || static_cast<unsigned char>(key) >= 32)) return false;
  if (key == '+' || key == '-' || (key >= '0' && key <= '9') || static_cast<unsigned char>(key) < 32) return true;
  if (FValueType == vtFloat) {
    const char dec = XcDecimalSeparator(), thou = XcThousandSeparator();
    // '.' is accepted in place of another decimal separator, as on a numeric keypad, unless it is
    // the thousand separator in use.
    if (text.find(dec) == std::string::npos && (key == dec || (key == '.' && !(FThousands && thou == '.'))))
      return true;
    if ((key == 'E' || key == 'e') && text.find_first_of("Ee") == std::string::npos) return true;
  }
  if (FValueType == vtHex && ((key >= 'A' && key <= 'F') || (key >= 'a' && key <= 'f'))) return true;
  return false;
}

void TXcCustomSpinEdit::KeyPress(char& key) {
  const char dec = XcDecimalSeparator();
  if (FValueType == vtFloat && key == dec) {
    const std::string text = Text();
    size_t at = text.find(dec);
    // A second decimal separator is not an error: the caret jumps behind the one already there, so
    // typing "1.5" over "1.0" flows on into the decimals.
    if (at != std::string::npos) {
      key = 0;
      SetSelStart(static_cast<int>(at) + 1);
      SetSelLength(0);
      return;
    }
  }
  if (!AcceptsChar(key)) {
    key = 0;
    SignalInputError();
    return;
  }
  // Turns the '.' that CharFits() let through into the real separator, so that Value() can parse
  // the text.
  if (key == '.' && FValueType == vtFloat && !(FThousands && XcThousandSeparator() == '.')) key = dec;
  TXcExCustomMaskEdit::KeyPress(key);
  if (key == VK_RETURN || key == VK_ESCAPE) {
    // Return and Escape are also offered to the form as dialog keys, so its default and cancel
    // buttons can react.
    if (TCustomForm* form = GetParentForm(this)) form->Perform(CM_DIALOGKEY, static_cast<WPARAM>(key), 0);
    if (key == VK_RETURN) key = 0;
  }
}

void TXcCustomSpinEdit::KeyDown(WORD& key, TShiftState shift) {
  TXcExCustomMaskEdit::KeyDown(key, shift);
  if (!FArrowKeys) return;
  if (key == VK_UP) {
    StepUp();
    // Clearing the key marks it as handled, so the edit does not move the caret as well.
    key = 0;
  } else if (key == VK_DOWN) {
    StepDown();
    key = 0;
  }
}

bool TXcCustomSpinEdit::DoMouseWheel(TShiftState, int wheelDelta, TPoint) {
  // One step per call, however large the delta is.
  if (wheelDelta > 0) StepUp();
  else StepDown();
  return true;
}

bool TXcCustomSpinEdit::TakePaste(const std::wstring& text) {
  // What the filter refuses typed it refuses pasted: the paste goes in whole
  // or not at all, so the box never holds text it cannot read as a number
  // (which would read as the minimum, and be put in place of the value).
  DWORD from = 0, to = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  const std::wstring now = TextW();
  // The positions are clamped to the text, so that substr() cannot throw and the end does not fall
  // before the start.
  const size_t start = std::min<size_t>(from, now.size()), end = std::clamp<size_t>(to, start, now.size());
  std::wstring built = now.substr(0, start);
  const std::wstring after = now.substr(end);
  for (wchar_t c : text) {
    const std::string typed = WideToAnsi(std::wstring(1, c));
    // Each character is tested against the text as it would stand by then, without the replaced
    // selection. With the caret after "1.5", pasting ".7" is refused for its second point; with
    // all of "1.5" selected, "2.7" goes in.
    if (typed.size() != 1 || static_cast<unsigned char>(typed[0]) < 32 || !CharFits(typed[0], WideToAnsi(built + after))) {
      SignalInputError();
      // True without calling the base reports the paste as dealt with, though nothing was
      // inserted.
      return true;
    }
    built += c;
  }
  return TXcExCustomMaskEdit::TakePaste(text);
}

void TXcCustomSpinEdit::PasteRequested() {
  if (FEditorEnabled && !ReadOnly()) TXcExCustomMaskEdit::PasteRequested();
}

void TXcCustomSpinEdit::CutRequested() {
  if (FEditorEnabled && !ReadOnly()) TXcExCustomMaskEdit::CutRequested();
}

// ---- Buttons and layout -------------------------------------------------------------------

TSpinButtonKind TXcCustomSpinEdit::EffectiveButtonKind() const { return FButtonKind; }

void TXcCustomSpinEdit::SetButtonKind(TSpinButtonKind v) {
  if (v == FButtonKind) return;
  FButtonKind = v;
  RecreateButton();
}

void TXcCustomSpinEdit::SetShowButton(bool v) {
  if (v == FShowButton) return;
  FShowButton = v;
  RecreateButton();
}

static int ScrollWidth() { return std::min(GetSystemMetrics(SM_CXVSCROLL), 15); }

// Drops whatever buttons exist and builds those for the current kind. At most one of FUpDown and
// the FButtonHolder/FButton pair is set afterwards, and the layout methods rely on that to tell
// the kinds apart.
void TXcCustomSpinEdit::RecreateButton() {
  if (ComponentState() & csDestroying) return;
  delete FButtonHolder; // the button goes with it
  // Cleared at once, because the code below can reach ResizeButton() and SetEditRect(), which test
  // these pointers.
  FButtonHolder = nullptr;
  FButton = nullptr;
  delete FUpDown;
  FUpDown = nullptr;
  if (!FShowButton) {
    SetEditRect();
    return;
  }
  if (EffectiveButtonKind() == bkStandard) {
    FUpDown = new TXcUpDown(this);
    FUpDown->SetVisible(true);
    FUpDown->SetParent(this);
    FUpDown->OnClick = [this](TObject*, TUDBtnType button) {
      if (TabStop() && CanFocus() && !Focused()) SetFocus();
      if (button == btNext) StepUp();
      else StepDown();
    };
    ResizeButton();
    SetEditRect();
    return;
  }
  FButtonHolder = new TXcSpinButtonHolder(this);
  FButtonHolder->SetVisible(true);
  FButtonHolder->SetParent(this);
  FButton = new TXcSpinButton(this);
  FButton->SetFocusControl(this);
  FButton->SetButtonStyle(EffectiveButtonKind() == bkDiagonal ? sbsDefault : sbsClassic);
  FButton->OnTopClick = [this](TObject*) { StepUp(); };
  FButton->OnBottomClick = [this](TObject*) { StepDown(); };
  FButton->SetParent(FButtonHolder);
  ResizeButton();
  SetEditRect();
}

// Places the buttons at the right edge: a narrow strip for the classic kind, a square for the
// diagonal one. In a bordered box 100 wide and 24 high with w = 15, the strip starts at 81 and the
// square, 21 wide, at 75; both end at 96.
void TXcCustomSpinEdit::ResizeButton() {
  const int w = ScrollWidth();
  if (FUpDown) {
    // Inside the edit's client area, at its right edge.
    FUpDown->SetBounds(std::max(0, ClientWidth() - w), 0, w, ClientHeight());
    return;
  }
  if (!FButtonHolder) return;
  const bool classic = EffectiveButtonKind() != bkDiagonal;
  const bool bordered = BorderStyle() == bsSingle;
  TRect r;
  if (bordered) {
    r = classic ? Bounds(Width() - w - 4, -1, w, Height() - 3)
                : Bounds(Width() - Height() - 1, -1, Height() - 3, Height() - 3);
  } else {
    r = classic ? Bounds(Width() - w, 0, w, Height()) : Bounds(Width() - Height(), 0, Height(), Height());
  }
  FButtonHolder->SetBoundsRect(r);
  // The button starts one pixel in from the holder's top left and reaches its right and bottom
  // edges.
  FButton->SetBounds(1, 1, std::max(0, r.Width() - 1), std::max(0, r.Height() - 1));
}

int TXcCustomSpinEdit::ButtonWidth() const {
  if (!FShowButton) return 0;
  if (FUpDown) return FUpDown->Width();
  if (FButton) return FButton->Width();
  return ScrollWidth();
}

// Keeps the text clear of the buttons: with a client width of 96 and a button 14 wide, the text
// rectangle ends at 80. The right margin is set too, since EM_SETRECTNP works only on multi-line
// edits.
void TXcCustomSpinEdit::SetEditRect() {
  if (!HandleAllocated()) return;
  const int bw = ButtonWidth();
  SendMessage(Handle(), EM_SETMARGINS, EC_RIGHTMARGIN, MAKELONG(0, bw));
  RECT r{0, 0, ClientWidth() - bw - 2, ClientHeight() + 1};
  SendMessage(Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
}

void TXcCustomSpinEdit::WindowResized() {
  TXcExCustomMaskEdit::WindowResized();
  if (!HandleAllocated()) return;
  HDC dc = GetDC(nullptr);
  // The font is measured on a screen DC; the old object has to be selected back before the DC is
  // released.
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Room for one line of text plus the borders: with a border of 1 and a font height of 13 the
  // minimum is 18.
  const int minHeight = 4 * GetSystemMetrics(SM_CYBORDER) + tm.tmHeight + 1;
  if (Height() < minHeight) {
    SetHeight(minHeight);
    return;
  }
  ResizeButton();
  SetEditRect();
}

void TXcCustomSpinEdit::EnabledStateChanged() {
  TXcExCustomMaskEdit::EnabledStateChanged();
  if (FButton) FButton->SetEnabled(Enabled());
  if (FUpDown) FUpDown->SetEnabled(Enabled());
}

void TXcCustomSpinEdit::OwnFontChanged() {
  TXcExCustomMaskEdit::OwnFontChanged();
  ResizeButton();
  SetEditRect();
}

void TXcCustomSpinEdit::CreateParams(TCreateParams& params) {
  TXcExCustomMaskEdit::CreateParams(params);
  // Keeps the edit from painting over the button windows inside it.
  params.Style |= WS_CLIPCHILDREN;
  params.Style &= ~static_cast<DWORD>(ES_LEFT | ES_RIGHT | ES_CENTER);
  // Indexed by FAlignment, so the order has to match TAlignment: left, right, centre.
  static const DWORD alignments[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
  params.Style |= alignments[FAlignment];
}

void TXcCustomSpinEdit::CreateWnd() {
  TXcExCustomMaskEdit::CreateWnd();
  // A new window starts with default margins, and earlier SetEditRect() calls did nothing without
  // a handle, so the layout is done again.
  ResizeButton();
  SetEditRect();
}

void TXcCustomSpinEdit::HandleMessage(TMessage& msg) {
  if (msg.Msg != WM_NCPAINT || !HandleAllocated()) {
    TXcExCustomMaskEdit::HandleMessage(msg);
    return;
  }
  // The system's themed edit draws its frame, in its state (focused, hot),
  // over the whole window within the region it is given, the client area
  // too: the buttons inside the box, windows of their own, were covered at
  // each change of state (a click into the text) and not drawn again. The
  // region given leaves them out.
  RECT wr{};
  GetWindowRect(Handle(), &wr);
  HRGN region = CreateRectRgnIndirect(&wr);
  // A WParam of 1 means the whole frame; a larger one is an update region. Region, window
  // rectangle and child rectangles are all in screen coordinates, so they can be combined
  // directly.
  if (msg.WParam > 1) CombineRgn(region, region, reinterpret_cast<HRGN>(msg.WParam), RGN_AND);
  for (HWND child = GetWindow(Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT r{};
    GetWindowRect(child, &r);
    HRGN out = CreateRectRgnIndirect(&r);
    CombineRgn(region, region, out, RGN_DIFF);
    DeleteObject(out);
  }
  const WPARAM given = msg.WParam;
  msg.WParam = reinterpret_cast<WPARAM>(region);
  try {
    TXcExCustomMaskEdit::HandleMessage(msg);
  } catch (...) {
    DeleteObject(region);
    throw;
  }
  // The caller gets its own region back; the one made here is deleted only after the inherited
  // painting has used it.
  msg.WParam = given;
  DeleteObject(region);
}

// ---- TXcSpinEdit -----------------------------------------------------------------------------

TXcSpinEdit::TXcSpinEdit(TComponent* owner) : TXcCustomSpinEdit(owner) { SetText("0"); }

// Parses the text according to the value type; text that is no number gives the minimum, rounded
// for the integer types. As the text is read anew on each call, callers that need one consistent
// value should keep the result.
long double TXcSpinEdit::Value() {
  const std::string text = Text();
  const char dec = XcDecimalSeparator(), thou = XcThousandSeparator();
  switch (ValueType()) {
    case vtFloat: {
      double v;
      std::string plain;
      if (!DisplayFormat().empty()) plain = TextToNumberText(text, dec, thou);
      else plain = dec != thou ? DeleteAllChars(text, thou) : text;
      // Comes after the thousand separators are removed. With ',' as decimal and '.' as thousand
      // separator, "1.234,5" becomes "1234,5" and then "1234.5"; in the other order the new point
      // would be removed too.
      if (dec != '.') plain = ReplaceAll(plain, std::string(1, dec), ".");
      return TryStrToFloat(plain, v) ? v : MinValue();
    }
    case vtHex: {
      int64_t v;
      // The "$" prefix makes the conversion read the digits as hexadecimal.
      return TryStrToInt64("$" + text, v) ? static_cast<long double>(v) : RoundedMin();
    }
    default: {
      int64_t v;
      return TryStrToInt64(dec != thou ? DeleteAllChars(text, thou) : text, v) ? static_cast<long double>(v)
                                                                                : RoundedMin();
    }
  }
}

void TXcSpinEdit::SetValue(long double v) {
  // Writing the text can disturb the modified flag, so it is saved here and put back below;
  // callers decide themselves whether the user changed something.
  const bool modified = HandleAllocated() ? Modified() : false;
  // Limits are applied silently here; a caller that wants the range error calls CheckValue() with
  // report set first.
  v = CheckValue(v, false);
  const char dec = XcDecimalSeparator(), thou = XcThousandSeparator();
  const double d = static_cast<double>(v);
  std::string text;
  switch (ValueType()) {
    case vtFloat:
      text = DisplayFormat().empty() ? XcFormatFixed(d, Decimal(), Thousands(), dec, thou)
                                     : XcFormatFloat(DisplayFormat(), d, dec, thou);
      break;
    case vtHex: {
      char buffer[32];
      // Upper-case digits without padding: 255 is written as "FF".
      std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(std::llround(std::nearbyint(d))));
      text = buffer;
      break;
    }
    default: text = XcFormatFixed(std::nearbyint(d), 0, Thousands(), dec, thou);
  }
  SetText(text);
  if (HandleAllocated()) SetModified(modified);
  // A focused box goes straight back to the editing form, so the display format written above
  // shows only while the focus is elsewhere.
  ShowEditingFormat();
}
