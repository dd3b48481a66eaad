// What happens to a finished report: the report file, mail, restart and close.
#include <windows.h>
#include <commdlg.h>

#include <atomic>
#include <cstring>

#include "crashreport/ZorReport.h"
#include "crashreport/ZorSettings.h"
#include "crashreport/ZorSmtp.h"
#include "crashreport/ZorStrings.h"
#include "platform/gui/SystemApi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"

namespace {

// Takes a finished report on its way out of the program: into the report file, by mail, and
// through a restart or close. SaveBugReport reads the file, lets AppendAndTrimReport work out the
// new content and writes either the added tail or the whole. MailBugReport tries SMTP, then the
// system's simple mail interface, then the shell's mailto command, going on only while nothing was
// sent. RestartProgram starts a suspended copy of the program and leaves it the ring of report
// times in a named section, which ReceiveRestartInfo picks up in the new process.
std::wstring ProgramFileW() {
  wchar_t path[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

std::string ProgramFile() { return WideToAnsi(ProgramFileW()); }

// Whole, as the save dialog starts in it: a folder named in any script.
std::wstring ProgramFolderW() {
  const std::wstring p = ProgramFileW();
  const std::size_t slash = p.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash);
}

std::string ProgramFolder() { return WideToAnsi(ProgramFolderW()); }

// A leading backslash or a colon in second place marks a full path. The size test must come first,
// as it keeps both accesses inside the text.
bool IsRelative(const std::string& name) {
  return name.size() < 3 || !(name[0] == '\\' || name[1] == ':');
}

// AppendAndTrimReport looks for this exact text, blanks included, so a change to the header's
// first line must be made here too, or old reports are no longer cut away.
const char ReportStart[] = "date/time         : ";

// The size limit keeps the length within the DWORD that ReadFile takes. An empty file succeeds
// without a read, and a short read counts as failure, so that SaveBugReport does not rewrite the
// file from partial content.
bool ReadWholeFile(HANDLE file, std::string& content) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart > 0x7FFFFFFF) return false;
  content.resize(static_cast<std::size_t>(size.QuadPart));
  DWORD read = 0;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  return content.empty() || (ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr) &&
                             read == content.size());
}

bool WriteAll(HANDLE file, const std::string& data) {
  DWORD written = 0;
  return data.empty() ||
         (WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) && written == data.size());
}

} // namespace

std::string ReportFileName() {
  std::string name = ZorSettings().ReportFilePattern;
  std::string app = ProgramFile();
  const std::size_t slash = app.find_last_of("\\/");
  // Folder and extension go in turn: "C:\Apps\Demo.exe" becomes "Demo.exe", then "Demo". With the
  // folder gone first, a dot in a folder name cannot be mistaken for the extension's.
  if (slash != std::string::npos) app.erase(0, slash + 1);
  const std::size_t dot = app.find_last_of('.');
  if (dot != std::string::npos) app.erase(dot);
  ReplaceAllStr(name, "%appname%", app);
  if (IsRelative(name)) name = ProgramFolder() + "\\" + name;
  return name;
}

std::string AppendAndTrimReport(const std::string& fileContent, const std::string& report, uint32_t limit) {
  if (limit == 0) return report + "\r\n\r\n";
  std::string s = fileContent + report + "\r\n\r\n";
  if (s.size() <= limit) return s;
  // Cutting to three quarters of the limit leaves room for further reports before the next cut:
  // with limit 200000 the kept tail must be under 150000 bytes.
  const std::size_t keep = limit - limit / 4;
  // Only a first header line starts a report: "exec. date/time" and any
  // "date/time" inside a report's text are no place to cut.
  for (std::size_t p = s.find(ReportStart); p != std::string::npos; p = s.find(ReportStart, p + 1)) {
    const bool boundary = p == 0 || (p >= 4 && s.compare(p - 4, 4, "\r\n\r\n") == 0);
    // The search runs from the oldest report on, so the first start that fits keeps the most
    // reports. With limit 1000 and starts at 0, 400 and 900 in 1200 bytes, keep is 750: tails of
    // 1200 and 800 are too long, 300 fits, and the cut lies at 900.
    if (boundary && s.size() - p < keep) return s.substr(p);
  }
  // No start leaves a short enough tail, for instance when the new report alone reaches keep, so
  // the file passes the limit instead of losing part of a report.
  return s;
}

