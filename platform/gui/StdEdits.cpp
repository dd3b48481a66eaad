// Edit and memo over the system's EDIT class. Selection, the modified flag
// and the limits are kept in the object while there is no window.
#include <algorithm>

#include "platform/gui/StdCtrls.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/TextMeasure.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/HebrewPoints.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

// ---- TCustomEdit -------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCustomEdit, TWinControl) {
  props.String("Text", &TCustomEdit::Text, &TCustomEdit::SetText);
  props.Integer("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
  props.Enum("CharCase", TEditCharCaseInfo, &TCustomEdit::CharCase, &TCustomEdit::SetCharCase);
  props.Boolean("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
  props.Enum("BorderStyle", TBorderStyleInfo, &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle);
}
LEXARO_CLASS_IMPL(TEdit, TCustomEdit) {}

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  // No csSetCaption: an edit's text is never its name.
  SetControlStyle(csCaptureMouse | csClickEvents | csDoubleClicks);
  SetBounds(0, 0, 121, 25);
  SetTabStop(true);
  SetColor(clWindow);
  SetParentColor(false);
  SetAutoSize(true);
}

void TCustomEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, L"EDIT");
  params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
  if (FPasswordChar) params.Style |= ES_PASSWORD;
  if (FReadOnly) params.Style |= ES_READONLY;
  if (FCharCase == ecUpperCase) params.Style |= ES_UPPERCASE;
  if (FCharCase == ecLowerCase) params.Style |= ES_LOWERCASE;
  if (FBorderStyle == bsSingle) AddBorderStyle(params);
}

