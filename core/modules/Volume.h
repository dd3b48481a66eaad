// One open module: its file and encoding, its information section, and the
// text of any verse by verse index, read through the index file with the
// current book held in memory. User formatting comes from the notes store.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/modules/ModuleKind.h"
#include "core/settings/Types.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Object.h"

class TFileStream;
class TStream;
class TStrings;
template <class Ch>
class TSearchText;

// A search that would take too long was stopped; its result is empty.
LEXARO_EXCEPTION(ESearchStopped, Exception);

class TVolume : public TObject {
public:
  LEXARO_CLASS_NAME(TVolume)
  // Opens the module and its index (both read-only, shared) and reads the
  // information section. Raises the file stream errors when a file cannot be
  // opened and EConvertError when "charset" or "version" is not a number.
  TVolume(const std::string& path, ModuleKind kind);
  // With the index's bytes in place of its file (the file could not be
  // written): the module reads as with the file.
  TVolume(const std::string& path, ModuleKind kind, const std::string& indexBytes);
  ~TVolume() override;
  TVolume(const TVolume&) = delete;
  TVolume& operator=(const TVolume&) = delete;

  // 1 <= v <= 31102 and v lies in the module's testament.
  bool HasVerse(int verse) const;
  // The verse's bytes in the book cache (UTF-16 always little-endian), valid
  // until the next read of another book; empty for a verse the module does
  // not hold, outside 1..31102, or missing from a short module.
  std::string_view GetRaw(int verse);
  // 8-bit text: the module's code page, or UTF-8 when asked (a UTF-8 module
  // always gives UTF-8). filterTags turns the module's tags into HTML;
  // withMarkup lays the user's formatting over the text.
  std::string GetVerse(int verse, bool filterTags, bool toUtf8, bool withMarkup);
  // The verse as UTF-16, for Unicode modules.
  std::wstring GetVerseW(int verse, bool withMarkup);
  // Merges one formatting run (value "_tag_no_value_" erases) into the
  // verse's runs and stores them in the notes store.
  void SetMarkup(int verse, int start, uint8_t type, const std::string& value, int end);

  // Whole-module search, verse by verse in order (core/search). verses: in,
  // the most verses wanted; out, the verses found. hits: the matches found.
  // result: one entry per verse found, with the 0-based start and end of
  // every match in the verse's text without its tags.
  // 8-bit modules: PCRE, caseless and ungreedy, with the accent folding of
  // the module's language and code page; a pattern that does not compile
  // finds nothing, and SearchPatternError says why. A pattern that needs
  // more than SearchStepLimit steps of matching over the module, or more
  // than PCRE's match limits in one verse, raises ESearchStopped (its
  // message the work the pattern would take) rather than freezing the
  // program or skipping verses. The steps are counted by the matcher, so a
  // search is answered or stopped alike on every machine.
  void Search(const std::string& pattern, int& verses, int& hits, TVsRefArray& result);
  // Why PCRE refused the pattern of the last Search: its reason and the
  // offset in the pattern where it found the fault ("missing ) at offset
  // 6"); empty when the pattern compiled. A reader shown an empty list
  // would take a fault of the pattern for a text without the words.
  const std::string& SearchPatternError() const { return FSearchPatternError; }
  static uint64_t SearchStepLimit;
  // The steps of matching the last Search or SearchWide took (to its end or
  // to where it stopped); 0 for plain words, which are compared directly.
  uint64_t SearchSteps() const { return FSearchSteps; }
  // Unicode modules: the wide engine with "i" (which folds A-Z only), in
  // UTF-16 units; stops also once more than 10,000 matches were found. A
  // pattern that does not compile raises EWideRegex.
  void SearchWide(const std::wstring& pattern, int& verses, int& hits, TVsRefArray& result);
  // Both search a copy of the module's tag-free text made at the first
  // search and kept (one for each); its size in bytes, 0 before.
  size_t SearchTextBytes() const;
  // Writes corrected verse lines into the module file: the strings are the
  // new texts (UTF-8), their objects the verse numbers; patch becomes the
  // information section's "patch" value. The module is copied beside itself
  // under a numbered name with the lines replaced, the copy takes the
  // module's name, the index is rebuilt and the module reopened. 0 when
  // done; 1 when another process holds the module (nothing changed).
  // Verses the module does not hold are left out, and a verse given twice
  // takes its last text; a text holding a line break inside raises
  // EInvalidOperation before anything changes. A failed write, rename or
  // index build raises its error, with the module readable under its own
  // name with its old text.
  int ApplyCorrections(const TStrings& corrections, const std::string& patch);
  // The verses a partly typed reference ("jn3:1", "Ge 2") can mean in the
  // module, best first, appended to list when not in it yet.
  static void FindReferences(const std::string& text, const TVolume& module, std::vector<int>& list);

