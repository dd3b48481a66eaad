// The main window's part of the online update: the user's command and the
// handling of the check's result.
#include "core/settings/Globals.h"
#include "core/ui_services/UiServices.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Win.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/update/AutoUpdateForm.h"
#include "ui/update/UpdateCheck.h"
#include "ui/update/UpdateThread.h"

namespace {

// What the hand-over and the check need of the main window.
class TMainWindowLink : public IMainWindow {
public:
  TWindowHandle Handle() override { return Form->Handle(); }
  bool CloseQuery() override { return Form->CloseQuery(); }
  void TerminateApplication() override { Application->Terminate(); }
  TMainReaderForm* Form = nullptr;
};

TMainWindowLink MainWindowLink;

} // namespace

void TMainReaderForm::UninstallUpdateHandling() {
  if (MainWindowLink.Form != this) return;
  MainWindowLink.Form = nullptr;
  if (frmMain == &MainWindowLink) frmMain = nullptr;
}

void TMainReaderForm::InstallUpdateHandling() {
  MainWindowLink.Form = this;
  frmMain = &MainWindowLink;
  HookWindowProc([this](TMessage& msg, const TWndMethod& next) {
    if (msg.Msg != WM_UPDATE_CHECK_DONE) return next(msg);
    try {
      UpdateCheckDone(msg.WParam != 0, msg.LParam != 0);
    } catch (...) {
      // A failed offer must not take the window down; the next check offers again.
    }
  });
}

void TMainReaderForm::actWebUpdateExecute(TObject*) {
  if (Application->MessageBox(UpdateMessageText("rc_autoupdate_msg2"), LangMessage("rc_app_message_title"),
                              MB_YESNO | MB_ICONINFORMATION) == IDNO)
    return;
  Screen->SetCursor(crAppStart);
  actWebUpdate->SetEnabled(false);
  StartManualUpdateCheck();
}

void TMainReaderForm::UpdateCheckDone(bool answered, bool interactive) {
  Screen->SetCursor(crDefault);
  actWebUpdate->SetEnabled(true);
  TfrmAutoUpdate* dialog = AutoUpdateForm();
  dialog->OnRebuildViews = [this] {
    for (TfmBibleView* view : FViews) view->RefreshPage();
  };
  dialog->OnHandOverNotStarted = [this] {
    // Showing the window again restores the panes its close query put away.
    if (!Visible()) Show();
  };
  dialog->Download().UpdateCheckDone(answered, interactive);
}
