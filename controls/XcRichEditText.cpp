// The rich edit's companions: character and paragraph attributes, the text
// as a list of lines, the conversions and stream callbacks of loading and
// saving, and the OLE callback.
#include <algorithm>
#include <cstring>

#include "controls/XcRichEdit.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

// ---- Text attributes ----------------------------------------------------------------

namespace {

// The structure's size for the control's version: the old one for version 1.
UINT CharFormatSize(const TXcCustomRichEdit* edit) {
  return edit->Version() == 1 ? sizeof(CHARFORMATW) : sizeof(CHARFORMAT2W);
}
// The control tells the two structures apart by cbSize. PARAFORMAT is the leading part of
// PARAFORMAT2, so the larger buffer can go to version 1 as long as the shorter size is stated.
UINT ParaFormatSize(const TXcCustomRichEdit* edit) {
  return edit->Version() == 1 ? sizeof(PARAFORMAT) : sizeof(PARAFORMAT2);
}

// Adds the colour to f with |=, so a caller can combine it with other attributes. The window text
// and default colours become the automatic colour, which follows the system setting; for other
// colours CFE_AUTOCOLOR stays clear, as it would override crTextColor.
void SetColorIn(CHARFORMAT2W& f, TColor color) {
  f.dwMask |= CFM_COLOR;
  if (color == clWindowText || color == clDefault) f.dwEffects |= CFE_AUTOCOLOR;
  else f.crTextColor = ColorToRGB(color);
}

} // namespace

TXcTextAttributes::TXcTextAttributes(TXcCustomRichEdit* richEdit, TXcAttributeKind kind)
    : FRichEdit(richEdit), FKind(kind) {}

// Chooses the wParam that ReadFormat and WriteFormat share, so a getter and its setter address the
// same text: the selection, the word around it, or the default format for new text.
WPARAM TXcTextAttributes::Target() const {
  switch (FKind) {
  case akSelection: return SCF_SELECTION;
  case akWord: return SCF_SELECTION | SCF_WORD;
  default: return SCF_DEFAULT;
  }
}

// Without a window the result is all zeros, so the getters built on it then return 0 or an empty
// name; a read does not create the window.
CHARFORMAT2W TXcTextAttributes::ReadFormat() const {
  CHARFORMAT2W f{};
  f.cbSize = CharFormatSize(FRichEdit);
  if (FRichEdit->HandleAllocated())
    SendMessageW(FRichEdit->Handle(), EM_GETCHARFORMAT, Target(), reinterpret_cast<LPARAM>(&f));
  return f;
}

// The control changes only what dwMask names, so each setter starts from a zeroed structure and
// sets just its own bits. Without a window the change is dropped, unlike the paragraph attributes,
// whose write creates the window.
void TXcTextAttributes::WriteFormat(CHARFORMAT2W& f) const {
  f.cbSize = CharFormatSize(FRichEdit);
  if (FRichEdit->HandleAllocated())
    SendMessageW(FRichEdit->Handle(), EM_SETCHARFORMAT, Target(), reinterpret_cast<LPARAM>(&f));
}

TFontCharset TXcTextAttributes::Charset() const { return ReadFormat().bCharSet; }

void TXcTextAttributes::SetCharset(TFontCharset v) {
  CHARFORMAT2W f{};
  f.dwMask = CFM_CHARSET;
  f.bCharSet = v;
  WriteFormat(f);
}

TColor TXcTextAttributes::Color() const {
  CHARFORMAT2W f = ReadFormat();
  // The counterpart of SetColorIn: crTextColor has no meaning while the automatic colour is on, so
  // the effect bit is tested first.
  if (f.dwEffects & CFE_AUTOCOLOR) return clWindowText;
  return static_cast<TColor>(f.crTextColor);
}

void TXcTextAttributes::SetColor(TColor v) {
  CHARFORMAT2W f{};
  SetColorIn(f, v);
  WriteFormat(f);
}

std::string TXcTextAttributes::Name() const {
  CHARFORMAT2W f = ReadFormat();
  // wcsnlen bounds the scan to the array, in case the face name fills it without a terminating
  // null.
  return WideToAnsi(std::wstring(f.szFaceName, wcsnlen(f.szFaceName, LF_FACESIZE)));
}

void TXcTextAttributes::SetName(const std::string& v) {
  CHARFORMAT2W f{};
  f.dwMask = CFM_FACE;
  // At most 31 characters are copied into the 32 element array; the zeroed structure supplies the
  // terminating null.
  std::wstring name = AnsiToWide(v).substr(0, LF_FACESIZE - 1);
  std::copy(name.begin(), name.end(), f.szFaceName);
  WriteFormat(f);
}

TFontPitch TXcTextAttributes::Pitch() const {
  // The two low bits hold the pitch and the higher ones the font family, which is masked off.
  switch (ReadFormat().bPitchAndFamily & 3) {
  case FIXED_PITCH: return fpFixed;
  case VARIABLE_PITCH: return fpVariable;
  default: return fpDefault;
  }
}

void TXcTextAttributes::SetPitch(TFontPitch v) {
  // No mask bit names the pitch: it reaches the window with a face name.
  CHARFORMAT2W f{};
  f.bPitchAndFamily = v == fpVariable ? VARIABLE_PITCH : v == fpFixed ? FIXED_PITCH : DEFAULT_PITCH;
  WriteFormat(f);
}

// The four low effect bits are bold 1, italic 2, underline 4 and strikeout 8, and TFontStyles is
// taken to use the same values: 3 is bold and italic.
TFontStyles TXcTextAttributes::Style() const { return static_cast<TFontStyles>(ReadFormat().dwEffects & 0xF); }

