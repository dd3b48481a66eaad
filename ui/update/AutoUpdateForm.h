// The update dialog: the latest version the update service offers, its
// change log, and the download of its setup program with progress, ending in
// the hand-over to the updater. It is made on first use and kept; it shows
// itself only once the service names another version. The steps themselves
// are TUpdateDownload's; this window is what the user sees and answers.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Forms.h"
#include "ui/update/UpdateDownload.h"

class TButton;
class TGroupBox;
class TLabel;
class TProgressBar;

// A message of the language file with its first "%s" replaced by arg.
std::string UpdateMessageText(const std::string& key, const std::string& arg = "");

class TfrmAutoUpdate : public TForm, public IUpdatePrompts {
  LEXARO_CLASS(TfrmAutoUpdate)

public:
  explicit TfrmAutoUpdate(TComponent* owner);
  ~TfrmAutoUpdate() override;

  void StartUpdate();
  // The main window closes: cancels both transfers and waits until they are
  // idle, dispatching messages meanwhile.
  void WaitForTransfers();

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void polTrAfterTranslate(TObject* sender);
  void FormCloseQuery(TObject* sender, bool& canClose);
  void cmdViewInfoClick(TObject* sender);
  void cmdGetFileClick(TObject* sender);
  void cmdAbortClick(TObject* sender);

  // IUpdatePrompts: message boxes titled with the program's title, the
  // dialog itself, the change-log window, progress and the hand-over.
  bool Ask(const std::string& key, const std::string& arg = "") override;
  void Show(const std::string& key) override;
  bool Retry(const std::string& key) override;
  void ShowUserMessage(const std::string& text) override;
  void ShowDialog(const TLatestVersionInfo& info) override;
  void HideDialog() override;
  bool DialogVisible() override;
  void ShowChangeLog(const std::string& page) override;
  void Progress(int readed, int total) override;
  bool OtherInstanceRuns() override;
  void HandOver() override;
  bool ShowCorrections(bool interactive) override;
  void RebuildViews() override;

  TUpdateDownload& Download() { return *FDownload; }
  // Every Bible view builds its page again, keeping its place (set by the
  // main window: corrections change the texts the views show).
  std::function<void()> OnRebuildViews;
  // The hand-over did not start after the main window's close query, which
  // saves the window's state and hides it: the window comes back (set by the
  // main window).
  std::function<void()> OnHandOverNotStarted;

  TGroupBox* grp = nullptr;
  TLabel *lblVerD = nullptr, *lblLatestVer = nullptr, *lblDateD = nullptr, *lblDate = nullptr, *lblSizeD = nullptr,
         *lblFileSize = nullptr, *lblCurVerD = nullptr, *lblCurVer = nullptr, *lblSize = nullptr;
  TButton *cmdViewInfo = nullptr, *cmdGetFile = nullptr, *cmdAbort = nullptr;
  TProgressBar* prg = nullptr;

private:
  void HideProgress();
  // The information window: a notice with the offered version while the
  // change log loads, then the change log itself.
  void ShowChangeLogNotice(const std::string& notice, const std::string& version);
  void ShowChangeLogPage(const std::string& page);
  std::unique_ptr<TUpdateDownload> FDownload;
};

// Made on first use and kept until the program ends.
extern TfrmAutoUpdate* frmAutoUpdate;
TfrmAutoUpdate* AutoUpdateForm();
