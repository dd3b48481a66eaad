// A main-form-like window: a menu bar and two toolbars in the top dock (one
// wrapping to a second row), one floating toolbar and one hidden. Saved for a
// person to look at; its layout survives a save, a rearrangement and a load.
#include <gtest/gtest.h>

#include "commandbars/CbCommon.h"
#include "commandbars/CbLayoutStore.h"
#include "commandbars/CbToolbar.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/commandbars/CbTesting.h"
#include "tests/TestSupport.h"

namespace {

// Builds a form with docked, floating and hidden toolbars, saves their layout to an ini file,
// disturbs it, loads it back and compares what came back with what was there. NewToolbar makes
// each filled bar and docks it last; PictureOfTheForm lays the floating frame, a window of its
// own, over the form's picture. Places and the first picture are taken before the save. After the
// load both docks are arranged and messages pumped before anything is compared, since the checks
// read finished positions. Places are compared bar by bar, and the two pictures cover what the
// recorded fields do not.
class CbToolbarForm : public TGuiTest {
protected:
  // The form's client area with the floating frame, border and caption
  // included, drawn over it where the screen shows it.
  std::unique_ptr<TBitmap> PictureOfTheForm(TWinControl* frame) {
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Form);
    RECT r{};
    GetWindowRect(frame->Handle(), &r);
    TBitmap framePicture(r.right - r.left, r.bottom - r.top, pf32bit);
    // The frame's rectangle is in screen coordinates, while the picture's pixel (0, 0) is the
    // form's client origin. A frame whose corner is at client (250, 150) is copied to pixel (250,
    // 150).
    TPoint at = Form->ScreenToClient(Point(r.left, r.top));
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFrom = SelectObject(from, framePicture.Handle());
    HGDIOBJ oldTo = SelectObject(to, picture->Handle());
    // The frame draws itself into the memory context, so windows lying over it on the screen do
    // not matter. PRF_NONCLIENT brings its border and caption, PRF_CHILDREN the toolbar inside it.
    SendMessageW(frame->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(from),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    BitBlt(to, at.X, at.Y, r.right - r.left, r.bottom - r.top, from, 0, 0, SRCCOPY);
    GdiFlush();
    // Both bitmaps must leave their contexts first: framePicture is destroyed on return, and GDI
    // does not delete a bitmap that is still selected.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    return picture;
  }
  TCbToolbar* NewToolbar(const std::string& name, TCbDock* dock, int row, int items, const char* prefix) {
    auto* tb = new TCbToolbar(Form);
    tb->SetName(name);
    tb->SetText(name);
    tb->BeginUpdate();
    for (int i = 0; i < items; ++i) {
      // Every fifth place is a separator and uses up its number. Seven places give Std1 to Std4, a
      // separator, Std6 and Std7; nineteen give sixteen buttons and three separators.
      if (i % 5 == 4) {
        tb->Items()->Add(new TCbSeparatorItem(Form));
        continue;
      }
      auto* item = new TCbItem(Form);
      item->SetCaption(std::string(prefix) + std::to_string(i + 1));
      tb->Items()->Add(item);
    }
    tb->EndUpdate();
    // Row and position are set before the dock, so the bar enters it with its place already known.
    tb->SetDockRow(row);
    tb->SetDockPos(0);
    tb->SetCurrentDock(dock);
    return tb;
  }
};

} // namespace

