// The drag manager and the drag members of TControl.
#include "platform/gui/Drag.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/UtilityWindow.h"

const TEnumInfo DragModeInfo{"TDragMode", {"dmManual", "dmAutomatic"}};
const TEnumInfo DragKindInfo{"TDragKind", {"dkDrag", "dkDock"}};

namespace {

std::atomic<long> DragObjectsAlive{0};

} // namespace

// ---- TDragObject ---------------------------------------------------------------

TDragObject::TDragObject() { ++DragObjectsAlive; }
TDragObject::~TDragObject() { --DragObjectsAlive; }
long TDragObject::Live() { return DragObjectsAlive; }

TCursor TDragObject::GetDragCursor(bool accepted, int, int) { return accepted ? crDrag : crNoDrop; }

void TDragObject::Finished(TObject*, int, int, bool) {}

TCursor TDragControlObject::GetDragCursor(bool accepted, int x, int y) {
  if (accepted && FControl) return FControl->DragCursor();
  return TDragObject::GetDragCursor(accepted, x, y);
}

// ---- The manager -------------------------------------------------------------------

class TDragManager {
public:
  // One drag at a time; main thread only.
  struct TSession {
    TControl* Source = nullptr;
    bool Started = false;  // past the threshold: events fire, the manager holds the mouse
    TPoint StartPos{};
    int Threshold = 0;
    TDragObject* Object = nullptr;
    bool OwnObject = false; // made by the manager: events see the control as source
    TControl* Target = nullptr;
    bool Accepted = false;
    bool Ending = false;
    TCursor Cursor = crNone;
  };
  static TSession* Session;
  // A window of the manager's own holds the mouse while a drag runs: every
  // mouse message comes to the pipeline for it, and losing the capture to
  // anyone cancels the drag. One per thread, shared by its drags.
  static HWND CaptureWindow() {
    return UtilityWindows::Shared("drag", [](TMessage& m) {
             if (m.Msg == WM_CAPTURECHANGED && Session && Session->Started && !Session->Ending &&
                 reinterpret_cast<HWND>(m.LParam) != CaptureWindow())
               Done(false);
           })
        .Handle();
  }

  static void Arm(TControl* source, bool immediate, int threshold);
  static void Start();
  static void MoveTo(TPoint pos);
  static void Done(bool drop);
  static void ForgetPending() {
    delete Session;
    Session = nullptr;
  }
  static bool Route(MSG& msg);
  static void Destroyed(TControl* control);
  static LRESULT Send(TControl* target, TDragMessage kind, TPoint pos);
  static TControl* FindTarget(TPoint pos);
  static TObject* EventSource(TDragObject* object);
  static void StartDrag(TControl* c, TDragObject*& o) { c->DoStartDrag(o); }
  static void EndDrag(TControl* c, TObject* target, int x, int y) { c->DoEndDrag(target, x, y); }
};

TDragManager::TSession* TDragManager::Session = nullptr;

void TDragManager::Arm(TControl* source, bool immediate, int threshold) {
  // A drag only armed gives way to a new one; a running drag does not.
  if (Session && !Session->Started) ForgetPending();
  if (Session) return;
  Session = new TSession;
  Session->Source = source;
  Session->StartPos = Mouse->CursorPos();
  Session->Threshold = threshold < 0 ? Mouse->DragThreshold() : threshold;
  if (immediate) Start();
}

void TDragManager::Start() {
  TSession& s = *Session;
  s.Started = true;
  // A hint left standing would cover what the drag passes over.
  if (Application) Application->CancelHint();
  // The press that began the drag is no click any more.
  s.Source->SetControlState(s.Source->ControlState() & ~(csLButtonDown | csClicked));
  TControlWatch sourceAlive(s.Source);
  TDragObject* object = nullptr;
  try {
    StartDrag(s.Source, object);
  } catch (...) {
    // No drag: the next press may start one.
    delete object;
    if (Session && !Session->Object) ForgetPending();
    throw;
  }
  if (!Session || !sourceAlive.Alive()) {
    // The handler ended the drag or freed its control.
    delete object;
    if (Session && !sourceAlive.Alive()) ForgetPending();
    return;
  }
  if (!object) {
    object = new TDragControlObject(s.Source);
    s.OwnObject = true;
  }
  s.Object = object;
  SetCapture(CaptureWindow());
  MoveTo(Mouse->CursorPos());
}

TControl* TDragManager::FindTarget(TPoint pos) {
  HWND wnd = WindowFromPoint(POINT{pos.X, pos.Y});
  TWinControl* w = nullptr;
  for (; wnd && !(w = FindControl(wnd)); wnd = GetParent(wnd)) {
  }
  if (!w) return nullptr;
  TDragRec rec{pos, Session->Object, w};
  auto* found = reinterpret_cast<TControl*>(w->Perform(CM_DRAG, dmFindTarget, reinterpret_cast<LPARAM>(&rec)));
  if (!found) found = w;
  return found->Enabled() ? found : nullptr;
}

TObject* TDragManager::EventSource(TDragObject* object) {
  if (Session && Session->Object == object && Session->OwnObject) return Session->Source;
  return object;
}