namespace {
std::atomic<TReportFileProblemHook> ReportFileProblemHook{nullptr};

// The result is false whatever the hook does, so that SaveBugReport can return the call itself.
bool Unwritable(const std::wstring& name, DWORD error) {
  if (TReportFileProblemHook hook = ReportFileProblemHook.load()) {
    try {
      hook(name, SysErrorMessage(error));
    } catch (...) {
      // The reporter goes on whatever the program's telling does.
    }
  }
  return false;
}
} // namespace

void SetReportFileProblemHook(TReportFileProblemHook hook) { ReportFileProblemHook = hook; }

bool SaveBugReport(const std::string& report, void* ownerWindow, bool silent) {
  const std::string reportName = ReportFileName();
  // The file as the reader names it in the dialog: any script, kept whole.
  std::wstring name = AnsiToWide(reportName);
  if (!silent && IsRelative(ZorSettings().ReportFilePattern)) {
    // A dialog can load libraries and runs a message loop, which may deadlock while this thread
    // holds the loader lock; the user then gets a beep and the report is not saved here.
    if (LoaderLockHeld()) {
      MessageBeep(MB_OK);
      return false;
    }
    wchar_t file[MAX_PATH + 1] = {};
    const std::size_t slash = name.find_last_of(L'\\');
    wcsncpy(file, name.c_str() + (slash == std::wstring::npos ? 0 : slash + 1), MAX_PATH);
    const std::wstring folder = ProgramFolderW();
    const std::wstring title = AnsiToWide(ZorSettings().SaveButtonCaption);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = static_cast<HWND>(ownerWindow);
    ofn.lpstrFilter = L"*.txt\0*.txt\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = 0x8004;
    const auto save = ComDlg32Api().GetSaveFileNameW;
    if (!save || !save(&ofn)) return false;
    name = file;
  }
  // Share mode 0 keeps other processes out from the read to the write, so two savers cannot
  // overwrite each other's reports; the second fails to open the file and ends in Unwritable.
  // OPEN_ALWAYS makes a missing file, which then reads as empty.
  HANDLE f = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return Unwritable(name, GetLastError());
  std::string content;
  bool ok = ReadWholeFile(f, content);
  if (ok) {
    const std::string result = AppendAndTrimReport(content, report, ZorSettings().ReportFileLimit);
    // When the old content is still the start of the result, nothing was trimmed, and writing the
    // tail alone leaves the old reports in place even if the write fails.
    if (result.size() > content.size() && result.compare(0, content.size(), content) == 0) {
      SetFilePointer(f, 0, nullptr, FILE_END);
      ok = WriteAll(f, result.substr(content.size()));
    } else {
      SetFilePointer(f, 0, nullptr, FILE_BEGIN);
      // A trimmed result can be shorter than the old file, so the end must move to the current
      // position, or remains of old reports would follow the new one.
      ok = WriteAll(f, result) && SetEndOfFile(f);
    }
  }
  // Taken before CloseHandle, which may set a last error of its own.
  const DWORD error = ok ? 0 : GetLastError();
  CloseHandle(f);
  return ok || Unwritable(name, error);
}

// ---- Mail ------------------------------------------------------------------------

std::string MailtoEscape(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(text.size() * 3);
  // The bytes are taken unsigned so that c >> 4 stays within 0 to 15 for values from 0x80 up. A
  // blank (0x20) becomes "%20" and a line break "%0D%0A"; three characters per byte is the most,
  // hence the reserve.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += digits[c >> 4];
      r += digits[c & 15];
    }
  }
  return r;
}

namespace {

std::string NormalisedRecipients(std::string list) {
  for (char& c : list)
    if (c == ';') c = ',';
  TidyList(list, ',');
  return list;
}

} // namespace

