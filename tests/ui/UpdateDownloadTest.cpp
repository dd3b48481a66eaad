// The update's steps after the check against a local service, with the
// user's answers scripted: the offer, the download, its check and the
// hand-over; hostile information never writes outside the program's folder.
#include <gtest/gtest.h>

#include "tests/ui/LocalHttpServer.h"

#include <cctype>
#include <deque>

#include "core/settings/Globals.h"
#include "platform/rtl/Files.h"
#include "tests/TestSupport.h"
#include "ui/update/UpdateDownload.h"

using namespace testhttp;

namespace {

// Scripts the update's user prompts and drives TUpdateDownload through a real local server. The
// prompt double writes nearly every call into one text, Log, so a single comparison checks which
// prompts came and in what order. The fixture starts the server, builds the information page
// around its address, creates the download and pumps until both transfers are idle. The tests then
// call GetFile or ViewInfo, pump again, and compare the Log and the files left in a temporary
// folder. Two tests need no fixture: one for the address template, one for file digests.
class TScriptedPrompts : public IUpdatePrompts {
public:
  bool Ask(const std::string& key, const std::string& arg) override {
    Log += "ask " + key + (arg.empty() ? "" : " " + arg) + "; ";
    // With no answer scripted the reply is No, so a question the test did not expect cannot carry
    // the update further, and it still shows up in Log.
    const bool yes = Answers.empty() ? false : Answers.front();
    if (!Answers.empty()) Answers.pop_front();
    return yes;
  }
  void Show(const std::string& key) override { Log += "show " + key + "; "; }
  bool Retry(const std::string& key) override {
    Log += "retry " + key + "; ";
    // Counts down as it is asked: with Retries = 1 the first call says yes and the next says no.
    return Retries-- > 0;
  }
  void ShowUserMessage(const std::string& text) override { Log += "user " + text + "; "; }
  void ShowDialog(const TLatestVersionInfo& info) override {
    Log += "dialog " + info.LatestVersion + "; ";
    Visible = true;
  }
  void HideDialog() override {
    Log += "hide; ";
    Visible = false;
  }
  bool DialogVisible() override { return Visible; }
  void ShowChangeLog(const std::string& page) override { Log += "log " + page + "; "; }
  // Kept out of Log, so the expected texts do not depend on how many pieces a download arrives in.
  void Progress(int readed, int total) override { LastProgress = {readed, total}; }
  // Also counts down: with OthersRunning = 1 another instance is there at the first look and gone
  // at the second.
  bool OtherInstanceRuns() override { return OthersRunning-- > 0; }
  void HandOver() override { Log += "handover; "; }
  bool ShowCorrections(bool interactive) override {
    Log += std::string("corrections ") + (interactive ? "1" : "0") + "; ";
    return Corrections;
  }
  void RebuildViews() override { Log += "rebuild; "; }

  std::string Log;
  std::deque<bool> Answers;
  int Retries = 0, OthersRunning = 0;
  bool Visible = false, Corrections = false;
  std::pair<int, int> LastProgress;
};

class UpdateDownloadTest : public ::testing::Test {
protected:
public:
  // The announced size is a parameter and not taken from FSetup, so a test can announce a wrong
  // one. Tests append further lines to the returned text for a message or a digest.
  std::string Info(const std::string& name, size_t size, const std::string& version = "2.0.0.0") {
    return "latest.version=" + version + "\r\ninfo.url=" + FServer->Url("/changes.php") +
           "\r\nbinary.url=" + FServer->Url("/files/") + name + "\r\nbinary.size=" + std::to_string(size) +
           "\r\ndate=2026-12-01\r\n";
  }
  // The info page names the server's own address, so the server starts first.
  void Start(const std::function<std::string()>& info) {
    // The handler reads FPage and FSetup when a request comes, so both may be set or changed after
    // the server has started. A path it does not know gets a closed connection.
    FServer = std::make_unique<TLocalHttpServer>([this](const TRequest& r) {
      if (r.Path == "/webupdate/info_en.php") return TAnswer{Answer(FPage)};
      if (r.Path == "/files/setup.exe") return TAnswer{Answer(FSetup)};
      if (r.Path.rfind("/changes.php", 0) == 0) return TAnswer{Answer("changes of " + r.Path)};
      return TAnswer{"", 0, true};
    });
    FPage = info();
    FDownload = std::make_unique<TUpdateDownload>(FPrompts, FDir.Path(), "1.0.0.0",
                                                  FServer->Url("/webupdate/info_en.php"));
    FDownload->StartUpdate();
    Pump();
  }
  // Runs the calls that the transfers queue for this thread, for at most 10 seconds. Running out
  // of time is no failure here; the expectations that follow show it.
  void Pump() {
    const uint64_t start = MonotonicMSecs();
    while ((FDownload->Http().IsBusy() || FDownload->HttpFile().IsBusy()) && MonotonicMSecs() - start < 10000)
      TThread::CheckSynchronize(10);
    // A transfer can stop being busy with its last call still queued, so a few more rounds run
    // that too.
    for (int i = 0; i < 3; ++i) TThread::CheckSynchronize(5);
  }
  // The download goes before the server it talks to. Resetting an empty pointer does nothing, so a
  // test may call this itself between rounds and the framework may call it once more.
  void TearDown() override {
    FDownload.reset();
    FServer.reset();
  }

