#include "ui/update/UpdateDownload.h"

#include "core/settings/Globals.h"
#include "platform/gui/Application.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The download lands here first and takes its name only once checked.
std::string PartialName(const std::string& name) { return name + ".part"; }

} // namespace

std::string UpdateInfoAddress(const std::string& pattern, const std::string& language) {
  const size_t at = pattern.find("%s");
  if (at == std::string::npos) return pattern.find('%') == std::string::npos ? pattern : "";
  std::string address = pattern;
  address.replace(at, 2, language);
  if (address.find('%', at + language.size()) != std::string::npos || pattern.find('%') < at) return "";
  return address;
}

TUpdateDownload::TUpdateDownload(IUpdatePrompts& prompts, std::string folder, std::string runningVersion,
                                 std::string infoAddress)
    : FPrompts(prompts), FFolder(std::move(folder)), FRunningVersion(std::move(runningVersion)),
      FInfoAddress(std::move(infoAddress)), FHttp(std::make_unique<THTTPGet>(nullptr)),
      FHttpFile(std::make_unique<THTTPGet>(nullptr)) {
  for (THTTPGet* h : {FHttp.get(), FHttpFile.get()}) {
    h->UseCache = false;
    h->Agent = "Lexaro Live Update " + FRunningVersion;
  }
  FHttp->BinaryData = false;
  FHttp->OnDoneString = [this](THTTPGet*, const std::string& text) { HttpDoneString(text); };
  FHttp->OnError = [this](THTTPGet*) { HttpError(); };
  FHttpFile->BinaryData = true;
  FHttpFile->OnProgress = [this](THTTPGetThread*, int total, int readed) { FPrompts.Progress(readed, total); };
  FHttpFile->OnDoneFile = [this](THTTPGet*, const std::string&, int size) { HttpFileDone(size); };
  FHttpFile->OnError = [this](THTTPGet*) { HttpFileError(); };
}

TUpdateDownload::~TUpdateDownload() = default;

void TUpdateDownload::StartUpdate() {
  // A change log fetched earlier leaves its mark (1) on the request, but
  // only a request under way, or an update already starting, blocks this one.
  if (FPrompts.DialogVisible() || FHttp->Tag() == -1 || FHttp->IsBusy()) return;
  FHttp->SetTag(-1);
  std::string version, setup;
  if (ReadHandOverFile(FFolder, version, setup) && FileExists(FFolder + setup) &&
      FPrompts.Ask("rc_autoupdate_msg1", version)) {
    FHttp->SetTag(0);
    FPrompts.HandOver();
    return;
  }
  FHttp->URL = FInfoAddress;
  FHttp->StartStringTransfer();
}

void TUpdateDownload::HttpDoneString(const std::string& text) {
  if (FHttp->Tag() == 1) {
    FPrompts.ShowChangeLog(text);
    return;
  }
  FHttp->SetTag(0);
  FOffered = false;
  FInfo = ParseLatestVersionInfo(text);
  if (IsRunningVersion(FInfo.LatestVersion, FRunningVersion)) {
    FPrompts.Show("rc_autoupdate_msg3");
    return;
  }
  // An offer the program cannot take safely (a setup name with a folder,
  // drive or device in it, or no size to check the download by) is refused.
  // A checksum that is no SHA-256 digest cannot check the download either.
  if (FInfo.FileName.empty() || FInfo.BinarySize < 0 || FInfo.ChecksumInvalid) {
    FPrompts.Show("rc_autoupdate_msg4");
    return;
  }
  FOffered = true;
  FPrompts.ShowDialog(FInfo);
  if (!Trim(FInfo.UserMessage).empty()) FPrompts.ShowUserMessage(FInfo.UserMessage);
}

void TUpdateDownload::HttpError() {
  FHttp->SetTag(0);
  FPrompts.Show("rc_autoupdate_msg4");
}

void TUpdateDownload::ViewInfo() {
  FHttp->SetTag(1);
  FHttp->URL = FInfo.InfoUrl + "?ver=" + FRunningVersion;
  FHttp->StartStringTransfer();
}

