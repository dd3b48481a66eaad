// The drag manager, driven by the real mouse and keyboard (SendInput) on
// shown forms, and, for the leak count, by the cursor and posted messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Drag.h"
#include "platform/gui/Forms.h"
#include "tests/GuiTesting.h"
#include "tests/platform/gui/DragInput.h"
#include "tests/platform/gui/StageForm.h"

namespace {

class TPad : public TCustomControl {
public:
  explicit TPad(TComponent* owner) : TCustomControl(owner) {}
};

// What the controls heard, in order, as short words.
struct TDragLog {
  std::vector<std::string> Lines;
  void Add(const std::string& s) { Lines.push_back(s); }
  std::string Joined() const {
    std::string r;
    for (const std::string& s : Lines) r += (r.empty() ? "" : " ") + s;
    return r;
  }
};

// A drag object of the program's own: counts how often it is freed.
class TCountedDragObject : public TDragObject {
public:
  explicit TCountedDragObject(int& freed) : FFreed(freed) {}
  ~TCountedDragObject() override { ++FFreed; }

private:
  int& FFreed;
};

// Moves the real mouse and lets the pipeline see the move.
void MoveTo(TPoint p) {
  SendMouse(MOUSEEVENTF_MOVE, p);
  PumpUntil([&] {
    POINT now{};
    GetCursorPos(&now);
    return now.x == p.X && now.y == p.Y;
  }, 500);
  PumpMessages();
}

TPoint Centre(TControl* c) { return c->ClientToScreen({c->Width() / 2, c->Height() / 2}); }
TPoint Shifted(TPoint p, int dx, int dy) { return {p.X + dx, p.Y + dy}; }

class DragDrop : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Form->SetBounds(60, 60, 300, 200);
    Other = new TForm(nullptr);
    Other->SetBounds(420, 60, 300, 200);
    Source = Pad(Form, 10, 10, "source");
    Near = Pad(Form, 150, 10, "near");
    Far = Pad(Other, 40, 40, "far");
    Source->SetDragMode(dmAutomatic);
    Form->Show();
    Other->Show();
    SetForegroundWindow(Form->Handle());
    PumpMessages();
  }
  void TearDown() override {
    if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) SendMouse(MOUSEEVENTF_LEFTUP);
    PumpMessages();
    delete Other;
    TGuiTest::TearDown();
  }
  TPad* Pad(TForm* form, int x, int y, const std::string& name) {
    auto* p = new TPad(form);
    p->SetParent(form);
    p->SetBounds(x, y, 100, 80);
    p->OnDragOver = [this, name](TObject*, TObject* source, int, int, TDragState state, bool& accept) {
      static const char* words[] = {"enter", "leave", "move"};
      if (state != dsDragMove || Log.Lines.empty() || Log.Lines.back() != name + ".move") Log.Add(name + "." + words[state]);
      LastSource = source;
      accept = name != "source";
    };
    p->OnDragDrop = [this, name](TObject*, TObject* source, int x, int y) {
      Log.Add(name + ".drop");
      LastSource = source;
      DropPoint = {x, y};
    };
    p->OnEndDrag = [this, name](TObject*, TObject* target, int, int) {
      TControl* t = dynamic_cast<TControl*>(target);
      Log.Add(name + ".end(" + (t ? t->Name() : std::string("none")) + ")");
    };
    p->SetName(name);
    return p;
  }
  // Presses on the source and moves past the threshold: the drag starts.
  void StartDragFromSource() {
    MoveTo(Centre(Source));
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(PumpUntil([] { return DragPending(); })) << "the press arms the drag";
    MoveTo(Shifted(Centre(Source), 2, 2));
    EXPECT_TRUE(DragPending()) << "within the threshold nothing starts";
    MoveTo(Shifted(Centre(Source), 12, 0));
    ASSERT_TRUE(DragActive());
    // The move that starts the drag enters the source; a move over it is
    // made here too, not left to one the system may add after the start,
    // which a loaded machine delivered only once the mouse was elsewhere.
    MoveTo(Shifted(Centre(Source), 13, 0));
  }
  TForm* Other = nullptr;
  TPad *Source = nullptr, *Near = nullptr, *Far = nullptr;
  TDragLog Log;
  TObject* LastSource = nullptr;
  TPoint DropPoint{};
};