  testsupport::TempDir FDir;
  std::string FPage;
  // 4003 bytes, the number the progress check expects.
  std::string FSetup = std::string(4000, 'S') + "end";
  TScriptedPrompts FPrompts;
  std::unique_ptr<TLocalHttpServer> FServer;
  std::unique_ptr<TUpdateDownload> FDownload;
};

} // namespace

TEST(UpdateInfoAddressTest, OnlyOnePercentS) {
  EXPECT_EQ("http://h/webupdate/info_en.php", UpdateInfoAddress("http://h/webupdate/info_%s.php", "en"));
  EXPECT_EQ("http://h/x", UpdateInfoAddress("http://h/x", "en"));
  // Another percent form, or a second %s, gives no address at all, even where one proper %s is
  // present.
  EXPECT_EQ("", UpdateInfoAddress("http://h/%d_%s", "en"));
  EXPECT_EQ("", UpdateInfoAddress("http://h/%s_%s", "en"));
  EXPECT_EQ("", UpdateInfoAddress("http://h/%x", "en"));
}

TEST_F(UpdateDownloadTest, DownloadCheckedThenHandedOver) {
  FPrompts.Answers = {true};
  // One other instance at the first look and one retry granted: the second look finds none, so Log
  // has a single retry and then the hand-over.
  FPrompts.OthersRunning = 1;
  FPrompts.Retries = 1;
  Start([&] { return Info("setup.exe", FSetup.size()) + "user.msg=HelloCRWorld\r\n"; });
  // The letters CR inside the message come out as a line break.
  EXPECT_EQ("dialog 2.0.0.0; user Hello\r\nWorld; ", FPrompts.Log);
  FPrompts.Log.clear();
  FDownload->ViewInfo();
  Pump();
  // The running version is added to the page's address as "?ver="; the server repeats the path it
  // was asked for, which makes that visible here.
  EXPECT_EQ("log changes of /changes.php?ver=1.0.0.0; ", FPrompts.Log);
  FPrompts.Log.clear();
  // An older file of the same name is replaced only by the checked download.
  testsupport::WriteFileBytes(FDir.File("setup.exe"), "old");
  FDownload->GetFile();
  Pump();
  EXPECT_EQ("ask rc_autoupdate_msg7; retry rc_autoupdate_msg12; handover; ", FPrompts.Log);
  EXPECT_EQ(FSetup, testsupport::ReadFileBytes(FDir.File("setup.exe")));
  // The version and the file name, one to a line.
  EXPECT_EQ("2.0.0.0\r\nsetup.exe\r\n", testsupport::ReadFileBytes(FDir.File("upd.dat")));
  EXPECT_FALSE(FileExists(FDir.File("setup.exe.part")));
  EXPECT_EQ(std::make_pair(4003, 4003), FPrompts.LastProgress);

  // The next offer finds the download and hands over at once on Yes.
  FPrompts.Log.clear();
  FPrompts.Visible = false;
  FPrompts.Answers = {true};
  // A new object on the same folder has only the files to go by, as after a restart of the
  // program.
  FDownload = std::make_unique<TUpdateDownload>(FPrompts, FDir.Path(), "1.0.0.0", FServer->Url("/webupdate/info_en.php"));
  FDownload->StartUpdate();
  Pump();
  // The page still carries the user message, but on this way neither it nor the dialog is shown.
  EXPECT_EQ("ask rc_autoupdate_msg1 2.0.0.0; handover; ", FPrompts.Log);
}

