// Times the single-file container: writing 10,000 files of 1 KB into a new
// container, then reading them all back after reopening it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/container/ESingleFileStore.h"
#include "platform/rtl/Files.h"

namespace {

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void Report(const char* what, int files, double ms) {
  std::printf("%-34s %9.1f ms %10.0f files/s\n", what, ms, files / (ms / 1000.0));
}

} // namespace

int main() {
  const int kFiles = 10000;
  const char* temp = std::getenv("TEMP");
  std::string path = std::string(temp ? temp : ".") + "\\lexaro-container-bench.edb";
  std::vector<char> data(1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);

  auto t0 = std::chrono::steady_clock::now();
  {
    TESingleFileStore store(path, ESFCCreateMode, false);
    for (int i = 0; i < kFiles; ++i) {
      int h = store.FileOpen("\\file" + std::to_string(i) + ".dat", ESFCCreateMode);
      if (h < 0 || store.FileWrite(h, data.data(), 1024) != 1024) {
        std::printf("write failed at file %d (error %d)\n", i, store.LastError());
        return 1;
      }
      store.FileClose(h);
    }
  }
  Report("write 10,000 files of 1 KB", kFiles, Ms(t0));

  auto t1 = std::chrono::steady_clock::now();
  int bad = 0;
  {
    TESingleFileStore store(path, 2, false);
    std::vector<char> back(1024);
    for (int i = 0; i < kFiles; ++i) {
      int h = store.FileOpen("\\file" + std::to_string(i) + ".dat", 0x40);
      if (h < 0 || store.FileRead(h, back.data(), 1024) != 1024 || back != data) ++bad;
      store.FileClose(h);
    }
  }
  Report("reopen and read them back", kFiles, Ms(t1));
  DeleteFile(path);
  if (bad) {
    std::printf("%d files read back wrong\n", bad);
    return 1;
  }
  return 0;
}
