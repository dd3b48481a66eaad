// Start-up and shutdown of the engine's program-wide state, and the readers
// of the settings file.
#include "core/settings/Globals.h"

#include <memory>

#include "core/settings/Versification.h"
#include "platform/gui/MsgBox.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Process.h"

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

std::string LangMessage(const std::string& key) {
  // Until the language manager is wired in (see InitGlobals) there is never
  // a language file open. Once it is:
  //   if (LangManager) return LangManager->ReadString("Messages", key, "...");
  (void)key;
  return "...";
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
  GConfig = std::make_unique<TIniFile>(GProgramDir + "config.ini");

  DebugMode = ConfigReadBool("debug", "general", false);
  if (DebugMode) ShowDebugWarning();

  // Language start-up, to be wired in with the language manager and the
  // language-file functions (core/lang/LangManager.h, core/lang/Languages.h):
  //   LangManager = new TbsLangManager(nullptr);
  //   LangManager->SetLangsDir(ExcludeTrailingPathDelimiter(GProgramDir));
  //   std::string lang = ChooseLanguage();   // also writes [general] "lang"
  //   LangManager->SetCurrentLang(lang);
  //   LangManager->SetTranslateResourceStrings(false);

  SystemCharset = GlobalUtils::CharsetFromCodePage(SystemCodePage());

  // No language file at all: write the built-in English one and make the
  // manager read its folder again, so that English becomes current:
  //   if (LangManager->Languages().Count() == 0) {
  //     WriteDefaultLanguageFile();
  //     std::string dir = LangManager->LangsDir();
  //     LangManager->SetLangsDir(dir + "\\..");
  //     LangManager->SetLangsDir(dir);
  //   }

  // The book and chapter start tables are built at compile time.
  InitBookNames();

  // Book names and fold pairs of the current language:
  //   LoadBookNames();   // reports its own failures and carries on
  //   LoadFoldTable();
}

void FinalizeGlobals() {
  // With the language start-up wired in, first:
  //   BookPatternList.Clear();
  //   delete LangManager; LangManager = nullptr;
  GConfig.reset();
  //   FoldTable.clear();
  FreeBookNames();
  GProgramDir.clear();
}