void TXcTextAttributes::SetStyle(TFontStyles v) {
  CHARFORMAT2W f{};
  // All four styles are in the mask, not just those in v, so a style missing from v is switched
  // off. With v = 2 the text becomes italic and loses bold, underline and strikeout.
  f.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
  f.dwEffects = v & 0xF;
  WriteFormat(f);
}

// The control measures in twips, 20 to a point: 240 gives 12. The division truncates, so a height
// of 210 (10.5 points) reads as 10.
int TXcTextAttributes::Size() const { return ReadFormat().yHeight / 20; }

void TXcTextAttributes::SetSize(int v) {
  CHARFORMAT2W f{};
  f.dwMask = CFM_SIZE;
  f.yHeight = v * 20;
  WriteFormat(f);
}

// The version 1 structure ends before wWeight, so there is no weight to read and the result is 0.
int TXcTextAttributes::Weight() const { return FRichEdit->Version() == 1 ? 0 : ReadFormat().wWeight; }

// Takes a font or another attribute object; anything else goes to the base class. All of a font's
// properties are gathered into one structure and sent with one message.
void TXcTextAttributes::Assign(const TPersistent& source) {
  if (auto* font = dynamic_cast<const TFont*>(&source)) {
    CHARFORMAT2W f{};
    f.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_CHARSET;
    f.bPitchAndFamily = font->Pitch() == fpVariable ? VARIABLE_PITCH : font->Pitch() == fpFixed ? FIXED_PITCH : 0;
    f.yHeight = font->Size() * 20;
    SetColorIn(f, font->Color());
    // This must be |= because SetColorIn may already have put CFE_AUTOCOLOR in dwEffects; a plain
    // assignment would lose the automatic colour.
    f.dwEffects |= font->Style() & 0xF;
    std::wstring name = AnsiToWide(font->Name()).substr(0, LF_FACESIZE - 1);
    std::copy(name.begin(), name.end(), f.szFaceName);
    f.bCharSet = font->Charset();
    LOGFONTW logFont{};
    // TFont's style knows only bold or not, so the numeric weight is read from the font handle. It
    // is skipped for version 1, whose structure has no such field, and when GetObjectW fails.
    if (FRichEdit->Version() >= 2 && GetObjectW(const_cast<TFont*>(font)->Handle(), sizeof logFont, &logFont)) {
      f.dwMask |= CFM_WEIGHT;
      f.wWeight = static_cast<WORD>(logFont.lfWeight);
    }
    WriteFormat(f);
    return;
  }
  if (auto* other = dynamic_cast<const TXcTextAttributes*>(&source)) {
    // The mask returned by the read is written back unchanged. The control sets in it only the
    // attributes that are uniform over the source range, so mixed ones leave the target as it was;
    // a source without a window has a mask of 0 and changes nothing.
    CHARFORMAT2W f = other->ReadFormat();
    WriteFormat(f);
    return;
  }
  TPersistent::Assign(source);
}

void TXcTextAttributes::AssignTo(TPersistent& dest) const {
  if (auto* font = dynamic_cast<TFont*>(&dest)) {
    font->SetColor(Color());
    font->SetName(Name());
    font->SetCharset(Charset());
    font->SetStyle(Style());
    font->SetSize(Size());
    font->SetPitch(Pitch());
    return;
  }
  // Handing over to the other object's Assign keeps the copying between two attribute objects in
  // one place.
  if (auto* other = dynamic_cast<TXcTextAttributes*>(&dest)) {
    other->Assign(*this);
    return;
  }
  TPersistent::AssignTo(dest);
}

// ---- Paragraph attributes -----------------------------------------------------------

TXcParaAttributes::TXcParaAttributes(TXcCustomRichEdit* richEdit) : FRichEdit(richEdit) {}

// A control without a window yields zeros here too; the getters then report 0, and Alignment
// reports xaLeft because 0 lies outside the PFA range.
PARAFORMAT2 TXcParaAttributes::ReadFormat() const {
  PARAFORMAT2 f{};
  f.cbSize = ParaFormatSize(FRichEdit);
  if (FRichEdit->HandleAllocated())
    SendMessageW(FRichEdit->Handle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&f));
  return f;
}

void TXcParaAttributes::WriteFormat(PARAFORMAT2& f) const {
  f.cbSize = ParaFormatSize(FRichEdit);
  // A paragraph write creates the window if need be, so a value set early is not lost. It comes
  // before the alignment test and the send.
  FRichEdit->HandleNeeded();
  // In right-to-left text "left" is the reading start, which the window
  // calls right.
  if (FRichEdit->UseRightToLeftAlignment()) {
    if (f.wAlignment == PFA_LEFT)
      f.wAlignment = PFA_RIGHT;
    else if (f.wAlignment == PFA_RIGHT)
      f.wAlignment = PFA_LEFT;
  }
  FRichEdit->Send(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&f));
}

TXcAlignment TXcParaAttributes::Alignment() const {
  // The PFA values run from 1 (left) to 4 (justify) and TXcAlignment starts at 0 in the same
  // order, hence a - 1 here and v + 1 in SetAlignment: PFA_CENTER, 3, becomes 2.
  int a = ReadFormat().wAlignment;
  return a >= PFA_LEFT && a <= PFA_JUSTIFY ? static_cast<TXcAlignment>(a - 1) : xaLeft;
}

void TXcParaAttributes::SetAlignment(TXcAlignment v) {
  // From version 3 on, justified text is displayed as such only with advanced typography on. The
  // window has to exist before that option can be set, and the option is set before the alignment
  // is written.
  if (v == xaJustify && FRichEdit->AutoAdvancedTypography() && FRichEdit->Version() >= 3) {
    FRichEdit->HandleNeeded();
    FRichEdit->SetAdvancedTypography(true);
  }
  PARAFORMAT2 f{};
  f.dwMask = PFM_ALIGNMENT;
  f.wAlignment = static_cast<WORD>(v + 1);
  WriteFormat(f);
}

