// The update's steps after the check, without their windows: the main
// window's handling of the check result, and the update dialog's fetching of
// the latest-version information and change log, the download of the setup
// program and the hand-over. What the user sees and answers goes through
// IUpdatePrompts, which the windows implement.
#pragma once

#include <memory>
#include <string>

#include "ui/update/HttpTransfer.h"
#include "ui/update/UpdateCheck.h"

class IUpdatePrompts {
public:
  virtual ~IUpdatePrompts() = default;
  // A Yes/No question by message key, "%s" replaced by arg; true for Yes.
  virtual bool Ask(const std::string& key, const std::string& arg = "") = 0;
  // An information or error box by message key.
  virtual void Show(const std::string& key) = 0;
  // Retry/Cancel (other instances run at hand-over); true for Retry.
  virtual bool Retry(const std::string& key) = 0;
  virtual void ShowUserMessage(const std::string& text) = 0;
  // The update dialog with the latest-version information; its visibility.
  virtual void ShowDialog(const TLatestVersionInfo& info) = 0;
  virtual void HideDialog() = 0;
  virtual bool DialogVisible() = 0;
  virtual void ShowChangeLog(const std::string& page) = 0;
  virtual void Progress(int readed, int total) = 0;
  virtual bool OtherInstanceRuns() = 0;
  // Hands over to the updater; the program ends when the main window agrees
  // to close, and goes on as it was when it refuses.
  virtual void HandOver() = 0;
  // The corrections dialog for the saved answer; true when it listed any.
  virtual bool ShowCorrections(bool interactive) = 0;
  virtual void RebuildViews() = 0;
};

// The information address: the pattern with its first "%s" replaced by the
// language ("en", "el"); a pattern with any other "%" is not used.
std::string UpdateInfoAddress(const std::string& pattern, const std::string& language);

class TUpdateDownload {
public:
  TUpdateDownload(IUpdatePrompts& prompts, std::string folder, std::string runningVersion, std::string infoAddress);
  ~TUpdateDownload();

  void StartUpdate();
  void ViewInfo();
  void GetFile();
  void AbortDownload();
  // Cancels both transfers (the dialog may always close).
  void CloseQuery();
  // The main window closes: cancel, then wait until both are idle.
  void WaitForTransfers();

  // The main window's handling of the check result (WM_USER+23).
  void UpdateCheckDone(bool answered, bool interactive);

  THTTPGet& Http() { return *FHttp; }
  THTTPGet& HttpFile() { return *FHttpFile; }
  const TLatestVersionInfo& Info() const { return FInfo; }

private:
  void HttpDoneString(const std::string& text);
  void HttpError();
  void HttpFileDone(int size);
  void HttpFileError();

  IUpdatePrompts& FPrompts;
  std::string FFolder, FRunningVersion, FInfoAddress;
  std::unique_ptr<THTTPGet> FHttp, FHttpFile;
  TLatestVersionInfo FInfo;
  bool FAborted = false;
  bool FOffered = false; // the information named a setup that may be fetched
};
