// What a module needs of the notes store to show and keep user formatting:
// the runs of one verse and the set of verses that have any. The store
// installs itself here once it is open; until then no verse has formatting.
#pragma once

#include <string>

class TBits;
class TObjectList;

class INotesMarkupSource {
public:
  virtual ~INotesMarkupSource() = default;
  // Appends one TTagData per stored run of the verse.
  virtual void LoadMarkup(const std::string& moduleId, int verse, TObjectList& runs) = 0;
  // Replaces the verse's runs by the list (an empty list removes them).
  virtual int SaveMarkup(const std::string& moduleId, int verse, const TObjectList& runs, int instanceId) = 0;
  // Sets bit v for every verse v of the module that has runs; gives the
  // number of runs.
  virtual int LoadMarkedVerses(const std::string& moduleId, TBits& bits) = 0;
};

// Null while there is no notes store: modules then show no formatting and
// formatting requests are ignored.
extern INotesMarkupSource* NotesMarkupSource;
