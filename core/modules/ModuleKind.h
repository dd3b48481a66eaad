// Module kinds by file extension and the verse lines each kind holds.
#pragma once

#include <cstdint>
#include <string>

// ".ot", ".nt" and ".ont", matched exactly in lower case.
enum ModuleKind : uint8_t {
  mkOldTestament = 0, // verse v on line v, v = 1..23145
  mkNewTestament = 1, // verse v on line v - 23145, v = 23146..31102
  mkWholeBible = 2,   // verse v on line v
};

// The kind of a module file name by its extension; false for any other
// extension, also for another letter case of these three.
bool ModuleKindOfFile(const std::string& fileName, ModuleKind& kind);

// Lines holding verses: 23145, 7957 or 31102.
int ModuleVerseLines(ModuleKind kind);
// First and last verse index a module of the kind holds.
int ModuleFirstVerse(ModuleKind kind);
int ModuleLastVerse(ModuleKind kind);
// The line (from 1) of verse v in a module of the kind; 0 when the kind does
// not hold v.
int ModuleLineOfVerse(ModuleKind kind, int verse);
