// The SMTP client and the mail-exchanger lookup against fake servers on
// loopback: nothing goes to a real server.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "crashreport/ZorCrypt.h"
#include "crashreport/ZorReport.h"
#include "crashreport/ZorSettings.h"
#include "crashreport/ZorSmtp.h"
#include "tests/LoopbackSocket.h"
#include "tests/Waiting.h"

namespace {

// Runs the mail client and the exchanger lookup against servers on threads of the test process,
// and calls their text and name helpers directly. A test that uses the network makes a TSockets
// first, so Winsock is started before any server and cleaned up after the last one is gone. It
// then starts a fake server, hands its port to the code under test, and compares what the server
// received. The SMTP transcripts carry no lock, so a test calls Join before it reads them. Reply
// waits and root servers outlast a test, so a test that changes them sets them again at its end.
class TSockets {
public:
  TSockets() { WSAStartup(MAKEWORD(2, 2), &FData); }
  ~TSockets() { WSACleanup(); }

private:
  WSADATA FData{};
};

// A scripted SMTP server: answers each command by its verb and keeps what it
// was sent, one transcript per connection.
class TFakeSmtpServer {
public:
  // Serves exactly the given number of connections, one after another, and then the thread ends.
  // Join therefore returns only after that many clients have come and gone, or once the listening
  // socket is closed.
  explicit TFakeSmtpServer(int connections, bool silent = false) : FSilent(silent) {
    FListen = testnet::ListenOnLoopback(4, FPort);
    FThread = std::thread([this, connections] {
      for (int i = 0; i < connections; ++i) {
        SOCKET c = accept(FListen, nullptr, nullptr);
        if (c == INVALID_SOCKET) return;
        // The entry is added before the connection is served, so a client that sends nothing still
        // leaves an empty transcript. The reference handed to Serve stays good because nothing is
        // added while it runs.
        Transcripts.emplace_back();
        Serve(c, Transcripts.back());
        closesocket(c);
      }
    });
  }
  ~TFakeSmtpServer() {
    // Closing the listener first makes a waiting accept fail, which ends the thread. Joining first
    // would hang whenever fewer clients came than were announced.
    closesocket(FListen);
    Join();
  }
  uint16_t Port() const { return FPort; }
  void Join() {
    if (FThread.joinable()) FThread.join();
  }
  std::vector<std::string> Transcripts;

private:
  static void Send(SOCKET c, const std::string& s) { send(c, s.data(), static_cast<int>(s.size()), 0); }

  void Serve(SOCKET c, std::string& transcript) {
    if (FSilent) {
      char b[64];
      recv(c, b, sizeof(b), 0); // never answers
      return;
    }
    Send(c, "220 fake ready\r\n");
    // TCP keeps no message borders: one recv may bring half a command or several. Bytes gather
    // here, and the inner loop takes off whole lines or a whole mail body until only an incomplete
    // rest is left.
    std::string pending;
    bool data = false;
    for (;;) {
      char b[2048];
      const int n = recv(c, b, sizeof(b), 0);
      if (n <= 0) return;
      transcript.append(b, static_cast<std::size_t>(n));
      pending.append(b, static_cast<std::size_t>(n));
      for (;;) {
        if (data) {
          // Inside the mail only the lone dot counts, so body lines that look like commands are
          // not answered. A stuffed line "\r\n..\r\n" does not match. The five bytes of the mark
          // are erased with the body, and whatever follows, such as QUIT, is read as a command
          // again.
          const std::size_t end = pending.find("\r\n.\r\n");
          if (end == std::string::npos) break;
          pending.erase(0, end + 5);
          data = false;
          Send(c, "250 queued\r\n");
          continue;
        }
        const std::size_t eol = pending.find("\r\n");
        if (eol == std::string::npos) break;
        const std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 2);
        const std::string verb = line.substr(0, 4);
        if (verb == "EHLO") {
          // Split over two writes: the client reads on to the last line.
          Send(c, "250-fake\r\n250-SIZE\r\n");
          // The pause makes it likely that the two halves arrive in separate reads. The AUTH line
          // is in the second half, so a client that stopped after the first would miss the offer.
          Sleep(50);
          Send(c, "250-AUTH=LOGIN PLAIN\r\n250 HELP\r\n");
        } else if (verb == "AUTH") {
          Send(c, "334 VXNlcm5hbWU6\r\n");
        } else if (verb == "DATA") {
          data = true;
          Send(c, "354 go on\r\n");
        } else if (verb == "QUIT") {
          Send(c, "221 bye\r\n");
          return;
        } else if (line.rfind("MAIL", 0) == 0 || line.rfind("RCPT", 0) == 0 || verb == "RSET") {
          Send(c, "250 ok\r\n");
        } else if (FAuthStep < 2) {
          // The two Base64 lines of AUTH LOGIN.
          Send(c, ++FAuthStep == 1 ? "334 UGFzc3dvcmQ6\r\n" : "235 welcome\r\n");
        } else {
          Send(c, "500 what\r\n");
        }
      }
    }
  }

