// Corrected verse texts from a saved update answer ("autoupd.dat"): read per
// module, shown as a page of old and new texts, and applied through the
// module's own correcting operation, which rewrites the file and rebuilds
// its index.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TVolume;

struct TCorrectionEntry {
  int Verse = 0;
  std::string Text; // UTF-8, with the module's own markup
};

struct TModuleCorrections {
  TVolume* Module = nullptr;
  std::vector<TCorrectionEntry> Entries; // in the order of the keys
  std::string Patch;                     // empty when the section has none
};

// The installed module with this id, or null (the volume manager's, unless
// a test gives its own).
using TFindVolume = std::function<TVolume*(const std::string& id)>;
TFindVolume InstalledVolumes();

// The "text.<module id>" sections of the answer file, in file order.
// Sections of modules that are not installed are skipped. A section with an
// entry that is not a verse the module holds (not a whole decimal number,
// outside the module) is not trusted at all: it is left out and counted in
// refused, so a damaged or hostile answer changes nothing of that module.
std::vector<TModuleCorrections> ReadCorrections(const std::string& answerFile, const TFindVolume& findVolume,
                                                int& refused);

// The page listing the corrections: per module a heading, then per verse its
// reference, the current text (with the user's formatting) and the new one.
std::string BuildCorrectionsPage(const std::vector<TModuleCorrections>& corrections);

// Display mode (apply false): the number of modules listed, and the page in
// page when asked. Apply mode: the number of modules whose correction failed
// or was refused; the others are corrected.
int ProcessCorrections(bool apply, const std::string& answerFile, const TFindVolume& findVolume,
                       std::string* page = nullptr);
