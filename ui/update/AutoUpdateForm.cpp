/*
 * Builds the update dialog's controls in code, passes the user's clicks to the TUpdateDownload
 * object the form owns, and answers the prompts that object raises. The form hands itself over as
 * IUpdatePrompts, so control leaves through StartUpdate and the button handlers and comes back
 * through calls such as Ask, ShowDialog, Progress and HandOver. Both directions touch the screen
 * cursor and the progress display: the starting methods switch them on, several prompts switch
 * them off. HideProgress restores the idle layout and needs the controls to exist.
 */
#include "ui/update/AutoUpdateForm.h"

#include "core/lang/LangManager.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "core/ui_services/UiServices.h"
#include "platform/gui/Application.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/ProgressBar.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "ui/dialogs/SmallWindows.h"
#include "ui/update/NewUpdatesForm.h"
#include "ui/update/UpdateThread.h"

namespace {

const char DefaultInfoAddress[] = "http://update.lexaro.org/webupdate/info_%s.php";

std::string Translated(const char* key, const char* english) {
  return LangManager ? LangManager->ReadString("TfrmAutoUpdate", key, english) : english;
}

// A key not listed here gets the error icon, as rc_autoupdate_msg4 does, so a new question or
// notice needs its own entry.
UINT IconOf(const std::string& key) {
  if (key == "rc_autoupdate_msg1" || key == "rc_autoupdate_msg7") return MB_ICONQUESTION;
  if (key == "rc_autoupdate_msg9") return MB_ICONWARNING;
  if (key == "rc_autoupdate_msg2" || key == "rc_autoupdate_msg3" || key == "rc_autoupdate_msg10")
    return MB_ICONINFORMATION;
  return MB_ICONERROR;
}

int Box(const std::string& text, UINT flags) {
  return Application->MessageBox(text, LangMessage("rc_app_message_title"), flags);
}

// Kilobytes as the dialog writes them: rounded, no fraction.
std::string KB(int64_t bytes) { return IntToStr(static_cast<int>((bytes + 512) / 1024)); }

} // namespace

