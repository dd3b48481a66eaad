// Time from an exception in the main thread to its report written to the
// report file, for a program of 10 threads (the main thread and 9 workers,
// each waiting a few calls deep), with this program's reporter settings; and
// the reading of the reader's own map data (its segments, publics and lines),
// which the exception thread does while the reader starts.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "crashreport/ZorExcept.h"
#include "crashreport/ZorMapFile.h"
#include "crashreport/ZorSettings.h"
#include "platform/rtl/Exceptions.h"

namespace {

HANDLE Stop = nullptr;

[[gnu::noinline]] DWORD Nested(int depth) {
  volatile char pad[256];
  pad[0] = static_cast<char>(depth);
  if (depth > 0) return Nested(depth - 1) + static_cast<DWORD>(pad[0]);
  WaitForSingleObject(Stop, INFINITE);
  return 0;
}

DWORD WINAPI Worker(LPVOID) { return Nested(8); }

[[gnu::noinline]] void Fail() { throw Exception("Bench failure"); }

int64_t ReportFileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The reader's packed map data, as the build leaves it beside the program.
std::string ReaderMapData() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path = self;
  path.erase(path.find_last_of('\\') + 1);
  try {
    return bench::ReadWholeFile(path + "..\\ui\\mapdata\\lexaro.zor");
  } catch (...) {
    return std::string();
  }
}

void MeasureMapDataRead() {
  const std::string data = ReaderMapData();
  if (data.empty()) {
    std::printf("map data read: the reader's map data was not found\n");
    return;
  }
  size_t segments = 0, publics = 0, lines = 0;
  const double best = bench::BestMilliseconds(5, [&] {
    TMapFile map(false, 0, std::string());
    map.SetRanges(0x1000, 0x10000000, 0x10000000, 0x20000000);
    if (!map.ReadPackedData(data)) std::printf("map data read: the data was refused\n");
    segments = map.Segments().size();
    publics = map.Publics().size();
    lines = map.Lines().size();
  });
  std::printf("map data read (the reader's, %zu segments, %zu publics, %zu lines): best %.1f ms\n", segments, publics,
              lines, best);
}

} // namespace

int main() {
  MeasureMapDataRead();
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string file = std::string(temp) + "lexaro-bench-report-" + std::to_string(GetCurrentProcessId()) + ".txt";
  DeleteFileA(file.c_str());
  TZorSettings settings = DefaultZorSettings();
  settings.ReportFilePattern = file;
  // Ten reports in a row must not trip the automatic close.
  settings.CloseRule = 0;
  static TZorSettingsOverride override(settings);
  InstallCrashReporter();
  Stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<HANDLE> workers;
  for (int i = 0; i < 9; ++i) workers.push_back(CreateThread(nullptr, 0, &Worker, nullptr, 0, nullptr));
  Sleep(200);
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  std::vector<double> ms;
  int64_t size = ReportFileSize(file);
  for (int run = 0; run < 10; ++run) {
    LARGE_INTEGER start{}, end{};
    QueryPerformanceCounter(&start);
    try {
      Fail();
    } catch (const std::exception& e) {
      ReportHandledException(e);
    }
    QueryPerformanceCounter(&end);
    const int64_t grown = ReportFileSize(file);
    if (grown <= size) {
      std::printf("report %d was not written\n", run);
      return 1;
    }
    size = grown;
    ms.push_back(double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart));
  }
  SetEvent(Stop);
  for (HANDLE h : workers) {
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
  }
  DeleteFileA(file.c_str());
  std::sort(ms.begin(), ms.end());
  std::printf("crash report, 10 threads, exception to report file written: best %.1f ms, median %.1f ms, worst %.1f ms "
              "(%d reports, %lld bytes each)\n",
              ms.front(), ms[ms.size() / 2], ms.back(), int(ms.size()), static_cast<long long>(size / 10));
  return 0;
}
