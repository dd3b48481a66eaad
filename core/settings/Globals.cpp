// Start-up and shutdown of the engine's program-wide state, and the readers
// of the settings file.
#include "core/settings/Globals.h"

#include <algorithm>
#include <memory>
#include <random>

#include "core/lang/LangManager.h"
#include "core/lang/Languages.h"
#include "core/lang/QuotedValue.h"
#include "core/settings/Versification.h"
#include "platform/gui/MsgBox.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

bool DebugMode = false;
TbsLangManager* LangManager = nullptr;
uint8_t SystemCharset = 1;

const char* const DebugModeWarning =
    "Running in debug mode. Speed is extremely slow. Debug info is \r\nwritten in debug.log";

namespace {

std::string GProgramDir; // empty: the program file's folder
TGlobalsMessageSink GDebugWarningSink;

struct TFileProblem {
  std::wstring File;
  std::string Key, Reason;
};
std::vector<TFileProblem> GFileProblems; // kept until a sink can show them
TFileProblemSink GFileProblemSink;
std::string GBuiltInLanguageDir; // the temporary folder of the English file, if made

std::wstring FileProblemText(const TFileProblem& problem) {
  // The name goes in whole: the reader's own may hold letters the code page lacks.
  std::wstring text = AnsiToWide(LangMessage(problem.Key));
  const size_t at = text.find(L"%s");
  if (at != std::wstring::npos) text.replace(at, 2, problem.File);
  if (!problem.Reason.empty()) text += L"\r\n\r\n" + AnsiToWide(problem.Reason);
  return text;
}

// The settings file: a write the file does not take (a folder at its name, a
// program folder the reader may not write) is told once and the program goes
// on with what it read; a later write is tried again.
class TSettingsFile : public TIniFile {
public:
  using TIniFile::TIniFile;
  void WriteString(const std::string& section, const std::string& ident, const std::string& value) override {
    CheckWritable(section, ident, value);
    try {
      TIniFile::WriteString(section, ident, value);
    } catch (const EIniFileException&) {
      Unwritable();
    }
  }
  void EraseSection(const std::string& section) override {
    try {
      TIniFile::EraseSection(section);
    } catch (const EIniFileException&) {
      Unwritable();
    }
  }

private:
  // Told once: every later change would say the same.
  void Unwritable() {
    if (FTold) return;
    FTold = true;
    std::string reason;
    try {
      // The system's reason, from an open for writing as the write made it.
      TFileStream probe(FileName(), FileExists(FileName()) ? fmOpenReadWrite | fmShareDenyNone : fmCreate);
    } catch (const std::exception& e) {
      reason = e.what();
    }
    ReportFileProblem(FileName(), "rc_msg_settings_unwritable", FileProblemReason(FileName(), reason));
  }
  bool FTold = false;
};

std::unique_ptr<TIniFile> GConfig;

const std::string& SectionOrGeneral(const std::string& section) {
  static const std::string general = "general";
  return section.empty() ? general : section;
}

// A value of config.ini (or of a copy of it read whole, as the main window
// reads it) that the program did not take as it stands is replaced in the
// file by the one it took; a missing value stays missing, and other files (a
// layout) are only read.
void WriteBackHeld(TCustomIniFile& ini, const std::string& section, const std::string& key, const std::string& held) {
  if (!GConfig || (&ini != GConfig.get() && !SameText(ini.FileName(), GConfig->FileName()))) return;
  if (!ini.ValueExists(section, key) || ini.ReadString(section, key, "") == held) return;
  try {
    GConfig->WriteString(section, key, held);
  } catch (const std::exception&) {
    // A settings file that takes no writes still gets the held value used.
  }
}

// A settings file cut short (a full disk, a crash while it was written)
// ends in part of a line. The program ends every line it writes, so a last
// line without its line end that is no whole line, a section header without
// its "]" or a key without its "=", is what the cut left: read as it stands
// it would stay in the file for good (the header as an empty section). It
// is cut off. A whole line a hand edit left without its line end is kept,
// and so is a file in UTF-16 or holding zeros, which is no such text.
void DropCutLastLine(const std::string& fileName) {
  // Further back than any line the program writes.
  constexpr int64_t MaxTail = 64 * 1024;
  const TFileHandle file = FileOpen(fileName, fmOpenReadWrite | fmShareDenyWrite);
  if (file == INVALID_FILE) return;
  const int64_t size = FileGetSize(file);
  const int64_t tailStart = std::max<int64_t>(0, size - MaxTail);
  std::string head(2, '\0'), tail(size > 0 ? size_t(size - tailStart) : 0, '\0');
  const bool read = size > 0 && FileRead(file, head.data(), 2) >= 1 && FileSeek(file, tailStart, 0) == tailStart &&
                    FileRead(file, tail.data(), size - tailStart) == size - tailStart;
  const bool text = read && head != "\xFF\xFE" && head != "\xFE\xFF" && tail.find('\0') == std::string::npos;
  const size_t lineFeed = tail.rfind('\n');
  if (text && (lineFeed != std::string::npos || tailStart == 0)) {
    const size_t lineStart = lineFeed == std::string::npos ? 0 : lineFeed + 1;
    const std::string line = Trim(tail.substr(lineStart));
    const bool whole = line.empty() || line[0] == ';' ||
                       (line[0] == '[' ? line.find(']') != std::string::npos : line.find('=') != std::string::npos);
    if (!whole) FileSetSize(file, tailStart + int64_t(lineStart));
  }
  FileClose(file);
}

std::string EnglishFileIn(const std::string& dir) {
  return IncludeTrailingPathDelimiter(dir) + EnglishLanguage + ".lng";
}

// Writes the program's English language file into dir and makes the manager
// read the folder again; false, told to the reader, when the file could not
// be written.
bool WriteLanguageFileInto(const std::string& dir) {
  try {
    WriteDefaultLanguageFile(dir);
  } catch (const std::exception& e) {
    const std::string file = EnglishFileIn(dir);
    ReportFileProblem(file, "rc_msg_language_unwritable", FileProblemReason(file, e.what()));
    return false;
  }
  LangManager->SetLangsDir(dir + "\\..");
  LangManager->SetLangsDir(dir);
  return true;
}

// The English file the program folder could not take, written in a folder of
// its own under the temporary folder and read from there for this run.
void UseBuiltInLanguage(const std::string& programDir) {
  const std::string dir = GetTempDir() + "Lexaro-" + IntToStr(int(std::random_device()() & 0x7FFFFFFF));
  if (!DirectoryExists(dir) && !CreateDir(dir)) return;
  try {
    WriteDefaultLanguageFile(dir);
  } catch (const std::exception&) {
    return; // the messages still come from the program's own English text
  }
  GBuiltInLanguageDir = dir;
  LangManager->SetLangsDir(dir);
  LangManager->SetCurrentLang(EnglishLanguage);
  (void)programDir;
}

void ShowDebugWarning() {
  if (GDebugWarningSink)
    GDebugWarningSink(DebugModeWarning);
  else
    ShowMessageBox(DebugModeWarning, std::string(), mbiWarning, mbbOK);
}

} // namespace