// The window keeps the first line's indent in dxStartIndent and the offset of the following lines
// from it in dxOffset. With FRelative the first indent is counted from the left indent instead, so
// it is the offset negated: dxOffset = -200 twips gives 10 points.
int TXcParaAttributes::FirstIndent() const {
  PARAFORMAT2 f = ReadFormat();
  return FRelative ? -f.dxOffset / 20 : f.dxStartIndent / 20;
}

int TXcParaAttributes::LeftIndent() const {
  PARAFORMAT2 f = ReadFormat();
  // The position of the following lines is start plus offset: 800 and -200 twips give (800 - 200)
  // / 20 = 30 points. Without FRelative the bare offset is returned.
  return FRelative ? (f.dxStartIndent + f.dxOffset) / 20 : f.dxOffset / 20;
}

void TXcParaAttributes::SetFirstIndent(int v) {
  PARAFORMAT2 f{};
  if (FRelative) {
    // The left indent must be read before writing, because moving the first line shifts the lines
    // that hang on it. With left = 30 and v = 10, dxStartIndent is 800 and dxOffset 600 - 800 =
    // -200, so LeftIndent still reads 30 and FirstIndent reads 10.
    int left = LeftIndent();
    f.dwMask = PFM_STARTINDENT | PFM_OFFSET;
    f.dxStartIndent = (v + left) * 20;
    f.dxOffset = left * 20 - f.dxStartIndent;
  } else {
    f.dwMask = PFM_STARTINDENT;
    f.dxStartIndent = v * 20;
  }
  WriteFormat(f);
}

void TXcParaAttributes::SetLeftIndent(int v) {
  PARAFORMAT2 f{};
  if (FRelative) {
    // The first indent is kept while the left one moves, so both fields are rewritten. With first
    // = 10 and v = 30 this gives the same 800 and -200 as SetFirstIndent does for that pair.
    int first = FirstIndent();
    f.dwMask = PFM_STARTINDENT | PFM_OFFSET;
    f.dxStartIndent = (v + first) * 20;
    f.dxOffset = -first * 20;
  } else {
    f.dwMask = PFM_OFFSET;
    f.dxOffset = v * 20;
  }
  WriteFormat(f);
}

int TXcParaAttributes::RightIndent() const { return ReadFormat().dxRightIndent / 20; }

void TXcParaAttributes::SetRightIndent(int v) {
  PARAFORMAT2 f{};
  f.dwMask = PFM_RIGHTINDENT;
  f.dxRightIndent = v * 20;
  WriteFormat(f);
}

// Version 1 knows bullets only, so a nonzero value is reported as nsBullet; SetNumbering narrows
// its argument in the same way.
int TXcParaAttributes::Numbering() const {
  int n = ReadFormat().wNumbering;
  return FRichEdit->Version() == 1 && n != 0 ? nsBullet : n;
}

void TXcParaAttributes::SetNumbering(int v) {
  if (FRichEdit->Version() == 1 && v != 0) v = nsBullet;
  // The number or bullet stands in the space before the text, so at least 10 points of left indent
  // are ensured, while a larger indent is kept. Removing the numbering sets the indent to 0,
  // whatever it was. The indent goes out in a message of its own before the numbering.
  if (v == nsNone) SetLeftIndent(0);
  else if (LeftIndent() < 10) SetLeftIndent(10);
  PARAFORMAT2 f{};
  f.dwMask = PFM_NUMBERING;
  f.wNumbering = static_cast<WORD>(v);
  WriteFormat(f);
}

int TXcParaAttributes::TabCount() const { return ReadFormat().cTabCount; }

int TXcParaAttributes::Tab(int index) const {
  if (index < 0 || index >= MAX_TAB_STOPS) return 0;
  // A tab entry has its position in twips in the low 24 bits; the top 8 bits hold the alignment
  // and leader and are masked off.
  return (ReadFormat().rgxTabs[index] & 0xFFFFFF) / 20;
}

void TXcParaAttributes::SetTab(int index, int v) {
  if (index < 0 || index >= MAX_TAB_STOPS - 1) return; // 31 settable stops
  // The tab stops are written as a whole array, so the present ones are read first and only one
  // entry is changed.
  PARAFORMAT2 f = ReadFormat();
  // An index past the end extends the count up to it. The new entry is cleared so that no old
  // alignment or leader bits survive into it.
  if (index >= f.cTabCount) {
    f.cTabCount = static_cast<SHORT>(index + 1);
    f.rgxTabs[index] = 0;
  }
  // Replaces the position and keeps the entry's top 8 bits. For v = 36 the low 24 bits become 720.
  f.rgxTabs[index] = (f.rgxTabs[index] & 0xFF000000) | ((v * 20) & 0xFFFFFF);
  f.dwMask = PFM_TABSTOPS;
  WriteFormat(f);
}

void TXcParaAttributes::Assign(const TPersistent& source) {
  if (auto* other = dynamic_cast<const TXcParaAttributes*>(&source)) {
    PARAFORMAT2 f = other->ReadFormat();
    // The mask from the read is replaced by the full one for this control's version, so all
    // paragraph attributes are copied, even those that differ within the source selection.
    f.dwMask = FRichEdit->Version() == 1 ? PFM_ALL : PFM_ALL2;
    WriteFormat(f);
    return;
  }
  TPersistent::Assign(source);
}

// ---- Lines --------------------------------------------------------------------------

