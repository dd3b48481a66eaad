#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Exceptions.h"
#include "tests/GuiTesting.h"

namespace {

using TLog = std::vector<std::string>;

// A window control that records what reaches each stage of its chain.
class TProbe : public TCustomControl {
public:
  explicit TProbe(TComponent* owner, TLog* log = nullptr, std::string tag = "probe")
      : TCustomControl(owner), Log(log), Tag(std::move(tag)) {}
  ~TProbe() override {
    if (Destroyed) *Destroyed = true;
  }
  TLog* Log;
  std::string Tag;
  bool* Destroyed = nullptr;
  TColor Fill = clRed;
  UINT Watch = 0; // a message whose arrival at HandleMessage is logged

  using TCustomControl::Perform;

protected:
  void Dispatch(TMessage& msg) override {
    if (msg.Msg == Watch && Log) Log->push_back(Tag + ".dispatch");
    TCustomControl::Dispatch(msg);
  }
  void HandleMessage(TMessage& msg) override {
    if (msg.Msg == Watch && Log) {
      Log->push_back(Tag + ".handle");
      msg.Result = 42;
      return;
    }
    TCustomControl::HandleMessage(msg);
  }
  void Paint() override {
    Canvas()->Brush()->SetColor(Fill);
    Canvas()->FillRect(ClientRect());
    Canvas()->Brush()->SetColor(clBlue);
    Canvas()->FillRect(Rect(2, 2, 8, 8));
  }
};

// A graphic control painting a green square with a black frame.
class TSquare : public TGraphicControl {
public:
  explicit TSquare(TComponent* owner, bool* destroyed = nullptr) : TGraphicControl(owner), Destroyed(destroyed) {}
  ~TSquare() override {
    if (Destroyed) *Destroyed = true;
  }
  bool* Destroyed;
  int Paints = 0;
  std::vector<UINT> Seen;

protected:
  void HandleMessage(TMessage& msg) override {
    Seen.push_back(msg.Msg);
    TGraphicControl::HandleMessage(msg);
  }
  void Paint() override {
    ++Paints;
    Canvas()->Brush()->SetColor(clLime);
    Canvas()->FillRect(Rect(0, 0, Width(), Height()));
    Canvas()->Brush()->SetColor(clBlack);
    Canvas()->FrameRect(Rect(0, 0, Width(), Height()));
  }
};

// The system's edit box, subclassed.
class TRawEdit : public TWinControl {
public:
  explicit TRawEdit(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }

protected:
  void CreateParams(TCreateParams& params) override {
    TWinControl::CreateParams(params);
    CreateSubClass(params, L"EDIT");
    params.Style |= WS_BORDER | ES_AUTOHSCROLL;
  }
};

class Controls : public TGuiTest {};

TEST_F(Controls, MessagesRunTheChainAndPerformNeedsNoWindow) {
  TLog log;
  auto* square = new TSquare(Form);
  // Without a parent or window the graphic control still answers through
  // its chain: the text messages and CM_HITTEST.
  square->SetText("abc");
  EXPECT_EQ(square->Text(), "abc");
  EXPECT_EQ(square->Perform(WM_GETTEXTLENGTH), 3);
  EXPECT_EQ(square->Perform(CM_HITTEST, 0, PointToLParam({1, 1})), 1);
  auto seen = [&](UINT m) { return std::count(square->Seen.begin(), square->Seen.end(), m); };
  EXPECT_EQ(seen(WM_SETTEXT), 1); // all through HandleMessage
  EXPECT_EQ(seen(CM_TEXTCHANGED), 1);
  EXPECT_EQ(seen(CM_HITTEST), 1);

  auto* probe = new TProbe(Form, &log);
  const UINT custom = WM_APP + 7;
  probe->Watch = custom;
  // A replaced WindowProc sees the message first and passes it on.
  TWndMethod old = probe->WindowProc;
  probe->WindowProc = [&log, old](TMessage& m) {
    if (m.Msg == WM_APP + 7) log.push_back("windowproc");
    old(m);
  };
  EXPECT_EQ(probe->Perform(custom), 42);
  EXPECT_EQ(log, (TLog{"windowproc", "probe.dispatch", "probe.handle"}));
  EXPECT_FALSE(probe->HandleAllocated()); // Perform made no window

  // The same chain from the system's side.
  log.clear();
  probe->SetParent(Form);
  EXPECT_EQ(SendMessageW(probe->Handle(), custom, 0, 0), 42);
  EXPECT_EQ(log, (TLog{"windowproc", "probe.dispatch", "probe.handle"}));
}

TEST_F(Controls, AnExceptionInAHandlerGoesToTheApplicationNotThroughTheWindow) {
  auto saved = Application->OnException;
  std::vector<std::string> handled;
  Application->OnException = [&](const std::exception& e) { handled.push_back(e.what()); };
  auto* probe = new TProbe(Form);
  probe->SetParent(Form);
  probe->WindowProc = [](TMessage& m) {
    if (m.Msg == WM_APP + 1) throw EConvertError("'q' is not a valid integer value");
  };
  EXPECT_EQ(SendMessageW(probe->Handle(), WM_APP + 1, 0, 0), 0);
  Application->OnException = saved;
  EXPECT_EQ(handled, (std::vector<std::string>{"'q' is not a valid integer value"}));
}

TEST_F(Controls, ChildNotificationsAreReflectedToTheChildAsCN) {
  TLog log;
  auto* child = new TProbe(Form, &log, "child");
  child->SetParent(Form);
  child->Watch = CN_COMMAND;
  HWND childWnd = child->Handle();
  // What the parent window gets from the child comes back to the child object,
  // with its parameters, and the child's answer goes back to the sender.
  EXPECT_EQ(SendMessageW(Form->Handle(), WM_COMMAND, MAKEWPARAM(5, 0x300), reinterpret_cast<LPARAM>(childWnd)), 42);
  EXPECT_EQ(log, (TLog{"child.dispatch", "child.handle"}));

  // Scroll bars and colour requests likewise.
  log.clear();
  child->Watch = CN_VSCROLL;
  EXPECT_EQ(SendMessageW(Form->Handle(), WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(childWnd)), 42);
  EXPECT_EQ(log, (TLog{"child.dispatch", "child.handle"}));

  // A system edit box asks its parent for colours: the edit object answers
  // with a brush of its own colour.
  auto* edit = new TRawEdit(Form);
  edit->SetParent(Form);
  edit->SetBounds(0, 0, 80, 20);
  edit->SetColor(clYellow);
  HDC dc = GetDC(edit->Handle());
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(Form->Handle(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit->Handle())));
  EXPECT_EQ(GetBkColor(dc), static_cast<COLORREF>(clYellow));
  ReleaseDC(edit->Handle(), dc);
  LOGBRUSH lb{};
  ASSERT_NE(brush, nullptr);
  GetObjectW(brush, sizeof(lb), &lb);
  EXPECT_EQ(lb.lbColor, static_cast<COLORREF>(clYellow));

