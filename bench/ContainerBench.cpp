// Times the single-file container on the work a user database does most:
// writing 10,000 files of 1 KB into a new container and reading them all
// back after reopening it; then the same with a flush after every file.
//   ContainerBench [folder]   (default: the TEMP folder)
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
  std::printf("%-44s %9.1f ms %10.0f files/s\n", what, ms, files / (ms / 1000.0));
}

// Writes the files (flushing after each when flush), then reopens and reads
// them back; false when anything failed.
bool Run(const std::string& path, int files, bool flush, const char* label) {
  std::vector<char> data(1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
  auto t0 = std::chrono::steady_clock::now();
  double flushMs = 0;
  {
    TESingleFileStore store(path, ESFCCreateMode, false);
    for (int i = 0; i < files; ++i) {
      int h = store.FileOpen("\\file" + std::to_string(i) + ".dat", ESFCCreateMode);
      if (h < 0 || store.FileWrite(h, data.data(), 1024) != 1024) {
        std::printf("write failed at file %d (error %d)\n", i, store.LastError());
        return false;
      }
      if (flush) {
        auto f0 = std::chrono::steady_clock::now();
        store.FileFlush(h);
        flushMs += Ms(f0);
      }
      store.FileClose(h);
    }
  }
  std::string what = std::string("write ") + label;
  Report(what.c_str(), files, Ms(t0));
  if (flush) std::printf("  of which waiting for the disk in FileFlush %9.1f ms\n", flushMs);

  auto t1 = std::chrono::steady_clock::now();
  int bad = 0;
  {
    TESingleFileStore store(path, 2, false);
    std::vector<char> back(1024);
    for (int i = 0; i < files; ++i) {
      int h = store.FileOpen("\\file" + std::to_string(i) + ".dat", 0x40);
      if (h < 0 || store.FileRead(h, back.data(), 1024) != 1024 || back != data) ++bad;
      store.FileClose(h);
    }
  }
  what = std::string("reopen and read back ") + label;
  Report(what.c_str(), files, Ms(t1));
  DeleteFile(path);
  if (bad) std::printf("%d files read back wrong\n", bad);
  return bad == 0;
}

} // namespace

int main(int argc, char** argv) {
  const int kFiles = 10000;
  const char* temp = std::getenv("TEMP");
  std::string folder = argc > 1 ? argv[1] : std::string(temp ? temp : ".");
  std::string path = folder + "\\lexaro-container-bench.edb";
  std::printf("container, %d files of 1 KB\n", kFiles);
  if (!Run(path, kFiles, false, "10,000 files of 1 KB")) return 1;
  if (!Run(path, kFiles, true, "10,000 files of 1 KB, flushed each")) return 1;
  return 0;
}