TEST_F(DragDrop, WithinOneFormTheTargetHearsEnterMoveLeaveDropAndTheSourceTheEnd) {
  TInputLock lock;
  long live = TDragObject::Live();
  StartDragFromSource();
  EXPECT_EQ(TDragObject::Live(), live + 1) << "the control's own drag object";
  EXPECT_EQ(CurrentDragCursor(), crNoDrop) << "the source refuses itself";
  MoveTo(Centre(Near));
  MoveTo(Shifted(Centre(Near), 5, 5));
  EXPECT_EQ(CurrentDragCursor(), crDrag);
  EXPECT_EQ(GetCursor(), Screen->Cursors(crDrag));
  EXPECT_EQ(LastSource, Source) << "without a drag object of its own, the events see the control";
  SendMouse(MOUSEEVENTF_LEFTUP);
  ASSERT_TRUE(PumpUntil([] { return !DragActive(); }));
  // The source's own enter and leave come first: it is under the mouse when
  // the drag starts.
  EXPECT_EQ(Log.Joined(), "source.enter source.move source.leave near.enter near.move near.leave near.drop source.end(near)");
  EXPECT_EQ(DropPoint, Near->ScreenToClient(Shifted(Centre(Near), 5, 5)));
  EXPECT_EQ(TDragObject::Live(), live);
}

TEST_F(DragDrop, BetweenTwoFormsTheProgramsDragObjectIsFreedOnce) {
  TInputLock lock;
  int freed = 0;
  TDragObject* made = nullptr;
  Source->OnStartDrag = [&](TObject*, TDragObject*& object) { object = made = new TCountedDragObject(freed); };
  StartDragFromSource();
  ASSERT_EQ(CurrentDragObject(), made);
  MoveTo(Centre(Far));
  MoveTo(Shifted(Centre(Far), 3, 0));
  EXPECT_EQ(LastSource, made) << "the program's drag object is the source the target sees";
  EXPECT_EQ(made->DragTarget(), Far);
  SendMouse(MOUSEEVENTF_LEFTUP);
  ASSERT_TRUE(PumpUntil([] { return !DragActive(); }));
  EXPECT_EQ(Log.Joined(), "source.enter source.move source.leave far.enter far.move far.leave far.drop source.end(far)");
  EXPECT_EQ(freed, 1);
  PumpMessages();
  EXPECT_EQ(freed, 1);
}

TEST_F(DragDrop, EscapeCancelsAndTheReleaseDropsNothing) {
  TInputLock lock;
  int freed = 0;
  Source->OnStartDrag = [&](TObject*, TDragObject*& object) { object = new TCountedDragObject(freed); };
  StartDragFromSource();
  MoveTo(Centre(Near));
  MoveTo(Shifted(Centre(Near), 4, 4));
  SendKey(VK_ESCAPE, false);
  SendKey(VK_ESCAPE, true);
  ASSERT_TRUE(PumpUntil([] { return !DragActive(); }));
  SendMouse(MOUSEEVENTF_LEFTUP);
  PumpMessages();
  EXPECT_EQ(Log.Joined(), "source.enter source.move source.leave near.enter near.move near.leave source.end(none)");
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DragDrop, CtrlAsksTheTargetAgainAndItsCursorShowsAtOnce) {
  // As the categories tree does: the cursor tells copy (Ctrl) from move.
  TInputLock lock;
  auto over = Near->OnDragOver;
  Near->OnDragOver = [&, over](TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept) {
    over(sender, source, x, y, state, accept);
    Source->SetDragCursor((GetKeyState(VK_CONTROL) & 0x8000) ? crMultiDrag : crDrag);
  };
  StartDragFromSource();
  MoveTo(Centre(Near));
  EXPECT_EQ(CurrentDragCursor(), crDrag);
  SendKey(VK_CONTROL, false);
  ASSERT_TRUE(PumpUntil([] { return CurrentDragCursor() == crMultiDrag; }));
  EXPECT_EQ(GetCursor(), Screen->Cursors(crMultiDrag));
  SendKey(VK_CONTROL, true);
  ASSERT_TRUE(PumpUntil([] { return CurrentDragCursor() == crDrag; }));
  SendMouse(MOUSEEVENTF_LEFTUP);
  ASSERT_TRUE(PumpUntil([] { return !DragActive(); }));
}

TEST_F(DragDrop, AReleaseWithinTheThresholdIsAClickAndNoDrag) {
  TInputLock lock;
  int clicks = 0;
  Source->SetControlStyle(Source->ControlStyle() | csClickEvents);
  Source->OnClick = [&](TObject*) { ++clicks; };
  MoveTo(Centre(Source));
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(PumpUntil([] { return DragPending(); }));
  MoveTo(Shifted(Centre(Source), Mouse->DragThreshold(), 0));
  SendMouse(MOUSEEVENTF_LEFTUP);
  ASSERT_TRUE(PumpUntil([&] { return clicks == 1; }));
  EXPECT_FALSE(Source->Dragging());
  EXPECT_TRUE(Log.Lines.empty()) << Log.Joined();
}

