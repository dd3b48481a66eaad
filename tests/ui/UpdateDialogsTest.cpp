// The update's windows against a local update service: the update dialog
// fetching the offer, downloading with progress and asking before the
// hand-over; the corrections dialog listing, applying or cancelling; the
// main window's handling of the check's result. Message boxes are answered
// by a script and recorded by the language key whose text they showed.
#include <gtest/gtest.h>

#include "tests/ui/LocalHttpServer.h"

#include <deque>
#include <memory>

#include "core/lang/CoreLang.h"
#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "core/settings/Globals.h"
#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "platform/gui/ProgressBar.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Timers.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/core/modules/ModuleGenerator.h"
#include "tests/program/ScreenInput.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxNexus.h"
#include "themes/CbxTheme.h"
#include "platform/gui/Actions.h"
#include "core/ui_services/UiServices.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/dialogs/SmallWindows.h"
#include "ui/update/AutoUpdateForm.h"
#include "ui/update/NewUpdatesForm.h"
#include "ui/update/UpdateThread.h"

using namespace testhttp;

namespace {

const char* const BoxKeys[] = {"rc_autoupdate_msg1",  "rc_autoupdate_msg2",  "rc_autoupdate_msg3",
                               "rc_autoupdate_msg4",  "rc_autoupdate_msg5",  "rc_autoupdate_msg6",
                               "rc_autoupdate_msg7",  "rc_autoupdate_msg9",  "rc_autoupdate_msg10",
                               "rc_autoupdate_msg11", "rc_autoupdate_msg12", "rc_autoupdate_msg13"};

// Answers boxes from a script and writes down which message each showed,
// found by its first line in the language file's text.
class TScriptedBoxes {
public:
  // The new handler points at this object, so it must outlive the boxes it answers and not be
  // moved. The destructor puts the earlier handler back, which lets each case have a log of its
  // own.
  TScriptedBoxes() : FSaved(Application->OnMessageBox) {
    Application->OnMessageBox = [this](const std::wstring& text, const std::wstring&, UINT flags) {
      const std::string shown = WideToUtf8(text);
      std::string key = "?";
      for (const char* k : BoxKeys) {
        // Only the first line up to %s is compared, since what follows is filled in when the box
        // is shown. The loop goes on after a match, so where two keys fit, the later one in
        // BoxKeys is logged.
        const std::string first = LangMessage(k).substr(0, LangMessage(k).find('\r'));
        if (shown.rfind(first.substr(0, first.find("%s")), 0) == 0) key = k;
      }
      // The icon is a number within the masked bits, not a set of flags: error is 0x10, question
      // 0x20 and warning 0x30, so testing single bits would take a warning for either. A box
      // without an icon is logged as (info).
      const UINT icon = flags & MB_ICONMASK;
      Log += key + (icon == MB_ICONERROR ? "(error)" : icon == MB_ICONWARNING ? "(warning)"
                                                   : icon == MB_ICONQUESTION ? "(question)" : "(info)") + "; ";
      Texts.push_back(shown);
      // With no answer left, a box that has only OK gets IDOK and the others get IDNO. A scripted
      // answer goes to the next box of whatever kind, so boxes with only OK use one up as well.
      if (Answers.empty()) return (flags & 0xF) == MB_OK ? IDOK : IDNO;
      const int answer = Answers.front();
      Answers.pop_front();
      return answer;
    };
  }
  ~TScriptedBoxes() { Application->OnMessageBox = FSaved; }
  std::string Log;
  std::vector<std::string> Texts;
  std::deque<int> Answers;

private:
  std::function<int(const std::wstring&, const std::wstring&, UINT)> FSaved;
};

// Runs window messages and the calls queued by worker threads until done() holds or the time is
// up. It does not tell which, so callers check the state themselves. The three rounds at the end
// handle what the last step may have posted.
void PumpUpdate(const std::function<bool()>& done, uint64_t limitMs = 10000) {
  const uint64_t start = MonotonicMSecs();
  while (!done() && MonotonicMSecs() - start < limitMs) {
    Application->ProcessMessages();
    TThread::CheckSynchronize(5);
  }
  for (int i = 0; i < 3; ++i) {
    Application->ProcessMessages();
    TThread::CheckSynchronize(2);
  }
}

class UpdateDialogs : public TGuiTest {
public:
  // The order matters: the service must run before the settings can carry its address, and the
  // hooks then point the update code at those settings, at FDir and at the version 1.0.0.0. The
  // tests make the windows after this.
  void SetUp() override {
    TGuiTest::SetUp();
    core::lang::EnsureCoreLang();
    // The messages of the English language file, in a program folder of its own.
    testsupport::WriteFileBytes(FProgram.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\n");
    InitGlobals(FProgram.Path());
    // FPage, FSetup and FSetupChunk are read anew at each request, so a test can change them up to
    // the step that asks for them. Paths not listed here get a closed connection.
    FServer = std::make_unique<TLocalHttpServer>([this](const TRequest& r) {
      if (r.Path == "/webupdate/info_en.php") return TAnswer{Answer(FPage)};
      if (r.Path == "/files/setup.exe") {
        TAnswer setup{Answer(FSetup)};
        setup.ChunkBytes = FSetupChunk;
        setup.ChunkPauseMs = FSetupChunk ? 50 : 0;
        return setup;
      }
      if (r.Path.rfind("/changes.php", 0) == 0) return TAnswer{Answer("<p>changes " + r.Path + "</p>")};
      return TAnswer{"", 0, true};
    });
    FSettings = std::make_unique<TMemIniFile>("");
    FSettings->WriteString("general", "auto.update.url", FServer->Url("/webupdate/info_%s.php"));
    auto& hooks = UpdateCheckHooks();
    hooks.Settings = [this] { return FSettings.get(); };
    hooks.Folder = [this] { return FDir.Path(); };
    hooks.ProgramVersion = [] { return std::string("1.0.0.0"); };
  }
  // The windows go first, while the hooks, settings and service they use still exist. The hooks
  // are then reset, since their functions point at this fixture and would outlive it. Deleting a
  // null pointer, where no window was made, does nothing.
  void TearDown() override {
    delete frmAutoUpdate;
    delete frmNewUpdates;
    UpdateCheckHooks() = TUpdateCheckHooks();
    FServer.reset();
    FinalizeGlobals();
    core::lang::FinalizeUnit();
    TGuiTest::TearDown();
  }
  // The announced size is a parameter so that a test can promise another length than FSetup has.
  // FServer must already run, for its address.
  std::string Offer(size_t size) const {
    return "# the latest version\r\nlatest.version=2.0.0.0\r\ninfo.url=" + FServer->Url("/changes.php") +
           "\r\nbinary.url=" + FServer->Url("/files/setup.exe") + "\r\nbinary.size=" + std::to_string(size) +
           "\r\ndate=1 December 2026\r\nuser.msg=Read thisCRfirst\r\n";
  }
  // Waits for both transfers, since StartUpdate and the buttons do not use the same one. After
  // PumpUpdate's ten seconds it returns without failing the test, even if one is still busy.
  void WaitIdle(TfrmAutoUpdate* f) {
    PumpUpdate([f] { return !f->Download().Http().IsBusy() && !f->Download().HttpFile().IsBusy(); });
  }

  testsupport::TempDir FProgram, FDir;
  std::string FPage;
  std::string FSetup = std::string(5000, 'S') + "end";
  int FSetupChunk = 0; // bytes the service sends every 50 ms; 0: all at once
  std::unique_ptr<TMemIniFile> FSettings;
  std::unique_ptr<TLocalHttpServer> FServer;
};

} // namespace

TEST_F(UpdateDialogs, TheOfferIsShownDownloadedWithProgressAndItsSetupKeptForLater) {
  TScriptedBoxes boxes;
  FPage = Offer(FSetup.size());
  TfrmAutoUpdate* f = AutoUpdateForm();
  EXPECT_EQ("1.0.0.0", f->lblCurVer->Caption());
  f->StartUpdate();
  WaitIdle(f);
  ASSERT_TRUE(f->Visible());
  EXPECT_EQ("?(info); ", boxes.Log);
  // The user's message, its "CR" a line break, in an information box.
  ASSERT_EQ(1u, boxes.Texts.size());
  EXPECT_EQ("Read this\r\nfirst", boxes.Texts[0]);
  EXPECT_EQ("2.0.0.0", f->lblLatestVer->Caption());
  EXPECT_EQ("1 December 2026", f->lblDate->Caption());
  // 5003 bytes: 4.886 KB, rounded.
  EXPECT_EQ("5KB", f->lblFileSize->Caption());
  EXPECT_FALSE(f->cmdAbort->Visible());
  EXPECT_FALSE(f->prg->Visible());

  // The change log asks with the running version, not the offered one.
  f->cmdViewInfoClick(nullptr);
  WaitIdle(f);
  bool askedForLog = false;
  for (const TRequest& r : FServer->Requests()) askedForLog |= r.Path == "/changes.php?ver=1.0.0.0";
  EXPECT_TRUE(askedForLog);
  // It shows in the page window, under the offered version.
  EXPECT_NE(std::wstring::npos, frmHtmlView()->html->DocumentText().find(L"changes /changes.php?ver=1.0.0.0"));
  EXPECT_TRUE(frmHtmlView()->lblVer->Visible());
  EXPECT_EQ("2.0.0.0", frmHtmlView()->lblVer->Caption());
  frmHtmlView()->Hide();

  boxes.Log.clear();
  boxes.Answers = {IDNO}; // not now
  f->cmdGetFileClick(nullptr);
  EXPECT_TRUE(f->cmdAbort->Visible());
  EXPECT_TRUE(f->prg->Visible());
  if (auto image = PaintControlToBitmap(f)) SaveTestArtifact(*image, "UpdateDialogDownloading");
  WaitIdle(f);
  EXPECT_EQ("rc_autoupdate_msg7(question); ", boxes.Log);
  EXPECT_FALSE(f->Visible());
  EXPECT_FALSE(f->cmdAbort->Visible());
  EXPECT_EQ(static_cast<int>(FSetup.size()), f->prg->Max());
  EXPECT_EQ(static_cast<int>(FSetup.size()), f->prg->Position());
  EXPECT_EQ("5 KB / 5 KB", f->lblSize->Caption());
  EXPECT_EQ(FSetup, testsupport::ReadFileBytes(FDir.File("setup.exe")));
  EXPECT_EQ("2.0.0.0\r\nsetup.exe\r\n", testsupport::ReadFileBytes(FDir.File("upd.dat")));

  // The next attempt offers the kept setup first; No goes on to the service.
  boxes.Log.clear();
  boxes.Texts.clear();
  // The single No answers the question about the kept setup. The offer's own message comes later
  // and gets IDOK by default, so the log is checked only at its beginning.
  boxes.Answers = {IDNO};
  f->StartUpdate();
  WaitIdle(f);
  ASSERT_FALSE(boxes.Texts.empty());
  EXPECT_EQ(0u, boxes.Log.find("rc_autoupdate_msg1(question); "));
  EXPECT_NE(std::string::npos, boxes.Texts[0].find("version 2.0.0.0."));
  EXPECT_TRUE(f->Visible());
}

// Start and Abort share one place on the dialog: while the file comes, a
// real click there is a click on "Abort download", which ends the transfer
// without a word and offers the download again.
TEST_F(UpdateDialogs, AClickInTheButtonsPlaceDuringASlowDownloadAbortsIt) {
  TInputLock input;
  TScriptedBoxes boxes;
  // 400000 bytes in pieces of 2000 are 200 pieces, each with a pause of 50 ms, which leaves time
  // to click while the file is still coming.
  FSetup = std::string(400000, 'S');
  FSetupChunk = 2000; // ten seconds for the whole file
  FPage = Offer(FSetup.size());
  TfrmAutoUpdate* f = AutoUpdateForm();
  f->StartUpdate();
  WaitIdle(f);
  ASSERT_TRUE(f->Visible());
  // The clicks go to a place on the screen and not to a control, so the dialog must be on top; a
  // text that is not empty means failure.
  ASSERT_EQ("", BringToFront(f->Handle()));
  RECT r{};
  GetWindowRect(f->cmdGetFile->Handle(), &r);
  const POINT place{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ASSERT_EQ(f->cmdGetFile->Handle(), WindowFromPoint(place));
  boxes.Log.clear();
  ClickScreenAt(place);
  PumpUpdate([&] { return f->prg->Visible() && f->prg->Position() > 0; }, 5000);
  ASSERT_TRUE(f->Download().HttpFile().IsBusy()) << "the download did not start";
  // What the reader sees and clicks there now is Abort.
  EXPECT_EQ(f->cmdAbort->Handle(), WindowFromPoint(place));
  EXPECT_TRUE(IsWindowVisible(f->cmdAbort->Handle()));
  EXPECT_FALSE(IsWindowVisible(f->cmdGetFile->Handle()));
  if (auto image = PaintControlToBitmap(f)) SaveTestArtifact(*image, "UpdateDialogAbortShown");
  ClickScreenAt(place);
  // Both ends must stop: the client is no longer busy and the service no longer sends. Less than
  // half of the file, 200000 bytes, may have left by then.
  PumpUpdate([&] { return !f->Download().HttpFile().IsBusy() && !FServer->Answering(); }, 5000);
  EXPECT_FALSE(f->Download().HttpFile().IsBusy()) << "the transfer went on";
  EXPECT_FALSE(FServer->Answering()) << "the service is still sending";
  EXPECT_LT(FServer->Sent(), FSetup.size() / 2);
  EXPECT_EQ("", boxes.Log);
  EXPECT_FALSE(FileExists(FDir.File("upd.dat")));
  EXPECT_TRUE(f->Visible());
  EXPECT_FALSE(f->prg->Visible());
  EXPECT_FALSE(f->cmdAbort->Visible());
  EXPECT_EQ(f->cmdGetFile->Handle(), WindowFromPoint(place));
}

TEST_F(UpdateDialogs, FailuresAreSaidAndLeaveNoHandOverBehind) {
  struct Case {
    const char* what;
    std::function<void(UpdateDialogs&)> serve;
    bool dialogShown;
    const char* boxes;
  } cases[] = {
      {"the running version is the latest",
       [](UpdateDialogs& t) { t.FPage = "latest.version=1.0.0\r\n"; }, false, "rc_autoupdate_msg3(info); "},
      {"the download is shorter than announced",
       [](UpdateDialogs& t) { t.FPage = t.Offer(t.FSetup.size() + 10); }, true, "rc_autoupdate_msg6(error); "},
      {"the service is gone", [](UpdateDialogs& t) { t.FServer->Stop(); }, false, "rc_autoupdate_msg4(error); "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TScriptedBoxes boxes;
    c.serve(*this);
    TfrmAutoUpdate* f = AutoUpdateForm();
    f->StartUpdate();
    WaitIdle(f);
    EXPECT_EQ(c.dialogShown, f->Visible());
    if (c.dialogShown) {
      boxes.Log.clear();
      f->cmdGetFileClick(nullptr);
      WaitIdle(f);
      EXPECT_FALSE(f->Visible());
    }
    EXPECT_EQ(c.boxes, boxes.Log);
    EXPECT_FALSE(FileExists(FDir.File("upd.dat")));
    EXPECT_FALSE(FileExists(FDir.File("setup.exe")));
    // Each case gets a new window. This relies on frmAutoUpdate being null after the delete,
    // because TearDown deletes it once more.
    delete frmAutoUpdate;
  }
}

namespace {

// Adds a module on disk and an answer that corrects it. Its verses read "old" and their number;
// the answer gives verse 23146 a new text and sets the patch to 3. FindVolume leads the dialog
// from the id in the section's name to FModule, and gives nullptr for other ids, as for a module
// not installed.
class CorrectionsDialog : public UpdateDialogs {
protected:
  void SetUp() override {
    UpdateDialogs::SetUp();
    testmodules::TModuleLayout layout;
    layout.Kind = mkNewTestament;
    layout.Text = [](int verse) { return L"old " + std::to_wstring(verse); };
    FPath = FDir.File("nt.nt");
    testmodules::WriteModule(FPath, layout);
    TIndexHeader header;
    BuildModuleIndex(FPath, header);
    FModule = std::make_unique<TVolume>(FPath, mkNewTestament);
    testsupport::WriteFileBytes(FDir.File("autoupd.dat"), "valid=true\r\n[text." + FModule->Id() +
                                                              "]\r\nverse.23146=new \xC3\xA9\r\npatch=3\r\n");
    NewUpdatesForm()->FindVolume = [this](const std::string& id) {
      return id == FModule->Id() ? FModule.get() : nullptr;
    };
  }
  // Presses a button of the modal dialog once it runs.
  void PressWhenShown(TButton* TfrmNewUpdates::*button, int times = 1) {
    // ShowCorrections does not return while the dialog is open, so the press must come from a
    // timer that ticks inside the dialog's message loop. It has to be started before that call.
    // Ticks before the dialog is visible do nothing and do not count towards times.
    FTimer = std::make_unique<TTimer>(nullptr);
    FTimer->SetInterval(30);
    FTimer->OnTimer = [this, button, times](TObject*) mutable {
      if (!frmNewUpdates->Visible()) return;
      (frmNewUpdates->*button)->Click();
      if (--times <= 0) FTimer->SetEnabled(false);
    };
    FTimer->SetEnabled(true);
  }
  std::string FPath;
  std::unique_ptr<TVolume> FModule;
  std::unique_ptr<TTimer> FTimer;
};

} // namespace

TEST_F(CorrectionsDialog, CancelAfterTheUsersCheckClosesAtOnceAndChangesNothing) {
  TScriptedBoxes boxes;
  const std::string before = testsupport::ReadFileBytes(FPath);
  PressWhenShown(&TfrmNewUpdates::cmdCancel);
  // true stands for a check the user asked for, where Cancel needs no confirmation. The result
  // says that there were corrections to show, not that they were applied; Tag tells that, 0 here
  // and 1 after Continue.
  EXPECT_TRUE(NewUpdatesForm()->ShowCorrections(true));
  EXPECT_EQ("", boxes.Log);
  EXPECT_EQ(0, frmNewUpdates->Tag());
  EXPECT_NE(std::string::npos, frmNewUpdates->Page().find("new \xC3\xA9"));
  EXPECT_NE(std::string::npos, frmNewUpdates->Page().find("old 23146"));
  EXPECT_EQ(before, testsupport::ReadFileBytes(FPath));
}

TEST_F(CorrectionsDialog, AfterABackgroundCheckCancelIsConfirmedAndContinueApplies) {
  TScriptedBoxes boxes;
  boxes.Answers = {IDNO}; // do not cancel after all
  PressWhenShown(&TfrmNewUpdates::cmdCancel);
  // Cancel first; once the dialog stays, Continue.
  FTimer->OnTimer = [this, step = 0](TObject*) mutable {
    if (!frmNewUpdates->Visible()) return;
    // step is raised before the press, because the confirmation box may run messages during Click
    // and let another tick in, which must not press Cancel again.
    if (step++ == 0) {
      if (auto image = PaintControlToBitmap(frmNewUpdates)) SaveTestArtifact(*image, "CorrectionsDialog");
      frmNewUpdates->cmdCancel->Click();
    }
    else {
      FTimer->SetEnabled(false);
      frmNewUpdates->cmdContinue->Click();
    }
  };
  EXPECT_TRUE(NewUpdatesForm()->ShowCorrections(false));
  // The one box is the confirmation. Answered No, it leaves the dialog open, and Continue then
  // writes both the verse and the patch number to the module.
  EXPECT_EQ("rc_autoupdate_msg11(warning); ", boxes.Log);
  EXPECT_EQ(1, frmNewUpdates->Tag());
  EXPECT_EQ("new \xC3\xA9", FModule->GetVerse(23146, false, true, false));
  EXPECT_EQ("3", FModule->Patch());
}

// FindVolume gives nullptr for "other", so nothing is left to show. No timer is set here to press
// a button, so a dialog that opened would hold up the test.
TEST_F(CorrectionsDialog, AnAnswerForModulesNotInstalledShowsNothing) {
  testsupport::WriteFileBytes(FDir.File("autoupd.dat"), "valid=true\r\n[text.other]\r\nverse.23146=x\r\n");
  EXPECT_FALSE(NewUpdatesForm()->ShowCorrections(true));
  EXPECT_FALSE(frmNewUpdates->Visible());
}

namespace {

// The main window of a fresh program folder, with the update's surroundings
// pointing at the local service.
class MainWindowUpdate : public UpdateDialogs {
protected:
  // The theme may still be registered from an earlier test, so that is checked first. The nexus is
  // made anew for each test, before the window that is drawn with it.
  void SetUp() override {
    UpdateDialogs::SetUp();
    if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
    CreateThemeNexus("Default");
    // The check itself goes to a port where nothing listens.
    ConfigIni()->WriteString("general", "check.for.updates.url", "http://127.0.0.1:1/check.php");
    FForm = new TMainReaderForm(nullptr);
  }
  // The thread is stopped first, because its result comes as a message to the window that is
  // deleted next. The window in turn goes before the theme nexus.
  void TearDown() override {
    StopUpdateThread();
    delete FForm;
    FreeThemeNexus();
    UpdateDialogs::TearDown();
  }
  TMainReaderForm* FForm = nullptr;
};

} // namespace

TEST_F(MainWindowUpdate, TheCommandAsksFirstAndWaitsForTheCheck) {
  ASSERT_NE(nullptr, frmMain);
  EXPECT_EQ(FForm->Handle(), frmMain->Handle());
  TScriptedBoxes boxes;
  boxes.Answers = {IDNO};
  FForm->actWebUpdate->Execute();
  EXPECT_EQ("rc_autoupdate_msg2(info); ", boxes.Log);
  EXPECT_TRUE(FForm->actWebUpdate->Enabled());
  EXPECT_EQ(nullptr, UpdateThread());

  boxes.Log.clear();
  boxes.Answers = {IDYES};
  FForm->actWebUpdate->Execute();
  // The command stays disabled from the Yes until the result arrives, so it cannot start a second
  // check meanwhile; its being enabled again is what the wait below looks for.
  EXPECT_FALSE(FForm->actWebUpdate->Enabled());
  // The failed check comes back as the window's message.
  PumpUpdate([&] { return FForm->actWebUpdate->Enabled(); });
  EXPECT_TRUE(FForm->actWebUpdate->Enabled());
  EXPECT_EQ("rc_autoupdate_msg2(info); rc_autoupdate_msg4(error); ", boxes.Log);
}

TEST_F(MainWindowUpdate, TheCheckResultOffersWhatTheAnswerHolds) {
  FPage = "latest.version=1.0.0.0\r\n";
  // answered and interactive become the two parameters of WM_UPDATE_CHECK_DONE. When the check
  // failed or found nothing newer, a box comes only if the user asked. A newer version is offered
  // either way, and after a No only the background check adds msg10.
  struct Case {
    bool answered, interactive;
    const char* answer; // nullptr: no "autoupd.dat"
    std::deque<int> answers;
    const char* boxes;
  } cases[] = {
      {false, true, nullptr, {}, "rc_autoupdate_msg4(error); "},
      {false, false, nullptr, {}, ""},
      {true, true, nullptr, {}, "rc_autoupdate_msg3(info); "},
      {true, true, "valid=true\r\n[app.update]\r\nlatest=1.0.0.0\r\n", {}, "rc_autoupdate_msg3(info); "},
      {true, false, "valid=true\r\n[app.update]\r\nlatest=1.0.0.0\r\n", {}, ""},
      {true, true, "valid=true\r\n", {}, "rc_autoupdate_msg3(info); "},
      {true, false, "valid=true\r\n[app.update]\r\nlatest=2.0.0.0\r\n", {IDNO},
       "rc_autoupdate_msg9(warning); rc_autoupdate_msg10(info); "},
      {true, true, "valid=true\r\n[app.update]\r\nlatest=2.0.0.0\r\n", {IDNO}, "rc_autoupdate_msg9(warning); "},
      // Yes fetches the offer, which names the running version after all.
      {true, true, "valid=true\r\n[app.update]\r\nlatest=2.0.0.0\r\n", {IDYES},
       "rc_autoupdate_msg9(warning); rc_autoupdate_msg3(info); "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answer ? c.answer : "no answer") + (c.interactive ? " asked" : " background"));
    const std::string answerFile = FDir.File("autoupd.dat");
    if (c.answer) testsupport::WriteFileBytes(answerFile, c.answer);
    TScriptedBoxes boxes;
    boxes.Answers = c.answers;
    PostMessageW(FForm->Handle(), WM_UPDATE_CHECK_DONE, c.answered ? 1 : 0, c.interactive ? 1 : 0);
    // The condition is never met, so messages run for the full 300 ms: a case that must stay
    // silent has no event to wait for.
    PumpUpdate([&] { return false; }, 300);
    if (frmAutoUpdate) WaitIdle(frmAutoUpdate);
    EXPECT_EQ(c.boxes, boxes.Log);
    // The answer is used once.
    EXPECT_FALSE(c.answered && c.answer && FileExists(answerFile));
    DeleteFile(answerFile);
  }
}