std::string MailtoCommand(const std::string& command, const std::string& recipients, const std::string& subject,
                          const std::string& body) {
  const std::string link = "mailto:" + NormalisedRecipients(recipients) + "?subject=" + MailtoEscape(subject) +
                           "&body=" + MailtoEscape(body);
  std::string c = command;
  if (!ReplaceAllStr(c, "%1", link)) {
    if (!c.empty() && c.back() != ' ') c += ' ';
    c += link;
  }
  // CreateProcess takes at most 32767 characters with the terminator. The cut must not split an
  // escape: a '%' as the last kept character is dropped, and a '%' just before it is dropped with
  // its digit, so that "%2" of a "%20" does not stay at the end.
  if (c.size() > 32766) {
    std::size_t n = 32766;
    if (c[32765] == '%')
      n = 32765;
    else if (c[32764] == '%')
      n = 32764;
    c.resize(n);
  }
  return c;
}

namespace {

bool MailThroughShell(const std::string& report) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char value[261] = {};
  DWORD size = 260;
  const LONG r = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return false;
  char expanded[1024] = {};
  if (!ExpandEnvironmentStringsA(value, expanded, sizeof(expanded)) || !expanded[0]) return false;
  std::string command = MailtoCommand(expanded, ZorSettings().MailTo, ZorSettings().MailSubject, report);
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// The simple-mail interface of the system (declared here: the mapi header is
// not part of every tool chain).
struct TMapiRecipient {
  ULONG Reserved, RecipClass;
  LPSTR Name, Address;
  ULONG EIDSize;
  LPVOID EntryID;
};
struct TMapiFile {
  ULONG Reserved, Flags, Position;
  LPSTR PathName, FileName;
  LPVOID FileType;
};
struct TMapiMessage {
  ULONG Reserved;
  LPSTR Subject, NoteText, MessageType, DateReceived, ConversationID;
  ULONG Flags;
  LPVOID Originator;
  ULONG RecipCount;
  TMapiRecipient* Recips;
  ULONG FileCount;
  TMapiFile* Files;
};
using TMapiSendMail = ULONG(WINAPI*)(ULONG_PTR, ULONG_PTR, TMapiMessage*, ULONG, ULONG);

// The mail routes' libraries are bound by the layer's one-off lookup, which
// takes no lock but the loader's (the simple mail route checks that first)
// and keeps the library loaded, as every binding of the layer does.
// 0 sent, 1 cancelled by the user, 2 failed.
int MailThroughMapi(const std::string& report, const std::vector<std::string>& attachments, HWND owner, bool silent) {
  if (LoaderLockHeld()) return 2;
  auto send =
      reinterpret_cast<TMapiSendMail>(reinterpret_cast<void*>(GetSystemProcAddress(L"mapi32.dll", "MAPISendMail")));
  int result = 2;
  if (send) {
    const TZorSettings& s = ZorSettings();
    std::string list = NormalisedRecipients(s.MailTo);
    std::vector<std::string> names;
    for (int i = 0; i < ListCount(list, ','); ++i) names.push_back(ListItem(list, i + 1, ','));
    // The records below point into names, paths, subject and note. The list of names is complete
    // before the first pointer is taken, as growing the vector could move its texts, and all of
    // them outlive the call.
    std::vector<TMapiRecipient> recipients(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      recipients[i] = TMapiRecipient{0, 1, names[i].data(), nullptr, 0, nullptr};
    }
    std::vector<std::string> paths = attachments;
    std::vector<TMapiFile> files(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) files[i] = TMapiFile{0, 0, 0xFFFFFFFF, paths[i].data(), nullptr, nullptr};
    std::string subject = s.MailSubject, note = report;
    TMapiMessage message{};
    message.Subject = subject.data();
    message.NoteText = note.data();
    message.RecipCount = static_cast<ULONG>(recipients.size());
    message.Recips = recipients.empty() ? nullptr : recipients.data();
    message.FileCount = static_cast<ULONG>(files.size());
    message.Files = files.empty() ? nullptr : files.data();
    const ULONG flags = silent && !s.MailTo.empty() ? 0 : 9;
    // A topmost owner would cover the mail program's window, so it steps down for the call and
    // goes back afterwards; an owner that was not topmost is left alone.
    const bool topmost = owner && (GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST);
    if (topmost) SetWindowPos(owner, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    const ULONG r = send(0, reinterpret_cast<ULONG_PTR>(owner), &message, flags, 0);
    if (topmost) SetWindowPos(owner, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    result = r == 0 ? 0 : r == 1 ? 1 : 2;
  }
  return result;
}

bool IsOnline() {
  using TConnected = BOOL(WINAPI*)(LPDWORD, DWORD);
  FARPROC proc = GetSystemProcAddress(L"wininet.dll", "InternetGetConnectedState");
  auto connected = reinterpret_cast<TConnected>(reinterpret_cast<void*>(proc));
  DWORD flags = 0;
  return connected && connected(&flags, 0);
}

std::string AngleForm(const std::string& address) {
  const std::size_t lt = address.find('<');
  return lt == std::string::npos ? "<" + address + ">" : address.substr(lt);
}

} // namespace

bool MailBugReport(const std::string& report, const std::string& screenshot, void* ownerWindow, bool silent) {
  const TZorSettings& s = ZorSettings();
  HWND owner = static_cast<HWND>(ownerWindow);
  std::string sender;
  if (!s.MailTo.empty()) {
    std::string first = NormalisedRecipients(s.MailTo);
    first = ListItem(first, 1, ',');
    sender = "zorExcept " + AngleForm(first);
  }
  std::vector<std::string> attachments;
  if (s.AttachReportFile) {
    const std::string file = ReportFileName();
    if (GetFileAttributesW(AnsiToWide(file).c_str()) != INVALID_FILE_ATTRIBUTES) attachments.push_back(file);
  }
  if (!screenshot.empty()) {
    char temp[MAX_PATH + 1] = {};
    if (GetTempPathA(MAX_PATH, temp)) {
      CreateDirectoryA(temp, nullptr);
      const std::string path = std::string(temp) + "screenShot.png";
      HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (f != INVALID_HANDLE_VALUE) {
        // Attached only when written whole. The handle must be closed before a mail route reads
        // the file, as share mode 0 shuts other openers out.
        if (WriteAll(f, screenshot)) attachments.push_back(path);
        CloseHandle(f);
      }
    }
  }
  std::string attachmentList;
  for (const std::string& a : attachments) attachmentList += (attachmentList.empty() ? "" : "|") + a;
  bool sent = false, bySmtp = false, quiet = false;
  if (!s.MailTo.empty() && (s.SmtpToExchanger || s.SmtpToServer) && IsOnline()) {
    if (s.SmtpToExchanger)
      sent = MailBySmtp(sender, s.MailTo, s.MailSubject, report, attachmentList, "", 25, "", "");
    if (!sent && s.SmtpToServer && !s.SmtpServerName.empty())
      sent = MailBySmtp(sender, s.MailTo, s.MailSubject, report, attachmentList, s.SmtpServerName, s.SmtpServerPort,
                        s.SmtpAccountName,
                        DecipherSmtpPassword(s.SmtpAccountPassword, s.SmtpAccountName, s.SmtpServerName));
    bySmtp = sent;
  }
  if (!sent && s.MailThroughMapi) {
    const int r = MailThroughMapi(report, attachments, owner, silent);
    sent = r == 0;
    // A cancelled mail is the user's decision: quiet keeps the shell route from opening another
    // mail window and the failure box from showing.
    quiet = r == 1;
  }
  if (!sent && !quiet && s.MailThroughShell && !silent) {
    attachments.clear();
    if (owner) SetWindowPos(owner, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    sent = MailThroughShell(report);
  }
  if (!silent) {
    std::string caption = s.MailButtonCaption;
    if (bySmtp) {
      std::string text = s.MailSentText;
      ReplaceAllStr(text, "%LF%", "\r\n");
      MessageBoxA(owner, text.c_str(), caption.c_str(), MB_ICONINFORMATION);
    } else if (!sent && !quiet) {
      std::string text = s.MailFailedText;
      ReplaceAllStr(text, "%LF%", "\r\n");
      MessageBoxA(owner, text.c_str(), caption.c_str(), MB_ICONERROR);
    }
  }
  // Only the report file is deleted: the settings speak of it alone.
  if (sent && s.DeleteFileAfterMail && s.AttachReportFile && !attachmentList.empty()) {
    const std::wstring file = AnsiToWide(ReportFileName());
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(file.c_str());
  }
  return sent;
}

// ---- Restart and close ------------------------------------------------------------------

namespace {

// Old process id at 0, section handle at 4, ten 8-byte report times from 8 on: 4 + 4 + 10 * 8 =
// 88. RestartProgram and ReceiveRestartInfo must agree on this layout.
constexpr DWORD RestartSectionSize = 88;

uint32_t ParentProcessId() {
  using TQuery = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
  auto query = reinterpret_cast<TQuery>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  if (!query) return 0;
  struct {
    PVOID Reserved1;
    PVOID PebBaseAddress;
    PVOID Reserved2[2];
    ULONG_PTR UniqueProcessId;
    ULONG_PTR InheritedFromUniqueProcessId;
  } info{};
  ULONG length = 0;
  if (query(GetCurrentProcess(), 0, &info, sizeof(info), &length) != 0) return 0;
  return static_cast<uint32_t>(info.InheritedFromUniqueProcessId);
}

} // namespace

std::string RestartSectionName(uint32_t processId) { return "zorExceptRestart" + HexStr(processId); }

void RestartProgram() {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::wstring commandLine = GetCommandLineW();
  // Suspended, because the section's name needs the new process id, known only after this call,
  // and the section must be in place before the new process looks for it. When no process can be
  // made, this one ends all the same.
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi)) {
    // Default security: only this user's processes can open the section.
    const std::string name = RestartSectionName(pi.dwProcessId);
    HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, RestartSectionSize, name.c_str());
    if (section) {
      if (auto* view = static_cast<uint8_t*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, RestartSectionSize))) {
        HANDLE forNew = nullptr;
        // The handle made in the new process keeps the section alive after this process ends and
        // its own handle goes. If the duplication fails, forNew stays null and the receiver finds
        // 0.
        DuplicateHandle(GetCurrentProcess(), section, pi.hProcess, &forNew, 0, FALSE, DUPLICATE_SAME_ACCESS);
        const uint32_t pid = GetCurrentProcessId();
        const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(forNew));
        std::memcpy(view, &pid, 4);
        std::memcpy(view + 4, &handle, 4);
        const TReportTimes& ring = ReportTimes();
        // A ring shorter than ten leaves the remaining slots at 0, since a new section backed by
        // the paging file starts zeroed.
        for (std::size_t i = 0; i < 10 && i < ring.size(); ++i) std::memcpy(view + 8 + i * 8, &ring[i], 8);
        UnmapViewOfFile(view);
      }
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  EndProcessNow(2);
}

void CloseProgram() { EndProcessNow(1); }

void ReceiveRestartInfo(uint32_t timeoutMs) {
  const std::string name = RestartSectionName(GetCurrentProcessId());
  HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
  if (!section) return;
  if (auto* view = static_cast<const uint8_t*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, RestartSectionSize))) {
    uint32_t oldPid = 0, handle = 0;
    std::memcpy(&oldPid, view, 4);
    std::memcpy(&handle, view + 4, 4);
    // Only the process that started this one is listened to.
    if (oldPid && oldPid == ParentProcessId()) {
      // This number is a handle in this process's own table, put there by the old process; left
      // open, it would keep the section alive as long as the program runs. The section opened
      // above keeps the data reachable meanwhile.
      if (handle) CloseHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle)));
      if (HANDLE old = OpenProcess(SYNCHRONIZE, FALSE, oldPid)) {
        WaitForSingleObject(old, timeoutMs);
        CloseHandle(old);
      }
      TReportTimes& ring = ReportTimes();
      ring.assign(10, 0);
      for (std::size_t i = 0; i < 10; ++i) std::memcpy(&ring[i], view + 8 + i * 8, 8);
    }
    UnmapViewOfFile(view);
  }
  CloseHandle(section);
}
