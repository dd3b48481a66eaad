// What a control needs to take part in dragging (Drag.h has the drag
// objects and the manager): the modes, the states a target is told about,
// the drag message and the events.
#pragma once

#include <functional>

#include "platform/gui/Properties.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Types.h"

class TControl;
class TDragObject;

// dmAutomatic: a left press on the control arms a drag that starts once the
// mouse moves past the drag threshold.
enum TDragMode { dmManual, dmAutomatic };
// Only dkDrag is acted on: docking is the command bars' own.
enum TDragKind { dkDrag, dkDock };
extern const TEnumInfo DragModeInfo;
extern const TEnumInfo DragKindInfo;
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// CM_DRAG: WParam one of these, LParam a TDragRec*. Enter and move answer
// non-zero when the target accepts; find target answers the TControl* that
// takes the drag at Pos (a window control: its child there, or itself).
enum TDragMessage { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop, dmDragCancel, dmFindTarget };
struct TDragRec {
  TPoint Pos;             // screen co-ordinates
  TDragObject* Source;    // the drag object
  TControl* Target;       // the control the message is for
};

// Source is the drag object, or the dragged control itself when the drag
// runs with the control's own drag object (no OnStartDrag object).
using TDragOverEvent =
    std::function<void(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int x, int y)>;
using TStartDragEvent = std::function<void(TObject* sender, TDragObject*& dragObject)>;
// Target: the control that took the drop, or null (cancelled or refused).
using TEndDragEvent = std::function<void(TObject* sender, TObject* target, int x, int y)>;
