// Transfers against a local server on 127.0.0.1: each answer of a normal,
// broken or hostile server ends in exactly one event, within a bounded time.
#include <gtest/gtest.h>

#include "tests/ui/LocalHttpServer.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/rtl/Files.h"
#include "tests/TestSupport.h"
#include "ui/update/HttpTransfer.h"

using namespace testhttp;

namespace {

struct TOutcome {
  int doneString = 0, doneFile = 0, errors = 0;
  std::string body, fileName;
  // Stays -1 unless a file event comes, so a delivered empty file, which reports 0, can be told
  // from no event at all.
  int fileSize = -1;
  std::vector<std::pair<int, int>> progress;
  double seconds = 0;
};

// Runs one transfer to its end, servicing the hand-overs; gives up after
// limitMs (the outcome then shows no event at all).
TOutcome Transfer(THTTPGet& http, bool toFile, int limitMs = 20000) {
  TOutcome out;
  // The handlers are set anew on each call, so a component used for several transfers is counted
  // from zero each time. OnProgress is left alone, and a test may set its own beforehand.
  http.OnDoneString = [&](THTTPGet*, const std::string& s) { ++out.doneString, out.body = s; };
  http.OnDoneFile = [&](THTTPGet*, const std::string& name, int size) { ++out.doneFile, out.fileName = name, out.fileSize = size; };
  http.OnError = [&](THTTPGet*) { ++out.errors; };
  const auto start = std::chrono::steady_clock::now();
  if (toFile) http.StartFileTransfer();
  else http.StartStringTransfer();
  // The worker's hand-overs run on this thread inside CheckSynchronize. A loop that only slept
  // would leave them waiting.
  while (http.IsBusy() &&
         std::chrono::steady_clock::now() - start < std::chrono::milliseconds(limitMs))
    TThread::CheckSynchronize(10);
  // Taken before the extra rounds below, so their waiting does not count towards a test's time
  // bound.
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A late second event would show here.
  for (int i = 0; i < 5; ++i) TThread::CheckSynchronize(10);
  return out;
}

} // namespace

