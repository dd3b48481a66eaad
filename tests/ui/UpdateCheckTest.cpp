// The update check's exchange: the request body, the answers of a normal
// and of a hostile service, and the names the server may give files.
#include <gtest/gtest.h>

#include "core/text/Utils.h"

#include "tests/ui/LocalHttpServer.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Process.h"
#include "tests/TestSupport.h"
#include "ui/update/HttpTransfer.h"
#include "ui/update/UpdateCheck.h"

using namespace testhttp;

// The id is the time as yymmddhhmmss, the number, and a part made from the text: "AB" is hex 41
// 42, which reversed digit by digit gives 2414. With the flag false that part is 000000 although a
// text is given; an empty text with the flag true gives 111111.
TEST(UpdateCheckTest, InstallationIdAndRequestBody) {
  const TDateTime when = EncodeDate(2026, 3, 4) + EncodeTime(5, 6, 7, 0);
  EXPECT_EQ("260304050607.42.2414", MakeInstallationId(when, 42, true, "AB"));
  EXPECT_EQ("260304050607.0.000000", MakeInstallationId(when, 0, false, "AB"));
  EXPECT_EQ("260304050607.1999999999.111111", MakeInstallationId(when, 1999999999, true, ""));
  // "PC-1": 50 43 2D 31, reversed character by character.
  EXPECT_EQ("260304050607.7.13D23405", MakeInstallationId(when, 7, true, "PC-1"));

  EXPECT_EQ("inst=id.1&ver=1.2.3.4&v/kjv/ver=2.7&v/wh/ver=1.1&intr=1",
            BuildUpdateQuery("id.1", "1.2.3.4", {{"kjv", 2, "7"}, {"wh", 1, "1"}}, true));
  EXPECT_EQ("inst=x&ver=X.X.X.X&intr=0", BuildUpdateQuery("x", "X.X.X.X", {}, false));

  testsupport::TempDir dir;
  TMemIniFile settings(dir.File("config.ini"));
  // The first call finds no stored id, makes one and writes it to inst.id. The second must read it
  // back, or an installation would show a new id at each check.
  const std::string id = InstallationId(settings);
  EXPECT_EQ(id, settings.ReadString("general", "inst.id", ""));
  EXPECT_EQ(id, InstallationId(settings));
  EXPECT_EQ(2, std::count(id.begin(), id.end(), '.'));
}

TEST(UpdateCheckTest, OnlyAValidAnswerIsSaved) {
  // The name is also accepted in capitals but the value is not: VALID=true passes and valid=TRUE
  // fails. The first valid line decides, so a later valid=true does not mend valid=false. The row
  // with a NUL gives its length, 13, because a plain literal would end at the NUL.
  const struct {
    const char* what;
    std::string answer;
    bool arrived, valid;
  } cases[] = {
      {"a newer version", "valid=true\r\n[app.update]\r\nlatest=2.0.0.1\r\n", true, true},
      {"no newer version", "VALID=true\nlatest=n/a\n", true, true},
      {"not valid", "valid=false\nvalid=true\n", true, false},
      {"valid in capitals", "valid=TRUE\n", true, false},
      {"blank", " \r\n \t", false, false},
      {"no valid line", "latest=9.9.9.9\n", true, false},
      {"valid with blanks", "valid = true\n", true, false},
      {"garbage", std::string("\x01\xff\xfe garbage", 11), true, false},
      {"a NUL inside", std::string("valid=true\n\0x", 13), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.File("autoupd.dat"), "old");
    TMemIniFile settings(dir.File("config.ini"));
    const TDateTime now = EncodeDate(2026, 12, 12);
    const TUpdateAnswerResult r = SaveUpdateAnswer(c.answer, dir.Path(), settings, now);
    EXPECT_EQ(c.arrived, r.Arrived);
    EXPECT_EQ(c.valid, r.Valid);
    EXPECT_EQ(c.valid ? c.answer : std::string("old"), testsupport::ReadFileBytes(dir.File("autoupd.dat")));
    // The time is noted only with a valid answer. After a refused one the key stays empty, and
    // UpdateCheckDue then finds the next check due at once.
    EXPECT_EQ(c.valid, !settings.ReadString("general", "check.for.updates.previous", "").empty());
    EXPECT_FALSE(FileExists(dir.File("autoupd.dat.new")));
  }
}

TEST(UpdateCheckTest, SevenWholeDaysBetweenChecks) {
  testsupport::TempDir dir;
  TMemIniFile settings(dir.File("config.ini"));
  const TDateTime last = EncodeDate(2026, 12, 1) + EncodeTime(12, 0, 0, 0);
  EXPECT_TRUE(UpdateCheckDue(settings, last, 7)); // never checked
  settings.WriteString("general", "check.for.updates.previous", "not a date");
  EXPECT_TRUE(UpdateCheckDue(settings, last, 7));
  settings.WriteString("general", "check.for.updates.previous", DateTimeToStr(last));
  // A TDateTime counts days, so this is six days and 23 hours, one hour short of due. The 23.0
  // matters: 23 / 24 in whole numbers would be 0.
  EXPECT_FALSE(UpdateCheckDue(settings, last + 6 + 23.0 / 24, 7));
  EXPECT_TRUE(UpdateCheckDue(settings, last + 7, 7));
  // A stored time a week ahead of now, as after the clock was set back, also makes the check due;
  // otherwise checks would stop until the clock caught up.
  EXPECT_TRUE(UpdateCheckDue(settings, last - 7, 7));
}

