// The least a program started here costs: a program with the reader's
// manifest and no code of its own, which writes how long after its process's
// creation its main was entered and returns. StartupStepsBench runs it beside
// the reader to tell the system's share of the start from the program's.
//
//   tools/wine-env wine build/x64/bench/StartupEmptyProgram.exe result-file
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  FILETIME created{}, exited{}, kernel{}, user{}, now{};
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  GetSystemTimePreciseAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  const double ms = static_cast<double>(ticks(now) - ticks(created)) / 10000.0;
  if (argc < 2) return 1;
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "%f\tprocess entered main\n", ms);
  std::fclose(out);
  return 0;
}