LRESULT TDragManager::Send(TControl* target, TDragMessage kind, TPoint pos) {
  TDragObject* object = Session->Object;
  object->FDragTarget = target;
  object->FDragPos = pos;
  object->FDragTargetPos = target->ScreenToClient(pos);
  TDragRec rec{pos, object, target};
  return target->Perform(CM_DRAG, kind, reinterpret_cast<LPARAM>(&rec));
}

void TDragManager::MoveTo(TPoint pos) {
  TSession& s = *Session;
  TControl* target = FindTarget(pos);
  if (!Session) return;
  if (target != s.Target) {
    if (TControl* old = s.Target) {
      s.Target = nullptr;
      s.Accepted = false;
      Send(old, dmDragLeave, pos);
      if (!Session) return;
    }
    TControlWatch alive(target);
    s.Target = target;
    s.Accepted = target && Send(target, dmDragEnter, pos) != 0;
  } else if (target) {
    s.Accepted = Send(target, dmDragMove, pos) != 0;
  }
  if (!Session) return;
  s.Object->FDragTarget = s.Target;
  s.Object->FDragPos = pos;
  TPoint client = s.Target ? s.Target->ScreenToClient(pos) : pos;
  s.Object->FDragTargetPos = client;
  s.Cursor = s.Object->GetDragCursor(s.Accepted && s.Target, client.X, client.Y);
  ::SetCursor(Screen->Cursors(s.Cursor));
}

void TDragManager::Done(bool drop) {
  if (!Session || Session->Ending) return;
  TSession& s = *Session;
  if (!s.Started) {
    ForgetPending();
    return;
  }
  s.Ending = true;
  TPoint pos = Mouse->CursorPos();
  TControl* target = s.Target;
  bool accepted = drop && target && s.Accepted;
  s.Object->FCancelling = !drop;
  s.Object->FDropped = accepted;
  TPoint client = target ? target->ScreenToClient(pos) : s.Source->ScreenToClient(pos);
  // The target hears that the drag left it before the drop: what it showed
  // while the drag moved over it goes, and the drop works from what the last
  // move decided. An exception in a handler ends the drag all the same (the
  // source still hears the end, the object is freed) and is passed on after.
  std::exception_ptr failure;
  try {
    if (target) {
      TControlWatch alive(target);
      Send(target, dmDragLeave, pos);
      if (!alive.Alive() || s.Target != target) target = nullptr, accepted = false;
    }
    if (target && accepted) {
      Send(target, dmDragDrop, pos);
    } else if (target && !drop) {
      Send(target, dmDragCancel, pos);
    }
  } catch (...) {
    failure = std::current_exception();
    accepted = false;
  }
  s.Target = nullptr;
  if (GetCapture() == CaptureWindow()) ReleaseCapture();
  TObject* endTarget = accepted ? target : nullptr;
  try {
    if (s.Source) EndDrag(s.Source, endTarget, client.X, client.Y);
    s.Object->Finished(endTarget, client.X, client.Y, accepted);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  delete s.Object;
  delete Session;
  Session = nullptr;
  if (failure) std::rethrow_exception(failure);
  // The window under the mouse chooses the cursor again.
  if (HWND under = WindowFromPoint(POINT{pos.X, pos.Y})) {
    LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(pos.X, pos.Y));
    SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(hit, WM_MOUSEMOVE));
  }
}

bool TDragManager::Route(MSG& msg) {
  if (!Session || Session->Ending) return false;
  TSession& s = *Session;
  bool mouse = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST;
  bool key = msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST;
  if (!s.Started) {
    // Armed: the control goes on seeing everything; a release or Escape
    // before the threshold ends the drag quietly.
    if (msg.message == WM_MOUSEMOVE) {
      TPoint p{msg.pt.x, msg.pt.y};
      // The button went up where this pipeline did not see it: no drag.
      if (!(msg.wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) ForgetPending();
      else if (std::abs(p.X - s.StartPos.X) > s.Threshold || std::abs(p.Y - s.StartPos.Y) > s.Threshold) Start();
    } else if (msg.message == WM_LBUTTONUP || (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)) {
      ForgetPending();
    }
    return false;
  }
  if (mouse) {
    if (msg.message == WM_MOUSEMOVE) MoveTo({msg.pt.x, msg.pt.y});
    else if (msg.message == WM_LBUTTONUP) Done(true);
    return true;
  }
  if (key) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      Done(false);
    } else if ((msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) &&
               (msg.wParam == VK_CONTROL || msg.wParam == VK_SHIFT || msg.wParam == VK_MENU)) {
      // The target may answer otherwise with another modifier (copy or move).
      MoveTo(Mouse->CursorPos());
    }
    return true;
  }
  return false;
}

