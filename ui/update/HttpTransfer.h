// One HTTP request at a time on a worker thread, through the system's
// internet functions, delivering the body as a string or into a file. Every
// outcome and every progress report reaches the owner on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/gui/Component.h"
#include "platform/rtl/Threads.h"

class THTTPGet;
class THTTPGetThread;

using TOnProgressEvent = std::function<void(THTTPGetThread* sender, int totalSize, int readed)>;
using TOnDoneFileEvent = std::function<void(THTTPGet* sender, const std::string& fileName, int fileSize)>;
using TOnDoneStringEvent = std::function<void(THTTPGet* sender, const std::string& result)>;
using THttpNotifyEvent = std::function<void(THTTPGet* sender)>;

// The parts of a request address. Only a leading "http://" or "https://"
// (any case) is a prefix; the server runs to the first "/" or the end and may
// end in ":port" (80, or 443 for https, when absent); the object path is "/"
// when the address has none. False (and nothing usable) for an empty server
// name or a bad port.
struct TRequestUrl {
  std::string Server;
  uint16_t Port = 80;
  std::string Object;
  bool Secure = false;    // https
  bool PortGiven = false; // the address named its port
};
bool SplitRequestUrl(const std::string& url, TRequestUrl& result);

class THTTPGet : public TComponent {
  LEXARO_CLASS(THTTPGet)

public:
  explicit THTTPGet(TComponent* owner);
  // Unhooks a running worker first, so nothing reaches the freed component.
  ~THTTPGet() override;

  std::string AcceptTypes = "*/*";
  std::string Agent; // none is sent when empty
  bool BinaryData = false; // read only when the server sends a content length
  std::string URL;
  bool UseCache = false;
  std::string FileName;
  std::string UserName, Password;
  std::string PostQuery; // non-empty: the request is a POST of this form body
  std::string Referer;
  bool WaitThread = false;
  // Bound on every connect, send and receive: a silent server fails the
  // transfer after this long instead of holding the worker for ever.
  uint32_t TimeoutMs = 30000;
  // A string answer longer than this fails: a hostile server cannot make the
  // program collect an endless body in memory.
  int MaxStringSize = 4 * 1024 * 1024;
  // An "http" address without a port is asked over HTTPS first, and over
  // plain HTTP only when the server does not answer that way (no HTTPS, a
  // certificate the system refuses, no success).
  bool PreferSecure = true;
  // Where an address without a port goes; tests point them at their own
  // servers.
  uint16_t PlainPort = 80;
  uint16_t SecurePort = 443;

  THttpNotifyEvent OnError;
  TOnProgressEvent OnProgress;
  TOnDoneFileEvent OnDoneFile;
  TOnDoneStringEvent OnDoneString;

  void StartFileTransfer();
  void StartStringTransfer();
  // Stops the worker; afterwards the component is idle and that worker
  // reports nothing more.
  void CancelTransfer();
  bool IsBusy() const { return FWorker != nullptr; }
  bool Succeeded() const { return FSuccess; }

  // The worker's end, on the main thread: exactly one event, then idle.
  void TransferFinished(THTTPGetThread* worker);

private:
  void Start(bool toFile);

  THTTPGetThread* FWorker = nullptr;
  bool FSuccess = false;
};

class THTTPGetThread : public TThread {
public:
  // Copies every setting of owner; frees itself when it has ended.
  THTTPGetThread(THTTPGet& owner, bool toFile);
  ~THTTPGetThread() override;

  // Asks the worker to stop and breaks off a network call it is in.
  void RequestStop();
  bool Success() const { return FSuccess; }
  bool ToFile() const { return FToFile; }
  const std::string& FileName() const { return FFileName; }
  const std::string& ResultString() const { return FResult; }
  int ContentLength() const { return FContentLength; }

  // Main thread only: the component told of the end; null once detached.
  THTTPGet* Owner = nullptr;

protected:
  void Execute() override;

private:
  bool Transfer();
  bool TransferFrom(const TRequestUrl& url, uint32_t timeoutMs);
  void CloseHandles();
  void SetTimeouts(void* handle, uint32_t timeoutMs);

  std::string FAcceptTypes, FAgent, FURL, FFileName, FResult, FUserName, FPassword, FPostQuery, FReferer;
  bool FBinaryData = false, FUseCache = false;
  std::atomic<bool> FSuccess{false};
  int FContentLength = 0;
  bool FToFile = false;
  int FLastRead = 0, FReaded = 0;
  uint32_t FTimeoutMs = 0;
  int FMaxStringSize = 0;
  bool FPreferSecure = true;
  uint16_t FPlainPort = 80, FSecurePort = 443;
  bool FReportProgress = false;

  std::mutex FHandleLock; // the handles are closed from either thread
  void* FRoot = nullptr;
  void* FConnection = nullptr;
  void* FRequest = nullptr;
};