TEST_F(DragDrop, EndDragFromTheProgramDropsOrCancels) {
  // The drag is started by the program (immediate) and ended by it: with a
  // drop on an accepting target, and without.
  TInputLock lock;
  for (bool drop : {true, false}) {
    Log.Lines.clear();
    MoveTo(Centre(Near));
    Source->BeginDrag(true);
    ASSERT_TRUE(DragActive());
    MoveTo(Shifted(Centre(Near), 1, 1));
    Source->EndDrag(drop);
    EXPECT_FALSE(Source->Dragging());
    EXPECT_EQ(Log.Joined(), drop ? "near.enter near.move near.leave near.drop source.end(near)"
                                 : "near.enter near.move near.leave source.end(none)");
  }
}

TEST_F(DragDrop, AHandlerThatFailsEndsTheDragAndTheNextOneWorks) {
  TInputLock lock;
  int freed = 0;
  MoveTo(Centre(Near));
  // Failing at the start, at the drop, at the source's end.
  Source->OnStartDrag = [&](TObject*, TDragObject*& object) {
    object = new TCountedDragObject(freed);
    throw std::runtime_error("start");
  };
  EXPECT_THROW(Source->BeginDrag(true), std::runtime_error);
  EXPECT_FALSE(DragActive() || DragPending());
  EXPECT_EQ(freed, 1);
  Source->OnStartDrag = [&](TObject*, TDragObject*& object) { object = new TCountedDragObject(freed); };
  Near->OnDragDrop = [](TObject*, TObject*, int, int) { throw std::runtime_error("drop"); };
  Source->BeginDrag(true);
  EXPECT_THROW(Source->EndDrag(true), std::runtime_error);
  EXPECT_FALSE(DragActive());
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Log.Lines.back(), "source.end(none)") << "the source hears the end";
  Near->OnDragDrop = nullptr;
  Source->OnEndDrag = [](TObject*, TObject*, int, int) { throw std::runtime_error("end"); };
  Source->BeginDrag(true);
  EXPECT_THROW(Source->EndDrag(false), std::runtime_error);
  EXPECT_EQ(freed, 3);
  Source->OnEndDrag = nullptr;
  Source->BeginDrag(true);
  EXPECT_TRUE(DragActive()) << "drag and drop still works";
  Source->EndDrag(false);
  EXPECT_EQ(freed, 4);
}

TEST_F(DragDrop, ASourceFreedDuringTheDragEndsItWithoutLeftovers) {
  TInputLock lock;
  int freed = 0;
  Source->OnStartDrag = [&](TObject*, TDragObject*& object) { object = new TCountedDragObject(freed); };
  StartDragFromSource();
  MoveTo(Centre(Near));
  delete Source;
  Source = nullptr;
  EXPECT_FALSE(DragActive());
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Log.Lines.back(), "near.leave");
}

TEST_F(DragDrop, DragCursorsAreTheirOwnPictures) {
  HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  HCURSOR one = Screen->Cursors(crDrag), several = Screen->Cursors(crMultiDrag);
  ASSERT_NE(one, nullptr);
  EXPECT_NE(one, arrow);
  EXPECT_NE(several, arrow);
  EXPECT_NE(one, several);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(one, &info));
  EXPECT_EQ(info.xHotspot, 0u);
  EXPECT_EQ(info.yHotspot, 0u);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  // Drawn on grey: the arrow's tip is its black outline, the sheet white
  // inside, the rest left as it was; two sheets reach further up and right.
  TBitmap image(80, 40);
  image.Canvas()->Brush()->SetColor(clGray);
  image.Canvas()->FillRect(Rect(0, 0, 80, 40));
  DrawIconEx(image.Canvas()->Handle(), 0, 0, one, 32, 32, 0, nullptr, DI_NORMAL);
  DrawIconEx(image.Canvas()->Handle(), 40, 0, several, 32, 32, 0, nullptr, DI_NORMAL);
  SaveTestArtifact(image, "DragCursors");
  EXPECT_EQ(BitmapPixel(image, 0, 0), clBlack);
  EXPECT_EQ(BitmapPixel(image, 12, 22), clWhite);
  EXPECT_EQ(BitmapPixel(image, 30, 2), clGray);
  EXPECT_EQ(BitmapPixel(image, 21, 14), clGray) << "one sheet";
  EXPECT_EQ(BitmapPixel(image, 40 + 21, 14), clWhite) << "the sheet behind";
  // A program slot holds whatever cursor the program puts there.
  Screen->SetCursors(101, one);
  EXPECT_EQ(Screen->Cursors(101), one);
  Near->SetDragCursor(101);
  TDragControlObject object(Near);
  EXPECT_EQ(object.GetDragCursor(true, 0, 0), 101);
  EXPECT_EQ(object.GetDragCursor(false, 0, 0), crNoDrop);
}

