// SMTP client and mail-exchanger lookup over the system's sockets.
#include "crashreport/ZorSmtp.h"

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "crashreport/ZorCrypt.h"
#include "crashreport/ZorStrings.h"
#include "platform/gui/SystemApi.h"

namespace {

// The sockets are bound when a report is first mailed.
const TWinSockApi& Ws() { return WinSockApi(); }

// Guards RootServers, DnsPort and DnsWaitMs. Readers copy the values out under the lock and
// release it before any network call, so a slow server can't block SetDnsRootServers. ReplyWaitMs
// stands outside the lock because it is atomic.
std::mutex ConfigLock;
std::vector<std::string> RootServers = {"a.root-servers.net", "b.root-servers.net"};
uint16_t DnsPort = 53;
uint32_t DnsWaitMs = 5000;
std::atomic<uint32_t> ReplyWaitMs{7000};

// The two fixed initialisation values of the stored password's two passes.
constexpr uint64_t PasswordInitValue1 = 0x4C6578616E6F3031ull;
constexpr uint64_t PasswordInitValue2 = 0x5A6F724D61696C32ull;

// The same text has to appear in the Content-Type header and in the separator lines that MailText
// writes. It contains spaces, so the header must keep it in quotes.
const char MimeBoundary[] = "lexaro SMTP Boundary";

// Holds one WSAStartup for as long as the object lives. It must be created before the first lookup
// or connection and outlive them; MailBySmtp does this by declaring it ahead of both.
class TSocketLibrary {
public:
  TSocketLibrary() { FOk = Ws().Loaded && Ws().WSAStartup(MAKEWORD(1, 1), &FData) == 0; }
  ~TSocketLibrary() {
    if (FOk) Ws().WSACleanup();
  }
  bool Ok() const { return FOk; }

private:
  WSADATA FData{};
  bool FOk = false;
};

// Tries the host as a dotted number first, so that a numeric address needs no name lookup. The
// address type is checked before the copy because in_addr has room for an IPv4 address and nothing
// longer.
bool AddressOf(const std::string& host, in_addr& address) {
  const unsigned long dotted = Ws().inet_addr(host.c_str());
  if (dotted != INADDR_NONE) {
    address.s_addr = dotted;
    return true;
  }
  const hostent* h = Ws().gethostbyname(host.c_str());
  if (!h || h->h_addrtype != AF_INET || !h->h_addr_list || !h->h_addr_list[0]) return false;
  std::memcpy(&address, h->h_addr_list[0], sizeof(address));
  return true;
}

// False covers both a timeout (select gives 0) and an error (a negative result). The time is split
// into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
bool WaitReadable(SOCKET s, uint32_t ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval t{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
  return Ws().select(0, &set, nullptr, nullptr, &t) == 1;
}

// Users may separate addresses with either sign, so semicolons become commas before TidyList drops
// the empty entries. "a@x; ;b@y" gives "a@x,b@y".
std::string NormalisedList(std::string list) {
  for (char& c : list)
    if (c == ';') c = ',';
  TidyList(list, ',');
  return list;
}

// Splits at commas, trims spaces and leaves out empty items, so an empty result means that the
// list held no address. ListItem counts from 1, hence i + 1.
std::vector<std::string> ListItems(const std::string& list) {
  std::vector<std::string> items;
  for (int i = 0; i < ListCount(list, ','); ++i) {
    std::string item = ListItem(list, i + 1, ',');
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// Drops a display name in front of the bracket, since SMTP commands take the bare address: "Ann
// <a@x>" gives "<a@x>", and "a@x" gives the same.
std::string AngleAddress(const std::string& address) {
  const std::size_t lt = address.find('<');
  return lt == std::string::npos ? "<" + address + ">" : address.substr(lt);
}

// Owns one TCP connection and runs the command and reply exchange on it. Connect is meant to be
// called once per object, because a second call would overwrite the socket that the destructor has
// to close.
class TSmtpConnection {
public:
  ~TSmtpConnection() {
    if (FSocket != INVALID_SOCKET) Ws().closesocket(FSocket);
  }

  bool Connect(const std::string& host, uint32_t port) {
    in_addr address{};
    if (!AddressOf(host, address)) return false;
    // Stored in the member at once, so that the destructor also closes the socket when connect
    // fails.
    FSocket = Ws().socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (FSocket == INVALID_SOCKET) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = Ws().htons(static_cast<u_short>(port));
    to.sin_addr = address;
    return Ws().connect(FSocket, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
  }

  // send may take fewer bytes than offered, so the position moves on by what was really taken.
  // Empty data succeeds without a call.
  bool Send(const std::string& data) {
    for (std::size_t done = 0; done < data.size();) {
      const int piece = static_cast<int>(std::min<std::size_t>(1024, data.size() - done));
      const int sent = Ws().send(FSocket, data.data() + done, piece, 0);
      if (sent <= 0) return false;
      done += static_cast<std::size_t>(sent);
    }
    return true;
  }

  // Sends the command (none: only reads) and reads the reply for code.
  bool Command(const std::string& command, const char* code, bool* authLogin = nullptr) {
    if (!command.empty() && !Send(command + "\r\n")) return false;
    // Collects the whole reply, because a line can be split over several receives. lineStart marks
    // the first line not yet complete and keeps its value between them.
    std::string text;
    const std::size_t codeLength = std::strlen(code);
    std::size_t lineStart = 0;
    for (;;) {
      // The wait starts anew for every receive, so a long reply that keeps arriving may take
      // longer than ReplyWaitMs in total.
      if (!WaitReadable(FSocket, ReplyWaitMs)) return false;
      char buffer[1024];
      const int n = Ws().recv(FSocket, buffer, sizeof(buffer), 0);
      if (n <= 0) return false;
      text.append(buffer, static_cast<std::size_t>(n));
      // Some servers announce "AUTH=LOGIN" instead of "AUTH LOGIN". With "=" turned into a space,
      // one test below finds both forms.
      for (char& c : text)
        if (c == '=') c = ' ';
      // Compares just the start of the first line, as soon as enough bytes are there, so a refusal
      // is reported without waiting for the rest of the reply.
      if (text.size() >= codeLength && text.compare(0, codeLength, code) != 0) return false;
      for (std::size_t end; (end = text.find('\n', lineStart)) != std::string::npos; lineStart = end + 1) {
        std::string line = text.substr(lineStart, end - lineStart);
        // Without this, a LOGIN at the end of the line would be followed by "\r" and miss the "
        // LOGIN " search.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Skips the code and its separator: "250-AUTH PLAIN LOGIN" is tested as "AUTH PLAIN
        // LOGIN". The added space lets the last word match too.
        if (authLogin && line.size() > 4 && StartsWithText("AUTH ", line.substr(4)) &&
            SearchText(" LOGIN ", line.substr(4) + " ") > 0)
          *authLogin = true;
        // A hyphen after the three digits announces more lines: "250-SIZE" reads on, "250 OK" ends
        // the reply. The loop must reach that last line, or the remainder would be taken for the
        // reply to the next command.
        if (line.size() < 4 || line[3] != '-') return text.size() > codeLength;
      }
    }
  }

private:
  SOCKET FSocket = INVALID_SOCKET;
};

std::string DateText() {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  SYSTEMTIME t;
  GetSystemTime(&t);
  // GetSystemTime gives UTC, which the "UT" at the end states. Months count from 1, so January
  // becomes (1 + 11) % 12 = 0 and December 23 % 12 = 11.
  return DecStr(static_cast<uint32_t>(t.wDay)) + " " + months[(t.wMonth + 11) % 12] + " " +
         DecStr(static_cast<uint32_t>(t.wYear)) + " " + DecStr(static_cast<uint32_t>(t.wHour), 2) + ":" +
         DecStr(static_cast<uint32_t>(t.wMinute), 2) + ":" + DecStr(static_cast<uint32_t>(t.wSecond), 2) + " UT";
}

// Reads the file whole or fails. Sharing for writing lets it open a file that another handle still
// has open for writing, such as a log.
bool ReadFileBytes(const std::string& path, std::string& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The limit keeps the size within the DWORD that ReadFile takes.
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart < 0x7FFFFFFF;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file succeeds without a read. A short read counts as a failure, so that no
    // truncated attachment is sent as if it were complete.
    ok = bytes.empty() || (ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
  }
  CloseHandle(f);
  return ok;
}

// The mail text after DATA; false when an attachment cannot be read whole.
bool MailText(const std::string& sender, const std::string& recipients, const std::string& subject,
              const std::string& report, const std::string& attachments, std::string& text) {
  text = "DATE: " + DateText() + "\r\nTO: " + AngleList(recipients) + "\r\nFROM: " + AngleList(sender) +
         "\r\nSUBJECT: " + EncodedSubject(subject) + "\r\n";
  // Without attachments the mail is plain text: the empty line ends the headers and the report
  // follows directly.
  if (attachments.empty()) {
    text += "\r\n" + report;
    return true;
  }
  text += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + std::string(MimeBoundary) +
          "\"\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n--" + MimeBoundary +
          "\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + report +
          "\r\n";
  for (int i = 0; i < ListCount(attachments, '|'); ++i) {
    const std::string path = ListItem(attachments, i + 1, '|');
    std::string bytes;
    // A path that doesn't exist is skipped, and so is an empty file below. A file that exists but
    // can't be read fails the whole text instead.
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    if (!ReadFileBytes(path, bytes)) return false;
    if (bytes.empty()) continue;
    const std::size_t slash = path.find_last_of("\\/");
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const bool png = name.size() >= 4 && SameTextCp(name.substr(name.size() - 4), ".png");
    text += std::string("--") + MimeBoundary + "\r\nContent-Type: " + (png ? "image/png" : "application/octet-stream") +
            "; name=\"" + name + "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" +
            name + "\"\r\n\r\n";
    // 57 bytes make 57 / 3 * 4 = 76 Base64 characters, the longest line MIME allows. As 57 is
    // divisible by 3, padding can occur in the last line alone.
    for (std::size_t p = 0; p < bytes.size(); p += 57)
      text += Base64Encode(bytes.data() + p, std::min<std::size_t>(57, bytes.size() - p)) + "\r\n";
  }
  // The two extra hyphens after the boundary mark the end of the last part.
  text += std::string("--") + MimeBoundary + "--\r\n";
  return true;
}

// Runs a whole session: greeting, EHLO, optional login, sender, recipients, text and QUIT. One
// accepted recipient is enough to go on, so true doesn't mean that everyone in the list was
// accepted.
bool MailOverConnection(const std::string& host, uint32_t port, const std::string& sender,
                        const std::vector<std::string>& recipients, const std::string& subject, const std::string& report,
                        const std::string& attachments, const std::string& account, const std::string& password) {
  if (host.empty() || recipients.empty()) return false;
  TSmtpConnection c;
  // The server speaks first, so the empty command just reads its greeting.
  if (!c.Connect(host, port) || !c.Command("", "220")) return false;
  char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof(computer);
  GetComputerNameA(computer, &size);
  bool authLogin = false;
  // HELO is the fallback for servers that refuse EHLO. Login methods are announced in the EHLO
  // reply.
  if (!c.Command(std::string("EHLO ") + computer, "250", &authLogin) && !c.Command(std::string("HELO ") + computer, "250"))
    return false;
  std::string list;
  for (const std::string& r : recipients) list += (list.empty() ? "" : ",") + r;
  // Without a sender the recipients stand in, and the first of them becomes the envelope address
  // below.
  const std::string from = sender.empty() ? list : sender;
  // A lambda, so that every early return inside still leads to the QUIT after it.
  auto steps = [&]() -> bool {
    if (!account.empty() || !password.empty()) {
      // The server asks for the account and then the password with code 334 each, and confirms
      // with 235. Given credentials must be accepted; there is no fallback to sending without
      // them.
      if (!authLogin || !c.Command("AUTH LOGIN", "334") || !c.Command(Base64Encode(account), "334") ||
          !c.Command(Base64Encode(password), "235"))
        return false;
    }
    const std::string fromAddress = ListItems(NormalisedList(from)).empty() ? from : ListItems(NormalisedList(from))[0];
    if (!c.Command("MAIL FROM:" + AngleAddress(fromAddress), "250")) return false;
    int accepted = 0;
    for (const std::string& r : recipients)
      if (c.Command("RCPT TO:" + AngleAddress(r), "250")) ++accepted;
    if (!accepted) return false;
    // With neither subject nor report there is nothing to mail. RSET discards the envelope, which
    // makes such a call a test of server, login and addresses.
    if (subject.empty() && report.empty()) return c.Command("RSET", "250");
    std::string text;
    const bool whole = MailText(from, list, subject, report, attachments, text);
    if (!c.Command("DATA", "354")) return false;
    if (!whole) {
      // The lone dot that ends a mail is left out here, so the server doesn't receive the partial
      // text as a finished message.
      c.Send(DotStuffed(text) + "\r\n");
      return false;
    }
    // Command appends "\r\n", so "\r\n." puts the closing dot on a line of its own. That dot must
    // not pass through DotStuffed, which would double it.
    return c.Send(DotStuffed(text)) && c.Command("\r\n.", "250");
  };
  const bool ok = steps();
  // Stored in its own variable so that QUIT is sent even after a failed step.
  const bool quit = c.Command("QUIT", "221");
  return ok && quit;
}

// ---- DNS ----------------------------------------------------------------------------

struct TDnsResult {
  std::vector<std::string> Answers, Authority;
};

// Writes each label behind its length and ends with a zero byte: "example.com" becomes 7 "example"
// 3 "com" 0. Labels over 63 bytes are left out, since a larger length byte has another meaning in
// DNS.
std::string QueryName(const std::string& name) {
  std::string q;
  for (int i = 0; i < ListCount(name, '.'); ++i) {
    const std::string label = ListItem(name, i + 1, '.');
    if (label.empty() || label.size() > 63) continue;
    q += static_cast<char>(label.size());
    q += label;
  }
  q += '\0';
  return q;
}

// Reads the records of a reply; false when the reply is malformed.
bool ParseReply(const uint8_t* m, std::size_t length, uint16_t type, TDnsResult& result) {
  if (length < 12) return false;
  // The low bytes of the counts are enough: AskServers hands in at most 512 bytes, and with at
  // least 11 bytes per record there is no room for 256 of them.
  const unsigned questions = m[5], answers = m[7], authority = m[9];
  std::size_t pos = 12;
  std::string name;
  for (unsigned i = 0; i < questions; ++i) {
    if (!ReadDnsName(m, length, pos, name, &pos) || pos + 4 > length) return false;
    // Skips the type and class that follow the name of a question.
    pos += 4;
  }
  // Advances the shared pos, so the sections must be read in message order: the authority records
  // start where the answers end.
  auto records = [&](unsigned count, std::vector<std::string>& out) -> bool {
    for (unsigned i = 0; i < count; ++i) {
      if (!ReadDnsName(m, length, pos, name, &pos) || pos + 10 > length) return false;
      // After the name come type (2 bytes), class (2), time to live (4) and the data length at
      // offset 8.
      const std::size_t dataLength = (static_cast<std::size_t>(m[pos + 8]) << 8) | m[pos + 9];
      const std::size_t data = pos + 10;
      if (data + dataLength > length) return false;
      // Mail-exchanger data (type 15) starts with a two-byte preference before the host name;
      // name-server data (type 2) is the name itself.
      const std::size_t nameAt = type == 15 ? data + 2 : data;
      std::string value;
      if (nameAt < data + dataLength && ReadDnsName(m, length, nameAt, value) && !value.empty()) out.push_back(value);
      pos = data + dataLength;
    }
    return true;
  };
  if (!records(answers, result.Answers)) return false;
  // A failure here isn't passed on, so the answers and the names read up to that point remain
  // usable.
  if (type == 2) records(authority, result.Authority);
  return true;
}

// Sends the query to every server of the list at once and takes the first reply that holds any
// names. The result stays empty when none arrives in time.
TDnsResult AskServers(const std::vector<std::string>& servers, const std::string& name, uint16_t type) {
  TDnsResult result;
  uint16_t port;
  uint32_t wait;
  {
    std::lock_guard<std::mutex> lock(ConfigLock);
    port = DnsPort;
    wait = DnsWaitMs;
  }
  SOCKET s = Ws().socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return result;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  Ws().bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local));
  // The header holds the identifier 1, no flags and one question. Recursion is not requested,
  // because FindMailExchanger follows the referrals itself.
  std::string query("\0\1\0\0\0\1\0\0\0\0\0\0", 12);
  query += QueryName(name);
  query += static_cast<char>(0);
  query += static_cast<char>(type);
  query += std::string("\0\1", 2);
  int outstanding = 0;
  for (const std::string& server : servers) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = Ws().htons(port);
    if (!AddressOf(server, to.sin_addr)) continue;
    if (Ws().sendto(s, query.data(), static_cast<int>(query.size()), 0, reinterpret_cast<sockaddr*>(&to),
                    sizeof(to)) > 0)
      ++outstanding;
  }
  // Waits for no more replies than queries were sent. The wait applies to each reply separately,
  // and an error code or a malformed reply uses up one turn.
  while (outstanding > 0 && WaitReadable(s, wait)) {
    uint8_t reply[512];
    const int n = Ws().recvfrom(s, reinterpret_cast<char*>(reply), sizeof(reply), 0, nullptr, nullptr);
    --outstanding;
    if (n < 12 || (reply[3] & 15) != 0) continue;
    TDnsResult r;
    if (!ParseReply(reply, static_cast<std::size_t>(n), type, r)) continue;
    if (!r.Answers.empty() || !r.Authority.empty()) {
      result = r;
      break;
    }
  }
  Ws().closesocket(s);
  return result;
}

} // namespace

std::string DotStuffed(const std::string& text) {
  std::string r;
  r.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // SMTP ends a mail at a line with a single dot, so a dot at a line start is doubled and the
    // receiver removes it again.
    if (text[i] == '.' && (i == 0 || text[i - 1] == '\n')) r += '.';
    r += text[i];
  }
  return r;
}

