// Record types shared across the engine: book records of the versification
// and verse references carrying search-hit spans.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TBookName {
  std::string Name;
};

// Alias columns of TBookInfo::Names: column 0 stays empty, so a name style
// of 0 selects no name.
enum : int {
  bnNone = 0,
  bnLong = 1,
  bnShort = 2,
  bnShortest = 3,
  BookNameColumns = 4,
};

struct TBookInfo {
  std::string DisplayName; // the alias column the language file chooses
  uint8_t ChapterCount = 0;
  uint8_t Testament = 0;        // 0 Old, 1 New
  std::vector<TBookName> Names; // BookNameColumns entries once start-up has run
};

// One verse with the spans a search found in its text: 0-based character
// offsets, each end just after its span; one entry per span in both arrays.
struct TVsRef {
  int16_t Verse = 0;
  std::vector<int32_t> HitStarts;
  std::vector<int32_t> HitEnds;
};

using TVsRefArray = std::vector<TVsRef>;