void TCustomEdit::CreateWnd() {
  FCreating = true;
  try {
    TWinControl::CreateWnd();
    HWND wnd = Handle();
    SendMessageW(wnd, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
    if (FPasswordChar) {
      std::wstring c = AnsiToWide(std::string(1, FPasswordChar));
      SendMessageW(wnd, EM_SETPASSWORDCHAR, c.empty() ? L'*' : c[0], 0);
    }
    SendMessageW(wnd, EM_SETSEL, static_cast<WPARAM>(FSelStart), static_cast<LPARAM>(FSelStart + FSelLength));
    SendMessageW(wnd, EM_SETMODIFY, FModified, 0);
  } catch (...) {
    FCreating = false;
    throw;
  }
  FCreating = false;
}

void TCustomEdit::DestroyWnd() {
  if (HandleAllocated()) {
    int start = 0, end = 0;
    GetSel(start, end);
    FSelStart = start;
    FSelLength = end - start;
    FModified = SendMessageW(Handle(), EM_GETMODIFY, 0, 0) != 0;
    FText = TextW();
  }
  TWinControl::DestroyWnd();
}

void TCustomEdit::SetMaxLength(int v) {
  v = std::max(v, 0);
  FMaxLength = v;
  if (HandleAllocated()) SendMessageW(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(v), 0);
}

void TCustomEdit::SetPasswordChar(char v) {
  if (v == FPasswordChar) return;
  FPasswordChar = v;
  // The password style only takes effect when the window is made.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomEdit::SetCharCase(TEditCharCase v) {
  if (v == FCharCase) return;
  FCharCase = v;
  if (HandleAllocated()) RecreateWnd();
  // The case styles act on typed text only; what is there already follows here.
  std::string text = Text();
  std::string changed = v == ecUpperCase ? AnsiUpperCase(text) : v == ecLowerCase ? AnsiLowerCase(text) : text;
  if (changed != text) SetText(changed);
}

void TCustomEdit::SetReadOnly(bool v) {
  if (v == FReadOnly) return;
  FReadOnly = v;
  if (HandleAllocated()) SendMessageW(Handle(), EM_SETREADONLY, v, 0);
}

void TCustomEdit::SetBorderStyle(TBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  if (HandleAllocated()) RecreateWnd();
  AdjustSize();
}

// A bordered one-line edit is as high as its font's line plus the frame
// and the margins the system keeps above and below the text.
void TCustomEdit::AdjustSize() {
  if (!AutoSize() || FBorderStyle != bsSingle) return;
  HDC dc = MeasureDC();
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  TEXTMETRICW metrics{};
  BOOL ok = GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  if (ok) SetHeight(metrics.tmHeight + (Ctl3D() ? 8 : 6));
}

bool TCustomEdit::Modified() const {
  if (HandleAllocated()) return SendMessageW(Handle(), EM_GETMODIFY, 0, 0) != 0;
  return FModified;
}

void TCustomEdit::SetModified(bool v) {
  FModified = v;
  if (HandleAllocated()) SendMessageW(Handle(), EM_SETMODIFY, v, 0);
}

void TCustomEdit::GetSel(int& start, int& end) const {
  if (HandleAllocated()) {
    DWORD s = 0, e = 0;
    SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
    return;
  }
  int length = static_cast<int>(FText.size());
  start = std::clamp(FSelStart, 0, length);
  end = std::clamp(FSelStart + FSelLength, start, length);
}

void TCustomEdit::SetSel(int start, int end) {
  if (HandleAllocated()) {
    SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    return;
  }
  int length = static_cast<int>(FText.size());
  FSelStart = std::clamp(start, 0, length);
  FSelLength = std::clamp(end, FSelStart, length) - FSelStart;
}

int TCustomEdit::SelStart() const {
  int start, end;
  GetSel(start, end);
  return start;
}

void TCustomEdit::SetSelStart(int v) { SetSel(v, v); }

int TCustomEdit::SelLength() const {
  int start, end;
  GetSel(start, end);
  return end - start;
}

void TCustomEdit::SetSelLength(int v) {
  int start = SelStart();
  SetSel(start, start + std::max(v, 0));
}

std::string TCustomEdit::SelText() const {
  int start, end;
  GetSel(start, end);
  std::wstring text = TextW();
  start = std::min(start, static_cast<int>(text.size()));
  end = std::clamp(end, start, static_cast<int>(text.size()));
  return WideToAnsi(std::wstring_view(text).substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

void TCustomEdit::SetSelText(const std::string& v) {
  std::wstring wide = AnsiToWide(v);
  if (HandleAllocated()) {
    SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
    return;
  }
  int start, end;
  GetSel(start, end);
  std::wstring text = TextW();
  text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), wide);
  SetTextW(text);
  FSelStart = start + static_cast<int>(wide.size());
  FSelLength = 0;
}

void TCustomEdit::SelectAll() { SetSel(0, HandleAllocated() ? -1 : static_cast<int>(FText.size())); }

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

// ---- Hebrew points ----------------------------------------------------------------

wchar_t TCustomEdit::CharBeforeSelection() const {
  int start = 0, end = 0;
  GetSel(start, end);
  const std::wstring text = TextW();
  return start > 0 && static_cast<size_t>(start) <= text.size() ? text[static_cast<size_t>(start) - 1] : L'\0';
}

bool TCustomEdit::PasteWithoutStrandedPoints(TMessage& msg) {
  if (!HandleAllocated()) return false;
  std::wstring text;
  try {
    text = Clipboard().GetTextW();
  } catch (const Exception&) {
    return false; // the window's own paste then finds the clipboard as busy
  }
  // A one-line window takes the first line of what is pasted.
  if (!(GetWindowLongPtrW(Handle(), GWL_STYLE) & ES_MULTILINE)) text = text.substr(0, text.find_first_of(L"\r\n"));
  const std::wstring kept = WithoutStrandedHebrewPoints(text, CharBeforeSelection());
  if (kept.size() == text.size()) return false;
  MessageBeep(MB_OK);
  msg.Result = 0;
  if (GetWindowLongPtrW(Handle(), GWL_STYLE) & ES_READONLY) return true;
  SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(kept.c_str()));
  return true;
}

bool TCustomEdit::GuardHebrewPoints(TMessage& msg) {
  switch (msg.Msg) {
  // (The window itself takes WM_IME_CHAR as a typed character.)
  case WM_CHAR:
  case WM_IME_CHAR:
  case WM_UNICHAR:
    // The window pastes on Ctrl+V as the character it types.
    if (msg.Msg == WM_CHAR && msg.WParam == 0x16) return PasteWithoutStrandedPoints(msg);
    if (msg.WParam > 0xFFFF || !StrandedHebrewPoint(static_cast<wchar_t>(msg.WParam), L'\0') ||
        !StrandedHebrewPoint(static_cast<wchar_t>(msg.WParam), CharBeforeSelection()))
      return false;
    MessageBeep(MB_OK);
    msg.Result = 0;
    return true;
  case WM_KEYDOWN:
    if (msg.WParam != VK_INSERT || GetKeyState(VK_SHIFT) >= 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0)
      return false;
    return PasteWithoutStrandedPoints(msg);
  case WM_PASTE:
    return PasteWithoutStrandedPoints(msg);
  case EM_REPLACESEL:
  case WM_SETTEXT: {
    if (!msg.LParam) return false;
    const std::wstring_view text = reinterpret_cast<const wchar_t*>(msg.LParam);
    if (WithoutStrandedHebrewPoints(text, L'\0').size() == text.size()) return false;
    const std::wstring kept =
        WithoutStrandedHebrewPoints(text, msg.Msg == EM_REPLACESEL ? CharBeforeSelection() : L'\0');
    if (kept.size() == text.size()) return false;
    if (msg.Msg == EM_REPLACESEL) MessageBeep(MB_OK);
    TMessage carried = msg;
    carried.LParam = reinterpret_cast<LPARAM>(kept.c_str());
    TCustomEdit::HandleMessage(carried);
    msg.Result = carried.Result;
    return true;
  }
  }
  return false;
}

