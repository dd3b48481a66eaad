/*
 * Fetches one address at a time on a worker thread and raises the outcome as an event of the
 * component. Start creates a THTTPGetThread with its own copy of the settings; Execute runs
 * Transfer, which chooses between HTTPS and plain HTTP, and TransferFrom makes the request and
 * checks the answer. The end comes back through OnTerminate to TransferFinished. FWorker and the
 * worker's Owner link the two objects, and cancelling cuts both before stopping the worker, so it
 * has nobody left to report to. Either thread may close the network handles, which is why
 * FHandleLock guards that.
 */
#include "ui/update/HttpTransfer.h"

#include "platform/gui/Win.h"

#include <wininet.h>

#include <cstdlib>

#include "platform/gui/Application.h"
#include "platform/gui/SystemApi.h"
#include "platform/rtl/FileIO.h"

namespace {

// The transfers' library is bound when the first transfer starts.
const TWinInetApi& Net() { return WinInetApi(); }

} // namespace

// "host:8080/x" gives Server "host", Port 8080, Object "/x" and PortGiven; a bare "host" keeps
// port 80 and gets "/". On false, Server is left empty, though other fields may already be filled.
bool SplitRequestUrl(const std::string& url, TRequestUrl& result) {
  result = TRequestUrl();
  std::string rest = url;
  if (rest.size() >= 7 && _strnicmp(rest.c_str(), "http://", 7) == 0) {
    rest.erase(0, 7);
  } else if (rest.size() >= 8 && _strnicmp(rest.c_str(), "https://", 8) == 0) {
    rest.erase(0, 8);
    result.Secure = true;
    result.Port = 443;
  }
  const size_t slash = rest.find('/');
  std::string server = rest.substr(0, slash);
  result.Object = slash == std::string::npos ? "/" : rest.substr(slash);
  // The last colon is taken, so "a:1:2" leaves "a:1" as the server, which then fails the character
  // test below.
  const size_t colon = server.rfind(':');
  if (colon != std::string::npos) {
    const std::string port = server.substr(colon + 1);
    server.erase(colon);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    const long value = std::strtol(port.c_str(), nullptr, 10);
    if (value < 1 || value > 65535) return false;
    result.Port = static_cast<uint16_t>(value);
    result.PortGiven = true;
  }
  // Anything in the server name that is not a host name character (a "@"
  // of credentials, blanks, "\") makes the address unusable.
  if (server.empty() || server.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
                            std::string::npos)
    return false;
  result.Server = server;
  return true;
}

LEXARO_CLASS_IMPL(THTTPGet, TComponent) {}

THTTPGet::THTTPGet(TComponent* owner) : TComponent(owner) {}

THTTPGet::~THTTPGet() {
  if (FWorker) FWorker->Owner = nullptr;
  CancelTransfer();
}

void THTTPGet::Start(bool toFile) {
  if (FWorker) return;
  auto* worker = new THTTPGetThread(*this, toFile);
  worker->Owner = this;
  worker->SetFreeOnTerminate(true);
  worker->OnTerminate = [](TThread* thread) {
    auto* self = static_cast<THTTPGetThread*>(thread);
    if (self->Owner) self->Owner->TransferFinished(self);
  };
  // Set before the thread runs, because TransferFinished ignores a worker that is not FWorker. The
  // worker was created suspended, so Owner and OnTerminate are in place by then as well.
  FWorker = worker;
  worker->Start();
}

void THTTPGet::StartFileTransfer() {
  if (FWorker) return;
  Start(true);
  // The worker's end arrives through the main thread, so the wait must keep dispatching messages
  // and running synchronized calls; a bare wait would never see FWorker become null.
  if (WaitThread)
    while (FWorker) {
      Application->ProcessMessages();
      TThread::CheckSynchronize(10);
    }
}

void THTTPGet::StartStringTransfer() {
  if (FWorker) return;
  Start(false);
  // Unlike the file transfer, this does not wait for the end: messages are dispatched once, and
  // the result may come later through the events.
  if (WaitThread && GetCurrentThreadId() == MainThreadID()) Application->ProcessMessages();
}

void THTTPGet::CancelTransfer() {
  THTTPGetThread* worker = FWorker;
  if (!worker) return;
  // The worker ends on its own (it frees itself); detached, it tells nobody.
  worker->Owner = nullptr;
  FWorker = nullptr;
  FSuccess = false;
  worker->RequestStop();
  // A short pause, not a wait for the end: the worker may still be running, with its file open,
  // when this returns.
  Sleep(10);
}

void THTTPGet::TransferFinished(THTTPGetThread* worker) {
  if (worker != FWorker) return;
  FSuccess = worker->Success();
  // Cleared before the events, so a handler finds the component idle and can start the next
  // transfer from inside the event.
  FWorker = nullptr;
  worker->Owner = nullptr;
  if (FSuccess) {
    if (worker->ToFile()) {
      if (OnDoneFile) OnDoneFile(this, worker->FileName(), worker->ContentLength());
    } else if (OnDoneString) {
      OnDoneString(this, worker->ResultString());
    }
  } else if (OnError) {
    OnError(this);
  }
}

