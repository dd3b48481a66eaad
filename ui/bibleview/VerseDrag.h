// The verses a drag carries to the Bible views and verse lists. A pane that
// drags verses without a drag object of the layer's own is handed to the
// targets as the dragged control itself, so it registers here how its
// verses under way are found.
#pragma once

#include <functional>

class TDraggedVerses;
class TObject;

// The verses of a drag whose source is given to a target: a dragged-verses
// object itself, or the verses a registered control is dragging; null for
// anything else.
TDraggedVerses* DraggedVersesOf(TObject* source);
void RegisterVerseDragSource(const TObject* control, std::function<TDraggedVerses*()> verses);
void UnregisterVerseDragSource(const TObject* control);