TIniFile* ConfigIni() { return GConfig.get(); }

std::string ConfigReadString(const std::string& key, const std::string& section, const std::string& defaultValue) {
  return GConfig ? GConfig->ReadString(SectionOrGeneral(section), key, defaultValue) : defaultValue;
}

int ConfigReadInteger(const std::string& key, const std::string& section, int defaultValue) {
  return GConfig ? GConfig->ReadInteger(SectionOrGeneral(section), key, defaultValue) : defaultValue;
}

bool ConfigReadBool(const std::string& key, const std::string& section, bool defaultValue) {
  return GConfig ? GConfig->ReadBool(SectionOrGeneral(section), key, defaultValue) : defaultValue;
}

int ReadIntSetting(TCustomIniFile& ini, const TIntSetting& setting) { return ReadIntSetting(ini, setting.Section, setting); }

int ReadIntSetting(TCustomIniFile& ini, const std::string& section, const TIntSetting& setting) {
  const int value = std::clamp(ini.ReadInteger(section, setting.Key, setting.Default), setting.Min, setting.Max);
  WriteBackHeld(ini, section, setting.Key, IntToStr(value));
  return value;
}

int ConfigReadSetting(const TIntSetting& setting) {
  return GConfig ? ReadIntSetting(*GConfig, setting) : setting.Default;
}

