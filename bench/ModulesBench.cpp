// Module start-up and reading costs over the real modules: building the index
// of kjv.ont, checking it as a start does, starting the volume manager over
// three modules whose indexes are current, and reading all 31,102 verses in order. Takes the module folder as
// its argument; by default tests/data of the source tree.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/lang/CoreLang.h"
#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"

namespace {

using bench::BestMilliseconds;

} // namespace

int main(int argc, char** argv) {
  const std::string source = IncludeTrailingBackslash(argc > 1 ? argv[1] : bench::ModuleFolder());
  const char* files[] = {"kjv.ont", "kjvs.ont", "rv1909.nt"};
  const std::string work = GetTempDir() + "lexaro-modules-bench\\";
  ForceDirectories(work);
  for (const char* f : files) {
    if (!CopyFile(source + f, work + f, false)) {
      std::printf("cannot copy %s%s\n", source.c_str(), f);
      return 1;
    }
  }

  TIndexHeader header;
  const std::string kjv = work + "kjv.ont";
  const double build = BestMilliseconds(10, [&] { BuildModuleIndex(kjv, header); });
  std::printf("index build, kjv.ont (%u bytes):           %8.2f ms (target < 20)\n", header.ModuleSize, build);
  // What every start pays per module: the header and the whole line table
  // checked against the module, with a sample of its line starts.
  bool stale = true;
  const double check = BestMilliseconds(20, [&] { stale = IndexIsStale(kjv); });
  std::printf("index check, kjv.ont (header and table):    %8.2f ms (target < 2)%s\n", check, stale ? " STALE" : "");

  core::lang::EnsureCoreLang();
  InitGlobals(work);
  TVolumeManagerHooks& hooks = VolumeManagerHooks();
  hooks.ProcessMessages = [] {};
  hooks.SetStatus = [](const std::string&) {};
  { TVolumeManager first; } // brings every index up to date
  int modules = 0;
  const double startup = BestMilliseconds(20, [&] {
    TVolumeManager manager;
    modules = manager.ModuleCount();
  });
  std::printf("volume manager start-up, %d current indexes:  %8.2f ms (target < 5)\n", modules, startup);

  size_t bytes = 0;
  const double kjvRead = BestMilliseconds(10, [&] {
    TVolume volume(kjv, mkWholeBible);
    for (int v = 1; v <= BibleVerses; ++v) bytes += volume.GetVerse(v, false, false, false).size();
  });
  std::printf("all verses in order, kjv.ont (8-bit):       %8.2f ms (target < 50)\n", kjvRead);
  const double kjvsRead = BestMilliseconds(10, [&] {
    TVolume volume(work + "kjvs.ont", mkWholeBible);
    for (int v = 1; v <= BibleVerses; ++v) bytes += volume.GetVerse(v, false, true, false).size();
  });
  std::printf("all verses in order, kjvs.ont (UTF-8):      %8.2f ms\n", kjvsRead);
  const double rvRead = BestMilliseconds(10, [&] {
    TVolume volume(work + "rv1909.nt", mkNewTestament);
    for (int v = 1; v <= BibleVerses; ++v) bytes += volume.GetVerseW(v, false).size();
  });
  std::printf("all verses in order, rv1909.nt (UTF-16):    %8.2f ms\n", rvRead);
  const double filtered = BestMilliseconds(10, [&] {
    TVolume volume(kjv, mkWholeBible);
    for (int v = 1; v <= BibleVerses; ++v) bytes += volume.GetVerse(v, true, true, false).size();
  });
  std::printf("all verses, kjv.ont as UTF-8 page text:     %8.2f ms\n", filtered);
  std::printf("(%zu bytes read)\n", bytes);

  FinalizeGlobals();
  for (const char* f : files) {
    DeleteFile(work + f);
    DeleteFile(work + f + ".idx");
  }
  DeleteFile(work + "config.ini");
  RemoveDir(work);
  return 0;
}