std::string EncodedSubject(const std::string& subject) {
  static const char digits[] = "0123456789ABCDEF";
  std::string r = "=?ISO-8859-1?Q?";
  // The unsigned type matters: a negative char shifted right would index outside the digits. A
  // space (0x20) becomes "=20", and line breaks are encoded too, which keeps the subject on one
  // header line.
  for (unsigned char c : subject) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      r += static_cast<char>(c);
    } else {
      r += '=';
      r += digits[c >> 4];
      r += digits[c & 15];
    }
  }
  return r + "?=";
}

std::string AngleList(const std::string& recipients) {
  std::string r;
  for (const std::string& item : ListItems(NormalisedList(recipients))) r += (r.empty() ? "" : ", ") + AngleAddress(item);
  return r;
}

// Here pos is a copy, so next may point to the caller's own position, as in ParseReply. It
// receives the offset behind the name where reading started, not behind the place a pointer led
// to.
bool ReadDnsName(const uint8_t* message, std::size_t length, std::size_t pos, std::string& name, std::size_t* next) {
  name.clear();
  bool jumped = false;
  int jumps = 0;
  while (pos < length) {
    const uint8_t n = message[pos];
    if (n == 0) {
      if (next && !jumped) *next = pos + 1;
      return true;
    }
    if (n >= 192) {
      if (pos + 1 >= length) return false;
      // The two top bits mark a pointer and the other 14 are the offset: 0xC0 0x0C leads to 12,
      // just behind the header.
      const std::size_t target = (static_cast<std::size_t>(n & 63) << 8) | message[pos + 1];
      // Only backwards, inside the message, and not forever.
      if (target >= pos || ++jumps > 64) return false;
      if (next && !jumped) *next = pos + 2;
      jumped = true;
      pos = target;
      continue;
    }
    // Lengths from 64 to 191 are neither a plain label nor a pointer.
    if (n >= 64 || pos + 1 + n > length) return false;
    if (!name.empty()) name += '.';
    name.append(reinterpret_cast<const char*>(message + pos + 1), n);
    if (name.size() > 255) return false;
    pos += 1 + n;
  }
  return false;
}

