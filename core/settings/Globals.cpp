// Start-up and shutdown of the engine's program-wide state, and the readers
// of the settings file.
#include "core/settings/Globals.h"

#include <algorithm>
#include <memory>

#include "core/lang/LangManager.h"
#include "core/lang/Languages.h"
#include "core/settings/Versification.h"
#include "platform/gui/MsgBox.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/SysUtils.h"

bool DebugMode = false;
TbsLangManager* LangManager = nullptr;
uint8_t SystemCharset = 1;

const char* const DebugModeWarning =
    "Running in debug mode. Speed is extremely slow. Debug info is \r\nwritten in debug.log";

namespace {

std::unique_ptr<TIniFile> GConfig;
std::string GProgramDir; // empty: the program file's folder
TGlobalsMessageSink GDebugWarningSink;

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

std::string LangMessage(const std::string& key) {
  return LangManager ? LangManager->ReadString("Messages", key, "...") : "...";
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
  GConfig = std::make_unique<TIniFile>(GProgramDir + "config.ini");

  DebugMode = ConfigReadBool("debug", "general", false);
  if (DebugMode) ShowDebugWarning();

  LangManager = new TbsLangManager(nullptr);
  LangManager->SetLangsDir(ExcludeTrailingPathDelimiter(GProgramDir));
  LangManager->SetCurrentLang(ChooseLanguage(*LangManager)); // also writes [general] "lang"
  LangManager->SetTranslateResourceStrings(false);

  SystemCharset = GlobalUtils::CharsetFromCodePage(SystemCodePage());

  // No language file at all: write the built-in English one and make the
  // manager read its folder again; with no current language it then takes
  // the first one listed, the English file.
  if (LangManager->GetLangCount() == 0) {
    std::string dir = ExcludeTrailingPathDelimiter(LangManager->LangsDir());
    WriteDefaultLanguageFile(dir);
    LangManager->SetLangsDir(dir + "\\..");
    LangManager->SetLangsDir(dir);
  }

  // The English file is the program's own copy: one that no longer gives the
  // books their names (cut, emptied or zero-filled) would leave every
  // reference unreadable, without a word, at every start; it is written
  // again as at the first start. Another language's file has no copy.
  if (SameText(LangManager->GetCurrentLang(), EnglishLanguage) &&
      !LanguageGivesEveryBook(LanguageSourceOf(*LangManager), LangManager->GetCurrentLang())) {
    try {
      std::string dir = ExcludeTrailingPathDelimiter(LangManager->LangsDir());
      WriteDefaultLanguageFile(dir);
      LangManager->SetLangsDir(dir + "\\..");
      LangManager->SetLangsDir(dir);
    } catch (const std::exception&) {
      // A folder that takes no file leaves the names as the file gives them.
    }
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
  FoldTable.clear();
  FreeBookNames();
  GProgramDir.clear();
}