TEST_F(UpdateDownloadTest, OtherInstancesAndNoStopTheHandOver) {
  FPrompts.Answers = {true};
  FPrompts.OthersRunning = 5;
  // The first retry is refused, so the dialog is hidden without a hand-over.
  FPrompts.Retries = 0;
  Start([&] { return Info("setup.exe", FSetup.size()); });
  FDownload->GetFile();
  Pump();
  EXPECT_EQ("dialog 2.0.0.0; ask rc_autoupdate_msg7; retry rc_autoupdate_msg12; hide; ", FPrompts.Log);
  // The record of the finished download stays although the hand-over was called off.
  EXPECT_TRUE(FileExists(FDir.File("upd.dat")));
}

TEST_F(UpdateDownloadTest, WrongSizeOrFailedDownloadLeavesNothing) {
  // An "upd.exe" that was there before must go as well when the download fails.
  testsupport::WriteFileBytes(FDir.File("upd.exe"), "u");
  // Announces 4004 bytes while the server sends 4003.
  Start([&] { return Info("setup.exe", FSetup.size() + 1); });
  FDownload->GetFile();
  Pump();
  EXPECT_EQ("dialog 2.0.0.0; show rc_autoupdate_msg6; hide; ", FPrompts.Log);
  for (const char* gone : {"setup.exe", "setup.exe.part", "upd.dat", "upd.exe"})
    EXPECT_FALSE(FileExists(FDir.File(gone))) << gone;

  FPrompts.Log.clear();
  FSetup.clear(); // the server now closes on the file
  FServer = std::make_unique<TLocalHttpServer>([](const TRequest&) { return TAnswer{"", 0, true}; });
  FDownload->GetFile();
  Pump();
  // The dialog was already hidden after the first attempt, and no second hide is logged.
  EXPECT_EQ("show rc_autoupdate_msg5; ", FPrompts.Log);
  EXPECT_FALSE(FileExists(FDir.File("setup.exe.part")));
}

