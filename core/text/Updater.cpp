// The online update hand-over. After a download the reader writes "upd.dat"
// in the program folder: line 1 the new version text, line 2 the setup
// program. The updater ("upd.exe", carried as a resource) waits until the
// main window is gone, moves the program file aside to "<exe>.$$$", runs the
// setup and moves the old file back when the setup wrote no new one. The
// next start of the new version removes the leftovers.
#include "core/text/Utils.h"

#include <cstdint>

#include "core/settings/Globals.h"
#include "core/ui_services/UiServices.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextFile.h"

namespace {

const char HandOverFile[] = "upd.dat";
const char UpdaterFile[] = "upd.exe";
const wchar_t* const RawDataType = reinterpret_cast<const wchar_t*>(static_cast<uintptr_t>(10)); // RT_RCDATA

// The two lines of the hand-over file; raises when it cannot be read. A
// setup named with a folder, or anything else than a plain file of the
// program's folder, comes back empty: the file is not trusted to name what
// the program starts or deletes.
void ReadHandOver(std::string& version, std::string& setup) {
  TTextReader reader(HandOverFile);
  reader.ReadLine(version);
  reader.ReadLine(setup);
  if (Utils::SafeDownloadName(setup) != setup) setup.clear();
}

} // namespace

void Utils::ExtractUpdater(const std::string& fileName) {
  TResourceStream resource(nullptr, "update_exe", RawDataType);
  TFileStream file(fileName, fmCreate);
  file.CopyFrom(resource, 0);
}

Utils::THandOverResult Utils::LaunchUpdate(const std::function<void()>& beforeTelling) {
  try {
    std::string version, setup;
    ReadHandOver(version, setup);
    if (setup.empty()) return THandOverResult::Failed;
    IMainWindow* mainWindow = frmMain;
    if (!mainWindow) return THandOverResult::Failed;
    // The window may refuse (the user cancels saving a verse list, say):
    // then nothing is started and the program goes on, with nothing lost.
    if (!mainWindow->CloseQuery()) return THandOverResult::Declined;
    try {
      ExtractUpdater(UpdaterFile);
    } catch (const EResNotFound&) {
      throw; // a program without its updater: its own failure
    } catch (const std::exception& e) {
      const std::string file = ExpandFileName(UpdaterFile);
      if (beforeTelling) beforeTelling();
      ReportFileProblem(file, "rc_msg_update_unwritable", FileProblemReason(file, e.what()));
      return THandOverResult::Told;
    }
    std::string command = std::string(UpdaterFile) + " " + IntToStr(WindowHandleValue(mainWindow->Handle())) +
                          " \"" + ExeName() + "\" \"" + setup + " /S nouser\"";
    if (!RunProgram(command, true, false, 0)) return THandOverResult::Failed;
    mainWindow->TerminateApplication();
    return THandOverResult::Started;
  } catch (...) {
    // An update that cannot start leaves the program as it is.
    return THandOverResult::Failed;
  }
}

std::string Utils::SafeDownloadName(const std::string& name) {
  const std::string n = Trim(name);
  if (n.empty() || n.size() > 100) return "";
  for (unsigned char c : n)
    if (c < 32 || c == 127 || std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos) return "";
  // "..", a name of dots only, a leading dot or a trailing dot or blank.
  if (n.front() == '.' || n.back() == '.' || n.back() == ' ') return "";
  // Device names, with or without an extension.
  std::string stem = UpperCase(n.substr(0, n.find('.')));
  stem = TrimRight(stem);
  static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* d : devices)
    if (stem == d) return "";
  if (stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '0' &&
      stem[3] <= '9')
    return "";
  // What the update downloads, starts and at the next start deletes is a
  // setup program, so nothing else of the folder (a module, the settings, a
  // language file, the notes) can be overwritten or deleted by a damaged
  // hand-over file or a wrong answer of the service. The program itself and
  // its updater are programs too, but the update's own.
  static const char setupExtension[] = ".exe";
  if (n.size() <= 4 || !SameText(n.substr(n.size() - 4), setupExtension)) return "";
  if (SameText(n, UpdaterFile) || SameText(n, ExtractFileName(ExeName()))) return "";
  return n;
}

void Utils::CleanUpAfterUpdate() {
  try {
    if (!FileExists(HandOverFile)) return;
    std::string version, setup;
    ReadHandOver(version, setup);
    if (GetFileVersion(ExeName()) != version) return;
    DeleteFile(UpdaterFile);
    DeleteFile(HandOverFile);
    if (!setup.empty()) DeleteFile(setup);
    DeleteFile(ExeName() + ".$$$");
    DeleteFile("lexaro_gr.exe");
    DeleteFile("lexaro_en.exe");
  } catch (...) {
    // Leftovers are harmless; the next start tries again.
  }
}
