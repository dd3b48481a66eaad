// Start-up of the modules: the folders to search, the module files in them,
// their index files, one TVolume each, the user's settings and the order.
#include "core/modules/VolumeManager.h"

#include <algorithm>
#include <map>

#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "core/settings/Globals.h"
#include "core/strutil/SxStrings.h"
#include "core/text/Utils.h"
#include "core/ui_services/UiServices.h"
#include "platform/gui/Application.h"
#include "platform/gui/MsgBox.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

TVolumeManager* VolumeManager = nullptr;

namespace {

TVolumeManagerHooks Hooks;

bool ConfirmBrowse() {
  if (Hooks.ConfirmBrowse) return Hooks.ConfirmBrowse();
  return ShowMessageBox(LangMessage("rc_msg_no_bible_found"), LangMessage("rc_app_message_title"),
                        mbiInformation, mbbYesNo) == mbrYes;
}
bool AskForFolder(const std::string& statusText, std::string& folder) {
  return Hooks.AskForFolder && Hooks.AskForFolder(statusText, folder);
}
void SetStatus(const std::string& text) {
  if (Hooks.SetStatus) Hooks.SetStatus(text);
  else if (frmStartup) frmStartup->SetStatus(text);
}
void AdvanceProgress(int steps) {
  if (Hooks.AdvanceProgress) Hooks.AdvanceProgress(steps);
  else if (frmStartup) frmStartup->AdvanceProgress(steps);
}
void ProcessMessages() {
  if (Hooks.ProcessMessages) Hooks.ProcessMessages();
  else Application->ProcessMessages();
}
void Terminate() {
  if (Hooks.Terminate) Hooks.Terminate();
  else Application->Terminate();
}

// The three module extensions in any letter case: such files are indexed,
// though only the lower-case ones are opened.
bool HasModuleExtension(const std::string& path) {
  const std::string ext = ExtractFileExt(path);
  return SameText(ext, ".ot") || SameText(ext, ".nt") || SameText(ext, ".ont");
}

std::string ErrorText(const std::string& path, const char* what) {
  return ExtractFileName(path) + ": " + what;
}

} // namespace

TVolumeManagerHooks& VolumeManagerHooks() { return Hooks; }

void DebugLog(const std::string&) {}

int FindModuleFiles(const std::string& mask, TStrings& list) {
  const std::string folder = ExtractFilePath(mask);
  int added = 0;
  TSearchRec rec;
  if (FindFirst(mask, faReadOnly | faArchive, rec) != 0) return 0;
  do {
    if (rec.Attr & (faDirectory | faHidden | faSysFile | faVolumeID)) continue;
    list.Add(folder + rec.Name);
    ++added;
  } while (FindNext(rec) == 0);
  FindClose(rec);
  return added;
}

TVolumeManager::TVolumeManager() {
  std::vector<std::string> files;
  for (;;) {
    DebugLog("volume manager: folders");
    FFolders = BuildFolderList();
    files = CollectModuleFiles(FFolders);
    if (!files.empty()) break;
    if (!ConfirmBrowse()) {
      Terminate();
      return;
    }
    std::string folder;
    if (!AskForFolder(LangMessage("rc_msg_bible_files_path"), folder)) {
      Terminate();
      return;
    }
    if (TIniFile* ini = ConfigIni()) ini->WriteString("general", "volume.root.paths", folder);
    else return; // nowhere to keep the choice: asking again could not help
  }
  OpenModules(files);
  SortVolumes();
}

TVolumeManager::~TVolumeManager() {
  for (TVolume* volume : FVolumes) delete volume;
}