void TUpdateDownload::GetFile() {
  // Only what the dialog offered is downloaded.
  if (!FOffered || FHttpFile->IsBusy()) return;
  FAborted = false;
  // The download's file is made first: one the folder will not take is told
  // now, naming it, rather than as a download that came short.
  const std::string partial = FFolder + PartialName(FInfo.FileName);
  const TFileHandle probe = FileCreate(partial);
  if (probe == INVALID_FILE) {
    const std::string reason = SysErrorMessage(GetLastError());
    ReportFileProblem(partial, "rc_msg_update_unwritable", FileProblemReason(partial, reason));
    FPrompts.HideDialog();
    return;
  }
  FileClose(probe);
  FHttpFile->URL = FInfo.BinaryUrl;
  FHttpFile->FileName = partial;
  FHttpFile->StartFileTransfer();
}

void TUpdateDownload::HttpFileDone(int size) {
  const std::string partial = FFolder + PartialName(FInfo.FileName);
  const bool complete = size == FInfo.BinarySize && FileSize(partial) == FInfo.BinarySize;
  // Only a checked download replaces an older setup of the same name: its
  // size, and its digest where the information gives one.
  const bool genuine = !complete || FInfo.Sha256.empty() || FileSha256(partial) == FInfo.Sha256;
  if (!complete || !genuine) {
    DeleteFile(partial);
    CheckDownload(FFolder, FInfo.FileName, -1);
    FPrompts.Show(complete ? "rc_autoupdate_msg14" : "rc_autoupdate_msg6");
    FPrompts.HideDialog();
    return;
  }
  DeleteFile(FFolder + FInfo.FileName);
  if (!RenameFile(partial, FFolder + FInfo.FileName)) {
    // The size was right, but the setup cannot take its name (an older one
    // is held open): a failed download, not a wrong one.
    DeleteFile(partial);
    FPrompts.Show("rc_autoupdate_msg5");
    FPrompts.HideDialog();
    return;
  }
  try {
    // A hand-over file the folder would not take was told; without it the
    // updater would have nothing to install.
    if (!WriteHandOverFile(FFolder, FInfo.LatestVersion, FInfo.FileName)) {
      FPrompts.HideDialog();
      return;
    }
    if (!FPrompts.Ask("rc_autoupdate_msg7")) {
      FPrompts.HideDialog();
      return;
    }
    while (FPrompts.OtherInstanceRuns())
      if (!FPrompts.Retry("rc_autoupdate_msg12")) {
        FPrompts.HideDialog();
        return;
      }
  } catch (...) {
    // The hand-over is attempted all the same.
  }
  FPrompts.HandOver();
}

void TUpdateDownload::HttpFileError() {
  DeleteFile(FFolder + PartialName(FInfo.FileName));
  if (!FAborted) FPrompts.Show("rc_autoupdate_msg5");
}

void TUpdateDownload::AbortDownload() {
  FAborted = true;
  FHttpFile->CancelTransfer();
}

void TUpdateDownload::CloseQuery() {
  FHttp->SetTag(0);
  FAborted = true;
  FHttp->CancelTransfer();
  FHttpFile->CancelTransfer();
}

void TUpdateDownload::WaitForTransfers() {
  CloseQuery();
  while (FHttp->IsBusy() || FHttpFile->IsBusy()) {
    Application->ProcessMessages();
    TThread::CheckSynchronize(10);
  }
}

void TUpdateDownload::UpdateCheckDone(bool answered, bool interactive) {
  const std::string answerFile = FFolder + UpdateAnswerFileName;
  if (interactive && !answered) {
    FPrompts.Show("rc_autoupdate_msg4");
    return;
  }
  if (interactive && !FileExists(answerFile)) {
    FPrompts.Show("rc_autoupdate_msg3");
    return;
  }
  try {
    if (FPrompts.ShowCorrections(interactive)) FPrompts.RebuildViews();
    std::string latest = "n/a";
    if (FileExists(answerFile)) {
      TMemIniFile answer(answerFile);
      latest = answer.ReadString("app.update", "latest", "n/a");
    }
    if (latest != "n/a" && latest != FRunningVersion) {
      if (FPrompts.Ask("rc_autoupdate_msg9")) StartUpdate();
      else if (!interactive) FPrompts.Show("rc_autoupdate_msg10");
    } else if (interactive) {
      FPrompts.Show("rc_autoupdate_msg3");
    }
  } catch (...) {
    // A damaged answer offers nothing; it is deleted below.
  }
  DeleteFile(answerFile);
}