class TMark : public TGraphicControl {
public:
  explicit TMark(TComponent* owner) : TGraphicControl(owner) {}
};

class DragManager : public TGuiTest {};

TEST_F(DragManager, AWindowNamesItsGraphicChildOrItself) {
  auto* mark = new TMark(Form);
  mark->SetParent(Form);
  mark->SetBounds(10, 10, 20, 20);
  auto* off = new TMark(Form);
  off->SetParent(Form);
  off->SetBounds(50, 10, 20, 20);
  off->SetEnabled(false);
  auto* pad = new TPad(Form);
  pad->SetParent(Form);
  pad->SetBounds(100, 10, 40, 40);
  struct TCase {
    TPoint At;
    TControl* Expected;
  } cases[] = {{{15, 15}, mark}, {{29, 29}, mark}, {{30, 30}, Form}, {{55, 15}, Form}, {{110, 20}, Form}, {{5, 200}, Form}};
  for (const TCase& c : cases) {
    TDragRec rec{Form->ClientToScreen(c.At), nullptr, Form};
    auto* found = reinterpret_cast<TControl*>(Form->Perform(CM_DRAG, dmFindTarget, reinterpret_cast<LPARAM>(&rec)));
    EXPECT_EQ(found, c.Expected) << c.At.X << "," << c.At.Y;
  }
}

TEST_F(DragManager, AnArmedDragGivesWayToANewOneAndEndsWithoutAButton) {
  auto* one = new TPad(Form);
  one->SetParent(Form);
  one->SetBounds(0, 0, 40, 40);
  auto* two = new TPad(Form);
  two->SetParent(Form);
  two->SetBounds(50, 0, 40, 40);
  one->BeginDrag(false);
  EXPECT_TRUE(DragPending());
  EXPECT_TRUE(one->Dragging());
  two->BeginDrag(false);
  EXPECT_EQ(DragSourceControl(), two);
  EXPECT_FALSE(one->Dragging());
  // A move with no button down: the press that armed it is over.
  PostMessageW(two->Handle(), WM_MOUSEMOVE, 0, 0);
  PumpMessages();
  EXPECT_FALSE(DragPending());
  EXPECT_FALSE(two->Dragging());
  two->BeginDrag(false);
  PostMessageW(two->Handle(), WM_MOUSEMOVE, MK_LBUTTON, 0);
  PumpMessages();
  EXPECT_TRUE(two->Dragging()) << "with the button down it stays armed";
  two->EndDrag(false);
  EXPECT_FALSE(DragPending());
}

TEST(DragProperties, DefaultsAndPublishedNames) {
  TPad pad(nullptr);
  EXPECT_EQ(pad.DragMode(), dmManual);
  EXPECT_EQ(pad.DragKind(), dkDrag);
  EXPECT_EQ(pad.DragCursor(), crDrag);
  SetEnumProp(pad, "DragMode", "dmAutomatic");
  EXPECT_EQ(pad.DragMode(), dmAutomatic);
  EXPECT_EQ(GetEnumProp(pad, "DragKind"), "dkDrag");
  // A drag of a control with the docking kind does not start here.
  SetEnumProp(pad, "DragKind", "dkDock");
  pad.BeginDrag(true);
  EXPECT_FALSE(pad.Dragging());
}

TEST_F(DragDrop, AThousandDragsLeaveNoObjectBehind) {
  // The real cursor stands over the target; the moves and releases are
  // posted to the window holding the mouse, as the system would queue them.
  TInputLock lock;
  SetCursorPos(Centre(Near).X, Centre(Near).Y);
  PumpMessages();
  auto cycle = [&] {
    Source->BeginDrag(true);
    HWND capture = GetCapture();
    PostMessageW(capture, WM_MOUSEMOVE, MK_LBUTTON, 0);
    PostMessageW(capture, WM_LBUTTONUP, 0, 0);
    PumpUntil([] { return !DragActive(); });
  };
  cycle(); // the cursors and the window class are made once
  Log.Lines.clear();
  int gdi = GdiObjectCount(), windows = ThreadWindowCount();
  long live = TDragObject::Live();
  for (int i = 0; i < 1000; ++i) cycle();
  EXPECT_EQ(GdiObjectCount(), gdi);
  EXPECT_EQ(ThreadWindowCount(), windows);
  EXPECT_EQ(TDragObject::Live(), live);
  EXPECT_EQ(std::count(Log.Lines.begin(), Log.Lines.end(), "near.drop"), 1000);
}

} // namespace