namespace {

// The line list's replacements run with the control's line-update flag set.
class TLineUpdate {
public:
  // The earlier value is saved rather than assumed false, so nested updates leave the flag set
  // until the outermost one ends, also when an exception passes through.
  explicit TLineUpdate(bool& flag) : FFlag(flag), FSaved(flag) { flag = true; }
  ~TLineUpdate() { FFlag = FSaved; }
  TLineUpdate(const TLineUpdate&) = delete;
  TLineUpdate& operator=(const TLineUpdate&) = delete;

private:
  bool& FFlag;
  bool FSaved;
};

} // namespace

// The window counts an empty last line after a final line break, but the list does not: "a" plus a
// break is two lines there and one here, and an empty control has a count of 0. EM_LINELENGTH
// takes a character position, not a line number, hence the EM_LINEINDEX before it.
int TXcRichEditStrings::GetCount() const {
  auto count = static_cast<int>(FRichEdit->Send(EM_GETLINECOUNT, 0, 0));
  if (count > 0) {
    auto last = static_cast<int>(FRichEdit->Send(EM_LINEINDEX, static_cast<WPARAM>(count - 1), 0));
    if (FRichEdit->Send(EM_LINELENGTH, static_cast<WPARAM>(last), 0) == 0) --count;
  }
  return std::max(count, 0);
}

std::string TXcRichEditStrings::Get(int index) const {
  constexpr int BufferSize = 4096;
  std::wstring buffer(BufferSize, L'\0');
  // EM_GETLINE expects the buffer's size in its first word. The reply is not null-terminated, so
  // the returned length sets the string's size; a longer line is cut at 4096 characters.
  buffer[0] = static_cast<wchar_t>(BufferSize);
  auto got = static_cast<int>(FRichEdit->Send(EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data())));
  buffer.resize(static_cast<size_t>(std::clamp(got, 0, BufferSize)));
  // The control may return the line with its break, which is not part of the list item. Version 1
  // breaks lines with CR LF, later versions with a single character.
  if (buffer.size() >= 2 && buffer.ends_with(L"\r\n")) buffer.resize(buffer.size() - 2);
  else if (FRichEdit->Version() >= 2 && !buffer.empty() && (buffer.back() == L'\r' || buffer.back() == L'\n'))
    buffer.pop_back();
  return WideToAnsi(buffer);
}

// Replaces the line by selecting its text and overwriting the selection, so the user's selection
// is not kept. An index with no line does nothing.
void TXcRichEditStrings::Put(int index, const std::string& s) {
  if (index < 0) return;
  auto start = static_cast<int>(FRichEdit->Send(EM_LINEINDEX, static_cast<WPARAM>(index), 0));
  if (start < 0) return;
  // The length excludes the line break, so the break survives the replacement. A line starting at
  // 10 with 5 characters selects 10 to 15.
  auto length = static_cast<int>(FRichEdit->Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0));
  CHARRANGE range{start, start + length};
  FRichEdit->Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  std::wstring text = AnsiToWide(s);
  TLineUpdate update(FRichEdit->FLineUpdate);
  FRichEdit->Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void TXcRichEditStrings::Delete(int index) {
  if (index < 0) return;
  auto start = static_cast<int>(FRichEdit->Send(EM_LINEINDEX, static_cast<WPARAM>(index), 0));
  if (start < 0) return;
  // Ending at the next line's start takes the line break along, so the line itself disappears and
  // not just its text. The last line has no successor (EM_LINEINDEX gives -1), and then only its
  // text is removed.
  auto end = static_cast<int>(FRichEdit->Send(EM_LINEINDEX, static_cast<WPARAM>(index + 1), 0));
  if (end < 0) end = start + static_cast<int>(FRichEdit->Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0));
  CHARRANGE range{start, end};
  FRichEdit->Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  TLineUpdate update(FRichEdit->FLineUpdate);
  FRichEdit->Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(L""));
}

