// Docks and dockable windows in real windows: arrangement, docking and
// floating that keep the window, the floating frame, and the layout saved to
// and read back from an INI file.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commandbars/CbCommon.h"
#include "commandbars/CbDock.h"
#include "commandbars/CbDockLayout.h"
#include "commandbars/CbHook.h"
#include "commandbars/CbLayoutStore.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Frames.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/UtilityWindow.h"
#include "platform/rtl/IniFiles.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/TestSupport.h"
#include "tests/commandbars/CbTesting.h"

namespace {

// A dockable window with fixed content: Length along its row, Thick across.
class TDockTestBar : public TCbCustomDockableWindow {
public:
  // The name doubles as the text, so a floating frame's caption and the window's section in the
  // saved layout can both be checked against the same string.
  TDockTestBar(TComponent* owner, const char* name, int length, TColor fill)
      : TCbCustomDockableWindow(owner), Length(length), Fill(fill) {
    SetName(name);
    SetText(name);
    SetBounds(0, 0, length, Thick);
  }
  int Length;
  int Thick = 22;
  TColor Fill;
  // A key of its own in the saved layout, as toolbars keep their floating width.
  int FloatWidth = 0;

  // Floating, it takes whatever size its frame is given.
  bool FollowFrame = false;
  int MinWidth = 0;

  // Only a dock on the left or right turns the content: a bar of length 150 asks for 150 by 22 in
  // a top dock and 22 by 150 in a left one. Floating, it keeps the horizontal shape whichever dock
  // is passed.
  void ArrangeContents(bool, TCbDockPlacement, bool floating, TCbDock* dock, TPoint& size) override {
    bool vertical = !floating && dock && (dock->Position() == dpLeft || dock->Position() == dpRight);
    size = vertical ? TPoint{Thick, Length} : TPoint{Length, Thick};
    // Both the argument and the current state must say floating before the client area is taken as
    // the size. Otherwise the fixed Length by Thick stands.
    if (floating && FollowFrame && IsFloating()) size = {ClientWidth(), ClientHeight()};
  }
  // Reports the minimum width alone; the other three limits stay as the caller set them.
  void GetMinMaxSize(int& minW, int&, int&, int&) override { minW = MinWidth; }
  // Goes through ArrangeContents with the present state, so the base size and the arranged size
  // cannot disagree.
  void GetBaseSize(TPoint& size) override { ArrangeContents(false, plNone, IsFloating(), CurrentDock(), size); }
  // The value goes under the window's own name, beside the keys the layout code writes itself.
  // Reading uses the same key and falls back to 0 when it is absent.
  void WritePositionData(TCbLayoutWriteAccess& a) override { a.WriteInt(Name(), "FloatRightX", FloatWidth, a.Data); }
  void ReadPositionData(TCbLayoutReadAccess& a) override { FloatWidth = a.ReadInt(Name(), "FloatRightX", 0, a.Data); }

protected:
  // Fills the client area only, so a pixel of Fill in a picture marks content, while any other
  // colour there belongs to the frame, the handle or the dock.
  void Paint() override {
    Canvas()->Brush()->SetColor(Fill);
    Canvas()->FillRect(ClientRect());
  }
};

// The form supplied by the base fixture has a client area of 400 by 300, which the expected
// rectangles below depend on. Docks and bars are created with that form as owner, so most tests
// free nothing themselves.
class CbDockTest : public TGuiTest {
protected:
  // The global qualifier is needed: inside the class the plain name would find this member and not
  // the helper it forwards to.
  TCbDock* NewDock(const char* name, TCbDockPosition pos) { return ::NewDock(Form, name, pos); }
  TDockTestBar* NewBar(const char* name, int length, TColor fill = clBtnFace) { return new TDockTestBar(Form, name, length, fill); }
  // Row and position are set before the parent, so that the bar already carries its wanted place
  // when it enters the dock. Calling it again on a docked or floating bar moves it, which the
  // layout tests use to rearrange.
  static void Dock(TDockTestBar* bar, TCbDock* dock, int row, int pos) {
    bar->SetDockRow(row);
    bar->SetDockPos(pos);
    bar->SetParent(dock);
  }
  // Gives the whole window, frame included, in screen coordinates. Hit tests add their offsets to
  // its corner, so it must be read again after anything that moves or resizes the window.
  static TRect ScreenRect(TWinControl* c) {
    RECT r{};
    GetWindowRect(c->Handle(), &r);
    return Rect(r.left, r.top, r.right, r.bottom);
  }
};

// Walks one dock through empty, two rows, a hidden window and a full-size window, checking after
// each step that its height is the sum of its visible rows. No explicit call to arrange is made:
// each change must take effect by itself.
TEST_F(CbDockTest, ArrangesRowsAndTakesTheirThickness) {
  TCbDock* dock = NewDock("dckTop", dpTop);
  EXPECT_EQ(dock->Height(), 0) << "an empty dock costs no space";
  // With the alignment fixed, the dock keeps one pixel of height even when it has nothing to show.
  // The last check of this test relies on it again, with windows present but hidden.
  dock->SetFixAlign(true);
  EXPECT_EQ(dock->Height(), 1);
  TDockTestBar* a = NewBar("A", 150);
  TDockTestBar* b = NewBar("B", 120);
  TDockTestBar* c = NewBar("C", 150);
  Dock(a, dock, 0, 0);
  // B asks for the same position as A and is pushed along to A's right edge: 150 + 2 * 2 + 6 =
  // 160.
  Dock(b, dock, 0, 0);
  Dock(c, dock, 0, 400);
  // Each window: its content, the two-pixel frame and the six-pixel handle.
  EXPECT_EQ(a->BoundsRect(), Bounds(0, 0, 160, 26));
  EXPECT_EQ(b->BoundsRect(), Bounds(160, 0, 130, 26));
  // The third does not fit in 400 pixels: it wraps and keeps as much of its
  // place as the row allows.
  EXPECT_EQ(c->BoundsRect(), Bounds(240, 26, 160, 26));
  // The client rectangle excludes frame and handle, so it is back to the 150 by 22 that the bar
  // asked for.
  EXPECT_EQ(a->ClientRect(), Rect(0, 0, 150, 22));
  // A and B use 160 + 130 = 290 of the 400 pixels, and C's 160 would make 450. C therefore goes to
  // a second row at 400 - 160 = 240, and two rows of 26 give 52.
  EXPECT_EQ(dock->Height(), 52);
  ASSERT_EQ(dock->GetVisibleWindowCount(), 3);
  EXPECT_EQ(dock->GetVisibleWindow(1), b);
  // The index counts from zero, so with three visible windows 3 is the first one out of range.
  EXPECT_THROW(dock->GetVisibleWindow(3), EListError);

  // Hiding C empties the second row, which must vanish from the height although C is still a child
  // of the dock.
  c->Hide();
  EXPECT_EQ(dock->Height(), 26);
  EXPECT_EQ(dock->GetVisibleWindowCount(), 2);
  a->SetFullSize(true);
  EXPECT_EQ(a->BoundsRect(), Bounds(0, 0, 400, 26)) << "a full-size window takes a row of its own";
  EXPECT_EQ(b->Top(), 26);
  a->Hide();
  b->Hide();
  EXPECT_EQ(dock->Height(), 1);
}

// Hiding counts as removal and showing as insertion, so the four steps after creation must log
// exactly four entries. A second notification for any of them, for instance from the change of
// parent while floating, would lengthen the log.
TEST_F(CbDockTest, InsertAndRemoveAreReportedOnce) {
  TCbDock* dock = NewDock("dckTop", dpTop);
  std::vector<std::string> log;
  dock->OnInsertRemoveBar = [&](TObject*, bool inserting, TCbCustomDockableWindow* bar) {
    log.push_back((inserting ? "+" : "-") + bar->Name());
  };
  TDockTestBar* a = NewBar("A", 100);
  Dock(a, dock, 0, 0);
  a->Hide();
  a->Show();
  a->SetFloating(true);
  EXPECT_EQ(log, (std::vector<std::string>{"+A", "-A", "+A", "-A"}));
}

// Each bound line adds one pixel outside the rows, so a row of 26 gives a dock of 28, with the
// shadow line at y = 0 and the highlight at y = 27. The lines are probed at x = 200, beyond the
// bar, which ends at 110.
TEST_F(CbDockTest, BoundLinesFrameTheRows) {
  TCbDock* dock = NewDock("dckTop", dpTop);
  dock->SetBoundLines(blTop | blBottom);
  TDockTestBar* a = NewBar("A", 100, RGB(40, 40, 200));
  Dock(a, dock, 0, 0);
  EXPECT_EQ(dock->Height(), 26 + 2);
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(Form);
  EXPECT_TRUE(testsupport::PixelIs(*image, 200, 0, ColorToRGB(clBtnShadow)));
  EXPECT_TRUE(testsupport::PixelIs(*image, 200, 27, ColorToRGB(clBtnHighlight)));
  EXPECT_TRUE(testsupport::PixelIs(*image, 50, 13, RGB(40, 40, 200))) << "the window sits inside the lines";
}

TEST_F(CbDockTest, KeysOfTheFormReachFloatingWindowsThroughTheirDock) {
  TCbDock* dock = NewDock("dckTop", dpTop);
  TDockTestBar* a = NewBar("A", 100);
  Dock(a, dock, 0, 0);
  int offered = 0;
  // The replacement procedure answers the dialog key itself and passes everything else to the
  // saved one. It captures locals by reference and the bar outlives the test body, so the saved
  // procedure has to be put back at the end.
  TWndMethod old = a->WindowProc;
  a->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_DIALOGKEY) {
      ++offered;
      m.Result = 1;
      return;
    }
    old(m);
  };
  a->SetControlStyle(a->ControlStyle() | csMenuEvents);
  EXPECT_EQ(dock->Perform(CM_DIALOGKEY, 'K', 0), 1) << "docked, it is one of the dock's children";
  // The bar is no longer a child of the dock from here on, so the key can reach it only through
  // the link the dock keeps to windows that left it.
  a->SetFloating(true);
  EXPECT_EQ(dock->Perform(CM_DIALOGKEY, 'K', 0), 1) << "floating, the dock it came from passes the key on";
  EXPECT_EQ(offered, 2);
  // A disabled window must not take keys: the dock's answer falls back to 0, meaning that nobody
  // handled the key.
  a->SetEnabled(false);
  EXPECT_EQ(dock->Perform(CM_DIALOGKEY, 'K', 0), 0);
  a->WindowProc = old;
}