void SetDnsRootServers(const std::vector<std::string>& servers, uint16_t port, uint32_t waitMs) {
  std::lock_guard<std::mutex> lock(ConfigLock);
  RootServers = servers;
  DnsPort = port;
  DnsWaitMs = waitMs;
}

// Command reads the value before each wait, so a change also affects a connection in progress.
void SetSmtpReplyWait(uint32_t waitMs) { ReplyWaitMs = waitMs; }

// Walks down from the root servers to the name servers of the zone and asks those for the mail
// exchanger. Sockets must already be started by the caller, as MailBySmtp does.
std::string FindMailExchanger(const std::string& address) {
  const std::size_t at = address.find('@');
  if (at == std::string::npos || !Ws().Loaded) return {};
  std::string domain = address.substr(at + 1);
  while (!domain.empty() && (domain.back() == '>' || domain.back() == ' ')) domain.pop_back();
  if (domain.empty()) return {};
  std::string zone = domain;
  const int labels = ListCount(domain, '.');
  // Name servers are looked up for the last three labels at most: "a.b.example.com" gives the zone
  // "b.example.com".
  if (labels > 3) {
    zone.clear();
    for (int i = labels - 3; i < labels; ++i) zone += (zone.empty() ? "" : ".") + ListItem(domain, i + 1, '.');
  }
  std::vector<std::string> roots;
  {
    std::lock_guard<std::mutex> lock(ConfigLock);
    roots = RootServers;
  }
  TDnsResult r = AskServers(roots, zone, 2);
  if (r.Authority.empty() && r.Answers.empty()) return {};
  std::vector<std::string> servers = r.Answers.empty() ? r.Authority : r.Answers;
  // Each round follows one referral: the authority names of a reply are asked next, until a server
  // answers for the zone itself. The limit ends a chain of referrals that leads nowhere.
  for (int i = 0; i < 11 && r.Answers.empty(); ++i) {
    r = AskServers(servers, zone, 2);
    if (!r.Answers.empty()) {
      servers = r.Answers;
      break;
    }
    if (r.Authority.empty()) break;
    servers = r.Authority;
  }
  TDnsResult mx = AskServers(servers, domain, 15);
  // A host name below the zone may have no exchanger of its own, so the zone is asked next.
  if (mx.Answers.empty() && domain != zone) mx = AskServers(servers, zone, 15);
  return mx.Answers.empty() ? std::string() : mx.Answers.front();
}

