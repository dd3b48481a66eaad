// The update-check thread against a local service: interactive and
// background checks, what reaches the main window, the pacing, and the
// user's dial-up settings, which a check switches off only while it asks.
#include <gtest/gtest.h>

#include "tests/ui/LocalHttpServer.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "tests/TestSupport.h"
#include "ui/update/UpdateThread.h"

using namespace testhttp;

namespace {

// Runs the update-check thread inside the test process, with its hooks pointed at a temporary
// folder, test settings and short waits. Each result comes back as a pair, answered and
// interactive, collected in FDone while the test services the thread's hand-overs; a test that
// only slept would not see it. The dial-up tests change the current user's real registry values,
// so the fixture saves them before each test and puts them back afterwards.
const char InternetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Sets (or, with a negative value, deletes) one dial-up value as a 32-bit number.
void SetDialValue(const char* name, int value) {
  HKEY key;
  // The key is created if it is missing. A fatal assertion leaves only this helper, not the test
  // that called it, and needs a function returning void.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, InternetSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, nullptr));
  // SavedDialValue gives -1 for a value that was not there, so putting that back deletes it again.
  if (value < 0) {
    RegDeleteValueA(key, name);
  } else {
    const DWORD data = static_cast<DWORD>(value);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
  }
  RegCloseKey(key);
}

// The value as it was (-1: none), to put back after the test.
int SavedDialValue(const char* name) {
  DWORD data = 0, size = sizeof(data);
  if (RegGetValueA(HKEY_CURRENT_USER, InternetSettings, name, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
    return -1;
  return static_cast<int>(data);
}

// Returns 99 when the value does not exist, since the failed read leaves the variable as it was; 0
// would look like a real setting.
DWORD DialValue(const char* name) {
  DWORD data = 99, size = sizeof(data);
  RegGetValueA(HKEY_CURRENT_USER, InternetSettings, name, RRF_RT_REG_DWORD, nullptr, &data, &size);
  return data;
}

class UpdateThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    FSavedEnable = SavedDialValue("EnableAutodial");
    FSavedNoNet = SavedDialValue("NoNetAutodial");
    FSettings = std::make_unique<TMemIniFile>(FDir.File("config.ini"));
    // The hooks are shared by the whole process, and those set here hold a pointer to this
    // fixture, so TearDown has to replace them.
    auto& hooks = UpdateCheckHooks();
    hooks.Settings = [this] { return FSettings.get(); };
    hooks.Folder = [this] { return FDir.Path(); };
    hooks.Done = [this](bool answered, bool interactive) { FDone.emplace_back(answered, interactive); };
    hooks.IsSingleInstance = [this] { return FSingle; };
    hooks.ProgramVersion = [] { return std::string("1.0.0.0"); };
    // Reaches the request as "v/kjv/ver=1.3": the two numbers are joined with a dot.
    hooks.Modules = [] { return std::vector<TModuleVersion>{{"kjv", 1, "3"}}; };
    hooks.FirstWaitMs = 50;
    hooks.CycleWaitMs = 300;
    // The silent server of the first test waits 8000 ms, well past this limit.
    hooks.TimeoutMs = 3000;
  }
  // The order matters. Stopping the thread can itself write the dial-up settings back, so the
  // saved values go in after it, and the hooks are cleared only when no thread can call them.
  void TearDown() override {
    StopUpdateThread();
    UpdateCheckHooks() = TUpdateCheckHooks();
    SetDialValue("EnableAutodial", FSavedEnable);
    SetDialValue("NoNetAutodial", FSavedNoNet);
  }
  // Services the hand-overs until done() or limitMs.
  template <class F>
  bool PumpUntil(F done, int limitMs = 10000) {
    const uint64_t start = MonotonicMSecs();
    while (!done() && MonotonicMSecs() - start < static_cast<uint64_t>(limitMs)) TThread::CheckSynchronize(10);
    // Asked once more, so that a condition met in the very last round still counts.
    return done();
  }
  void Pump(int ms) {
    // A condition that never holds makes this a plain wait which still services the hand-overs.
    PumpUntil([] { return false; }, ms);
  }

  testsupport::TempDir FDir;
  std::unique_ptr<TMemIniFile> FSettings;
  std::vector<std::pair<bool, bool>> FDone;
  bool FSingle = true;
  int FSavedEnable = -1, FSavedNoNet = -1;
};

} // namespace