TEST(UpdateCheckTest, DownloadNamesStayInTheProgramFolder) {
  // Outlives the table, which keeps only its characters' address.
  const std::string tooLong(101, 'a');
  // An empty accepted means that the name is refused. Blanks around a name are trimmed, while
  // separators, a colon, a wildcard, a final dot or a device name refuse it. COM10.exe passes
  // because Windows reserves COM1 to COM9 but not COM10.
  const struct {
    const char* name;
    const char* accepted;
  } cases[] = {
      {"lexaro_setup_2.0.exe", "lexaro_setup_2.0.exe"},
      {"  setup.exe ", "setup.exe"},
      {"..\\..\\Windows\\evil.exe", ""},
      {"../evil.exe", ""},
      {"..", ""},
      {".", ""},
      {"C:evil.exe", ""},
      {"C:\\evil.exe", ""},
      {"\\\\server\\share\\x.exe", ""},
      {"sub\\x.exe", ""},
      {"x.exe:stream", ""},
      {"CON", ""},
      {"nul.exe", ""},
      {"com1.exe", ""},
      {"LPT9", ""},
      {"COM10.exe", "COM10.exe"},
      {"a?.exe", ""},
      {"setup.exe.", ""},
      {"", ""},
      {tooLong.c_str(), ""},
      // Only a setup program: a download or a clean-up must never replace or
      // delete a module, the settings, a language file or the notes.
      {"Setup.EXE", "Setup.EXE"},
      {"kjv.ont", ""},
      {"config.ini", ""},
      {"english.lng", ""},
      {"user.edb", ""},
      {"kjv.ont.idx", ""},
      {"setup.exe.txt", ""},
      {".exe", ""},
      {"upd.exe", ""},
      {"UPD.EXE", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.accepted, Utils::SafeDownloadName(c.name));
  }
  // Nor the program itself.
  EXPECT_EQ("", Utils::SafeDownloadName(ExtractFileName(ExeName())));
}

// Blanks around names and values are trimmed, and the later Latest.version=9 does not replace
// 2.1.0.5. FileName is the last part of binary.url. In user.msg the CR inside "oneCRLine" becomes
// a line break, while the one between blanks stays as text.
TEST(UpdateCheckTest, LatestVersionInformation) {
  const TLatestVersionInfo info = ParseLatestVersionInfo(
      "# comment\r\n\r\n  latest.version = 2.1.0.5 \r\ninfo.url=http://h/changes.php\r\n"
      "binary.url=http://h/files/lexaro_setup.exe\r\nbinary.size=123456\r\ndate=2026-12-01\r\n"
      "user.msg=Line oneCRLine two CR x\r\nother=1\r\nLatest.version=9\r\n");
  EXPECT_EQ("2.1.0.5", info.LatestVersion);
  EXPECT_EQ("http://h/changes.php", info.InfoUrl);
  EXPECT_EQ("lexaro_setup.exe", info.FileName);
  EXPECT_EQ(123456, info.BinarySize);
  EXPECT_EQ("2026-12-01", info.Date);
  EXPECT_EQ("Line one\r\nLine two CR x", info.UserMessage);

  // Each field falls back on its own: the first row loses its name but keeps the size 5. A size
  // that is negative, missing, followed by a letter or too big for a 32-bit int (99999999999)
  // becomes -1.
  const struct {
    const char* text;
    const char* file;
    int size;
  } hostile[] = {
      {"binary.url=http://h/..\\..\\evil.exe\nbinary.size=5", "", 5},
      {"binary.url=http://h/x/\nbinary.size=-5", "", -1},
      {"binary.url=http://h/C:evil.exe\nbinary.size=99999999999", "", -1},
      {"binary.url=nul\nbinary.size=12a", "", -1},
      {"garbage\x01\xff", "", -1},
  };
  for (const auto& h : hostile) {
    SCOPED_TRACE(h.text);
    const TLatestVersionInfo bad = ParseLatestVersionInfo(h.text);
    EXPECT_EQ(h.file, bad.FileName);
    EXPECT_EQ(h.size, bad.BinarySize);
  }

  EXPECT_TRUE(IsRunningVersion("2.1.0", "2.1.0.5"));
  EXPECT_TRUE(IsRunningVersion("2.1.0.5", "2.1.0.5"));
  EXPECT_TRUE(IsRunningVersion("", "2.1.0.5"));
  EXPECT_FALSE(IsRunningVersion("2.1.0.6", "2.1.0.5"));
  EXPECT_FALSE(IsRunningVersion("2.1.0.50", "2.1.0.5"));
}

