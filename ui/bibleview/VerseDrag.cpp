/*
 * Finds the verses behind a drag source: a TDraggedVerses is returned as it is, and anything else
 * is looked up by address in a table of callbacks, so a control has to unregister before it is
 * destroyed.
 */
#include "ui/bibleview/VerseDrag.h"

#include <map>

#include "core/modules/Model.h"

namespace {
std::map<const TObject*, std::function<TDraggedVerses*()>>& Sources() {
  static std::map<const TObject*, std::function<TDraggedVerses*()>> sources;
  return sources;
}
} // namespace

TDraggedVerses* DraggedVersesOf(TObject* source) {
  if (!source) return nullptr;
  if (auto* verses = dynamic_cast<TDraggedVerses*>(source)) return verses;
  const auto at = Sources().find(source);
  return at != Sources().end() && at->second ? at->second() : nullptr;
}

void RegisterVerseDragSource(const TObject* control, std::function<TDraggedVerses*()> verses) {
  Sources()[control] = std::move(verses);
}

void UnregisterVerseDragSource(const TObject* control) { Sources().erase(control); }
