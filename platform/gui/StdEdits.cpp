// Edit and memo over the system's EDIT class. Selection, the modified flag
// and the limits are kept in the object while there is no window.
#include <algorithm>
#include <utility>

#include "platform/gui/StdCtrls.h"
#include "platform/gui/Application.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/ControlsInternal.h"
#include "platform/gui/TextMeasure.h"
#include "platform/gui/Win.h"
// After the layer's system headers: the input method's result flag.
#include <imm.h>
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/MarkBases.h"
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
  // The window's first text is held back as any text set whole (see
  // CreateWnd).
  params.Caption = WithoutMarksWithoutBase(params.Caption);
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
    // Text given before there was a window (or kept from the last one)
    // gives back the marks it came with.
    FHeldMarks = {};
    if (WithoutMarksWithoutBase(FText).size() != FText.size()) FHeldMarks = {FText, ReadBackText()};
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

// ---- Marks with no base (see MarkBases.h) ------------------------------------------

namespace {

bool Blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

} // namespace

std::wstring TCustomEdit::ReadBackText() {
  TMessage length{WM_GETTEXTLENGTH, 0, 0, 0};
  TWinControl::HandleMessage(length);
  if (length.Result <= 0) return {};
  std::wstring text(static_cast<size_t>(length.Result) + 1, L'\0');
  TMessage get{WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), 0};
  TWinControl::HandleMessage(get);
  text.resize(static_cast<size_t>(std::clamp<LRESULT>(get.Result, 0, length.Result)));
  return text;
}

std::wstring TCustomEdit::GuardedText() { return ReadBackText(); }