  SOCKET FListen = INVALID_SOCKET;
  uint16_t FPort = 0;
  bool FSilent;
  // Counts the AUTH LOGIN answers over the whole life of the server, not per connection: the first
  // unrecognised line gets 334, the second 235, and later ones 500. One server object can thus
  // take a single login.
  int FAuthStep = 0;
  std::thread FThread;
};

// What lies between DATA's go-ahead and the end of data, dot-stuffing undone.
std::string DataOf(const std::string& transcript) {
  const std::size_t start = transcript.find("DATA\r\n");
  // When DATA is missing, start is npos and a search from there fails too, so both results can be
  // checked together afterwards. The CRLF before the closing dot belongs to the mark and is not
  // part of the returned text.
  const std::size_t end = transcript.find("\r\n.\r\n", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  std::string data = transcript.substr(start + 6, end - start - 6);
  std::string plain;
  for (std::size_t i = 0; i < data.size(); ++i) {
    // A dot at the start of a line is skipped and the character after it is copied unseen, so
    // "..hidden" becomes ".hidden" and ".." becomes ".". Dots further along a line stay.
    if (data[i] == '.' && (i == 0 || data[i - 1] == '\n')) ++i;
    if (i < data.size()) plain += data[i];
  }
  return plain;
}

bool SmtpHas(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Holds the awkward cases for a mail body: a line that is only a dot, which unstuffed would end
// the mail early, a line that begins with a dot, dots at the end of a line, which must stay as
// they are, and a last line without a CRLF.
const std::string Report = "date/time         : 2026-12-12 10:00\r\n.\r\n.hidden line\r\nR&D ..\r\nend";

TEST(SmtpTest, MailTextPieces) {
  EXPECT_EQ("=?ISO-8859-1?Q?Bug=20report?=", EncodedSubject("Bug report"));
  EXPECT_EQ("=?ISO-8859-1?Q?Bug=20report=20for=20=22Lexaro=22?=", EncodedSubject("Bug report for \"Lexaro\""));
  EXPECT_EQ("<a@x.org>, <b@y.org>", AngleList("a@x.org; b@y.org"));
  EXPECT_EQ("<s@x.org>", AngleList("Support <s@x.org>"));
  struct TCase {
    // The cases cover a dot as the very first character, where no line break precedes it, a dot
    // after a CRLF, a line that already has two dots and gets a third, a dot inside a line, and
    // empty text.
    const char* Text;
    const char* Stuffed;
  } cases[] = {
      {".", ".."}, {"a\r\n.\r\nb", "a\r\n..\r\nb"}, {".x\r\n..y", "..x\r\n...y"}, {"a.b\r\n", "a.b\r\n"}, {"", ""}};
  for (const TCase& c : cases) EXPECT_EQ(c.Stuffed, DotStuffed(c.Text)) << c.Text;
}

TEST(SmtpTest, AReportIsSentWholeWithDotStuffing) {
  TSockets sockets;
  TFakeSmtpServer server(1);
  ASSERT_TRUE(MailBySmtp("bugs@lexaro.org", "a@x.org; b@y.org", "Bug report", Report, "", "127.0.0.1", server.Port(), "", ""));
  server.Join();
  ASSERT_EQ(1u, server.Transcripts.size());
  const std::string& t = server.Transcripts[0];
  EXPECT_EQ(0u, t.find("EHLO "));
  // One unbroken string fixes the order of the commands and asks for a separate RCPT for each
  // address in the semicolon-separated list.
  EXPECT_TRUE(SmtpHas(t, "\r\nMAIL FROM:<bugs@lexaro.org>\r\nRCPT TO:<a@x.org>\r\nRCPT TO:<b@y.org>\r\nDATA\r\n")) << t;
  EXPECT_TRUE(SmtpHas(t, "\r\n..\r\n..hidden line\r\n")) << t;
  EXPECT_TRUE(SmtpHas(t, "\r\n.\r\nQUIT\r\n")) << t;
  const std::string data = DataOf(t);
  EXPECT_EQ(0u, data.find("DATE: "));
  // The blank line between the headers and the report is part of the match. Since DataOf has
  // undone the stuffing, the report must come back byte for byte.
  EXPECT_TRUE(SmtpHas(data, "\r\nTO: <a@x.org>, <b@y.org>\r\nFROM: <bugs@lexaro.org>\r\nSUBJECT: =?ISO-8859-1?Q?Bug=20report?=\r\n\r\n" + Report))
      << data;
}

TEST(SmtpTest, AttachmentsGoInBase64AndAuthenticationIsUsedWhenOffered) {
  TSockets sockets;
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  // The process id keeps test runs that go on at the same time from sharing a file.
  const std::string file = std::string(temp) + "lexaro-smtp-" + std::to_string(GetCurrentProcessId()) + ".txt";
  HANDLE f = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  const std::string bytes(100, 'x');
  WriteFile(f, bytes.data(), 100, &written, nullptr);
  // The file was opened with share mode 0, so it must be closed before the mailer can open it for
  // reading.
  CloseHandle(f);
  TFakeSmtpServer server(1);
  // The sender is left empty here; the transcript below expects the recipient's address in MAIL
  // FROM instead.
  ASSERT_TRUE(MailBySmtp("", "a@x.org", "s", Report, file, "127.0.0.1", server.Port(), "user", "secret"));
  server.Join();
  DeleteFileA(file.c_str());
  const std::string& t = server.Transcripts.at(0);
  EXPECT_TRUE(SmtpHas(t, "\r\nAUTH LOGIN\r\ndXNlcg==\r\nc2VjcmV0\r\nMAIL FROM:<a@x.org>\r\n")) << t;
  const std::string data = DataOf(t);
  EXPECT_TRUE(SmtpHas(data, "Content-Type: multipart/mixed; boundary=\"lexaro SMTP Boundary\"")) << data;
  EXPECT_TRUE(SmtpHas(data, "Content-Disposition: attachment; filename=\"lexaro-smtp-")) << data;
  // 57 bytes to a line: 76 characters, then the rest.
  std::string line;
  // Three bytes "xxx" give "eHh4", so 19 groups stand for 57 bytes and fill 76 characters. Of the
  // 100 bytes in the file 43 remain, and the next line must start with the same group.
  for (int i = 0; i < 19; ++i) line += "eHh4";
  EXPECT_TRUE(SmtpHas(data, "\r\n\r\n" + line + "\r\neHh4")) << data;
  EXPECT_TRUE(SmtpHas(data, "\r\n--lexaro SMTP Boundary--\r\n")) << data;
}

// The stored password: the plain one in counter mode under the account name,
// then under the server name, with the published cipher.
std::string EncipheredPassword(const std::string& plain, const std::string& account, const std::string& server) {
  std::string data = plain;
  // Each layer XORs in a key stream that depends only on its key and start value, not on the data.
  // The same steps therefore encipher and decipher, but each name must stay paired with its own
  // start value.
  const std::pair<std::string, uint64_t> layers[] = {{account, 0x5A6F724D61696C32ull}, {server, 0x4C6578616E6F3031ull}};
  for (const auto& [key, initValue] : layers) {
    const TBlowfish cipher(key);
    // The value's bytes least significant first, counted up as a big-endian number.
    unsigned char counter[8];
    for (int i = 0; i < 8; ++i) counter[i] = static_cast<unsigned char>(initValue >> (8 * i));
    // Only whole blocks of 8 bytes are changed; a shorter tail would stay plain. The 16 characters
    // of the password used below make exactly two blocks.
    for (std::size_t at = 0; at + 8 <= data.size(); at += 8) {
      // The counter goes up before it is used, so the first block already takes the start value
      // plus one. The last byte counts first: 0x5A becomes 0x5B and the loop stops, while 0xFF
      // becomes 0 and carries into the byte before it.
      for (int i = 7; i >= 0 && ++counter[i] == 0; --i) {
      }
      uint32_t left = 0, right = 0;
      for (int i = 0; i < 4; ++i) {
        left = (left << 8) | counter[i];
        right = (right << 8) | counter[4 + i];
      }
      cipher.EncryptBlock(left, right);
      for (int i = 0; i < 4; ++i) {
        data[at + i] = char(data[at + i] ^ (left >> (24 - 8 * i)));
        data[at + 4 + i] = char(data[at + 4 + i] ^ (right >> (24 - 8 * i)));
      }
    }
  }
  return data;
}

// The settings keep the password enciphered; the server gets the plain one.
TEST(SmtpTest, TheMailedReportLogsInWithTheDecipheredPassword) {
  TSockets sockets;
  TFakeSmtpServer server(1);
  TZorSettings settings = DefaultZorSettings();
  settings.MailTo = "a@x.org";
  // The other ways of sending are switched off, so the report can only arrive through the named
  // server.
  settings.SmtpToExchanger = false;
  settings.SmtpToServer = true;
  settings.MailThroughMapi = false;
  settings.MailThroughShell = false;
  settings.AttachReportFile = false;
  settings.SmtpServerName = "127.0.0.1";
  settings.SmtpServerPort = server.Port();
  settings.SmtpAccountName = "user";
  // The account and server name given here must equal the two settings above, because they are the
  // keys of the two layers.
  settings.SmtpAccountPassword = EncipheredPassword("secret-password!", "user", "127.0.0.1");
  // Makes sure the helper really changed the password; otherwise a mailer that passed the setting
  // on untouched would also pass the test.
  ASSERT_NE("secret-password!", settings.SmtpAccountPassword);
  TZorSettingsOverride override(settings);
  ASSERT_TRUE(MailBugReport(Report, "", nullptr, true));
  server.Join();
  // "user" and "secret-password!" in Base64.
  EXPECT_TRUE(SmtpHas(server.Transcripts.at(0), "\r\nAUTH LOGIN\r\ndXNlcg==\r\nc2VjcmV0LXBhc3N3b3JkIQ==\r\n"))
      << server.Transcripts.at(0);
}

TEST(SmtpTest, AServerThatDoesNotAnswerFailsInTime) {
  TSockets sockets;
  SetSmtpReplyWait(300);
  // The silent server sends not even a greeting and blocks in one recv. It gets free when the
  // client gives up and closes its side, which also lets the destructor's join return.
  TFakeSmtpServer server(1, true);
  const DWORD start = GetTickCount();
  EXPECT_FALSE(MailBySmtp("s@x.org", "a@x.org", "s", "r", "", "127.0.0.1", server.Port(), "", ""));
  // The unsigned difference stays right even if the tick count wraps to zero in between. The limit
  // is far above the 300 ms wait, to leave room for a slow machine.
  EXPECT_LT(GetTickCount() - start, 5000u);
  SetSmtpReplyWait(7000);
}

// ---- DNS ---------------------------------------------------------------------

std::string Label(const std::string& name) {
  std::string r;
  std::size_t p = 0;
  while (p <= name.size()) {
    std::size_t dot = name.find('.', p);
    if (dot == std::string::npos) dot = name.size();
    r += static_cast<char>(dot - p);
    r += name.substr(p, dot - p);
    p = dot + 1;
  }
  return r + std::string(1, '\0');
}

TEST(DnsTest, NamesAreReadWithBoundedCompression) {
  struct TCase {
    const char* Name;
    std::string Message;
    // Where reading begins in the message. In "pointer back" the first 13 bytes are "example.org",
    // so the name starts at 13 with "mail" and its pointer leads to offset 0. In the two-pointer
    // loop the reader would go from 4 to 0 and back to 4. The forward pointer must be refused
    // although a well-formed name stands at its target.
    std::size_t Start;
    bool Ok;
    const char* Text;
  } cases[] = {
      {"plain", Label("mail.example.org"), 0, true, "mail.example.org"},
      {"pointer back", Label("example.org") + std::string("\4mail\xC0\x00", 7), 13, true, "mail.example.org"},
      {"pointer to itself", std::string("\xC0\x00", 2), 0, false, ""},
      {"pointer forward", std::string("\xC0\x02\3abc\0", 7), 0, false, ""},
      {"two pointers in a loop", std::string("\1a\xC0\x04\1b\xC0\x00", 8), 4, false, ""},
      {"label past the end", std::string("\x09" "abc", 4), 0, false, ""},
      {"pointer cut off", std::string("\xC0", 1), 0, false, ""},
      {"no end", std::string("\3abc", 4), 0, false, ""},
  };
  for (const TCase& c : cases) {
    std::string name;
    const bool ok = ReadDnsName(reinterpret_cast<const uint8_t*>(c.Message.data()), c.Message.size(), c.Start, name);
    EXPECT_EQ(c.Ok, ok) << c.Name;
    if (c.Ok) {
      EXPECT_EQ(c.Text, name) << c.Name;
    }
  }
}

// A DNS server on loopback that answers every question with reply(question).
class TFakeDnsServer {
public:
  // Binds to port 0, so the system picks a free port, and reads the choice back with getsockname.
  // The thread starts last, when the socket and the reply function are ready.
  explicit TFakeDnsServer(std::function<std::string(const std::string&)> reply) : FReply(std::move(reply)) {
    FSocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int length = sizeof(a);
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &length);
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] {
      for (;;) {
        char b[512];
        sockaddr_in from{};
        int fromLength = sizeof(from);
        const int n = recvfrom(FSocket, b, sizeof(b), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Closing the socket in the destructor makes recvfrom fail, and that is how the endless
        // loop ends.
        if (n <= 0) return;
        // Counted before the reply goes out, so a question that got an answer is already in the
        // count. It is atomic because the test reads it while the thread runs.
        ++Questions;
        const std::string answer = FReply(std::string(b, static_cast<std::size_t>(n)));
        // An empty string from the reply function means silence, which lets a test play a server
        // that never answers.
        if (!answer.empty())
          sendto(FSocket, answer.data(), static_cast<int>(answer.size()), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
      }
    });
  }
  ~TFakeDnsServer() {
    closesocket(FSocket);
    FThread.join();
  }
  uint16_t Port() const { return FPort; }
  std::atomic<int> Questions{0};

private:
  std::function<std::string(const std::string&)> FReply;
  SOCKET FSocket = INVALID_SOCKET;
  uint16_t FPort = 0;
  std::thread FThread;
};

// A reply to question q with one answer record of its type whose data is
// the name (after a preference for a mail exchanger).
std::string AnswerWith(const std::string& q, const std::string& name) {
  std::string r = q.substr(0, 12);
  r[2] = '\x80';
  r[3] = 0;
  r[7] = 1; // one answer
  r += q.substr(12);
  // The third byte from the end is the low byte of the question's type, and 15 is MX.
  const bool mx = q[q.size() - 3] == 15;
  std::string data = (mx ? std::string("\0\x0A", 2) : std::string()) + Label(name);
  // The record's name is a pointer to offset 12, where the question's name begins right after the
  // header. Type and class are repeated from the question, and the time to live is 60 seconds.
  r += std::string("\xC0\x0C", 2) + q.substr(q.size() - 4, 4) + std::string("\0\0\0\x3C", 4);
  r += static_cast<char>(data.size() >> 8);
  r += static_cast<char>(data.size() & 255);
  return r + data;
}

TEST(DnsTest, TheMailExchangerIsFoundThroughTheReferredServers) {
  TSockets sockets;
  TFakeDnsServer dns([](const std::string& q) {
    const bool mx = q[q.size() - 3] == 15;
    return AnswerWith(q, mx ? "127.0.0.1" : "127.0.0.1");
  });
  SetDnsRootServers({"127.0.0.1"}, dns.Port(), 1000);
  EXPECT_EQ("127.0.0.1", FindMailExchanger("<someone@mail.example.org>"));
  // Without a server: one connection per recipient to its exchanger, each
  // asked to deliver only to its own recipient.
  TFakeSmtpServer smtp(2);
  EXPECT_TRUE(MailBySmtp("bugs@lexaro.org", "a@x.org;b@y.org", "s", Report, "", "", smtp.Port(), "", ""));
  smtp.Join();
  ASSERT_EQ(2u, smtp.Transcripts.size());
  EXPECT_TRUE(SmtpHas(smtp.Transcripts[0], "RCPT TO:<a@x.org>\r\nDATA")) << smtp.Transcripts[0];
  EXPECT_TRUE(SmtpHas(smtp.Transcripts[1], "RCPT TO:<b@y.org>\r\nDATA")) << smtp.Transcripts[1];
  SetDnsRootServers({"a.root-servers.net", "b.root-servers.net"}, 53, 5000);
}

TEST(DnsTest, AMalformedReplyEndsTheLookupInTime) {
  TSockets sockets;
  struct TCase {
    const char* Name;
    std::function<std::string(const std::string&)> Reply;
  } cases[] = {
      {"pointer loop in the answer",
       [](const std::string& q) {
         // The answer's name points at itself.
         std::string loop = q.substr(0, 12) + std::string("\xC0\x0C", 2);
         // The two bytes placed at offset 12 are a pointer to offset 12, that is, to themselves. A
         // reader that followed pointers without a bound would never get past the first name after
         // the header.
         loop[2] = '\x80';
         loop[5] = 1;
         loop[7] = 1;
         return loop + std::string("\0\2\0\1\0\0\0\0\0\2\xC0\x0C", 12);
       }},
      {"record length past the end",
       [](const std::string& q) {
         std::string r = AnswerWith(q, "mail.example.org");
         // For a question that is not for an MX record this is the high byte of the data length:
         // the 18 bytes of the name are then announced as 0x7F12, or 32530, far past the end of
         // the reply.
         r[r.size() - Label("mail.example.org").size() - 2] = '\x7F';
         return r;
       }},
      {"no reply at all", [](const std::string&) { return std::string(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets its own server on a new port, so the root servers are set anew each time
    // round.
    TFakeDnsServer dns(c.Reply);
    SetDnsRootServers({"127.0.0.1"}, dns.Port(), 300);
    const DWORD start = GetTickCount();
    EXPECT_EQ("", FindMailExchanger("someone@example.org"));
    EXPECT_LT(GetTickCount() - start, 5000u);
    // The server counts the question in its own time, which on a loaded
    // machine can come after the lookup has given up.
    EXPECT_TRUE(testsupport::WaitFor([&] { return dns.Questions >= 1; })) << "the server never got the question";
  }
  SetDnsRootServers({"a.root-servers.net", "b.root-servers.net"}, 53, 5000);
}

} // namespace
