// Each viewer paints within its own bounds and leaves the device context as
// it found it, whatever its painting changed: the next viewer and the
// caller see the context they set up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commandbars/CbCommon.h"
#include "commandbars/CbItem.h"
#include "platform/gui/Bitmaps.h"
#include "tests/GuiTesting.h"

namespace {

// What a viewer saw of the context when its painting began.
struct TSeen {
  RECT ClipBox{};
  int BkMode = 0;
  UINT TextAlign = 0;
  int Rop2 = 0;
  POINT ViewportOrg{};
};

// A viewer that fills everything it may reach with its own colour and then
// leaves the context in disorder: clip, origins, modes, colours and objects.
class TMessyViewer : public TCbItemViewer {
public:
  TMessyViewer(TCbView* view, TCbCustomItem* item, int groupLevel, std::vector<TSeen>* seen, HFONT font, HPEN pen,
               HBRUSH brush)
      : TCbItemViewer(view, item, groupLevel), FSeen(seen), FFont(font), FPen(pen), FBrush(brush) {}
  void Paint(HDC dc, TRect r, bool, bool, bool) override {
    TSeen s;
    GetClipBox(dc, &s.ClipBox);
    s.BkMode = GetBkMode(dc);
    s.TextAlign = GetTextAlign(dc);
    s.Rop2 = GetROP2(dc);
    GetViewportOrgEx(dc, &s.ViewportOrg);
    FSeen->push_back(s);
    RECT wide{r.Left - 50, r.Top - 50, r.Right + 50, r.Bottom + 50};
    FillRect(dc, &wide, FBrush);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(1, 2, 3));
    SetTextColor(dc, RGB(4, 5, 6));
    SetTextAlign(dc, TA_BOTTOM | TA_RIGHT);
    SetROP2(dc, R2_XORPEN);
    SetStretchBltMode(dc, HALFTONE);
    SetPolyFillMode(dc, WINDING);
    SetViewportOrgEx(dc, 7, 9, nullptr);
    SetWindowOrgEx(dc, -3, -4, nullptr);
    SetBrushOrgEx(dc, 5, 6, nullptr);
    IntersectClipRect(dc, 0, 0, 1, 1);
    SelectObject(dc, FFont);
    SelectObject(dc, FPen);
    SelectObject(dc, FBrush);
  }

private:
  std::vector<TSeen>* FSeen;
  HFONT FFont;
  HPEN FPen;
  HBRUSH FBrush;
};

class TMessyItem : public TCbItem {
public:
  TMessyItem(TComponent* owner, std::vector<TSeen>* seen, HFONT font, HPEN pen, HBRUSH brush)
      : TCbItem(owner), FSeen(seen), FFont(font), FPen(pen), FBrush(brush) {}
  TCbItemViewer* CreateViewer(TCbView* view, int groupLevel) override {
    return new TMessyViewer(view, this, groupLevel, FSeen, FFont, FPen, FBrush);
  }

private:
  std::vector<TSeen>* FSeen;
  HFONT FFont;
  HPEN FPen;
  HBRUSH FBrush;
};

struct TGdi {
  HFONT Font = CreateFontW(-30, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Courier New");
  HPEN Pen = CreatePen(PS_SOLID, 3, RGB(9, 9, 9));
  HBRUSH Brush = CreateSolidBrush(RGB(200, 30, 40));
  ~TGdi() {
    DeleteObject(Font);
    DeleteObject(Pen);
    DeleteObject(Brush);
  }
};

class CbViewerContext : public TGuiTest {};

} // namespace