TEST_F(CbDockTest, DoubleClickOnEmptySpaceFloatsTheWindow) {
  TCbDock* dock = NewDock("dckTop", dpTop);
  TDockTestBar* a = NewBar("A", 150);
  Dock(a, dock, 0, 0);
  auto* edit = new TEdit(Form);
  edit->SetParent(a);
  edit->SetBounds(0, 0, 60, 20);
  // The message is sent straight to the bar, although a real click at (30, 10) would go to the
  // edit, which covers x from 0 to 60. The bar must therefore look for a child under the point
  // itself; (100, 10) lies past the edit.
  SendMessageW(a->Handle(), WM_LBUTTONDBLCLK, 0, PointToLParam({30, 10}));
  EXPECT_TRUE(a->IsDocked()) << "over a child control nothing happens";
  SendMessageW(a->Handle(), WM_LBUTTONDBLCLK, 0, PointToLParam({100, 10}));
  EXPECT_TRUE(a->IsFloating());
  // The setting blocks only the way out of the dock. The first DoubleClick below still docks the
  // floating window, and the second, now from the docked state, does nothing.
  a->SetDblClickUndock(false);
  a->DoubleClick();
  EXPECT_TRUE(a->IsDocked()) << "floating, a double click docks it again";
  a->DoubleClick();
  EXPECT_TRUE(a->IsDocked()) << "unless undocking by double click is off";
}

// A bottom dock has to grow upwards: with one row of 26 its top is 300 - 26 = 274, and when empty
// its top meets the bottom edge at 300. Changing the height without moving the top would leave the
// dock hanging off the form or a gap below it.
TEST_F(CbDockTest, BottomDockKeepsItsBottomEdge) {
  TCbDock* dock = NewDock("dckBottom", dpBottom);
  TDockTestBar* a = NewBar("A", 100);
  Dock(a, dock, 0, 0);
  EXPECT_EQ(dock->BoundsRect(), Rect(0, 274, 400, 300));
  a->Hide();
  EXPECT_EQ(dock->BoundsRect(), Rect(0, 300, 400, 300));
  a->Show();
  EXPECT_EQ(dock->Height(), 26);
  // The bar is freed while visible and docked, so its destruction alone must take it out of the
  // dock and arrange what is left.
  delete a;
  EXPECT_EQ(dock->BoundsRect(), Rect(0, 300, 400, 300)) << "a freed window leaves no gap";
}

// Takes the objects apart in an awkward order: first the form's window while a frame is owned by
// it, then a dock that one window sits in and another remembers. Each link must be cut or
// redirected before its target goes.
TEST_F(CbDockTest, FreeingTheFormOrADockLeavesNoDanglingLinks) {
  TCbDock* dock = NewDock("dckTop", dpTop);
  TDockTestBar* a = NewBar("A", 100);
  TDockTestBar* b = NewBar("B", 100);
  Dock(a, dock, 0, 0);
  Dock(b, dock, 0, 150);
  b->SetFloating(true);
  HWND frame = b->FloatFrame()->Handle();
  EXPECT_EQ(GetWindow(frame, GW_OWNER), Application->Handle()) << "a hidden form does not own the frame yet";
  Form->Show();
  // Showing the form changes what should own the frame; updating the visibility applies that
  // before the owner is checked.
  b->UpdateVisibility();
  ASSERT_EQ(GetWindow(frame, GW_OWNER), Form->Handle());
  // The form's window goes (its frames are not taken down with it).
  Form->DestroyHandle();
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_EQ(GetWindow(frame, GW_OWNER), Application->Handle());
  // The form gets a window again, so that the following steps run on a live form and test the
  // deleted dock alone.
  Form->HandleNeeded();
  delete dock; // with a docked window in it, and a floating one that keeps it as its last dock
  EXPECT_EQ(b->LastDock(), nullptr);
  // With the dock gone and no default dock set, the double click must find a null link and leave
  // the window floating, not follow the old pointer.
  b->DoubleClick(); // nowhere to go back to
  EXPECT_TRUE(b->IsFloating());
}

TEST_F(CbDockTest, MisuseIsRefused) {
  TCbDock* dock = NewDock("dckTop", dpTop);
  TDockTestBar* a = NewBar("A", 100);
  Dock(a, dock, 0, 0);
  // The position is fixed while a window is docked. The refusal must come before any state
  // changes, so both the position and the alignment derived from it are checked afterwards.
  EXPECT_THROW(dock->SetPosition(dpLeft), EInvalidOperation);
  EXPECT_EQ(dock->Position(), dpTop);
  EXPECT_EQ(dock->Align(), alTop);

  // A dock may sit neither in another dock nor in a dockable window. The null parent afterwards
  // shows that the refused call did not leave the dock half attached.
  auto* inner = new TCbDock(Form);
  EXPECT_THROW(inner->SetParent(dock), EInvalidOperation);
  EXPECT_THROW(inner->SetParent(a), EInvalidOperation);
  EXPECT_EQ(inner->Parent(), nullptr);

  // Without an owner there is no form to own a floating frame, hence the exception. It also means
  // that nobody frees this bar, so the test deletes it.
  auto* loose = new TDockTestBar(nullptr, "Loose", 50, clBtnFace);
  try {
    loose->SetFloating(true);
    ADD_FAILURE() << "a window without a form cannot float";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Control 'Loose' has no parent window");
  }
  delete loose;
}