  // A notification from a window without an object goes to the default handling.
  HWND foreign = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 1, 1, Form->Handle(), nullptr, nullptr, nullptr);
  EXPECT_EQ(SendMessageW(Form->Handle(), WM_COMMAND, 0, reinterpret_cast<LPARAM>(foreign)), 0);
  DestroyWindow(foreign);
}

TEST_F(Controls, FreeingAParentFreesItsChildrenAndTheirWindows) {
  bool panelGone = false, innerGone = false, squareGone = false, otherOwnedGone = false;
  auto* panel = new TProbe(Form);
  panel->Destroyed = &panelGone;
  panel->SetControlStyle(panel->ControlStyle() | csAcceptsControls);
  panel->SetParent(Form);
  auto* inner = new TProbe(Form);
  inner->Destroyed = &innerGone;
  inner->SetParent(panel);
  auto* square = new TSquare(Form, &squareGone);
  square->SetParent(panel);
  // Owned by nobody, parented by the panel: the parent tree frees it too.
  auto* loose = new TProbe(nullptr);
  loose->Destroyed = &otherOwnedGone;
  loose->SetParent(inner);
  HWND panelWnd = panel->Handle(), innerWnd = inner->Handle(), looseWnd = loose->Handle();
  ASSERT_TRUE(IsWindow(looseWnd));
  int before = Form->ComponentCount();

  delete panel;
  EXPECT_TRUE(panelGone && innerGone && squareGone && otherOwnedGone);
  EXPECT_FALSE(IsWindow(panelWnd) || IsWindow(innerWnd) || IsWindow(looseWnd));
  EXPECT_EQ(Form->ControlCount(), 0);
  EXPECT_EQ(Form->ComponentCount(), before - 3); // the owner forgot them

  // The owner freeing a parented child takes it out of its parent and its window with it.
  auto* a = new TProbe(Form);
  a->SetParent(Form);
  HWND aWnd = a->Handle();
  delete a;
  EXPECT_EQ(Form->ControlCount(), 0);
  EXPECT_FALSE(IsWindow(aWnd));
}

TEST_F(Controls, NoWindowOutlivesItsObject) {
  // Every window made for the form's controls is gone with the form.
  std::vector<HWND> windows;
  auto* form = new TForm(nullptr);
  for (int i = 0; i < 5; ++i) {
    auto* p = new TProbe(form);
    p->SetControlStyle(p->ControlStyle() | csAcceptsControls);
    p->SetParent(form);
    auto* e = new TRawEdit(form);
    e->SetParent(p);
    windows.push_back(p->Handle());
    windows.push_back(e->Handle());
  }
  windows.push_back(form->Handle());
  delete form;
  for (HWND w : windows) EXPECT_FALSE(IsWindow(w));

  // A window destroyed from outside leaves the object without a handle, never
  // with a dangling one; the object makes a new window when asked.
  auto* p = new TProbe(Form);
  p->SetParent(Form);
  HWND old = p->Handle();
  DestroyWindow(old);
  EXPECT_FALSE(p->HandleAllocated());
  EXPECT_EQ(FindControl(old), nullptr);
  EXPECT_TRUE(IsWindow(p->Handle()));
}

TEST_F(Controls, AControlFreedInsideItsOwnEventDoesNotCrash) {
  // Freed in its mouse-down event: the click that would follow never runs.
  bool gone = false;
  int clicks = 0, ups = 0;
  auto* probe = new TProbe(Form);
  probe->Destroyed = &gone;
  probe->SetParent(Form);
  probe->SetBounds(0, 0, 50, 50);
  probe->OnMouseDown = [&](TObject* sender, TMouseButton, TShiftState, int, int) { delete sender; };
  probe->OnClick = [&](TObject*) { ++clicks; };
  probe->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++ups; };
  HWND wnd = probe->Handle();
  PostClick(probe, {10, 10});
  PumpMessages();
  EXPECT_TRUE(gone);
  EXPECT_FALSE(IsWindow(wnd));
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(ups, 0);

  // A graphic control freed in its click: its parent goes on unharmed.
  bool squareGone = false;
  auto* square = new TSquare(Form, &squareGone);
  square->SetParent(Form);
  square->SetBounds(100, 100, 20, 20);
  square->OnClick = [](TObject* sender) { delete sender; };
  PostClick(square, {5, 5});
  PumpMessages();
  EXPECT_TRUE(squareGone);
  EXPECT_EQ(Form->ControlCount(), 0);

  // A form released from its own event is freed once the messages are handled.
  bool formGone = false;
  auto* form = new TForm(nullptr);
  auto* button = new TProbe(form);
  button->SetParent(form);
  button->SetBounds(0, 0, 40, 40);
  button->Destroyed = &formGone; // freed with the form
  button->OnClick = [form](TObject*) { form->Release(); };
  PostClick(button, {5, 5});
  ASSERT_TRUE(PumpUntil([&] { return formGone; }, 2000));
}