void TCustomEdit::HandleMessage(TMessage& msg) {
  if (FGuardsHebrewPoints && GuardHebrewPoints(msg)) return;
  switch (msg.Msg) {
  case CN_COMMAND:
    if (HiWord(static_cast<uintptr_t>(msg.WParam)) == EN_CHANGE && !FCreating) {
      ++FChanges;
      Change();
    }
    msg.Result = 0;
    return;
  case WM_SETTEXT: {
    // Text set by the program is a change too. A one-line edit's window
    // says so itself; a multi-line one's does not, and without a window
    // there is no one to say it.
    int before = FChanges;
    TWinControl::HandleMessage(msg);
    if (FChanges == before && !FCreating) Change();
    return;
  }
  case CM_FONTCHANGED:
    TWinControl::HandleMessage(msg);
    AdjustSize();
    return;
  }
  TWinControl::HandleMessage(msg);
}

// ---- TEdit -------------------------------------------------------------------------

void TEdit::HandleMessage(TMessage& msg) {
  TCustomEdit::HandleMessage(msg);
  // The margins the system gives a bitmap face (such as the forms') are
  // none: its Latin letters carry a blank column of their own, but a script
  // it borrows from an outline face (Hebrew, Greek with its marks) does not,
  // and was drawn against the frame, its first letter cut. Every font set
  // gets the floor again, as the system sets the margins anew each time.
  if (msg.Msg != WM_SETFONT || !HandleAllocated()) return;
  const auto margins = static_cast<DWORD>(SendMessageW(Handle(), EM_GETMARGINS, 0, 0));
  const int least = MulDiv(LeastMargin, ScreenPixelsPerInch(), 96);
  const int left = std::max<int>(LOWORD(margins), least), right = std::max<int>(HIWORD(margins), least);
  if (left != LOWORD(margins) || right != HIWORD(margins))
    SendMessageW(Handle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(left, right));
}

// ---- TMemoStrings ----------------------------------------------------------------

// The lines of a memo. With a window they are the window's lines, wrapped
// as shown; without one, the text's lines.
class TMemoStrings : public TStrings {
public:
  LEXARO_CLASS_NAME(TMemoStrings)
  explicit TMemoStrings(TCustomMemo& memo) : FMemo(memo) {}

  int GetCount() const override {
    if (!FMemo.HandleAllocated()) return HardLines().Count();
    int count = static_cast<int>(Send(EM_GETLINECOUNT, 0, 0));
    // The empty line after a final line break is where the caret can go,
    // not a line of text.
    if (count > 0 && LineLength(LineIndex(count - 1)) == 0) --count;
    return count;
  }