TEST_F(UpdateThreadTest, ManualCheckPostsTheResult) {
  // An answer can arrive and still not be saved: "not valid" counts as answered but leaves no
  // file. A blank page counts as no answer, like a broken or silent connection.
  const struct {
    const char* what;
    TAnswer answer;
    bool answered, saved;
  } cases[] = {
      {"a newer version", {Answer("valid=true\r\n[app.update]\r\nlatest=2.0.0.0\r\n")}, true, true},
      {"not valid", {Answer("valid=nope\r\n")}, true, false},
      {"blank", {Answer("  \r\n")}, false, false},
      {"a closed connection", {"", 0, true}, false, false},
      {"a silent server", {Answer("valid=true"), 8000}, false, false},
  };
  FSettings->WriteBool("general", "check.for.updates", false); // a manual check does not look
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FDone.clear();
    DeleteFile(FDir.File("autoupd.dat"));
    TLocalHttpServer server([&](const TRequest&) { return c.answer; });
    FSettings->WriteString("general", "check.for.updates.url", server.Url("/webupdate/check.php"));
    StartManualUpdateCheck();
    ASSERT_TRUE(PumpUntil([&] { return !FDone.empty(); }));
    // Leaves time for a second result, which the count below would catch.
    Pump(50);
    ASSERT_EQ(1u, FDone.size());
    EXPECT_EQ(std::make_pair(c.answered, true), FDone[0]);
    EXPECT_EQ(c.saved, FileExists(FDir.File("autoupd.dat")));
    // One request even in the failing cases: a manual check is not repeated by itself.
    ASSERT_EQ(1u, server.Requests().size());
    const TRequest r = server.Requests()[0];
    EXPECT_EQ("/webupdate/check.php", r.Path);
    // The test sets no "inst.id", so the body is compared with whatever the settings hold after
    // the check.
    EXPECT_EQ("inst=" + FSettings->ReadString("general", "inst.id", "") + "&ver=1.0.0.0&v/kjv/ver=1.3&intr=1", r.Body);
    EXPECT_NE(std::string::npos, r.Headers.find("User-Agent: Lexaro AutoUpdateX 1.0.0.0"));
    EXPECT_FALSE(UpdateThread()->Busy());
    server.Stop();
  }
}

TEST_F(UpdateThreadTest, BackgroundCheckRunsOnlyWhenDue) {
  TLocalHttpServer server([](const TRequest&) { return TAnswer{Answer("valid=true\r\n")}; });
  FSettings->WriteString("general", "check.for.updates.url", server.Url("/c"));

  // Switched off, or checked less than 7 days ago: no thread at all.
  FSettings->WriteBool("general", "check.for.updates", false);
  StartBackgroundUpdateCheck();
  EXPECT_EQ(nullptr, UpdateThread());
  FSettings->WriteBool("general", "check.for.updates", true);
  // Date values count in days, so 6.5 is still inside the week and the 7.01 used further down is
  // just past it.
  FSettings->WriteString("general", "check.for.updates.previous", DateTimeToStr(Now() - 6.5));
  StartBackgroundUpdateCheck();
  EXPECT_EQ(nullptr, UpdateThread());

  // Another instance running: the thread waits and sends nothing.
  FSettings->WriteString("general", "check.for.updates.previous", DateTimeToStr(Now() - 7.01));
  FSingle = false;
  StartBackgroundUpdateCheck();
  ASSERT_NE(nullptr, UpdateThread());
  TAutoUpdateThread* first = UpdateThread();
  StartBackgroundUpdateCheck(); // kept: still one thread
  EXPECT_EQ(first, UpdateThread());
  // Long enough for the first wait of 50 ms and two cycles of 300 ms, so the thread has had
  // several chances to send.
  Pump(700);
  EXPECT_TRUE(server.Requests().empty());

  // Alone again: it asks, saves the valid answer, tells the main window and ends.
  FSingle = true;
  ASSERT_TRUE(PumpUntil([&] { return !FDone.empty(); }));
  ASSERT_TRUE(PumpUntil([&] { return UpdateThread()->Finished(); }));
  EXPECT_EQ((std::vector<std::pair<bool, bool>>{{true, false}}), FDone);
  EXPECT_EQ(1u, server.Requests().size());
  EXPECT_NE(std::string::npos, server.Requests()[0].Body.find("&intr=0"));
  TDateTime previous = 0;
  ASSERT_TRUE(TryStrToDateTime(FSettings->ReadString("general", "check.for.updates.previous", ""), previous));
  // 0.01 of a day is about 14 minutes; the old stamp was 7.01 days back, so this shows that the
  // check renewed it.
  EXPECT_LT(Now() - previous, 0.01);
  EXPECT_EQ("valid=true\r\n", testsupport::ReadFileBytes(FDir.File("autoupd.dat")));
}

