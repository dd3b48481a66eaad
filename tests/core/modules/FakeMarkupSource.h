// A notes store stand-in for module formatting: runs per module and verse in
// memory, with call counts.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/modules/NotesMarkup.h"
#include "core/modules/TagData.h"
#include "platform/rtl/Lists.h"

namespace testmodules {

class TFakeMarkupSource : public INotesMarkupSource {
public:
  struct TRun {
    std::string Value;
    int Start, End;
    uint8_t Type;
  };
  // Keyed by module id and verse. Tests can fill it directly or read back what was saved.
  std::map<std::pair<std::string, int>, std::vector<TRun>> Rows;
  int LoadMarkupCalls = 0;
  int LoadMarkedCalls = 0;

  // The call is counted even when there is no row, and runs is then left as it came. Each run is
  // handed over as a new object to which the fake keeps no pointer.
  void LoadMarkup(const std::string& moduleId, int verse, TObjectList& runs) override {
    ++LoadMarkupCalls;
    auto it = Rows.find({moduleId, verse});
    if (it == Rows.end()) return;
    for (const TRun& r : it->second) runs.Add(new TTagData(r.Value, r.Start, r.End, r.Type));
  }
  int SaveMarkup(const std::string& moduleId, int verse, const TObjectList& runs, int) override {
    std::vector<TRun> rows;
    for (int i = 0; i < runs.Count(); ++i) {
      const auto* t = static_cast<const TTagData*>(runs[i]);
      rows.push_back({t->Value, t->Pos1, t->Pos2, t->Type});
    }
    // Read before the map changes, because the result tells whether a row existed: 0 if it did, 1
    // if not. Saving an empty list erases the row.
    const bool had = Rows.count({moduleId, verse}) > 0;
    if (rows.empty()) Rows.erase({moduleId, verse});
    else Rows[{moduleId, verse}] = rows;
    return had ? 0 : 1;
  }
  // Returns the number of runs, not verses: two verses with 2 and 1 runs set two bits and give 3.
  // Bits already set are not cleared.
  int LoadMarkedVerses(const std::string& moduleId, TBits& bits) override {
    ++LoadMarkedCalls;
    int n = 0;
    for (const auto& row : Rows)
      if (row.first.first == moduleId) {
        bits.SetBits(row.first.second, true);
        n += int(row.second.size());
      }
    return n;
  }
};

// Installs a source for the lifetime of the object.
class TMarkupSourceScope {
public:
  // The previous source is saved before the global is overwritten, so nested scopes unwind
  // correctly. The source is not owned and must outlive the scope.
  explicit TMarkupSourceScope(INotesMarkupSource* source) : FPrevious(NotesMarkupSource) { NotesMarkupSource = source; }
  ~TMarkupSourceScope() { NotesMarkupSource = FPrevious; }

private:
  INotesMarkupSource* FPrevious;
};

} // namespace testmodules