TEST(HttpTransferTest, SplitRequestUrl) {
  // Accepted rows cover a scheme in either case, the ports 80 and 443 when none is given, "/" for
  // a missing path, and a "://" inside a query that is no scheme. Refused rows have an empty host,
  // a port outside 1 to 65535, an empty port or a user name.
  const struct {
    const char* url;
    bool ok;
    const char* server;
    int port;
    const char* object;
  } cases[] = {
      {"http://example.org/a/b?x=1", true, "example.org", 80, "/a/b?x=1"},
      {"HTTP://example.org/a", true, "example.org", 80, "/a"},
      {"example.org/a", true, "example.org", 80, "/a"},
      {"http://example.org", true, "example.org", 80, "/"},
      {"example.org/q?u=http://x/", true, "example.org", 80, "/q?u=http://x/"},
      {"http://127.0.0.1:8080/c", true, "127.0.0.1", 8080, "/c"},
      {"https://example.org/a", true, "example.org", 443, "/a"},
      {"HTTPS://example.org:8443", true, "example.org", 8443, "/"},
      {"http:///a", false, "", 80, ""},
      {"", false, "", 80, ""},
      {"http://h:0/", false, "", 80, ""},
      {"http://h:65536/", false, "", 80, ""},
      {"http://h:/", false, "", 80, ""},
      {"http://user@h/", false, "", 80, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    TRequestUrl url;
    ASSERT_EQ(c.ok, SplitRequestUrl(c.url, url));
    // For a refused address only the verdict counts. The server, port and object in those rows are
    // never compared.
    if (!c.ok) continue;
    EXPECT_EQ(c.server, url.Server);
    EXPECT_EQ(c.port, url.Port);
    EXPECT_EQ(c.object, url.Object);
  }
}

TEST(HttpTransferTest, GetAndPostDeliverTheBodyOnce) {
  std::string big;
  // The letters repeat every 26 bytes and 1025 is no multiple of 26, so one full read lost or
  // doubled shifts the rest by 11 letters and the comparison fails.
  for (int i = 0; i < 5000; ++i) big += static_cast<char>('a' + i % 26);
  TLocalHttpServer server([&](const TRequest& r) {
    if (r.Path == "/big") return TAnswer{Answer(big)};
    return TAnswer{Answer(r.Method + " " + r.Path + " " + r.Body)};
  });
  THTTPGet http(nullptr);
  http.Agent = "Tester 1.0";
  http.URL = server.Url("/x?y=1");
  TOutcome get = Transfer(http, false);
  EXPECT_EQ(1, get.doneString);
  EXPECT_EQ(0, get.errors);
  // The server echoes method, path and body. The space at the end is the separator before a GET's
  // empty body.
  EXPECT_EQ("GET /x?y=1 ", get.body);
  EXPECT_FALSE(http.IsBusy());
  EXPECT_TRUE(http.Succeeded());

  // A non-empty PostQuery makes the same component send a POST. The text goes out as given: the
  // space in "a b" arrives unescaped.
  http.PostQuery = "inst=a b&ver=1.2";
  TOutcome post = Transfer(http, false);
  EXPECT_EQ(1, post.doneString);
  EXPECT_EQ("POST /x?y=1 inst=a b&ver=1.2", post.body);
  const auto requests = server.Requests();
  // Must be an ASSERT, because requests[1] is read below.
  ASSERT_EQ(2u, requests.size());
  EXPECT_NE(std::string::npos, requests[1].Headers.find("Content-Type: application/x-www-form-urlencoded"));
  EXPECT_NE(std::string::npos, requests[0].Headers.find("User-Agent: Tester 1.0"));

  // Progress: one report per read of at most 1025 bytes, ending at the body's size.
  http.PostQuery.clear();
  http.URL = server.Url("/big");
  std::vector<std::pair<int, int>> progress;
  http.OnProgress = [&](THTTPGetThread*, int total, int readed) { progress.emplace_back(total, readed); };
  TOutcome large = Transfer(http, false);
  EXPECT_EQ(big, large.body);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(std::make_pair(5000, 5000), progress.back());
  for (size_t i = 0; i < progress.size(); ++i) {
    EXPECT_EQ(5000, progress[i].first);
    // The first report is measured from 0, so it keeps the same limits as the rest. Full reads
    // would report 1025, 2050, 3075, 4100 and then 5000.
    const int before = i ? progress[i - 1].second : 0;
    EXPECT_GT(progress[i].second, before);
    EXPECT_LE(progress[i].second - before, 1025);
  }
}

TEST(HttpTransferTest, FileTransferWritesTheBodyAndChecksTheLength) {
  testsupport::TempDir dir;
  std::string body(3000, '\0');
  // 7 and 256 share no factor, so the 3000 bytes run through all 256 values. Zeros, line ends and
  // bytes above 127 are among them, and any text conversion on the way to the file would show.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  TLocalHttpServer server([&](const TRequest& r) {
    if (r.Path == "/ok") return TAnswer{Answer(body)};
    if (r.Path == "/nolength") return TAnswer{Answer(body, "200 OK", false)};
    if (r.Path == "/emptynolength") return TAnswer{Answer("", "200 OK", false)};
    // Declares more than it sends, then closes.
    return TAnswer{"HTTP/1.0 200 OK\r\nContent-Length: 9000\r\n\r\n" + body};
  });
  THTTPGet http(nullptr);
  http.BinaryData = true;
  http.FileName = dir.File("setup.exe");
  http.URL = server.Url("/ok");
  TOutcome ok = Transfer(http, true);
  EXPECT_EQ(1, ok.doneFile);
  EXPECT_EQ(3000, ok.fileSize);
  EXPECT_EQ(body, testsupport::ReadFileBytes(dir.File("setup.exe")));

  // No branch of the server names this path, so it gets the last answer: 9000 bytes declared, 3000
  // sent.
  http.URL = server.Url("/short");
  http.FileName = dir.File("short.exe");
  TOutcome shortBody = Transfer(http, true);
  EXPECT_EQ(0, shortBody.doneFile);
  EXPECT_EQ(1, shortBody.errors);

  // Without a length and with BinaryData set nothing is read, no file is made.
  http.URL = server.Url("/nolength");
  http.FileName = dir.File("none.exe");
  TOutcome none = Transfer(http, true);
  EXPECT_EQ(1, none.errors);
  EXPECT_FALSE(FileExists(dir.File("none.exe")));

  // Without BinaryData: written, but a success only for an empty body.
  http.BinaryData = false;
  // Same address and file name as the run before, which left no file. What is found now was
  // written with BinaryData off.
  TOutcome written = Transfer(http, true);
  EXPECT_EQ(1, written.errors);
  // The whole body is on disk although the transfer ended in an error. A caller has to go by the
  // event, not by the file being there.
  EXPECT_EQ(body, testsupport::ReadFileBytes(dir.File("none.exe")));
  http.URL = server.Url("/emptynolength");
  http.FileName = dir.File("empty.exe");
  TOutcome empty = Transfer(http, true);
  EXPECT_EQ(1, empty.doneFile);
  EXPECT_EQ(0, empty.fileSize);
}

