// The setup download's speed: a file fetched through the update's HTTP
// transfer from a server of this program on 127.0.0.1, with and without a
// progress handler (the transfer reads at most 1025 bytes at a time and
// hands each read's progress to the main thread, which the worker waits for).
#include "tests/ui/LocalHttpServer.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "ui/update/HttpTransfer.h"

namespace {

// Seconds for one file transfer of the served body; negative when it failed.
double Fetch(const std::string& url, const std::string& file, bool withProgress, int& reports) {
  THTTPGet http(nullptr);
  http.BinaryData = true;
  http.URL = url;
  http.FileName = file;
  bool done = false, failed = false;
  http.OnDoneFile = [&](THTTPGet*, const std::string&, int) { done = true; };
  http.OnError = [&](THTTPGet*) { failed = true; };
  reports = 0;
  if (withProgress) http.OnProgress = [&](THTTPGetThread*, int, int) { ++reports; };
  const auto start = std::chrono::steady_clock::now();
  http.StartFileTransfer();
  while (http.IsBusy()) TThread::CheckSynchronize(10);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return done && !failed ? seconds : -1;
}

} // namespace

int main() {
  const size_t size = 4 * 1024 * 1024;
  std::string body(size, '\0');
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 7 + (i >> 9));
  testhttp::TLocalHttpServer server([&](const testhttp::TRequest&) {
    testhttp::TAnswer answer;
    answer.Raw = testhttp::Answer(body);
    return answer;
  });
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  const std::string file = std::string(folder) + "lexaro-download-bench.bin";
  std::printf("setup download of %zu KB from 127.0.0.1 (best of 3)\n", size / 1024);
  for (bool withProgress : {false, true}) {
    double best = 1e300;
    int reports = 0;
    for (int i = 0; i < 3; ++i) {
      const double s = Fetch(server.Url("/setup.exe"), file, withProgress, reports);
      if (s < 0) {
        std::printf("  the transfer failed\n");
        return 1;
      }
      best = std::min(best, s);
    }
    std::printf("  %-22s %8.0f ms  %8.0f KB/s  %6d progress reports, %.3f ms a read\n",
                withProgress ? "with progress:" : "without progress:", best * 1000, size / 1024.0 / best, reports,
                best * 1000 / ((size + 1024) / 1025));
  }
  DeleteFileA(file.c_str());
  return 0;
}