TEST_F(Controls, ReparentingKeepsTheWindowTextSelectionAndFocus) {
  TInputLock lock;
  Form->Show();
  auto* dock = new TProbe(Form);
  dock->SetControlStyle(dock->ControlStyle() | csAcceptsControls);
  dock->SetParent(Form);
  dock->SetBounds(0, 0, 200, 100);
  auto* floating = new TForm(nullptr);
  floating->SetBorderStyle(bsToolWindow);
  floating->SetBounds(300, 300, 200, 100);
  floating->Show();

  auto* holder = new TProbe(Form);
  holder->SetControlStyle(holder->ControlStyle() | csAcceptsControls);
  holder->SetParent(dock);
  holder->SetBounds(10, 10, 150, 50);
  auto* edit = new TRawEdit(holder);
  edit->SetParent(holder);
  edit->SetBounds(5, 5, 100, 22);
  edit->SetText("abc");
  HWND editWnd = edit->Handle(), holderWnd = holder->Handle();
  Form->Show();
  SetForegroundWindow(Form->Handle());
  edit->SetFocus();
  SendMessageW(editWnd, EM_SETSEL, 1, 2);
  PumpMessages();
  ASSERT_EQ(GetFocus(), editWnd);

  auto check = [&](const char* where) {
    DWORD start = 0, end = 0;
    SendMessageW(editWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(edit->Handle(), editWnd) << where;
    EXPECT_EQ(holder->Handle(), holderWnd) << where;
    EXPECT_EQ(edit->Text(), "abc") << where;
    EXPECT_EQ(start, 1u) << where;
    EXPECT_EQ(end, 2u) << where;
  };
  holder->SetParent(floating); // from the dock to a floating window
  EXPECT_EQ(GetParent(holderWnd), floating->Handle());
  check("floating");
  EXPECT_EQ(GetFocus(), editWnd);
  holder->SetParent(nullptr); // out of every parent for a while
  EXPECT_FALSE(holder->Showing());
  check("parked");
  holder->SetParent(dock); // and back
  EXPECT_EQ(GetParent(holderWnd), dock->Handle());
  check("dock");
  delete floating;
}

TEST_F(Controls, StateSurvivesRecreatingTheWindowAndEarlyPropertiesApply) {
  auto* edit = new TRawEdit(Form);
  // Everything set before the window exists...
  edit->SetText("before");
  edit->SetBounds(7, 8, 90, 21);
  edit->SetEnabled(false);
  edit->SetParent(Form);
  HWND wnd = edit->Handle();
  // ...is in the window made later.
  wchar_t buf[32]{};
  GetWindowTextW(wnd, buf, 32);
  EXPECT_STREQ(buf, L"before");
  EXPECT_FALSE(IsWindowEnabled(wnd));
  RECT r{};
  GetWindowRect(wnd, &r);
  MapWindowPoints(nullptr, Form->Handle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 7);
  EXPECT_EQ(r.top, 8);
  EXPECT_EQ(r.right - r.left, 90);

  // Text typed into the window stays in the object across a new window.
  SetWindowTextW(wnd, L"typed");
  edit->RecreateWnd();
  EXPECT_NE(edit->Handle(), nullptr);
  EXPECT_EQ(edit->Text(), "typed");
  edit->DestroyHandle();
  EXPECT_FALSE(edit->HandleAllocated());
  EXPECT_EQ(edit->Text(), "typed");
  EXPECT_EQ(edit->TextW(), L"typed");
  GetWindowTextW(edit->Handle(), buf, 32);
  EXPECT_STREQ(buf, L"typed");
}

TEST_F(Controls, AlignmentFillsTheClientAreaInOrder) {
  auto* top = new TProbe(Form);
  top->SetHeight(20);
  top->SetAlign(alTop);
  top->SetParent(Form);
  auto* left = new TProbe(Form);
  left->SetWidth(30);
  left->SetAlign(alLeft);
  left->SetParent(Form);
  auto* bottom = new TSquare(Form);
  bottom->SetHeight(10);
  bottom->SetAlign(alBottom);
  bottom->SetParent(Form);
  auto* client = new TProbe(Form);
  client->SetAlign(alClient);
  client->SetParent(Form);
  TRect c = Form->ClientRect();
  EXPECT_EQ(top->BoundsRect(), Rect(0, 0, c.Right, 20));
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, c.Bottom - 10, c.Right, c.Bottom));
  EXPECT_EQ(left->BoundsRect(), Rect(0, 20, 30, c.Bottom - 10));
  EXPECT_EQ(client->BoundsRect(), Rect(30, 20, c.Right, c.Bottom - 10));
  // Hiding one gives its room to the others; a resize realigns.
  top->Hide();
  EXPECT_EQ(client->BoundsRect(), Rect(30, 0, c.Right, c.Bottom - 10));
  Form->SetClientWidth(200);
  EXPECT_EQ(client->Width(), 170);
}

TEST_F(Controls, WindowClassIsNamedAfterTheClass) {
  auto* probe = new TProbe(Form);
  probe->SetParent(Form);
  wchar_t name[64]{};
  GetClassNameW(probe->Handle(), name, 64);
  EXPECT_STREQ(name, L"TCustomControl"); // no class of its own: its base's name
  GetClassNameW(Form->Handle(), name, 64);
  EXPECT_STREQ(name, L"TForm");
  EXPECT_EQ(FindControl(Form->Handle()), Form);
  EXPECT_EQ(FindControl(GetDesktopWindow()), nullptr);
  EXPECT_EQ(GetParentForm(probe), Form);
  EXPECT_EQ(GetWindow(Form->Handle(), GW_OWNER), Application->Handle());
}