TEST_F(UpdateDownloadTest, HostileOrUselessInformation) {
  const struct {
    const char* what;
    // Takes the fixture because the page can be built only inside Start, once the server has its
    // address.
    std::function<std::string(UpdateDownloadTest&)> info;
    const char* log;
  } cases[] = {
      {"a name with a path", [](UpdateDownloadTest& t) { return t.Info("..\\..\\evil.exe", 3); }, "show rc_autoupdate_msg4; "},
      {"a drive", [](UpdateDownloadTest& t) { return t.Info("C:evil.exe", 3); }, "show rc_autoupdate_msg4; "},
      {"a device", [](UpdateDownloadTest& t) { return t.Info("con", 3); }, "show rc_autoupdate_msg4; "},
      {"no size", [](UpdateDownloadTest& t) { return t.Info("setup.exe", 0) + "binary.size=lots\r\n"; }, "show rc_autoupdate_msg4; "},
      {"the running version", [](UpdateDownloadTest& t) { return t.Info("setup.exe", 3, "1.0.0"); }, "show rc_autoupdate_msg3; "},
      {"garbage", [](UpdateDownloadTest&) { return std::string("\x01\xfe\xff<html>", 9); }, "show rc_autoupdate_msg3; "},
      {"a checksum that is no digest", [](UpdateDownloadTest& t) { return t.Info("setup.exe", 3) + "binary.sha256=12ab\r\n"; },
       "show rc_autoupdate_msg4; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FPrompts.Log.clear();
    Start([&] { return c.info(*this); });
    EXPECT_EQ(c.log, FPrompts.Log);
    // Asking for the file after a refusal must do nothing: the one request counted below is the
    // one for the information page.
    FDownload->GetFile();
    Pump();
    EXPECT_FALSE(FDownload->HttpFile().IsBusy());
    EXPECT_EQ(1u, FServer->Requests().size()); // nothing was downloaded
  }
  EXPECT_FALSE(FileExists(FDir.Path() + "..\\..\\evil.exe"));
}

// Where the information gives the setup's SHA-256 digest, a download of the
// announced size but of other bytes takes the place of nothing, and says
// why; information without a digest (as older pages are) still works. The
// digests were worked out apart from the program (sha256sum).
TEST_F(UpdateDownloadTest, TheChecksumIsCheckedBeforeTheSetupTakesItsName) {
  const std::string ofSetup = "0b080eadd1f4a174e6d038028db682fc3682dd18c3671db64a8be1bc1d0504be";
  // Well formed, but the digest of the bytes "abc", so it passes the check of its form and fails
  // only against the downloaded file.
  const std::string ofAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  std::string upper = ofSetup;
  // toupper is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    const char* what;
    std::string line;
    bool genuine;
  } cases[] = {
      {"the setup's digest", "binary.sha256=" + ofSetup + "\r\n", true},
      {"the same in capitals", "binary.sha256= " + upper + " \r\n", true},
      {"another digest", "binary.sha256=" + ofAbc + "\r\n", false},
      {"no digest", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A "upd.dat" left from the round before would make the next start offer the finished download
    // at once instead of showing the dialog.
    for (const char* name : {"setup.exe", "upd.dat", "setup.exe.part"}) DeleteFile(FDir.File(name));
    FPrompts = TScriptedPrompts();
    FPrompts.Answers = {true};
    Start([&] { return Info("setup.exe", FSetup.size()) + c.line; });
    FDownload->GetFile();
    Pump();
    if (c.genuine) {
      EXPECT_EQ("dialog 2.0.0.0; ask rc_autoupdate_msg7; handover; ", FPrompts.Log);
      EXPECT_EQ(FSetup, testsupport::ReadFileBytes(FDir.File("setup.exe")));
    } else {
      // The size is right here, so msg14 comes from the digest alone; a wrong size gives msg6. The
      // scripted Yes is not used, as the hand-over question is not reached.
      EXPECT_EQ("dialog 2.0.0.0; show rc_autoupdate_msg14; hide; ", FPrompts.Log);
      for (const char* gone : {"setup.exe", "setup.exe.part", "upd.dat"})
        EXPECT_FALSE(FileExists(FDir.File(gone))) << gone;
    }
  }
}

TEST(UpdateChecksumTest, FileDigestsMatchSha256sum) {
  testsupport::TempDir dir;
  std::string long3(64 * 1024 * 3 + 17, '\0'); // across the reading chunks
  // Gives 3, 10, 17 and so on through all 256 byte values, zero included, so reading as text or
  // stopping at a zero byte would change the digest.
  for (size_t i = 0; i < long3.size(); ++i) long3[i] = static_cast<char>((i * 7 + 3) % 256);
  const struct {
    std::string bytes;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {long3, "1695ce0b52d8faf8912dcfb2b13a287d11bec857415b99ff64adee24de04f4b4"},
  };
  for (const auto& c : cases) {
    testsupport::WriteFileBytes(dir.File("f"), c.bytes);
    EXPECT_EQ(c.digest, FileSha256(dir.File("f"))) << c.bytes.size() << " bytes";
  }
  // A file that cannot be read gives an empty text, which differs from the digest of an empty file
  // in the first case.
  EXPECT_EQ("", FileSha256(dir.File("missing")));
}

TEST_F(UpdateDownloadTest, CheckResultHandling) {
  const struct {
    const char* what;
    bool answered, interactive;
    const char* answer; // null: no "autoupd.dat"
    std::deque<bool> answers;
    // What ShowCorrections returns; true must bring a rebuild of the views before any further
    // message, as in the "same version" case.
    bool corrections;
    const char* log;
  } cases[] = {
      {"interactive, no answer", false, true, nullptr, {}, false, "show rc_autoupdate_msg4; "},
      {"interactive, invalid answer", true, true, nullptr, {}, false, "show rc_autoupdate_msg3; "},
      {"interactive, up to date", true, true, "valid=true\r\n[app.update]\r\nlatest=n/a\r\n", {}, false,
       "corrections 1; show rc_autoupdate_msg3; "},
      {"interactive, same version", true, true, "[app.update]\r\nlatest=1.0.0.0\r\n", {}, true,
       "corrections 1; rebuild; show rc_autoupdate_msg3; "},
      {"background, newer, declined", true, false, "[app.update]\r\nlatest=2.0.0.0\r\n", {false}, false,
       "corrections 0; ask rc_autoupdate_msg9; show rc_autoupdate_msg10; "},
      {"interactive, newer, declined", true, true, "[app.update]\r\nlatest=2.0.0.0\r\n", {false}, false,
       "corrections 1; ask rc_autoupdate_msg9; "},
      {"background, nothing", true, false, "valid=true\r\n", {}, false, "corrections 0; "},
  };
  // Without an answer the corrections are not asked for. An interactive check always ends in a
  // message or a question, while a background check that finds nothing shows no message. After a
  // declined offer only the background check adds msg10.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TScriptedPrompts prompts;
    prompts.Answers = c.answers;
    prompts.Corrections = c.corrections;
    if (c.answer) testsupport::WriteFileBytes(FDir.File("autoupd.dat"), c.answer);
    TUpdateDownload download(prompts, FDir.Path(), "1.0.0.0", "http://127.0.0.1:1/");
    download.UpdateCheckDone(c.answered, c.interactive);
    EXPECT_EQ(c.log, prompts.Log);
    if (c.answer && !(c.interactive && !c.answered)) {
      // Handling uses the answer file up, also when the offer was declined, so the same answer is
      // not handled twice.
      EXPECT_FALSE(FileExists(FDir.File("autoupd.dat")));
    }
    // A case without an answer writes no file and must not find one from the case before.
    DeleteFile(FDir.File("autoupd.dat"));
  }
}