// Moves a window out of its dock and back and compares the window handles on both sides. A
// recreated window would get a new handle and could lose state held by the native control, which
// is why a child edit with typed text goes along.
TEST_F(CbDockTest, FloatingAndDockingBackKeepTheWindow) {
  TCbDock* dock = NewDock("dckTop", dpTop);
  TDockTestBar* a = NewBar("A", 150);
  TDockTestBar* b = NewBar("B", 120);
  Dock(a, dock, 0, 0);
  Dock(b, dock, 0, 200);
  auto* edit = new TEdit(Form);
  edit->SetParent(b);
  edit->SetBounds(10, 1, 80, 20);
  edit->SetText("typed text");
  // Asking for the handles here also makes sure the windows exist before the move, so the later
  // comparisons are against real values.
  HWND barWnd = b->Handle();
  HWND editWnd = edit->Handle();
  std::vector<std::string> events;
  b->OnDockChanging = [&](TObject*, bool floating, TCbDock* to) {
    events.push_back(floating && !to ? "changing to float" : "changing to dock");
  };
  b->OnRecreating = [&](TObject*) { events.push_back("recreating"); };
  // Looks at the actual window state while the event runs: the bar must already be invisible when
  // its parent changes, or the user would see it jump.
  b->OnDockChangingHidden = [&](TObject*, bool, TCbDock*) {
    events.push_back(IsWindowVisible(b->Handle()) ? "hidden: still visible" : "hidden");
  };
  b->OnMove = [&](TObject*) { events.push_back("move"); };
  b->OnRecreated = [&](TObject*) { events.push_back("recreated"); };
  b->OnDockChanged = [&](TObject*) { events.push_back("changed"); };
  EXPECT_FALSE(HookSlotInstalled(0) || HookSlotInstalled(1)) << "docked windows need no thread hook";

  // A double click on the docked handle floats it.
  SendMessageW(barWnd, WM_NCLBUTTONDBLCLK, HT_CB_DRAG, 0);
  ASSERT_TRUE(b->IsFloating());
  EXPECT_TRUE(HookSlotInstalled(0) && HookSlotInstalled(1)) << "a floating window follows its form through the hook";
  ASSERT_NE(b->FloatFrame(), nullptr);
  EXPECT_EQ(b->Parent(), b->FloatFrame());
  EXPECT_EQ(b->Handle(), barWnd);
  EXPECT_EQ(edit->Handle(), editWnd);
  EXPECT_EQ(edit->Text(), "typed text");
  EXPECT_EQ(GetParent(barWnd), b->FloatFrame()->Handle());
  EXPECT_EQ(b->FloatFrame()->ClientWidth(), 120) << "the frame fits the content";
  EXPECT_EQ(b->LastDock(), dock);
  EXPECT_EQ(dock->GetVisibleWindowCount(), 1);
  // More events may follow the first six, so only the order of those six is fixed. The size is
  // asserted first because the range below would otherwise run past the end of the vector.
  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 6),
            (std::vector<std::string>{"changing to float", "recreating", "hidden", "move", "recreated", "changed"}));

  // And a double click on the frame's caption docks it where it was.
  events.clear();
  SendMessageW(b->FloatFrame()->Handle(), WM_NCLBUTTONDBLCLK, HT_CB_CAPTION, 0);
  ASSERT_TRUE(b->IsDocked());
  EXPECT_EQ(b->CurrentDock(), dock);
  EXPECT_EQ(b->FloatFrame(), nullptr);
  EXPECT_EQ(b->Handle(), barWnd);
  EXPECT_EQ(edit->Handle(), editWnd);
  EXPECT_EQ(edit->Text(), "typed text");
  // The row and the left edge of 200 are the ones B had before it floated, so floating must not
  // overwrite the docked place.
  EXPECT_EQ(b->ArrangedRow(), 0);
  EXPECT_EQ(b->Left(), 200);
  EXPECT_EQ(events.front(), "changing to dock");
  EXPECT_FALSE(HookSlotInstalled(0) || HookSlotInstalled(1)) << "the hook goes with the last floating window";
  PumpMessages(); // the frame left from inside its own message goes now
}

// B has never been in a dock and is told not to use a last one, so the double click must fall back
// to the default dock. B goes in at position 0 and pushes A along by its own width, 100 + 10 =
// 110.
TEST_F(CbDockTest, DoubleClickWithoutLastDockUsesTheDefaultDock) {
  TCbDock* dock = NewDock("dckTop", dpTop);
  TDockTestBar* a = NewBar("A", 100);
  TDockTestBar* b = NewBar("B", 100);
  Dock(a, dock, 0, 0);
  b->SetParent(Form);
  b->SetUseLastDock(false);
  b->SetFloating(true);
  b->SetDefaultDock(dock);
  b->DoubleClick();
  ASSERT_EQ(b->CurrentDock(), dock);
  EXPECT_EQ(b->Left(), 0) << "the start of the first row";
  EXPECT_EQ(a->Left(), 110);
}

// A plain colour that remembers where each painting put its origin.
class TSolidBackground : public TCbBasicBackground {
public:
  explicit TSolidBackground(TComponent* owner) : TCbBasicBackground(owner) {}
  TColor Color = RGB(230, 40, 40);
  // One entry per call, in the coordinates of the device context used for that call. A test that
  // cares about one painting clears it first.
  std::vector<TPoint> Origins;
  // Paints far beyond the rectangle on purpose, leaving the clipping of the device context to
  // bound the result. The rectangle's corner is recorded and not used for drawing.
  void RenderBackground(HDC dc, const TRect& r) override {
    Origins.push_back(r.TopLeft());
    HBRUSH b = CreateSolidBrush(Color);
    TRect big = Rect(-2000, -2000, 2000, 2000);
    FillRect(dc, AsCRECT(big), b);
    DeleteObject(b);
  }
  HPALETTE BackgroundPalette() override { return nullptr; }
  // Handlers are dropped, so a change of Color does not tell anyone to repaint; the tests paint
  // again explicitly.
  void AddChangeHandler(void*, TNotifyEvent) override {}
  void SystemColorsChanged() override {}
  void RemoveChangeHandler(void*) override {}
  bool InUse() override { return true; }
};

// A covers x from 0 to 110 and B from 200 to 310, so x = 150 shows the bare dock. B's content
// starts at 200 + 2 + 6 = 208, which makes x = 207 the last column of its handle.
TEST_F(CbDockTest, SharedBackgroundRunsOnAcrossTheDockAndItsWindows) {
  TCbDock* dock = NewDock("dckTop", dpTop);
  auto* bg = new TSolidBackground(Form);
  dock->SetBackground(bg);
  TDockTestBar* a = NewBar("A", 100, RGB(40, 40, 200));
  TDockTestBar* b = NewBar("B", 100, RGB(40, 40, 200));
  Dock(a, dock, 0, 0);
  Dock(b, dock, 0, 200);
  bg->Origins.clear();
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(Form);
  EXPECT_TRUE(testsupport::PixelIs(*image, 150, 10, bg->Color)) << "the dock between its windows";
  EXPECT_TRUE(testsupport::PixelIs(*image, 207, 12, bg->Color)) << "the drag handle of a window";
  EXPECT_TRUE(testsupport::PixelIs(*image, 250, 12, RGB(40, 40, 200))) << "the window's own content";
  // Every part paints with the origin at the form's client corner.
  bool sawB = false;
  // B's corner lies 200 pixels to the right of the form's, so in B's own coordinates the shared
  // origin is (-200, 0). A sits at the form's corner and would report (0, 0) either way, so only B
  // can prove the shift.
  for (TPoint o : bg->Origins) sawB |= o == TPoint{-200, 0};
  EXPECT_TRUE(sawB);
  dock->SetBackgroundOnToolbars(false);
  image = PaintControlToBitmap(Form);
  EXPECT_FALSE(testsupport::PixelIs(*image, 207, 12, bg->Color)) << "the handle in the window's colour";
  // The dock refers to a background it does not own; deleting the background must clear that
  // reference, or the next painting would use a freed object.
  delete bg;
  EXPECT_EQ(dock->Background(), nullptr);
}

TEST_F(CbDockTest, ThePaletteIsTheBackgroundsWhileItIsInUse) {
  class TPaletteBackground : public TSolidBackground {
  public:
    using TSolidBackground::TSolidBackground;
    HPALETTE Palette = nullptr;
    bool Used = true;
    HPALETTE BackgroundPalette() override { return Palette; }
    bool InUse() override { return Used; }
  };
  TCbDock* dock = NewDock("dckTop", dpTop);
  EXPECT_EQ(dock->GetPalette(), nullptr) << "no background";
  auto* bg = new TPaletteBackground(Form);
  // LOGPALETTE declares an array of a single entry, so a structure of the same layout with room
  // for two stands in for it. The count must match the number of entries.
  struct {
    WORD Version, Count;
    PALETTEENTRY Entries[2];
  } table{0x300, 2, {{10, 20, 30, 0}, {200, 100, 50, 0}}};
  bg->Palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&table));
  ASSERT_NE(bg->Palette, nullptr);
  dock->SetBackground(bg);
  EXPECT_EQ(dock->GetPalette(), bg->Palette);
  // The palette handle is still valid here; it is the background's answer about being in use that
  // must make the dock return null.
  bg->Used = false;
  EXPECT_EQ(dock->GetPalette(), nullptr) << "a background not in use";
  // The background class does not own its palette, so the test releases it, after the last call
  // that could hand it out.
  DeleteObject(bg->Palette);
  delete bg;
}