// What the window shows on the screen, read back through its device context.
std::unique_ptr<TBitmap> ScreenImage(TWinControl* control) {
  TRect r = control->ClientRect();
  auto bitmap = std::make_unique<TBitmap>(r.Width(), r.Height(), pf32bit);
  HDC wdc = GetDC(control->Handle());
  HDC mem = CreateCompatibleDC(wdc);
  HGDIOBJ old = SelectObject(mem, bitmap->Handle());
  BitBlt(mem, 0, 0, r.Width(), r.Height(), wdc, 0, 0, SRCCOPY);
  GdiFlush();
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(control->Handle(), wdc);
  return bitmap;
}

TEST_F(Controls, APaintedBitmapHasThePixelsOfTheScreen) {
  TInputLock lock; // the screen is shared with other test processes: read it alone
  Form->SetFormStyle(fsStayOnTop);
  Form->SetBounds(520, 380, 300, 200);
  auto* probe = new TProbe(Form);
  probe->SetControlStyle(probe->ControlStyle() | csAcceptsControls);
  probe->SetParent(Form);
  probe->SetBounds(10, 10, 60, 40);
  auto* square = new TSquare(Form); // painted by its parent, on top of the parent's own painting
  square->SetParent(probe);
  square->SetBounds(30, 10, 16, 16);
  Form->Show();
  probe->Repaint();
  PumpMessages();

  std::unique_ptr<TBitmap> painted = PaintControlToBitmap(probe);
  ASSERT_EQ(painted->Width(), 60);
  ASSERT_EQ(painted->Height(), 40);
  auto differing = [&](TBitmap& screen, TRect area) {
    int n = 0;
    for (int y = area.Top; y < area.Bottom; ++y)
      for (int x = area.Left; x < area.Right; ++x)
        if (BitmapPixel(*painted, x, y) != BitmapPixel(screen, x, y)) ++n;
    return n;
  };
  EXPECT_EQ(differing(*ScreenImage(probe), Rect(0, 0, 60, 40)), 0);
  // Painted through an off-screen buffer, a part and then the whole, in a
  // new colour: the screen shows what the bitmap shows.
  probe->SetDoubleBuffered(true);
  probe->Fill = clYellow;
  painted = PaintControlToBitmap(probe);
  RECT part{20, 5, 50, 30};
  InvalidateRect(probe->Handle(), &part, FALSE);
  probe->Update();
  std::unique_ptr<TBitmap> partly = ScreenImage(probe);
  EXPECT_EQ(differing(*partly, Rect(20, 5, 50, 30)), 0);
  EXPECT_EQ(BitmapPixel(*partly, 10, 35), clRed); // outside the part: not painted again
  probe->Repaint();
  EXPECT_EQ(differing(*ScreenImage(probe), Rect(0, 0, 60, 40)), 0);
  EXPECT_EQ(BitmapPixel(*painted, 0, 0), clYellow);
  EXPECT_EQ(BitmapPixel(*painted, 4, 4), clBlue);
  EXPECT_EQ(BitmapPixel(*painted, 30, 10), clBlack); // the square's frame
  EXPECT_EQ(BitmapPixel(*painted, 37, 17), clLime);
  EXPECT_EQ(BitmapPixel(*painted, 59, 39), clYellow);
  EXPECT_GT(square->Paints, 1); // once for the screen, once for the bitmap

  // A hidden window paints into a bitmap just the same.
  Form->Hide();
  std::unique_ptr<TBitmap> hidden = PaintControlToBitmap(probe);
  EXPECT_EQ(BitmapPixel(*hidden, 37, 17), clLime);
  EXPECT_EQ(BitmapPixel(*hidden, 4, 4), clBlue);
}

TEST_F(Controls, TenThousandPaintsLeaveTheGdiObjectCountUnchanged) {
  auto* probe = new TProbe(Form);
  probe->SetControlStyle(probe->ControlStyle() | csAcceptsControls);
  probe->SetParent(Form);
  probe->SetBounds(0, 0, 24, 24);
  auto* square = new TSquare(Form);
  square->SetParent(probe);
  square->SetBounds(4, 4, 8, 8);
  auto bitmap = std::make_unique<TBitmap>(24, 24, pf32bit);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap->Handle());
  probe->PaintTo(dc, 0, 0); // fonts, brushes and the like made once
  HDC wdc = GetDC(probe->Handle());
  // The count sees a leak: one brush more is one object more.
  int before = GdiObjectCount();
  HBRUSH leak = CreateSolidBrush(RGB(1, 2, 3));
  EXPECT_EQ(GdiObjectCount(), before + 1);
  DeleteObject(leak);
  before = GdiObjectCount();
  for (int i = 0; i < 10000; ++i) {
    // Both ways in: the paint message with a context, and PaintTo.
    if (i % 2)
      probe->PaintTo(dc, 0, 0);
    else
      probe->Perform(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(wdc), PRF_CLIENT);
    if (i % 100 == 0) probe->Font()->SetColor(i % 200 ? clRed : clBlue); // a changed font is made anew
  }
  int after = GdiObjectCount();
  ReleaseDC(probe->Handle(), wdc);
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_GT(before, 0);
  EXPECT_EQ(after, before);
  EXPECT_EQ(square->Paints, 10001);
  EXPECT_EQ(BitmapPixel(*bitmap, 6, 6), clLime);
}