void TCustomEdit::GuardedReplace(const TTextChange& change, bool undo) {
  SendMessageW(Handle(), EM_SETSEL, change.Start, change.End);
  SendMessageW(Handle(), EM_REPLACESEL, undo, reinterpret_cast<LPARAM>(change.Inserted.c_str()));
  // The caret after what was put in, as after the reader's own change: a
  // rich edit leaves a replacement selected, and the next key typed over it.
  DWORD end = 0;
  SendMessageW(Handle(), EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
  SendMessageW(Handle(), EM_SETSEL, end, end);
}

namespace {
// A rich edit's whole selection reaches past its text (to the mark that
// ends its last paragraph): the change is what the selection covers of the
// text, so that a plain insertion is left to the window, not taken for one
// that had to be mended.
TTextChange SelectionChange(std::wstring_view text, int start, int end, std::wstring inserted) {
  const size_t e = std::min(static_cast<size_t>(std::max(end, 0)), text.size());
  const size_t s = std::min(static_cast<size_t>(std::max(start, 0)), e);
  return {s, e, std::move(inserted)};
}
} // namespace

bool TCustomEdit::DoChange(TMessage& msg, std::wstring_view text, TTextChange change, bool always, bool undo) {
  const TTextChange asked = change;
  if (!MendChange(text, change)) {
    MessageBeep(MB_OK);
    msg.Result = 0;
    return true;
  }
  if (!always && change.Start == asked.Start && change.End == asked.End && change.Inserted == asked.Inserted) return false;
  GuardedReplace(change, undo);
  msg.Result = 0;
  return true;
}

bool TCustomEdit::GuardInsertion(TMessage& msg, const std::wstring& inserted, bool undo, bool always) {
  const std::wstring text = GuardedText();
  int start = 0, end = 0;
  GetSel(start, end);
  return DoChange(msg, text, SelectionChange(text, start, end, inserted), always, undo);
}

bool TCustomEdit::GuardDeletion(TMessage& msg, int step, bool word) {
  const std::wstring text = GuardedText();
  int s = 0, e = 0;
  GetSel(s, e);
  size_t start = std::min(static_cast<size_t>(std::max(s, 0)), text.size());
  size_t end = std::clamp(static_cast<size_t>(std::max(e, 0)), start, text.size());
  if (start == end) {
    if (step < 0) {
      if (word)
        while (start > 0 && Blank(text[start - 1])) --start;
      do {
        if (start == 0) break;
        --start;
        if (start > 0 && text[start] == L'\n' && text[start - 1] == L'\r') --start;
      } while (word && start > 0 && !Blank(text[start - 1]));
    } else {
      do {
        if (end == text.size()) break;
        ++end;
        if (end < text.size() && text[end - 1] == L'\r' && text[end] == L'\n') ++end;
      } while (word && end < text.size() && !Blank(text[end]));
      if (word)
        while (end < text.size() && Blank(text[end])) ++end;
    }
  }
  if (start == end) return false;
  // A word is deleted here: the window's own idea of one may end between a
  // letter and its marks.
  return DoChange(msg, text, {start, end, {}}, word, true);
}

bool TCustomEdit::ReadOnlyWindow() const { return (GetWindowLongPtrW(Handle(), GWL_STYLE) & ES_READONLY) != 0; }

bool TCustomEdit::GuardCut(TMessage& msg, bool copy) {
  if (ReadOnlyWindow()) return false;
  const std::wstring text = GuardedText();
  int start = 0, end = 0;
  GetSel(start, end);
  if (start >= end) return false;
  TTextChange change{static_cast<size_t>(start), static_cast<size_t>(end), {}};
  if (!MendChange(text, change) || (change.Start == static_cast<size_t>(start) && change.End == static_cast<size_t>(end)))
    return false;
  // What the reader selected goes to the clipboard; the marks that sat on
  // its last letter go out of the text with it.
  if (copy) SendMessageW(Handle(), WM_COPY, 0, 0);
  GuardedReplace(change, true);
  msg.Result = 0;
  return true;
}

bool TCustomEdit::GuardPaste(TMessage& msg) {
  if (ReadOnlyWindow()) return false;
  std::wstring text;
  try {
    if (!PastedText(msg.Msg == EM_PASTESPECIAL ? static_cast<unsigned>(msg.WParam) : 0, text)) return false;
  } catch (const Exception&) {
    return false; // the window's own paste then finds the clipboard as busy
  }
  // A one-line window takes the first line of what is pasted.
  if (!(GetWindowLongPtrW(Handle(), GWL_STYLE) & ES_MULTILINE)) text = text.substr(0, text.find_first_of(L"\r\n"));
  // Nothing to put in: the window's own paste would find a form of its own
  // to put in (a rich edit puts RTF with no text in place of its whole
  // plain text).
  if (text.empty()) {
    msg.Result = 0;
    return true;
  }
  if (TakePaste(text)) {
    msg.Result = 0;
    return true;
  }
  // Plain text pasted into a rich edit is put in here, at the selection:
  // the system's own paste starts a run of its own (a mark first in it
  // starts that run even on a letter), replaces the whole text when the
  // edit holds plain text, and takes no Shift+Insert in rich text.
  return GuardInsertion(msg, text, true, FCrLineBreaks);
}

bool TCustomEdit::TakePaste(const std::wstring&) { return false; }

bool TCustomEdit::PastedText(unsigned format, std::wstring& text) {
  // An edit's window takes text alone; the system gives each text format
  // in the others' place.
  if (format != 0 && format != CF_UNICODETEXT && format != CF_TEXT && format != CF_OEMTEXT) return false;
  text = Clipboard().GetTextW();
  return true;
}

void TCustomEdit::HeldMarksChanged() {
  if (!FHeldMarks.Active()) return;
  const std::wstring now = ReadBackText();
  FHeldMarks.Original = Restored(FHeldMarks.Original, FHeldMarks.Shown, now);
  FHeldMarks.Shown = now;
}

std::wstring TCustomEdit::WithHeldMarks(const std::wstring& now) const {
  return FHeldMarks.Active() ? Restored(FHeldMarks.Original, FHeldMarks.Shown, now) : now;
}

bool TCustomEdit::GuardMarks(TMessage& msg) {
  if (!HandleAllocated()) return false;
  switch (msg.Msg) {
  case WM_IME_CHAR:
    // A character from an input method is a typed one, judged in its turn
    // (the window would post it to itself as one, after those that follow).
    if (msg.WParam > 0xFFFF) return false;
    msg.Result = SendMessageW(Handle(), WM_CHAR, msg.WParam, msg.LParam);
    return true;
  case WM_CHAR:
  case WM_UNICHAR: {
    const WPARAM c = msg.WParam;
    if (msg.Msg == WM_UNICHAR && c == UNICODE_NOCHAR) return false;
    // The reader changes nothing of a read-only text (the window ignores
    // what is typed there; a change mended here would be made).
    if (ReadOnlyWindow()) return false;
    // Alt held down does not matter here: the characters of AltGr come
    // with it.
    // A rich edit's window answers these keys as keys (below), and the
    // characters they type after that do nothing there.
    if (FCrLineBreaks && (c == 0x08 || c == 0x16 || c == 0x18 || c == L'\r')) return false;
    // A plain edit's window pastes, cuts and deletes backwards on these as
    // the characters it types.
    if (c == 0x08) return GuardDeletion(msg, -1, false);
    if (c == 0x16) return GuardPaste(msg);
    if (c == 0x18) return GuardCut(msg, true);
    if (c == L'\r') {
      if (!(GetWindowLongPtrW(Handle(), GWL_STYLE) & ES_MULTILINE) || GetKeyState(VK_CONTROL) < 0) return false;
      return GuardInsertion(msg, L"\r\n", true);
    }
    if ((c < 0x20 && c != L'\t') || c == 0x7F || c > 0xFFFF) return false;
    return GuardInsertion(msg, std::wstring(1, static_cast<wchar_t>(c)), true);
  }
  case WM_KEYDOWN: {
    if (GetKeyState(VK_MENU) < 0 || ReadOnlyWindow()) return false;
    const bool control = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    bool done = false;
    wchar_t typed = 0; // the character the key also types
    switch (msg.WParam) {
    case VK_DELETE:
      // Without a selection a plain edit's window deletes the character
      // before the caret on Shift+Delete.
      if (shift && !control) done = GuardCut(msg, true) || (!FCrLineBreaks && GuardDeletion(msg, -1, false));
      else done = GuardDeletion(msg, 1, control);
      break;
    case VK_BACK:
      done = GuardDeletion(msg, -1, control);
      typed = control ? 0x7F : 0x08;
      break;
    case VK_INSERT:
      if (shift && !control) done = GuardPaste(msg);
      break;
    case VK_RETURN:
      if (FCrLineBreaks && !control && (GetWindowLongPtrW(Handle(), GWL_STYLE) & ES_MULTILINE))
        done = GuardInsertion(msg, L"\r", true);
      typed = L'\r';
      break;
    case 'V':
      if (control && !shift) done = GuardPaste(msg);
      typed = 0x16;
      break;
    case 'X':
      if (control && !shift) done = GuardCut(msg, true);
      typed = 0x18;
      break;
    }
    // The key has been answered here: the character it typed must not do
    // its work a second time.
    MSG next;
    if (done && typed && PeekMessageW(&next, Handle(), WM_CHAR, WM_CHAR, PM_NOREMOVE) && next.wParam == typed)
      PeekMessageW(&next, Handle(), WM_CHAR, WM_CHAR, PM_REMOVE);
    return done;
  }
  case WM_IME_COMPOSITION:
    // What an input method puts in comes as characters, each judged above.
    if (!(msg.LParam & GCS_RESULTSTR)) return false;
    msg.Result = DefWindowProcW(Handle(), msg.Msg, msg.WParam, msg.LParam);
    return true;
  case WM_PASTE:
  case EM_PASTESPECIAL:
    return GuardPaste(msg);
  case WM_CUT:
  case WM_CLEAR:
    return GuardCut(msg, msg.Msg == WM_CUT);
  case EM_REPLACESEL:
    if (!msg.LParam) return false;
    // The caller's word on undo holds for the change as mended too.
    return GuardInsertion(msg, reinterpret_cast<const wchar_t*>(msg.LParam), msg.WParam != 0);
  case WM_SETTEXT: {
    // The text shown in place of one held back, on its way to the window.
    if (msg.LParam && msg.LParam == FShownOnItsWay) return false;
    FHeldMarks = {};
    ++FTextsSet;
    if (!msg.LParam) return false;
    const std::wstring text = reinterpret_cast<const wchar_t*>(msg.LParam);
    const std::wstring shown = WithoutMarksWithoutBase(text);
    if (shown.size() == text.size()) return false;
    // Held back before the window has the text: what its change sets off
    // (a handler that reads it) reads it whole, and a text set there in its
    // place (a dialog that keeps only digits) stands as set.
    FHeldMarks = {text, shown};
    const int texts = FTextsSet;
    TMessage carried = msg;
    carried.LParam = reinterpret_cast<LPARAM>(shown.c_str());
    const LPARAM outer = std::exchange(FShownOnItsWay, carried.LParam);
    try {
      HandleMessage(carried);
    } catch (...) {
      FShownOnItsWay = outer;
      throw;
    }
    FShownOnItsWay = outer;
    msg.Result = carried.Result;
    if (FTextsSet == texts) FHeldMarks = {text, ReadBackText()};
    return true;
  }
  case WM_GETTEXTLENGTH:
  case WM_GETTEXT: {
    if (!FHeldMarks.Active()) return false;
    const std::wstring text = WithHeldMarks(ReadBackText());
    if (msg.Msg == WM_GETTEXTLENGTH) {
      msg.Result = static_cast<LRESULT>(text.size());
      return true;
    }
    const size_t room = static_cast<size_t>(msg.WParam);
    auto* out = reinterpret_cast<wchar_t*>(msg.LParam);
    if (!out || room == 0) {
      msg.Result = 0;
      return true;
    }
    const size_t n = std::min(text.size(), room - 1);
    std::copy_n(text.data(), n, out);
    out[n] = L'\0';
    msg.Result = static_cast<LRESULT>(n);
    return true;
  }
  }
  return false;
}

void TCustomEdit::HandleMessage(TMessage& msg) {
  if (GuardMarks(msg)) return;
  switch (msg.Msg) {
  case CN_COMMAND:
    if (HiWord(static_cast<uintptr_t>(msg.WParam)) == EN_CHANGE) HeldMarksChanged();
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

// ---- TEditPart ---------------------------------------------------------------------

namespace {

constexpr wchar_t EditPartProp[] = L"LexaroEditPart";
thread_local HHOOK EditCreationHook = nullptr;

// The system's edit class, whoever registered it (the system's or the
// common controls' own).
bool EditClass(HWND wnd) {
  wchar_t name[8] = {};
  return GetClassNameW(wnd, name, 8) == 4 && CompareStringOrdinal(name, 4, L"Edit", 4, TRUE) == CSTR_EQUAL;
}

// The messages by which the window changes its own text.
bool ChangesText(UINT message) {
  switch (message) {
  case WM_CHAR:
  case WM_UNICHAR:
  case WM_IME_CHAR:
  case WM_IME_COMPOSITION:
  case WM_KEYDOWN:
  case WM_PASTE:
  case WM_CUT:
  case WM_CLEAR:
  case WM_UNDO:
  case EM_UNDO:
  case EM_REPLACESEL: return true;
  default: return false;
  }
}

} // namespace

TEditPart::~TEditPart() { Adopt(nullptr); }

TEditPart* TEditPart::Of(HWND wnd) {
  auto* part = wnd ? static_cast<TEditPart*>(GetPropW(wnd, EditPartProp)) : nullptr;
  return part && std::as_const(*part).Handle() == wnd ? part : nullptr;
}

void TEditPart::GuardEveryEdit() {
  if (!EditCreationHook) EditCreationHook = SetWindowsHookExW(WH_CBT, &CreationHook, nullptr, GetCurrentThreadId());
}

LRESULT CALLBACK TEditPart::CreationHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    // A control of the layer's own is made first, and keeps the rule itself.
    const bool own = std::exchange(ControlsInternal::ControlWindowNext, false);
    auto* wnd = reinterpret_cast<HWND>(wParam);
    // Kept from before its first message: a system dialog's box or a label
    // edit may be given its text at once.
    if (!own && EditClass(wnd)) {
      try {
        (new TEditPart)->Adopt(wnd);
      } catch (...) {
        // Nothing leaves the hook: without a keeper the window is made as
        // the system makes it.
      }
    }
  }
  return CallNextHookEx(EditCreationHook, code, wParam, lParam);
}

void TEditPart::Adopt(HWND wnd) {
  if (HandleAllocated()) {
    RemovePropW(std::as_const(*this).Handle(), EditPartProp);
    ReleaseWindow(&WindowProcedure);
  }
  FHeldMarks = {};
  if (!wnd) return;
  SetPropW(wnd, EditPartProp, this);
  AdoptWindow(wnd, &WindowProcedure);
}

void TEditPart::CreateWnd() {
  // A keeper makes no window of its own: once its window is gone, what is
  // left of a call in hand finds none.
}

void TEditPart::HandleMessage(TMessage& msg) {
  if (GuardMarks(msg)) return;
  DefaultHandler(msg);
  // The window tells its maker of a change, not its keeper: what is held
  // back follows the text here.
  if (HandleAllocated() && ChangesText(msg.Msg)) HeldMarksChanged();
}

LRESULT CALLBACK TEditPart::WindowProcedure(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TEditPart* self = Of(wnd);
  if (!self) return DefWindowProcW(wnd, message, wParam, lParam);
  TMessage msg{message, wParam, lParam, 0};
  ++self->FCalls;
  try {
    if (message == WM_NCDESTROY) {
      // The window's own procedure ends its part first.
      self->DefaultHandler(msg);
      self->Adopt(nullptr);
    } else {
      self->HandleMessage(msg);
    }
  } catch (...) {
    Application->HandleCurrentException();
  }
  // The keeper ends with its window, once no call of its own is in hand (the
  // window may end from inside one: a label edit that loses the focus).
  if (--self->FCalls == 0 && !self->HandleAllocated()) delete self;
  return msg.Result;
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