TEST(UpdateCheckTest, HandOverFileAndDownloadCheck) {
  testsupport::TempDir dir;
  std::string version, setup;
  EXPECT_FALSE(ReadHandOverFile(dir.Path(), version, setup));
  EXPECT_FALSE(WriteHandOverFile(dir.Path(), "2.0", "..\\x.exe"));
  EXPECT_FALSE(FileExists(dir.File("upd.dat")));
  ASSERT_TRUE(WriteHandOverFile(dir.Path(), "2.0.0.1", "setup.exe"));
  EXPECT_EQ("2.0.0.1\r\nsetup.exe\r\n", testsupport::ReadFileBytes(dir.File("upd.dat")));
  ASSERT_TRUE(ReadHandOverFile(dir.Path(), version, setup));
  EXPECT_EQ("2.0.0.1", version);
  EXPECT_EQ("setup.exe", setup);
  // A hand-over file naming a path outside the folder is not believed.
  testsupport::WriteFileBytes(dir.File("upd.dat"), "2.0\r\nC:\\Windows\\notepad.exe\r\n");
  EXPECT_FALSE(ReadHandOverFile(dir.Path(), version, setup));
  // setup still held setup.exe from the read before, so a refused file must also clear it, or a
  // caller could go on with the old name.
  EXPECT_EQ("", setup);

  // The right size keeps the download; another size deletes it and the rest.
  testsupport::WriteFileBytes(dir.File("setup.exe"), "12345");
  EXPECT_TRUE(CheckDownload(dir.Path(), "setup.exe", 5));
  EXPECT_TRUE(FileExists(dir.File("setup.exe")));
  // upd.dat is still there from the step above. With upd.exe added, the size 6 against the 5 bytes
  // on disk must remove all three files.
  testsupport::WriteFileBytes(dir.File("upd.exe"), "u");
  EXPECT_FALSE(CheckDownload(dir.Path(), "setup.exe", 6));
  for (const char* gone : {"setup.exe", "upd.exe", "upd.dat"}) EXPECT_FALSE(FileExists(dir.File(gone))) << gone;
}

// The whole exchange against a local service: the check is posted, the
// answer saved; hostile services leave nothing behind.
TEST(UpdateCheckTest, CheckAgainstALocalService) {
  // The truncated answer promises 100 bytes and sends only the 12 of its valid line, and the
  // redirect carries valid=true in its body, so either would be saved if the length or the status
  // were ignored.
  const struct {
    const char* what;
    TAnswer answer;
    bool saved;
  } cases[] = {
      {"a newer version", {Answer("valid=true\r\n[app.update]\r\nlatest=9.0.0.0\r\n")}, true},
      {"corrections", {Answer("valid=true\r\n[text.kjv]\r\nverse.1=In the beginning\r\npatch=2\r\n")}, true},
      {"no newer version", {Answer("valid=true\r\n[app.update]\r\nlatest=n/a\r\n")}, true},
      {"not valid", {Answer("valid=no\r\n")}, false},
      {"a truncated body", {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nvalid=true\r\n"}, false},
      {"a closed connection", {"", 0, true}, false},
      {"a redirect", {Answer("valid=true", "301 Moved", true, "Location: http://192.0.2.1/\r\n")}, false},
      {"a silent server", {Answer("valid=true"), 10000}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    TMemIniFile settings(dir.File("config.ini"));
    TLocalHttpServer server([&](const TRequest&) { return c.answer; });
    THTTPGet http(nullptr);
    // Far below the silent server's 10000 ms, so the client gives up first, and below the wait's
    // 15000 ms, so the error arrives before the loop ends.
    http.TimeoutMs = 1500;
    http.URL = server.Url("/webupdate/check.php");
    http.PostQuery = BuildUpdateQuery(InstallationId(settings), "1.0.0.0", {{"kjv", 1, "1"}}, true);
    // Counts both handlers, since a transfer must end in exactly one of them. After an error
    // result keeps its initial state, because SaveUpdateAnswer runs only in OnDoneString.
    int events = 0;
    TUpdateAnswerResult result;
    http.OnDoneString = [&](THTTPGet*, const std::string& answer) {
      ++events;
      result = SaveUpdateAnswer(answer, dir.Path(), settings, Now());
    };
    http.OnError = [&](THTTPGet*) { ++events; };
    http.StartStringTransfer();
    const uint64_t start = MonotonicMSecs();
    while (http.IsBusy() && MonotonicMSecs() - start < 15000) TThread::CheckSynchronize(10);
    EXPECT_EQ(1, events);
    EXPECT_EQ(c.saved, result.Valid);
    EXPECT_EQ(c.saved, FileExists(dir.File("autoupd.dat")));
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ("POST", server.Requests()[0].Method);
    EXPECT_EQ(http.PostQuery, server.Requests()[0].Body);
    server.Stop();
  }
}