TEST_F(Controls, EveryPaintBufferStartsAsAFreshBlackBitmapOfItsRectangle) {
  // Buffers follow one another in a window's paints (the bitmap behind them
  // is kept) and may nest: none sees what another drew or left in its context.
  auto* probe = new TProbe(Form);
  probe->SetParent(Form);
  probe->SetBounds(0, 0, 200, 150);
  HDC wdc = GetDC(probe->Handle());
  const auto allBlack = [](HDC dc, const TRect& r) {
    int other = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (GetPixel(dc, x, y) != RGB(0, 0, 0)) ++other;
    return other;
  };
  int kept = 0;
  struct TCase {
    TRect Area;
    bool Nested; // a second buffer made while this one is in use
  } cases[] = {{Rect(0, 0, 160, 120), false}, {Rect(10, 20, 50, 60), true},  {Rect(30, 5, 190, 140), false},
               {Rect(0, 0, 1, 1), false},     {Rect(5, 5, 200, 150), true},  {Rect(40, 40, 40, 40), false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Area.Left) + "," + std::to_string(c.Area.Top) + " " + std::to_string(c.Area.Width()) +
                 "x" + std::to_string(c.Area.Height()));
    const int before = GdiObjectCount();
    {
      TPaintBuffer buffer(wdc, c.Area);
      HDC dc = buffer.DC();
      RECT clip{};
      EXPECT_NE(GetClipBox(dc, &clip), ERROR);
      const TRect shown = c.Area.Width() > 0 ? c.Area : Rect(c.Area.Left, c.Area.Top, c.Area.Left + 1, c.Area.Top + 1);
      EXPECT_EQ(clip.left, shown.Left);
      EXPECT_EQ(clip.top, shown.Top);
      EXPECT_EQ(clip.right, shown.Right);
      EXPECT_EQ(clip.bottom, shown.Bottom);
      EXPECT_EQ(allBlack(dc, shown), 0);
      EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
      EXPECT_EQ(GetBkMode(dc), OPAQUE);
      EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
      EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
      // What this paint leaves behind: colour everywhere, another font,
      // brush and modes, a narrower clip and a moved origin.
      const RECT whole{shown.Left, shown.Top, shown.Right, shown.Bottom};
      FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
      SelectObject(dc, GetStockObject(ANSI_FIXED_FONT));
      SelectObject(dc, GetStockObject(BLACK_BRUSH));
      SetTextColor(dc, RGB(0, 0, 255));
      SetBkMode(dc, TRANSPARENT);
      IntersectClipRect(dc, shown.Left, shown.Top, shown.Left + 1, shown.Top + 1);
      SetViewportOrgEx(dc, 7, 7, nullptr);
      if (c.Nested) {
        TPaintBuffer inner(wdc, Rect(0, 0, 30, 30));
        EXPECT_NE(inner.DC(), dc);
        EXPECT_EQ(allBlack(inner.DC(), Rect(0, 0, 30, 30)), 0);
        const RECT r{0, 0, 30, 30};
        FillRect(inner.DC(), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      }
    }
    // The kept bitmap is made once, and made again only to grow.
    const int made = GdiObjectCount() - before;
    EXPECT_GE(made, 0);
    kept += made;
  }
  EXPECT_LE(kept, 2); // a context and its bitmap, grown in place
  {
    // A caller that paints every pixel itself gets no black first, but the
    // same fresh context and clip.
    TPaintBuffer covered(wdc, Rect(20, 10, 70, 40), TPaintBuffer::Covered);
    RECT clip{};
    GetClipBox(covered.DC(), &clip);
    EXPECT_EQ(clip.left, 20);
    EXPECT_EQ(clip.top, 10);
    EXPECT_EQ(clip.right, 70);
    EXPECT_EQ(clip.bottom, 40);
    EXPECT_EQ(GetCurrentObject(covered.DC(), OBJ_FONT), GetStockObject(SYSTEM_FONT));
  }
  ReleaseDC(probe->Handle(), wdc);
}

TEST_F(Controls, AFormAsAUserSeesItIsWrittenForALook) {
  auto* header = new TProbe(Form);
  header->Fill = RGBColor(0x33, 0x66, 0x99);
  header->SetHeight(30);
  header->SetAlign(alTop);
  header->SetParent(Form);
  auto* side = new TProbe(Form);
  side->Fill = RGBColor(0xEE, 0xEE, 0xCC);
  side->SetControlStyle(side->ControlStyle() | csAcceptsControls);
  side->SetWidth(90);
  side->SetAlign(alLeft);
  side->SetParent(Form);
  for (int i = 0; i < 4; ++i) {
    auto* s = new TSquare(Form);
    s->SetParent(side);
    s->SetBounds(10, 20 + i * 30, 20, 20);
  }
  auto* edit = new TRawEdit(Form);
  edit->SetParent(Form);
  edit->SetBounds(110, 50, 200, 24);
  edit->SetText("In the beginning");
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(Form);
  std::string path = SaveTestArtifact(*image, "gui-core-form");
  EXPECT_EQ(BitmapPixel(*image, 200, 5), RGBColor(0x33, 0x66, 0x99));
  EXPECT_EQ(BitmapPixel(*image, 20, 50 + 10), clLime);
  EXPECT_EQ(BitmapPixel(*image, 200, 200), ColorToRGB(clBtnFace)); // the form's own background
  EXPECT_FALSE(path.empty());
}

TEST_F(Controls, MouseEnterAndLeaveNameTheControlToItsParent) {
  TLog log;
  auto watch = [&log](TControl* c, const std::string& tag) {
    c->WindowProc = [&log, tag, old = c->WindowProc](TMessage& m) {
      if (m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE) {
        auto* who = reinterpret_cast<TControl*>(m.LParam);
        log.push_back(tag + (m.Msg == CM_MOUSEENTER ? ".enter:" : ".leave:") + (who ? who->Name() : "self"));
      }
      old(m);
    };
  };
  auto* probe = new TProbe(Form);
  probe->SetName("probe");
  probe->SetParent(Form);
  probe->SetBounds(0, 0, 100, 100);
  auto* square = new TSquare(Form);
  square->SetName("square");
  square->SetParent(probe);
  square->SetBounds(50, 50, 20, 20);
  watch(Form, "form");
  watch(probe, "probe");
  watch(square, "square");
  PostMouseMove(probe, {5, 5});
  PumpMessages();
  PostMouseMove(probe, {55, 55});
  PumpMessages();
  PostMouseMove(probe, {56, 56}); // still over the square: nothing new
  PumpMessages();
  EXPECT_EQ(log, (TLog{"probe.enter:self", "form.enter:probe", "probe.leave:self", "form.leave:probe",
                       "square.enter:self", "probe.enter:square"}));
  // Freed while under the mouse: the next move does not reach it.
  delete square;
  log.clear();
  PostMouseMove(probe, {5, 5});
  PumpMessages();
  EXPECT_EQ(log, (TLog{"probe.enter:self", "form.enter:probe"}));
}