std::string ReadFontNameSetting(TCustomIniFile& ini, const std::string& section, const std::string& key,
                                const std::string& defaultValue) {
  // LF_FACESIZE holds 31 characters and the closing zero.
  constexpr size_t MaxFaceName = 31;
  std::string name = ini.ReadString(section, key, defaultValue);
  const bool control = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
  if (Trim(name).empty() || name.size() > MaxFaceName || control) name = defaultValue;
  WriteBackHeld(ini, section, key, name);
  return name;
}

std::string ConfigReadFontName(const std::string& key, const std::string& section, const std::string& defaultValue) {
  return GConfig ? ReadFontNameSetting(*GConfig, SectionOrGeneral(section), key, defaultValue) : defaultValue;
}

namespace Settings {
const TIntSetting MaxSearchResults{"general", "max.search.results", 32000, 50, 32000};
const TIntSetting CategoriesState{"general", "categories.state", 0, 0, 10000};
const TIntSetting ClipMaxSize{"clipview", "maxsize", 100, 1, 10000};
// The dialog shows 20 for a missing value, and the viewer counts what the
// dialog shows.
const TIntSetting ClipSeconds{"clipview", "seconds", 20, 3, 200};
const TIntSetting ClipPlacement{"clipview", "placement", 0, 0, 5};
const TIntSetting ClipFontSize{"clipview", "font.size", 8, 6, 24};
const TIntSetting ClipUserWidth{"clipview", "userwidth", 370, 60, 10000};
const TIntSetting ClipUserHeight{"clipview", "userheight", 200, 40, 10000};
// The Bible text's size reaches past the lists' 6..24: the views zoom to 30,
// and a larger print a reader chose is kept (the preferences show it as a
// size off their list); past 72 points a window holds hardly a line.
const TIntSetting TextFontSize{"general", "font.size", 10, 6, 72};
const TIntSetting NotesFontSize{"general", "notes.font.size", 10, 6, 24};
const TIntSetting TipFontSize{"general", "tip.font.size", 8, 6, 24};
const TIntSetting ViewFontSize{"general", "dbv.font.size", 10, 6, 30};
const TIntSetting TabBarLuminance{"general", "dbv.tlb.backcolor.luma", 220, 0, 240};
} // namespace Settings

