// A settings read, as the reader makes them at its start and at each page it
// shows: TIniFile::ReadString on a config file of the reader's size (2.5 KB,
// nine sections), a key present and one missing, against the system's profile
// function on the same file; and a write followed by a read.
// Usage: SettingsBench [reads]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/rtl/IniFiles.h"

namespace {

template <class F> double MicrosecondsEach(int n, F f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) f(i);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n;
}

} // namespace

int main(int argc, char** argv) {
  const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string name = std::string(temp) + "lexaro-settings-bench.ini";
  std::string text;
  for (int s = 0; s < 9; ++s) {
    text += "[section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 12; ++k) text += "some.key." + std::to_string(k) + "=" + std::to_string(s * 1000 + k) + "\r\n";
  }
  HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  TIniFile ini(name);
  std::string sink;
  char buffer[256];
  const double present = MicrosecondsEach(reads, [&](int i) {
    sink = ini.ReadString("section" + std::to_string(i % 9), "some.key." + std::to_string(i % 12), "");
  });
  const double missing = MicrosecondsEach(reads, [&](int i) { sink = ini.ReadString("section3", "absent", "x"); });
  const double system = MicrosecondsEach(std::max(1, reads / 10), [&](int i) {
    GetPrivateProfileStringA(("section" + std::to_string(i % 9)).c_str(), ("some.key." + std::to_string(i % 12)).c_str(),
                             "", buffer, sizeof buffer, name.c_str());
  });
  const double writeRead = MicrosecondsEach(std::max(1, reads / 10), [&](int i) {
    ini.WriteInteger("section4", "counter", i);
    sink = ini.ReadString("section4", "counter", "");
  });
  std::printf("a %zu-byte settings file, %d reads\n", text.size(), reads);
  std::printf("%-40s %8.2f us\n", "read of a key present", present);
  std::printf("%-40s %8.2f us\n", "read of a key missing", missing);
  std::printf("%-40s %8.2f us\n", "the system's profile read, for comparison", system);
  std::printf("%-40s %8.2f us\n", "a write, then a read", writeRead);
  DeleteFileA(name.c_str());
  return 0;
}