TEST_F(Controls, TheParentHearsOfAChildBeforeAndAfterItComesOrGoes) {
  TLog log;
  auto* parent = new TProbe(Form);
  parent->SetParent(Form);
  parent->WindowProc = [&log, parent, old = parent->WindowProc](TMessage& m) {
    if (m.Msg == CM_CONTROLLISTCHANGE || m.Msg == CM_CONTROLCHANGE) {
      auto* child = reinterpret_cast<TControl*>(m.WParam);
      bool listed = child->Parent() == parent;
      log.push_back(std::string(m.Msg == CM_CONTROLLISTCHANGE ? "list" : "control") + (m.LParam ? ":1" : ":0") +
                    (listed ? " in" : " out"));
    }
    old(m);
  };
  auto* square = new TSquare(Form);
  square->SetParent(parent);
  square->SetParent(nullptr);
  // Inserting: the list change before (not yet a child), the control change
  // after; removing the other way round.
  EXPECT_EQ(log, (TLog{"list:1 out", "control:1 in", "control:0 in", "list:0 out"}));
}

TEST_F(Controls, TheWindowShowsWhereTheShowingStateChanges) {
  // A pop-up that shows its window its own way (an opening animation) hears
  // CM_SHOWINGCHANGED with Showing already new and the window not yet shown.
  struct TSeen {
    bool Showing;
    bool WindowVisible;
  };
  std::vector<TSeen> seen;
  bool showItself = false;
  auto* popup = new TProbe(Form);
  popup->SetVisible(false);
  popup->SetParent(Form);
  popup->WindowProc = [&, popup, old = popup->WindowProc](TMessage& m) {
    if (m.Msg == CM_SHOWINGCHANGED) {
      seen.push_back({popup->Showing(), IsWindowVisible(popup->Handle()) != FALSE});
      if (showItself) return; // shown later, by itself
    }
    old(m);
  };
  auto* child = new TProbe(Form);
  child->SetParent(popup);
  HWND wnd = popup->Handle();
  EXPECT_FALSE(popup->Showing());
  EXPECT_TRUE(seen.empty()); // a hidden form: nothing shows yet
  Form->Show();
  EXPECT_TRUE(seen.empty()); // still invisible itself
  popup->Show();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].Showing);
  EXPECT_FALSE(seen[0].WindowVisible);
  EXPECT_TRUE(IsWindowVisible(wnd));
  EXPECT_TRUE(child->Showing()); // the children follow
  popup->Hide();
  EXPECT_FALSE(IsWindowVisible(wnd));
  EXPECT_FALSE(child->Showing());
  showItself = true;
  popup->Show();
  EXPECT_TRUE(popup->Showing());
  EXPECT_FALSE(IsWindowVisible(wnd)); // left to the control
  // Hiding the form hides the showing state of everything on it.
  Form->Hide();
  EXPECT_FALSE(popup->Showing());
  EXPECT_FALSE(child->Showing());
}

TEST_F(Controls, TextIsEightBitInTheSystemCodePageAndWideWhereAsked) {
  // Greek alpha is not in code page 1252: the wide form keeps it, the 8-bit
  // form shows what the code page can.
  const std::wstring wide = L"\u03b1 \u00e4";
  auto* square = new TSquare(Form);
  square->SetTextW(wide);
  EXPECT_EQ(square->TextW(), wide);
  EXPECT_EQ(square->Text(), "? \xe4");
  auto* edit = new TRawEdit(Form);
  edit->SetParent(Form);
  edit->SetTextW(wide);
  EXPECT_EQ(edit->TextW(), wide); // through the W window
  edit->DestroyHandle();
  EXPECT_EQ(edit->TextW(), wide);

  // Characters arrive as UTF-16; KeyPress gets the code-page character, and
  // the window gets the UTF-16 character unless KeyPress changed it.
  std::string pressed;
  auto* probe = new TProbe(Form);
  probe->SetParent(Form);
  probe->OnKeyPress = [&](TObject*, char& key) {
    pressed += key;
    if (key == 'a') key = 'b';
  };
  std::vector<WPARAM> passedOn;
  probe->WindowProc = [&, old = probe->WindowProc](TMessage& m) {
    old(m);
    if (m.Msg == WM_CHAR) passedOn.push_back(m.WParam);
  };
  for (wchar_t c : {L'\u00e4', L'\u03b1', L'a'}) probe->Perform(WM_CHAR, c);
  EXPECT_EQ(pressed, "\xe4?a");
  EXPECT_EQ(passedOn, (std::vector<WPARAM>{0x00E4, 0x03B1, 'b'}));
}

TEST_F(Controls, HidingAGraphicControlMarksItsPlaceForPainting) {
  Form->Show();
  auto* square = new TSquare(Form);
  square->SetBounds(10, 20, 30, 40);
  square->SetParent(Form);
  PumpMessages();
  ValidateRect(Form->Handle(), nullptr);
  square->Hide();
  RECT r{};
  ASSERT_TRUE(GetUpdateRect(Form->Handle(), &r, FALSE)) << "nothing will paint over the hidden square";
  EXPECT_LE(r.left, 10);
  EXPECT_LE(r.top, 20);
  EXPECT_GE(r.right, 40);
  EXPECT_GE(r.bottom, 60);
  // Shown again it is marked too, and the form paints without it while hidden.
  square->Show();
  square->Hide();
  PumpMessages();
  int paints = square->Paints;
  RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(square->Paints, paints);
}

