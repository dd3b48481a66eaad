/*
 * Turns the bytes of an HTML page or a plain text into the sections, blocks and tables of a
 * TSectionList. Characters pass from ReadRawChar through ReadChar and NextChar, which folds line
 * ends and skips comments, to NextToken, which leaves a symbol in FSym and its data in FAttributes
 * or FToken. The parse methods start with their own tag current and recurse by element. They share
 * the property stack, the open section FSection and the cell FCell that receives finished content.
 * BeginParse must run first and EndParse last, and an exception ends the parse but keeps what was
 * built.
 */
#include "html/HtReader.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <memory>

#include "html/HtCssParser.h"
#include "html/HtDocument.h"
#include "html/HtSymbols.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

// Thrown when the input ends inside a comment or when text begins with a control character from 1
// to 8. ParseHtml catches it with every other Exception, so it never reaches the caller of
// ParseHtmlDocument.
LEXARO_EXCEPTION(EParseError, Exception);

// ConvertEucToShiftJis, noting in shortened (when given) the offset of the
// converted text at which each byte of the page was dropped.
std::string EucToShiftJis(std::string_view text, std::vector<size_t>* shortened);

namespace {

// Font sizes for SIZE 1 to 7, held at index size - 1, for a default size of 12. SetFontSizes
// overwrites both tables, which are shared by the whole program, so a change counts for all pages
// parsed afterwards.
double GFontSizeTable[7] = {8, 10, 12, 14, 18, 24, 36};
double GPreFontSizeTable[7] = {7, 8, 10, 12, 15, 20, 30};

struct TCharsetRow {
  const char* Name;
  int Code;
};
// LookupCharsetName takes the first row whose name occurs anywhere in the text, so the order of
// rows matters where one name contains another. "iso-8859-15" already matches the "8859-1" row,
// which is harmless because both rows give 0. The code 30 is not passed on as it is: CharsetCode
// turns it into 128 after converting the page.
const TCharsetRow CharsetNames[] = {
    {"1252", 0}, {"8859-1", 0}, {"1253", 161}, {"8859-7", 161}, {"1250", 238}, {"8859-2", 31}, {"1251", 204},
    {"8859-5", 204}, {"koi", 204}, {"866", 204}, {"1254", 162}, {"8859-3", 162}, {"8859-9", 162}, {"1257", 186},
    {"8859-4", 186}, {"932", 128}, {"949", 129}, {"936", 134}, {"950", 136}, {"1255", 177}, {"1256", 178},
    {"1258", 163}, {"874", 222}, {"ansi", 0}, {"default", 1}, {"symbol", 2}, {"shiftjis", 128},
    {"shift_jis", 128}, {"x-sjis", 128}, {"hangeul", 129}, {"gb2312", 134}, {"big5", 136}, {"oem", 255},
    {"johab", 130}, {"hebrew", 177}, {"arabic", 178}, {"greek", 161}, {"turkish", 162}, {"vietnamese", 163},
    {"thai", 222}, {"easteurope", 238}, {"russian", 204}, {"euc-kr", 129}, {"5601", 129}, {"euc-jp", 30},
    {"8859-15", 0}};
static_assert(sizeof(CharsetNames) / sizeof(CharsetNames[0]) == 46);

// Appends one JIS pair, each byte 0x21 to 0x7E, as two Shift_JIS bytes. Two JIS rows share a lead
// byte, odd rows taking the lower trail bytes. For 0x24 0x22 the lead is 0x25 / 2 + 0x70 = 0x82
// and the trail 0x22 + 0x7E = 0xA0. From row 0x5F on the lead jumps to 0xE0, which leaves 0xA1 to
// 0xDF to the half-width katakana.
void JisPair(unsigned j1, unsigned j2, std::string& out) {
  out += static_cast<char>(((j1 + 1) / 2) + (j1 <= 0x5E ? 0x70 : 0xB0));
  // The extra step from 0x60 on keeps the trail byte off 0x7F: 0x5F gives 0x7E, 0x60 gives 0x80.
  if (j1 & 1) out += static_cast<char>(j2 + (j2 <= 0x5F ? 0x1F : 0x20));
  else out += static_cast<char>(j2 + 0x7E);
}

// A set of token symbols that tells a parse loop where to stop. Parse methods pass it down and
// widen it with Plus, which returns a copy, so a nested element also stops at what ends its
// parents.
class TSymbolSet {
public:
  TSymbolSet() = default;
  // std::bitset::set throws for a symbol outside 0..511, while Has just answers false for one. A
  // new symbol code must therefore stay below 512.
  TSymbolSet(std::initializer_list<int> symbols) {
    for (int s : symbols) FBits.set(static_cast<size_t>(s));
  }
  bool Has(int s) const { return s >= 0 && s < 512 && FBits.test(static_cast<size_t>(s)); }
  TSymbolSet Plus(std::initializer_list<int> symbols) const {
    TSymbolSet r = *this;
    for (int s : symbols) r.FBits.set(static_cast<size_t>(s));
    return r;
  }
  TSymbolSet Plus(const TSymbolSet& other) const {
    TSymbolSet r = *this;
    r.FBits |= other.FBits;
    return r;
  }

private:
  std::bitset<512> FBits;
};

// What ends the content of a cell, a caption or stray content inside a table. End of input need
// not be listed because ParseBody tests for it itself. ParseTable has to handle each symbol added
// here in a branch of its own, or its last branch would call ParseBody again and again without
// moving on.
const TSymbolSet CellEndSet = {EndOf(tgTABLE), tgTD, EndOf(tgTD), tgTR, EndOf(tgTR), tgTH, EndOf(tgTH),
                               tgCAPTION, EndOf(tgCAPTION), tgCOL, tgCOLGROUP};
// Added to the end symbols of a CENTER, FORM or DIV that stands directly in a list, so that an
// unclosed one stops at the next item or at the list's end instead of swallowing the items that
// follow.
const TSymbolSet ItemBreakSet = {EndOf(tgOL), EndOf(tgUL), EndOf(tgDIR), EndOf(tgMENU), EndOf(tgDL), tgLI, tgDD,
                                 tgDT, syEndOfInput};
// Must contain syEndOfInput: the loop in ParseSelectOptions tests nothing else, and NextToken
// keeps returning that symbol once the input is used up. The table tags stop an unclosed SELECT
// from running through the rest of its table.
const TSymbolSet SelectEndSet = {tgP, syEndOfInput, EndOf(tgTABLE), tgTD, EndOf(tgTD), tgTR, EndOf(tgTR), tgTH,
                                 EndOf(tgTH), tgCAPTION, EndOf(tgCAPTION), tgINPUT, EndOf(tgSELECT), tgCOL,
                                 tgCOLGROUP};

bool IsFontStyleTag(int s) {
  switch (s) {
  case tgB: case tgI: case tgEM: case tgSTRONG: case tgU: case tgCITE: case tgVAR: case tgS: case tgSTRIKE:
  case tgTT: case tgCODE: case tgKBD: case tgSAMP: case tgSPAN: case tgLABEL:
    return true;
  default:
    return false;
  }
}
bool IsSizeTag(int s) { return s == tgSUB || s == tgSUP || s == tgBIG || s == tgSMALL; }
// Applies a test written for start tags to the matching end tag by taking HtEndBase off the symbol
// first.
bool IsEndOf(int s, bool (*pred)(int)) { return IsEndSymbol(s) && pred(s - HtEndBase); }

class THtmlReader;

// The reader's characters seen by the CSS parser of a STYLE element.
class TStyleSource : public ICssSource {
public:
  // Keeps a reference to the reader, which must outlive it; ReadStyle makes one for a single call.
  explicit TStyleSource(THtmlReader& reader) : FReader(reader) {}
  char ReadChar() override;
  char PeekChar() override;

private:
  THtmlReader& FReader;
};

// Feeds a style sheet held in memory to the CSS parser. It owns its copy of the text and reports
// the end with character 26, again and again if asked.
class TStringCssSource : public ICssSource {
public:
  explicit TStringCssSource(std::string text) : FText(std::move(text)) {}
  char ReadChar() override { return Next(true); }
  char PeekChar() override { return Next(false); }

private:
  // Reading and peeking share this so that they agree on the next character. Line feeds are passed
  // over, so CR LF arrives as a single CR, and a tab arrives as a blank. A peek leaves FAt alone,
  // even when it looked past line feeds.
  char Next(bool consume) {
    size_t at = FAt;
    while (at < FText.size() && FText[at] == '\n') ++at;
    char c = at < FText.size() ? FText[at] : 26;
    if (c == '\t') c = ' ';
    if (consume) FAt = at + 1;
    return c;
  }
  std::string FText;
  size_t FAt = 0;
};

// One reader serves one parse. Between calls FCh holds the current character, already read but not
// yet used, and FSym the current token; FPos therefore stands one past FCh when it came from the
// page.
class THtmlReader {
public:
  THtmlReader(TSectionList& document, const THtmlParseEvents& events) : FDoc(document), FEvents(events) {}

  // ---- Tokenizer state ----
  // The page as read: a view of the caller's text, or of FOwnText once the
  // page had to be converted.
  std::string_view FText;
  std::string FOwnText;
  // Index into FText of the next byte to read. It does not move while inserted text is being read.
  size_t FPos = 0;
  // Text supplied by the include handler, read before the rest of FText. FInsPos is the next byte
  // in it, and FInInserted tells whether it is in use.
  std::string FInserted;
  size_t FInsPos = 0;
  bool FInInserted = false;
  // Offset in the original page of the current character, -1 before the first one. It is counted
  // up apart from FPos because converted text can be shorter than the page; inserted characters
  // leave it where it is.
  int FSourcePos = -1;
  // Offsets of the converted text after which the page had one byte more.
  std::vector<size_t> FShortened;
  size_t FNextShortened = 0;
  // One when the character just read took two bytes in the page. The next read adds it, so the
  // character itself still gets the position of its first byte.
  int FPendingShift = 0;
  int FLineEnd = 0; // 0 none, 1 after CR, 2 after LF
  char FCh = 0;
  char FUpper = 0;
  // While this is set, ReadChar throws at the end of the input. The loops that skip comments and
  // declarations rely on it, as they do not test for the end themselves.
  bool FInComment = false;
  // Makes NextChar hand out "<!" like other characters instead of skipping a comment. It is set
  // for scripts that a handler wants and for plain text documents.
  bool FInScript = false;
  // Set once the text is in Shift_JIS, whether converted from JIS or EUC, so that a later charset
  // mark cannot convert it a second time.
  bool FJapanese = false;
  // Position of the "<" of the latest tag. Blocks, images and controls take it as their place in
  // the page.
  int FTagPos = 0;
  int FHeadingLevel = 0;
  int FSym = syEndOfInput;
  std::unique_ptr<TAttributeList> FAttributes = std::make_unique<TAttributeList>();
  std::unique_ptr<TokenObj> FToken = std::make_unique<TokenObj>();
  TCharCollection FBytes; // the bytes of the text run being read, kept for the next run

  // ---- Parse state ----
  TSectionList& FDoc;
  const THtmlParseEvents& FEvents;
  // The cell that receives closed sections and new blocks. ParseTable sets it to null between
  // cells, so code that adds to it must know that it is inside a block.
  TCellBasic* FCell = nullptr;
  std::unique_ptr<TSection> FSection;
  TBodyBlock* FBody = nullptr;
  TUrlTarget FUrlTarget;
  // Set from an A with HREF until CloseLink. ParseTable tests it to close a link before a cell or
  // row starts, since links do not run across cells.
  bool FLinkOpen = false;
  ThtmlForm* FCurrentForm = nullptr;
  bool FNoBreak = false;
  int FBaseFontSize = 3;
  int FListLevel = 0;
  int FTableLevel = 0;
  // Nesting of ParseBody, lists, list items and tables. TooDeep compares it with MaxBlockNesting,
  // which bounds the recursion on deeply nested markup.
  int FDepth = 0;
  TPropStack FStack;
  // Number of elements that were opened while the stack was full. PopElement counts them down
  // before it removes a real entry, so that pushes and pops stay paired.
  int FSkippedPushes = 0;
  bool FBodySeen = false;

  // ======== Characters ========

  void PrepareInput(const std::string& text) {
    size_t nul = text.find('\0');
    FText = std::string_view(text).substr(0, nul);
    FOwnText.clear();
    FPos = 0;
    if (FText.size() > 3 && FText.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      // A byte order mark settles the encoding as UTF-8. It is skipped, and FSourcePos starts at 2
      // so that the first character read gets its true offset, 3.
      FStack.Entry(0)->SetUTF8();
      FPos = 3;
      FSourcePos = 2;
    } else if (FText.find("\x1B$@") != std::string::npos || FText.find("\x1B$B") != std::string::npos) {
      // An escape sequence to double-byte JIS converts the whole page before anything is read.
      // FText is then a view of FOwnText, which must not change without FText being set again.
      FOwnText = ConvertJisToShiftJis(FText);
      FText = FOwnText;
      FJapanese = true;
      FStack.Entry(0)->SetCharSet(128);
    }
    if (FPos == 0) FSourcePos = -1;
    FInInserted = false;
    FInserted.clear();
    FInComment = FInScript = false;
  }