TEST(HttpTransferTest, BrokenAndHostileServersEndInOneError) {
  // 99999999999 cut to 32 bits would be 1215752191, a believable positive length, so a parser that
  // merely wraps would not notice.
  std::string huge = "HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\nvalid=true\r\n";
  // Each row must fail, though many carry a readable "valid=true". The row with 2000000000 still
  // fits a signed 32-bit number, so it has to be refused for its size and not as unreadable.
  const struct {
    const char* what;
    TAnswer answer;
    bool toFile;
  } cases[] = {
      {"an empty body", {Answer("")}, false},
      {"a truncated file", {"HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\nvalid=true\r\n"}, true},
      {"a truncated string", {"HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\nvalid=true\r\n"}, false},
      {"a length past 32 bits", {huge}, false},
      {"a length that is not a number", {"HTTP/1.0 200 OK\r\nContent-Length: 12x\r\n\r\nvalid=true"}, false},
      {"a negative length", {"HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nvalid=true"}, true},
      {"more bytes than declared", {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nvalid=true"}, false},
      {"a declared length past the string bound", {"HTTP/1.0 200 OK\r\nContent-Length: 2000000000\r\n\r\nx"}, false},
      {"a redirect elsewhere", {Answer("moved", "302 Found", true, "Location: http://192.0.2.1/evil\r\n")}, false},
      {"a server error page", {Answer("valid=true", "500 Internal Server Error")}, false},
      {"a closed connection", {"", 0, true}, false},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each row, so the request count at the end of the loop belongs to this row
    // alone.
    TLocalHttpServer server([&](const TRequest&) { return c.answer; });
    THTTPGet http(nullptr);
    http.TimeoutMs = 3000;
    http.URL = server.Url("/check.php");
    http.FileName = dir.File("f.bin");
    TOutcome out = Transfer(http, c.toFile);
    EXPECT_EQ(1, out.errors);
    // Neither kind of success may come, whichever kind of transfer the row started.
    EXPECT_EQ(0, out.doneString + out.doneFile);
    EXPECT_FALSE(http.IsBusy());
    EXPECT_LT(out.seconds, 10.0);
    // The redirect was not followed: the one request went to our server.
    EXPECT_EQ(1u, server.Requests().size());
  }
}

// Bytes without a status line may pass as a body (the system's internet
// functions take them for an old-style answer); what counts is one event.
TEST(HttpTransferTest, GarbageEndsInOneEvent) {
  // The 15 is 2 + 7 + 4 + 2 bytes and must change with the text. The escape \x02 ends only because
  // "g" is no hex digit; a word starting with a to f would be swallowed into it.
  TLocalHttpServer server([](const TRequest&) { return TAnswer{std::string("\x01\x02garbage\r\n\r\n\xff\xfe", 15)}; });
  THTTPGet http(nullptr);
  http.TimeoutMs = 3000;
  http.URL = server.Url("/check.php");
  TOutcome out = Transfer(http, false);
  // Either event will do, but the sum also catches both coming, or none.
  EXPECT_EQ(1, out.errors + out.doneString);
  EXPECT_FALSE(http.IsBusy());
}

TEST(HttpTransferTest, SilentServerTimesOut) {
  // The answer is held back for 60 seconds, far beyond the transfer's own timeout and the limit of
  // the wait, so only the timeout can produce the error.
  TLocalHttpServer server([](const TRequest&) { return TAnswer{Answer("late"), 60000}; });
  THTTPGet http(nullptr);
  http.TimeoutMs = 1000;
  http.URL = server.Url("/slow");
  TOutcome out = Transfer(http, false, 20000);
  EXPECT_EQ(1, out.errors);
  EXPECT_EQ(0, out.doneString);
  EXPECT_LT(out.seconds, 15.0);
  server.Stop();
}

TEST(HttpTransferTest, CancelLeavesTheComponentIdleAndSilent) {
  TLocalHttpServer server([](const TRequest&) { return TAnswer{Answer("late"), 2000}; });
  // Declared outside the block because the handlers refer to it and it is read after the component
  // is gone.
  int events = 0;
  {
    THTTPGet http(nullptr);
    http.URL = server.Url("/slow");
    http.OnError = [&](THTTPGet*) { ++events; };
    http.OnDoneString = [&](THTTPGet*, const std::string&) { ++events; };
    http.StartStringTransfer();
    EXPECT_TRUE(http.IsBusy());
    // A second start while busy is ignored.
    http.StartStringTransfer();
    // At most about 200 ms, well short of the server's 2000 ms, so the cancel meets a transfer
    // still waiting for its answer.
    for (int i = 0; i < 20; ++i) TThread::CheckSynchronize(10);
    http.CancelTransfer();
    EXPECT_FALSE(http.IsBusy());
    EXPECT_FALSE(http.Succeeded());
    // Destroyed while another transfer runs: nothing reaches the freed component.
    http.StartStringTransfer();
    // Shows that a cancelled component can start again, and that the destructor at the end of this
    // block meets a running transfer.
    EXPECT_TRUE(http.IsBusy());
  }
  // Waits 3000 ms, longer than the server's delay of 2000 ms, so a late answer has time to arrive
  // and be counted.
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3000)) TThread::CheckSynchronize(10);
  EXPECT_EQ(0, events);
}