// An existing line is pushed down by inserting the text and a break at its start. An index one
// past the last line appends instead, with the break in front of the text.
void TXcRichEditStrings::Insert(int index, const std::string& s) {
  if (index < 0) return;
  const std::wstring lineBreak = FRichEdit->Version() == 1 ? L"\r\n" : L"\r";
  std::wstring text = AnsiToWide(s);
  auto start = static_cast<int>(FRichEdit->Send(EM_LINEINDEX, static_cast<WPARAM>(index), 0));
  if (start >= 0) {
    text += lineBreak;
  } else {
    if (index == 0) return;
    auto previous = static_cast<int>(FRichEdit->Send(EM_LINEINDEX, static_cast<WPARAM>(index - 1), 0));
    if (previous < 0) return;
    auto length = static_cast<int>(FRichEdit->Send(EM_LINELENGTH, static_cast<WPARAM>(previous), 0));
    // An empty last line is not counted by GetCount, so inserting at Count finds that line through
    // the first EM_LINEINDEX. Coming here with an empty previous line means the index is beyond
    // Count, and nothing is inserted.
    if (length == 0) return;
    start = previous + length;
    text = lineBreak + text;
  }
  CHARRANGE range{start, start};
  FRichEdit->Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  {
    TLineUpdate update(FRichEdit->FLineUpdate);
    FRichEdit->Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // After a replacement the caret stands behind the new text. With start = 10 and "abc" plus CR LF
  // it must be at 15; any other place means that the control did not take all of the text, for
  // instance at its size limit.
  if (FRichEdit->Version() == 1 && FRichEdit->SelStart() != start + static_cast<int>(text.size()))
    throw EOutOfResources("RichEdit line insertion error");
}

void TXcRichEditStrings::Clear() { FRichEdit->Clear(); }

void TXcRichEditStrings::SetText(const std::string& text) {
  // Change notifications are off while the base class replaces the text, so its separate edits do
  // not each raise one. Both exits switch the bit on again, whatever its state was before.
  FRichEdit->SetEventMaskBit(ENM_CHANGE, false);
  try {
    TStrings::SetText(text);
  } catch (...) {
    FRichEdit->SetEventMaskBit(ENM_CHANGE, true);
    throw;
  }
  FRichEdit->SetEventMaskBit(ENM_CHANGE, true);
}

void TXcRichEditStrings::AddStrings(const TStrings& source) {
  // The handler is moved aside because adding each line moves the selection. It is put back on
  // both exits; one assigned in the meantime would be overwritten.
  TNotifyEvent saved = std::move(FRichEdit->OnSelectionChange);
  FRichEdit->OnSelectionChange = nullptr;
  try {
    TStrings::AddStrings(source);
  } catch (...) {
    FRichEdit->OnSelectionChange = std::move(saved);
    throw;
  }
  FRichEdit->OnSelectionChange = std::move(saved);
}

void TXcRichEditStrings::SetUpdateState(bool updating) {
  if (!FRichEdit->Showing() || !FRichEdit->HandleAllocated()) return;
  SendMessageW(FRichEdit->Handle(), WM_SETREDRAW, updating ? FALSE : TRUE, 0);
  // Nothing was painted while redrawing was off, so the end of an update repaints the whole
  // control and announces the text change once.
  if (!updating) {
    FRichEdit->Invalidate();
    FRichEdit->Perform(CM_TEXTCHANGED);
  }
}

// ---- Conversions --------------------------------------------------------------------

bool TXcConversion::AcceptsExtension(const std::string&, bool) const { return true; }
bool TXcConversion::CanConvert(bool) const { return true; }
std::string TXcConversion::Filter() const { return {}; }
// The kind steers EffectiveFormat and Rewind: 1 and 3 stand for rich text, 0 and 2 for plain text,
// and 2 and 3 also allow a second attempt in the other form.
int TXcConversion::TextKind() const { return 1; }
bool TXcConversion::IsFileOfFormat(const std::string&) const { return true; }
bool TXcConversion::IsStreamOfFormat(TStream&) const { return true; }
bool TXcConversion::OpenFile(const std::string&, bool) { return false; }
bool TXcConversion::OpenStream(TStream&, bool) { return false; }
bool TXcConversion::Rewind() { return false; }
int64_t TXcConversion::ReadBuffer(void*, int64_t) { return -1; }
int64_t TXcConversion::WriteBuffer(const void*, int64_t) { return -1; }

// The handler runs only when the clamped percentage changes, not for each chunk.
void TXcConversion::ReportProgress(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent == FPercentDone) return;
  FPercentDone = percent;
  if (OnProgress) OnProgress(percent);
}

TXcStreamConversion::~TXcStreamConversion() {
  if (FOwnsStream) delete FStream;
}

bool TXcStreamConversion::OpenFile(const std::string& fileName, bool forWriting) {
  // Closing first frees a stream still held from an earlier use. It also leaves FStream null and
  // unowned if creating the file stream throws, so nothing is deleted twice.
  Close();
  FStream = forWriting ? new TFileStream(fileName, fmCreate) : new TFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  FOwnsStream = true;
  FStart = 0;
  FSize = FStream->Size();
  FConverted = 0;
  ResetProgress();
  return true;
}

// The caller keeps ownership of the stream. The size is found by seeking to the end, so the
// position is put back before reading or writing begins at FStart.
bool TXcStreamConversion::OpenStream(TStream& stream, bool) {
  Close();
  FStream = &stream;
  FOwnsStream = false;
  FStart = stream.Position();
  FSize = stream.Seek(0, soFromEnd);
  stream.SetPosition(FStart);
  FConverted = 0;
  ResetProgress();
  return true;
}

void TXcStreamConversion::Close() {
  if (FOwnsStream) delete FStream;
  FStream = nullptr;
  FOwnsStream = false;
  TXcConversion::Close();
}

bool TXcStreamConversion::Rewind() {
  // Only kinds 2 and 3 may be read again. Load relies on the false result for the others to skip
  // its second attempt.
  if (!FStream || (TextKind() != 2 && TextKind() != 3)) return false;
  FStream->SetPosition(FStart);
  FConverted = 0;
  return true;
}

// Adding half of FSize rounds to the nearest percent: 512 of 4096 bytes is (51200 + 2048) / 4096 =
// 13. A size of 0, as with a newly created file, reports no progress and avoids dividing by zero.
void TXcStreamConversion::Advance(int64_t count) {
  if (FSize <= 0 || count <= 0) return;
  FConverted += count;
  ReportProgress(static_cast<int>((FConverted * 100 + FSize / 2) / FSize));
}

int64_t TXcStreamConversion::ReadBuffer(void* buffer, int64_t count) {
  if (!FStream) return -1;
  int64_t got = FStream->Read(buffer, count);
  Advance(got);
  return got;
}

int64_t TXcStreamConversion::WriteBuffer(const void* buffer, int64_t count) {
  if (!FStream) return -1;
  int64_t put = FStream->Write(buffer, count);
  Advance(put);
  return put;
}

bool TXcTextConversion::AcceptsExtension(const std::string& ext, bool) const { return ext == "txt"; }
bool TXcRTFConversion::AcceptsExtension(const std::string& ext, bool) const { return ext == "rtf"; }

// Looks at the first five bytes, ignoring case, and returns the stream to where it was, also when
// a read throws, so the actual load still sees the signature. Fewer than five bytes are not RTF.
bool TXcRTFConversion::IsStreamOfFormat(TStream& stream) const {
  int64_t position = stream.Position();
  char head[5] = {};
  int64_t got = 0;
  try {
    // A stream may hand out fewer bytes than asked before its end.
    while (got < 5) {
      int64_t step = stream.Read(head + got, 5 - got);
      if (step <= 0) break;
      got += step;
    }
  } catch (...) {
    stream.SetPosition(position);
    throw;
  }
  stream.SetPosition(position);
  return got == 5 && SameText(std::string(head, 5), "{\\rtf");
}