  std::string FirstFont() const; // empty when the module names no installed font
  bool HasFont() const { return !FFonts.empty(); }
  // An installed face that draws the module's script, when that is Greek
  // (polytonic included) or Hebrew (pointed), as its charset or its stated
  // language tells; empty for other scripts or when no face has it.
  std::string ScriptFont() const;
  // The face the module's text is shown in: its own (or the user's) font,
  // else one that draws its script; empty: the view's own.
  std::string TextFont() const;
  // Replaces the fonts by those of a list as the information section gives
  // it (installed ones only); an empty list leaves the module none.
  void SetFonts(const std::string& list);
  const std::vector<std::string>& Fonts() const { return FFonts; }
  // The "about" text as a UTF-8 HTML page; empty when there is none.
  std::string InfoHtml() const;
  bool HasInfo() const { return !InfoHtml().empty(); }

  const std::string& Path() const { return FPath; }
  const std::string& Id() const { return FId; }
  ModuleKind Kind() const { return FKind; }
  bool IsUnicode() const { return FUnicode; }  // UTF-16 either order, or UTF-8
  bool IsUtf8() const { return FUtf8; }
  bool IsBigEndian() const { return FBigEndian; }
  bool IsUtf16() const { return FUnicode && !FUtf8; }
  const std::string& Patch() const { return FPatch; }
  int Version() const { return FVersion; }
  const std::string& About() const { return FAbout; }

  // Display settings: the information section's values, overridden by the
  // module's section of the settings file at start-up.
  std::string ShortTitle;  // system code page
  std::string Description; // system code page
  // The two as shown, whole in any script: a Unicode module's own text, or
  // the one given to the setter, while the 8-bit member still holds its
  // form; else the 8-bit member as the system code page reads it (a title
  // from the settings file or renamed since).
  std::wstring ShortTitleW() const { return FShortTitleW.Shown(ShortTitle); }
  std::wstring DescriptionW() const { return FDescriptionW.Shown(Description); }
  // Sets the wide form and the 8-bit member to its system code page form
  // (the nearest letters where the code page lacks one, else "?").
  void SetShortTitleW(const std::wstring& value) { FShortTitleW.Set(value, ShortTitle); }
  void SetDescriptionW(const std::wstring& value) { FDescriptionW.Set(value, Description); }
  std::string Lang;
  bool LangStated = false; // Lang was named (by the module or the settings), not the default
  uint8_t Charset = 161;   // GDI charset of an 8-bit module's text
  uint16_t CodePage = 0;   // from Charset; 0 is the system code page
  bool Visible = true;
  int Order = 2147483647;
  int ColorIndex = -1;

  // How often a book was read into the cache (for checking the cache).
  int BookLoads() const { return FBookLoads; }

private:
  // A wide text and the 8-bit form it was kept with.
  struct TWideText {
    std::wstring Wide;
    std::string Narrow;
    bool Kept = false;
    std::wstring Shown(const std::string& narrow) const;
    void Set(const std::wstring& value, std::string& narrow);
  };
  TWideText FShortTitleW;
  TWideText FDescriptionW;
  struct TIndexRecord {
    uint32_t Offset = 0;
    uint16_t Length = 0;
  };
  // The rest of the opening, once the module and its index are open.
  void Open();
  void ReadInfo();
  void LoadBook(int verse);
  void EnsureMarkedVerses();
  bool VerseHasMarkup(int verse);
  void WriteCorrectedCopy(TFileStream& module, TStream& index, TStream& copy,
                          const std::map<int, std::string>& lines, const std::string& patch);
  void ReplaceModuleFile(const std::string& copyName);
  // Opens module and index read-only, shared, and forgets all text read before.
  void Reopen();
  TSearchText<char>& NarrowSearchText();
  const TSearchText<wchar_t>& WideSearchText();
  // Room for a search text copy, in units with each verse's line feed: the
  // tag-free length of 8-bit and UTF-8 text (tags are ASCII in both, and
  // UTF-8 has no more characters than bytes), half the bytes of UTF-16. A
  // copy that needs more (a double-byte code page) grows as it is made.
  size_t SearchTextRoom();

  std::string FPath;
  bool FUtf8 = false;
  bool FBigEndian = false;
  bool FUnicode = false;
  std::unique_ptr<TFileStream> FModule;
  std::unique_ptr<TStream> FIndex;
  int64_t FModuleSize = 0;
  int64_t FIndexSize = 0;
  // The cached book.
  std::vector<TIndexRecord> FRecords;
  int FFirst = 0;
  int FLast = 0;
  std::string FBlock;
  std::string FTable; // the book's index records as read
  int64_t FBlockOffset = 0;
  int FBookLoads = 0;
  // Formatting.
  TObjectList FMarkupList;
  TBits FMarkedVerses;
  bool FMarkedLoaded = false;
  // What the searches match in (core/search).
  std::unique_ptr<TSearchText<char>> FNarrowText;
  uint16_t FNarrowTextCodePage = 0;
  std::unique_ptr<TSearchText<wchar_t>> FWideText;
  std::string FSearchPatternError;
  uint64_t FSearchSteps = 0;

  std::vector<std::string> FFonts;
  ModuleKind FKind;
  std::string FId;
  std::string FPatch;
  int FVersion = 1;
  std::string FAbout;
};

// Test seam: when set, called before each file step of a correction
// ("create", "write", "flush", "rename", "index"); raising there fails that
// step as a full disk or a locked file would.
using TCorrectionStepHook = void (*)(const char* step);
extern TCorrectionStepHook CorrectionStepHook;
