// The rich edit control: library choice, window set-up and re-creation,
// notifications, the replacement rules, plain-text switching, the context
// menu and printing.
#include "controls/XcRichEdit.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "controls/XcEditMenu.h"
#include "controls/XcThemePainting.h"
#include "controls/XcUtils.h"
#include "platform/gui/Application.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Printers.h"
#include "platform/gui/SystemApi.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/RtfText.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

// ---- The library --------------------------------------------------------------------

namespace {

// Built once per process. Version stays 0 when no library module is loaded, is 1 for the old
// library, and otherwise comes from the module's file version. The four formats hold the numbers
// that RegisterClipboardFormatW returns, where 0 means the registration failed.
struct TRichEditLibrary {
  int Version = 0;
  TXcRichEditFormats Formats;
  TRichEditLibrary() {
    const TRichEditDll& dll = RichEditDll();
    if (dll.Module && !dll.Old) {
      wchar_t path[MAX_PATH] = {};
      GetModuleFileNameW(dll.Module, path, MAX_PATH);
      Version = XcRichEditVersionFromFileVersion(FileVersionNumber(WideToAnsi(path)));
    } else if (dll.Module) {
      Version = 1;
    }
    Formats.EmbeddedObject = RegisterClipboardFormatW(L"Embedded Object");
    Formats.LinkSource = RegisterClipboardFormatW(L"Link Source");
    Formats.RichText = RegisterClipboardFormatW(L"Rich Text Format");
    Formats.RichTextNoObjects = RegisterClipboardFormatW(L"Rich Text Format Without Objects");
  }
};

// The static is built on the first call, so the library is not asked for during the program's
// static initialization.
TRichEditLibrary& Library() {
  static TRichEditLibrary library;
  return library;
}

} // namespace

int XcRichEditVersionFromFileVersion(uint32_t fileVersion) {
  // Only the low 16 bits count, and the last decimal digit is dropped. A low word of 30 gives 3,
  // and one of 41 gives 4. A low word from 0 to 9 would give 0, which stands for "no library"
  // elsewhere, so it is reported as 2.
  int version = static_cast<int>((fileVersion & 0xFFFF) / 10);
  return version == 0 ? 2 : version;
}

int XcRichEditVersion() { return Library().Version; }
const TXcRichEditFormats& XcRichEditClipboardFormats() { return Library().Formats; }

// ---- Marks with no base (see MarkBases.h) ------------------------------------------

namespace {

// Pulls everything a caller's stream gives.
std::string ReadWholeStream(EDITSTREAM& stream) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    LONG got = 0;
    // A nonzero return is the callback's error. It is put in the caller's EDITSTREAM, where the
    // caller would look for it, and the bytes read up to then are still returned.
    if (DWORD error = stream.pfnCallback(stream.dwCookie, reinterpret_cast<LPBYTE>(buffer), sizeof buffer, &got)) {
      stream.dwError = error;
      break;
    }
    // A callback that succeeds but delivers nothing marks the end of the stream.
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

// A cursor over bytes owned by someone else. The owner must outlive the EM_STREAMIN call that
// reads through it. Position stays at or below Bytes.size(), which the subtraction in StreamFrom
// relies on.
struct TStreamSource {
  std::string_view Bytes;
  size_t Position = 0;
};

// Hands the window the next piece of a TStreamSource. Ten bytes read through a 4-byte buffer go
// out as 4, 4 and 2, and then 0, which tells the window that the stream has ended.
DWORD CALLBACK StreamFrom(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done) {
  auto& source = *reinterpret_cast<TStreamSource*>(cookie);
  // A negative size is raised to 0 before the cast, because as a size_t it would become a huge
  // count.
  const size_t n = std::min(static_cast<size_t>(std::max<LONG>(size, 0)), source.Bytes.size() - source.Position);
  std::memcpy(buffer, source.Bytes.data() + source.Position, n);
  source.Position += n;
  *done = static_cast<LONG>(n);
  return 0;
}

// A view, not a copy: the string must stay alive and unchanged while it is used. The length is in
// bytes, so three characters give 6.
std::string_view BytesOf(const std::wstring& text) {
  return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)};
}

// RTF given as a string of characters: its bytes (RTF is 7-bit; anything
// else is read as UTF-8, and then judged as such).
std::string RtfBytes(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (wchar_t c : text) {
    // One character outside 7 bits discards the bytes gathered so far and converts the whole text
    // again, so the result is never a mix of the two forms.
    if (c >= 0x80) return WideToUtf8(std::wstring(text));
    bytes += static_cast<char>(c);
  }
  return bytes;
}

} // namespace

// Judges RTF by the plain text it would bring, then lets the caller's pass function feed the
// window in whatever way the message needs. It returns true on each path, so the message counts as
// dealt with even where pass was not called.
bool TXcCustomRichEdit::GuardRtf(TMessage& msg, const std::string& rtf, bool selection,
                                 const std::function<void(std::string_view)>& pass) {
  const TRtfText text = RtfPlainText(rtf);
  if (selection) {
    // What comes in at the selection is judged as any text put in; where
    // it has to be put in otherwise than asked (or starts with a mark, which
    // the window would start a run of its own with), its text goes in
    // plain, in the run of the text before it.
    const bool startsWithMark = !text.Text.empty() && NonspacingMark(text.Text[0]);
    // A true result from GuardInsertion means the insertion has been settled there, so the RTF
    // must not go in as well.
    if (!GuardInsertion(msg, text.Text, true, startsWithMark)) pass(rtf);
    return true;
  }
  // Loaded whole: the marks with no base are taken out of the RTF and held
  // back, as from text set whole.
  std::vector<size_t> places;
  // Only the positions of the marks are wanted here. The shortened text is thrown away, because
  // the marks have to be cut out of the RTF itself to keep its formatting.
  WithoutMarksWithoutBase(text.Text, &places);
  // The old held marks belong to the text that is about to be replaced. They must go even when the
  // new text has none to hold back.
  FHeldMarks = {};
  if (places.empty()) {
    pass(rtf);
    return true;
  }
  pass(RtfWithout(rtf, text, places));
  // As the window gives its text back: CR LF between paragraphs, and none
  // after the last (its mark is the window's own).
  std::wstring original;
  // The plain text has a bare CR between paragraphs, while ReadBackText gives CR LF. "a\rb"
  // becomes "a\r\nb" so that the two can be compared position by position.
  for (wchar_t c : text.Text) original += c == L'\r' ? std::wstring(L"\r\n") : std::wstring(1, c);
  const std::wstring shown = ReadBackText();
  const auto endsLine = [](const std::wstring& t) { return t.size() >= 2 && t.compare(t.size() - 2, 2, L"\r\n") == 0; };
  // RTF whose text is "a\r" gives an original of "a\r\n", but the window may show just "a". The
  // last break is dropped only then; if the window shows it too, both keep it.
  if (endsLine(original) && !endsLine(shown)) original.resize(original.size() - 2);
  FHeldMarks = {original, shown};
  // The caller gets the length of the text it supplied, with the held marks counted, in place of
  // the result that pass left.
  msg.Result = static_cast<LRESULT>(text.Text.size());
  return true;
}

// Returns the clipboard's RTF, or an empty string when there is none to use: the format is not
// registered, another format was asked for, the clipboard lacks it, or the data does not look like
// RTF. A format of 0 accepts RTF as the default choice.
std::string TXcCustomRichEdit::ClipboardRtf(unsigned format) {
  const unsigned rtfFormat = XcRichEditClipboardFormats().RichText;
  if (!rtfFormat || (format != 0 && format != rtfFormat) || !Clipboard().HasFormat(rtfFormat)) return {};
  std::string rtf = Clipboard().GetAsBytes(rtfFormat);
  // Clipboard data may run on past its terminating zero. Where there is no zero, find returns the
  // largest size_t, and min then keeps the full length.
  rtf.resize(std::min(rtf.size(), rtf.find('\0')));
  return IsRtf(rtf) ? rtf : std::string();
}