bool TXcRTFConversion::IsFileOfFormat(const std::string& fileName) const {
  if (!FileExists(fileName)) return false;
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  return IsStreamOfFormat(file);
}

TConversionFormatList::TConversionFormatList() = default;

// The extension is compared in lower case without its dot. The first conversion that accepts it
// wins; for reading, the file's content must suit it as well. The others are closed, and with no
// match the RTF conversion is used.
TXcConversion& TConversionFormatList::ForFile(const std::string& fileName, bool forWriting) {
  std::string ext = LowerCase(ExtractFileExt(fileName));
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  TXcConversion* taken = nullptr;
  for (int i = 0; i < Count(); ++i) {
    TXcConversion& c = Items(i);
    if (!taken && c.AcceptsExtension(ext, forWriting) && (forWriting || c.IsFileOfFormat(fileName))) taken = &c;
    else c.Close();
  }
  return taken ? *taken : static_cast<TXcConversion&>(FRTF);
}

// Without a name only the content can decide: a stream that starts with the RTF signature gets the
// RTF conversion and any other the text one. Writing uses RTF.
TXcConversion& TConversionFormatList::ForStream(TStream& stream, bool forWriting) {
  if (forWriting || FRTF.IsStreamOfFormat(stream)) return FRTF;
  FRTF.Close();
  return FText;
}

// One list for the whole program, built on first use. Its conversions are shared between controls
// and outlive them, so Load and Save close the conversion and clear its progress handler when
// done.
TConversionFormatList& ConversionFormatList() {
  static TConversionFormatList list;
  return list;
}

// ---- Stream callbacks ---------------------------------------------------------------

namespace {

// What the read callback carries from one chunk to the next: a carriage
// return whose partner (a line feed or not) is in the next chunk, and the
// odd byte of a 16-bit unit cut by a chunk.
struct TReadCookie {
  TXcConversion* Conversion = nullptr;
  bool Normalise = false; // plain text: line ends become CR LF
  bool Wide = false;      // in 16-bit units
  bool PendingCR = false;
  std::string Carry;
  bool Finished = false;
};

// Puts unit into out (1 or 2 bytes, little-endian).
void PutUnit(std::string& out, uint16_t unit, bool wide) {
  out.push_back(static_cast<char>(unit & 0xFF));
  if (wide) out.push_back(static_cast<char>(unit >> 8));
}

// The control calls this for each chunk until *done is 0. A nonzero result stops the transfer and
// ends up in dwError; exceptions are turned into one, as they must not pass through the control's
// own code.
DWORD CALLBACK ReadCallback(DWORD_PTR cookieValue, LPBYTE buffer, LONG count, LONG* done) {
  auto& cookie = *reinterpret_cast<TReadCookie*>(cookieValue);
  *done = 0;
  try {
    if (!cookie.Normalise) {
      // Whole chunks until the end: the library tells RTF from plain text
      // by the start of the first chunk, so a stream that hands out a byte
      // at a time would otherwise load RTF as its own source text.
      int64_t total = 0;
      while (total < count) {
        int64_t got = cookie.Conversion->ReadBuffer(buffer + total, count - total);
        if (got < 0) return 1;
        if (got == 0) break;
        total += got;
      }
      *done = static_cast<LONG>(total);
      return 0;
    }
    const int unitSize = cookie.Wide ? 2 : 1;
    // Each unit may become two, and a held CR adds two more.
    const int64_t room = count / unitSize;
    std::string out;
    // A chunk may produce no output, for instance a lone CR that is held back. Returning 0 bytes
    // then would look like the end of the data, so reading goes on until there is output or the
    // source is exhausted.
    while (out.empty() && !cookie.Finished) {
      // Half the room, as a text of bare line feeds doubles in size. For a count of 4096 in 8-bit
      // units it asks for 2046, which become at most 4092 bytes, plus 2 for a CR held from the
      // chunk before.
      int64_t want = std::max<int64_t>(room / 2 - 2, 1) * unitSize;
      std::string raw = cookie.Carry;
      size_t carried = raw.size();
      raw.resize(carried + static_cast<size_t>(want));
      int64_t got = cookie.Conversion->ReadBuffer(raw.data() + carried, want);
      if (got < 0) return 1;
      raw.resize(carried + static_cast<size_t>(got));
      if (got == 0) cookie.Finished = true;
      // In 16-bit mode an odd byte at the end waits in Carry for its other half; one left over at
      // the very end of the source is dropped.
      size_t whole = raw.size() - raw.size() % unitSize;
      cookie.Carry = raw.substr(whole);
      for (size_t i = 0; i < whole; i += unitSize) {
        uint16_t unit = static_cast<uint8_t>(raw[i]);
        if (cookie.Wide) unit |= static_cast<uint16_t>(static_cast<uint8_t>(raw[i + 1]) << 8);
        // A held CR is written as CR LF as soon as the next unit is known. If that is a line feed,
        // it belonged to the same break and is skipped: CR LF stays one break, while CR CR becomes
        // two.
        if (cookie.PendingCR) {
          PutUnit(out, '\r', cookie.Wide);
          PutUnit(out, '\n', cookie.Wide);
          cookie.PendingCR = false;
          if (unit == '\n') continue;
        }
        if (unit == '\r') {
          cookie.PendingCR = true;
        } else if (unit == '\n') {
          PutUnit(out, '\r', cookie.Wide);
          PutUnit(out, '\n', cookie.Wide);
        } else {
          PutUnit(out, unit, cookie.Wide);
        }
      }
      // A CR that was the last unit of the source has no successor to release it, so it is written
      // here.
      if (cookie.Finished && cookie.PendingCR) {
        PutUnit(out, '\r', cookie.Wide);
        PutUnit(out, '\n', cookie.Wide);
        cookie.PendingCR = false;
      }
    }
    std::memcpy(buffer, out.data(), out.size());
    *done = static_cast<LONG>(out.size());
    return 0;
  } catch (...) {
    return 1;
  }
}

DWORD CALLBACK WriteCallback(DWORD_PTR cookieValue, LPBYTE buffer, LONG count, LONG* done) {
  auto* conversion = reinterpret_cast<TXcConversion*>(cookieValue);
  *done = 0;
  try {
    int64_t put = conversion->WriteBuffer(buffer, count);
    if (put < 0) return 2;
    *done = static_cast<LONG>(put);
    // A short write counts as a failure; otherwise the control would go on and leave a gap in the
    // output.
    return put == count ? 0 : 2;
  } catch (...) {
    return 2;
  }
}

// A conversion may need an owner for its windows: the control's form if it has a handle, else the
// application's window.
HWND ConversionParentWindow(const TXcCustomRichEdit* edit) {
  if (TCustomForm* form = GetParentForm(edit))
    if (form->HandleAllocated()) return form->Handle();
  return Application->Handle();
}

} // namespace