std::string UpdateMessageText(const std::string& key, const std::string& arg) {
  std::string text = LangMessage(key);
  const size_t at = text.find("%s");
  // A text without the placeholder is returned unchanged and arg is dropped. A "%s" inside arg is
  // not replaced in its turn.
  if (at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

LEXARO_CLASS_IMPL(TfrmAutoUpdate, TForm) {}

TfrmAutoUpdate* frmAutoUpdate = nullptr;

TfrmAutoUpdate* AutoUpdateForm() {
  if (!frmAutoUpdate) frmAutoUpdate = new TfrmAutoUpdate(Application);
  return frmAutoUpdate;
}

TfrmAutoUpdate::TfrmAutoUpdate(TComponent* owner) : TForm(owner) {
  SetName("frmAutoUpdate");
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  SetPosition(poMainFormCenter);
  SetClientWidth(380);
  SetClientHeight(196);
  // The form owns each label, but the position counts from the parent: lblCurVer at 178 on the
  // form lines up with lblDate at 170 in the group, whose own left edge is 8.
  auto label = [this](TWinControl* parent, const char* name, int left, int top, int width) {
    auto* l = new TLabel(this);
    l->SetName(name);
    l->SetParent(parent);
    l->SetBounds(left, top, width, 16);
    l->SetCaption("");
    return l;
  };
  grp = new TGroupBox(this);
  grp->SetName("grp");
  grp->SetParent(this);
  grp->SetBounds(8, 6, 364, 84);
  lblVerD = label(grp, "lblVerD", 12, 20, 150);
  lblLatestVer = label(grp, "lblLatestVer", 170, 20, 180);
  lblDateD = label(grp, "lblDateD", 12, 40, 150);
  lblDate = label(grp, "lblDate", 170, 40, 180);
  lblSizeD = label(grp, "lblSizeD", 12, 60, 150);
  lblFileSize = label(grp, "lblFileSize", 170, 60, 180);
  lblCurVerD = label(this, "lblCurVerD", 20, 100, 150);
  lblCurVer = label(this, "lblCurVer", 178, 100, 180);
  auto button = [this](const char* name, int left, void (TfrmAutoUpdate::*click)(TObject*)) {
    auto* b = new TButton(this);
    b->SetName(name);
    b->SetParent(this);
    b->SetBounds(left, 126, 176, 25);
    b->OnClick = [this, click](TObject* sender) { (this->*click)(sender); };
    return b;
  };
  cmdViewInfo = button("cmdViewInfo", 8, &TfrmAutoUpdate::cmdViewInfoClick);
  cmdGetFile = button("cmdGetFile", 196, &TfrmAutoUpdate::cmdGetFileClick);
  cmdAbort = button("cmdAbort", 196, &TfrmAutoUpdate::cmdAbortClick);
  cmdAbort->SetVisible(false);
  prg = new TProgressBar(this);
  prg->SetName("prg");
  prg->SetParent(this);
  prg->SetBounds(8, 164, 250, 18);
  lblSize = label(this, "lblSize", 266, 165, 110);
  HideProgress();

  // The setting auto.update.url replaces the built-in address. The form reads it once, here, and
  // not again for later checks.
  std::string address = DefaultInfoAddress;
  if (TCustomIniFile* settings = UpdateSettings())
    address = settings->ReadString("general", "auto.update.url", DefaultInfoAddress);
  FDownload = std::make_unique<TUpdateDownload>(*this, UpdateFolder(), UpdateProgramVersion(),
                                                UpdateInfoAddress(address, LangMessage("rc_autoupdate_lang")));
  OnShow = [this](TObject* sender) { FormShow(sender); };
  OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
  FormCreate(this);
}

TfrmAutoUpdate::~TfrmAutoUpdate() {
  // Clearing the pointer lets AutoUpdateForm make a new form later; the comparison leaves it alone
  // when another instance is destroyed.
  if (frmAutoUpdate == this) frmAutoUpdate = nullptr;
}

void TfrmAutoUpdate::FormCreate(TObject*) {
  SetCaption(Translated("Caption", "Auto update"));
  grp->SetCaption(Translated("grp", "Latest version"));
  lblVerD->SetCaption(Translated("lblVerD", "Version number:"));
  lblDateD->SetCaption(Translated("lblDateD", "Date:"));
  lblSizeD->SetCaption(Translated("lblSizeD", "Size of update file:"));
  lblCurVerD->SetCaption(Translated("lblCurVerD", "Your version:"));
  cmdViewInfo->SetCaption(Translated("cmdViewInfo", "View change log..."));
  cmdGetFile->SetCaption(Translated("cmdGetFile", "Start download..."));
  cmdAbort->SetCaption(Translated("cmdAbort", "Abort download"));
  polTrAfterTranslate(this);
}

// Translation replaces every caption, the running version's too.
void TfrmAutoUpdate::FormShow(TObject*) { lblCurVer->SetCaption(UpdateProgramVersion()); }
void TfrmAutoUpdate::polTrAfterTranslate(TObject*) { lblCurVer->SetCaption(UpdateProgramVersion()); }

void TfrmAutoUpdate::FormCloseQuery(TObject*, bool& canClose) {
  FDownload->CloseQuery();
  canClose = true;
}

void TfrmAutoUpdate::StartUpdate() {
  Screen->SetCursor(crAppStart);
  FDownload->StartUpdate();
  // If Http() is idle by now, no answer is awaited and the cursor is put back at once. Otherwise
  // that is left to the later prompts, such as ShowDialog or Show.
  if (!FDownload->Http().IsBusy()) Screen->SetCursor(crDefault);
}

void TfrmAutoUpdate::WaitForTransfers() { FDownload->WaitForTransfers(); }

void TfrmAutoUpdate::cmdViewInfoClick(TObject*) {
  // The notice goes up before the change log is asked for, so the arriving page replaces it. The
  // version is the one ShowDialog put in the label.
  ShowChangeLogNotice(LangMessage("rc_autoupdate_msg8"), lblLatestVer->Caption());
  FDownload->ViewInfo();
}

void TfrmAutoUpdate::cmdGetFileClick(TObject*) {
  // The two buttons share one place: while the file comes, Abort is the one
  // seen and clicked there, and takes the keyboard's focus from Start.
  cmdAbort->SetVisible(true);
  // Abort must be visible before it can take the focus, and Start must still be showing when its
  // focus is tested, so hiding comes last.
  if (cmdGetFile->Focused() && cmdAbort->CanFocus()) cmdAbort->SetFocus();
  cmdGetFile->SetVisible(false);
  lblSize->SetCaption("...");
  lblSize->SetVisible(true);
  prg->SetPosition(0);
  prg->SetVisible(true);
  FDownload->GetFile();
  // With no transfer running after GetFile, no later report can be counted on to take the progress
  // display down.
  if (!FDownload->HttpFile().IsBusy()) HideProgress();
}

void TfrmAutoUpdate::cmdAbortClick(TObject*) {
  HideProgress();
  FDownload->AbortDownload();
}

void TfrmAutoUpdate::HideProgress() {
  lblSize->SetVisible(false);
  prg->SetVisible(false);
  // The focus is read before the buttons are swapped, and Start is shown before it receives it. If
  // Abort did not have the focus, none is moved, so prompts may call this while idle too.
  const bool focused = cmdAbort->Focused();
  cmdGetFile->SetVisible(true);
  if (focused && cmdGetFile->CanFocus()) cmdGetFile->SetFocus();
  cmdAbort->SetVisible(false);
}

bool TfrmAutoUpdate::Ask(const std::string& key, const std::string& arg) {
  Screen->SetCursor(crDefault);
  if (key == "rc_autoupdate_msg7") HideProgress();
  return Box(UpdateMessageText(key, arg), MB_YESNO | IconOf(key)) == IDYES;
}

void TfrmAutoUpdate::Show(const std::string& key) {
  Screen->SetCursor(crDefault);
  // These three messages take the progress display down before the box opens; other keys leave it
  // as it is.
  if (key == "rc_autoupdate_msg5" || key == "rc_autoupdate_msg6" || key == "rc_autoupdate_msg14") HideProgress();
  Box(UpdateMessageText(key), MB_OK | IconOf(key));
}

bool TfrmAutoUpdate::Retry(const std::string& key) {
  return Box(UpdateMessageText(key), MB_RETRYCANCEL | MB_ICONERROR) == IDRETRY;
}

void TfrmAutoUpdate::ShowUserMessage(const std::string& text) { Box(text, MB_OK | MB_ICONINFORMATION); }

void TfrmAutoUpdate::ShowDialog(const TLatestVersionInfo& info) {
  Screen->SetCursor(crDefault);
  lblLatestVer->SetCaption(info.LatestVersion);
  lblDate->SetCaption(info.Date);
  // A negative size leaves the label blank. KB adds 512 before dividing by 1024, so 1535 bytes
  // show as "1KB" and 1536 as "2KB".
  lblFileSize->SetCaption(info.BinarySize < 0 ? std::string() : KB(info.BinarySize) + "KB");
  HideProgress();
  // The Show(key) of this class hides the base's Show() by name, so the base has to be named.
  TForm::Show();
}

void TfrmAutoUpdate::HideDialog() {
  HideProgress();
  Hide();
}

bool TfrmAutoUpdate::DialogVisible() { return Visible(); }

void TfrmAutoUpdate::ShowChangeLog(const std::string& page) {
  Screen->SetCursor(crDefault);
  ShowChangeLogPage(page);
}

// Takes readed before total, the reverse of TOnProgressEvent, so a handler joining the two must
// swap them. For 52428 of 1048576 bytes the label reads "51 KB / 1024 KB".
void TfrmAutoUpdate::Progress(int readed, int total) {
  // A total of 0 would give the bar an empty range, so the maximum is then 1.
  prg->SetMax(total > 0 ? total : 1);
  prg->SetPosition(readed);
  const std::string text = KB(readed) + " KB / " + KB(total) + " KB";
  if (!SameText(text, lblSize->Caption())) lblSize->SetCaption(text);
}

bool TfrmAutoUpdate::OtherInstanceRuns() {
  return frmMain && !Utils::IsSingleInstance(frmMain->Handle());
}

void TfrmAutoUpdate::HandOver() {
  Screen->SetCursor(crDefault);
  HideProgress();
  // The updater could not be written or started, or the hand-over file not
  // read: the program goes on, and the user must not wait for an update
  // that never comes.
  // The main window's close query has run and may have hidden it: it is
  // given back before anything is said over it.
  const auto notStarted = [this] {
    if (OnHandOverNotStarted) OnHandOverNotStarted();
  };
  const Utils::THandOverResult result = Utils::LaunchUpdate(notStarted);
  if (result == Utils::THandOverResult::Started) return;
  // Told gets no further notStarted call, since LaunchUpdate was handed the callback itself.
  // Failed gets the callback first and the message after it, so the window is back before the box
  // opens.
  if (result != Utils::THandOverResult::Told) notStarted();
  if (result == Utils::THandOverResult::Failed) Show("rc_autoupdate_msg4");
}

bool TfrmAutoUpdate::ShowCorrections(bool interactive) { return NewUpdatesForm()->ShowCorrections(interactive); }

void TfrmAutoUpdate::RebuildViews() {
  if (OnRebuildViews) OnRebuildViews();
}

void TfrmAutoUpdate::ShowChangeLogNotice(const std::string& notice, const std::string& version) {
  TfrmHtmlView* view = frmHtmlView();
  view->LoadPage(notice);
  view->ShowVersionLine(version);
  view->Show();
}

void TfrmAutoUpdate::ShowChangeLogPage(const std::string& page) { frmHtmlView()->LoadPage(page); }