// FReportProgress is fixed here, so an OnProgress handler set after the start gets no reports from
// this worker.
THTTPGetThread::THTTPGetThread(THTTPGet& owner, bool toFile)
    : TThread(true), FAcceptTypes(owner.AcceptTypes), FAgent(owner.Agent), FURL(owner.URL),
      FFileName(owner.FileName), FUserName(owner.UserName), FPassword(owner.Password), FPostQuery(owner.PostQuery),
      FReferer(owner.Referer), FBinaryData(owner.BinaryData), FUseCache(owner.UseCache), FToFile(toFile),
      FTimeoutMs(owner.TimeoutMs), FMaxStringSize(owner.MaxStringSize), FPreferSecure(owner.PreferSecure),
      FPlainPort(owner.PlainPort), FSecurePort(owner.SecurePort),
      FReportProgress(static_cast<bool>(owner.OnProgress)) {}

THTTPGetThread::~THTTPGetThread() { CloseHandles(); }

void THTTPGetThread::RequestStop() {
  Terminate();
  FSuccess = false;
  // Closing the root handle breaks off a connect or read in progress.
  std::lock_guard<std::mutex> lock(FHandleLock);
  // WinINet closes the handles made from the root along with it, so the other two are just
  // forgotten here and CloseHandles does not close them again.
  if (FRoot) Net().InternetCloseHandle(FRoot);
  FRoot = FConnection = FRequest = nullptr;
}

void THTTPGetThread::CloseHandles() {
  std::lock_guard<std::mutex> lock(FHandleLock);
  if (FRequest) Net().InternetCloseHandle(FRequest);
  if (FConnection) Net().InternetCloseHandle(FConnection);
  if (FRoot) Net().InternetCloseHandle(FRoot);
  FRoot = FConnection = FRequest = nullptr;
}

void THTTPGetThread::Execute() {
  bool ok = false;
  try {
    ok = Transfer();
  } catch (...) {
    ok = false;
  }
  CloseHandles();
  // A stop that arrives after the last byte still turns the result into a failure.
  FSuccess = ok && !Terminated();
}

namespace {

// Closes the file on every way out of TransferFrom. A partly written file stays on disk after a
// failure.
class TOutFile {
public:
  ~TOutFile() { Close(); }
  bool Create(const std::string& name) {
    FHandle = FileCreate(name);
    return FHandle != INVALID_FILE;
  }
  bool Write(const char* data, int count) {
    return FileWrite(FHandle, data, count) == count;
  }
  void Close() {
    if (FHandle != INVALID_FILE) FileClose(FHandle);
    FHandle = INVALID_FILE;
  }

private:
  TFileHandle FHandle = INVALID_FILE;
};

} // namespace

void THTTPGetThread::SetTimeouts(void* handle, uint32_t timeoutMs) {
  DWORD timeout = timeoutMs;
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                       INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT})
    Net().InternetSetOptionA(handle, option, &timeout, sizeof(timeout));
}

bool THTTPGetThread::Transfer() {
  TRequestUrl url;
  if (!SplitRequestUrl(FURL, url)) return false;
  if (!url.PortGiven) url.Port = url.Secure ? FSecurePort : FPlainPort;
  // A named port is kept: "host:8080" is asked over plain HTTP at once, while "host" goes to HTTPS
  // first if FPreferSecure is set.
  if (!url.Secure && !url.PortGiven && FPreferSecure) {
    TRequestUrl secure = url;
    secure.Secure = true;
    secure.Port = FSecurePort;
    // A server that drops the packets to its HTTPS port delays the plain
    // request only this long.
    if (TransferFrom(secure, FTimeoutMs < 10000 ? FTimeoutMs : 10000)) return true;
    // The second try overwrites the three handle members, so the first try's handles must be
    // closed before it.
    CloseHandles();
  }
  return TransferFrom(url, FTimeoutMs);
}