// A plain-text control overrides everything, then comes a format set explicitly, and only then the
// conversion's kind.
TXcStreamFormat TXcRichEditStrings::EffectiveFormat(const TXcConversion& conversion) const {
  if (FRichEdit->PlainText()) return sfPlainText;
  if (FFormat != sfDefault) return FFormat;
  switch (conversion.TextKind()) {
  case 1:
  case 3: return sfRichText;
  case 0:
  case 2: return sfPlainText;
  default: return sfDefault;
  }
}

void TXcRichEditStrings::Load(TXcConversion& conversion, bool fromFile, const std::string& fileName, TStream* stream) {
  TXcCustomRichEdit* edit = FRichEdit;
  if (!edit->HandleAllocated()) {
    // A control without a parent cannot have a window, so the call returns silently without
    // opening the conversion.
    if (!edit->Parent() && !edit->ParentWindow()) return;
    edit->HandleNeeded();
  }
  conversion.OnProgress = [edit](int percent) {
    if (edit->OnConversionProgress) edit->OnConversionProgress(edit, percent);
  };
  conversion.SetParentWindow(ConversionParentWindow(edit));
  TXcStreamFormat saved = FFormat;
  FFormat = EffectiveFormat(conversion);
  // Runs on both exits. The progress handler captures edit, so it must not stay in the shared
  // conversion after the control is gone.
  auto restore = [&] {
    FFormat = saved;
    conversion.Close();
    conversion.OnProgress = nullptr;
  };
  try {
    bool opened = fromFile ? conversion.OpenFile(fileName, false) : conversion.OpenStream(*stream, false);
    if (!opened) throw EStreamError("Failed to Load Stream");
    bool rich = FFormat == sfRichText;
    // Unicode applies to plain text only, and version 1 does not support it. The same value goes
    // into the stream flags and the cookie, as the callback has to count in the units the control
    // expects.
    bool wide = (FMode & smUnicode) && edit->Version() >= 2;
    auto flags = [&](bool asRich) {
      WPARAM f = asRich ? (SF_RTF | ((FMode & smPlainRtf) ? SFF_PLAINRTF : 0)) : (SF_TEXT | (wide ? SF_UNICODE : 0));
      if (FMode & smSelection) f |= SFF_SELECTION;
      return f;
    };
    TReadCookie cookie;
    cookie.Conversion = &conversion;
    cookie.Normalise = !rich;
    cookie.Wide = wide;
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&cookie), 0, ReadCallback};
    edit->Send(EM_STREAMIN, flags(rich), reinterpret_cast<LPARAM>(&es));
    // A load the user cancelled is not an error: it throws nothing and keeps what has arrived so
    // far.
    if (!conversion.UserCancel()) {
      if (es.dwError != 0 && conversion.Rewind()) {
        // Once more in the other form, from the start.
        cookie = TReadCookie{};
        cookie.Conversion = &conversion;
        // The second attempt reverses the form, so line ends are normalised exactly when the first
        // attempt was rich text. A fresh cookie drops any held CR or odd byte, and a fresh
        // EDITSTREAM clears the error.
        cookie.Normalise = rich;
        cookie.Wide = false;
        es = EDITSTREAM{reinterpret_cast<DWORD_PTR>(&cookie), 0, ReadCallback};
        edit->Send(EM_STREAMIN, rich ? SF_TEXT : SF_RTF, reinterpret_cast<LPARAM>(&es));
      }
      // The conversion's own message is preferred to the general one, so its failure is tested
      // before dwError.
      if (conversion.Failed()) throw EOutOfResources(conversion.FailureMessage());
      if (es.dwError != 0) throw EStreamError("Failed to Load Stream");
    }
    // Streaming can leave the caret elsewhere, so it is set to the start and scrolled into view.
    CHARRANGE start{0, 0};
    edit->Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
    edit->Send(EM_SCROLLCARET, 0, 0);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TXcRichEditStrings::Save(TXcConversion& conversion, bool toFile, const std::string& fileName, TStream* stream) const {
  // Saving is const to callers, but the effective format is kept in FFormat during the transfer;
  // restore puts the old one back on both exits.
  auto* self = const_cast<TXcRichEditStrings*>(this);
  TXcCustomRichEdit* edit = FRichEdit;
  if (!edit->HandleAllocated()) {
    if (!edit->Parent() && !edit->ParentWindow()) return;
    edit->HandleNeeded();
  }
  conversion.OnProgress = [edit](int percent) {
    if (edit->OnConversionProgress) edit->OnConversionProgress(edit, percent);
  };
  conversion.SetParentWindow(ConversionParentWindow(edit));
  TXcStreamFormat saved = FFormat;
  self->FFormat = EffectiveFormat(conversion);
  auto restore = [&] {
    self->FFormat = saved;
    conversion.Close();
    conversion.OnProgress = nullptr;
  };
  try {
    bool opened = toFile ? conversion.OpenFile(fileName, true) : conversion.OpenStream(*stream, true);
    if (!opened) throw EStreamError("Failed to Save Stream");
    WPARAM flags;
    if (FFormat == sfRichText)
      flags = ((FMode & smNoObjects) ? SF_RTFNOOBJS : SF_RTF) | ((FMode & smPlainRtf) ? SFF_PLAINRTF : 0);
    else
      flags = SF_TEXT | ((FMode & smUnicode) && edit->Version() >= 2 ? SF_UNICODE : 0);
    if (FMode & smSelection) flags |= SFF_SELECTION;
    // Writing needs no state between chunks, so the conversion itself is the cookie. Text goes out
    // as the control delivers it, without changes to its line ends.
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&conversion), 0, WriteCallback};
    edit->Send(EM_STREAMOUT, flags, reinterpret_cast<LPARAM>(&es));
    if (conversion.Failed()) throw EOutOfResources(conversion.FailureMessage());
    if (es.dwError != 0) throw EStreamError("Failed to Save Stream");
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