namespace {
// The program's own English text of a message, for a message asked before
// any language file could be read or written.
std::string BuiltInMessage(const std::string& key) {
  const std::string text = DefaultLanguageText();
  const std::string start = "\n" + key + "=";
  const size_t at = text.find(start);
  if (at == std::string::npos) return "...";
  const size_t from = at + start.size();
  const size_t end = text.find_first_of("\r\n", from);
  return UnquoteValue(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
}
} // namespace

std::string LangMessage(const std::string& key) {
  const std::string text = LangManager ? LangManager->ReadString("Messages", key, "...") : "...";
  return text == "..." ? BuiltInMessage(key) : text;
}

void ReportFileProblem(const std::string& fileName, const std::string& messageKey, const std::string& reason) {
  ReportFileProblem(AnsiToWide(fileName), messageKey, reason);
}

void ReportFileProblem(const std::wstring& fileName, const std::string& messageKey, const std::string& reason) {
  // The list, the sink and the boxes are the main thread's: told from
  // another thread, the problem is handed over (on the main thread it is
  // told at once).
  TThread::Queue([problem = TFileProblem{fileName, messageKey, reason}] {
    if (GFileProblemSink)
      GFileProblemSink(FileProblemText(problem));
    else
      GFileProblems.push_back(problem);
  });
}

std::vector<std::wstring> TakeFileProblemsW() {
  std::vector<std::wstring> texts;
  for (const TFileProblem& problem : GFileProblems) texts.push_back(FileProblemText(problem));
  GFileProblems.clear();
  return texts;
}

std::vector<std::string> TakeFileProblems() {
  std::vector<std::string> texts;
  for (const std::wstring& text : TakeFileProblemsW()) texts.push_back(WideToAnsi(text));
  return texts;
}

TFileProblemSink SetFileProblemSink(TFileProblemSink sink) {
  TFileProblemSink previous = std::move(GFileProblemSink);
  GFileProblemSink = std::move(sink);
  return previous;
}

std::string FileProblemReason(const std::string& fileName, const std::string& systemReason) {
  return FileProblemReason(AnsiToWide(fileName), systemReason);
}

std::string FileProblemReason(const std::wstring& fileName, const std::string& systemReason) {
  if (DirectoryExists(WideToAnsi(fileName))) {
    const size_t slash = fileName.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? fileName : fileName.substr(slash + 1);
    return Format(LangMessage("rc_msg_file_is_folder"), {WideToAnsi(name)});
  }
  return systemReason;
}

std::string ExeDir() { return GProgramDir.empty() ? ExePath() : GProgramDir; }

TGlobalsMessageSink SetDebugWarningSink(TGlobalsMessageSink sink) {
  TGlobalsMessageSink previous = std::move(GDebugWarningSink);
  GDebugWarningSink = std::move(sink);
  return previous;
}

void InitGlobals() { InitGlobals(ExePath()); }

void InitGlobals(const std::string& programDir) {
  GProgramDir = IncludeTrailingPathDelimiter(programDir);

  // A missing file is fine: reads give their defaults, the first write creates it.
  DropCutLastLine(GProgramDir + "config.ini");
  GConfig = std::make_unique<TSettingsFile>(GProgramDir + "config.ini");

  DebugMode = ConfigReadBool("debug", "general", false);
  if (DebugMode) ShowDebugWarning();

  LangManager = new TbsLangManager(nullptr);
  LangManager->SetLangsDir(ExcludeTrailingPathDelimiter(GProgramDir));
  LangManager->SetCurrentLang(ChooseLanguage(*LangManager)); // also writes [general] "lang"
  LangManager->SetTranslateResourceStrings(false);

  SystemCharset = GlobalUtils::CharsetFromCodePage(SystemCodePage());

  // No language file at all: write the built-in English one and make the
  // manager read its folder again; with no current language it then takes
  // the first one listed, the English file. A folder that takes no file
  // gets it in the temporary folder, so that the books keep their names.
  if (LangManager->GetLangCount() == 0) {
    const std::string dir = ExcludeTrailingPathDelimiter(LangManager->LangsDir());
    if (!WriteLanguageFileInto(dir)) UseBuiltInLanguage(dir);
  }

  // The English file is the program's own copy: one that no longer gives the
  // books their names (cut, emptied or zero-filled) would leave every
  // reference unreadable, without a word, at every start; it is written
  // again as at the first start. Another language's file has no copy.
  if (SameText(LangManager->GetCurrentLang(), EnglishLanguage) &&
      !LanguageGivesEveryBook(LanguageSourceOf(*LangManager), LangManager->GetCurrentLang())) {
    const std::string dir = ExcludeTrailingPathDelimiter(LangManager->LangsDir());
    if (!WriteLanguageFileInto(dir)) UseBuiltInLanguage(dir);
  }

  // The book and chapter start tables are built at compile time.
  InitBookNames();
  LoadBookNames(); // reports its own failures and carries on
  LoadFoldTable();
}

void FinalizeGlobals() {
  BookPatternList.Clear();
  delete LangManager;
  LangManager = nullptr;
  GConfig.reset();
  if (!GBuiltInLanguageDir.empty()) {
    DeleteFile(EnglishFileIn(GBuiltInLanguageDir));
    RemoveDir(GBuiltInLanguageDir);
    GBuiltInLanguageDir.clear();
  }
  GFileProblems.clear();
  FoldTable.clear();
  FreeBookNames();
  GProgramDir.clear();
}
