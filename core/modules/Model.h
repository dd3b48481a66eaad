// Small model types shared by the pages and the views: verse-list rows,
// dragged verses and the row positions of a page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/modules/TagData.h"
#include "core/settings/Types.h"
#include "platform/rtl/Object.h"

class TStrings;
class TVolume;

// One row of a verse list; Last 0 means a single verse.
class TVLEntry : public TObject {
public:
  LEXARO_CLASS_NAME(TVLEntry)
  TVLEntry() = default;
  TVLEntry(TVolume* volume, int16_t first, int16_t last) : Volume(volume), First(first), Last(last) {}
  TVolume* Volume = nullptr; // not owned
  int16_t First = 0;
  int16_t Last = 0;
};

// One dragged verse or search hit.
class TDisplayInfo : public TObject {
public:
  LEXARO_CLASS_NAME(TDisplayInfo)
  TDisplayInfo() = default;
  TDisplayInfo(TVolume* volume, TVsRef ref) : Volume(volume), Ref(std::move(ref)) {}
  TVolume* Volume = nullptr; // not owned
  TVsRef Ref;
};

// The verses a drag carries between the Bible tree, the search list and the
// verse-list pane. It owns its items; when the drag finishes, whatever the
// target, Finished frees the items and the object itself.
class TDraggedVerses : public TObject {
public:
  LEXARO_CLASS_NAME(TDraggedVerses)
  TDraggedVerses() = default;
  ~TDraggedVerses() override;
  TDraggedVerses(const TDraggedVerses&) = delete;
  TDraggedVerses& operator=(const TDraggedVerses&) = delete;

  std::vector<TDisplayInfo*> Items;
  // Ends the drag: frees every item and then this object (allocated with new).
  virtual void Finished(TObject* target, int x, int y, bool accepted);

private:
  void FreeItems();
};

// Where each verse row of a page starts in the page's text. Each entry is the
// text length of the page up to the end of a row (line breaks counted as 2).
class TLineCounter {
public:
  void Clear() { FEntries.clear(); }
  // Appends the sum over the lines of (length + 2).
  void AddLines(const TStrings& lines);
  void AddLines(const std::vector<std::string>& lines);
  // The first row whose entry is greater than position; Count() when none.
  int LineOfPos(int position) const;
  // Entry n-1 plus 1 for 1 <= n <= Count(); 0 otherwise.
  int LineStart(int row) const;
  int Count() const { return static_cast<int>(FEntries.size()); }
  int32_t Entry(int i) const { return FEntries[i]; }

private:
  std::vector<int32_t> FEntries;
};