// A graphic control whose painting moves itself to the front, as a user's
// Paint may do to any sibling.
class TJumpingSquare : public TSquare {
public:
  using TSquare::TSquare;

protected:
  void Paint() override {
    TSquare::Paint();
    BringToFront();
  }
};

TEST_F(Controls, TabOrderIsKeptApartFromTheFrontToBackOrder) {
  auto* a = new TRawEdit(Form);
  auto* b = new TRawEdit(Form);
  auto* c = new TRawEdit(Form);
  for (TRawEdit* e : {a, b, c}) e->SetParent(Form);
  auto tabOrders = [&] { return std::vector<int>{a->TabOrder(), b->TabOrder(), c->TabOrder()}; };
  EXPECT_EQ(tabOrders(), (std::vector<int>{0, 1, 2}));

  a->BringToFront();
  EXPECT_EQ(Form->Controls(Form->ControlCount() - 1), a); // painted last, topmost
  EXPECT_EQ(GetWindow(Form->Handle(), GW_CHILD), a->Handle());
  EXPECT_EQ(tabOrders(), (std::vector<int>{0, 1, 2})); // the tab stops stay
  std::vector<TWinControl*> stops;
  Form->GetTabOrderList(stops);
  EXPECT_EQ(stops, (std::vector<TWinControl*>{a, b, c}));

  c->SetTabOrder(0);
  EXPECT_EQ(tabOrders(), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(Form->Controls(Form->ControlCount() - 1), a); // and the front stays
  std::vector<TWinControl*> list;
  Form->GetTabOrderList(list);
  EXPECT_EQ(list, (std::vector<TWinControl*>{c, a, b}));
  c->SendToBack();
  EXPECT_EQ(c->TabOrder(), 0);
  b->SetParent(nullptr);
  EXPECT_EQ(tabOrders(), (std::vector<int>{1, -1, 0}));
  delete b;

  // Painting walks the controls as they were when it began.
  auto* jumping = new TJumpingSquare(Form);
  auto* second = new TSquare(Form);
  auto* third = new TSquare(Form);
  for (TSquare* s : {static_cast<TSquare*>(jumping), second, third}) {
    s->SetBounds(0, 0, 10, 10);
    s->SetParent(Form);
  }
  PaintControlToBitmap(Form);
  EXPECT_EQ(jumping->Paints, 1);
  EXPECT_EQ(second->Paints, 1);
  EXPECT_EQ(third->Paints, 1);
}

// Registers its window class with a drop shadow when asked to.
class TShadowed : public TCustomControl {
  LEXARO_CLASS(TShadowed)

public:
  TShadowed(TComponent* owner, UINT classStyle) : TCustomControl(owner), Extra(classStyle) {}
  UINT Extra;

protected:
  void CreateParams(TCreateParams& params) override {
    TCustomControl::CreateParams(params);
    params.ClassStyle |= Extra;
  }
};
LEXARO_CLASS_IMPL(TShadowed, TCustomControl) {}

TEST_F(Controls, EachWindowGetsTheClassStyleItAskedFor) {
  const UINT asked[] = {0, CS_DROPSHADOW, 0, CS_DROPSHADOW | CS_HREDRAW, CS_DROPSHADOW};
  std::vector<TShadowed*> controls;
  for (UINT style : asked) {
    auto* c = new TShadowed(Form, style);
    c->SetParent(Form);
    controls.push_back(c);
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(i);
    UINT got = static_cast<UINT>(GetClassLongPtrW(controls[i]->Handle(), GCL_STYLE));
    EXPECT_EQ(got & (CS_DROPSHADOW | CS_HREDRAW), asked[i]);
    EXPECT_TRUE(got & CS_DBLCLKS);
  }
  // The style follows a change: the window made again gets the new class.
  controls[0]->Extra = CS_DROPSHADOW;
  controls[0]->RecreateWnd();
  EXPECT_TRUE(GetClassLongPtrW(controls[0]->Handle(), GCL_STYLE) & CS_DROPSHADOW);
  wchar_t name[64]{};
  GetClassNameW(controls[2]->Handle(), name, 64);
  EXPECT_STREQ(name, L"TShadowed"); // the first style keeps the plain name
}

TEST_F(Controls, SystemChangesReachEveryControlOfTheForm) {
  auto* panel = new TProbe(Form, nullptr, "panel");
  panel->SetControlStyle(panel->ControlStyle() | csAcceptsControls);
  panel->SetParent(Form);
  auto* inner = new TProbe(Form, nullptr, "inner");
  inner->SetParent(panel);
  auto* square = new TSquare(Form);
  square->SetParent(panel);
  struct TCase {
    UINT Sent;
    WPARAM WParam;
    const wchar_t* Section;
    UINT Expected;
  };
  const TCase cases[] = {
      {WM_SYSCOLORCHANGE, 0, nullptr, CM_SYSCOLORCHANGE},
      {WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, L"WindowMetrics", CM_WININICHANGE},
      {WM_FONTCHANGE, 0, nullptr, CM_SYSFONTCHANGED},
      {WM_THEMECHANGED, 0, nullptr, WM_THEMECHANGED},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    std::vector<std::pair<std::string, WPARAM>> seen;
    auto watch = [&](TControl* control, std::string tag) {
      return control->HookWindowProc([&seen, &c, tag](TMessage& m, const TWndMethod& next) {
        if (m.Msg == c.Expected) {
          seen.emplace_back(tag, m.WParam);
          if (c.Section) {
            EXPECT_STREQ(reinterpret_cast<const wchar_t*>(m.LParam), c.Section);
          }
        }
        next(m);
      });
    };
    int h1 = watch(panel, "panel"), h2 = watch(inner, "inner"), h3 = watch(square, "square");
    SendMessageW(Form->Handle(), c.Sent, c.WParam, reinterpret_cast<LPARAM>(c.Section));
    auto count = [&](const std::string& tag) { return std::count_if(seen.begin(), seen.end(), [&](auto& p) { return p.first == tag; }); };
    EXPECT_GE(count("panel"), 1);
    EXPECT_GE(count("inner"), 1);
    EXPECT_EQ(count("square"), 1);
    for (auto& [tag, wParam] : seen) EXPECT_EQ(wParam, c.WParam) << tag;
    panel->UnhookWindowProc(h1);
    inner->UnhookWindowProc(h2);
    square->UnhookWindowProc(h3);
  }
}

TEST_F(Controls, WindowProcHooksComeOffInAnyOrder) {
  TLog log;
  auto* probe = new TProbe(Form, &log);
  probe->SetParent(Form);
  constexpr UINT Ping = WM_APP + 11;
  std::string trace;
  auto hook = [&](char tag, bool passOn) {
    return probe->HookWindowProc([&trace, tag, passOn](TMessage& m, const TWndMethod& next) {
      if (m.Msg != Ping) {
        next(m);
        return;
      }
      trace += tag;
      if (passOn) next(m);
    });
  };
  probe->Watch = Ping; // the control's own handler answers 42
  int a = hook('a', true);
  int b = hook('b', true);
  int c = hook('c', true);
  struct TStep {
    int Remove;
    const char* Trace;
  };
  EXPECT_EQ(SendMessageW(probe->Handle(), Ping, 0, 0), 42);
  EXPECT_EQ(trace, "cba");
  for (TStep step : {TStep{b, "ca"}, TStep{a, "c"}, TStep{c, ""}}) {
    trace.clear();
    probe->UnhookWindowProc(step.Remove);
    EXPECT_EQ(probe->Perform(Ping), 42);
    EXPECT_EQ(trace, step.Trace);
  }
  // A hook that keeps the message; one that takes itself off as it runs.
  int keeper = hook('k', false);
  trace.clear();
  EXPECT_EQ(probe->Perform(Ping), 0);
  probe->UnhookWindowProc(keeper);
  int self = 0;
  self = probe->HookWindowProc([&](TMessage& m, const TWndMethod& next) {
    if (m.Msg == Ping) {
      trace += 's';
      probe->UnhookWindowProc(self);
    }
    next(m);
  });
  trace.clear();
  EXPECT_EQ(probe->Perform(Ping), 42);
  EXPECT_EQ(probe->Perform(Ping), 42);
  EXPECT_EQ(trace, "s");
}

} // namespace