  // Delivers the next byte, from the inserted text first and then from the page, and 0 at the end.
  // The end can be read repeatedly without moving.
  char ReadRawChar() {
    for (;;) {
      if (FInInserted) {
        if (FInsPos < FInserted.size()) return FInserted[FInsPos++];
        FInInserted = false;
        FInserted.clear();
        continue;
      }
      if (FPos < FText.size()) {
        char c = FText[FPos++];
        FSourcePos += 1 + FPendingShift;
        FPendingShift = 0;
        // Advances the source position over shortened characters. For the page bytes 41 8E B1 42
        // the converted text is 41 B1 42 with the mark 1. The positions come out as 0, 1 and 3,
        // the last by 1 + 1 + 1.
        if (FNextShortened < FShortened.size() && FShortened[FNextShortened] == FPos - 1) {
          FPendingShift = 1;
          ++FNextShortened;
        }
        // Progress is told once per 4096 bytes, as a part of ProgressShare. The product is made in
        // 64 bits because position times share can pass the range of int on a large page.
        if ((FPos & 4095) == 0 && FEvents.OnProgress)
          FEvents.OnProgress(static_cast<int>(static_cast<int64_t>(FPos) * FEvents.ProgressShare /
                                              static_cast<int64_t>(FText.size())));
        return c;
      }
      return 0;
    }
  }

  // Looks at the byte that ReadRawChar would give next, without folding line ends. Like it, it
  // falls through to the page once the inserted text is used up.
  char PeekRawChar() const {
    if (FInInserted && FInsPos < FInserted.size()) return FInserted[FInsPos];
    return FPos < FText.size() ? FText[FPos] : 0;
  }

  // Makes one '\r' of CR LF, LF CR, CR or LF, and a blank of a tab, so the code above tests for
  // just one line end. It sets FCh and FUpper together; use it instead of NextChar where "<!" must
  // not be skipped.
  char ReadChar() {
    char c = ReadRawChar();
    // The second half of a line end is dropped and the next byte taken. In CR LF CR LF the first
    // LF is dropped, FLineEnd is cleared and the second CR counts again, so an empty line is kept.
    // Two LFs in a row are two line ends, since an LF is dropped just after a CR.
    if ((c == '\n' && FLineEnd == 1) || (c == '\r' && FLineEnd == 2)) {
      FLineEnd = 0;
      c = ReadRawChar();
    }
    if (c == '\n') {
      c = '\r';
      FLineEnd = 2;
    } else if (c == '\r') {
      FLineEnd = 1;
    } else {
      FLineEnd = 0;
      if (c == '\t') c = ' ';
    }
    FCh = c;
    FUpper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (c == 0 && FInComment) throw EParseError("Open Comment at End of HTML File");
    return c;
  }

  // Moves to the next character outside comments and declarations. Because comments vanish here,
  // below the tokens, "a<!-- x -->b" is read as the one text "ab". The loop goes round after each
  // skipped comment, as another one, or text that an include handler supplied, may follow at once.
  char NextChar() {
    for (;;) {
      ReadChar();
      if (FUpper != '<' || FInScript || PeekRawChar() != '!') return FCh;
      ReadChar(); // the "!"
      FInComment = true;
      ReadChar();
      if (FCh == '-' && PeekRawChar() == '-') {
        ReadChar();
        // Both dashes are passed here, so the comment body starts at FCh, where a "#" marks an
        // include directive.
        ReadChar();
        if (FEvents.OnInclude && FCh == '#') ReadIncludeDirective();
        else SkipCommentBody();
      } else {
        SkipDeclaration();
      }
    }
  }

  // Ends with FCh on the ">" that closes the comment. Two or more dashes may be followed by blanks
  // and one "!" before it, so "-- >" and "--!>" close it too. A single dash, or dashes followed by
  // something else, sends the search on.
  void SkipCommentBody() {
    for (;;) {
      while (FCh != '-') ReadChar();
      ReadChar();
      if (FCh != '-') continue;
      while (FCh == '-') ReadChar();
      while (FCh == ' ' || FCh == '\r') ReadChar();
      if (FCh == '!') ReadChar();
      if (FCh == '>') break;
    }
    FInComment = false;
  }

  void SkipDeclaration() {
    while (FCh != '>') ReadChar();
    FInComment = false;
  }

