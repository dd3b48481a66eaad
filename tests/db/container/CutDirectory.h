// Cutting a container where one of its directory pages begins, as a copy
// that stopped there: the damage the repair's salvage path is made for.
#pragma once

#include <cstdint>
#include <string>

#include "db/container/ESingleFileStore.h"
#include "tests/TestSupport.h"

namespace containertest {

struct TDirectoryCut {
  int32_t Page = -1; // the directory page the file now stops at; -1 when it has too few to cut
  std::string Kept;  // the bytes left in the file
};

// `index` counts the directory's pages from its first; a negative one from
// its last. The cut needs a directory of two pages at least.
inline TDirectoryCut CutWhereDirectoryPageBegins(const std::string& file, int index) {
  TDirectoryCut cut;
  {
    TESingleFileStore store(file, 0x40, false);
    const auto& pages = store.Directory().DirPages();
    const int count = int(pages.size());
    const int at = index < 0 ? count + index : index;
    if (count < 2 || at < 0 || at >= count)
      return cut;
    cut.Page = pages[size_t(at)];
  }
  // A page's offset: the 280-byte part header, then whole pages.
  cut.Kept = testsupport::ReadFileBytes(file).substr(0, size_t(280 + int64_t(cut.Page) * 4096));
  testsupport::WriteFileBytes(file, cut.Kept);
  return cut;
}

} // namespace containertest