// The download's file or the hand-over file where the folder takes no file
// (a folder at its name): the reader is told which file, as every file the
// program cannot write, and nothing is asked or handed over.
TEST_F(UpdateDownloadTest, AFileTheUpdateCannotWriteIsNamedAndNothingIsHandedOver) {
  // The two names fail at different steps: the first when the download is to be written, the
  // second when the record for the hand-over is.
  for (const char* name : {"setup.exe.part", "upd.dat"}) {
    SCOPED_TRACE(name);
    FPrompts.Log.clear();
    FPrompts.Answers = {true};
    Start([&] { return Info("setup.exe", FSetup.size()); });
    // Made only after Start, so the offer itself goes through undisturbed and just the writing
    // fails.
    ASSERT_TRUE(CreateDir(FDir.File(name)));
    FPrompts.Log.clear();
    // The result is dropped on purpose: problems told earlier must not count towards the one
    // expected below.
    TakeFileProblems();
    FDownload->GetFile();
    Pump();
    // A Yes is waiting in Answers, so a question asked by mistake would lead on and show here.
    EXPECT_EQ("hide; ", FPrompts.Log);
    const std::vector<std::string> told = TakeFileProblems();
    ASSERT_EQ(told.size(), 1u);
    // Position 0 means that the message begins with this text.
    EXPECT_EQ(told[0].find("The update could not go on: the file \"" + FDir.File(name) + "\""), 0u) << told[0];
    EXPECT_NE(told[0].find("A folder named \"" + std::string(name) + "\""), std::string::npos) << told[0];
    EXPECT_TRUE(DirectoryExists(FDir.File(name)));
    EXPECT_FALSE(FileExists(FDir.File("upd.dat")));
    // In the "upd.dat" round the setup may already have its final name, so it is removed along
    // with the folder.
    RemoveDir(FDir.File(name));
    DeleteFile(FDir.File("setup.exe"));
    TearDown();
  }
}