  void SkipBlanks() {
    while (FCh == ' ' || FCh == '\r') NextChar();
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // Reads the command and its name=value pairs from a comment that starts with "#", asks the host
  // for the text to put there, and queues that text for ReadRawChar. It can be reached from
  // NextChar in the middle of another token, so that token is set aside and put back afterwards.
  void ReadIncludeDirective() {
    std::unique_ptr<TokenObj> saved = std::move(FToken);
    FToken = std::make_unique<TokenObj>();
    std::string command;
    ReadChar();
    while (IsLetter(FCh) || IsDigit(FCh) || FCh == '_') {
      command += FCh;
      ReadChar();
    }
    auto params = std::make_unique<TStringList>();
    for (;;) {
      SkipBlanks();
      if (!IsLetter(FCh)) break;
      std::string name;
      while (IsLetter(FCh) || IsDigit(FCh) || FCh == '_') {
        name += FCh;
        NextChar();
      }
      SkipBlanks();
      std::string value;
      if (FCh == '=') {
        NextChar();
        SkipBlanks();
        if (FCh == '"' || FCh == '\'') {
          char quote = FCh;
          NextChar();
          while (FCh != quote && FCh != 0) {
            if (FCh == '&') {
              value += DecodeValueEntity(0);
              continue;
            }
            value += FCh == '\r' ? ' ' : FCh;
            NextChar();
          }
          if (FCh == quote) NextChar();
        } else {
          // An unquoted value also ends at "-" so that it does not take in the "-->" of the
          // comment; a value containing a dash must be quoted.
          while (FCh != 0 && FCh != ' ' && FCh != '\r' && FCh != '-' && FCh != '>') {
            value += FCh;
            NextChar();
          }
        }
      }
      params->Add(name + "=" + value);
    }
    SkipCommentBody();
    // A directive may itself stand in inserted text. What was unread of that text goes behind the
    // new insert: with "ab" supplied and "cd" left over, reading goes on with "abcd" and then with
    // the page.
    std::string rest = FInInserted ? FInserted.substr(FInsPos) : std::string();
    std::string insert;
    // Ownership of the parameter list goes to the handler with release(), so the handler has to
    // free it.
    FEvents.OnInclude(command, params.release(), insert);
    FToken = std::move(saved);
    if (!insert.empty()) {
      FInserted = insert + rest;
      FInsPos = 0;
      FInInserted = true;
    }
  }

  // ======== Tokens ========

  void NextToken() {
    FToken->ClearToken();
    if (FCh == 0) {
      FSym = syEndOfInput;
      return;
    }
    if (FUpper == '<') {
      ReadTag();
      return;
    }
    if (!ReadText()) throw EParseError("Not an HTML or Text document");
  }

  void ReadTag() {
    FTagPos = FSourcePos;
    NextChar();
    bool end = false;
    if (FCh == '/') {
      end = true;
      NextChar();
    } else if (!IsLetter(FCh)) {
      // A "<" without a letter or "/" after it is text, as in "a < b". The character behind it
      // stays current and is read by the next token.
      FSym = sySymbolText;
      FToken->AppendCode(L'<', FTagPos);
      return;
    }
    FSym = syUnknownTag;
    std::string name;
    // Names are made of letters alone, so "h2" is read as "H" and the digit is taken as the
    // heading level further down. Letters past 255 are read but not kept.
    while (IsLetter(FCh)) {
      if (name.size() < 255) name += FUpper;
      NextChar();
    }
    int tag = TagCodeOfName(name);
    if (tag >= 0) {
      // An end tag without a symbol of its own stays syUnknownTag, which the parse loops pass
      // over.
      if (!end) FSym = tag;
      else if (tag < HtTagsWithEnd) FSym = EndOf(tag);
    }
    SkipBlanks();
    FHeadingLevel = 0;
    if ((FSym == tgH || FSym == EndOf(tgH)) && FCh >= '1' && FCh <= '6') {
      FHeadingLevel = FCh - '0';
      NextChar();
    }
    FAttributes->ClearAttributes();
    while (ReadAttribute()) {
    }
    while (FCh != '>' && FCh != 0) NextChar();
    // For SCRIPT and STYLE the ">" stays current. Moving on here would use NextChar, which would
    // skip a "<!--" that opens the content before ParseScript or the CSS parser could see it.
    if (FCh == '>' && FSym != tgSCRIPT && FSym != tgSTYLE) NextChar();
  }

  unsigned TopCodePage() const { return FStack.Count() ? FStack.Last()->CodePage : 1252; }

  static int ClampAttributeNumber(double v) {
    return RoundToInt(std::clamp(v, -static_cast<double>(MaxPixels), static_cast<double>(MaxPixels)));
  }

  // Reads one attribute into FAttributes and answers false when no further one starts at FCh.
  // Value keeps the text, with a percent sign if there was one, and NumericValue the number in
  // front: WIDTH=50% gives "50%" and 50. Numbers are clamped to plus or minus MaxPixels. BORDER
  // without a value counts as 1, other attributes without one as 0.
  bool ReadAttribute() {
    SkipBlanks();
    if (!IsLetter(FCh)) return false;
    std::string name;
    while (IsLetter(FCh) || IsDigit(FCh) || FCh == '-') {
      name += FUpper;
      NextChar();
    }
    int code = AttributeCodeOfName(name);
    SkipBlanks();
    int number = code == atBORDER ? 1 : 0;
    std::string value;
    if (FCh == '=') {
      NextChar();
      SkipBlanks();
      unsigned cp = TopCodePage();
      if (FCh == '"' || FCh == '\'') {
        char quote = FCh;
        NextChar();
        while (FCh != quote && FCh != 0) {
          if (FCh == '&') {
            value += DecodeValueEntity(cp);
            continue;
          }
          // Line ends inside a quoted value are dropped, not turned into blanks, so a URL broken
          // over two lines is joined again.
          if (FCh != '\r') value += FCh;
          NextChar();
        }
        if (FCh == quote) NextChar();
        std::string t = Trim(value);
        size_t pc = t.find('%');
        // The percent sign is taken off the trimmed copy t just to read the number; value keeps
        // it, and ReadColumnAttributes looks for it there.
        if (pc != std::string::npos && pc == t.size() - 1) t.pop_back();
        double v = 0;
        number = !t.empty() && (t[0] == '+' || t[0] == '-' || t[0] == '.' || IsDigit(t[0])) && ReadDecimal(t, v)
                     ? ClampAttributeNumber(v)
                     : 0;
      } else if (FCh == '+' || FCh == '-' || IsDigit(FCh)) {
        while (FCh != 0 && FCh != ' ' && FCh != '\r' && FCh != '%' && FCh != '>') {
          if (FCh == '&') {
            value += DecodeValueEntity(cp);
            continue;
          }
          value += FCh;
          NextChar();
        }
        SkipBlanks();
        double v = 0;
        number = ReadDecimal(value, v) ? ClampAttributeNumber(v) : 0;
        // The loop above stops at the sign so that the number can be read; the sign is then put
        // back into the value.
        if (FCh == '%') {
          value += '%';
          NextChar();
        }
      } else {
        while (FCh != 0 && FCh != ' ' && FCh != '\r' && FCh != '>') {
          if (FCh == '&') {
            value += DecodeValueEntity(cp);
            continue;
          }
          value += FCh;
          NextChar();
        }
      }
    }
    // An ID is entered as a jump target as soon as it is read, on whatever tag it stands, with the
    // position reached after its value.
    if (code == atID && !value.empty()) FDoc.IDNameList.AddChPos(value, FSourcePos);
    FAttributes->Add(std::make_unique<TAttribute>(code, value, name, number));
    return true;
  }

  // A numeric reference after "&#": its code, or -1 when no digit follows
  // (the "x" of "&#x" is then in raw). Codes that are no character, and digit
  // runs beyond the character range, give U+FFFD.
  int ReadNumericReference(std::string& raw) {
    bool hex = false;
    if (FCh == 'x' || FCh == 'X') {
      char x = FCh;
      if (!std::isxdigit(static_cast<unsigned char>(PeekRawChar()))) {
        raw += x;
        NextChar();
        return -1;
      }
      hex = true;
      NextChar();
    } else if (!IsDigit(FCh)) {
      return -1;
    }
    uint32_t code = 0;
    bool overflow = false;
    for (;;) {
      int d;
      if (IsDigit(FCh)) d = FCh - '0';
      else if (hex && FCh >= 'a' && FCh <= 'f') d = FCh - 'a' + 10;
      else if (hex && FCh >= 'A' && FCh <= 'F') d = FCh - 'A' + 10;
      else break;
      // Once past the character range further digits are read but no longer added, so a long run
      // cannot wrap around to a valid code. The largest value reached is 0x10FFFF * 16 + 15, which
      // fits in 32 bits.
      if (!overflow) {
        code = code * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        if (code > 0x10FFFF) overflow = true;
      }
      NextChar();
    }
    if (FCh == ';') NextChar();
    if (overflow || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
    return static_cast<int>(code);
  }

  // Codes above 0xFFFF become a surrogate pair. For U+1F600, c is 0xF600, which gives 0xD83D and
  // 0xDE00.
  static std::wstring CodeToWide(int code) {
    if (code > 0xFFFF) {
      int c = code - 0x10000;
      return std::wstring{static_cast<wchar_t>(0xD800 + (c >> 10)), static_cast<wchar_t>(0xDC00 + (c & 0x3FF))};
    }
    return std::wstring(1, static_cast<wchar_t>(code));
  }

  // Text: "&" is current. Bytes go to the collection, wide codes to the token.
  void DecodeTextEntity(TCharCollection& bytes, unsigned cp) {
    int amp = FSourcePos;
    NextChar();
    auto flushBytes = [&] {
      FToken->AppendBytes(bytes, cp);
      bytes.ClearAll();
    };
    auto addCode = [&](int code, bool named) {
      if (code == 9) bytes.AppendByte(' ', amp);
      else if (code < 32) bytes.AppendByte('?', amp);
      else if (named || code >= 256) {
        // The bytes gathered so far must enter the token before the wide character does, otherwise
        // the text would come out in the wrong order.
        flushBytes();
        FToken->AppendText(CodeToWide(code), amp);
      } else {
        bytes.AppendByte(static_cast<char>(code), amp);
      }
    };
    if (FCh == '#') {
      std::string raw;
      NextChar();
      int code = ReadNumericReference(raw);
      if (code < 0) {
        bytes.AppendByte('&', amp);
        for (char c : raw) bytes.AppendByte(c, amp + 2);
        return;
      }
      addCode(code, false);
      return;
    }
    // A reference name starts with a letter; a lone "&" is text, and the
    // character after it ("<" of a tag too) is read as usual.
    if (!IsLetter(FCh)) {
      bytes.AppendByte('&', amp);
      return;
    }
    std::string name;
    std::vector<int> positions;
    // A name is read up to 11 characters. If it is unknown, the "&" and the letters go in as plain
    // text with the positions they were read at; a known one needs no ";".
    while (name.size() < 11 && (IsLetter(FCh) || IsDigit(FCh))) {
      name += FCh;
      positions.push_back(FSourcePos);
      NextChar();
    }
    int code = EntityCode(name);
    if (code >= 0) {
      if (FCh == ';') NextChar();
      addCode(code, true);
      return;
    }
    bytes.AppendByte('&', amp);
    for (size_t i = 0; i < name.size(); ++i) bytes.AppendByte(name[i], positions[i]);
  }

  // Attribute and include values: "&" is current.
  std::string DecodeValueEntity(unsigned cp) {
    std::string raw = "&";
    NextChar();
    auto codeToText = [&](int code) -> std::string {
      if (code == 9) return " ";
      if (code < 32) return "?";
      if (code < 256) return std::string(1, static_cast<char>(code));
      std::string s = WideToBytes(cp == 65001 ? 65001 : cp, CodeToWide(code));
      return s.substr(0, 11);
    };
    if (FCh == '#') {
      raw += '#';
      NextChar();
      int code = ReadNumericReference(raw);
      if (code < 0) return raw;
      return codeToText(code);
    }
    if (!IsLetter(FCh)) return raw;
    std::string name;
    while (name.size() < 11 && (IsLetter(FCh) || IsDigit(FCh))) {
      name += FCh;
      NextChar();
    }
    int code = EntityCode(name);
    // Without a ";" a name counts just when its code is at most 255. This keeps most URL
    // parameters whole: in "?a=1&alpha=2" the text "&alpha" stays because its code is 945, while
    // "&copy=2" is still decoded.
    if (code >= 0 && (FCh == ';' || code <= 255)) {
      if (FCh == ';') NextChar();
      return codeToText(code);
    }
    return raw + name;
  }

  // Reads a run of text into FToken. It answers false when nothing could be read, which happens at
  // a control character from 1 to 8, and NextToken then gives up the parse. FBytes is a member so
  // that its storage serves run after run.
  bool ReadText() {
    unsigned cp = TopCodePage();
    TCharCollection& bytes = FBytes;
    bytes.ClearAll();
    bool any = false, lastBlank = false;
    try {
      ReadTextRun(bytes, cp, any, lastBlank);
    } catch (const EParseError&) {
      // The text read before the error is kept (the parse entry adds it).
      FToken->AppendBytes(bytes, cp);
      throw;
    }
    FToken->AppendBytes(bytes, cp);
    if (any) FSym = sySymbolText;
    return any;
  }

  // Reads up to the next tag, the end or a control character from 1 to 8. Blanks and line ends in
  // a row become one blank, at the position of the first. The flag starts anew with each run, so
  // blanks on both sides of a tag give one each.
  void ReadTextRun(TCharCollection& bytes, unsigned cp, bool& any, bool& lastBlank) {
    for (;;) {
      char c = FCh;
      if (c == 0 || FUpper == '<' || (c >= 1 && c <= 8)) break;
      any = true;
      if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
        if (!lastBlank) bytes.AppendByte(' ', FSourcePos);
        lastBlank = true;
        NextChar();
        continue;
      }
      lastBlank = false;
      if (c == '&') {
        DecodeTextEntity(bytes, cp);
        continue;
      }
      bytes.AppendByte(c, FSourcePos);
      NextChar();
    }
  }

  // ======== Property stack ========

  void PushElement(const std::string& tag, const std::string& cls, const std::string& id, const std::string& pseudo,
                   const std::string& title, TProperties* style) {
    if (FStack.Count() >= MaxPropStack) {
      ++FSkippedPushes;
      return;
    }
    auto p = std::make_unique<TProperties>();
    p->InheritFrom(*FStack.Last());
    if (style) {
      // The inline style is copied into the entry because the attribute list that owns it is
      // cleared by the next tag, while PopElement may derive this entry again much later.
      p->OwnInlineStyle = std::make_unique<TProperties>();
      p->OwnInlineStyle->Props = style->Props;
      style = p->OwnInlineStyle.get();
    }
    TProperties* e = FStack.Add(std::move(p));
    e->ApplyStyles(FDoc.StyleSheet, tag, cls, id, pseudo, title, style, &FStack, FStack.Top());
  }

  void PushTag(const std::string& tag, const std::string& pseudo = std::string()) {
    PushElement(tag, FAttributes->GetClass(), FAttributes->GetID(), pseudo, FAttributes->GetTitle(),
                FAttributes->GetStyle());
  }

  void PopElement(const std::string& tag) {
    // Elements beyond the stack bound were never pushed; in well-formed
    // markup they are the first to close.
    if (FSkippedPushes > 0) {
      --FSkippedPushes;
      return;
    }
    for (int i = FStack.Top(); i >= 1; --i) {
      if (FStack.Entry(i)->Tag != tag) continue;
      // Ends the box that InlineBorder began for this element; the entry must still exist at this
      // point because it identifies the box.
      if (FStack.Entry(i)->GetBorderStyle() != bssNone) FDoc.RecordInlineBox(FSourcePos, FStack.Entry(i), false);
      FStack.Remove(i);
      // Elements opened after the closed one are derived again from what is
      // now below them, from the first entry up.
      for (int k = i; k <= FStack.Top(); ++k)
        FStack.Entry(k)->ReinheritFrom(*FStack.Entry(k - 1), FDoc.StyleSheet, &FStack, k);
      return;
    }
  }

  // Drops the top entry whatever its name and without ending an inline box. The root stays, so
  // Top() is never empty during a parse.
  void PopTopEntry() {
    if (FStack.Count() > 1) FStack.Remove(FStack.Top());
  }

  TProperties* Top() const { return FStack.Last(); }

  void InlineBorder(bool takeBackground) {
    TProperties* p = Top();
    if (takeBackground) p->TakeBackgroundColor();
    if (p->GetBorderStyle() != bssNone) FDoc.RecordInlineBox(FSourcePos, p, true);
  }

  // ======== Sections ========

  void CloseSection() {
    if (FSection && FCell) {
      FSection->ApplyFontFallback();
      FCell->AddSection(std::move(FSection));
    }
    else if (FSection) FSection->Unregister();
    FSection.reset();
  }

  // Starts a section with the style, cell and link in force now, so the element must be pushed and
  // FCell set beforehand. Close or discard an open section first: the assignment would destroy it
  // without adding it to a cell or unregistering it.
  void OpenSection(bool firstLineIndent = true, TAttributeList* attributes = nullptr) {
    FSection = std::make_unique<TSection>(&FDoc, FCell, Top(), attributes, FUrlTarget, firstLineIndent);
    FSection->SourcePos = FSourcePos;
    FSection->JustifyGiven = TextAlignGiven();
  }

  // Whether an element on the stack (or a rule for it) gave the text its
  // alignment; a table's "none" shuts out what stands outside it.
  bool TextAlignGiven() const {
    for (int i = FStack.Top(); i >= 0; --i) {
      const TProperties* p = FStack.Entry(i);
      const std::string_view align = p->TextValue(piTextAlign);
      if (p->AssignedFlags[piTextAlign] && AlignmentFromName(align) != ANone) return true;
      if (align == "none") return false;
    }
    return false;
  }

  void DiscardSection() {
    if (FSection) FSection->Unregister();
    FSection.reset();
  }

  template <class T>
  T* AddBlock(std::unique_ptr<T> block) {
    T* raw = block.get();
    raw->SourcePos = FTagPos;
    FCell->AddSection(std::move(block));
    FCell = raw->MyCell.get();
    return raw;
  }

  void LeaveBlock(TBlock* block) { FCell = block->OwnerCell; }

  // Gives the CSS word for an ALIGN attribute, with "middle" read as "center", and an empty string
  // for values such as "top" that are no horizontal alignment.
  static std::string AlignFromAttribute(TAttributeList& attrs) {
    const TAttribute* a = attrs.Find(atALIGN);
    if (!a) return std::string();
    std::string v = LowerCase(a->Value);
    if (v == "left" || v == "center" || v == "right" || v == "justify") return v;
    if (v == "middle") return "center";
    return std::string();
  }

  void SetAlignFromAttribute() {
    std::string align = AlignFromAttribute(*FAttributes);
    if (!align.empty()) Top()->SetFromAttribute(TPropValue::OfText(align), piTextAlign);
  }

  // ======== Parsing ========

  void BeginParse(const std::string& text) {
    FCell = &FDoc;
    FStack.Clear();
    auto root = std::make_unique<TProperties>();
    if (FDoc.StyleSheet.DefaultRule) root->InitFromDefault(*FDoc.StyleSheet.DefaultRule);
    else root->Tag = "default";
    FStack.Add(std::move(root));
    PrepareInput(text);
    auto body = std::make_unique<TBodyBlock>(&FDoc, Top(), FCell, nullptr);
    FBody = body.get();
    FDoc.AddSection(std::move(body));
    FCell = FBody->MyCell.get();
    FUrlTarget.ClearLink();
    FLinkOpen = false;
    FBaseFontSize = 3;
    FDoc.ParsedTitle.clear();
    FDoc.ParsedBase.clear();
    FDoc.ParsedBaseTarget.clear();
    FCurrentForm = nullptr;
    OpenSection();
    FNoBreak = false;
    FListLevel = FTableLevel = 0;
  }

  void EndParse() {
    CloseSection();
    FStack.Clear();
    FUrlTarget.ClearLink();
    FText = std::string_view();
    FOwnText.clear();
  }

  // NextChar and NextToken load the first character and the first symbol, which every parse method
  // expects to find. The empty set lets ParseBody run to the end of the input.
  void ParseHtml(const std::string& text) {
    BeginParse(text);
    try {
      NextChar();
      NextToken();
      ParseBody(TSymbolSet());
    } catch (const Exception&) {
      // A parse error ends the parse; what was built is shown, with the
      // text read just before it.
      if (FToken->Count() && FCell) {
        if (!FSection) OpenSection();
        AppendText(*FToken);
      }
    }
    EndParse();
  }

  // Handles tokens until one belongs to endSet or the input ends. The ending token stays current,
  // and the caller decides whether it is its own and is passed over, or belongs to an outer
  // element.
  void ParseBody(const TSymbolSet& endSet) {
    ++FDepth;
    while (FSym != syEndOfInput) {
      if (endSet.Has(FSym)) break;
      DispatchBody(endSet);
    }
    --FDepth;
  }

  void DispatchBody(const TSymbolSet& endSet) {
    switch (FSym) {
    case tgTITLE: ReadTitle(); return;
    case tgBODY: ParseBodyTag(); return;
    case tgP: ParseParagraph(endSet); return;
    case tgBASE: ReadBase(); return;
    case tgOL: case tgUL: case tgDIR: case tgMENU: case tgDL:
      ParseList(FSym, endSet);
      // ParseList stops on the list's own end tag, which is passed over here, or on a symbol the
      // caller waits for, which has to stay. If the list was too deep, its start tag is still
      // current and this steps past it.
      if (!endSet.Has(FSym)) NextToken();
      return;
    // An item outside any list gets syNone as its list, and ParseListItem then ends it at the next
    // P.
    case tgLI: ParseListItem(syNone, tgLI, 1, endSet, false, '1'); return;
    case tgDD: case tgDT: ParseListItem(tgDL, FSym, 1, endSet, false, '1'); return;
    case tgADDRESS: case tgBLOCKQUOTE: case tgCENTER: case tgFORM: case tgDIV: ParseBlockElement(FSym, endSet); return;
    case tgLINK: ReadLinkElement(); return;
    case EndOf(tgFORM): FCurrentForm = nullptr; NextToken(); return;
    case tgBGSOUND: ReadSound(); return;
    case tgMETA: ReadMeta(); return;
    case tgSTYLE: ReadStyle(); return;
    default: break;
    }
    if (IsCommonTag(FSym)) ParseCommonTag();
    else NextToken();
  }

  static bool IsCommonTag(int s) {
    if (IsFontStyleTag(s) || IsSizeTag(s) || IsEndOf(s, IsFontStyleTag) || IsEndOf(s, IsSizeTag)) return true;
    switch (s) {
    case tgBR: case tgH: case EndOf(tgH): case tgHR: case tgPRE: case tgIMG: case tgPANEL: case tgA: case EndOf(tgA):
    case sySymbolText: case tgTABLE: case tgINPUT: case tgSELECT: case tgTEXTAREA: case EndOf(tgTEXTAREA):
    case tgFONT: case EndOf(tgFONT): case tgBASEFONT: case tgMAP: case tgPAGE: case tgSCRIPT: case tgNOBR:
    case EndOf(tgNOBR): case tgWBR:
      return true;
    default:
      return false;
    }
  }

  void StartFontRun() {
    if (FSection) FSection->StartFontRun(Top());
  }

  // Text into the open section. In small capitals, letters are stored in
  // upper case and each stretch of letters that were lower case sits in a
  // SMALL element of its own; blanks and digits go with what is open.
  void AppendText(const TokenObj& token) {
    if (!FSection) return;
    // Other texts go in whole and leave the letter case to the section; small capitals are cut
    // into pieces here.
    if (Top()->GetFontVariant() != "small-caps") {
      FSection->AppendToken(token, FNoBreak, Top()->GetTextTransform());
      return;
    }
    const std::wstring& text = token.GetText();
    const std::vector<int>& positions = token.Positions();
    // Read with the same index as text, so the conversion has to keep the length.
    std::wstring upper = WideToUpper(text);
    bool small = false;
    TokenObj piece;
    auto flush = [&] {
      if (piece.Count()) FSection->AppendToken(piece, FNoBreak, 0);
      piece.ClearToken();
    };
    for (size_t i = 0; i < text.size(); ++i) {
      wchar_t c = text[i];
      bool neutral = c == ' ' || (c >= '0' && c <= '9') || IsCharAlphaW(c) == FALSE;
      bool lower = upper[i] != c;
      // Example: in "Ab 1" the "A" goes in alone, a SMALL element opens at "b", and "B 1" follows
      // inside it, since the blank and the digit cause no change. The piece is flushed before the
      // stack changes so that it gets the style it was read under.
      if (!neutral && lower != small) {
        flush();
        if (lower) PushElement("small", std::string(), std::string(), std::string(), std::string(), nullptr);
        else PopElement("small");
        small = lower;
        StartFontRun();
      }
      piece.AppendCode(upper[i], i < positions.size() ? positions[i] : -1);
    }
    flush();
    if (small) {
      PopElement("small");
      StartFontRun();
    }
  }

  // Handles the tags that may occur in any block and leaves the next token current. The loops of
  // paragraphs, lists and items each have a test of their own for which of these tags they let
  // through.
  void ParseCommonTag() {
    int s = FSym;
    if (IsFontStyleTag(s) || IsSizeTag(s)) {
      // The section is opened before the element is pushed, so it starts with the surrounding
      // style and StartFontRun then begins the changed one.
      if (IsSizeTag(s) && !FSection) OpenSection();
      PushTag(TagNameOfSymbol(s));
      InlineBorder(true);
      StartFontRun();
      NextToken();
      return;
    }
    if (IsEndOf(s, IsFontStyleTag) || IsEndOf(s, IsSizeTag)) {
      PopElement(EndTagNameOfSymbol(s));
      StartFontRun();
      NextToken();
      return;
    }
    switch (s) {
    case tgBR: ParseBreak(); return;
    case tgH: ParseHeading(); return;
    case EndOf(tgH): NextToken(); return;
    case tgHR: ParseRule(); return;
    case tgPRE: ParsePreformatted(); return;
    case tgTABLE: ParseTable(); return;
    case tgMAP: ParseMap(); return;
    case tgSCRIPT: ParseScript(); NextToken(); return;
    case tgIMG: case tgPANEL: {
      if (!FSection) OpenSection();
      // The element is on the stack just long enough for style rules on IMG or PANEL to reach the
      // object; popping it also ends the box that InlineBorder began.
      PushTag(TagNameOfSymbol(s));
      InlineBorder(false);
      if (s == tgIMG) FSection->AppendImage(FAttributes.get(), FTagPos)->ApplyStyle(Top());
      else FSection->AppendPanel(FAttributes.get(), FTagPos);
      PopElement(TagNameOfSymbol(s));
      NextToken();
      return;
    }
    case tgA: ParseAnchor(); return;
    case EndOf(tgA): CloseLink(); NextToken(); return;
    case sySymbolText: {
      const std::wstring& t = FToken->GetText();
      if (FSection) AppendText(*FToken);
      else if (!t.empty() && t != L" ") {
        OpenSection();
        AppendText(*FToken);
      }
      NextToken();
      return;
    }
    case tgINPUT: case tgSELECT: case tgTEXTAREA: FormControl(s); NextToken(); return;
    case EndOf(tgTEXTAREA): NextToken(); return;
    case tgFONT: case tgBASEFONT: ParseFontTag(s, false); StartFontRun(); NextToken(); return;
    case EndOf(tgFONT): PopElement("font"); StartFontRun(); NextToken(); return;
    case tgPAGE:
      CloseSection();
      FCell->AddSection(std::make_unique<TPage>(FCell));
      NextToken();
      return;
    case tgNOBR: case EndOf(tgNOBR): FNoBreak = s == tgNOBR; NextToken(); return;
    case tgWBR:
      if (FSection && FNoBreak) FSection->AppendChar(' ', FTagPos, false);
      NextToken();
      return;
    default: NextToken(); return;
    }
  }

  // Adds an input, select or text area to the open section and to the current form, and reads the
  // content of the latter two. A file input becomes two controls, the field and its "browse"
  // button, both in the same font.
  void FormControl(int s) {
    if (!FSection) OpenSection();
    std::string tag = TagNameOfSymbol(s);
    PushTag(tag);
    std::string kind = tag;
    if (s == tgINPUT) {
      const TAttribute* type = FAttributes->Find(atTYPE);
      kind = type ? LowerCase(Trim(type->Value)) : "text";
    }
    // A control outside any form makes a form that the next controls join.
    if (!FCurrentForm) FCurrentForm = FDoc.FormList.Add(std::make_unique<ThtmlForm>(&FDoc, nullptr));
    TFormControlObj* control = FSection->AppendFormControl(FCurrentForm, kind, FAttributes.get(), FTagPos);
    // The control shows in its element's own font, not the text's around it.
    if (TProperties* props = Top()) control->Font = props->ElementFont();
    control->ApplyStyle(Top());
    if (kind == "file") {
      TFormControlObj* browse = FSection->AppendFormControl(FCurrentForm, "browse", FAttributes.get(), FTagPos);
      browse->Font = control->Font;
    }
    if (s == tgSELECT) ParseSelectOptions(*control);
    else if (s == tgTEXTAREA) ParseTextArea(*control);
    PopElement(tag);
  }

  // Ends the line by ending the section. Character 8 marks the break in the text; with CLEAR none
  // is added, and the attributes are passed to the new section instead. The new section has no
  // first-line indent, as the paragraph goes on. A section is open afterwards, so a second BR
  // gives an empty line.
  void ParseBreak() {
    if (FAttributes->Find(atCLEAR)) {
      CloseSection();
    } else {
      if (!FSection) OpenSection(false, FAttributes.get());
      FSection->AppendChar(8, FTagPos);
      CloseSection();
    }
    OpenSection(false, FAttributes.get());
    NextToken();
  }

  // Builds one block from a P and the text-level content after it, and stops at the first token
  // that is no paragraph content, so the end tag may be missing. The tag's data is taken out
  // before NextToken, which would overwrite the attributes.
  void ParseParagraph(const TSymbolSet& endSet) {
    CloseSection();
    SkipBlanks();
    auto take = [&](std::string& align, std::string& title, std::string& id, TProperties*& style, std::string& cls) {
      align = AlignFromAttribute(*FAttributes);
      title = FAttributes->GetTitle();
      id = FAttributes->GetID();
      style = FAttributes->GetStyle();
      cls = FAttributes->GetClass();
    };
    std::string align, title, id, cls;
    TProperties* style = nullptr;
    take(align, title, id, style, cls);
    // The style attribute's properties must survive the next tag's list.
    std::unique_ptr<TProperties> ownStyle;
    auto keepStyle = [&] {
      if (!style) return;
      auto copy = std::make_unique<TProperties>();
      copy->Props = style->Props;
      ownStyle = std::move(copy);
      style = ownStyle.get();
    };
    keepStyle();
    NextToken();
    // Runs of P tags with just blanks between them make a single paragraph with the attributes of
    // the last P. "<p align=right></p><p class=x>Text" gives one block of class x, with the
    // alignment of the first gone.
    while (FSym == tgP || FSym == EndOf(tgP)) {
      if (FSym == tgP) {
        take(align, title, id, style, cls);
        keepStyle();
      }
      SkipBlanks();
      NextToken();
    }
    PushElement("p", cls, id, std::string(), title, style);
    if (!align.empty()) Top()->SetFromAttribute(TPropValue::OfText(align), piTextAlign);
    TBlock* block = AddBlock(std::make_unique<TBlock>(&FDoc, Top(), FCell, FAttributes.get()));
    OpenSection();
    while (!endSet.Has(FSym) && FSym != syEndOfInput && IsParagraphContent(FSym)) {
      if (FSym == syUnknownTag) NextToken();
      else ParseCommonTag();
    }
    CloseSection();
    PopElement("p");
    LeaveBlock(block);
    if (FSym == EndOf(tgP)) NextToken();
  }

  // Lists, tables, headings, rules and PRE are not listed, and so each of them ends an open
  // paragraph.
  static bool IsParagraphContent(int s) {
    if (IsFontStyleTag(s) || IsSizeTag(s) || IsEndOf(s, IsFontStyleTag) || IsEndOf(s, IsSizeTag)) return true;
    switch (s) {
    case tgFONT: case EndOf(tgFONT): case tgBASEFONT: case tgNOBR: case EndOf(tgNOBR): case tgWBR: case tgBR:
    case tgIMG: case tgA: case EndOf(tgA): case sySymbolText: case syUnknownTag: case tgINPUT: case tgSELECT:
    case tgTEXTAREA: case EndOf(tgTEXTAREA): case tgMAP: case tgPAGE: case tgSCRIPT: case EndOf(tgSCRIPT):
    case tgPANEL:
      return true;
    default:
      return false;
    }
  }

  // The level must be saved first, as reading the next tag resets FHeadingLevel. All six levels
  // share one end symbol, so "<h1>Title</h2>" closes normally. A level outside 1 to 6 makes the
  // tag count for nothing.
  void ParseHeading() {
    int level = FHeadingLevel;
    if (level < 1 || level > 6) {
      NextToken();
      return;
    }
    CloseSection();
    std::string tag = "h" + std::to_string(level);
    PushTag(tag);
    SetAlignFromAttribute();
    SkipBlanks();
    NextToken();
    if (FSym == tgCENTER) {
      Top()->SetFromAttribute(TPropValue::OfText("center"), piTextAlign);
      NextToken();
    }
    TBlock* block = AddBlock(std::make_unique<TBlock>(&FDoc, Top(), FCell, FAttributes.get()));
    OpenSection(true, FAttributes.get());
    for (;;) {
      int s = FSym;
      if (s == tgP) ParseParagraph(TSymbolSet());
      else if (s == tgDIV) ParseBlockElement(tgDIV, TSymbolSet{EndOf(tgH)});
      else if (s == syUnknownTag) NextToken();
      else if (s == tgHR || (IsParagraphContent(s) && s != tgMAP && s != tgPAGE)) ParseCommonTag();
      else break;
    }
    CloseSection();
    PopElement(tag);
    LeaveBlock(block);
    if (FSym == EndOf(tgH)) NextToken();
  }

  // Line and block are both made while HR is on the stack, so both see its style. The block keeps
  // a plain pointer to the line, which stays valid because the block's own cell takes ownership of
  // it. FCell does not change, as a rule has no content.
  void ParseRule() {
    CloseSection();
    PushTag("hr");
    auto line = std::make_unique<THorzLine>(&FDoc, Top(), FCell, FAttributes.get());
    auto block = std::make_unique<THRBlock>(&FDoc, Top(), FCell, FAttributes.get());
    block->Line = line.get();
    block->Align = line->Align;
    THRBlock* raw = block.get();
    raw->SourcePos = FTagPos;
    FCell->AddSection(std::move(block));
    raw->MyCell->AddSection(std::move(line));
    PopElement("hr");
    NextToken();
  }

  // An anchor may be a link, a named target or both. A new HREF closes a link still open, since
  // links do not nest. A NAME is stored in upper case without a leading "#", so a lookup has to
  // use the same form.
  void ParseAnchor() {
    std::string pseudo;
    for (const auto& a : *FAttributes) {
      if (a->Code != atHREF) continue;
      if (FLinkOpen) CloseLink();
      FLinkOpen = true;
      const TAttribute* target = FAttributes->Find(atTARGET);
      FUrlTarget.SetLink(a->Value, target ? target->Value : std::string());
      const TAttribute* tab = FAttributes->Find(atTABINDEX);
      if (tab) FUrlTarget.TabIndex = tab->NumericValue;
      pseudo = "link";
      break;
    }
    PushTag("a", pseudo);
    InlineBorder(true);
    if (FSection) StartFontRun();
    else OpenSection();
    const TAttribute* name = FAttributes->Find(atNAME);
    if (name) {
      std::string n = UpperCase(name->Value);
      if (!n.empty() && n[0] == '#') n.erase(0, 1);
      FDoc.IDNameList.AddChPos(n, FSourcePos);
      FSection->AnchorName = true;
    }
    if (!pseudo.empty()) FSection->SetLinkRun(true, Top(), FUrlTarget);
    NextToken();
  }

  // The element is popped before the run ends because SetLinkRun takes Top() as the style of the
  // text after the link. Without an open link this still closes an A that has just a NAME.
  void CloseLink() {
    if (FLinkOpen) {
      FUrlTarget.ClearLink();
      FLinkOpen = false;
    }
    PopElement("a");
    if (FSection) FSection->SetLinkRun(false, Top(), FUrlTarget);
  }

  void ParseBodyTag() {
    // BODY counts once, and just while the body block is still empty and current; a later or
    // nested one is passed over. The block from BeginParse cannot be restyled, so it is replaced.
    if (!FBodySeen && !FBody->MyCell->Sections.Count() && FTableLevel == 0 && FCell == FBody->MyCell.get()) {
      FBodySeen = true;
      FDoc.ForgetControls();
      // The section opened by BeginParse points into the cell of the block about to be replaced,
      // so it has to go first.
      DiscardSection();
      PushTag("body");
      int marginHeight = FDoc.DefMarginHeight, marginWidth = FDoc.DefMarginWidth;
      TProperties* p = Top();
      for (const auto& a : *FAttributes) {
        TColor c = 0;
        switch (a->Code) {
        case atTEXT:
          if (ParseColor(a->Value, false, c)) p->SetFromAttribute(TPropValue::OfInt(c | PaletteBit), piColor);
          break;
        case atBGCOLOR:
          if (ParseColor(a->Value, false, c)) p->SetFromAttribute(TPropValue::OfInt(c | PaletteBit), piBackgroundColor);
          break;
        case atBACKGROUND:
          p->SetFromAttribute(TPropValue::OfText("url(" + a->Value + ")"), piBackgroundImage);
          break;
        case atLINK: case atVLINK: case atOLINK:
          if (ParseColor(a->Value, false, c)) {
            // OLINK is treated as the colour under the mouse, and giving it turns hover
            // highlighting on for the document.
            FDoc.StyleSheet.SetPseudoLinkColor(a->Code == atLINK ? "link" : a->Code == atVLINK ? "visited" : "hover",
                                               c | PaletteBit);
            if (a->Code == atOLINK) FDoc.HoverHighlight = true;
          }
          break;
        // Margins start from the document's defaults and are limited to 0..200 pixels, whether
        // given by the WIDTH/HEIGHT or the LEFT/TOP attribute.
        case atMARGINWIDTH: case atLEFTMARGIN: marginWidth = std::clamp(a->NumericValue, 0, 200); break;
        case atMARGINHEIGHT: case atTOPMARGIN: marginHeight = std::clamp(a->NumericValue, 0, 200); break;
        case atBGPROPERTIES:
          if (SameText(a->Value, "fixed")) p->SetFromAttribute(TPropValue::OfText("fixed"), piBackgroundAttachment);
          break;
        default: break;
        }
      }
      p->SetFromAttribute(TPropValue::OfInt(marginWidth), piMarginLeft);
      p->SetFromAttribute(TPropValue::OfInt(marginWidth), piMarginRight);
      p->SetFromAttribute(TPropValue::OfInt(marginHeight), piMarginTop);
      p->SetFromAttribute(TPropValue::OfInt(marginHeight), piMarginBottom);
      // The owner is remembered before the old body is taken out. FBody and FCell pointed into
      // that old block and are both set again right after the new one is made.
      TCellBasic* owner = FBody->OwnerCell;
      owner->ExtractSection(FBody);
      auto body = std::make_unique<TBodyBlock>(&FDoc, Top(), owner, FAttributes.get());
      FBody = body.get();
      // The page's picture is the document's, tiled behind everything.
      FBody->Background.reset();
      owner->AddSection(std::move(body));
      FCell = FBody->MyCell.get();
      std::string image;
      if (Top()->GetBackgroundImage(image)) {
        BackgroundPosition pos;
        GetBackgroundPosition(*Top(), Top()->EmPixels, Top()->ExPixels, pos);
        FDoc.SetBackgroundImage(image, pos);
      }
      TColor bg = Top()->GetBackgroundColor();
      if (bg != clNone) FDoc.SetBackground(bg);
      TUrlTarget none;
      FSection = std::make_unique<TSection>(&FDoc, FCell, Top(), nullptr, none, true);
      FSection->JustifyGiven = TextAlignGiven();
    }
    NextToken();
  }

  // Callers then pass over the tag and open no block, so content beyond the limit still shows, as
  // part of the block around it.
  bool TooDeep() const { return FDepth >= MaxBlockNesting; }

  void ParseBlockElement(int s, const TSymbolSet& endSet) {
    if (TooDeep()) {
      NextToken();
      return;
    }
    if (s == tgADDRESS || s == tgBLOCKQUOTE) {
      CloseSection();
      // ADDRESS and BLOCKQUOTE are read as lists without items. Either end tag closes either of
      // them.
      ParseList(s, endSet.Plus({EndOf(tgADDRESS), EndOf(tgBLOCKQUOTE)}));
      if (FSym == EndOf(tgADDRESS) || FSym == EndOf(tgBLOCKQUOTE)) NextToken();
      return;
    }
    if (s == tgCENTER) {
      CloseSection();
      PushElement("center", "", "", "", "", nullptr);
      NextToken();
      ParseBody(endSet.Plus({EndOf(tgCENTER)}));
      CloseSection();
      PopElement("center");
      if (FSym == EndOf(tgCENTER)) NextToken();
      return;
    }
    if (s == tgFORM) {
      // Forms do not nest. A FORM inside a form ends the first one, and the loop starts the next
      // on the same level. FCurrentForm is cleared just by an end tag, so controls after an
      // unclosed form still join it.
      while (FSym == tgFORM) {
        CloseSection();
        PushTag("form");
        TBlock* block = AddBlock(std::make_unique<TBlock>(&FDoc, Top(), FCell, FAttributes.get()));
        FCurrentForm = FDoc.FormList.Add(std::make_unique<ThtmlForm>(&FDoc, FAttributes.get()));
        NextToken();
        ParseBody(endSet.Plus({tgFORM, EndOf(tgFORM)}));
        CloseSection();
        PopElement("form");
        if (block->MyCell->DropLastBottomMargin()) block->SetParagraphBottom();
        LeaveBlock(block);
        if (FSym == EndOf(tgFORM)) {
          FCurrentForm = nullptr;
          NextToken();
        }
      }
      return;
    }
    // DIV
    CloseSection();
    PushTag("div");
    SetAlignFromAttribute();
    TBlock* block = AddBlock(std::make_unique<TBlock>(&FDoc, Top(), FCell, FAttributes.get()));
    OpenSection();
    NextToken();
    ParseBody(endSet.Plus({EndOf(tgDIV)}));
    CloseSection();
    PopElement("div");
    if (block->MyCell->DropLastBottomMargin()) block->SetParagraphBottom();
    LeaveBlock(block);
    // Text after the DIV goes into a section of its own in the outer cell, with the style restored
    // by PopElement.
    OpenSection();
    if (FSym == EndOf(tgDIV)) NextToken();
  }

  void ParseFontTag(int s, bool inPre) {
    int size = 0;
    bool hasColor = false;
    TColor colour = 0;
    std::string face;
    int charset = -1;
    for (const auto& a : *FAttributes) {
      switch (a->Code) {
      case atSIZE: {
        int v = a->NumericValue;
        // A signed size is relative to the base size: with the base 3, "+1" gives 4 and "-1" gives
        // 2. The result is held in 1..7. BASEFONT also becomes the base for the relative sizes
        // after it.
        if (a->Value.size() > 1 && (a->Value[0] == '+' || a->Value[0] == '-')) v += FBaseFontSize;
        size = std::clamp(v, 1, 7);
        if (s == tgBASEFONT) FBaseFontSize = size;
        break;
      }
      case atCOLOR: hasColor = ParseColor(a->Value, false, colour); break;
      case atFACE: if (s == tgFONT && !a->Value.empty()) face = a->Value; break;
      case atCHARSET: {
        int code = 0;
        if (LookupCharsetName(a->Value, code)) charset = CharsetCode(code);
        break;
      }
      default: break;
      }
    }
    PushTag("font");
    InlineBorder(true);
    TProperties* p = Top();
    if (hasColor) p->SetFromAttribute(TPropValue::OfInt(colour | PaletteBit), piColor);
    if (size) p->SetFromAttribute(TPropValue::OfFloat(FontSizeTableEntry(size, inPre)), piFontSize);
    if (!face.empty()) {
      // FACE may list several families; when none of them is installed the inherited family stays.
      std::string family = FirstInstalledFamily(face);
      if (!family.empty()) p->SetFromAttribute(TPropValue::OfText(family), piFontFamily);
    }
    if (charset >= 0) p->SetCharSet(static_cast<uint8_t>(charset));
  }

  // The EUC-JP marker converts the rest of the page once.
  int CharsetCode(int code) {
    if (code != 30) return code;
    if (!FJapanese) {
      // The current character was read already: the conversion starts at it.
      size_t from = FPos > 0 && !FInInserted ? FPos - 1 : FPos;
      std::vector<size_t> shortened;
      // The right side is complete before FOwnText is assigned, so this works even where FText is
      // a view of FOwnText. FText must be set again directly after.
      FOwnText = std::string(FText.substr(0, from)) + EucToShiftJis(FText.substr(from), &shortened);
      FText = FOwnText;
      // Each character after a half-width katakana one stands a byte further
      // on in the page than in the converted text.
      FShortened.clear();
      for (size_t at : shortened) FShortened.push_back(from + at);
      FNextShortened = 0;
      // The character read already may be one of them.
      if (from < FPos && !FShortened.empty() && FShortened[0] == from) {
        FPendingShift = 1;
        FNextShortened = 1;
      }
      if (from < FPos && from < FText.size()) {
        // The character in hand was read in the old encoding and is replaced by its converted
        // byte.
        FCh = FText[from];
        FUpper = (FCh >= 'a' && FCh <= 'z') ? static_cast<char>(FCh - 32) : FCh;
      }
      FJapanese = true;
    }
    return 128;
  }

  // Collects text tokens up to the first other tag. The end tag is not consumed here; the caller's
  // loop passes it over.
  void ReadTitle() {
    FDoc.ParsedTitle.clear();
    NextToken();
    while (FSym == sySymbolText) {
      FDoc.ParsedTitle += WideToBytes(0, FToken->GetText());
      NextToken();
    }
  }

  void ReadBase() {
    if (const TAttribute* a = FAttributes->Find(atHREF)) FDoc.ParsedBase = a->Value;
    if (const TAttribute* a = FAttributes->Find(atTARGET)) FDoc.ParsedBaseTarget = a->Value;
    NextToken();
  }

  std::string AttrValue(int code) const {
    const TAttribute* a = FAttributes->Find(code);
    return a ? a->Value : std::string();
  }

  void ReadMeta() {
    std::string httpEq = AttrValue(atHTTPEQUIV), name = AttrValue(atNAME), content = AttrValue(atCONTENT);
    // The names in the charset table are tried first and UTF-8 only if none occurs. This happens
    // before NextToken, so the text after the tag is already decoded in the new code page.
    if (SameText(httpEq, "content-type")) {
      int code = 0;
      if (LookupCharsetName(content, code)) Top()->SetCharSet(static_cast<uint8_t>(CharsetCode(code)));
      else if (LowerCase(content).find("utf-8") != std::string::npos) Top()->SetUTF8();
    }
    if (FEvents.OnMeta) FEvents.OnMeta(httpEq, name, content);
    NextToken();
  }

  // Loads a linked style sheet, from the host's stream if it supplies one, otherwise from a file,
  // and reports every LINK to OnLink, whether or not it was a sheet.
  void ReadLinkElement() {
    std::string href = AttrValue(atHREF), rel = AttrValue(atREL), rev = AttrValue(atREV);
    if (SameText(rel, "stylesheet") && !href.empty()) {
      try {
        std::string sheet, base;
        bool got = FEvents.OnStreamRequest && FEvents.OnStreamRequest(href, sheet);
        if (!got) {
          std::string file = FEvents.ExpandLinkName ? FEvents.ExpandLinkName(href) : href;
          // The base is the file's folder with its slash: "css/main.css" gives "css/". A sheet
          // from a stream has an empty base.
          size_t slash = file.find_last_of("\\/");
          base = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
          TFileStream in(file, fmOpenRead | fmShareDenyWrite);
          sheet.resize(static_cast<size_t>(in.Size()));
          if (!sheet.empty()) in.ReadBuffer(sheet.data(), static_cast<int64_t>(sheet.size()));
          href = file; // the host hears the name the sheet was read from
        }
        if (!sheet.empty()) {
          TStringCssSource source(sheet);
          char current = ' ';
          ParseStyleSheet(FDoc.StyleSheet, current, source, base);
        }
      } catch (const Exception&) {
        // A sheet that cannot be read is skipped.
      }
    }
    if (FEvents.OnLink) FEvents.OnLink(rel, rev, href);
    NextToken();
  }

  void ReadSound() {
    const TAttribute* src = FAttributes->Find(atSRC);
    if (FEvents.OnSoundRequest && src) {
      const TAttribute* loop = FAttributes->Find(atLOOP);
      FEvents.OnSoundRequest(src->Value, loop ? loop->NumericValue : 1);
    }
    NextToken();
  }

  // The CSS parser draws on the page through ReadChar, so "<!--" around the rules reaches it as
  // text. FCh follows along, and FUpper has to agree with it before NextToken tests both.
  void ReadStyle() {
    TStyleSource source(*this);
    char current = FCh;
    ParseStyleSheet(FDoc.StyleSheet, current, source, std::string());
    FUpper = current;
    if (FCh >= 'a' && FCh <= 'z') FUpper = static_cast<char>(FCh - 32);
    else FUpper = FCh;
    NextToken();
  }

  // ======== Lists ========

  void ParseList(int s, const TSymbolSet& endSet) {
    if (TooDeep()) {
      // Too deep: the caller passes over the list's tag and its content is
      // read as part of the parent.
      return;
    }
    ++FDepth;
    int number = 1;
    char listType = '1';
    bool plain = false;
    if (s == tgOL) {
      const TAttribute* start = FAttributes->Find(atSTART);
      // Items count up from START, and VALUE sets a new count. With START=5 and VALUE=10 on the
      // second item, the numbers are 5, 10 and 11.
      if (start && start->NumericValue >= 0) number = start->NumericValue;
      const TAttribute* type = FAttributes->Find(atTYPE);
      if (type && !type->Value.empty()) listType = type->Value[0];
    } else if (s == tgUL) {
      const TAttribute* type = FAttributes->Find(atTYPE);
      plain = FAttributes->Find(atPLAIN) ||
              (type && (LowerCase(type->Value) == "none" || LowerCase(type->Value) == "plain"));
    }
    CloseSection();
    std::string tag = TagNameOfSymbol(s);
    PushTag(tag);
    auto blockPtr = std::make_unique<TBlock>(&FDoc, Top(), FCell, FAttributes.get());
    blockPtr->MarkerGutter = s == tgOL || s == tgUL || s == tgDIR || s == tgMENU;
    TBlock* block = AddBlock(std::move(blockPtr));
    NextToken();
    static const TSymbolSet emptyEnds = {EndOf(tgOL), EndOf(tgUL), EndOf(tgDIR), EndOf(tgMENU), EndOf(tgDL),
                                         EndOf(tgBLOCKQUOTE)};
    // A list closed at once leaves its block empty. The end tag stays current here too, so callers
    // need not tell this case apart.
    if (emptyEnds.Has(FSym)) {
      PopElement(EndTagNameOfSymbol(FSym));
      LeaveBlock(block);
      --FDepth;
      return;
    }
    bool counted = s == tgOL || s == tgUL || s == tgDIR || s == tgMENU;
    if (counted) ++FListLevel;
    int ownEnd = EndSymbolOf(s);
    for (;;) {
      int t = FSym;
      if (endSet.Has(t)) break;
      if (t == tgP) ParseParagraph(endSet);
      else if (t == tgOL || t == tgUL || t == tgDIR || t == tgMENU || t == tgDL) {
        // No test is needed before NextToken in the case of a list beyond the depth limit either:
        // ParseList returned without moving, and this passes its start tag.
        ParseList(t, endSet);
        NextToken();
      } else if (t == tgLI || t == tgDD || t == tgDT) {
        if (t == tgLI) {
          const TAttribute* value = FAttributes->Find(atVALUE);
          if (value && value->NumericValue != 0) number = value->NumericValue;
        }
        ParseListItem(s, t, number, endSet, plain, listType);
        ++number;
      } else if (t == tgADDRESS || t == tgBLOCKQUOTE) ParseBlockElement(t, endSet);
      else if (t == tgCENTER || t == tgFORM || t == tgDIV) ParseBlockElement(t, endSet.Plus(ItemBreakSet));
      else if (IsListCommon(t)) ParseCommonTag();
      else NextToken();
      // Tested after each step and not at the top, because the cases above may already have
      // stopped on the list's own end tag.
      if (FSym == syEndOfInput || FSym == ownEnd) break;
    }
    if (counted) --FListLevel;
    CloseSection();
    if (block->MyCell->DropLastBottomMargin()) block->SetParagraphBottom();
    PopElement(tag);
    LeaveBlock(block);
    --FDepth;
  }

  static bool IsListCommon(int s) {
    if (IsFontStyleTag(s) || IsSizeTag(s) || IsEndOf(s, IsFontStyleTag) || IsEndOf(s, IsSizeTag)) return true;
    switch (s) {
    case tgFONT: case EndOf(tgFONT): case tgBASEFONT: case tgBR: case tgH: case EndOf(tgH): case tgHR: case tgPRE:
    case tgIMG: case tgA: case EndOf(tgA): case sySymbolText: case tgTABLE: case tgINPUT: case tgSELECT:
    case tgTEXTAREA: case EndOf(tgTEXTAREA): case tgMAP: case tgPAGE: case tgSCRIPT: case tgPANEL: case tgNOBR:
    case EndOf(tgNOBR): case tgWBR:
      return true;
    default:
      return false;
    }
  }

  // Reads one LI, DD or DT and ends at the first token that cannot belong to it, such as the next
  // item or the list's end, which stays current. Missing end tags are therefore no matter.
  void ParseListItem(int listSymbol, int itemSymbol, int number, const TSymbolSet& endSet, bool plain, char listType) {
    if (TooDeep()) {
      NextToken();
      return;
    }
    ++FDepth;
    CloseSection();
    std::string tag = TagNameOfSymbol(itemSymbol);
    PushTag(tag);
    TBlock* block = AddBlock(std::make_unique<TBlockLI>(&FDoc, Top(), FCell, listSymbol, plain, listType, number,
                                                        FListLevel, FAttributes.get()));
    OpenSection();
    SkipBlanks();
    NextToken();
    bool inList = listSymbol == tgOL || listSymbol == tgUL || listSymbol == tgDIR || listSymbol == tgMENU ||
                  listSymbol == tgDL;
    for (;;) {
      int t = FSym;
      if (t == tgP) {
        // Within a real list a P belongs to the item. For a stray item, or one in a BLOCKQUOTE, it
        // ends the item and is left to the caller.
        if (!inList) break;
        ParseParagraph(TSymbolSet());
      } else if (t == tgTABLE) {
        ParseTable();
      } else if (t == tgOL || t == tgUL || t == tgDIR || t == tgMENU || t == tgDL) {
        ParseList(t, endSet);
        block->MyCell->DropLastBottomMargin();
        NextToken();
      } else if (t == tgADDRESS || t == tgBLOCKQUOTE || t == tgCENTER || t == tgFORM || t == tgDIV) {
        ParseBlockElement(t, endSet);
      } else if (t == syUnknownTag) {
        // The end tags of items need no symbol of their own here: unknown tags are just passed
        // over.
        NextToken();
      } else if (t != tgHR && t != EndOf(tgH) && t != tgPRE && IsListCommon(t)) {
        ParseCommonTag();
      } else if (t == EndOf(tgSCRIPT)) {
        ParseCommonTag();
      } else {
        break;
      }
    }
    CloseSection();
    block->MyCell->DropLastBottomMargin();
    PopElement(tag);
    LeaveBlock(block);
    --FDepth;
  }

  // ======== Tables ========

  struct TCellManager {
    std::vector<std::string> Grid;
    // The first free column of the row, or -1 for a full row or one that was skipped. A row
    // directly after the last is made here, all free.
    int FindColNum(int row, size_t width) {
      if (row < 0) return -1;
      if (row == static_cast<int>(Grid.size())) Grid.push_back(std::string(width, 'o'));
      if (row >= static_cast<int>(Grid.size())) return -1;
      size_t p = Grid[static_cast<size_t>(row)].find('o');
      return p == std::string::npos ? -1 : static_cast<int>(p);
    }
    // Marks the columns a cell covers in all rows it spans. In a table of three columns, a cell
    // with ROWSPAN 2 makes rows 0 and 1 "xoo", and the first cell of row 1 lands in column 1. A
    // COLSPAN beyond the free columns is cut: 5 with two columns free becomes 2.
    void AddCell(int row, TCellObj& cell, size_t width) {
      // Rows beyond the bound of spans are not made.
      while (static_cast<int>(Grid.size()) < row + cell.RowSpan) Grid.push_back(std::string(width, 'o'));
      size_t first = Grid[static_cast<size_t>(row)].find('o');
      if (first == std::string::npos) return;
      for (int r = row; r < row + cell.RowSpan; ++r) {
        std::string& line = Grid[static_cast<size_t>(r)];
        int taken = 0;
        for (size_t c = first; c < line.size() && taken < cell.ColSpan && line[c] == 'o'; ++c, ++taken) line[c] = 'x';
        if (taken < cell.ColSpan) cell.ColSpan = std::max(1, taken);
      }
    }
  };

  // Builds a table, with its rows, cells and caption, and adds it to the outer cell at the very
  // end. Missing TR and end tags are made good: a new cell or row closes the one before. Ten
  // nested tables are the limit.
  void ParseTable() {
    if (FTableLevel >= 10 || TooDeep()) {
      NextToken();
      return;
    }
    ++FTableLevel;
    ++FDepth;
    if (FLinkOpen) CloseLink();
    CloseSection();
    TCellBasic* outer = FCell;
    bool savedNoBreak = FNoBreak;
    int savedListLevel = FListLevel;
    // From here to the end FCell is set just while a cell, the caption or stray content is read.
    // The outer values of FCell, FNoBreak and FListLevel are restored once the table is done.
    FCell = nullptr;
    std::unique_ptr<TBlock> captionBlock;
    bool captionOnTop = true;
    // Read before TABLE is pushed, since it is the alignment around the table that places it.
    const std::string_view align = Top()->TextValue(piTextAlign);
    int justify = align == "center" ? AMiddle : align == "right" ? ARight : ANone;
    PushTag("table");
    int tableBase = FStack.Top();
    auto table = std::make_unique<ThtmlTable>(&FDoc, nullptr, FAttributes.get(), Top());
    ThtmlTable* tbl = table.get();
    auto tableBlock = std::make_unique<TTableBlock>(&FDoc, Top(), outer, tbl, FAttributes.get());
    tableBlock->SourcePos = FTagPos;
    if (tableBlock->Justify != AMiddle && tableBlock->FloatKind != ALeft && tableBlock->FloatKind != ARight)
      tableBlock->Justify = justify;
    tbl->OwnerCell = tableBlock->MyCell.get();
    tableBlock->MyCell->AddSection(std::move(table));
    auto wrapper = std::make_unique<TTableAndCaptionBlock>(&FDoc, Top(), outer, tableBlock.get());
    std::unique_ptr<TCellManager> manager;
    bool columnsAllowed = true;
    std::unique_ptr<TCellList> row;
    TCellObj* openCell = nullptr;
    int rowVAlign = AMiddle;
    int rowBase = FStack.Top();
    NextToken();

    // Must run before the row is added to the table: Rows.Count() is still the index of the open
    // row, which the manager needs. Calling it with no cell open does nothing.
    auto closeCell = [&] {
      if (!FCell) return;
      CloseSection();
      if (openCell && FCell == openCell->Cell.get()) {
        openCell->Cell->DropLastBottomMargin();
        if (manager) manager->AddCell(tbl->Rows.Count(), *openCell, tbl->ColumnInfo.size());
      }
      openCell = nullptr;
      FCell = nullptr;
    };
    // Drops elements that were left open in a cell or row, so that an unclosed B does not run on
    // into the next cell.
    auto popAbove = [&](int base) {
      while (FStack.Top() > base) PopTopEntry();
    };

    // The table and its caption join the outer cell; also when the parse
    // ends inside the table, so that what was built stays and no cell the
    // parse still points at is freed.
    auto attach = [&] {
      if (captionBlock) {
        // Index of the table among the wrapper's two sections: second when the caption stands
        // above it.
        wrapper->TableIndex = captionOnTop ? 1 : 0;
        wrapper->SetCaption(captionBlock.get());
        captionBlock->OwnerCell = wrapper->MyCell.get();
        tableBlock->OwnerCell = wrapper->MyCell.get();
        if (captionOnTop) {
          wrapper->MyCell->AddSection(std::move(captionBlock));
          wrapper->MyCell->AddSection(std::move(tableBlock));
        } else {
          wrapper->MyCell->AddSection(std::move(tableBlock));
          wrapper->MyCell->AddSection(std::move(captionBlock));
        }
        outer->AddSection(std::move(wrapper));
      } else {
        if (!tbl->ID.empty()) FDoc.IDNameList.AddObject(tbl->ID, tableBlock.get());
        outer->AddSection(std::move(tableBlock));
      }
    };
    try {
      while (FSym != EndOf(tgTABLE) && FSym != EndOf(tgCAPTION) && FSym != syEndOfInput) {
        int s = FSym;
        if (s == tgTD || s == tgTH) {
          columnsAllowed = false;
          if (FLinkOpen) CloseLink();
          FListLevel = 0;
          if (row) {
            closeCell();
            // The row's own TR entry sits at rowBase + 1 and is kept; the previous cell and all
            // that it left open above it go.
            popAbove(rowBase + 1);
          } else {
            rowVAlign = AMiddle;
            rowBase = FStack.Top();
            // A cell without a TR starts a row of its own, with a plain TR element so that style
            // rules for rows still apply.
            PushElement("tr", "", "", "", "", nullptr);
            row = std::make_unique<TCellList>(nullptr, Top());
          }
          PushTag(s == tgTH ? "th" : "td");
          int vAlign = CellVerticalAlign(rowVAlign);
          if (manager) {
            // Finding the column relies on closeCell having entered the cells before this one. The
            // column's alignment is set first and the cell's own ALIGN after it.
            int col = manager->FindColNum(tbl->Rows.Count(), tbl->ColumnInfo.size());
            if (col >= 0 && col < static_cast<int>(tbl->ColumnInfo.size())) {
              const auto& info = tbl->ColumnInfo[static_cast<size_t>(col)];
              if (!info.Align.empty()) Top()->SetFromAttribute(TPropValue::OfText(info.Align), piTextAlign);
              if (info.VAlign != 0) vAlign = info.VAlign;
            }
          }
          SetAlignFromAttribute();
          // Neither the column nor the cell nor a style gave an alignment, so the usual one
          // applies: centred for TH, left for TD.
          if (Top()->TextValue(piTextAlign) == "none")
            Top()->Props[piTextAlign] = TPropValue::OfText(s == tgTH ? "center" : "left");
          openCell = row->Cells.Add(std::make_unique<TCellObj>(&FDoc, vAlign, FAttributes.get(), Top()));
          openCell->Cell->OwnerBlock = tableBlock.get();
          openCell->TakeRowBackground(*row);
          FCell = openCell->Cell.get();
          // NOWRAP is ignored in a cell with a width in pixels, so its text wraps within that
          // width.
          FNoBreak = FAttributes->Find(atNOWRAP) && !(openCell->SpecWidth > 0 && !openCell->WidthIsPercent);
          SkipBlanks();
          NextToken();
          ParseBody(CellEndSet);
        } else if (s == EndOf(tgTD) || s == EndOf(tgTH)) {
          closeCell();
          NextToken();
        } else if (s == tgTR) {
          if (FLinkOpen) CloseLink();
          if (row) {
            closeCell();
            tbl->Rows.Add(std::move(row));
            popAbove(rowBase);
          }
          rowBase = FStack.Top();
          PushTag("tr");
          SetAlignFromAttribute();
          row = std::make_unique<TCellList>(FAttributes.get(), Top());
          rowVAlign = CellVerticalAlign(AMiddle);
          row->VAlign = rowVAlign;
          NextToken();
        } else if (s == EndOf(tgTR)) {
          if (FLinkOpen) CloseLink();
          if (row) {
            closeCell();
            tbl->Rows.Add(std::move(row));
            popAbove(rowBase);
          }
          NextToken();
        } else if (s == tgCAPTION) {
          if (FLinkOpen) CloseLink();
          FNoBreak = false;
          closeCell();
          if (const TAttribute* a = FAttributes->Find(atALIGN)) captionOnTop = LowerCase(a->Value) != "bottom";
          PushTag("caption");
          if (!captionBlock) captionBlock = std::make_unique<TBlock>(&FDoc, Top(), outer, FAttributes.get());
          FCell = captionBlock->MyCell.get();
          NextToken();
          ParseBody(CellEndSet);
          CloseSection();
          PopElement("caption");
          FCell = nullptr;
          if (FSym == EndOf(tgCAPTION)) NextToken();
        } else if (s == tgCOL || s == tgCOLGROUP) {
          ParseColumns(*tbl, columnsAllowed);
          if (!manager && !tbl->ColumnInfo.empty()) {
            manager = std::make_unique<TCellManager>();
          }
        } else if ((s == sySymbolText && FToken->GetText() == L" ") || s == syUnknownTag) {
          NextToken();
        } else {
          TCellBasic* saved = FCell;
          // Content between the table's tags goes into the outer cell. As the table itself is
          // added at the end, this content comes out above it. Each symbol that would stop
          // ParseBody at once has its own branch above, so the loop moves on.
          FCell = outer;
          ParseBody(CellEndSet);
          CloseSection();
          FCell = saved;
        }
      }
    } catch (...) {
      // FCell may still point into the open cell, and ParseHtml will add the last text there. The
      // unfinished row therefore has to join the table, and the table the document, before the
      // exception goes on.
      if (row) tbl->Rows.Add(std::move(row));
      attach();
      throw;
    }
    if (FLinkOpen) CloseLink();
    closeCell();
    if (row) {
      tbl->Rows.Add(std::move(row));
      popAbove(rowBase);
    }
    FCell = outer;
    attach();
    popAbove(tableBase);
    PopElement("table");
    FNoBreak = savedNoBreak;
    FListLevel = savedListLevel;
    --FTableLevel;
    --FDepth;
    NextToken();
  }

  int CellVerticalAlign(int def) const {
    const TAttribute* a = FAttributes->Find(atVALIGN);
    if (!a) return def;
    std::string v = LowerCase(a->Value);
    if (v == "top" || v == "baseline") return ATop;
    if (v == "middle") return AMiddle;
    if (v == "bottom") return ABottom;
    return def;
  }

  // Overwrites just the values whose attribute is present, so ParseColumns can pass the group's
  // values in as defaults for a COL.
  void ReadColumnAttributes(int& width, bool& percent, int& vAlign, int& span, std::string& align) {
    for (const auto& a : *FAttributes) {
      if (a->Code == atALIGN) {
        int al = AlignmentFromName(LowerCase(a->Value));
        if (al == AMiddle || al == ALeft || al == ARight || al == AJustify) align = LowerCase(a->Value);
      } else if (a->Code == atVALIGN) {
        int al = AlignmentFromName(LowerCase(a->Value));
        if (al >= ATop && al <= ABottom) vAlign = al;
      } else if (a->Code == atWIDTH) {
        if (a->Value.find('%') != std::string::npos) {
          percent = true;
          // Percentages are kept in tenths: 25% becomes 250. One outside 1 to 100 leaves the width
          // as it was.
          if (a->NumericValue >= 1 && a->NumericValue <= 100) width = a->NumericValue * 10;
        } else {
          width = a->NumericValue;
        }
      } else if (a->Code == atSPAN) {
        span = std::max(1, a->NumericValue);
      }
    }
  }

  // Takes a COLGROUP and the COL tags after it. After the first cell, allowed is false, and the
  // tags are read but add no columns.
  void ParseColumns(ThtmlTable& table, bool allowed) {
    int gWidth = 0, gVAlign = 0, gSpan = 1;
    bool gPercent = false;
    std::string gAlign;
    if (FSym == tgCOLGROUP) {
      if (allowed) ReadColumnAttributes(gWidth, gPercent, gVAlign, gSpan, gAlign);
      SkipBlanks();
      NextToken();
    }
    while (FSym == tgCOL) {
      if (allowed) {
        int width = gWidth, vAlign = gVAlign, span = 1;
        bool percent = gPercent;
        std::string align = gAlign;
        ReadColumnAttributes(width, percent, vAlign, span, align);
        // The bound keeps a huge SPAN from making columns without end.
        for (int i = 0; i < std::min(span, 100); ++i) table.AddColumnInfo(width, percent, align, vAlign);
      }
      SkipBlanks();
      NextToken();
    }
    if (FSym == EndOf(tgCOLGROUP)) NextToken();
  }

  // ======== PRE, form content, maps, scripts ========

  void ParsePreformatted() {
    CloseSection();
    PushTag("pre");
    int preIndex = FStack.Top();
    TBlock* preBlock = AddBlock(std::make_unique<TBlock>(&FDoc, Top(), FCell, FAttributes.get()));
    auto openPre = [&](bool indent) {
      FSection = std::make_unique<TPreFormated>(&FDoc, FCell, Top(), nullptr, FUrlTarget, indent);
      FSection->SourcePos = FSourcePos;
    };
    openPre(true);
    TokenObj token;
    bool inParagraph = false, inForm = false;
    TBlock* pBlock = nullptr;
    TBlock* formBlock = nullptr;
    auto takeToken = [&] {
      if (FSection && token.Count()) AppendText(token);
      token.ClearToken();
    };
    auto newLine = [&] {
      takeToken();
      CloseSection();
      openPre(false);
    };
    // Leaves no section open, so callers open the next one. An empty last line is discarded, not
    // closed, so it adds no blank line below the paragraph.
    auto endParagraph = [&] {
      takeToken();
      if (FSection && FSection->Buff.empty()) DiscardSection();
      else CloseSection();
      PopElement("p");
      if (pBlock) LeaveBlock(pBlock);
      inParagraph = false;
    };
    auto endForm = [&] {
      FCurrentForm = nullptr;
      takeToken();
      CloseSection();
      PopElement("form");
      if (formBlock) LeaveBlock(formBlock);
      inForm = false;
    };
    // A line end directly after the tag is skipped, as the tag has already begun a new line.
    auto skipCrAfterTag = [&] {
      if (FCh == '\r') NextChar();
    };
    for (;;) {
      if (FCh == 0) break;
      if (FCh == '\r') {
        newLine();
        NextChar();
        continue;
      }
      if (FUpper == '<') {
        // NextToken leaves FCh behind the tag, and the loop goes on from that character. Tag
        // branches therefore need no further NextToken.
        NextToken();
        int s = FSym;
        bool done = false;
        if (s == tgP) {
          if (inParagraph) endParagraph();
          else {
            takeToken();
            if (FSection && FSection->Buff.empty()) DiscardSection();
            else CloseSection();
          }
          skipCrAfterTag();
          PushTag("p");
          pBlock = AddBlock(std::make_unique<TBlock>(&FDoc, Top(), FCell, FAttributes.get()));
          openPre(true);
          inParagraph = true;
        } else if (s == EndOf(tgP)) {
          if (inParagraph) {
            endParagraph();
            openPre(true);
          }
        } else if (IsPreInline(s) || IsEndOf(s, IsPreInline)) {
          takeToken();
          if (IsEndSymbol(s)) PopElement(EndTagNameOfSymbol(s));
          else {
            PushTag(TagNameOfSymbol(s));
            InlineBorder(true);
          }
          if (FSection) FSection->StartFontRun(Top());
        } else if (s == tgBR) {
          newLine();
          skipCrAfterTag();
        } else if (s == EndOf(tgPRE) || s == EndOf(tgTD) || s == EndOf(tgTH)) {
          // The end of a table cell also ends a PRE that was never closed.
          done = true;
        } else if (s == tgIMG) {
          if (!FSection) openPre(false);
          takeToken();
          PushTag("img");
          FSection->AppendImage(FAttributes.get(), FTagPos)->ApplyStyle(Top());
          PopElement("img");
        } else if (s == tgA) {
          if (!FSection) openPre(false);
          takeToken();
          ParsePreAnchor();
        } else if (s == EndOf(tgA)) {
          takeToken();
          CloseLink();
        } else if (s == sySymbolText) {
          token.AppendCode(L'<', FSourcePos);
        } else if (s == tgINPUT || s == tgSELECT || s == tgTEXTAREA) {
          if (!FSection) openPre(false);
          takeToken();
          FormControl(s);
        } else if (s == tgFORM) {
          if (inParagraph) endParagraph();
          if (inForm) endForm();
          else {
            takeToken();
            CloseSection();
          }
          PushTag("form");
          formBlock = AddBlock(std::make_unique<TBlock>(&FDoc, Top(), FCell, FAttributes.get()));
          FCurrentForm = FDoc.FormList.Add(std::make_unique<ThtmlForm>(&FDoc, FAttributes.get()));
          openPre(true);
          inForm = true;
        } else if (s == EndOf(tgFORM)) {
          if (inParagraph) endParagraph();
          if (inForm) endForm();
          if (!FSection) openPre(true);
        } else if (s == tgFONT || s == tgBASEFONT) {
          takeToken();
          ParseFontTag(s, true);
          if (FSection) FSection->StartFontRun(Top());
        } else if (s == EndOf(tgFONT)) {
          if (FStack.Top() > preIndex) {
            PopElement("font");
            takeToken();
            if (FSection) FSection->StartFontRun(Top());
          }
        } else if (s == tgMAP) {
          ParseMap();
          continue;
        } else if (s == tgPAGE) {
          takeToken();
          CloseSection();
          FCell->AddSection(std::make_unique<TPage>(FCell));
          openPre(false);
        } else if (s == tgSCRIPT) {
          ParseScript();
        } else if (s == tgPANEL) {
          if (!FSection) openPre(false);
          takeToken();
          PushTag("panel");
          FSection->AppendPanel(FAttributes.get(), FTagPos);
          PopElement("panel");
        }
        if (done) break;
        continue;
      }
      // ReadPreText takes nothing at a control character from 1 to 8; stepping over it here keeps
      // the loop from standing still.
      if (!ReadPreText(token)) NextChar();
    }
    if (inForm) endForm();
    else {
      takeToken();
      CloseSection();
    }
    FSection.reset();
    while (FStack.Top() >= preIndex && FStack.Count() > 1) PopTopEntry();
    LeaveBlock(preBlock);
    NextToken();
  }

  // TT, CODE, KBD and SAMP are not listed, so inside PRE these tags are passed over without
  // effect.
  static bool IsPreInline(int s) {
    switch (s) {
    case tgB: case tgI: case tgEM: case tgSTRONG: case tgU: case tgCITE: case tgVAR: case tgS: case tgSTRIKE:
    case tgSPAN: case tgLABEL: case tgSUB: case tgSUP: case tgBIG: case tgSMALL:
      return true;
    default:
      return false;
    }
  }

  // ParseAnchor for PRE: it expects FSection to be open, and it moves no token on, because the PRE
  // loop reads characters. A NAME is tied to the section instead of a position.
  void ParsePreAnchor() {
    std::string pseudo;
    if (const TAttribute* href = FAttributes->Find(atHREF)) {
      if (FLinkOpen) CloseLink();
      FLinkOpen = true;
      FUrlTarget.SetLink(href->Value, AttrValue(atTARGET));
      pseudo = "link";
    }
    PushTag("a", pseudo);
    InlineBorder(true);
    FSection->StartFontRun(Top());
    if (const TAttribute* name = FAttributes->Find(atNAME)) {
      std::string n = UpperCase(name->Value);
      if (!n.empty() && n[0] == '#') n.erase(0, 1);
      FDoc.IDNameList.AddObject(n, FSection.get());
      FSection->AnchorName = true;
    }
    if (!pseudo.empty()) FSection->SetLinkRun(true, Top(), FUrlTarget);
  }

  bool ReadPreText(TokenObj& token) {
    FSym = sySymbolText;
    unsigned cp = TopCodePage();
    TCharCollection bytes;
    bool any = false;
    // DecodeTextEntity writes wide characters to FToken, so a fresh token stands in for it. Its
    // text is then appended to the caller's, behind what that already holds.
    std::unique_ptr<TokenObj> saved = std::move(FToken);
    FToken = std::make_unique<TokenObj>();
    for (;;) {
      char c = FCh;
      if (c == 0 || (c >= 1 && c <= 8) || c == '\r' || FUpper == '<') break;
      any = true;
      if (c == '&') {
        DecodeTextEntity(bytes, cp);
        continue;
      }
      bytes.AppendByte(c, FSourcePos);
      NextChar();
    }
    FToken->AppendBytes(bytes, cp);
    for (int i = 0; i < FToken->Count(); ++i) token.AppendCode(FToken->GetText()[static_cast<size_t>(i)], FToken->Positions()[static_cast<size_t>(i)]);
    FToken = std::move(saved);
    return any;
  }

  // Reads the content as plain characters, one entry in Lines per line, until "</textarea" in any
  // letter case. Other tags are kept as text: "<b>" gives "<b" from the tag branch and then ">" as
  // a normal character. References are decoded.
  void ParseTextArea(TFormControlObj& control) {
    std::string line;
    unsigned cp = TopCodePage();
    for (;;) {
      if (FCh == 0) break;
      if (FCh == '\r') {
        control.Lines.push_back(line);
        line.clear();
        NextChar();
        continue;
      }
      if (FCh == '<') {
        std::string seq;
        do {
          seq += FCh;
          NextChar();
        } while (FCh != 0 && FCh != ' ' && FCh != '\r' && FCh != '>' && FCh != '<');
        if (SameText(seq, "</textarea")) break;
        line += seq;
        continue;
      }
      if (FCh == '&') {
        line += DecodeValueEntity(cp);
        continue;
      }
      for (int n = 0; n < 100 && FCh != 0 && FCh != '\r' && FCh != '<' && FCh != '&'; ++n) {
        line += FCh;
        NextChar();
      }
    }
    while (FCh != '>' && FCh != 0) NextChar();
    if (FCh == '>') NextChar();
    if (!line.empty()) control.Lines.push_back(line);
  }

  void ParseSelectOptions(TFormControlObj& control) {
    bool savedNoBreak = FNoBreak;
    FNoBreak = false;
    std::wstring text;
    bool selected = false, inOption = false;
    std::vector<std::string> attrs;
    // Stores the option read so far, without blanks at its ends. It must run before inOption,
    // selected and attrs change, since they still describe that option. Text before the first
    // option, or after an end tag, is not kept.
    auto add = [&] {
      size_t b = 0, e = text.size();
      while (b < e && text[b] <= 32) ++b;
      while (e > b && text[e - 1] <= 32) --e;
      if (inOption) control.Options.push_back({text.substr(b, e - b), selected, attrs});
    };
    NextToken();
    while (!SelectEndSet.Has(FSym)) {
      if (FSym == sySymbolText) {
        if (inOption) text += FToken->GetText();
      } else if (FSym == tgOPTION || FSym == EndOf(tgOPTION)) {
        add();
        selected = false;
        text.clear();
        inOption = FSym == tgOPTION;
        if (FSym == tgOPTION) {
          selected = FAttributes->Find(atSELECTED) != nullptr;
          attrs.clear();
          for (const auto& a : *FAttributes) attrs.push_back(a->Name + "=" + a->Value);
        }
      }
      NextToken();
    }
    add();
    FNoBreak = savedNoBreak;
  }

  // Reads up to the end tag and leaves FSym on it. With a handler, comments are kept as part of
  // the script; without one the text is still gathered but goes nowhere. Line ends are given to
  // the handler as CR LF.
  void ParseScript() {
    bool handler = static_cast<bool>(FEvents.OnScript);
    std::string name = AttrValue(atNAME), language = AttrValue(atLANGUAGE), script;
    if (handler) FInScript = true;
    NextChar();
    for (;;) {
      if (FCh == 0) break;
      if (FCh == '\r') {
        script += "\r\n";
        NextChar();
        continue;
      }
      if (FCh == '<') {
        std::string text = "<";
        NextChar();
        // A "<" that no letter or "/" follows, as in "a < b", is script text.
        if (FCh != '/' && !IsLetter(FCh)) {
          script += text;
          continue;
        }
        while (FCh == '/' || IsLetter(FCh)) {
          text += FCh;
          NextChar();
        }
        bool end = SameText(text, "</script");
        // Up to six characters between the tag name and ">" are accepted, so "</script >" ends the
        // script as well.
        for (int n = 0; n < 6 && FCh != '>' && FCh != 0; ++n) {
          text += FCh == '\r' ? ' ' : FCh;
          NextChar();
        }
        if (FCh == '>') {
          text += '>';
          NextChar();
        }
        if (end) break;
        script += text;
        continue;
      }
      while (FCh != 0 && FCh != '\r' && FCh != '<') {
        script += FCh;
        NextChar();
      }
    }
    FInScript = false;
    FSym = EndOf(tgSCRIPT);
    if (handler) FEvents.OnScript(name, language, script);
  }

  void ParseMap() {
    auto map = std::make_unique<TMapItem>();
    map->MapKey = UpperCase(AttrValue(atNAME));
    NextToken();
    int foreign = 0;
    // Three tags other than AREA make the search give up, so a MAP without an end tag cannot
    // swallow the rest of the page. Such a map is not added to the document.
    while (FSym != EndOf(tgMAP) && FSym != syEndOfInput && foreign < 3) {
      if (FSym == tgAREA) map->AppendArea(*FAttributes);
      else if (FSym != sySymbolText) ++foreign;
      NextToken();
    }
    if (FSym == EndOf(tgMAP)) FDoc.Maps.Add(std::move(map));
    NextToken();
  }

  // ======== Plain text ========

  void ParseText(const std::string& text) {
    BeginParse(text);
    FInScript = true;
    NextChar();
    CloseSection();
    PushElement("pre", "", "", "", "", nullptr);
    TokenObj token;
    auto openPre = [&] { FSection = std::make_unique<TPreFormated>(&FDoc, FCell, Top(), nullptr, FUrlTarget, false); };
    openPre();
    while (FCh != 0) {
      if (FCh == '\r') {
        FSection->AppendToken(token, false, 0);
        token.ClearToken();
        CloseSection();
        openPre();
      } else {
        // Each byte becomes the character of the same code, 0 to 255, without regard to a code
        // page.
        token.AppendCode(static_cast<wchar_t>(static_cast<unsigned char>(FCh)), FSourcePos);
        // Long lines go to the section in pieces of 201 characters, so the token stays small; they
        // remain one line.
        if (token.Count() > 200) {
          FSection->AppendToken(token, false, 0);
          token.ClearToken();
        }
      }
      ReadChar();
    }
    FSection->AppendToken(token, false, 0);
    CloseSection();
    PopElement("pre");
    EndParse();
  }
};

// Defined here because they need the complete reader class. They use ReadChar and not NextChar, so
// nothing in a style sheet is skipped as an HTML comment.
char TStyleSource::ReadChar() { return FReader.ReadChar(); }
char TStyleSource::PeekChar() { return FReader.PeekRawChar(); }

} // namespace

// Scales from the fixed lists and not from the current tables, so repeated calls do not add up.
// With a default of 10, SIZE 3 becomes 10 * 12 / 12 = 10 and SIZE 7 becomes 10 * 36 / 12 = 30.
void SetFontSizes(double defFontSize) {
  static const int sizes[7] = {8, 10, 12, 14, 18, 24, 36};
  static const int preSizes[7] = {7, 8, 10, 12, 15, 20, 30};
  for (int i = 0; i < 7; ++i) {
    GFontSizeTable[i] = defFontSize * sizes[i] / 12;
    GPreFontSizeTable[i] = defFontSize * preSizes[i] / 12;
  }
}

double FontSizeTableEntry(int size, bool inPre) {
  int i = std::clamp(size, 1, 7) - 1;
  return inPre ? GPreFontSizeTable[i] : GFontSizeTable[i];
}

// The reader keeps views and references to all three arguments, which is enough since it lives
// just for this call.
void ParseHtmlDocument(const std::string& text, TSectionList& document, const THtmlParseEvents& events) {
  THtmlReader reader(document, events);
  reader.ParseHtml(text);
}

void ParseTextDocument(const std::string& text, TSectionList& document) {
  THtmlReader reader(document, THtmlParseEvents());
  reader.ParseText(text);
}

// Finds a charset name anywhere in the text, in any letter case, so a whole "text/html;
// charset=..." value can be passed in. code is left unchanged when nothing matches.
bool LookupCharsetName(std::string_view text, int& code) {
  std::string lower = LowerCase(text);
  for (const TCharsetRow& row : CharsetNames)
    if (lower.find(row.Name) != std::string::npos) {
      code = row.Code;
      return true;
    }
  return false;
}

std::string ConvertEucToShiftJis(std::string_view text) { return EucToShiftJis(text, nullptr); }

// Clears the top bit of each double-byte pair to get JIS and lets JisPair do the rest: B4 C1
// becomes 34 41 and then 8A BF. Pairs keep their length, so half-width katakana, 8E plus one byte,
// are the one case that needs a mark in shortened.
std::string EucToShiftJis(std::string_view text, std::vector<size_t>* shortened) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0, n = text.size();
  while (i < n) {
    unsigned b = static_cast<unsigned char>(text[i]);
    if (b == 0x8E && i + 1 < n && static_cast<unsigned char>(text[i + 1]) > 0xA0) {
      // Half-width katakana: one byte in Shift_JIS, one shorter than the page.
      if (shortened) shortened->push_back(out.size());
      out += text[i + 1];
      i += 2;
    } else if (b > 0xA0 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) > 0xA0) {
      JisPair(b & 0x7F, static_cast<unsigned char>(text[i + 1]) & 0x7Fu, out);
      i += 2;
    } else {
      // A lone lead byte (the last one, or one before a single-byte
      // character) is copied as it is.
      out += text[i];
      ++i;
    }
  }
  return out;
}

