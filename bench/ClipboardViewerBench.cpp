// The clipboard viewer's work on a copy, on the main thread while the user
// waits: finding the references in the copied text (100 KB of prose, the
// default size looked at, with one reference; the same with a reference in
// every line) and building the page of twenty references from the King
// James module.
#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "core/lang/CoreLang.h"
#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "core/settings/Globals.h"
#include "platform/rtl/Files.h"
#include "ui/clipboard/ClipboardReferences.h"

using bench::BestMilliseconds;

int main() {
  const std::string work = GetTempDir() + "lexaro-clipboard-bench\\";
  ForceDirectories(work);
  core::lang::EnsureCoreLang();
  InitGlobals(work);

  const std::string line = "And he said unto them, Go ye into all the world, and preach the gospel to every creature.\r\n";
  std::string prose;
  while (prose.size() < 100 * 1024) prose += line;
  std::string one = prose;
  one.replace(one.size() / 2, 13, " Isaiah 40:31 ");
  std::string many;
  for (int i = 1; many.size() < 100 * 1024; ++i) many += "See John 3:" + std::to_string(i % 36 + 1) + " and Ps 23. " + line;
  TClipboardReferences refs;
  int found = 0;
  double ms = BestMilliseconds(10, [&] { found = refs.Find(one); });
  std::printf("find, 100 KB of prose, one reference:        %8.2f ms (%d match)\n", ms, found);
  ms = BestMilliseconds(5, [&] { found = refs.Find(many); });
  std::printf("find, 100 KB with a reference in every line: %8.2f ms (%d matches, %d references)\n", ms, found,
              refs.Count());

  const std::string kjv = bench::ModuleFolder() + "kjv.ont";
  if (!CopyFile(kjv, work + "kjv.ont", false)) {
    std::printf("no kjv.ont at %s: page not measured\n", kjv.c_str());
    return 0;
  }
  TIndexHeader header;
  BuildModuleIndex(work + "kjv.ont", header);
  TVolume module(work + "kjv.ont", mkWholeBible);
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "Ps " + std::to_string(i) + ":1-3; ";
  refs.Find(twenty);
  std::string page;
  ms = BestMilliseconds(10, [&] { page = refs.BuildHtml(module, true, "Copy"); });
  std::printf("page of %d references (60 verses):           %8.2f ms (%zu bytes)\n", refs.Count(), ms, page.size());
  return 0;
}