// Reads the glyph pixel by pixel. The bar starts at x = 40, the button at 3 and the glyph 2
// further, so its first column is 45. Vertically the button's 2 plus 2 gives the empty first row
// at y = 4 and the second row at y = 5, where columns 0, 1, 4 and 5 are set.
TEST_F(CbDockTest, DockedCloseButtonShowsItsCross) {
  TCbDock* dock = NewDock("dckTop", dpTop);
  TDockTestBar* a = NewBar("A", 100);
  a->SetCloseButtonWhenDocked(true);
  Dock(a, dock, 0, 40);
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(Form);
  SaveTestArtifact(*image, "dock-close-button");
  // The glyph starts two pixels inside the button at (3, 2); its second row
  // is 11001100.
  const TColor text = ColorToRGB(clBtnText), face = ColorToRGB(clBtnFace);
  for (int dx : {0, 1, 4, 5}) EXPECT_TRUE(testsupport::PixelIs(*image, 40 + 5 + dx, 5, text)) << dx;
  for (int dx : {2, 3, 6, 7}) EXPECT_TRUE(testsupport::PixelIs(*image, 40 + 5 + dx, 5, face)) << dx;
  EXPECT_TRUE(testsupport::PixelIs(*image, 40 + 5, 4, face)) << "the first row is empty";
}

TEST_F(CbDockTest, DockedFrameHitCodes) {
  TCbDock* dock = NewDock("dckTop", dpTop);
  TDockTestBar* a = NewBar("A", 100);
  a->SetCloseButtonWhenDocked(true);
  Dock(a, dock, 0, 0);
  // The close button needs a handle 14 pixels wide where the plain one takes 6, so the width is
  // 100 + 4 + 14 = 118.
  EXPECT_EQ(a->Width(), 100 + 4 + 14);
  TRect r = ScreenRect(a);
  // Takes points relative to the window's corner, since the hit-test message expects screen
  // coordinates. It captures r by reference, so the later reassignment of r is picked up.
  auto hit = [&](int x, int y) {
    return SendMessageW(a->Handle(), WM_NCHITTEST, 0, PointToLParam({r.Left + x, r.Top + y}));
  };
  EXPECT_EQ(hit(5, 5), HT_CB_CLOSE);
  // Below the button the handle is still a handle, and the two-pixel border counts as part of it.
  // At x = 30 the point is past 2 + 14 = 16, where the content begins.
  EXPECT_EQ(hit(5, 18), HT_CB_DRAG);
  EXPECT_EQ(hit(1, 1), HT_CB_DRAG);
  EXPECT_EQ(hit(30, 10), HTCLIENT);
  dock->SetAllowDrag(false);
  EXPECT_EQ(a->Width(), 100 + 4) << "no handle where windows cannot be dragged";
  r = ScreenRect(a);
  // The border keeps answering with the drag code although the handle is gone. Whoever acts on
  // that code must therefore ask IsMovable as well.
  EXPECT_EQ(hit(1, 5), HT_CB_DRAG);
  EXPECT_FALSE(a->IsMovable());
}

// A refused query must stop the close before anything happens: the window stays visible and
// OnClose does not run. The count of 1 after two attempts shows that only the allowed one reported
// itself.
TEST_F(CbDockTest, CloseAsksFirst) {
  TDockTestBar* a = NewBar("A", 100);
  a->SetParent(Form);
  bool allow = false;
  int closed = 0;
  a->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = allow; };
  a->OnClose = [&](TObject*) { ++closed; };
  a->Close();
  EXPECT_TRUE(a->Visible());
  allow = true;
  a->Close();
  EXPECT_FALSE(a->Visible());
  EXPECT_EQ(closed, 1);
}

// Remembers where it was asked to show instead of running a menu loop.
class TRecordingPopupMenu : public TPopupMenu {
public:
  // A real popup would run a modal menu loop and block the test until someone chose an item.
  explicit TRecordingPopupMenu(TComponent* owner) : TPopupMenu(owner) {}
  std::vector<TPoint> Shown;
  void Popup(int x, int y) override { Shown.push_back({x, y}); }
};

// The context menu message uses (-1, -1) for a request from the keyboard, and only that exact pair
// may be read so. With several monitors single negative coordinates are ordinary positions, so the
// table has one case with x at -300 and one with y alone at -1.
TEST_F(CbDockTest, FramesOpenTheContextMenuWhereAsked) {
  TCbDock* dock = NewDock("dckTop", dpTop);
  TDockTestBar* a = NewBar("A", 150);
  Dock(a, dock, 0, 0);
  auto* menu = new TRecordingPopupMenu(Form);
  a->SetPopupMenu(menu);
  TPoint origin = a->ClientOrigin();
  struct TCase {
    const char* Name;
    UINT Msg;
    TPoint At;
    TPoint Expected;
  } cases[] = {
      {"a right click on the border opens it at the pointer", WM_NCRBUTTONUP, {origin.X - 3, origin.Y + 4},
       {origin.X - 3, origin.Y + 4}},
      {"the context menu key opens it at the client origin", WM_CONTEXTMENU, {-1, -1}, origin},
      {"a pointer on a monitor left of the primary one is a pointer", WM_CONTEXTMENU, {-300, 40}, {-300, 40}},
      {"a pointer above the primary one too", WM_CONTEXTMENU, {40, -1}, {40, -1}},
      {"in the client area the window's own request opens it at the pointer", WM_CONTEXTMENU,
       {origin.X + 5, origin.Y + 5}, {origin.X + 5, origin.Y + 5}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    menu->Shown.clear();
    // The first parameter differs by message: the context menu message carries the handle of the
    // window clicked, the non-client button message a hit code.
    WPARAM w = c.Msg == WM_CONTEXTMENU ? reinterpret_cast<WPARAM>(a->Handle()) : static_cast<WPARAM>(HT_CB_DRAG);
    SendMessageW(a->Handle(), c.Msg, w, PointToLParam(c.At));
    // Exactly one opening is required. The default handling of a right button release can send a
    // context menu request of its own, and handling both would open the menu twice.
    ASSERT_EQ(menu->Shown.size(), 1u);
    EXPECT_EQ(menu->Shown[0], c.Expected);
    EXPECT_EQ(menu->PopupComponent(), a);
  }
}

class CbFloatingTest : public CbDockTest {
protected:
  // The form has to be visible and active, because a floating frame takes its owner and its
  // visibility from the state of the form. The fixed place lets the tests use screen positions
  // such as (300, 200).
  void SetUp() override {
    CbDockTest::SetUp();
    Form->SetBounds(120, 120, 400, 300);
    Form->Show();
    SetActiveWindow(Form->Handle());
  }
};

// The frame is the content plus the border on both sides and one small caption on top. Border and
// caption sizes come from the system, so the expected values are computed from them and not
// written as constants.
TEST_F(CbFloatingTest, FrameGeometryAndHitCodes) {
  TDockTestBar* a = NewBar("A", 150);
  a->SetParent(Form);
  a->SetFloatingPosition({300, 200});
  a->SetFloating(true);
  TCbFloatingWindowParent* frame = a->FloatFrame();
  ASSERT_NE(frame, nullptr);
  TPoint b;
  a->GetFloatingBorderSize(b);
  int c = GetSmallCaptionHeight();
  EXPECT_EQ(ScreenRect(frame), Bounds(300, 200, 150 + 2 * b.X, 22 + 2 * b.Y + c));
  EXPECT_EQ(frame->Text(), "A");
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix; what follows it is left open.
  EXPECT_EQ(frame->Name().rfind("NBFloatingWindowParent_", 0), 0u);
  auto hit = [&](int x, int y) { return SendMessageW(frame->Handle(), WM_NCHITTEST, 0, PointToLParam({300 + x, 200 + y})); };
  EXPECT_EQ(hit(b.X + 20, b.Y + 2), HT_CB_CAPTION);
  // Four pixels in from the right end of the caption, where the close button sits.
  EXPECT_EQ(hit(b.X + 150 - 4, b.Y + 2), HT_CB_CLOSE);
  EXPECT_EQ(hit(b.X + 20, b.Y + c + 5), HTCLIENT);
  a->SetResizeStyles(0);
  // The left border at x = 0 answers with the resize code until the window is made unresizable.
  // After that the same point answers with no hit, and the frame object must still be the same
  // one.
  EXPECT_EQ(hit(0, b.Y + c + 5), HTLEFT);
  a->SetResizable(false);
  EXPECT_EQ(hit(0, b.Y + c + 5), HTNOWHERE);
  EXPECT_EQ(a->FloatFrame(), frame) << "the frame keeps its window";
  // The frame never closes itself: its close goes to the form.
  bool formClosing = false;
  // The query refuses, so the form stays open; the frame must then still exist, which shows that
  // it did not handle the close message by destroying itself.
  Form->OnCloseQuery = [&](TObject*, bool& canClose) {
    formClosing = true;
    canClose = false;
  };
  SendMessageW(frame->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(formClosing);
  EXPECT_TRUE(IsWindow(frame->Handle()));
}

TEST_F(CbFloatingTest, FormStaysActiveWhileTheFrameIsUsed) {
  TDockTestBar* a = NewBar("A", 150);
  a->SetParent(Form);
  a->SetFloatingPosition({300, 200});
  a->SetFloating(true);
  HWND frame = a->FloatFrame()->Handle();
  std::vector<WPARAM> ncActivate;
  TWndMethod old = Form->WindowProc;
  // Records each change of the form's caption state and passes the message on. The saved procedure
  // is put back at the end, because the closure refers to locals of the test.
  Form->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_NCACTIVATE) ncActivate.push_back(m.WParam);
    old(m);
  };
  EXPECT_EQ(SendMessageW(frame, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(Form->Handle()),
                         MAKELPARAM(HT_CB_CAPTION, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
  EXPECT_EQ(GetActiveWindow(), Form->Handle());
  // Even when something activates the frame itself, the form's caption
  // stays active.
  ncActivate.clear();
  // Activating the frame first tells the form to draw an inactive caption, so a false entry in the
  // list is acceptable. What counts is the last entry, which must have turned the caption active
  // again.
  SetActiveWindow(frame);
  ASSERT_FALSE(ncActivate.empty());
  EXPECT_EQ(ncActivate.back(), static_cast<WPARAM>(TRUE)) << "the form's caption stays active";
  Form->WindowProc = old;
}

TEST_F(CbFloatingTest, FrameFollowsTheFormWhenMinimisedAndRestored) {
  TDockTestBar* a = NewBar("A", 150);
  a->SetParent(Form);
  // Switched off so that losing the activation, which minimising brings with it, cannot be what
  // hides the frame. The test then sees the effect of minimising alone.
  a->SetHideWhenInactive(false);
  a->SetFloatingPosition({300, 200});
  a->SetFloating(true);
  HWND frame = a->FloatFrame()->Handle();
  // Visibility may change in answer to queued messages, so the test pumps until the state arrives
  // and does not check just once.
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(frame) != FALSE; }));
  EXPECT_EQ(GetWindow(frame, GW_OWNER), Form->Handle());
  ShowWindow(Form->Handle(), SW_MINIMIZE);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(frame); }));
  ShowWindow(Form->Handle(), SW_RESTORE);
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(frame) != FALSE; }));
}