TEST_F(CbToolbarForm, LayoutIsSavedForALookAndSurvivesSaveRearrangeLoad) {
  TCbDock* top = NewDock(Form, "dockTop");
  TCbDock* bottom = NewDock(Form, "dockBottom", dpBottom);

  auto* menu = NewToolbar("tbMenu", top, 0, 0, "");
  for (const char* title : {"&File", "&Edit", "&View", "&Help"}) {
    auto* sub = new TCbSubmenuItem(Form);
    sub->SetCaption(title);
    menu->Items()->Add(sub);
  }
  menu->SetMenuBar(true);
  auto* standard = NewToolbar("tbStandard", top, 1, 7, "Std");
  auto* format = NewToolbar("tbFormat", top, 2, 19, "Fmt");
  format->SetShrinkMode(cbsmWrap);
  format->SetFullSize(true);
  auto* floating = NewToolbar("tbFloating", top, 3, 9, "F");
  // Over the form's lower right, where a person looking at the picture sees it.
  floating->SetFloatingPosition(Form->ClientToScreen(Point(250, 150)));
  // The position was set while the bar was still docked, so its frame has somewhere to appear from
  // the start.
  floating->SetFloating(true);
  auto* hidden = NewToolbar("tbHidden", top, 4, 4, "H");
  hidden->SetVisible(false);
  Form->Show();
  // The frame's window must exist and be visible before the bar is measured and pictured;
  // PictureOfTheForm uses its handle.
  ASSERT_TRUE(PumpUntil([&] { return floating->FloatFrame() && IsWindowVisible(floating->FloatFrame()->Handle()); }));
  // Half of the present width cannot hold all the items in one row, which forces the wrapping
  // checked below.
  floating->SetFloatingWrapWidth(floating->ClientWidth() / 2);
  top->ArrangeToolbars();
  PumpMessages();

  // What it must look like before anything is saved.
  EXPECT_EQ(menu->CurrentDock(), top);
  EXPECT_GE(menu->Width(), top->ClientWidth() - 2) << "a menu bar takes the dock's whole width";
  EXPECT_GT(format->Height(), standard->Height() + 10) << "the format toolbar wraps to a second row";
  EXPECT_GT(format->Top(), standard->Top());
  EXPECT_TRUE(floating->IsFloating());
  EXPECT_GT(floating->Height(), 2 * standard->Height()) << "the floating toolbar wraps at its wrap width";
  EXPECT_FALSE(hidden->Visible());
  // The format toolbar is the last visible row, so the dock must end at its bottom edge. A row
  // kept for the hidden bar would make the dock taller than the two pixels of tolerance.
  EXPECT_NEAR(top->Height(), format->Top() + format->Height(), 2) << "the hidden toolbar takes no row";
  std::unique_ptr<TBitmap> before = PictureOfTheForm(floating->FloatFrame());
  SaveTestArtifact(*before, "cbtoolbar-main-form");

  struct TPlace {
    TCbDock* Dock;
    int Row, Pos;
    bool Floating, Visible;
    TPoint FloatPos;
    int Wrap;
  };
  auto placeOf = [](TCbToolbar* tb) {
    return TPlace{tb->CurrentDock(), tb->DockRow(), tb->DockPos(), tb->IsFloating(), tb->Visible(),
                  tb->FloatingPosition(), tb->FloatingWrapWidth()};
  };
  TCbToolbar* bars[] = {menu, standard, format, floating, hidden};
  std::vector<TPlace> saved;
  for (TCbToolbar* tb : bars) saved.push_back(placeOf(tb));

  testsupport::TempDir dir;
  std::string ini = dir.File("layout.ini");
  SaveDockLayoutToIni(Form, ini, "tlbx.");

  // Rearranged: rows swapped, one moved to the other dock, the floating one
  // docked and unwrapped, the hidden one shown.
  standard->SetDockRow(5);
  standard->SetDockPos(90);
  format->SetCurrentDock(bottom);
  floating->SetFloatingWrapWidth(0);
  floating->SetCurrentDock(top);
  hidden->SetVisible(true);
  PumpMessages();
  // If the bar were still floating here, the load would have nothing to restore and the comparison
  // would prove little.
  ASSERT_FALSE(floating->IsFloating());

  LoadDockLayoutFromIni(Form, ini, "tlbx.");
  top->ArrangeToolbars();
  bottom->ArrangeToolbars();
  PumpMessages();

  for (size_t i = 0; i < saved.size(); ++i) {
    TPlace now = placeOf(bars[i]);
    const std::string& name = bars[i]->Name();
    EXPECT_EQ(now.Dock, saved[i].Dock) << name;
    EXPECT_EQ(now.Floating, saved[i].Floating) << name;
    EXPECT_EQ(now.Visible, saved[i].Visible) << name;
    EXPECT_EQ(now.Wrap, saved[i].Wrap) << name;
    // A floating bar is found by its screen position, a docked one by its row. The standard
    // toolbar, sent to row 5 above, must be back in the row it was saved with.
    if (saved[i].Floating) EXPECT_EQ(now.FloatPos, saved[i].FloatPos) << name;
    else EXPECT_EQ(now.Row, saved[i].Row) << name;
  }
  ASSERT_NE(floating->FloatFrame(), nullptr);
  std::unique_ptr<TBitmap> after = PictureOfTheForm(floating->FloatFrame());
  SaveTestArtifact(*after, "cbtoolbar-main-form-reloaded");
  EXPECT_TRUE(testsupport::ImagesMatch(*before, *after, "cbtoolbar-main-form-reloaded"));
  Form->Hide();
}