namespace {

// Sets a line list's format and mode for one transfer and puts the
// caller's back afterwards, also on failure.
class TTransferForm {
public:
  TTransferForm(TXcRichEditStrings& lines, bool plain)
      : FLines(lines), FFormat(lines.Format()), FMode(lines.Mode()) {
    // The old values are read in the initialiser list, before these calls replace them. Plain text
    // is transferred as Unicode, rich text without mode flags.
    lines.SetFormat(plain ? sfPlainText : sfRichText);
    lines.SetMode(plain ? smUnicode : 0);
  }
  ~TTransferForm() {
    FLines.SetFormat(FFormat);
    FLines.SetMode(FMode);
  }
  TTransferForm(const TTransferForm&) = delete;
  TTransferForm& operator=(const TTransferForm&) = delete;

private:
  TXcRichEditStrings& FLines;
  TXcStreamFormat FFormat;
  TXcStreamMode FMode;
};

} // namespace

void TXcRichEditStrings::SaveWhole(TStream& stream, bool plain) const {
  auto& self = const_cast<TXcRichEditStrings&>(*this);
  TTransferForm form(self, plain);
  // The text conversion serves for both forms, because the format set by TTransferForm takes
  // precedence over the conversion's kind. A plain-text control still saves plain text.
  Save(ConversionFormatList().Text(), false, {}, &stream);
}

void TXcRichEditStrings::LoadWhole(TStream& stream, bool plain) {
  TTransferForm form(*this, plain);
  Load(ConversionFormatList().Text(), false, {}, &stream);
}

void TXcRichEditStrings::LoadFromFile(const std::string& fileName) {
  Load(ConversionFormatList().ForFile(fileName, false), true, fileName, nullptr);
}

void TXcRichEditStrings::SaveToFile(const std::string& fileName) const {
  Save(ConversionFormatList().ForFile(fileName, true), true, fileName, nullptr);
}

void TXcRichEditStrings::LoadFromStream(TStream& stream) {
  // Tested before ForStream looks into the stream, so a control that cannot have a window does not
  // read from it at all.
  if (!FRichEdit->HandleAllocated()) {
    if (!FRichEdit->Parent() && !FRichEdit->ParentWindow()) return;
    FRichEdit->HandleNeeded();
  }
  Load(ConversionFormatList().ForStream(stream, false), false, {}, &stream);
}

void TXcRichEditStrings::SaveToStream(TStream& stream) const {
  Save(ConversionFormatList().ForStream(stream, true), false, {}, &stream);
}

// ---- OLE callback -------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TRichEditOleCallback::QueryInterface(REFIID iid, void** obj) {
  if (!obj) return E_POINTER;
  *obj = nullptr;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IRichEditOleCallback)) {
    *obj = static_cast<IRichEditOleCallback*>(this);
    // The caller receives a counted reference, which it has to release.
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

// Gives the control a storage in memory for a new embedded object. The TRUE makes the byte array
// free its memory block on its last release.
HRESULT STDMETHODCALLTYPE TRichEditOleCallback::GetNewStorage(LPSTORAGE* storage) {
  if (!storage) return E_INVALIDARG;
  *storage = nullptr;
  ILockBytes* bytes = nullptr;
  if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) || !bytes) return E_OUTOFMEMORY;
  HRESULT hr = StgCreateDocfileOnILockBytes(bytes, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, storage);
  // The storage holds its own reference to the byte array, so ours is released whether or not the
  // storage was created.
  bytes->Release();
  return SUCCEEDED(hr) && *storage ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE TRichEditOleCallback::DeleteObject(LPOLEOBJECT object) {
  // The object is about to leave the text, so it is closed without saving. The reference belongs
  // to the control and is not released here.
  if (object) object->Close(OLECLOSE_NOSAVE);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TRichEditOleCallback::GetClipboardData(CHARRANGE*, DWORD, LPDATAOBJECT* data) {
  // Clearing the result and returning E_NOTIMPL makes the control build its own clipboard data.
  if (data) *data = nullptr;
  return E_NOTIMPL;
}
