// The drag manager: one drag at a time, from a control's BeginDrag to the
// drop, the cancel (Escape, a lost capture) or the source's EndDrag. It has
// no loop of its own: while a drag runs, the application's message pipeline
// hands it the mouse and key messages first (DragRouteMessage). A drag
// object is freed by the manager once, when its drag ends, whatever the
// target.
#pragma once

#include "platform/gui/Controls.h"
#include "platform/gui/DragTypes.h"

class TDragObject : public TObject {
public:
  TDragObject();
  ~TDragObject() override;
  TDragObject(const TDragObject&) = delete;
  TDragObject& operator=(const TDragObject&) = delete;
  LEXARO_CLASS_NAME(TDragObject)

  // The cursor over a target that accepts (accepted) or refuses the drag,
  // at a client point of the target.
  virtual TCursor GetDragCursor(bool accepted, int x, int y);
  // The drag ended; target is the control that took the drop or null. The
  // manager frees the object right after.
  virtual void Finished(TObject* target, int x, int y, bool accepted);

  // The control under the mouse now (null over no control of ours), the
  // mouse position on the screen and in that control's client area.
  TControl* DragTarget() const { return FDragTarget; }
  TPoint DragPos() const { return FDragPos; }
  TPoint DragTargetPos() const { return FDragTargetPos; }
  bool Cancelling() const { return FCancelling; }
  bool Dropped() const { return FDropped; }

  // Drag objects alive in the process (for leak checks).
  static long Live();

private:
  friend class TDragManager;
  TControl* FDragTarget = nullptr;
  TPoint FDragPos{};
  TPoint FDragTargetPos{};
  bool FCancelling = false;
  bool FDropped = false;
};

// The drag object of a control: its cursor is the control's DragCursor.
class TDragControlObject : public TDragObject {
public:
  explicit TDragControlObject(TControl* control) : FControl(control) {}
  LEXARO_CLASS_NAME(TDragControlObject)
  TControl* Control() const { return FControl; }
  TCursor GetDragCursor(bool accepted, int x, int y) override;

private:
  TControl* FControl;
};

// The drag under way (armed or started), or none.
bool DragPending();
bool DragActive();
TControl* DragSourceControl();
TDragObject* CurrentDragObject();
// The cursor the manager set at the last move (crNone when no drag runs).
TCursor CurrentDragCursor();

// The pipeline offers each message here first while a drag is armed or
// running; true: the drag took it.
bool DragRouteMessage(MSG& msg);
// A control is going: a drag it is the source of ends without its events;
// as the target it is forgotten.
void DragControlDestroyed(TControl* control);

// The drag cursors (crDrag, crMultiDrag): an arrow with a sheet, or with
// two sheets; made once, kept for the process.
HCURSOR DragCursorHandle(bool multi);