// Takes the activation from the whole thread and expects the frame to hide. Clearing the option
// must then show it again at once, without pumping messages, and with its caption drawn as
// inactive.
TEST_F(CbFloatingTest, HiddenWhileTheApplicationIsInactiveUnlessAskedNotTo) {
  TDockTestBar* a = NewBar("A", 150);
  a->SetParent(Form);
  a->SetFloatingPosition({300, 200});
  a->SetFloating(true);
  HWND frame = a->FloatFrame()->Handle();
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(frame) != FALSE; }));
  // The application loses the activation.
  SetActiveWindow(nullptr);
  ASSERT_EQ(GetActiveWindow(), nullptr);
  a->UpdateVisibility();
  EXPECT_FALSE(IsWindowVisible(frame));
  a->SetHideWhenInactive(false);
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_TRUE(a->CaptionInactive());
}

TEST_F(CbFloatingTest, EscapeGivesTheFocusBackToTheForm) {
  auto* edit = new TEdit(Form);
  edit->SetParent(Form);
  edit->SetBounds(10, 100, 100, 20);
  // The active control is where the focus has to return to, so it is set before the focus moves
  // into the floating window.
  Form->SetActiveControl(edit);
  TDockTestBar* a = NewBar("A", 150);
  a->SetParent(Form);
  a->SetFloating(true);
  auto* inner = new TEdit(Form);
  inner->SetParent(a);
  inner->SetBounds(0, 0, 100, 20);
  ::SetFocus(inner->Handle());
  // The result 1 says that the frame consumed Escape.
  EXPECT_EQ(a->FloatFrame()->Perform(CM_DIALOGKEY, VK_ESCAPE, 0), 1);
  EXPECT_EQ(GetFocus(), edit->Handle());
}

// ---- Layout persistence ------------------------------------------------------------

class CbLayoutTest : public CbDockTest {
protected:
  // Builds the starting state shared by the layout tests: two docked windows in separate rows, one
  // floating, one hidden in its dock. The INI file gets only a name here and does not exist until
  // a test writes it.
  void SetUp() override {
    CbDockTest::SetUp();
    Top = NewDock("dckTop", dpTop);
    Bottom = NewDock("dckBottom", dpBottom);
    A = NewBar("tlbxA", 150, RGB(200, 60, 60));
    B = NewBar("tlbxB", 120, RGB(60, 160, 60));
    C = NewBar("tlbxC", 100, RGB(60, 60, 200));
    D = NewBar("tlbxD", 90, RGB(200, 200, 60));
    Dock(A, Top, 0, 0);
    Dock(B, Top, 1, 40);
    // C is docked before it floats, so that the bottom dock becomes its last dock, which the saved
    // layout has to name.
    Dock(C, Bottom, 0, 0);
    C->SetFloatingPosition({150, 120});
    C->SetFloating(true);
    C->FloatWidth = 77;
    Dock(D, Bottom, 0, 30);
    D->Hide();
    Ini = Dir.File("layout.ini");
  }
  testsupport::TempDir Dir;
  std::string Ini;
  TCbDock *Top = nullptr, *Bottom = nullptr;
  TDockTestBar *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr;
};

// Saves, then disturbs each window in a different way, and expects loading to undo it all.
// Sections are named by the prefix plus the window's name, and a plus sign in DockedTo marks a
// floating window, whose dock to return to is kept under LastDock.
TEST_F(CbLayoutTest, SaveRearrangeLoadRestoresEverything) {
  SaveDockLayoutToIni(Form, Ini, "tlbx.");
  {
    TIniFile ini(Ini);
    EXPECT_EQ(ini.ReadString("tlbx.tlbxB", "Rev", ""), "2000");
    EXPECT_EQ(ini.ReadString("tlbx.tlbxB", "DockedTo", ""), "dckTop");
    EXPECT_EQ(ini.ReadString("tlbx.tlbxB", "DockRow", ""), "1");
    EXPECT_EQ(ini.ReadString("tlbx.tlbxB", "DockPos", ""), "40");
    EXPECT_EQ(ini.ReadString("tlbx.tlbxC", "DockedTo", ""), "+");
    EXPECT_EQ(ini.ReadString("tlbx.tlbxC", "LastDock", ""), "dckBottom");
    EXPECT_EQ(ini.ReadString("tlbx.tlbxC", "FloatLeft", ""), "150");
    EXPECT_EQ(ini.ReadString("tlbx.tlbxC", "FloatRightX", ""), "77");
    EXPECT_EQ(ini.ReadString("tlbx.tlbxD", "Visible", ""), "0");
  }
  // A changes docks, B loses row and position and then floats, C is docked and loses its own extra
  // value, and D becomes visible. Each saved key checked above thus has something to restore.
  Dock(A, Bottom, 0, 0);
  B->SetDockRow(0);
  B->SetDockPos(300);
  Dock(C, Top, 0, 0);
  C->FloatWidth = 0;
  D->Show();
  B->SetFloating(true);

  LoadDockLayoutFromIni(Form, Ini, "tlbx.");
  EXPECT_EQ(A->CurrentDock(), Top);
  EXPECT_EQ(A->BoundsRect(), Bounds(0, 0, 160, 26));
  EXPECT_EQ(B->CurrentDock(), Top);
  EXPECT_EQ(B->ArrangedRow(), 1);
  EXPECT_EQ(B->Left(), 40);
  ASSERT_TRUE(C->IsFloating());
  EXPECT_EQ(C->FloatFrame()->BoundsRect().TopLeft(), (TPoint{150, 120}));
  EXPECT_EQ(C->LastDock(), Bottom);
  EXPECT_EQ(C->FloatWidth, 77);
  EXPECT_EQ(D->CurrentDock(), Bottom);
  EXPECT_FALSE(D->Visible());
  // Loading locks the docks against arranging while windows move. The counts must be back at zero,
  // or the docks would stop arranging from then on.
  EXPECT_EQ(Top->ArrangeLockCount(), 0);
  EXPECT_EQ(Bottom->ArrangeLockCount(), 0);
}

