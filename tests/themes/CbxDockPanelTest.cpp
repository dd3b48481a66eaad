// Dockable panels and multi-docks: the share-out of a dock's length and the
// split drag as tables, then panels in real docks on a form: arrangement,
// hit codes, split and edge drags with the real pointer, and layouts written
// to an INI file and read back.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "commandbars/CbLayoutStore.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/themes/FakeTheme.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxNexus.h"

namespace {

// Checks the split and resize arithmetic on bare numbers, then docks and panels with real windows.
// The fixture makes a fake theme current before a case builds its docks and frees the nexus after
// the base teardown. Drags keep one order: the pointer is placed, the moves and the closing
// message are posted, and the button press is sent last, because it runs the drag to its end
// before it returns. The layout fixture adds three panels and an INI path; its cases save, alter
// the panels or the file, and load again.
TEST(CbxSplitLayout, ArrangementTable) {
  struct TIn {
    // A Max of 0 means no upper limit. Length is the wanted length before the share-out.
    int Min, Max, Length;
  };
  // Spare room is split equally, not in proportion: 100 and 300 in 800 leave 400 over and get 200
  // each. Wishes are clamped first: 5 and 900 become 60 and 100, and as the second is then at its
  // maximum, the first takes the whole remaining 140 and ends at 200. Shrinking 300 and 300 to
  // 400, the second stops at 250 after giving 50 and the first gives the other 150.
  struct TCase {
    const char* Name;
    int Avail;
    std::vector<TIn> In;
    std::vector<int> Lengths;
  } cases[] = {
      {"one panel without a maximum fills the dock", 500, {{40, 0, 100}}, {500}},
      {"two panels grow by equal shares", 800, {{8, 0, 100}, {8, 0, 300}}, {300, 500}},
      {"seven pixels over three panels: 2, 3, 2", 37, {{8, 0, 10}, {8, 0, 10}, {8, 0, 10}}, {12, 13, 12}},
      {"running totals round halves to even: 0.5 gives 0, 1 gives 1", 21, {{1, 0, 10}, {1, 0, 10}}, {10, 11}},
      {"less room than the minimums: all at their minimum", 250, {{100, 0, 150}, {100, 0, 20}, {100, 0, 300}},
       {100, 100, 100}},
      {"more room than the maximums: all at their maximum", 200, {{10, 50, 20}, {10, 60, 20}}, {50, 60}},
      {"a maximum reached stops that panel, the rest goes on", 400, {{8, 120, 100}, {8, 0, 100}}, {120, 280}},
      {"shrinking stops at a minimum", 400, {{50, 0, 300}, {250, 0, 300}}, {150, 250}},
      {"wanted lengths are clamped first", 300, {{60, 0, 5}, {60, 100, 900}}, {200, 100}},
      {"a dock of no length", 0, {{8, 0, 100}}, {8}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TCbxSplitRecord> records;
    for (const TIn& in : c.In) records.push_back({in.Min, in.Max, in.Length, 0});
    CbxArrangeSplits(records, c.Avail);
    // A panel starts where the one before it ends, even when the total misses the room: three
    // minimums of 100 in a dock of 250 start at 0, 100 and 200 and run past its end.
    int position = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(records[i].Length, c.Lengths[i]);
      EXPECT_EQ(records[i].Position, position);
      position += c.Lengths[i];
    }
  }
}

TEST(CbxSplitLayout, SplitStepTable) {
  // Delta moves the boundary after panel K, positive towards the end of the row. The shrinking
  // side gives way from the boundary outwards: with minimums 50, 80, 50 a move of 50 takes 20 from
  // the second panel, then 30 from the third. The growing side puts it all into the panel at the
  // boundary: -30 at K = 0 gives 70, 130, 100.
  struct TCase {
    const char* Name;
    std::vector<int> Mins;
    int K, Delta;
    std::vector<int> Lengths;
  } cases[] = {
      {"the second gives 20, the third the other 30", {50, 80, 50}, 0, 50, {150, 80, 70}},
      {"both neighbours at their minimum: the move stops at 20", {50, 80, 100}, 0, 50, {120, 80, 100}},
      {"moving back up grows the panels below", {50, 50, 50}, 0, -30, {70, 130, 100}},
      {"the leading side passes on what it cannot give", {50, 50, 50}, 1, -80, {70, 50, 180}},
      {"no movement: the starting lengths", {50, 50, 50}, 1, 0, {100, 100, 100}},
      {"the boundary after the last panel does not move", {50, 50, 50}, 2, 40, {100, 100, 100}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TCbxSplitTrack> tracks;
    for (int m : c.Mins) tracks.push_back({100, m, 1000, 0, 0});
    CbxSplitStep(tracks, c.K, c.Delta);
    int position = 0, total = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(tracks[i].Length, c.Lengths[i]);
      EXPECT_EQ(tracks[i].Position, position);
      position += tracks[i].Length;
      total += tracks[i].Length;
    }
    EXPECT_EQ(total, 300) << "a split drag never changes the row's length";
  }
}

TEST(CbxSplitLayout, ResizeLimitKeepsTheFormsCentre) {
  // A 150-pixel panel in a form 600 wide whose docks take 150 + 100: it may
  // grow by the 350 the centre has, less 32.
  EXPECT_EQ(CbxDockedResizeLimit(150, 600, 250), 468);
  // Only 200 - 190 = 10 pixels are free, so the limit is 150 + 10 - 32 = 128, below the panel's
  // present 150.
  EXPECT_EQ(CbxDockedResizeLimit(150, 200, 190), 128) << "a crowded form lets the panel shrink only";
}

// The cases create docks and panels with Form as their owner and do not delete them. Names have to
// be distinct and known, as the layout file refers to panels and docks by name.
class CbxDockPanelTest : public TGuiTest {
protected:
  // The fake theme has to be registered before the nexus asks for it by name.
  void SetUp() override {
    TGuiTest::SetUp();
    EnsureFakeTheme("PanelFake");
    CreateThemeNexus("PanelFake");
    UpdateDockPanelFrameWidth();
  }
  // The reverse of SetUp: the nexus outlives whatever the base takes down.
  void TearDown() override {
    TGuiTest::TearDown();
    FreeThemeNexus();
  }
  // The position is set before the parent, so the dock already knows its side when it enters the
  // form.
  TCbxMultiDock* NewMultiDock(const char* name, TCbDockPosition pos) {
    auto* dock = new TCbxMultiDock(Form);
    dock->SetName(name);
    dock->SetPosition(pos);
    dock->SetParent(Form);
    return dock;
  }
  // The order and the split size are in place before SetParent, so the dock's first arrangement
  // can use them. The split size goes to the dimension along the dock: the height at the left or
  // right, the width at the top or bottom.
  TCbxDockablePanel* NewPanel(const char* name, TCbDock* dock, int pos, int split) {
    auto* p = new TCbxDockablePanel(Form);
    p->SetName(name);
    p->SetText(name);
    p->SetDockPos(pos);
    bool vertical = dock->Position() == dpLeft || dock->Position() == dpRight;
    if (vertical)
      p->SetSplitHeight(split);
    else
      p->SetSplitWidth(split);
    p->SetParent(dock);
    return p;
  }
  // The whole window with its frame, in screen coordinates. Right and Bottom lie one past the last
  // pixel, which is why the probes use Right - 1 and Bottom - 1.
  static TRect ScreenRect(TWinControl* c) {
    RECT r{};
    GetWindowRect(c->Handle(), &r);
    return Rect(r.left, r.top, r.right, r.bottom);
  }
  // Queues a pointer move to a screen point. The moves go through the form,
  // which stays put while docks and panels move under a live drag.
  void QueueMove(TPoint screen) {
    // Posted and not sent, so the move waits in the queue until the drag's own loop fetches it.
    // WM_MOUSEMOVE carries client coordinates, hence the conversion.
    PostMessageW(Form->Handle(), WM_MOUSEMOVE, MK_LBUTTON, PointToLParam(Form->ScreenToClient(screen)));
  }
  // Sent, so the code comes back at once. WM_NCHITTEST takes screen coordinates, unlike the mouse
  // moves above.
  static int HitCode(TWinControl* w, TPoint screen) {
    return static_cast<int>(SendMessageW(w->Handle(), WM_NCHITTEST, 0, PointToLParam(screen)));
  }
  // The frame of a docked panel: 2 on each side, the small caption on top.
  static int NcX() { return 4; }
  // Holds for left and right docks. In a top dock the caption stands at the side and adds to the
  // width instead.
  static int NcY() { return 4 + GetSystemMetrics(SM_CYSMCAPTION); }
};

TEST_F(CbxDockPanelTest, MultiDockSharesItsLengthAndFollowsThePanels) {
  TCbxMultiDock* left = NewMultiDock("mdLeft", dpLeft);
  TCbxDockablePanel* a = NewPanel("dpA", left, 0, 100);
  TCbxDockablePanel* b = NewPanel("dpB", left, 1, 100);
  // The heights below rest on this length: two wishes of 100 leave 100 over, so both panels get
  // 150.
  ASSERT_EQ(left->Height(), 300);
  EXPECT_EQ(a->BoundsRect(), Bounds(0, 0, 128 + NcX(), 150));
  EXPECT_EQ(b->BoundsRect(), Bounds(0, 150, 128 + NcX(), 150));
  EXPECT_EQ(left->Width(), 128 + NcX()) << "the dock is as thick as its widest panel";
  EXPECT_EQ(a->ClientWidth(), 128);
  EXPECT_EQ(a->ClientHeight(), 150 - NcY());

  b->SetDockedWidth(170);
  EXPECT_EQ(left->Width(), 170 + NcX());
  EXPECT_EQ(a->Width(), 170 + NcX()) << "every panel takes the dock's thickness";
  // Being stretched to 150 did not replace a's wish of 100, so 100 and 200 now add up to 300
  // exactly.
  b->SetSplitHeight(200);
  EXPECT_EQ(a->Height(), 100) << "split sizes 100 and 200 fill the 300 pixels as they are";
  EXPECT_EQ(b->BoundsRect(), Bounds(0, 100, 170 + NcX(), 200));

  // The 170 was b's width; a keeps its own docked width of 128, which counts again once b is
  // hidden.
  b->Hide();
  EXPECT_EQ(a->BoundsRect(), Bounds(0, 0, 128 + NcX(), 300)) << "alone, a panel fills the dock";
  a->Hide();
  EXPECT_EQ(left->Width(), 0) << "an empty dock takes no room";
  left->SetFixAlign(true);
  EXPECT_EQ(left->Width(), 1) << "a FixAlign dock keeps one pixel";
}

TEST_F(CbxDockPanelTest, OnlyPanelsGoIntoAMultiDock) {
  TCbxMultiDock* top = NewMultiDock("mdTop", dpTop);
  auto* edit = new TEdit(Form);
  try {
    edit->SetParent(top);
    FAIL() << "no error";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Cannot insert TEdit into TCbxMultiDock");
  }
  // The refusal leaves nothing half done: the edit has no parent and the dock no control.
  EXPECT_EQ(edit->Parent(), nullptr);
  EXPECT_EQ(top->ControlCount(), 0);
  auto* p = new TCbxDockablePanel(Form);
  EXPECT_TRUE(top->AcceptsDockableWindow(p));
  // Dock and panel both have a say: the dock still takes the class, but the panel's own set of
  // supported docks rules this one out.
  p->SetSupportedDocks(dkStandardDock);
  EXPECT_FALSE(p->CanDockTo(top));
}

TEST_F(CbxDockPanelTest, FrameSizesAndCaptionPlaces) {
  struct TCase {
    TCbDockPosition Pos;
    bool VerticalCaption;
  } cases[] = {{dpLeft, false}, {dpTop, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Pos);
    TCbxMultiDock* dock = NewMultiDock(c.Pos == dpLeft ? "mdL" : "mdT", c.Pos);
    TCbxDockablePanel* p = NewPanel(c.Pos == dpLeft ? "pL" : "pT", dock, 0, 0);
    EXPECT_EQ(p->IsVerticalCaption(), c.VerticalCaption);
    TPoint nc;
    p->GetNCSize(nc);
    int caption = GetSystemMetrics(SM_CYSMCAPTION);
    EXPECT_EQ(nc, (c.VerticalCaption ? TPoint{4 + caption, 4} : TPoint{4, 4 + caption}));
    EXPECT_EQ(p->Width() - p->ClientWidth(), nc.X);
    EXPECT_EQ(p->Height() - p->ClientHeight(), nc.Y);
    TRect close;
    // The button begins caption - 1 short of the far end of the caption strip, and that end is the
    // client size plus the leading frame of 2. With a client width of 128 and a caption of 17 it
    // starts at 130 - 16 = 114.
    p->GetDockedCloseButtonRect(false, close);
    if (c.VerticalCaption)
      EXPECT_EQ(close.TopLeft(), (TPoint{2, p->ClientHeight() + 2 - (caption - 1)})) << "bottom left";
    else
      EXPECT_EQ(close.TopLeft(), (TPoint{p->ClientWidth() + 2 - (caption - 1), 2})) << "top right";
    EXPECT_EQ(p->PanelViewType(), 0x4401);
  }
}

TEST_F(CbxDockPanelTest, PanesBuiltBeforeTheWindowKeepTheirPlacesWhenItIsMade) {
  // Built as the main window is, before any window exists: docks with bound
  // lines, panels with their caption along and across, each holding a
  // client-aligned control. Making the windows must move nothing: each move
  // is a round trip to the system and a repaint.
  TForm form(nullptr);
  form.SetBounds(0, 0, 500, 400);
  // Each panel is followed directly by the control it holds; the last check relies on that when it
  // reads all[i + 1].
  std::vector<TWinControl*> all;
  struct TDockCase {
    const char* Name;
    TCbDockPosition Pos;
    TCbDockBoundLines Lines;
    int Panels;
  } docks[] = {{"mdLeft", dpLeft, blRight, 2}, {"mdBottom", dpBottom, blTop | blBottom, 1}, {"mdRight", dpRight, 0, 1}};
  for (const TDockCase& d : docks) {
    auto* dock = new TCbxMultiDock(&form);
    dock->SetName(d.Name);
    dock->SetPosition(d.Pos);
    dock->SetBoundLines(d.Lines);
    dock->SetParent(&form);
    all.push_back(dock);
    for (int i = 0; i < d.Panels; ++i) {
      auto* panel = new TCbxDockablePanel(&form);
      panel->SetName(std::string(d.Name) + "Panel" + std::to_string(i));
      panel->SetDockPos(i);
      panel->SetParent(dock);
      auto* inside = new TPanel(&form);
      inside->SetParent(panel);
      inside->SetAlign(alClient);
      all.push_back(panel);
      all.push_back(inside);
    }
  }
  std::vector<TRect> before;
  for (TWinControl* c : all) {
    // The bounds have to be recorded while no window exists, so a window made too early ends the
    // case.
    ASSERT_FALSE(c->HandleAllocated());
    before.push_back(c->BoundsRect());
  }
  form.HandleNeeded();
  for (size_t i = 0; i < all.size(); ++i) {
    TWinControl* c = all[i];
    // The inner panels have no name, so the trace uses their parent's.
    SCOPED_TRACE(c->Name().empty() ? std::string(c->Parent()->Name()) + "'s content" : c->Name());
    EXPECT_EQ(c->BoundsRect(), before[i]);
    // The window's own client area, as the system gives it, is what the
    // control was aligned to.
    if (auto* panel = dynamic_cast<TCbxDockablePanel*>(c)) {
      RECT client{};
      GetClientRect(panel->Handle(), &client);
      EXPECT_EQ(all[i + 1]->BoundsRect(), Rect(0, 0, client.right, client.bottom));
    }
  }
}

TEST_F(CbxDockPanelTest, HitCodesOfADockedPanel) {
  TCbxMultiDock* left = NewMultiDock("mdLeft", dpLeft);
  TCbxDockablePanel* a = NewPanel("dpA", left, 0, 100);
  TCbxDockablePanel* b = NewPanel("dpB", left, 1, 100);
  TRect ra = ScreenRect(a), rb = ScreenRect(b);
  TPoint client = a->ClientToScreen({10, 10});
  // The boundary between two panels answers on both sides, as HT_CBX_SPLITBOTTOM in the upper
  // panel and HT_CBX_SPLITTOP in the lower. The top of the first panel has no neighbour to trade
  // room with and gives HTNOWHERE.
  struct TCase {
    const char* Name;
    TCbxDockablePanel* Panel;
    TPoint P;
    int Code;
  } cases[] = {
      {"the edge facing the form", a, {ra.Right - 1, ra.Top + 40}, HTRIGHT},
      {"the boundary below the first panel", a, {ra.Left + 40, ra.Bottom - 1}, HT_CBX_SPLITBOTTOM},
      {"the boundary above the second", b, {rb.Left + 40, rb.Top + 1}, HT_CBX_SPLITTOP},
      {"no boundary above the first", a, {ra.Left + 40, ra.Top}, HTNOWHERE},
      {"the caption", a, {ra.Left + 20, ra.Top + 5}, HT_CB_DRAG},
      {"the close button", a, {ra.Right - 8, ra.Top + 5}, HT_CB_CLOSE},
      {"the client area belongs to the hosted controls", a, client, HTCLIENT},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(HitCode(c.Panel, c.P), c.Code);
  }
  a->SetResizable(false);
  EXPECT_EQ(HitCode(a, {ra.Right - 1, ra.Top + 40}), HTNOWHERE) << "a fixed panel has no resizing edge";
}

// Sizes are clamped as they are written: a minimum of 3 becomes 8, and a docked width of 5 becomes
// the minimum of 32 set just before it. The split size and the snap distance stop at 0.
TEST_F(CbxDockPanelTest, WritersAndTheSizesEachPlaceRemembers) {
  auto* p = new TCbxDockablePanel(Form);
  p->SetMinClientWidth(3);
  EXPECT_EQ(p->MinClientWidth(), 8) << "never below 8";
  p->SetMinClientWidth(32);
  p->SetDockedWidth(5);
  EXPECT_EQ(p->DockedWidth(), 32) << "raised to the minimum";
  p->SetSplitWidth(-4);
  p->SetSnapDistance(-1);
  EXPECT_EQ(p->SplitWidth(), 0);
  EXPECT_EQ(p->SnapDistance(), 0);

  // Sizes remembered by place: a top dock keeps the height, floating keeps both.
  TCbxMultiDock* top = NewMultiDock("mdTop", dpTop);
  p->SetName("dpP");
  p->SetDockedWidth(140);
  p->SetParent(top);
  TPoint nc;
  p->GetNCSize(nc);
  // Docked sizes are stored without the frame, so nc.Y is added here to arrive at a docked height
  // of 90.
  p->SetBounds(p->Left(), p->Top(), p->Width(), 90 + nc.Y);
  EXPECT_EQ(p->DockedHeight(), 90);
  EXPECT_EQ(p->DockedWidth(), 140) << "a top dock does not change the docked width";

  // First floating: from a top dock the client width it has now, and the
  // docked height.
  const int clientWidth = p->Width() - nc.X;
  p->SetFloating(true);
  ASSERT_TRUE(p->IsFloating());
  EXPECT_EQ(p->FloatingWidth(), clientWidth);
  EXPECT_EQ(p->FloatingHeight(), 90);
  EXPECT_EQ(p->ClientWidth(), clientWidth);
  // Floating bounds count as they are, with no frame taken off: 200 by 150 is remembered as 200 by
  // 150.
  p->SetBounds(p->Left(), p->Top(), 200, 150);
  EXPECT_EQ(p->FloatingWidth(), 200);
  EXPECT_EQ(p->FloatingHeight(), 150);

  // From a left dock it takes the docked width.
  auto* q = new TCbxDockablePanel(Form);
  q->SetName("dpQ");
  q->SetDockedWidth(111);
  q->SetParent(NewMultiDock("mdL", dpLeft));
  q->SetFloating(true);
  EXPECT_EQ(q->FloatingWidth(), 111);
}

// ---- Drags with the real pointer -----------------------------------------------------

TEST_F(CbxDockPanelTest, SplitDragStopsAtTheNeighboursMinimum) {
  // Held for the whole case, since SetCursorPos moves the one pointer that the desktop shares.
  TInputLock lock;
  TCbxMultiDock* left = NewMultiDock("mdLeft", dpLeft);
  TCbxDockablePanel* a = NewPanel("dpA", left, 0, 100);
  TCbxDockablePanel* b = NewPanel("dpB", left, 1, 100);
  TCbxDockablePanel* c = NewPanel("dpC", left, 2, 100);
  // Minimums are client sizes while the split works on whole panel heights, so the frame is taken
  // off to get limits of 80 and 100.
  b->SetMinClientHeight(80 - NcY());
  c->SetMinClientHeight(100 - NcY());
  ASSERT_EQ(b->Height(), 100);
  for (bool smooth : {true, false}) {
    SCOPED_TRACE(smooth ? "live" : "outline");
    // The live round leaves split heights of 120, 80 and 100; the outline round needs them back at
    // 100.
    for (TCbxDockablePanel* p : {a, b, c}) {
      p->SetSmoothDockedResize(smooth);
      p->SetSplitHeight(100);
    }
    TRect ra = ScreenRect(a);
    TPoint boundary{ra.Left + 30, ra.Bottom - 1};
    ASSERT_EQ(HitCode(a, boundary), HT_CBX_SPLITBOTTOM);
    SetCursorPos(boundary.X, boundary.Y);
    // The whole drag is queued before it begins. The press below is sent, and its handler fetches
    // these messages and returns once the posted release has ended the drag. Queued after the
    // press, they would come too late to steer or end it.
    QueueMove({boundary.X, boundary.Y + 30});
    QueueMove({boundary.X, boundary.Y + 50});
    PostMessageW(a->Handle(), WM_LBUTTONUP, 0, 0);
    SendMessageW(a->Handle(), WM_NCLBUTTONDOWN, HT_CBX_SPLITBOTTOM, PointToLParam(boundary));
    // The pointer asks for 50. The second panel goes from 100 to its minimum of 80, the third
    // already stands at its minimum of 100, so the boundary stops after 20.
    EXPECT_EQ(a->Height(), 120) << "the move is limited to the 20 pixels the second panel can give";
    EXPECT_EQ(b->Height(), 80);
    EXPECT_EQ(c->Height(), 100);
    EXPECT_EQ(b->Top(), 120);
    EXPECT_EQ(a->SplitHeight(), 120) << "the split sizes are stored";
    EXPECT_EQ(b->SplitHeight(), 80);
    EXPECT_EQ(c->SplitHeight(), 100);
    EXPECT_EQ(GetCapture(), nullptr) << "the capture is released";
  }
}

TEST_F(CbxDockPanelTest, EdgeDragBackToItsStartKeepsTheSize) {
  TInputLock lock;
  // Code is the edge facing the form's centre, the only one that resizes the dock. In right and
  // bottom docks that is the panel's own left or top, and these two are run in outline mode as
  // well.
  struct TCase {
    TCbDockPosition Pos;
    int Code;
    bool Smooth;
  } cases[] = {{dpLeft, HTRIGHT, true},   {dpRight, HTLEFT, true},  {dpTop, HTBOTTOM, true},
               {dpBottom, HTTOP, true},   {dpRight, HTLEFT, false}, {dpBottom, HTTOP, false}};
  int n = 0;
  for (const TCase& c : cases) {
    // Adding 100 in outline mode tells the two runs with the same edge code apart in the trace.
    SCOPED_TRACE(c.Code + (c.Smooth ? 0 : 100));
    // Earlier docks stay on the form, so the names are numbered to keep them distinct.
    std::string name = "md" + std::to_string(++n);
    TCbxMultiDock* dock = NewMultiDock(name.c_str(), c.Pos);
    TCbxDockablePanel* p = NewPanel(("p" + name).c_str(), dock, 0, 0);
    p->SetSmoothDockedResize(c.Smooth);
    // Here vertical is the direction of the drag, so it stands for a height in a top or bottom
    // dock. In NewPanel the same word means a dock at the left or right.
    const bool vertical = c.Code == HTTOP || c.Code == HTBOTTOM;
    const int before = vertical ? p->DockedHeight() : p->DockedWidth();
    TRect r = ScreenRect(p);
    TPoint edge = c.Code == HTRIGHT    ? TPoint{r.Right - 1, r.Top + 40}
                  : c.Code == HTLEFT   ? TPoint{r.Left, r.Top + 40}
                  : c.Code == HTBOTTOM ? TPoint{r.Left + 40, r.Bottom - 1}
                                       : TPoint{r.Left + 40, r.Top};
    ASSERT_EQ(HitCode(p, edge), c.Code);
    // Out by 20 pixels (the panel grows by 20 whichever edge it is), then back.
    TPoint out = c.Code == HTRIGHT ? TPoint{edge.X + 20, edge.Y}
                 : c.Code == HTLEFT ? TPoint{edge.X - 20, edge.Y}
                 : c.Code == HTBOTTOM ? TPoint{edge.X, edge.Y + 20}
                                      : TPoint{edge.X, edge.Y - 20};
    SetCursorPos(edge.X, edge.Y);
    // In a right or bottom dock a live drag moves the panel's own origin, so distances measured
    // from the panel would drift. Ending on the starting pixel must give exactly the starting
    // size.
    QueueMove(out);
    QueueMove(edge);
    PostMessageW(p->Handle(), WM_LBUTTONUP, 0, 0);
    SendMessageW(p->Handle(), WM_NCLBUTTONDOWN, static_cast<WPARAM>(c.Code), PointToLParam(edge));
    EXPECT_EQ(vertical ? p->DockedHeight() : p->DockedWidth(), before);
    EXPECT_EQ(GetCapture(), nullptr);

    // The same drag without the way back. The first one restored the size, so the edge is again at
    // the same point, and a docked width of 128 must end at 148.
    SetCursorPos(edge.X, edge.Y);
    QueueMove(out);
    PostMessageW(p->Handle(), WM_LBUTTONUP, 0, 0);
    SendMessageW(p->Handle(), WM_NCLBUTTONDOWN, static_cast<WPARAM>(c.Code), PointToLParam(edge));
    EXPECT_EQ(vertical ? p->DockedHeight() : p->DockedWidth(), before + 20) << "an edge follows the pointer exactly";
    TPoint nc;
    p->GetNCSize(nc);
    EXPECT_EQ(vertical ? dock->Height() : dock->Width(), before + 20 + (vertical ? nc.Y : nc.X));
    // With its panel hidden the dock takes no room, so the next case does not have to share the
    // form with it.
    p->Hide();
  }
}

TEST_F(CbxDockPanelTest, ARefusedEndRestoresTheStartingSize) {
  TInputLock lock;
  TCbxMultiDock* dock = NewMultiDock("mdLeft", dpLeft);
  TCbxDockablePanel* p = NewPanel("dpA", dock, 0, 0);
  std::vector<TCbxResizingStage> stages;
  // Agrees to the beginning and to the moves and refuses only the end, so the drag has already
  // changed the size when it is turned down.
  p->OnDockedResizing = [&](TObject*, bool vertical, int&, TCbxResizingStage stage, bool& allow) {
    EXPECT_FALSE(vertical);
    stages.push_back(stage);
    if (stage == rsEndResizing) allow = false;
  };
  const int width = p->Width();
  TRect r = ScreenRect(p);
  TPoint edge{r.Right - 1, r.Top + 40};
  SetCursorPos(edge.X, edge.Y);
  QueueMove({edge.X + 30, edge.Y});
  // Escape ends the drag in place of a button release; the end stage is still reported and the
  // capture still has to be given up.
  PostMessageW(p->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  SendMessageW(p->Handle(), WM_NCLBUTTONDOWN, HTRIGHT, PointToLParam(edge));
  EXPECT_EQ((std::vector<TCbxResizingStage>{rsBeginResizing, rsResizing, rsEndResizing}), stages);
  EXPECT_EQ(p->Width(), width);
  EXPECT_EQ(p->DockedWidth(), 128) << "nothing of the refused drag is kept";
  EXPECT_EQ(GetCapture(), nullptr);
}

// ---- Layouts ----------------------------------------------------------------------------

class CbxPanelLayoutTest : public CbxDockPanelTest {
protected:
  // The split heights 100 and 200 fill the left dock's 300 pixels unchanged. A's 150 against B's
  // 128 makes A the widest panel there, so the dock's width changes when a load makes A narrower.
  void SetUp() override {
    CbxDockPanelTest::SetUp();
    Left = NewMultiDock("mdLeft", dpLeft);
    Right = NewMultiDock("mdRight", dpRight);
    A = NewPanel("dpA", Left, 0, 100);
    B = NewPanel("dpB", Left, 1, 200);
    C = NewPanel("dpC", Right, 0, 0);
    A->SetDockedWidth(150);
    C->SetDockedWidth(90);
    Ini = Dir.File("layout.ini");
  }
  testsupport::TempDir Dir;
  std::string Ini;
  TCbxMultiDock *Left = nullptr, *Right = nullptr;
  TCbxDockablePanel *A = nullptr, *B = nullptr, *C = nullptr;
};

TEST_F(CbxPanelLayoutTest, WrittenAndReadBackEqual) {
  A->SetFloatingWidth(210);
  A->SetFloatingHeight(170);
  SaveDockLayoutToIni(Form, Ini, "tlbx.");
  {
    // Opened in a block of its own, so that the object is gone before the layout is loaded from
    // the same file.
    TIniFile ini(Ini);
    TStringList keys;
    ini.ReadSection("tlbx.dpA", keys);
    std::vector<std::string> names;
    for (int i = 0; i < keys.Count(); ++i) names.push_back(keys.Strings(i));
    // The keys a panel adds must follow FloatTop in this order with nothing after them; what
    // stands before it is not compared.
    auto at = std::find(names.begin(), names.end(), "FloatTop");
    ASSERT_NE(at, names.end());
    EXPECT_EQ(std::vector<std::string>(at + 1, names.end()),
              (std::vector<std::string>{"DPDockedWidth", "DPDockedHeight", "DPFloatingWidth", "DPFloatingHeight",
                                        "DPSplitWidth", "DPSplitHeight"}));
    EXPECT_EQ(ini.ReadInteger("tlbx.dpA", "DPDockedWidth", 0), 150);
    EXPECT_EQ(ini.ReadInteger("tlbx.dpA", "DPFloatingWidth", 0), 210);
    EXPECT_EQ(ini.ReadInteger("tlbx.dpB", "DPSplitHeight", 0), 200);
  }
  // Recorded in the saved state, so the load is judged by where the panels end up and not only by
  // the values read.
  const TRect boundsA = A->BoundsRect(), boundsB = B->BoundsRect(), boundsC = C->BoundsRect();
  A->SetDockedWidth(60);
  A->SetFloatingWidth(0);
  B->SetSplitHeight(20);
  C->SetDockedWidth(200);
  // C changes docks too, so loading has to return it to the right dock before the bounds can
  // match.
  C->SetParent(Left);
  LoadDockLayoutFromIni(Form, Ini, "tlbx.");
  EXPECT_EQ(A->DockedWidth(), 150);
  EXPECT_EQ(A->FloatingWidth(), 210);
  EXPECT_EQ(A->FloatingHeight(), 170);
  EXPECT_EQ(B->SplitHeight(), 200);
  EXPECT_EQ(C->DockedWidth(), 90);
  EXPECT_EQ(C->CurrentDock(), Right);
  EXPECT_EQ(A->BoundsRect(), boundsA);
  EXPECT_EQ(B->BoundsRect(), boundsB);
  EXPECT_EQ(C->BoundsRect(), boundsC);
}

TEST_F(CbxPanelLayoutTest, DamagedValuesAreClamped) {
  SaveDockLayoutToIni(Form, Ini, "tlbx.");
  const int wide = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  {
    TIniFile ini(Ini);
    ini.WriteInteger("tlbx.dpA", "DPDockedWidth", -50);
    ini.WriteInteger("tlbx.dpA", "DPDockedHeight", 0);
    ini.WriteInteger("tlbx.dpA", "DPFloatingWidth", 99999999);
    ini.WriteInteger("tlbx.dpA", "DPFloatingHeight", -7);
    ini.WriteInteger("tlbx.dpA", "DPSplitHeight", -3);
    ini.WriteInteger("tlbx.dpB", "DPSplitHeight", 2000000000);
    ini.WriteInteger("tlbx.dpC", "DPDockedWidth", 3);
    ini.EraseSection("tlbx.dpB");
    // The section now has placement keys only and no DP key, so the load must leave B's split
    // height at 200.
    ini.WriteInteger("tlbx.dpB", "Rev", 2000);
    ini.WriteString("tlbx.dpB", "DockedTo", "mdLeft");
    ini.WriteInteger("tlbx.dpB", "DockPos", 1);
  }
  // Set before loading, so the stored 3 is raised to this panel's own minimum of 40 and not to the
  // 32 that A gets.
  C->SetMinClientWidth(40);
  LoadDockLayoutFromIni(Form, Ini, "tlbx.");
  EXPECT_EQ(A->DockedWidth(), 32) << "negative: the minimum";
  EXPECT_EQ(A->DockedHeight(), 32) << "zero: the minimum";
  // The upper limit is the width of all monitors together but at least 640: on a desktop 1920
  // wide, 99999999 becomes 1920.
  EXPECT_EQ(A->FloatingWidth(), std::max(wide, 640)) << "past any screen: the screen";
  EXPECT_EQ(A->FloatingHeight(), 0) << "negative: derived again when it floats";
  EXPECT_EQ(A->SplitHeight(), 0);
  EXPECT_EQ(B->SplitHeight(), 200) << "a section without the keys keeps the values";
  EXPECT_EQ(C->DockedWidth(), 40);
  for (TCbxDockablePanel* p : {A, B, C}) {
    SCOPED_TRACE(p->Name());
    EXPECT_GT(p->ClientWidth(), 0);
    EXPECT_GT(p->ClientHeight(), 0);
  }
  // A was loaded at 32 and B kept its 128, so the dock takes B's width plus the frame.
  EXPECT_EQ(Left->Width(), 128 + NcX()) << "B, 128 wide, is now the widest panel of the left dock";
}

} // namespace