void TDragManager::Destroyed(TControl* control) {
  if (!Session) return;
  TSession& s = *Session;
  if (s.Target == control) s.Target = nullptr, s.Accepted = false;
  if (s.Source != control) return;
  if (!s.Started || s.Ending) {
    if (!s.Started) ForgetPending();
    else s.Source = nullptr;
    return;
  }
  // The source goes: the drag ends as cancelled, without the source's events.
  s.Source = nullptr;
  s.Ending = true;
  if (s.Target) {
    TControl* target = s.Target;
    s.Target = nullptr;
    Send(target, dmDragLeave, Mouse->CursorPos());
    if (Session) Send(target, dmDragCancel, Mouse->CursorPos());
  }
  if (GetCapture() == CaptureWindow()) ReleaseCapture();
  s.Object->FCancelling = true;
  s.Object->Finished(nullptr, 0, 0, false);
  delete s.Object;
  delete Session;
  Session = nullptr;
}

bool DragPending() { return TDragManager::Session && !TDragManager::Session->Started; }
bool DragActive() { return TDragManager::Session && TDragManager::Session->Started; }
TControl* DragSourceControl() { return TDragManager::Session ? TDragManager::Session->Source : nullptr; }
TDragObject* CurrentDragObject() { return TDragManager::Session ? TDragManager::Session->Object : nullptr; }
TCursor CurrentDragCursor() { return DragActive() ? TDragManager::Session->Cursor : crNone; }
bool DragRouteMessage(MSG& msg) { return TDragManager::Route(msg); }
void DragControlDestroyed(TControl* control) { TDragManager::Destroyed(control); }

// ---- TControl's drag members --------------------------------------------------------

void TControl::BeginDrag(bool immediate, int threshold) {
  if (FDragKind != dkDrag) return;
  TDragManager::Arm(this, immediate, threshold);
}

void TControl::EndDrag(bool drop) {
  if (Dragging()) TDragManager::Done(drop);
}

bool TControl::Dragging() const { return TDragManager::Session && TDragManager::Session->Source == this; }

void TControl::DoStartDrag(TDragObject*& dragObject) {
  if (OnStartDrag) OnStartDrag(this, dragObject);
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  accept = static_cast<bool>(OnDragOver);
  if (OnDragOver) OnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, int x, int y) {
  if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}

void TControl::DoDragMsg(TMessage& msg) {
  auto* rec = reinterpret_cast<TDragRec*>(msg.LParam);
  if (!rec) return;
  TPoint p = ScreenToClient(rec->Pos);
  switch (static_cast<TDragMessage>(msg.WParam)) {
  case dmFindTarget: {
    TControl* found = this;
    if (auto* w = dynamic_cast<TWinControl*>(this))
      if (TControl* child = w->ControlAtPos(p, false)) found = child;
    msg.Result = reinterpret_cast<LRESULT>(found);
    break;
  }
  case dmDragEnter:
  case dmDragLeave:
  case dmDragMove: {
    static const TDragState states[] = {dsDragEnter, dsDragLeave, dsDragMove};
    bool accept = false;
    DragOver(TDragManager::EventSource(rec->Source), p.X, p.Y, states[msg.WParam], accept);
    msg.Result = accept ? 1 : 0;
    break;
  }
  case dmDragDrop:
    DragDrop(TDragManager::EventSource(rec->Source), p.X, p.Y);
    break;
  case dmDragCancel:
    DragCanceled();
    break;
  }
}

// ---- Cursors -----------------------------------------------------------------------------

namespace {

// 32 x 32 monochrome: an arrow (hot spot at its tip) with one sheet of
// paper, or two, below it; white with a black outline.
HCURSOR MakeDragCursor(bool multi) {
  constexpr int N = 32;
  auto arrow = [](int x, int y) {
    if (y <= 10) return x >= 0 && x <= y * 7 / 10;
    return y <= 16 && x >= 2 + (y - 11) / 2 && x <= 4 + (y - 11) / 2;
  };
  auto sheet = [multi](int x, int y) {
    bool front = x >= 8 && x <= 19 && y >= 16 && y <= 29;
    bool back = multi && x >= 11 && x <= 22 && y >= 13 && y <= 26;
    return front || back;
  };
  auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < N && y < N && (arrow(x, y) || sheet(x, y)); };
  // Outline: a shape pixel next to the outside, and where the front sheet's
  // edge crosses the back one.
  auto edge = [&](int x, int y) {
    if (!inside(x, y)) return false;
    if (!inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1)) return true;
    bool frontEdge = (x == 8 || x == 19) && y >= 16 && y <= 29;
    frontEdge |= (y == 16 || y == 29) && x >= 8 && x <= 19;
    return multi && frontEdge;
  };
  std::vector<BYTE> andMask(N * N / 8, 0xFF), xorMask(N * N / 8, 0x00);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      if (!inside(x, y)) continue;
      BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
      andMask[y * N / 8 + x / 8] &= static_cast<BYTE>(~bit);
      if (!edge(x, y)) xorMask[y * N / 8 + x / 8] |= bit; // white inside, black outline
    }
  return CreateCursor(GetModuleHandleW(nullptr), 0, 0, N, N, andMask.data(), xorMask.data());
}

} // namespace

HCURSOR DragCursorHandle(bool multi) {
  static HCURSOR single = MakeDragCursor(false);
  static HCURSOR several = MakeDragCursor(true);
  return multi ? several : single;
}