// Separates two levels of refusal. A missing or different revision discards the whole section, so
// the window even stays visible; with the right revision but no usable dock, Visible still applies
// and only the place is left alone. A null ExpectDock means that the window stays in the top dock.
TEST_F(CbLayoutTest, SectionsThatCannotApplyLeaveTheWindowWhereItIs) {
  struct TCase {
    const char* Name;
    const char* Rev;
    const char* Visible;
    const char* DockedTo;
    bool ExpectVisible;
    TCbDock* ExpectDock;
  } cases[] = {
      {"unknown dock", "2000", "0", "dckNowhere", false, nullptr},
      {"wrong revision: not even Visible applies", "1999", "0", "dckBottom", true, nullptr},
      {"no revision", nullptr, "0", "dckBottom", true, nullptr},
      {"no dock named: its place stays", "2000", "0", "", false, nullptr},
      {"names match in any case", "2000", "1", "DCKBOTTOM", true, Bottom},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Undoes the effect of the previous case, so that each one starts from a visible window at row
    // 0, position 0.
    Dock(A, Top, 0, 0);
    A->Show();
    // Each case gets a fresh file. In a shared one the case without a revision would find the key
    // written by the case before it.
    Ini = Dir.File("case" + std::to_string(++n) + ".ini");
    {
      TIniFile ini(Ini);
      if (c.Rev) ini.WriteString("tlbx.tlbxA", "Rev", c.Rev);
      ini.WriteString("tlbx.tlbxA", "Visible", c.Visible);
      ini.WriteString("tlbx.tlbxA", "DockedTo", c.DockedTo);
      ini.WriteString("tlbx.tlbxA", "DockRow", "3");
      ini.WriteString("tlbx.tlbxA", "DockPos", "99");
    }
    LoadDockLayoutFromIni(Form, Ini, "tlbx.");
    EXPECT_EQ(A->Visible(), c.ExpectVisible);
    EXPECT_EQ(A->CurrentDock(), c.ExpectDock ? c.ExpectDock : Top);
    if (!c.ExpectDock) {
      // The file asks for row 3 and position 99, so zeros here prove that the place was not
      // applied in part.
      EXPECT_EQ(A->DockRow(), 0);
      EXPECT_EQ(A->DockPos(), 0);
    }
  }
}

TEST_F(CbLayoutTest, FixedDockSavesNoNameAndIsNotMovedOnLoad) {
  Top->SetAllowDrag(false);
  SaveDockLayoutToIni(Form, Ini, "tlbx.");
  // The default of a question mark tells an empty value, which is expected, from a key that was
  // not written at all.
  EXPECT_EQ(TIniFile(Ini).ReadString("tlbx.tlbxA", "DockedTo", "?"), "");
  {
    TIniFile ini(Ini);
    // Names the fixed dock by hand, as saving would not do so. Loading must check the dock's
    // setting itself and not rely on what the file says.
    ini.WriteString("tlbx.tlbxB", "DockedTo", "dckTop");
  }
  Dock(B, Bottom, 0, 0);
  LoadDockLayoutFromIni(Form, Ini, "tlbx.");
  EXPECT_EQ(A->CurrentDock(), Top);
  EXPECT_EQ(B->CurrentDock(), Bottom) << "a dock that does not allow dragging takes no window";
}

TEST_F(CbLayoutTest, FloatingPositionOffEveryMonitorComesBackOnScreen) {
  {
    TIniFile ini(Ini);
    ini.WriteInteger("tlbx.tlbxA", "Rev", 2000);
    ini.WriteString("tlbx.tlbxA", "DockedTo", "+");
    // Far off to the left and far below at once, so the frame must be brought to the left and
    // bottom edges of the nearest monitor's work area, each axis on its own.
    ini.WriteInteger("tlbx.tlbxA", "FloatLeft", -30000);
    ini.WriteInteger("tlbx.tlbxA", "FloatTop", 30000);
  }
  LoadDockLayoutFromIni(Form, Ini, "tlbx.");
  ASSERT_TRUE(A->IsFloating());
  TRect wa;
  GetRectMonitorArea(A->FloatFrame()->BoundsRect(), true, wa);
  TRect common;
  EXPECT_TRUE(IntersectRect(common, A->FloatFrame()->BoundsRect(), wa));
  EXPECT_EQ(A->FloatFrame()->Left(), wa.Left);
  EXPECT_EQ(A->FloatFrame()->BoundsRect().Bottom, wa.Bottom);
}

TEST_F(CbLayoutTest, FloatingPositionsAtTheEndsOfTheNumbersComeBackOnScreen) {
  // The extreme values make a plain sum of position and size overflow: 2147483647 plus any width
  // no longer fits an int. The lowest value is written as a subtraction because 2147483648 is not
  // an int literal that could be negated.
  const TPoint saved[] = {{2147483647, 2147483647}, {-2147483647 - 1, -2147483647 - 1}};
  for (TPoint p : saved) {
    SCOPED_TRACE(std::to_string(p.X) + ", " + std::to_string(p.Y));
    Dock(A, Top, 0, 0);
    {
      TIniFile ini(Ini);
      ini.WriteInteger("tlbx.tlbxA", "Rev", 2000);
      ini.WriteString("tlbx.tlbxA", "DockedTo", "+");
      ini.WriteInteger("tlbx.tlbxA", "FloatLeft", p.X);
      ini.WriteInteger("tlbx.tlbxA", "FloatTop", p.Y);
    }
    LoadDockLayoutFromIni(Form, Ini, "tlbx.");
    ASSERT_TRUE(A->IsFloating());
    TRect frame = ScreenRect(A->FloatFrame());
    TRect wa;
    GetRectMonitorArea(frame, true, wa);
    EXPECT_GE(frame.Left, wa.Left);
    EXPECT_GE(frame.Top, wa.Top);
    EXPECT_LE(frame.Right, wa.Right);
    EXPECT_LE(frame.Bottom, wa.Bottom);
    // Clamping the two edges separately could squeeze the frame, so its width on screen is
    // compared with the control's own and must exceed the content's 150.
    EXPECT_EQ(frame.Width(), A->FloatFrame()->Width()) << "the frame keeps its size";
    EXPECT_GT(frame.Width(), 150);
  }
}

// Only A has a section, so B keeps row 1 from the set-up. A's huge row number merely sorts it
// behind B: the rows close up to 0 and 1, without stepping through the numbers between, and the
// position is limited to 400 - 160 = 240.
TEST_F(CbLayoutTest, DamagedRowsAndPositionsAreLaidOutAtOnce) {
  {
    TIniFile ini(Ini);
    ini.WriteInteger("tlbx.tlbxA", "Rev", 2000);
    ini.WriteString("tlbx.tlbxA", "DockedTo", "dckTop");
    ini.WriteInteger("tlbx.tlbxA", "DockRow", 2147483647);
    ini.WriteInteger("tlbx.tlbxA", "DockPos", 2147483647);
  }
  LoadDockLayoutFromIni(Form, Ini, "tlbx.");
  EXPECT_EQ(A->CurrentDock(), Top);
  EXPECT_EQ(B->ArrangedRow(), 0) << "the empty first row closed up";
  EXPECT_EQ(A->ArrangedRow(), 1);
  EXPECT_EQ(A->BoundsRect(), Bounds(400 - 160, 26, 160, 26)) << "as far along its row as the dock allows";
}

TEST_F(CbLayoutTest, NamelessWindowFailsBeforeAnythingIsWritten) {
  auto* nameless = new TDockTestBar(Form, "X", 40, clBtnFace);
  // The constructor needs a name, so it is cleared afterwards. The bar is docked to make it part
  // of the layout being saved.
  nameless->SetName("");
  Dock(nameless, Top, 0, 300);
  try {
    SaveDockLayoutToIni(Form, Ini, "tlbx.");
    ADD_FAILURE() << "saving must fail";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Cannot save dockable window's position because Name property is not set");
  }
  // The file must not exist at all, so the missing name has to be noticed before the first write,
  // even though other windows could have been saved.
  EXPECT_EQ(GetFileAttributesA(Ini.c_str()), INVALID_FILE_ATTRIBUTES) << "no half-written layout";
  {
    TIniFile ini(Ini);
    // Gives the file one valid section, so that the load has something to apply when it meets the
    // nameless window.
    ini.WriteInteger("tlbx.tlbxA", "Rev", 2000);
  }
  EXPECT_THROW(LoadDockLayoutFromIni(Form, Ini, "tlbx."), Exception);
  EXPECT_EQ(Top->ArrangeLockCount(), 0) << "the docks are unlocked after a failed read";
  nameless->SetName("tlbxX");
  // With the window named, the dock is the remaining obstacle: the hidden D still belongs to it,
  // and its saved place would have no dock name to refer to.
  Bottom->SetName("");
  EXPECT_THROW(SaveDockLayoutToIni(Form, Ini, "tlbx."), Exception) << "a docked window's dock needs a name";
}