TEST_F(Controls, TheReadingDirectionIsInheritedUntilSetAndEachChangeIsHeard) {
  auto* panel = new TProbe(Form, nullptr, "panel");
  panel->SetControlStyle(panel->ControlStyle() | csAcceptsControls);
  panel->SetParent(Form);
  auto* inner = new TProbe(Form, nullptr, "inner");
  inner->SetParent(panel);
  auto* square = new TSquare(Form);
  square->SetParent(panel);
  std::vector<std::string> heard;
  auto watch = [&](TControl* control, std::string tag) {
    return control->HookWindowProc([&heard, tag](TMessage& m, const TWndMethod& next) {
      if (m.Msg == CM_BIDIMODECHANGED) heard.push_back(tag);
      next(m);
    });
  };
  int h1 = watch(panel, "panel"), h2 = watch(inner, "inner"), h3 = watch(square, "square");
  EXPECT_EQ(bdLeftToRight, inner->BiDiMode());
  EXPECT_FALSE(inner->UseRightToLeftReading());

  // The form's direction reaches every control that follows its parent.
  Form->SetBiDiMode(bdRightToLeft);
  EXPECT_EQ(bdRightToLeft, inner->BiDiMode());
  EXPECT_EQ(bdRightToLeft, square->BiDiMode());
  EXPECT_TRUE(square->UseRightToLeftAlignment());
  ASSERT_EQ(3u, heard.size());
  EXPECT_EQ("panel", heard[0]); // before its children
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ((std::vector<std::string>{"inner", "panel", "square"}), heard);
  heard.clear();

  // A direction of its own ends the inheritance for the control and is
  // passed to its children.
  panel->SetBiDiMode(bdRightToLeftReadingOnly);
  EXPECT_FALSE(panel->ParentBiDiMode());
  EXPECT_EQ(bdRightToLeftReadingOnly, inner->BiDiMode());
  EXPECT_TRUE(inner->UseRightToLeftReading());
  EXPECT_FALSE(inner->UseRightToLeftAlignment());
  EXPECT_EQ(3u, heard.size());
  heard.clear();
  Form->SetBiDiMode(bdLeftToRight);
  EXPECT_EQ(bdRightToLeftReadingOnly, inner->BiDiMode());
  EXPECT_TRUE(heard.empty());
  // Setting the mode it already has is no change.
  panel->SetBiDiMode(bdRightToLeftReadingOnly);
  EXPECT_TRUE(heard.empty());

  // Following the parent again takes the parent's direction at once.
  panel->SetParentBiDiMode(true);
  EXPECT_EQ(bdLeftToRight, inner->BiDiMode());
  EXPECT_EQ(3u, heard.size());
  heard.clear();
  // Leaving the parent keeps the direction it had.
  inner->SetParentBiDiMode(false);
  Form->SetBiDiMode(bdRightToLeftNoAlign);
  EXPECT_EQ(bdLeftToRight, inner->BiDiMode());
  EXPECT_EQ(bdRightToLeftNoAlign, square->BiDiMode());
  EXPECT_EQ((std::vector<std::string>{"panel", "square"}), heard);
  panel->UnhookWindowProc(h1);
  inner->UnhookWindowProc(h2);
  square->UnhookWindowProc(h3);
}