bool MailBySmtp(const std::string& sender, const std::string& recipients, const std::string& subject,
                const std::string& report, const std::string& attachments, const std::string& server, uint32_t port,
                const std::string& account, const std::string& password) {
  const std::vector<std::string> list = ListItems(NormalisedList(recipients));
  if (list.empty()) return false;
  TSocketLibrary sockets;
  if (!sockets.Ok()) return false;
  if (!server.empty())
    return MailOverConnection(server, port, sender, list, subject, report, attachments, account, password);
  // One connection per recipient, each asked to deliver only to its own
  // recipient: an exchanger is never asked to relay.
  bool any = false;
  for (const std::string& r : list)
    if (MailOverConnection(FindMailExchanger(r), port, sender, {r}, subject, report, attachments, account, password))
      any = true;
  return any;
}

// The two passes must run in this order, first with the server as key and then with the account.
// Both strings must therefore be the same as when the password was stored.
std::string DecipherSmtpPassword(const std::string& stored, const std::string& account, const std::string& server) {
  if (stored.empty()) return stored;
  std::string data = stored;
  BlowfishDecrypt(data, server, PasswordInitValue1);
  BlowfishDecrypt(data, account, PasswordInitValue2);
  if (data.size() > 75) data.resize(75);
  return data;
}