std::vector<std::string> TVolumeManager::BuildFolderList() const {
  TStringList entries;
  SplitString(ConfigReadString("volume.root.paths", "general", ""), ';', &entries);
  entries.Add(ExeDir());
  // Each folder once, known by its short form; named by its own name,
  // which the reader sees in messages, where the code page holds it.
  std::vector<std::pair<std::string, std::string>> found;
  for (int i = 0; i < entries.Count(); ++i) {
    // An empty entry, or one naming no existing folder, has no short form;
    // searching the drive's root folder in its place is never what was meant.
    const std::string entry = Trim(entries.Strings(i));
    if (entry.empty()) continue;
    const std::string shortPath = ExtractShortPathName(entry);
    if (shortPath.empty()) continue;
    const std::string longPath = IncludeTrailingBackslash(ExpandFileName(entry));
    const bool readable = longPath.find('?') == std::string::npos && DirectoryExists(longPath);
    found.emplace_back(AnsiLowerCase(IncludeTrailingBackslash(shortPath)),
                       readable ? longPath : AnsiLowerCase(IncludeTrailingBackslash(shortPath)));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  found.erase(std::unique(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              found.end());
  std::vector<std::string> folders;
  for (const auto& folder : found) folders.push_back(folder.second);
  return folders;
}

std::vector<std::string> TVolumeManager::CollectModuleFiles(const std::vector<std::string>& folders) const {
  TStringList found;
  for (const std::string& folder : folders)
    for (const char* mask : {"*.nt", "*.ot", "*.ont"}) FindModuleFiles(folder + mask, found);
  std::vector<std::string> files;
  for (int i = 0; i < found.Count(); ++i)
    if (HasModuleExtension(found.Strings(i))) files.push_back(found.Strings(i));
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
  files.erase(std::unique(files.begin(), files.end(),
                          [](const std::string& a, const std::string& b) { return SameText(a, b); }),
              files.end());
  return files;
}

void TVolumeManager::OpenModules(const std::vector<std::string>& files) {
  const int step = 80 / int(files.size());
  std::vector<bool> usable(files.size(), true);
  // The indexes built that their files would not take: the modules read
  // from these for this run.
  std::map<size_t, std::string> unwritten;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i];
    if (IndexIsStale(path)) {
      SetStatus(LangMessage("rc_splash_build_index") + " \"" + ExtractFileName(path) + "\"");
      AdvanceProgress(step);
      ProcessMessages();
      std::string bytes;
      try {
        TIndexHeader header;
        bytes = ModuleIndexBytes(path, header);
        ++FIndexesBuilt;
      } catch (const std::exception& e) {
        // One unreadable module must not keep the others from opening.
        FProblems.push_back(ErrorText(path, e.what()));
        usable[i] = false;
      }
      if (usable[i]) {
        try {
          WriteModuleIndex(path, bytes);
        } catch (const std::exception& e) {
          // The module reads all the same; only the next start builds its
          // index again.
          const std::string index = IndexFileName(path);
          ReportFileProblem(index, "rc_msg_index_unwritable", FileProblemReason(index, e.what()));
          unwritten[i] = std::move(bytes);
        }
      }
    }
    SetStatus(LangMessage("rc_splash_init"));
    ProcessMessages();
  }
  for (size_t i = 0; i < files.size(); ++i) {
    ModuleKind kind;
    if (!usable[i] || !ModuleKindOfFile(files[i], kind)) continue;
    try {
      const auto kept = unwritten.find(i);
      auto volume = kept == unwritten.end() ? std::make_unique<TVolume>(files[i], kind)
                                            : std::make_unique<TVolume>(files[i], kind, kept->second);
      ApplySettings(*volume);
      FVolumes.push_back(volume.release());
    } catch (const std::exception& e) {
      FProblems.push_back(ErrorText(files[i], e.what()));
    }
  }
  for (const std::string& problem : FProblems) DebugLog("module skipped: " + problem);
}

void TVolumeManager::ApplySettings(TVolume& volume) {
  const std::string section = "bible:" + volume.Id();
  // Each settings read goes to the file; asking only for the keys the
  // section holds keeps start-up quick with many modules.
  TStringList keys;
  TIniFile* ini = ConfigIni();
  if (ini) ini->ReadSection(section, keys);
  const auto has = [&](const char* key) {
    for (int i = 0; i < keys.Count(); ++i)
      if (SameText(keys.Strings(i), key)) return true;
    return false;
  };
  volume.Visible = has("visible") ? ConfigReadBool("visible", section, true) : true;
  // A title the user gave is kept whole in any script; a blank one (an
  // earlier version stored what was typed) leaves the module's own.
  if (has("short.title")) {
    const std::wstring title = ini->ReadStringW(section, "short.title", volume.ShortTitleW());
    if (!Trim(title).empty()) volume.SetShortTitleW(title);
  }
  if (has("lang")) {
    volume.Lang = ConfigReadString("lang", section, volume.Lang);
    volume.LangStated = true;
  }
  if (has("description")) volume.Description = ConfigReadString("description", section, volume.Description);
  // The font the user chose in the preferences (empty: none of the module's own).
  if (has("font")) volume.SetFonts(ConfigReadString("font", section, ""));
  volume.Order = has("order") ? ConfigReadInteger("order", section, 2147483647) : 2147483647;
  volume.ColorIndex = has("color.index") ? ConfigReadInteger("color.index", section, -1) : -1;
  if (has("charset")) {
    // Like a value that is not a number, one that is no charset keeps the module's own.
    const int charset = ConfigReadInteger("charset", section, volume.Charset);
    if (charset >= 0 && charset <= 255) volume.Charset = uint8_t(charset);
  }
  volume.CodePage = uint16_t(Utils::CharsetToCodePage(volume.Charset));
}

void TVolumeManager::SortVolumes() {
  std::stable_sort(FVolumes.begin(), FVolumes.end(),
                   [](const TVolume* a, const TVolume* b) { return a->Order < b->Order; });
  FVisible.clear();
  for (TVolume* volume : FVolumes)
    if (volume->Visible) FVisible.push_back(volume);
}

TVolume* TVolumeManager::FindVolume(const std::string& id) const {
  for (TVolume* volume : FVolumes)
    if (volume->Id() == id) return volume;
  return nullptr;
}

bool TVolumeManager::IsVisible(const TVolume* volume) const {
  return std::find(FVisible.begin(), FVisible.end(), volume) != FVisible.end();
}

void CreateVolumeManager() {
  if (!VolumeManager) VolumeManager = new TVolumeManager();
}

void FreeVolumeManager() {
  delete VolumeManager;
  VolumeManager = nullptr;
}