  std::string Get(int index) const override {
    if (!FMemo.HandleAllocated()) return HardLines().Get(index);
    int start = LineIndex(index);
    if (index < 0 || start < 0 || index >= GetCount()) IndexError(index);
    int length = LineLength(start);
    std::wstring buffer(static_cast<size_t>(std::max(length, 1)), L'\0');
    buffer[0] = static_cast<wchar_t>(length); // EM_GETLINE reads the size from the buffer
    LRESULT got = Send(EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, length)));
    return WideToAnsi(buffer);
  }

  void Put(int index, const std::string& s) override {
    if (!FMemo.HandleAllocated()) {
      Edit([&](TStringList& lines) { lines.Put(index, s); });
      return;
    }
    if (index < 0 || index >= GetCount()) IndexError(index);
    int start = LineIndex(index);
    Replace(start, start + LineLength(start), AnsiToWide(s));
  }

  void Insert(int index, const std::string& s) override {
    if (!FMemo.HandleAllocated()) {
      Edit([&](TStringList& lines) { lines.Insert(index, s); });
      return;
    }
    if (index < 0 || index > GetCount()) IndexError(index);
    int start = LineIndex(index);
    if (start >= 0) {
      Replace(start, start, AnsiToWide(s) + L"\r\n");
    } else {
      // After the last line, which has no line break yet.
      int last = LineIndex(index - 1);
      int end = last + LineLength(last);
      Replace(end, end, L"\r\n" + AnsiToWide(s));
    }
  }

  void Delete(int index) override {
    if (!FMemo.HandleAllocated()) {
      Edit([&](TStringList& lines) { lines.Delete(index); });
      return;
    }
    int count = GetCount();
    if (index < 0 || index >= count) IndexError(index);
    int start = LineIndex(index);
    int next = index + 1 < static_cast<int>(Send(EM_GETLINECOUNT, 0, 0)) ? LineIndex(index + 1) : -1;
    int end;
    if (next >= 0) {
      end = next;
    } else {
      // The last line: take the line break before it instead.
      end = start + LineLength(start);
      if (index > 0) {
        int previous = LineIndex(index - 1);
        start = previous + LineLength(previous);
      }
    }
    Replace(start, end, L"");
  }

  void Clear() override { FMemo.SetText({}); }
  void SetText(const std::string& text) override { FMemo.SetText(text); }

protected:
  void SetUpdateState(bool updating) override {
    if (!FMemo.HandleAllocated()) return;
    Send(WM_SETREDRAW, !updating, 0);
    if (!updating) FMemo.Invalidate();
  }

private:
  LRESULT Send(UINT msg, WPARAM w, LPARAM l) const { return SendMessageW(FMemo.Handle(), msg, w, l); }
  int LineIndex(int line) const { return static_cast<int>(Send(EM_LINEINDEX, static_cast<WPARAM>(line), 0)); }
  int LineLength(int charIndex) const {
    return static_cast<int>(Send(EM_LINELENGTH, static_cast<WPARAM>(charIndex), 0));
  }
  void Replace(int start, int end, const std::wstring& text) {
    Send(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  }
  TStringList& HardLines() const {
    FLines.SetText(FMemo.Text());
    return FLines;
  }
  template <class F>
  void Edit(F change) {
    TStringList& lines = HardLines();
    change(lines);
    FMemo.SetText(lines.Text());
  }

  TCustomMemo& FMemo;
  mutable TStringList FLines;
};

// ---- TCustomMemo ----------------------------------------------------------------

LEXARO_CLASS_IMPL(TCustomMemo, TCustomEdit) {
  props.Object("Lines", &TCustomMemo::Lines, &TCustomMemo::SetLines);
  props.Boolean("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap);
  props.Enum("ScrollBars", TScrollStyleInfo, &TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars);
  props.Boolean("WantReturns", &TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns);
}
LEXARO_CLASS_IMPL(TMemo, TCustomMemo) {}

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner), FLines(std::make_unique<TMemoStrings>(*this)) {
  SetAutoSize(false);
  SetBounds(0, 0, 185, 89);
}

TCustomMemo::~TCustomMemo() = default;

TStrings* TCustomMemo::Lines() const { return FLines.get(); }

void TCustomMemo::SetLines(TStrings* v) {
  if (v) FLines->Assign(*v);
}

void TCustomMemo::SetWordWrap(bool v) {
  if (v == FWordWrap) return;
  FWordWrap = v;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomMemo::SetScrollBars(TScrollStyle v) {
  if (v == FScrollBars) return;
  FScrollBars = v;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomMemo::SetWantReturns(bool v) {
  if (v == FWantReturns) return;
  FWantReturns = v;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomMemo::CreateParams(TCreateParams& params) {
  TCustomEdit::CreateParams(params);
  params.Style |= ES_MULTILINE;
  if (FWordWrap) params.Style &= ~static_cast<DWORD>(ES_AUTOHSCROLL);
  if (FWantReturns) params.Style |= ES_WANTRETURN;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) params.Style |= WS_HSCROLL;
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) params.Style |= WS_VSCROLL;
}

void TCustomMemo::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_GETDLGCODE:
    TCustomEdit::HandleMessage(msg);
    // Enter is then a dialog key (the default button's), not a line break.
    if (!FWantReturns) msg.Result &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
    return;
  case WM_CHAR:
  case CN_CHAR:
    if (msg.WParam == VK_RETURN && !FWantReturns) {
      msg.Result = 0;
      return;
    }
    break;
  }
  TCustomEdit::HandleMessage(msg);
}
