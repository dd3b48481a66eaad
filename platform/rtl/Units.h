// The program's unit initialisation and finalisation order. Each subsystem
// adds its units (RegisterUnits of its library) to one registry; WinMain runs
// them in level order and finalises the ones that ran in reverse order, also
// when a later unit fails to start.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Levels follow the program's dependency order; lower runs first.
enum TUnitLevel : int {
  ulCrashReport = 100,  // must see every later failure
  ulLocalization = 200, // form localisation core, string helper tables
  ulGlobals = 300,      // settings, language, versification, book names
  ulRegex = 400,
  ulDatabase = 500,     // cipher, format and collation tables, engine lists
  ulVectors = 600,
  ulNotesStore = 700,   // opens the user database
  ulEngine = 800,       // utilities, page builder, modules
  ulThemes = 900,
  ulUserInterface = 1000,
};

struct TUnit {
  std::string Name;
  int Level = 0;
  std::function<void()> Initialize; // may be empty
  std::function<void()> Finalize;   // may be empty
};

class TUnitRegistry {
public:
  void Add(TUnit unit);
  // Runs every unit's Initialize in level order (registration order within a
  // level). If one throws, the units already started are finalised in reverse
  // and the exception is passed on.
  void InitializeAll();
  // Finalises the started units in reverse order; exceptions from a Finalize
  // are swallowed so that every unit gets its turn. Safe to call twice.
  void FinalizeAll();
  const std::vector<std::string>& Started() const { return FStarted; }

private:
  std::vector<TUnit> FUnits;
  std::vector<size_t> FStartedIdx;
  std::vector<std::string> FStarted;
};