// Compares pictures, not properties, so any difference in what the docked windows show counts. The
// full-size A, a wrapped row and the hidden D have to come back together.
TEST_F(CbLayoutTest, PictureOfTheLayoutSurvivesARoundTrip) {
  A->SetFullSize(true);
  TDockTestBar* e = NewBar("tlbxE", 280, RGB(160, 60, 160));
  // B takes 130 pixels and E 280 + 10 = 290, together 420 of the 400 available, so they cannot
  // share the row. A fills row 0 and B row 1, which leaves row 2 for E.
  Dock(e, Top, 1, 170); // does not fit beside B: wraps to a row of its own
  ASSERT_EQ(e->ArrangedRow(), 2);
  std::unique_ptr<TBitmap> before = PaintControlToBitmap(Form);
  SaveTestArtifact(*before, "dock-layout");
  {
    // The floating frame as the screen shows it, frame and all. The test
    // form is hidden, which would hide a frame that follows its form.
    C->SetFloatingMode(fmOnTopOfAllForms);
    C->SetHideWhenInactive(false);
    TRect r = ScreenRect(C->FloatFrame());
    TBitmap frame(r.Width(), r.Height(), pf32bit);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, frame.Handle());
    // Printing asks the window to draw itself, frame and children included, into the given
    // context, so nothing needs to be read from the screen.
    SendMessageW(C->FloatFrame()->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dc),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    // GDI may batch its calls; flushing makes sure the drawing has reached the bitmap before its
    // pixels are read.
    GdiFlush();
    // The bitmap is taken out of the context before the context is deleted and the bitmap is used
    // elsewhere.
    SelectObject(dc, old);
    DeleteDC(dc);
    SaveTestArtifact(frame, "dock-layout-floating");
  }
  SaveDockLayoutToIni(Form, Ini, "tlbx.");

  Dock(A, Bottom, 0, 0);
  Dock(e, Top, 0, 0);
  B->SetFloating(true);
  D->Show();
  Dock(C, Top, 0, 0);
  LoadDockLayoutFromIni(Form, Ini, "tlbx.");
  std::unique_ptr<TBitmap> after = PaintControlToBitmap(Form);
  SaveTestArtifact(*after, "dock-layout-restored");
  EXPECT_TRUE(testsupport::ImagesMatch(*before, *after, "dock-layout-round-trip"));
}

} // namespace

// ---- Dragging with the mouse ------------------------------------------------------------
// The loops read the real pointer: these tests hold the input lock, put the
// cursor on the grab point, and queue the moves before the loop starts.

namespace {

// BeginMoving and BeginSizing run their own message loop and return only when the drag ends. Every
// test therefore posts the whole drag, with the message that ends it, before making the call;
// without an ending message the call would not return.
class CbDragTest : public CbDockTest {
protected:
  // Queues a move of the pointer to screen point p, as seen by window w now.
  static void QueueMove(TWinControl* w, TPoint p) {
    TPoint c = w->ScreenToClient(p);
    PostMessageW(w->Handle(), WM_MOUSEMOVE, MK_LBUTTON, PointToLParam(c));
  }
  // Puts the pointer on the grab point, given in client coordinates. The same point is then passed
  // to BeginMoving, so that the two agree on where the window is held.
  static void StartAt(TWinControl* w, TPoint client) {
    TPoint s = w->ClientToScreen(client);
    SetCursorPos(s.X, s.Y);
  }
};

TEST_F(CbDragTest, LiveDragOutOfTheDockFloatsTheWindow) {
  TInputLock lock;
  TCbDock* dock = NewDock("dckTop", dpTop);
  TDockTestBar* a = NewBar("A", 150);
  Dock(a, dock, 0, 0);
  HWND wnd = a->Handle();
  StartAt(a, {10, 10});
  // Well below the dock, whose single row is 26 pixels high, so the window has to leave it.
  TPoint target = a->ClientToScreen({70, 160});
  QueueMove(a, target);
  PostMessageW(wnd, WM_LBUTTONUP, 0, 0);
  a->BeginMoving(10, 10);
  ASSERT_TRUE(a->IsFloating());
  EXPECT_EQ(a->Handle(), wnd);
  EXPECT_TRUE(a->FloatFrame()->BoundsRect().Contains(target)) << "the frame comes along under the pointer";
  EXPECT_EQ(a->LastDock(), dock);
  EXPECT_EQ(dock->Height(), 0);
  // The loop captures the mouse while dragging and must give the capture up when it ends, or later
  // clicks would still go to this window.
  EXPECT_NE(GetCapture(), wnd);
}

// The pointer travels 100 pixels to the right, which takes B from 200 to 300; its width of 90
// still fits in the 400. The two pixels downwards are too few to change the row.
TEST_F(CbDragTest, LiveDragAlongTheRowMovesTheWindow) {
  TInputLock lock;
  TCbDock* dock = NewDock("dckTop", dpTop);
  TDockTestBar* a = NewBar("A", 100);
  TDockTestBar* b = NewBar("B", 80);
  Dock(a, dock, 0, 0);
  Dock(b, dock, 0, 200);
  StartAt(b, {10, 10});
  QueueMove(b, b->ClientToScreen({110, 12}));
  PostMessageW(b->Handle(), WM_LBUTTONUP, 0, 0);
  b->BeginMoving(10, 10);
  ASSERT_EQ(b->CurrentDock(), dock);
  EXPECT_EQ(b->Left(), 300);
  EXPECT_EQ(b->DockPos(), 300) << "the drop commits the new position";
  EXPECT_EQ(b->ArrangedRow(), 0);
  EXPECT_EQ(dock->MovingWindow(), nullptr);
}

// A and B need 260 + 210 = 470 of 400 pixels in a dock limited to one row. Nine pixels of movement
// must not split the window off, ten must.
TEST_F(CbDragTest, TenPixelsAlongAnOverfullRowSplitTheWindowOffNine) {
  TInputLock lock;
  TCbDock* dock = NewDock("dckTop", dpTop);
  dock->SetLimitToOneRow(true);
  TDockTestBar* a = NewBar("A", 250);
  TDockTestBar* b = NewBar("B", 200);
  Dock(a, dock, 0, 0);
  Dock(b, dock, 0, 300);
  std::vector<bool> split;
  // Posted messages are delivered in order, so a message to this window queued after each move is
  // handled inside the drag loop at that moment. It samples the split state where the test itself
  // has no control.
  TUtilityWindow probe([&](TMessage& m) {
    if (m.Msg == WM_USER + 5) split.push_back(dock->SplitMode());
  });
  StartAt(b, {10, 10});
  TPoint start = b->ClientToScreen({10, 10});
  QueueMove(b, {start.X - 9, start.Y});
  PostMessageW(probe.Handle(), WM_USER + 5, 0, 0);
  QueueMove(b, {start.X - 10, start.Y + 1});
  PostMessageW(probe.Handle(), WM_USER + 5, 0, 0);
  PostMessageW(b->Handle(), WM_LBUTTONUP, 0, 0);
  b->BeginMoving(10, 10);
  EXPECT_EQ(split, (std::vector<bool>{false, true}));
  EXPECT_EQ(b->CurrentDock(), dock);
  EXPECT_FALSE(dock->SplitMode()) << "a split lasts for one drag";
}

// Runs the same drag twice, differing only in the Ctrl key posted ahead of the move. The dock is
// empty and has no height in both rounds, so it must still accept a window whose pointer comes
// just two pixels below its edge.
TEST_F(CbDragTest, CtrlKeepsTheWindowFloatingOverADock) {
  TInputLock lock;
  TCbDock* dock = NewDock("dckTop", dpTop);
  Form->Show(); // a hidden form offers no docks
  for (bool ctrl : {true, false}) {
    SCOPED_TRACE(ctrl ? "with Ctrl" : "without");
    auto* a = NewBar(ctrl ? "A" : "B", 100);
    a->SetParent(Form);
    a->SetFloatingPosition(Form->ClientToScreen({50, 150}));
    a->SetFloating(true);
    StartAt(a, {10, 10});
    if (ctrl) PostMessageW(a->Handle(), WM_KEYDOWN, VK_CONTROL, 0);
    QueueMove(a, dock->ClientToScreen({60, 2}));
    PostMessageW(a->Handle(), WM_LBUTTONUP, 0, 0);
    a->BeginMoving(10, 10);
    EXPECT_EQ(a->IsFloating(), ctrl);
    EXPECT_EQ(a->CurrentDock(), ctrl ? nullptr : dock);
  }
}

TEST_F(CbDragTest, SizingAFloatingFrameStopsAtTheMinimum) {
  TInputLock lock;
  TDockTestBar* a = NewBar("A", 150);
  // Needed for sizing: otherwise the bar would answer each new frame size with its fixed length of
  // 150.
  a->FollowFrame = true;
  a->MinWidth = 80;
  a->SetParent(Form);
  a->SetFloatingPosition({300, 200});
  a->SetFloating(true);
  TCbFloatingWindowParent* frame = a->FloatFrame();
  // The borders' share of the width, measured once, turns the expected content widths into frame
  // widths.
  const int nc = frame->Width() - a->Width();
  struct TCase {
    int Dx;
    int Width;
  } cases[] = {{40, 190}, {-200, 80}, {0, 80}};
  // The cases build on one another: 150 + 40 = 190, then 190 - 200 would be negative and stops at
  // the minimum of 80, and a drag of zero leaves 80. The right edge is read again each time
  // because the previous case moved it.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Dx);
    TRect r = ScreenRect(frame);
    TPoint edge{r.Right - 1, (r.Top + r.Bottom) / 2};
    SetCursorPos(edge.X, edge.Y);
    QueueMove(a, {edge.X + c.Dx, edge.Y});
    PostMessageW(a->Handle(), WM_LBUTTONUP, 0, 0);
    a->BeginSizing(seRight);
    EXPECT_EQ(a->Width(), c.Width);
    EXPECT_EQ(frame->Width(), c.Width + nc);
    EXPECT_EQ(frame->Left(), 300) << "sizing from the right keeps the left edge";
  }
}