TEST_F(UpdateThreadTest, BackgroundFailureIsSilentAndRetried) {
  TLocalHttpServer server([](const TRequest&) { return TAnswer{"", 0, true}; });
  FSettings->WriteString("general", "check.for.updates.url", server.Url("/c"));
  // Neither the switch nor an earlier check is in the settings: that counts as switched on and
  // due.
  StartBackgroundUpdateCheck();
  // The second request can come only from a repeat after the cycle wait, as one start was made.
  ASSERT_TRUE(PumpUntil([&] { return server.Requests().size() >= 2; }));
  EXPECT_TRUE(FDone.empty());
  EXPECT_FALSE(UpdateThread()->Finished());
}

TEST_F(UpdateThreadTest, DialUpCodes) {
  // The arguments are EnableAutodial and NoNetAutodial. Only these three pairs have a code; the
  // others give -1.
  EXPECT_EQ(1, AutodialCode(0, 0));
  EXPECT_EQ(2, AutodialCode(1, 1));
  EXPECT_EQ(3, AutodialCode(1, 0));
  EXPECT_EQ(-1, AutodialCode(0, 1));
  EXPECT_EQ(-1, AutodialCode(2, 0));
  SetDialValue("EnableAutodial", 1);
  SetDialValue("NoNetAutodial", 1);
  EXPECT_EQ(2, ReadAutodialState());
  WriteAutodialState(3);
  EXPECT_EQ(1u, DialValue("EnableAutodial"));
  EXPECT_EQ(0u, DialValue("NoNetAutodial"));
  WriteAutodialState(7); // nothing
  EXPECT_EQ(3, ReadAutodialState());
  // A value that does not exist is not created.
  SetDialValue("NoNetAutodial", -1);
  WriteAutodialState(2);
  // Code 2 would set this value to 1, but it was deleted above, and 99 shows that it is still
  // missing.
  EXPECT_EQ(99u, DialValue("NoNetAutodial"));
}

// The dial-up switches are off only while a background request is on its
// way: the answer, the error and the end of the program all bring them back.
TEST_F(UpdateThreadTest, DialUpSettingsComeBack) {
  for (const char* ending : {"answer", "error", "program end"}) {
    SCOPED_TRACE(ending);
    // 1 and 0 are code 3, the state expected back after each ending.
    SetDialValue("EnableAutodial", 1);
    SetDialValue("NoNetAutodial", 0);
    FDone.clear();
    const std::string how = ending;
    TLocalHttpServer server([&](const TRequest&) {
      // The delay of 400 ms keeps the request open long enough to see the switched-off state.
      if (how == "answer") return TAnswer{Answer("valid=true\r\n"), 400};
      if (how == "error") return TAnswer{"", 400, false};
      // Far longer than the time limit of 3000 ms, so the request is still open when the thread is
      // stopped after about 200 ms.
      return TAnswer{Answer("valid=true\r\n"), 20000};
    });
    FSettings->WriteString("general", "check.for.updates.url", server.Url("/c"));
    // A successful round stamps the time of its check, and without clearing that the next round
    // would not be due.
    FSettings->WriteString("general", "check.for.updates.previous", "");
    StartBackgroundUpdateCheck();
    ASSERT_TRUE(PumpUntil([&] { return UpdateThread()->Busy(); }));
    EXPECT_EQ(1, ReadAutodialState()); // switched off while asking
    if (how == "program end") {
      Pump(200);
      StopUpdateThread();
    } else {
      // Waits for the request and not for the thread to finish, because after an error the thread
      // lives on to try again.
      ASSERT_TRUE(PumpUntil([&] { return !UpdateThread()->Busy(); }));
    }
    EXPECT_EQ(3, ReadAutodialState());
    // A thread still waiting to retry would be kept by the next start, so each round ends its own.
    StopUpdateThread();
    server.Stop();
  }
}