// Finds the text that a paste would bring. The base is asked first, unless RTF was named. Its
// answer stands if it found text or if a particular format was asked for; an open request (0) with
// no text goes on to the RTF.
bool TXcCustomRichEdit::PastedText(unsigned format, std::wstring& text) {
  const bool rtfAsked = format != 0 && format == XcRichEditClipboardFormats().RichText;
  if (!rtfAsked) {
    if (!TXcExCustomMemo::PastedText(format, text)) return false;
    if (!text.empty() || format != 0) return true;
  }
  // RTF alone (or asked for): its text is what the paste brings. (The
  // window's own paste of RTF into plain text puts it in place of the
  // whole text.) A line break in it is a paragraph's in plain text.
  text = RtfPlainText(ClipboardRtf(format)).Text;
  std::replace(text.begin(), text.end(), L'\v', L'\r');
  if (!text.empty()) return true;
  // No text in any form the window takes as text: a picture goes in as
  // the window puts it, at the selection.
  return !Clipboard().HasFormat(CF_ENHMETAFILE) && !Clipboard().HasFormat(CF_METAFILEPICT) &&
         !Clipboard().HasFormat(CF_BITMAP) && !Clipboard().HasFormat(CF_DIB);
}

// Takes over a paste only where the window would put RTF into rich, writable text. Each false
// leaves the message untouched for the handling that follows in HandleMessage.
bool TXcCustomRichEdit::GuardRtfPaste(TMessage& msg) {
  if (FPlainText || ReadOnly() || !HandleAllocated()) return false;
  const UINT format = XcRichEditClipboardFormats().RichText;
  switch (msg.Msg) {
  case WM_PASTE: break;
  case EM_PASTESPECIAL:
    // EM_PASTESPECIAL with 0 leaves the choice of format to the window, so it is treated like a
    // plain paste. Another named format is not an RTF paste.
    if (msg.WParam != 0 && msg.WParam != format) return false;
    break;
  case WM_KEYDOWN: {
    // GetKeyState is negative while a key is down. Just Ctrl+V without Shift and Shift+Insert
    // without Ctrl count as paste keys, and with Alt held neither does.
    if (GetKeyState(VK_MENU) < 0) return false;
    const bool control = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    if (!((msg.WParam == 'V' && control && !shift) || (msg.WParam == VK_INSERT && shift && !control))) return false;
    break;
  }
  default: return false;
  }
  // The window pastes the RTF where there is some: its text is what comes in.
  std::string rtf;
  try {
    rtf = ClipboardRtf(format);
  } catch (const Exception&) {
    // If the clipboard cannot be read, the paste is not claimed here and goes the ordinary way.
    return false;
  }
  if (rtf.empty()) return false;
  // The RTF was read only to be judged, so the callback ignores its argument and has the window
  // paste from the clipboard. The format is named so that the window takes the same RTF that was
  // judged. DefaultHandler is used because HandleMessage would lead back to this guard.
  return GuardRtf(msg, rtf, true, [&](std::string_view) {
    TMessage paste{EM_PASTESPECIAL, format, 0, 0};
    DefaultHandler(paste);
    msg.Result = 0;
  });
}