// Tries both kinds of close button with the release inside and outside. Docked, the bar receives
// the messages; floating, its frame does, and the button's rectangle comes from there too.
TEST_F(CbDragTest, CloseButtonsCloseOnlyWhenReleasedInside) {
  TInputLock lock;
  TCbDock* dock = NewDock("dckTop", dpTop);
  for (bool floating : {false, true}) {
    for (bool inside : {false, true}) {
      SCOPED_TRACE(std::string(floating ? "floating" : "docked") + (inside ? ", inside" : ", outside"));
      TDockTestBar* a = NewBar(floating ? (inside ? "F1" : "F2") : (inside ? "D1" : "D2"), 100);
      a->SetCloseButtonWhenDocked(true);
      int closed = 0;
      a->OnClose = [&](TObject*) { ++closed; };
      Dock(a, dock, 0, 0);
      TRect button;
      HWND target = a->Handle();
      if (floating) {
        a->SetFloatingPosition({300, 200});
        a->SetFloating(true);
        target = a->FloatFrame()->Handle();
        a->FloatFrame()->GetCloseButtonRect(true, button);
        // The rectangle is relative to the window's corner, while the pointer needs screen
        // coordinates.
        button.Offset(ScreenRect(a->FloatFrame()).Left, ScreenRect(a->FloatFrame()).Top);
      } else {
        a->GetDockedCloseButtonRect(false, button);
        button.Offset(ScreenRect(a).Left, ScreenRect(a).Top);
      }
      TPoint p = inside ? TPoint{button.Left + 2, button.Top + 2} : TPoint{button.Right + 20, button.Bottom + 20};
      SetCursorPos(p.X, p.Y);
      // The release is queued first because the press below is sent and starts tracking the button
      // at once; it returns only after the release has been seen.
      PostMessageW(target, WM_LBUTTONUP, 0, 0);
      SendMessageW(target, WM_NCLBUTTONDOWN, HT_CB_CLOSE, PointToLParam(p));
      EXPECT_EQ(closed, inside ? 1 : 0);
      EXPECT_EQ(a->Visible(), !inside);
      // Takes away a bar whose close was not carried out, so that the next round starts with an
      // empty dock.
      a->Hide();
    }
  }
}

TEST_F(CbDragTest, DockedCloseButtonIsHotOnlyWhileThePointerIsOnIt) {
  TInputLock lock;
  Form->Show();
  TCbDock* dock = NewDock("dckTop", dpTop);
  TDockTestBar* a = NewBar("A", 100);
  a->SetCloseButtonWhenDocked(true);
  Dock(a, dock, 0, 40);
  TRect r = ScreenRect(a);
  TPoint button{-1, -1};
  // Finds the button by asking the window about its own points, row by row, and stops at the first
  // hit. Two pixels further in lies clear of the edge. The negative start value also serves as the
  // sign that nothing was found.
  for (int y = r.Top; y < r.Bottom && button.X < 0; ++y)
    for (int x = r.Left; x < r.Right && button.X < 0; ++x)
      if (SendMessageW(a->Handle(), WM_NCHITTEST, 0, PointToLParam({x, y})) == HT_CB_CLOSE) button = {x + 2, y + 2};
  ASSERT_GE(button.X, 0) << "no close button";
  // The real pointer has to be on the button as well as the message sent, since the leave notice
  // depends on where the pointer actually is.
  SetCursorPos(button.X, button.Y);
  SendMessageW(a->Handle(), WM_NCMOUSEMOVE, HT_CB_CLOSE, PointToLParam(button));
  EXPECT_TRUE(a->CloseHot());
  // The pointer goes away without another message to the window: only the
  // system's leave notice can take the highlight off.
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  EXPECT_TRUE(PumpUntil([&] { return !a->CloseHot(); }, 3000)) << "the close button stays highlighted";
}

// Each way of ending must leave B where it was, and not merely in the same dock: its bounds, row,
// position and lack of a frame are all compared. As nothing may change, each case also finds the
// start it needs: 80 + 10 = 90 pixels wide at 150.
TEST_F(CbDragTest, DragsThatLeaveTheWindowWhereItWas) {
  struct TCase {
    const char* Name;
    bool Smooth;
    TCbDockMode Mode;
    UINT EndMsg;
    WPARAM EndKey;
  } cases[] = {
      {"Escape during an outline drag", false, dmCanFloat, WM_KEYDOWN, VK_ESCAPE},
      {"another button press cancels", false, dmCanFloat, WM_LBUTTONDOWN, 0},
      {"a window that cannot float dropped away from every dock", true, dmCannotFloat, WM_LBUTTONUP, 0},
      {"a request to quit ends the drag", false, dmCanFloat, WM_QUIT, 0},
  };
  TInputLock lock;
  TCbDock* dock = NewDock("dckTop", dpTop);
  TDockTestBar* a = NewBar("A", 100);
  TDockTestBar* b = NewBar("B", 80);
  Dock(a, dock, 0, 0);
  Dock(b, dock, 0, 150);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    b->SetSmoothDrag(c.Smooth);
    b->SetDockMode(c.Mode);
    StartAt(b, {10, 10});
    // The target is below the dock, where a normal release would float the window, so staying
    // docked is due to the way the drag ends.
    QueueMove(b, b->ClientToScreen({60, 200}));
    PostMessageW(b->Handle(), c.EndMsg, c.EndKey, 0);
    b->BeginMoving(10, 10);
    EXPECT_EQ(b->CurrentDock(), dock);
    EXPECT_EQ(b->BoundsRect(), Bounds(150, 0, 90, 26));
    EXPECT_EQ(b->DockRow(), 0);
    EXPECT_EQ(b->DockPos(), 150);
    EXPECT_EQ(b->FloatFrame(), nullptr);
    EXPECT_NE(GetCapture(), b->Handle());
    if (c.EndMsg == WM_QUIT) {
      MSG quit;
      // The drag loop takes the quit message off the queue and must post it again for the
      // application's main loop. Removing it here keeps it from ending later message loops in the
      // same test run.
      EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the application would not end";
    }
  }
}

TEST_F(CbDockTest, AFrameInAFloatingWindowServesTheFormTheWindowBelongsTo) {
  // A view's frame with its action list inside a dockable window: floating,
  // the window's frame is a form of its own, yet the form it belongs to keeps
  // the frame's actions in its shortcut search.
  TCbDock* dock = NewDock("dckTop", dpTop);
  TDockTestBar* b = NewBar("B", 120);
  Dock(b, dock, 0, 0);
  auto* view = new TFrame(Form);
  view->SetParent(b);
  auto* list = new TActionList(view);
  // Counts occurrences and does not just look for one, so a list that is registered twice, once
  // through each form, fails as well as one that is lost.
  const auto listed = [&] {
    const std::vector<TActionList*> lists = FormActionLists(*Form);
    return std::count(lists.begin(), lists.end(), list);
  };
  EXPECT_EQ(listed(), 1);
  b->SetFloating(true);
  ASSERT_NE(b->FloatFrame(), nullptr);
  // The frame points back to the form the window belongs to; this is the link that lets a view
  // inside a separate form still be counted with the original one.
  EXPECT_EQ(b->FloatFrame()->FloatingHost(), Form);
  EXPECT_EQ(listed(), 1);
  b->SetCurrentDock(dock);
  ASSERT_TRUE(b->IsDocked());
  EXPECT_EQ(listed(), 1);
}

} // namespace