// Follows the escape sequences that switch between single and double bytes and drops them from the
// output. ESC $ B 34 41 ESC ( B gives 8A BF. All bytes are cut to seven bits, and codes below
// 0x21, such as line ends, are copied even inside a double-byte stretch.
std::string ConvertJisToShiftJis(std::string_view text) {
  std::string out;
  bool dbcs = false;
  size_t i = 0, n = text.size();
  while (i < n) {
    unsigned b = static_cast<unsigned char>(text[i]) & 0x7F;
    if (b == 0x1B && i + 2 < n) {
      unsigned b1 = static_cast<unsigned char>(text[i + 1]) & 0x7F, b2 = static_cast<unsigned char>(text[i + 2]) & 0x7F;
      if (b1 == '(' && (b2 == 'B' || b2 == 'J')) {
        dbcs = false;
        i += 3;
        continue;
      }
      if (b1 == '$' && (b2 == '@' || b2 == 'B')) {
        dbcs = true;
        i += 3;
        continue;
      }
    }
    // A run of odd length leaves its last byte alone rather than pair it
    // with the escape back to single bytes.
    if (dbcs && b >= 0x21 && i + 1 < n && (static_cast<unsigned char>(text[i + 1]) & 0x7Fu) >= 0x21) {
      JisPair(b, static_cast<unsigned char>(text[i + 1]) & 0x7Fu, out);
      i += 2;
    } else {
      out += static_cast<char>(b);
      ++i;
    }
  }
  return out;
}
