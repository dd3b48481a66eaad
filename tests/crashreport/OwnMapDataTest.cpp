// The program's own map data, made by the build from the linker's map and
// the debug line table and linked in as a resource: a report of this program
// names its functions and source lines.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "crashreport/ZorMapFile.h"
#include "crashreport/ZorStackTrace.h"
#include "crashreport/ZorTools.h"
#include "platform/rtl/FileTimes.h"
#include "platform/rtl/SysInfo.h"
#include "tests/TestSupport.h"

std::string CrashReportProbeC(int depth);
std::string CrashReportProbeB(int depth);
std::string CrashReportProbeA(int depth);

// Kept out of line and out of tail position, so that each has its own frame.
constexpr int ProbeALine = __LINE__ + 1;
[[gnu::noinline]] std::string CrashReportProbeA(int depth) {
  std::string text = CrashReportProbeB(depth + 1);
  return text + "";
}

constexpr int ProbeBLine = __LINE__ + 1;
[[gnu::noinline]] std::string CrashReportProbeB(int depth) {
  std::string text = CrashReportProbeC(depth + 1);
  return text + "";
}

constexpr int ProbeCLine = __LINE__ + 1;
[[gnu::noinline]] std::string CrashReportProbeC(int depth) {
  std::string text = TraceOwnStack(0, 8 + depth);
  return text + "";
}

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t p = text.find("\r\n", start);
    lines.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return lines;
    start = p + 2;
  }
}

TEST(OwnMapData, FunctionsResolveToNamesAndLines) {
  ClearMapFileCache();
  const struct {
    uintptr_t Address;
    const char* Name;
    int Line;
  } probes[] = {
      {reinterpret_cast<uintptr_t>(&CrashReportProbeA), "CrashReportProbeA", ProbeALine},
      {reinterpret_cast<uintptr_t>(&CrashReportProbeB), "CrashReportProbeB", ProbeBLine},
      {reinterpret_cast<uintptr_t>(&CrashReportProbeC), "CrashReportProbeC", ProbeCLine},
  };
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  for (const auto& p : probes) {
    auto map = FindMapFile(p.Address);
    ASSERT_TRUE(map->Valid());
    // Read from the program itself: the resource, not a file beside it.
    EXPECT_STREQ(map->SourceName().c_str(), path);
    const TMfPublic pub = map->FindPublic(p.Address);
    EXPECT_EQ(pub.Name, p.Name);
    EXPECT_EQ(pub.Address, p.Address);
    EXPECT_EQ(map->FindLine(p.Address), p.Line) << p.Name;
    EXPECT_EQ(map->FindSegment(p.Address).UnitName, "OwnMapDataTest");
    EXPECT_EQ(MapNameAt(p.Address), p.Name);
  }
  EXPECT_EQ(MapFileCacheCount(), 1u);
}

// The libraries compile in batches, several source files to one object: each
// function is still found in a unit named after its own file, at the line the
// file itself gives for it. None of these files is the first of its batch.
TEST(OwnMapData, BatchedLibraryFunctionsNameTheirOwnFile) {
  const struct {
    uintptr_t Address;
    const char* File;
    const char* Unit;
    const char* Definition;
  } probes[] = {
      {reinterpret_cast<uintptr_t>(&ClearMapFileCache), "crashreport/ZorMapFile.cpp", "ZorMapFile",
       "void ClearMapFileCache() {"},
      {reinterpret_cast<uintptr_t>(&MapFileCacheCount), "crashreport/ZorMapFile.cpp", "ZorMapFile",
       "std::size_t MapFileCacheCount() {"},
      {reinterpret_cast<uintptr_t>(&NowAsDosFileTime), "platform/rtl/FileTimes.cpp", "FileTimes",
       "uint64_t NowAsDosFileTime() {"},
      {reinterpret_cast<uintptr_t>(&GetMemoryStatus), "platform/rtl/SysInfo.cpp", "SysInfo",
       "TMemoryStatus GetMemoryStatus() {"},
  };
  for (const auto& p : probes) {
    const auto source = testsupport::ReadFileLines(testsupport::SourcePath(p.File));
    int line = 0;
    for (std::size_t i = 0; i < source.size() && !line; ++i)
      if (source[i].rfind(p.Definition, 0) == 0) line = static_cast<int>(i) + 1;
    ASSERT_GT(line, 0) << p.File << " no longer defines " << p.Definition;
    auto map = FindMapFile(p.Address);
    ASSERT_TRUE(map->Valid());
    EXPECT_EQ(map->FindSegment(p.Address).UnitName, p.Unit) << p.Definition;
    EXPECT_EQ(map->FindLine(p.Address), line) << p.Definition;
  }
}

TEST(OwnMapData, OwnStackNamesItsFrames) {
  const auto lines = Lines(CrashReportProbeA(0));
  ASSERT_GE(lines.size(), 3u);
  const char* const names[] = {"CrashReportProbeC", "CrashReportProbeB", "CrashReportProbeA"};
  const int probeLines[] = {ProbeCLine, ProbeBLine, ProbeALine};
  for (int i = 0; i < 3; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    EXPECT_NE(line.find("crashreport_tests.exe"), std::string::npos) << line;
    EXPECT_NE(line.find(" OwnMapDataTest "), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - std::strlen(names[i])), names[i]) << line;
    // The call lies a line or two below the function's own line.
    const std::size_t unit = line.find(" OwnMapDataTest ");
    const int number = std::atoi(line.c_str() + unit + std::strlen(" OwnMapDataTest "));
    EXPECT_GT(number, probeLines[i]) << line;
    EXPECT_LE(number, probeLines[i] + 3) << line;
  }
}

} // namespace
