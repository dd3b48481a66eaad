// Module kinds: which lines of a module file hold which verses.
#include "core/modules/ModuleKind.h"

#include "core/settings/Versification.h"
#include "platform/rtl/Files.h"

// Derives a module's kind from its file extension, and from the kind the verse range and the line
// on which a verse stands.
bool ModuleKindOfFile(const std::string& fileName, ModuleKind& kind) {
  // An unknown extension leaves kind as it was, so callers must test the result before using it.
  const std::string ext = ExtractFileExt(fileName);
  if (ext == ".ot") kind = mkOldTestament;
  else if (ext == ".nt") kind = mkNewTestament;
  else if (ext == ".ont") kind = mkWholeBible;
  else return false;
  return true;
}

int ModuleVerseLines(ModuleKind kind) {
  switch (kind) {
  case mkOldTestament: return OldTestamentVerses;
  case mkNewTestament: return BibleVerses - OldTestamentVerses;
  default: return BibleVerses;
  }
}

int ModuleFirstVerse(ModuleKind kind) { return kind == mkNewTestament ? OldTestamentVerses + 1 : 1; }

int ModuleLastVerse(ModuleKind kind) { return kind == mkOldTestament ? OldTestamentVerses : BibleVerses; }

int ModuleLineOfVerse(ModuleKind kind, int verse) {
  if (verse < ModuleFirstVerse(kind) || verse > ModuleLastVerse(kind)) return 0;
  return kind == mkNewTestament ? verse - OldTestamentVerses : verse;
}
