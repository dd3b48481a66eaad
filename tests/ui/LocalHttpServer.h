// A small HTTP server on 127.0.0.1 for the transfer tests: a thread of the
// test process listening on an ephemeral port, answering each request with
// what the test's handler says (a raw answer, possibly after a pause, or
// nothing at all). Nothing else is ever contacted.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/LoopbackSocket.h"

namespace testhttp {

struct TRequest {
  std::string Method, Path, Headers, Body;
};

struct TAnswer {
  std::string Raw;          // bytes sent as they stand
  int PauseMs = 0;          // silence before the answer (cut short by Stop)
  bool CloseAtOnce = false; // close the connection without a byte
  int ChunkBytes = 0;       // when set: sent so many bytes at a time,
  int ChunkPauseMs = 0;     // with this pause after each (a slow service)
  // When set, the silence lasts while it holds, PauseMs at most: a test
  // lets the answer go once it has done what must come before it, however
  // slow the machine. (Last: tests give the fields above by place.)
  const std::atomic<bool>* HeldBy = nullptr;
};

// A complete answer: status line, headers, optional Content-Length, body.
inline std::string Answer(const std::string& body, const std::string& status = "200 OK", bool withLength = true,
                          const std::string& extraHeaders = "") {
  std::string raw = "HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\n" + extraHeaders;
  if (withLength) raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return raw + "Connection: close\r\n\r\n" + body;
}

class TLocalHttpServer {
public:
  using THandler = std::function<TAnswer(const TRequest&)>;
  explicit TLocalHttpServer(THandler handler) : FHandler(std::move(handler)) {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    FListen = testnet::ListenOnLoopback(8, FPort);
    FThread = std::thread([this] { Run(); });
  }
  ~TLocalHttpServer() { Stop(); }
  TLocalHttpServer(const TLocalHttpServer&) = delete;
  TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

  void Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    if (FListen != INVALID_SOCKET) closesocket(FListen);
    FListen = INVALID_SOCKET;
    WSACleanup();
  }
  uint16_t Port() const { return FPort; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPort) + path; }
  std::vector<TRequest> Requests() {
    std::lock_guard<std::mutex> lock(FLock);
    return FRequests;
  }
  // Bytes of the latest answer sent so far, and whether it is still being
  // sent (false once it is all sent or the other end has gone).
  size_t Sent() const { return FSent; }
  bool Answering() const { return FAnswering; }

private:
  bool Readable(SOCKET s, int ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval t{ms / 1000, (ms % 1000) * 1000};
    return select(0, &set, nullptr, nullptr, &t) > 0;
  }
  void Run() {
    while (!FStop) {
      if (!Readable(FListen, 50)) continue;
      SOCKET c = accept(FListen, nullptr, nullptr);
      if (c == INVALID_SOCKET) continue;
      Serve(c);
      shutdown(c, SD_SEND);
      closesocket(c);
    }
  }
  void Serve(SOCKET c) {
    std::string in;
    char buffer[4096];
    size_t headEnd = std::string::npos;
    size_t need = 0;
    for (int waited = 0; waited < 5000 && !FStop;) {
      if (headEnd != std::string::npos && in.size() >= headEnd + 4 + need) break;
      if (!Readable(c, 50)) {
        waited += 50;
        continue;
      }
      const int n = recv(c, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      in.append(buffer, n);
      if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
        std::string lower = in.substr(0, headEnd);
        for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        const size_t at = lower.find("content-length:");
        if (at != std::string::npos) need = std::strtoul(lower.c_str() + at + 15, nullptr, 10);
      }
    }
    TRequest request;
    const size_t lineEnd = in.find("\r\n");
    const std::string line = in.substr(0, lineEnd);
    const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    request.Method = line.substr(0, sp1);
    if (sp1 != std::string::npos && sp2 > sp1) request.Path = line.substr(sp1 + 1, sp2 - sp1 - 1);
    if (headEnd != std::string::npos) {
      request.Headers = in.substr(0, headEnd);
      request.Body = in.substr(headEnd + 4);
    }
    {
      std::lock_guard<std::mutex> lock(FLock);
      FRequests.push_back(request);
    }
    const TAnswer answer = FHandler(request);
    if (answer.CloseAtOnce) return;
    for (int slept = 0; slept < answer.PauseMs && !FStop && (!answer.HeldBy || *answer.HeldBy); slept += 10) Sleep(10);
    size_t sent = 0;
    FSent = 0;
    FAnswering = true;
    while (sent < answer.Raw.size() && !FStop) {
      size_t part = answer.Raw.size() - sent;
      if (answer.ChunkBytes > 0) part = std::min(part, static_cast<size_t>(answer.ChunkBytes));
      const int n = send(c, answer.Raw.data() + sent, static_cast<int>(part), 0);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
      FSent = sent;
      for (int slept = 0; slept < answer.ChunkPauseMs && !FStop; slept += 10) Sleep(10);
    }
    FAnswering = false;
  }

  THandler FHandler;
  SOCKET FListen = INVALID_SOCKET;
  uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<size_t> FSent{0};
  std::atomic<bool> FAnswering{false};
  std::thread FThread;
  std::mutex FLock;
  std::vector<TRequest> FRequests;
};

} // namespace testhttp