bool THTTPGetThread::TransferFrom(const TRequestUrl& url, uint32_t timeoutMs) {
  if (Terminated()) return false;
  const TWinInetApi& net = Net();
  if (!net.InternetOpenA || !net.InternetConnectA || !net.HttpOpenRequestA || !net.HttpSendRequestA ||
      !net.HttpQueryInfoA || !net.InternetReadFile || !net.InternetSetOptionA || !net.InternetCloseHandle)
    return false;
  HINTERNET root =
      net.InternetOpenA(FAgent.empty() ? nullptr : FAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!root) return false;
  {
    // RequestStop calls Terminate before it takes this lock, so a stop is either seen by the test
    // below or finds FRoot set and closes it. Sending and reading happen outside the lock, or a
    // stop would have to wait for them.
    std::lock_guard<std::mutex> lock(FHandleLock);
    FRoot = root;
    if (Terminated()) return false;
    SetTimeouts(root, timeoutMs);
    DWORD retries = 1;
    Net().InternetSetOptionA(root, INTERNET_OPTION_CONNECT_RETRIES, &retries, sizeof(retries));
    FConnection = Net().InternetConnectA(root, url.Server.c_str(), url.Port, FUserName.c_str(), FPassword.c_str(),
                                         INTERNET_SERVICE_HTTP, 0, 0);
    if (!FConnection) return false;
    SetTimeouts(FConnection, timeoutMs);
    const char* accept[] = {FAcceptTypes.c_str(), nullptr};
    // A redirect is not followed: the answer must come from the address asked.
    DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI;
    if (!FUseCache) flags |= INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    // The system checks the server's certificate; one it refuses fails the request.
    if (url.Secure) flags |= INTERNET_FLAG_SECURE;
    FRequest = Net().HttpOpenRequestA(FConnection, FPostQuery.empty() ? "GET" : "POST", url.Object.c_str(),
                                      "HTTP/1.0", FReferer.empty() ? nullptr : FReferer.c_str(), accept, flags, 0);
    if (!FRequest) return false;
    // Some systems take the time-outs only from the request itself.
    SetTimeouts(FRequest, timeoutMs);
  }
  // Kept in a local because RequestStop clears the member while calls here may still be using the
  // handle.
  HINTERNET request = FRequest;
  BOOL sent;
  if (FPostQuery.empty()) {
    sent = Net().HttpSendRequestA(request, nullptr, 0, nullptr, 0);
  } else {
    static const char header[] = "Content-Type: application/x-www-form-urlencoded";
    sent = Net().HttpSendRequestA(request, header, sizeof(header) - 1, FPostQuery.data(),
                                  static_cast<DWORD>(FPostQuery.size()));
  }
  if (!sent || Terminated()) return false;

  // Only a plain success of a real HTTP answer counts: bytes without a
  // status line, an error page or a redirect are no body.
  char version[32];
  DWORD versionSize = sizeof(version) - 1;
  if (!Net().HttpQueryInfoA(request, HTTP_QUERY_VERSION, version, &versionSize, nullptr) ||
      std::string(version, versionSize < sizeof(version) ? versionSize : 0).rfind("HTTP/1.", 0) != 0)
    return false;
  DWORD status = 0, size = sizeof(status);
  if (!Net().HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
      status != 200)
    return false;

  char lengthText[1024];
  DWORD lengthSize = sizeof(lengthText) - 1;
  const bool hasLength = Net().HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, lengthText, &lengthSize, nullptr);
  if (Terminated()) return false;
  if (!hasLength && FBinaryData) return false;
  FContentLength = 0;
  if (hasLength) {
    lengthText[lengthSize < sizeof(lengthText) ? lengthSize : sizeof(lengthText) - 1] = 0;
    const std::string text(lengthText);
    // A length that is not a number or does not fit is refused.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // Ten digits fit a long long, so the bound is tested before the cast to int: 2147483647
    // passes, 2147483648 is refused.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > 0x7FFFFFFF) return false;
    FContentLength = static_cast<int>(value);
    if (!FToFile && FContentLength > FMaxStringSize) return false;
  }
  FReaded = 0;
  TOutFile file;
  if (FToFile) {
    if (!file.Create(FFileName)) return false;
  } else {
    FResult.clear();
  }
  char buffer[1025];
  for (;;) {
    if (Terminated()) return false;
    DWORD read = 0;
    // A failed read and the end of the body both leave the loop; where a length was declared, the
    // comparison after the loop tells them apart.
    if (!Net().InternetReadFile(request, buffer, sizeof(buffer), &read) || read == 0) break;
    FLastRead = static_cast<int>(read);
    if (FToFile) {
      if (!file.Write(buffer, FLastRead)) return false;
    } else {
      FResult.append(buffer, read);
    }
    FReaded += FLastRead;
    // More than the server declared, or a string past the bound: refused.
    if (hasLength && FReaded > FContentLength) return false;
    if (!FToFile && FReaded > FMaxStringSize) return false;
    if (FReportProgress) {
      const int total = FContentLength, readed = FReaded;
      // Synchronize holds the worker until the main thread has run the call. Owner is read there,
      // so a worker detached in the meantime reports nothing.
      Synchronize([this, total, readed] {
        if (Owner && Owner->OnProgress) Owner->OnProgress(this, total, readed);
      });
    }
  }
  file.Close();
  // A string cut short of its declared length is no answer either.
  return FToFile ? FReaded == FContentLength : FReaded > 0 && (!hasLength || FReaded == FContentLength);
}