TEST_F(CbViewerContext, ViewersPaintInsideTheirBoundsAndLeaveTheContextAsTheyFoundIt) {
  TGdi gdi;
  std::vector<TSeen> seen;
  auto* root = new TCbRootItem(Form);
  for (int i = 0; i < 3; ++i) {
    auto* item = new TMessyItem(Form, &seen, gdi.Font, gdi.Pen, gdi.Brush);
    item->SetCaption("Item " + std::to_string(i));
    root->Add(item);
  }
  TCbView view(Form, nullptr, root, Form, true, false, false);
  view.EnsureLayout();
  ASSERT_EQ(view.ViewerCount(), 3);
  TRect last = view.Viewers(2)->BoundsRect;

  // The caller's context: a clip region that cuts the last viewer in half,
  // and its own modes, colours and objects.
  TBitmap shot(last.Right + 20, last.Bottom + 20, pf32bit);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBitmap = SelectObject(dc, shot.Handle());
  RECT all{0, 0, shot.Width(), shot.Height()};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  int cut = last.Left + last.Width() / 2;
  HRGN clip = CreateRectRgn(0, 0, cut, shot.Height());
  SelectClipRgn(dc, clip);
  SetBkMode(dc, TRANSPARENT);
  SetBkColor(dc, RGB(11, 12, 13));
  SetTextAlign(dc, TA_TOP | TA_LEFT);
  SetROP2(dc, R2_COPYPEN);
  HGDIOBJ font = GetStockObject(ANSI_VAR_FONT), pen = GetStockObject(BLACK_PEN), brush = GetStockObject(GRAY_BRUSH);
  SelectObject(dc, font);
  SelectObject(dc, pen);
  SelectObject(dc, brush);

  view.DrawViewers(dc);

  // Each viewer began with the caller's modes and a clip of its own bounds
  // (within the caller's clip), in its own co-ordinates.
  ASSERT_EQ(seen.size(), 3u);
  for (size_t i = 0; i < seen.size(); ++i) {
    TRect b = view.Viewers(static_cast<int>(i))->BoundsRect;
    int right = std::min<int>(b.Right, cut);
    const TSeen& s = seen[i];
    EXPECT_EQ(s.BkMode, TRANSPARENT) << i;
    EXPECT_EQ(s.TextAlign, static_cast<UINT>(TA_TOP | TA_LEFT)) << i;
    EXPECT_EQ(s.Rop2, R2_COPYPEN) << i;
    EXPECT_EQ(s.ViewportOrg.x, 0) << i;
    EXPECT_EQ(s.ClipBox.left, 0) << i;
    EXPECT_EQ(s.ClipBox.top, 0) << i;
    EXPECT_EQ(s.ClipBox.right, right - b.Left) << i;
    EXPECT_EQ(s.ClipBox.bottom, b.Height()) << i;
  }
  // The caller's context after all of them.
  HRGN now = CreateRectRgn(0, 0, 0, 0);
  ASSERT_EQ(GetClipRgn(dc, now), 1);
  EXPECT_TRUE(EqualRgn(now, clip)) << "the caller's clip region";
  DeleteObject(now);
  POINT org{};
  GetWindowOrgEx(dc, &org);
  EXPECT_EQ(org.x, 0);
  EXPECT_EQ(org.y, 0);
  GetViewportOrgEx(dc, &org);
  EXPECT_EQ(org.x, 0);
  EXPECT_EQ(org.y, 0);
  GetBrushOrgEx(dc, &org);
  EXPECT_EQ(org.x, 0);
  EXPECT_EQ(org.y, 0);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  EXPECT_EQ(GetBkColor(dc), RGB(11, 12, 13));
  EXPECT_EQ(GetTextAlign(dc), static_cast<UINT>(TA_TOP | TA_LEFT));
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  EXPECT_NE(GetStretchBltMode(dc), HALFTONE);
  EXPECT_EQ(GetPolyFillMode(dc), ALTERNATE);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
  SelectClipRgn(dc, nullptr);
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
  DeleteObject(clip);

  // Pixels: each viewer's colour fills its bounds and nothing beyond; the
  // caller's clip still holds for the last one.
  const TColor red = RGB(200, 30, 40);
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      bool inside = false;
      for (int i = 0; i < 3; ++i) {
        const TRect& b = view.Viewers(i)->BoundsRect;
        if (x >= b.Left && x < b.Right && y >= b.Top && y < b.Bottom && x < cut) inside = true;
      }
      ASSERT_EQ(BitmapPixel(shot, x, y), inside ? red : TColor(0xFFFFFF)) << x << "," << y;
    }
}