// The text counted as the window counts it, with one character for each paragraph break, so that
// indexes into it match the positions EM_GETSEL returns. ReadBackText counts a break as two and
// cannot be used with those positions.
std::wstring TXcCustomRichEdit::GuardedText() {
  GETTEXTLENGTHEX length{GTL_PRECISE | GTL_NUMCHARS, 1200};
  const LRESULT n = SendMessageW(Handle(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  return n > 0 ? GetTextRange(0, static_cast<int>(n)) : std::wstring();
}

// The text as UTF-16 with CR LF for each paragraph break, the form in which FHeldMarks keeps what
// the window shows. Two paragraphs "a" and "b" give 4 characters here, but 3 in GuardedText.
std::wstring TXcCustomRichEdit::ReadBackText() {
  GETTEXTLENGTHEX length{GTL_USECRLF | GTL_PRECISE, 1200};
  const LRESULT n = SendMessageW(Handle(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  std::wstring text(static_cast<size_t>(std::max<LRESULT>(n, 0)) + 1, L'\0');
  // The size field is in bytes and includes the terminating zero, for which the buffer has one
  // character more than the length asked for.
  GETTEXTEX how{static_cast<DWORD>(text.size() * sizeof(wchar_t)), GT_USECRLF, 1200, nullptr, nullptr};
  const LRESULT got = SendMessageW(Handle(), EM_GETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, std::max<LRESULT>(n, 0))));
  return text;
}

// Catches the messages that bring in a whole text, a stream or RTF, before the window sees them.
// True means the message is finished and msg.Result is set; false lets HandleMessage go on with
// it. Where the window must get changed data, the base's HandleMessage is called directly, since
// this class's own would run the guard again.
bool TXcCustomRichEdit::GuardWholeText(TMessage& msg) {
  if (!HandleAllocated() || !IsWindowUnicode(Handle())) return false;
  switch (msg.Msg) {
  case EM_SETTEXTEX: {
    const auto* how = reinterpret_cast<const SETTEXTEX*>(msg.WParam);
    // Only UTF-16 text (code page 1200) is judged here. A request without its SETTEXTEX or without
    // text is left to the window.
    if (!how || how->codepage != 1200 || !msg.LParam) return false;
    const std::wstring text = reinterpret_cast<const wchar_t*>(msg.LParam);
    // RTF may arrive as wide characters, recognized by its first five. A plain-text window has no
    // use for RTF, so there the message takes its normal course.
    if (text.substr(0, 5) == L"{\\rtf") {
      if (FPlainText) return false;
      return GuardRtf(msg, RtfBytes(text), (how->flags & ST_SELECTION) != 0, [&](std::string_view rtf) {
        // The RTF is now a byte string, so the code page has to change with it, while the caller's
        // flags are kept. Both locals live until the window has taken the text.
        SETTEXTEX own{how->flags, CP_ACP};
        const std::string bytes(rtf);
        TMessage carried{EM_SETTEXTEX, reinterpret_cast<WPARAM>(&own), reinterpret_cast<LPARAM>(bytes.c_str()), 0};
        TXcExCustomMemo::HandleMessage(carried);
        msg.Result = carried.Result;
      });
    }
    // Text for the selection becomes an ordinary replacement and goes through this class's
    // HandleMessage, so that it meets the same mark rules and caret handling as any other
    // EM_REPLACESEL.
    if (how->flags & ST_SELECTION) {
      TMessage replace{EM_REPLACESEL, 1, msg.LParam, 0};
      HandleMessage(replace);
      msg.Result = replace.Result;
      return true;
    }
    FHeldMarks = {};
    const std::wstring shown = WithoutMarksWithoutBase(text);
    // Removing marks only shortens the text, so equal lengths mean nothing was taken out and the
    // original message can go on unchanged.
    if (shown.size() == text.size()) return false;
    msg.LParam = reinterpret_cast<LPARAM>(shown.c_str());
    TXcExCustomMemo::HandleMessage(msg);
    // The full text is stored beside what the window really shows, read back after the change
    // because the window may alter line breaks.
    FHeldMarks = {text, ReadBackText()};
    return true;
  }
  case WM_PASTE:
  case EM_PASTESPECIAL:
  case WM_KEYDOWN:
    return GuardRtfPaste(msg);
  case EM_STREAMIN: {
    auto* stream = reinterpret_cast<EDITSTREAM*>(msg.LParam);
    if (stream && (msg.WParam & SF_RTF)) {
      // A callback stream can be read only once. Having drained it to judge it, the guard must
      // give the window a stream of its own over the same bytes.
      const std::string bytes = ReadWholeStream(*stream);
      if (!IsRtf(bytes)) {
        // Read as text by the window: judged as such.
        const std::wstring wide = AnsiToWide(bytes);
        // SF_RTF is left out and SF_UNICODE added, so the nested HandleMessage comes back to this
        // case but takes the text branch below. That is what stops the recursion. The selection
        // flag is carried over.
        TMessage carried{EM_STREAMIN, (msg.WParam & SFF_SELECTION) | SF_TEXT | SF_UNICODE, 0, 0};
        TStreamSource source{BytesOf(wide)};
        EDITSTREAM own{reinterpret_cast<DWORD_PTR>(&source), 0, StreamFrom};
        carried.LParam = reinterpret_cast<LPARAM>(&own);
        HandleMessage(carried);
        msg.Result = carried.Result;
        return true;
      }
      return GuardRtf(msg, bytes, (msg.WParam & SFF_SELECTION) != 0, [&](std::string_view rtf) {
        TStreamSource source{rtf};
        EDITSTREAM own{reinterpret_cast<DWORD_PTR>(&source), 0, StreamFrom};
        msg.LParam = reinterpret_cast<LPARAM>(&own);
        TXcExCustomMemo::HandleMessage(msg);
        // The caller's EDITSTREAM pointer is put back, because the one used for the window points
        // to a local.
        msg.LParam = reinterpret_cast<LPARAM>(stream);
      });
    }
    // Text streamed as 8-bit characters is not judged here and goes on to the window as it came.
    if (!stream || !(msg.WParam & SF_TEXT) || !(msg.WParam & SF_UNICODE)) return false;
    const std::string bytes = ReadWholeStream(*stream);
    // Whole characters only: 7 bytes make 3 characters, and the odd byte is dropped.
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    const bool selection = (msg.WParam & SFF_SELECTION) != 0;
    if (!selection) FHeldMarks = {};
    // A whole load has its marks taken out and held back. Text for the selection keeps them,
    // because there the surrounding text may supply the base, which the check below decides.
    std::wstring shown = selection ? text : WithoutMarksWithoutBase(text);
    if (selection) {
      // Text streamed into the selection is text put in: refused whole
      // when it brings a mark with no base.
      int start = 0, end = 0;
      SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      TTextChange change{static_cast<size_t>(start), static_cast<size_t>(end), text};
      // The change is tested against the window's present text and selection. On refusal nothing
      // is inserted, and a result of 0 reports that no characters were read.
      if (!MendChange(GuardedText(), change)) {
        MessageBeep(MB_OK);
        msg.Result = 0;
        return true;
      }
      // Loaded text starts a run of its own: a mark first in it goes in as
      // a replacement, in the run of the text before it.
      if (!text.empty() && NonspacingMark(text[0])) {
        TMessage replace{EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(text.c_str()), 0};
        HandleMessage(replace);
        // EM_STREAMIN answers with the number of characters read, so the replacement has to report
        // the same.
        msg.Result = static_cast<LRESULT>(text.size());
        return true;
      }
    }
    TStreamSource source{BytesOf(shown)};
    EDITSTREAM own{reinterpret_cast<DWORD_PTR>(&source), 0, StreamFrom};
    msg.LParam = reinterpret_cast<LPARAM>(&own);
    TXcExCustomMemo::HandleMessage(msg);
    msg.LParam = reinterpret_cast<LPARAM>(stream);
    // Marks are held only after a whole load that lost some. After a selection load, or when
    // nothing was removed, there is no pair to keep.
    if (!selection && shown.size() != text.size()) FHeldMarks = {text, ReadBackText()};
    return true;
  }
  }
  return false;
}

// ---- The control --------------------------------------------------------------------

namespace {
// A rich edit window sends these notifications only when its event mask asks for them. CreateWnd
// adds ENM_LINK from version 2 on.
constexpr DWORD BaseEventMask = ENM_CHANGE | ENM_REQUESTRESIZE | ENM_SELCHANGE | ENM_PROTECTED;
}

// The attribute, line and callback objects are made once and serve each window the control gets.
// The callback reaches a window only in CreateWnd, and only while FAllowObjects is on.
TXcCustomRichEdit::TXcCustomRichEdit(TComponent* owner)
    : TXcExCustomMemo(owner) {
  // Its window ends a line with CR alone.
  FCrLineBreaks = true;
  IncludeThemeStyleFlags(this, csNeedsBorderPaint);
  FSelAttributes = std::make_unique<TXcTextAttributes>(this, akSelection);
  FDefAttributes = std::make_unique<TXcTextAttributes>(this, akDefault);
  FWordAttributes = std::make_unique<TXcTextAttributes>(this, akWord);
  FParagraph = std::make_unique<TXcParaAttributes>(this);
  FLines = std::make_unique<TXcRichEditStrings>(this);
  SetTabStop(true);
  SetBounds(Left(), Top(), 185, 89);
  SetAutoSize(false);
  SetDoubleBuffered(false);
  SetScrollBars(ssBoth);
  FCallback = std::make_unique<TRichEditOleCallback>(this);
}

TXcCustomRichEdit::~TXcCustomRichEdit() {
  // The window outlives this object by a moment (the layer destroys it):
  // it must not call back into the callback or hold objects by then.
  if (HandleAllocated()) {
    // The order matters: CloseObjects works through FRichEditOle, so the interface can be released
    // only after it.
    CloseObjects();
    FRichEditOle = {};
    SendMessageW(Handle(), EM_SETOLECALLBACK, 0, 0);
  }
}

// Sends to the window, creating it first if need be, which is why a const getter may bring a
// window into being. With neither a parent nor a parent window none can be made, and the answer is
// 0; SelStart then reads 0 too.
LRESULT TXcCustomRichEdit::Send(UINT msg, WPARAM wParam, LPARAM lParam) const {
  auto* self = const_cast<TXcCustomRichEdit*>(this);
  if (!HandleAllocated()) {
    if (!Parent() && !ParentWindow()) return 0;
    self->HandleNeeded();
  }
  return SendMessageW(self->Handle(), msg, wParam, lParam);
}

void TXcCustomRichEdit::CreateParams(TCreateParams& params) {
  TXcExCustomMemo::CreateParams(params);
  // The wide class: the layer talks to its windows in UTF-16, and text typed
  // or set through the 8-bit class would pass the system code page.
  CreateSubClass(params, Version() == 1 ? L"RICHEDIT" : RICHEDIT_CLASSW);
  // Both scroll bar bits are cleared first, so whatever the base chose is replaced by the rules
  // below.
  params.Style &= ~static_cast<DWORD>(WS_HSCROLL | WS_VSCROLL);
  params.Style |= ES_SAVESEL | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (ScrollBars() == ssVertical || ScrollBars() == ssBoth) params.Style |= WS_VSCROLL;
  // A horizontal bar is pointless while lines wrap, so word wrap overrides ssHorizontal and
  // ssBoth.
  if ((ScrollBars() == ssHorizontal || ScrollBars() == ssBoth) && !WordWrap()) params.Style |= WS_HSCROLL;
  if (!FHideScrollBars) params.Style |= ES_DISABLENOSCROLL;
  if (FSelectionBar) params.Style |= ES_SELECTIONBAR;
  if (!FHideSelection) params.Style |= ES_NOHIDESEL;
  if (!FOLEDragDrop) params.Style |= ES_NOOLEDRAGDROP;
  // Without these class styles a change of size does not repaint the whole window, which reduces
  // flicker.
  params.ClassStyle &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TXcCustomRichEdit::CreateWnd() {
  // The setting from before the window is made is the one to apply, whatever happens to the field
  // during creation.
  bool advanced = FAdvancedTypography;
  TXcExCustomMemo::CreateWnd();
  HWND wnd = Handle();
  // The marks held back from the last window's text (see MarkBases.h),
  // which the kept content, read from that window, is without.
  const std::wstring held = FHeldMarks.Active() ? FHeldMarks.Original : std::wstring();
  // Set for the whole of the set-up and cleared on both ways out, so a failure cannot leave the
  // control marked as still creating.
  FCreating = true;
  try {
    // A Far East system other than Japanese: the system's font character set.
    if (GetSystemMetrics(SM_DBCSENABLED) && PRIMARYLANGID(GetSystemDefaultLangID()) != LANG_JAPANESE) {
      CHARSETINFO info{};
      // With TCI_SRCCODEPAGE the first argument is the code page number itself, dressed as a
      // pointer; it is not an address.
      if (TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(GetACP())), &info, TCI_SRCCODEPAGE))
        Font()->SetCharset(static_cast<TFontCharset>(info.ciCharset));
    }
    DWORD mask = BaseEventMask | (Version() >= 2 ? ENM_LINK : 0);
    SendMessageW(wnd, EM_SETEVENTMASK, 0, static_cast<LPARAM>(mask));
    SendMessageW(wnd, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
    // A MaxLength of 0 means no limit of the control's own. The window is then given 0xFFFFFF
    // (16,777,215) characters instead of its much smaller default.
    SendMessageW(wnd, EM_EXLIMITTEXT, 0, MaxLength() > 0 ? MaxLength() : 0xFFFFFF);
    // Turning the option on ORs in its one bit; turning it off ANDs with every other bit set.
    // Either way the remaining options are left alone.
    SendMessageW(wnd, EM_SETOPTIONS, FWordSelection ? ECOOP_OR : ECOOP_AND,
                 FWordSelection ? ECO_AUTOWORDSELECTION : ~static_cast<LPARAM>(ECO_AUTOWORDSELECTION));
    if (Version() >= 2) {
      SendMessageW(wnd, EM_AUTOURLDETECT, FAutoURLDetect, 0);
      // The window answers with the limit it really set, which may be lower than the one asked
      // for. The field takes that answer before the undo mode below is chosen from it.
      FUndoLimit = static_cast<int>(SendMessageW(wnd, EM_SETUNDOLIMIT, static_cast<WPARAM>(FUndoLimit), 0));
      // The text mode is taken only by an empty window without undo steps.
      std::wstring text = TextW();
      if (!text.empty()) SendMessageW(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
      SendMessageW(wnd, EM_EMPTYUNDOBUFFER, 0, 0);
      SendMessageW(wnd, EM_SETTEXTMODE,
                   (FPlainText ? TM_PLAINTEXT : TM_RICHTEXT) | (FUndoLimit > 1 ? TM_MULTILEVELUNDO : TM_SINGLELEVELUNDO),
                   0);
      // When content was kept from an earlier window, the plain text is not put back, because the
      // kept content is loaded below with its formatting.
      if (!text.empty() && !FKeptContent) SendMessageW(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
      SendMessageW(wnd, EM_SETLANGOPTIONS, 0, FLangOptions);
    }
    if (FAllowObjects) {
      SendMessageW(wnd, EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(static_cast<IRichEditOleCallback*>(FCallback.get())));
      IRichEditOle* ole = nullptr;
      SendMessageW(wnd, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
      // EM_GETOLEINTERFACE hands over a counted reference. Attach takes it as it is; adding
      // another would leak the interface.
      FRichEditOle = TComPtr<IRichEditOle>::Attach(ole);
      ApplyHostNames();
    }
    FAdvancedTypography = advanced;
    // The last argument is a mask of the bits to change, so other typography options keep their
    // state.
    if (Version() >= 3) SendMessageW(wnd, EM_SETTYPOGRAPHYOPTIONS, advanced ? TO_ADVANCEDTYPOGRAPHY : 0, TO_ADVANCEDTYPOGRAPHY);
    if (Version() >= 3 && FZoom != 100) SetZoom(FZoom);
    if (FKeptContent) {
      // The whole content as it was kept: never only a selection, and in
      // the form that keeps it (see DestroyWnd).
      std::unique_ptr<TMemoryStream> kept = std::move(FKeptContent);
      // The reads must follow the order in which DestroyWnd wrote: one byte, the selection, then
      // the content. A change to one side needs the same change on the other.
      kept->SetPosition(0);
      uint8_t designMarker = kept->ReadU8();
      (void)designMarker;
      CHARRANGE sel{};
      kept->ReadBuffer(&sel, sizeof sel);
      FLines->LoadWhole(*kept, FPlainText);
      // Paragraph formats go to the selection, so the caret is put at each paragraph's start in
      // turn. The positions are those of the old window's text and hold because the same text was
      // just loaded. A plain-text window kept none.
      for (auto& [start, format] : FKeptParagraphs) {
        CHARRANGE at{start, start};
        SendMessageW(wnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
        SendMessageW(wnd, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
      }
      FKeptParagraphs.clear();
      // The user's selection is restored only now, since the loop above moves the caret.
      SendMessageW(wnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
      if (!held.empty()) FHeldMarks = {held, ReadBackText()};
    }
    if (Version() == 1) ApplyFontToDefault();
    // Loading and formatting mark the text as modified. The kept state is written last so that
    // re-creation alone does not make a clean document look changed.
    SendMessageW(wnd, EM_SETMODIFY, FKeptModified, 0);
  } catch (...) {
    FCreating = false;
    throw;
  }
  FCreating = false;
}

namespace {

// Where each paragraph of the window's text begins (a paragraph ends in CR).
std::vector<LONG> ParagraphStarts(HWND wnd) {
  GETTEXTLENGTHEX how{GTL_NUMCHARS | GTL_PRECISE, 1200};
  const LONG length = static_cast<LONG>(SendMessageW(wnd, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
  // The first paragraph starts at 0 even in an empty text, so the list always has an entry.
  // "ab\rc" gives 0 and 3.
  std::vector<LONG> starts{0};
  if (length <= 0) return starts;
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GETTEXTEX get{};
  get.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  // GT_DEFAULT leaves each paragraph break as a single CR. With CR LF the indexes would drift from
  // the window's character positions by one for each paragraph.
  get.flags = GT_DEFAULT;
  get.codepage = 1200;
  const LONG got = static_cast<LONG>(
      SendMessageW(wnd, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text.data())));
  // Stops at the smaller of the announced and the delivered length, so the spare zero at the end
  // is not looked at.
  for (LONG i = 0; i < got && i < length; ++i)
    if (text[static_cast<size_t>(i)] == L'\r') starts.push_back(i + 1);
  return starts;
}

} // namespace

// Saves what the next window needs: the modified state, the selection, the content and the
// paragraph formats. CreateWnd puts them back. The selection is read before the loop below, which
// moves the caret.
void TXcCustomRichEdit::DestroyWnd() {
  if (HandleAllocated()) {
    HWND wnd = Handle();
    FKeptModified = SendMessageW(wnd, EM_GETMODIFY, 0, 0) != 0;
    CHARRANGE sel{};
    SendMessageW(wnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    auto kept = std::make_unique<TMemoryStream>();
    // A leading byte that CreateWnd reads and ignores. It is part of the layout, and without it
    // the selection would be read one byte off.
    kept->WriteU8(0);
    kept->WriteBuffer(&sel, sizeof sel);
    // What an earlier window left is dropped before saving starts, so if the save fails CreateWnd
    // finds no stale content and shows the base's plain text.
    FKeptContent.reset();
    FKeptParagraphs.clear();
    // The whole content, whatever StreamFormat and StreamMode say: a kept
    // selection would become the whole text, and plain 8-bit text would
    // lose the formatting and every character outside the code page.
    try {
      FLines->SaveWhole(*kept, FPlainText);
    } catch (...) {
      // The window still goes; the base keeps the plain text, which the
      // next window shows in place of the whole content.
      TXcExCustomMemo::DestroyWnd();
      throw;
    }
    if (!FPlainText)
      for (LONG start : ParagraphStarts(wnd)) {
        CHARRANGE at{start, start};
        SendMessageW(wnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
        PARAFORMAT2 format{};
        format.cbSize = sizeof format;
        SendMessageW(wnd, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
        // Set again, the start indent is the one read, not one added to it.
        format.dwMask &= ~static_cast<DWORD>(PFM_OFFSETINDENT);
        // The mask filled in by the window names the attributes it gave, so the later
        // EM_SETPARAFORMAT touches just those.
        FKeptParagraphs.emplace_back(start, format);
      }
    // Assigned only once all has been gathered, because a set FKeptContent is what tells CreateWnd
    // to restore.
    FKeptContent = std::move(kept);
  }
  TXcExCustomMemo::DestroyWnd();
}

// For settings that are read only while a window is made. With no window yet, the changed field is
// enough and the next CreateWnd picks it up.
void TXcCustomRichEdit::RecreateIfWindow() {
  if (HandleAllocated()) RecreateWnd();
}

std::string XcApplicationTitle() {
  std::string title = Trim(Application->Title());
  return title.empty() ? ExtractFileName(Application->ExeName()) : title;
}

void TXcCustomRichEdit::ApplyHostNames() {
  // Without the OLE interface there is nobody to tell. CreateWnd calls this again once it has one,
  // so a title set earlier is not lost.
  if (!FRichEditOle) return;
  std::string app = XcApplicationTitle();
  // A title that is empty or only spaces is replaced by the application's name, so the object
  // always has a name to show.
  std::string object = Trim(FTitle).empty() ? app : FTitle;
  FRichEditOle->SetHostNames(app.c_str(), object.c_str());
}

void TXcCustomRichEdit::SetLines(const TStrings* v) {
  if (v) FLines->Assign(*v);
}

bool TXcCustomRichEdit::AdvancedTypography() const {
  // The window's own state wins where there is one to ask; the field answers before a window
  // exists and for versions without the feature. The other option getters here follow the same
  // pattern.
  if (HandleAllocated() && Version() >= 3)
    return (SendMessageW(Handle(), EM_GETTYPOGRAPHYOPTIONS, 0, 0) & TO_ADVANCEDTYPOGRAPHY) != 0;
  return FAdvancedTypography;
}

void TXcCustomRichEdit::SetAdvancedTypography(bool v) {
  FAdvancedTypography = v;
  if (HandleAllocated() && Version() >= 3)
    SendMessageW(Handle(), EM_SETTYPOGRAPHYOPTIONS, v ? TO_ADVANCEDTYPOGRAPHY : 0, TO_ADVANCEDTYPOGRAPHY);
}

bool TXcCustomRichEdit::AutoURLDetect() const {
  if (HandleAllocated() && Version() >= 2) return SendMessageW(Handle(), EM_GETAUTOURLDETECT, 0, 0) != 0;
  return FAutoURLDetect;
}

void TXcCustomRichEdit::SetAutoURLDetect(bool v) {
  FAutoURLDetect = v;
  if (HandleAllocated() && Version() >= 2) SendMessageW(Handle(), EM_AUTOURLDETECT, v, 0);
}

void TXcCustomRichEdit::SetAllowObjects(bool v) {
  if (v == FAllowObjects) return;
  // The OLE callback and interface are set up only in CreateWnd, so the change needs a new window.
  FAllowObjects = v;
  RecreateIfWindow();
}

void TXcCustomRichEdit::SetHideSelection(bool v) {
  FHideSelection = v;
  // The window can change this while it lives, so it is not re-created. Send may, however, create
  // a window if there is none yet.
  Send(EM_HIDESELECTION, v, TRUE);
}

void TXcCustomRichEdit::SetHideScrollBars(bool v) {
  if (v == FHideScrollBars) return;
  FHideScrollBars = v;
  RecreateIfWindow();
}

TXcLangOptions TXcCustomRichEdit::LangOptions() const {
  if (HandleAllocated() && Version() >= 2) return static_cast<TXcLangOptions>(SendMessageW(Handle(), EM_GETLANGOPTIONS, 0, 0) & 0xF);
  return FLangOptions;
}

void TXcCustomRichEdit::SetLangOptions(TXcLangOptions v) {
  // Only the low four bits are kept, matching what the getter returns: 0x1F is stored as 0xF.
  FLangOptions = v & 0xF;
  if (HandleAllocated() && Version() >= 2) SendMessageW(Handle(), EM_SETLANGOPTIONS, 0, FLangOptions);
}

void TXcCustomRichEdit::SetOLEDragDrop(bool v) {
  if (v == FOLEDragDrop) return;
  FOLEDragDrop = v;
  RecreateIfWindow();
}

void TXcCustomRichEdit::SetSelectionBar(bool v) {
  if (v == FSelectionBar) return;
  FSelectionBar = v;
  RecreateIfWindow();
}

void TXcCustomRichEdit::SetPlainText(bool v) {
  if (v != FPlainText && HandleAllocated() && Version() >= 2) {
    HWND wnd = Handle();
    TMemoryStream content;
    // One side is always plain text, which holds no formatting: the text
    // as 16-bit plain text keeps all there is (RTF written from a plain
    // window would pass the code page here).
    FLines->SaveWhole(content, true);
    // Read before the window is emptied. The held marks are put back into the text as it stands
    // now, which may have been edited since they were held.
    const std::wstring held = FHeldMarks.Active() ? WithHeldMarks(ReadBackText()) : std::wstring();
    // Emptying the window is only a step on the way, so the change notification is off until the
    // mode is switched.
    SetEventMaskBit(ENM_CHANGE, false);
    try {
      SendMessageW(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
      SendMessageW(wnd, EM_EMPTYUNDOBUFFER, 0, 0);
      SendMessageW(wnd, EM_SETTEXTMODE,
                   (v ? TM_PLAINTEXT : TM_RICHTEXT) | (FUndoLimit > 1 ? TM_MULTILEVELUNDO : TM_SINGLELEVELUNDO), 0);
    } catch (...) {
      SetEventMaskBit(ENM_CHANGE, true);
      throw;
    }
    SetEventMaskBit(ENM_CHANGE, true);
    // The field must already show the new mode when the content is loaded, because the message
    // guard consults FPlainText.
    FPlainText = v;
    content.SetPosition(0);
    FLines->LoadWhole(content, true);
    // The reloaded text again lacks the held marks, so the pair is rebuilt from the full text and
    // what the window now shows.
    if (!held.empty()) FHeldMarks = {held, ReadBackText()};
  }
  // Also reached without a window or on version 1, where no text mode can be set and the field is
  // all there is to change.
  FPlainText = v;
}

void TXcCustomRichEdit::SetTitle(const std::string& v) {
  if (v == FTitle) return;
  FTitle = v;
  ApplyHostNames();
}

void TXcCustomRichEdit::SetUndoLimit(int v) {
  FUndoLimit = v;
  // A negative limit is sent as 0, and the field then takes the limit the window reports. Without
  // a window the value is stored as given until one is made.
  if (HandleAllocated() && Version() >= 2)
    FUndoLimit = static_cast<int>(SendMessageW(Handle(), EM_SETUNDOLIMIT, static_cast<WPARAM>(std::max(v, 0)), 0));
}

bool TXcCustomRichEdit::WordSelection() const {
  if (HandleAllocated()) return (SendMessageW(Handle(), EM_GETOPTIONS, 0, 0) & ECO_AUTOWORDSELECTION) != 0;
  return FWordSelection;
}

void TXcCustomRichEdit::SetWordSelection(bool v) {
  FWordSelection = v;
  if (HandleAllocated())
    SendMessageW(Handle(), EM_SETOPTIONS, v ? ECOOP_OR : ECOOP_AND,
                 v ? ECO_AUTOWORDSELECTION : ~static_cast<LPARAM>(ECO_AUTOWORDSELECTION));
}

int TXcCustomRichEdit::Zoom() const {
  if (HandleAllocated() && Version() >= 3) {
    int numerator = 0, denominator = 0;
    SendMessageW(Handle(), EM_GETZOOM, reinterpret_cast<WPARAM>(&numerator), reinterpret_cast<LPARAM>(&denominator));
    // A window without zoom reports 0 over 0, which is the normal size. Otherwise the ratio
    // becomes a percentage: 3 over 2 gives 150.
    if (denominator == 0) return 100;
    return MulDiv(numerator, 100, denominator);
  }
  return Version() >= 3 ? FZoom : 100;
}

void TXcCustomRichEdit::SetZoom(int v) {
  FZoom = v;
  if (HandleAllocated() && Version() >= 3) {
    // Zero switches zooming off, for which the window wants 0 in both arguments; 0 over 100 would
    // not be a valid ratio.
    if (v == 0) SendMessageW(Handle(), EM_SETZOOM, 0, 0);
    else SendMessageW(Handle(), EM_SETZOOM, static_cast<WPARAM>(v), 100);
  }
}

// ---- Selection and text -------------------------------------------------------------

int TXcCustomRichEdit::SelStart() const {
  CHARRANGE r{};
  Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r.cpMin;
}

void TXcCustomRichEdit::SetSelStart(int v) {
  // Start and end are the same, so setting the start also collapses the selection. SetSelLength
  // has to come after it, not before.
  CHARRANGE r{v, v};
  Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
}

int TXcCustomRichEdit::SelLength() const {
  CHARRANGE r{};
  Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r.cpMax - r.cpMin;
}

void TXcCustomRichEdit::SetSelLength(int v) {
  CHARRANGE r{};
  Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  // The start stays and the end moves: a selection starting at 5 with a length of 3 becomes 5 to
  // 8.
  r.cpMax = r.cpMin + v;
  Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
  Send(EM_SCROLLCARET, 0, 0);
}

std::wstring TXcCustomRichEdit::GetTextRange(int startPos, int endPos) const {
  if (endPos <= startPos) return {};
  // One character more than the range, because the window writes a terminating zero after the
  // text. The resize below removes it again.
  std::wstring buffer(static_cast<size_t>(endPos - startPos) + 1, L'\0');
  TEXTRANGEW range{{startPos, endPos}, buffer.data()};
  LRESULT got = Send(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  buffer.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, endPos - startPos)));
  return buffer;
}

std::wstring TXcCustomRichEdit::SelTextW() const {
  CHARRANGE r{};
  Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return GetTextRange(r.cpMin, r.cpMax);
}

std::string TXcCustomRichEdit::SelText() const { return WideToAnsi(SelTextW()); }

void TXcCustomRichEdit::SetSelTextW(const std::wstring& v) {
  // The flag tells ReplaceSelection to leave the caret after the new text, and to skip the undo
  // step unless FForceUndo asks for it. The old value is restored, even on an exception, so nested
  // updates keep their state.
  bool saved = FLineUpdate;
  FLineUpdate = true;
  try {
    Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(v.c_str()));
  } catch (...) {
    FLineUpdate = saved;
    throw;
  }
  FLineUpdate = saved;
}

void TXcCustomRichEdit::SetSelText(const std::string& v) { SetSelTextW(AnsiToWide(v)); }

int TXcCustomRichEdit::GetSelTextBuf(char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  std::string text = SelText();
  // Room is kept for the terminating zero: "hello" into a buffer of 4 gives "hel" and returns 3.
  int count = std::min(static_cast<int>(text.size()), size - 1);
  std::copy_n(text.data(), count, buffer);
  buffer[count] = '\0';
  return count;
}

TPoint TXcCustomRichEdit::CaretPos() const {
  CHARRANGE r{};
  Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  int row = static_cast<int>(Send(EM_EXLINEFROMCHAR, 0, r.cpMax));
  // An argument of -1 asks for the start of the current line. In "ab\rcd" with the caret at 4, the
  // second line starts at 3, so the result is column 1, row 1, both counted from 0.
  int column = r.cpMax - static_cast<int>(Send(EM_LINEINDEX, static_cast<WPARAM>(-1), 0));
  return {column, row};
}

int TXcCustomRichEdit::SelectionType() const {
  // Unlike the selection getters, this does not create a window just to say that nothing is
  // selected.
  if (!HandleAllocated()) return 0;
  return static_cast<int>(SendMessageW(Handle(), EM_SELECTIONTYPE, 0, 0)) & 0xF;
}

void TXcCustomRichEdit::Clear() {
  // The objects are closed while the interface can still list them; once the text is emptied they
  // are gone from it.
  CloseObjects();
  Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  Send(EM_SETMODIFY, FALSE, 0);
  FKeptModified = false;
}

void TXcCustomRichEdit::CloseObjects() {
  if (!FRichEditOle) return;
  // Runs from the last to the first, so the remaining indexes stay valid if closing an object
  // takes it out of the list.
  for (LONG i = FRichEditOle->GetObjectCount() - 1; i >= 0; --i) {
    REOBJECT object{};
    object.cbStruct = sizeof object;
    // REO_GETOBJ_POLEOBJ returns a counted reference, which is why each object that gets past this
    // line is released below. One that cannot be fetched is skipped, so the rest are still closed.
    if (FAILED(FRichEditOle->GetObject(i, &object, REO_GETOBJ_POLEOBJ)) || !object.poleobj) continue;
    if (object.dwFlags & REO_INPLACEACTIVE) FRichEditOle->InPlaceDeactivate();
    object.poleobj->Close(OLECLOSE_NOSAVE);
    object.poleobj->Release();
  }
}

// ---- Messages -----------------------------------------------------------------------

void TXcCustomRichEdit::SetEventMaskBit(DWORD bit, bool on) {
  if (!HandleAllocated()) return;
  // Read, change one bit, write back: the other notifications stay as they are.
  auto mask = static_cast<DWORD>(SendMessageW(Handle(), EM_GETEVENTMASK, 0, 0));
  SendMessageW(Handle(), EM_SETEVENTMASK, 0, static_cast<LPARAM>(on ? mask | bit : mask & ~bit));
}

void TXcCustomRichEdit::ApplyFontToDefault() { FDefAttributes->Assign(*Font()); }

void TXcCustomRichEdit::OwnFontChanged() {
  TXcExCustomMemo::OwnFontChanged();
  if (HandleAllocated()) ApplyFontToDefault();
}

void TXcCustomRichEdit::SetAlignment(TAlignment v) {
  // Kept in the field because a change of reading direction writes it to the window again.
  FAlignment = v;
  if (HandleAllocated()) Paragraph()->SetAlignment(v == taRightJustify ? xaRight : v == taCenter ? xaCenter : xaLeft);
}

void TXcCustomRichEdit::OwnColorChanged() {
  TXcExCustomMemo::OwnColorChanged();
  if (HandleAllocated()) SendMessageW(Handle(), EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
}

void TXcCustomRichEdit::ReplaceSelection(TMessage& msg) {
  HWND wnd = Handle();
  CHARRANGE before{};
  SendMessageW(wnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&before));
  // Undo needs a limit above 1 and at least version 2. During a line update it is left out unless
  // FForceUndo is set. The caller's own undo argument is overwritten.
  bool undoable = FUndoLimit > 1 && Version() >= 2 && (!FLineUpdate || FForceUndo);
  msg.WParam = undoable ? 1 : 0;
  TXcExCustomMemo::HandleMessage(msg);
  // The end of the new text is where the control left the caret: the
  // replacement's own length would miscount line breaks and cut text.
  CHARRANGE after{};
  SendMessageW(wnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&after));
  // Replacing 5 to 8 with four characters leaves the caret at 9. An ordinary replacement then
  // selects 5 to 9, the new text; a line update leaves just the caret at 9.
  CHARRANGE range{FLineUpdate ? after.cpMax : before.cpMin, after.cpMax};
  SendMessageW(wnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  SendMessageW(wnd, EM_SCROLLCARET, 0, 0);
}

void TXcCustomRichEdit::NotifyTextNotFound(const std::string& findText) {
  if (OnTextNotFound) OnTextNotFound(this, findText);
}

void TXcCustomRichEdit::NotifyResizeRequest(const TRect& rect) {
  FRequestedSize = rect;
  if (OnResizeRequest) OnResizeRequest(this, rect);
}

void TXcCustomRichEdit::NotifyFindDialogClosed(TObject* dialog) {
  if (OnCloseFindDialog) OnCloseFindDialog(this, dialog);
}

// A click needs the same button to go down and come up on the same link. Down on 10 to 25 and up
// on 10 to 25 counts; up on another link does not.
void TXcCustomRichEdit::HandleLink(const ENLINK& link) {
  auto sameRange = [&] { return FLinkRange.cpMin == link.chrg.cpMin && FLinkRange.cpMax == link.chrg.cpMax; };
  switch (link.msg) {
  case WM_LBUTTONDOWN:
    FLinkRange = link.chrg;
    FLinkButton = mbLeft;
    break;
  case WM_RBUTTONDOWN:
    FLinkRange = link.chrg;
    FLinkButton = mbRight;
    break;
  case WM_LBUTTONUP:
  case WM_RBUTTONUP: {
    TMouseButton button = link.msg == WM_LBUTTONUP ? mbLeft : mbRight;
    bool click = FLinkButton == button && sameRange();
    // Forgotten before the handler runs, whether it was a click or not, so a later button-up
    // without its own button-down cannot match.
    FLinkRange = {-1, -1};
    if (click && OnURLClick) OnURLClick(this, WideToAnsi(GetTextRange(link.chrg.cpMin, link.chrg.cpMax)), button);
    break;
  }
  }
}

void TXcCustomRichEdit::HandleNotify(TMessage& msg) {
  auto* header = reinterpret_cast<NMHDR*>(msg.LParam);
  msg.Result = 0;
  if (!header) return;
  switch (header->code) {
  case EN_REQUESTRESIZE: {
    auto* request = reinterpret_cast<REQRESIZE*>(header);
    NotifyResizeRequest(TRect{request->rc.left, request->rc.top, request->rc.right, request->rc.bottom});
    break;
  }
  case EN_SELCHANGE:
    if (OnSelectionChange) OnSelectionChange(this);
    break;
  case EN_PROTECTED: {
    auto* p = reinterpret_cast<ENPROTECTED*>(header);
    // Protected text stays protected unless a handler allows the change. The extended event takes
    // precedence, and only one of the two is called. A result of 1 refuses the change.
    bool allow = false;
    TMessage attempted{p->msg, p->wParam, p->lParam, 0};
    if (OnProtectChangeEx) OnProtectChangeEx(this, attempted, p->chrg.cpMin, p->chrg.cpMax, allow);
    else if (OnProtectChange) OnProtectChange(this, p->chrg.cpMin, p->chrg.cpMax, allow);
    msg.Result = allow ? 0 : 1;
    break;
  }
  case EN_SAVECLIPBOARD: {
    auto* s = reinterpret_cast<ENSAVECLIPBOARD*>(header);
    // The default is the opposite of the protected case: with no handler the clipboard content is
    // kept, and a result of 1 would drop it.
    bool save = true;
    if (OnSaveClipboard) OnSaveClipboard(this, s->cObjectCount, s->cch, save);
    msg.Result = save ? 0 : 1;
    break;
  }
  case EN_LINK:
    HandleLink(*reinterpret_cast<ENLINK*>(header));
    break;
  }
}

// Picks the menu for a right click: one with the selected object's verbs if there is such an
// object, then the control's own menu, then the fixed edit menu, or null. The caller does not own
// the result, and a verb menu lasts only until the next call.
TPopupMenu* TXcCustomRichEdit::ContextMenuFor() {
  FVerbMenu.reset();
  TComPtr<IOleObject> object;
  std::string typeName;
  if (FAutoVerbMenu && FRichEditOle && SelectionType() == stObject) {
    REOBJECT info{};
    info.cbStruct = sizeof info;
    if (SUCCEEDED(FRichEditOle->GetObject(REO_IOB_SELECTION, &info, REO_GETOBJ_POLEOBJ)) && info.poleobj) {
      object = TComPtr<IOleObject>::Attach(info.poleobj);
      // An object that is active in place is treated as if none were selected, so the ordinary
      // menus apply.
      if (info.dwFlags & REO_INPLACEACTIVE) object = {};
    }
  }
  if (object) {
    LPOLESTR name = nullptr;
    if (SUCCEEDED(object->GetUserType(USERCLASSTYPE_FULL, &name)) && name) {
      typeName = WideToAnsi(name);
      // GetUserType allocates the name for the caller, who must free it with the COM allocator.
      CoTaskMemFree(name);
    }
    auto verbs = std::make_unique<TPopupMenu>(nullptr);
    TComPtr<IEnumOLEVERB> list;
    if (SUCCEEDED(object->EnumVerbs(list.Put())) && list) {
      OLEVERB verb{};
      while (list->Next(1, &verb, nullptr) == S_OK) {
        // Negative verb numbers are OLE's predefined ones, such as show and hide. They stay out,
        // as do verbs that do not ask for a place on a container's menu.
        if (verb.lVerb >= 0 && (verb.grfAttribs & OLEVERBATTRIB_ONCONTAINERMENU)) {
          auto* item = new TMenuItem(verbs.get());
          item->SetCaption(verb.lpszVerbName ? WideToAnsi(verb.lpszVerbName) : std::string());
          item->SetTag(verb.lVerb);
          // The primary verb is what a double-click on the object would run.
          if (verb.lVerb == 0) item->SetDefault(true);
          // The handler holds its own reference, so the object stays alive for as long as the menu
          // item can be clicked, even if the selection changes.
          TComPtr<IOleObject> target = object;
          item->OnClick = [this, target](TObject* sender) {
            TRect r = ClientRect();
            RECT rc{r.Left, r.Top, r.Right, r.Bottom};
            target->DoVerb(static_cast<LONG>(static_cast<TMenuItem*>(sender)->Tag()), nullptr, nullptr, 0, Handle(), &rc);
          };
          verbs->Items()->Add(item);
        }
        // Freed for skipped verbs too, since each enumerated verb brings its own name string.
        if (verb.lpszVerbName) CoTaskMemFree(verb.lpszVerbName);
      }
    }
    std::string properties = Format("%s Properties", {typeName});
    TPopupMenu* own = PopupMenu();
    // The control's own menu is extended at its end with a separator, the properties entry and a
    // submenu of verbs. The new items are owned by the verbs menu, not by the menu they are shown
    // in.
    if (own && own->Items()->Count() > 0) {
      auto* line = new TMenuItem(verbs.get());
      line->SetCaption("-");
      own->Items()->Add(line);
      auto* props = new TMenuItem(verbs.get());
      props->SetCaption(properties);
      props->OnClick = [this](TObject*) { ObjectPropertiesDialog(); };
      own->Items()->Add(props);
      if (verbs->Items()->Count() > 0) {
        auto* sub = new TMenuItem(verbs.get());
        sub->SetCaption(typeName);
        // Each item is taken out of its old parent before it joins the submenu. The list shrinks
        // each time, so the first item is always the next one.
        while (verbs->Items()->Count() > 0) {
          TMenuItem* v = verbs->Items()->Items(0);
          verbs->Items()->Remove(v);
          sub->Add(v);
        }
        own->Items()->Add(sub);
      }
      // The verbs menu is empty of items now but still owns the ones added to the control's menu,
      // so it has to be kept while that menu is in use.
      FVerbMenu = std::move(verbs);
      return own;
    }
    if (verbs->Items()->Count() > 0) {
      auto* props = new TMenuItem(verbs.get());
      props->SetCaption(properties);
      props->OnClick = [this](TObject*) { ObjectPropertiesDialog(); };
      verbs->Items()->Insert(0, props);
      FVerbMenu = std::move(verbs);
      return FVerbMenu.get();
    }
  }
  if (PopupMenu() && PopupMenu()->Items()->Count() > 0) return PopupMenu();
  if (FUseFixedPopup) return StandardEditPopupFor(this);
  return nullptr;
}

// Cases that return have finished the message; those that break pass it on to the base at the end.
void TXcCustomRichEdit::HandleMessage(TMessage& msg) {
  // Before the control's own handling of the message (it pastes on keys
  // of its own, and loads text by streams).
  if (GuardWholeText(msg) || GuardMarks(msg)) return;
  switch (msg.Msg) {
  case EM_REPLACESEL:
    ReplaceSelection(msg);
    return;
  case CM_BIDIMODECHANGED:
    // Left and right swap with the direction: write the alignment again.
    TXcExCustomMemo::HandleMessage(msg);
    SetAlignment(FAlignment);
    return;
  case WM_SETFONT:
    // The font reaches the text as its default attributes.
    ApplyFontToDefault();
    msg.Result = 0;
    return;
  case CN_NOTIFY:
    HandleNotify(msg);
    return;
  case WM_RBUTTONUP: {
    OSVERSIONINFOW os{};
    os.dwOSVersionInfoSize = sizeof os;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&os);
#pragma GCC diagnostic pop
    // Builds the context menu message by hand, except for version 1 on Windows 5 or later.
    if (!(Version() == 1 && os.dwMajorVersion >= 5)) {
      // The mouse message has client coordinates and WM_CONTEXTMENU wants screen ones. The casts
      // to short keep negative positions negative.
      POINT p{static_cast<short>(LOWORD(msg.LParam)), static_cast<short>(HIWORD(msg.LParam))};
      ::ClientToScreen(Handle(), &p);
      Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Handle()), MAKELPARAM(p.x, p.y));
    }
    break;
  }
  case WM_CONTEXTMENU: {
    TPopupMenu* menu = ContextMenuFor();
    if (!menu) break;
    // An LParam of -1 means the menu was asked for from the keyboard, with no mouse position. It
    // then opens in the middle: at 100, 50 in a control of 200 by 100.
    TPoint p = msg.LParam == -1 ? ClientToScreen({Width() / 2, Height() / 2}) : PointFromLParam(msg.LParam);
    menu->SetPopupComponent(this);
    menu->Popup(p.X, p.Y);
    msg.Result = 1;
    return;
  }
  case WM_HSCROLL:
    // The base scrolls first, so the handler sees the new position.
    TXcExCustomMemo::HandleMessage(msg);
    if (OnHorizontalScroll) OnHorizontalScroll(this);
    return;
  case WM_VSCROLL:
    TXcExCustomMemo::HandleMessage(msg);
    if (OnVerticalScroll) OnVerticalScroll(this);
    return;
  case WM_DESTROY:
    // The objects and the interface have to be let go while the window behind them still exists.
    CloseObjects();
    FRichEditOle = {};
    break;
  case WM_PAINT:
    if (Version() == 1) {
      PaintVersionOne(msg);
      return;
    }
    break;
  }
  TXcExCustomMemo::HandleMessage(msg);
}

TRect XcRichEditRightStrip(const TRect& client, const TRect& update) {
  // The three rightmost pixel columns, returned only if the update touches them. In a client area
  // 100 wide the strip is 97 to 100: an update reaching 98 gives the strip, one ending at 97 gives
  // an empty rectangle.
  TRect strip{client.Right - 3, client.Top, client.Right, client.Bottom};
  TRect common;
  return IntersectRect(common, strip, update) ? strip : TRect{};
}

void TXcCustomRichEdit::PaintVersionOne(TMessage& msg) {
  HWND wnd = Handle();
  RECT update{};
  // Asked before the base paints, because painting clears the update area. If the right strip is
  // touched at all, the whole strip is added to what gets painted.
  if (GetUpdateRect(wnd, &update, FALSE)) {
    RECT client{};
    GetClientRect(wnd, &client);
    TRect strip = XcRichEditRightStrip(TRect{client.left, client.top, client.right, client.bottom},
                                       TRect{update.left, update.top, update.right, update.bottom});
    if (strip.Right > strip.Left) {
      RECT r{strip.Left, strip.Top, strip.Right, strip.Bottom};
      InvalidateRect(wnd, &r, FALSE);
    }
  }
  // The old library cannot paint one of its windows while it paints
  // another (in this whole process): the later one waits, invalidated.
  static bool painting = false;
  if (painting) {
    // The window stays invalid, so Windows sends another WM_PAINT later, when the paint in
    // progress is over.
    InvalidateRect(wnd, nullptr, FALSE);
    msg.Result = 0;
    return;
  }
  painting = true;
  try {
    TXcExCustomMemo::HandleMessage(msg);
  } catch (...) {
    painting = false;
    throw;
  }
  painting = false;
}

// ---- Printing -----------------------------------------------------------------------

LRESULT TXcCustomRichEdit::FormatRange(bool render, FORMATRANGE* range) {
  // Lays out one page, and draws it if render is set, returning the position of the first
  // character that did not fit. A null range makes the window free what it cached for the device.
  return Send(EM_FORMATRANGE, render ? 1 : 0, reinterpret_cast<LPARAM>(range));
}

int TXcCustomRichEdit::PrintContent(const std::string& caption) {
  TPrinter* printer = Printer();
  printer->SetTitle(caption);
  printer->BeginDoc();
  int pages = 0;
  bool stalled = false;
  HDC dc = printer->Handle();
  int oldMode = SetMapMode(dc, MM_TEXT);
  try {
    int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    FORMATRANGE range{};
    // The window measures in twips, 1440 to the inch. A page 4800 pixels wide at 600 dots per inch
    // is 8 inches, or 11520 twips.
    RECT page{0, 0, MulDiv(printer->PageWidth(), 1440, dpiX), MulDiv(printer->PageHeight(), 1440, dpiY)};
    // FPageRect is in printer pixels. If it is empty or inverted, the whole page is used.
    if (FPageRect.Right > FPageRect.Left && FPageRect.Bottom > FPageRect.Top)
      range.rc = RECT{MulDiv(FPageRect.Left, 1440, dpiX), MulDiv(FPageRect.Top, 1440, dpiY),
                      MulDiv(FPageRect.Right, 1440, dpiX), MulDiv(FPageRect.Bottom, 1440, dpiY)};
    else
      range.rc = page;
    range.rcPage = page;
    int length;
    // Version 1 does not know EM_GETTEXTLENGTHEX, so its length comes from the general window
    // call.
    if (Version() == 1) {
      length = GetWindowTextLengthW(Handle());
    } else {
      GETTEXTLENGTHEX how{GTL_DEFAULT, 1200};
      length = static_cast<int>(Send(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
    }
    // Clears measurements left from an earlier device before the first page. The matching call
    // after the loop, and the one on failure, free those made here.
    FormatRange(false, nullptr);
    range.chrg = {0, -1};
    for (;;) {
      // A new page is begun only before a further page, so the job does not end with a blank one.
      if (pages > 0) printer->NewPage();
      // The device context and its mapping mode are set again for each page, since starting a page
      // can reset the context's attributes.
      range.hdc = range.hdcTarget = printer->Handle();
      SetMapMode(range.hdc, MM_TEXT);
      auto next = static_cast<int>(FormatRange(true, &range));
      ++pages;
      // With 5000 characters, pages that return 2100, 4200 and 5000 make three. An empty text
      // still prints one page, because 0 already reaches the length.
      if (next >= length || next == -1) break;
      // A page that took nothing (too small for one line) would be printed
      // again and again: the job ends here.
      if (next <= range.chrg.cpMin) {
        stalled = true;
        break;
      }
      range.chrg.cpMin = next;
    }
    FormatRange(false, nullptr);
  } catch (...) {
    FormatRange(false, nullptr);
    // A failed job is aborted instead of ended, so EndDoc is not reached, and the caller gets the
    // original exception.
    printer->Abort();
    throw;
  }
  SetMapMode(printer->Handle(), oldMode);
  printer->EndDoc();
  // Thrown only after EndDoc, so the job is closed properly and the pages already made are still
  // printed.
  if (stalled) throw EPrinter("The page is too small for a line of the text");
  return pages;
}