TEST(HttpTransferTest, NothingListeningFails) {
  uint16_t port;
  {
    // The server lives only in this block. Its port number outlives it, and by then nothing
    // listens there.
    TLocalHttpServer server([](const TRequest&) { return TAnswer{}; });
    port = server.Port();
  }
  THTTPGet http(nullptr);
  http.TimeoutMs = 2000;
  http.URL = "http://127.0.0.1:" + std::to_string(port) + "/";
  TOutcome out = Transfer(http, false);
  EXPECT_EQ(1, out.errors);
  EXPECT_LT(out.seconds, 10.0);
}

// An http address without a port is asked over HTTPS first, and over plain
// HTTP only when that fails: here the HTTPS port drops every connection at
// once, or nothing listens there. An address with a port, or an https one,
// is asked as it stands.
TEST(HttpTransferTest, HttpsIsTriedFirstAndPlainHttpOnlyWhenItFails) {
  TLocalHttpServer plain([](const TRequest& r) { return TAnswer{Answer("plain " + r.Path)}; });
  uint16_t droppingPort = 0, closedPort = 0;
  SOCKET dropping = testnet::ListenOnLoopback(4, droppingPort);
  // Opened and closed at once, just to get a port number with no listener.
  closesocket(testnet::ListenOnLoopback(1, closedPort));
  std::atomic<int> secureTries{0};
  std::atomic<bool> stop{false};
  std::thread dropper([&] {
    while (!stop) {
      // select overwrites the set, so it is filled again on each round.
      fd_set set;
      FD_ZERO(&set);
      FD_SET(dropping, &set);
      // 50 ms. The wait is bounded so that the thread sees stop soon; blocked in accept it might
      // never wake, and join would hang.
      timeval t{0, 50000};
      if (select(0, &set, nullptr, nullptr, &t) <= 0) continue;
      const SOCKET c = accept(dropping, nullptr, nullptr);
      if (c == INVALID_SOCKET) continue;
      // Counted before the close, so the count is already up when the client notices the drop and
      // the test compares it.
      ++secureTries;
      closesocket(c);
    }
  });
  const struct {
    const char* what;
    std::string url;
    bool prefer;
    uint16_t securePort;
    bool tried;         // the HTTPS port was asked (the library may connect more than once)
    const char* body;   // null: the transfer fails
    size_t plainAsked;  // requests the plain server saw
  } cases[] = {
      {"no port: HTTPS dropped, then plain", "http://127.0.0.1/a", true, droppingPort, true, "plain /a", 1},
      {"no port: nothing at HTTPS, then plain", "http://127.0.0.1/b", true, closedPort, false, "plain /b", 1},
      {"plain only when not preferred", "http://127.0.0.1/c", false, droppingPort, false, "plain /c", 1},
      {"a port given: as it stands", plain.Url("/d"), true, droppingPort, false, "plain /d", 1},
      {"https: never plain", "https://127.0.0.1/e", true, droppingPort, true, nullptr, 0},
  };
  // The plain server serves all rows and its list of requests only grows, so it is compared with a
  // running sum: 1, 2, 3, 4 and again 4 after the https row.
  size_t asked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int triesBefore = secureTries;
    THTTPGet http(nullptr);
    http.TimeoutMs = 5000;
    http.URL = c.url;
    http.PreferSecure = c.prefer;
    // These two ports are used for addresses that name none. The row with plain.Url carries its
    // own port, and its HTTPS port must stay untouched.
    http.PlainPort = plain.Port();
    http.SecurePort = c.securePort;
    const TOutcome out = Transfer(http, false);
    // Only EXPECT is used in this loop. An ASSERT would leave the test before the join, and
    // destroying a thread that is still joinable ends the whole program.
    if (c.body) {
      EXPECT_EQ(1, out.doneString);
      EXPECT_EQ(c.body, out.body);
    } else {
      EXPECT_EQ(1, out.errors);
    }
    // Only droppingPort is counted. In the closedPort row "false" therefore means that this port
    // was left alone, not that HTTPS was skipped.
    EXPECT_EQ(c.tried, secureTries > triesBefore) << secureTries - triesBefore << " connections to the HTTPS port";
    asked += c.plainAsked;
    EXPECT_EQ(asked, plain.Requests().size()) << "requests over plain HTTP";
  }
  // The order matters: the thread uses the socket until it has been joined, so the socket is
  // closed last.
  stop = true;
  dropper.join();
  closesocket(dropping);
}
