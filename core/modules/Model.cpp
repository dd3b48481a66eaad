// Dragged verses and the page row counter.
#include "core/modules/Model.h"

#include <algorithm>

#include "platform/rtl/StringList.h"

// Frees a drag's verses along with the drag, and maps text positions to page rows through stored
// text lengths.
TDraggedVerses::~TDraggedVerses() { FreeItems(); }

void TDraggedVerses::FreeItems() {
  for (TDisplayInfo* item : Items) delete item;
  // Emptied so that the destructor, run by the delete in Finished, finds nothing to free twice.
  Items.clear();
}

void TDraggedVerses::Finished(TObject* target, int x, int y, bool accepted) {
  FreeItems();
  delete this;
}

void TLineCounter::AddLines(const TStrings& lines) {
  // The sum restarts at zero on each call, so lines must hold the whole page so far.
  int64_t sum = 0;
  for (int i = 0; i < lines.Count(); ++i) sum += int64_t(lines.Strings(i).size()) + 2;
  FEntries.push_back(int32_t(sum));
}

void TLineCounter::AddLines(const std::vector<std::string>& lines) {
  int64_t sum = 0;
  for (const std::string& line : lines) sum += int64_t(line.size()) + 2;
  FEntries.push_back(int32_t(sum));
}

int TLineCounter::LineOfPos(int position) const {
  // Entries 9 and 20 put position 8 in row 0 and position 9 in row 1.
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i] > position) return int(i);
  return Count();
}

int TLineCounter::LineStart(int row) const {
  if (row < 1 || row > Count()) return 0;
  return FEntries[size_t(row - 1)] + 1;
}
