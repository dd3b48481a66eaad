#include <gtest/gtest.h>

#include <windows.h>

#include "platform/gui/GroupBox.h"
#include "platform/gui/StdCtrls.h"
#include "tests/GuiTesting.h"

namespace {

// A control whose client area is all blue, so that what is not blue around
// it is its frame. With Bordered it also has the window's own border.
class TBlueControl : public TCustomControl {
  LEXARO_CLASS(TBlueControl)

public:
  explicit TBlueControl(TComponent* owner) : TCustomControl(owner) { SetColor(clRed); }
  bool Bordered = false;

protected:
  void CreateParams(TCreateParams& params) override {
    TCustomControl::CreateParams(params);
    if (Bordered) AddBorderStyle(params);
  }
  void Paint() override {
    Canvas()->Brush()->SetColor(clBlue);
    Canvas()->FillRect(ClientRect());
  }
};
LEXARO_CLASS_IMPL(TBlueControl, TCustomControl) {}

TColor Sys(int index) { return static_cast<TColor>(GetSysColor(index)); }

class NonClientFrame : public TGuiTest {
protected:
  // A white 200 x 120 host on the form.
  TPanel* MakeHost() {
    auto* host = new TPanel(Form);
    host->SetBevelOuter(bvNone);
    host->SetColor(clWhite);
    host->SetParent(Form);
    host->SetBounds(0, 0, 200, 120);
    return host;
  }
};

TEST_F(NonClientFrame, BevelsAndBorderStripArePaintedOutsideTheClientArea) {
  TPanel* host = MakeHost();
  auto* c = new TBlueControl(Form);
  c->SetParent(host);
  c->SetBounds(20, 10, 100, 60);
  c->SetBevelKind(bkTile);
  c->SetBevelOuter(bvRaised);
  c->SetBevelInner(bvLowered);
  c->SetBevelWidth(2);
  c->SetBorderWidth(3);
  // 2 + 2 bevel pixels and 3 of border on every side.
  EXPECT_EQ(c->NonClientFrame(), Rect(7, 7, 7, 7));
  EXPECT_EQ(c->ClientWidth(), 100 - 14);
  EXPECT_EQ(c->ClientHeight(), 60 - 14);
  POINT p{0, 0};
  MapWindowPoints(c->Handle(), host->Handle(), &p, 1);
  EXPECT_EQ(p.x, 27);
  EXPECT_EQ(p.y, 17);

  std::unique_ptr<TBitmap> image = PaintControlToBitmap(host);
  SaveTestArtifact(*image, "NonClientFrameBevels");
  int y = 10 + 30; // a row through the middle of the control
  // Left side, from outside in: raised outer bevel (light), lowered inner
  // bevel (dark shadow), the red strip, then the blue client.
  EXPECT_EQ(BitmapPixel(*image, 19, y), clWhite);
  EXPECT_EQ(BitmapPixel(*image, 20, y), Sys(COLOR_3DLIGHT));
  EXPECT_EQ(BitmapPixel(*image, 21, y), Sys(COLOR_3DLIGHT));
  EXPECT_EQ(BitmapPixel(*image, 22, y), Sys(COLOR_3DDKSHADOW));
  EXPECT_EQ(BitmapPixel(*image, 23, y), Sys(COLOR_3DDKSHADOW));
  for (int x = 24; x < 27; ++x) EXPECT_EQ(BitmapPixel(*image, x, y), clRed) << x;
  EXPECT_EQ(BitmapPixel(*image, 27, y), clBlue);
  // Right side, mirrored: dark shadow outside, light inside.
  EXPECT_EQ(BitmapPixel(*image, 112, y), clBlue);
  for (int x = 113; x < 116; ++x) EXPECT_EQ(BitmapPixel(*image, x, y), clRed) << x;
  EXPECT_EQ(BitmapPixel(*image, 116, y), Sys(COLOR_3DLIGHT));
  EXPECT_EQ(BitmapPixel(*image, 118, y), Sys(COLOR_3DDKSHADOW));
  EXPECT_EQ(BitmapPixel(*image, 119, y), Sys(COLOR_3DDKSHADOW));
  EXPECT_EQ(BitmapPixel(*image, 120, y), clWhite);
  // Top: light outside, then the shadow of the lowered inner bevel.
  int x = 20 + 50;
  EXPECT_EQ(BitmapPixel(*image, x, 10), Sys(COLOR_3DLIGHT));
  EXPECT_EQ(BitmapPixel(*image, x, 12), Sys(COLOR_3DDKSHADOW));
  EXPECT_EQ(BitmapPixel(*image, x, 14), clRed);
  EXPECT_EQ(BitmapPixel(*image, x, 17), clBlue);
  // Bottom.
  EXPECT_EQ(BitmapPixel(*image, x, 69), Sys(COLOR_3DDKSHADOW));
  EXPECT_EQ(BitmapPixel(*image, x, 66), Sys(COLOR_3DLIGHT));
  EXPECT_EQ(BitmapPixel(*image, x, 62), clBlue);
}

TEST_F(NonClientFrame, EdgesKindsAndChangesRecomputeTheFrame) {
  TPanel* host = MakeHost();
  auto* c = new TBlueControl(Form);
  c->SetParent(host);
  c->SetBounds(20, 10, 100, 60);
  auto* filler = new TPanel(Form); // an aligned child follows the client area
  filler->SetParent(c);
  filler->SetAlign(alClient);
  EXPECT_EQ(c->NonClientFrame(), Rect(0, 0, 0, 0));
  EXPECT_EQ(filler->Width(), 100);
  c->SetBorderWidth(4);
  EXPECT_EQ(c->ClientWidth(), 92);
  EXPECT_EQ(filler->Width(), 92);
  EXPECT_EQ(filler->Height(), 52);
  // Only the chosen edges carry a bevel; bvNone parts take no room.
  c->SetBevelKind(bkFlat);
  c->SetBevelInner(bvNone);
  c->SetBevelOuter(bvRaised);
  c->SetBevelEdges(beTop | beBottom);
  EXPECT_EQ(c->NonClientFrame(), Rect(4, 5, 4, 5));
  EXPECT_EQ(c->ClientHeight(), 50);
  EXPECT_EQ(filler->Height(), 50);
  c->SetBevelKind(bkNone);
  EXPECT_EQ(c->NonClientFrame(), Rect(4, 4, 4, 4));
  c->SetBorderWidth(0);
  EXPECT_EQ(c->ClientWidth(), 100);
  EXPECT_EQ(filler->Width(), 100);
}

TEST_F(NonClientFrame, TheFrameLiesInsideTheWindowsOwnBorder) {
  TPanel* host = MakeHost();
  auto* c = new TBlueControl(Form);
  c->Bordered = true;
  c->SetParent(host);
  c->SetBounds(20, 10, 100, 60);
  c->SetBorderWidth(2);
  int edge = GetSystemMetrics(SM_CXEDGE);
  EXPECT_EQ(c->ClientWidth(), 100 - 2 * edge - 4);
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(host);
  SaveTestArtifact(*image, "NonClientFrameInsideClientEdge");
  int y = 40;
  EXPECT_EQ(BitmapPixel(*image, 20 + edge, y), clRed);
  EXPECT_EQ(BitmapPixel(*image, 20 + edge + 1, y), clRed);
  EXPECT_EQ(BitmapPixel(*image, 20 + edge + 2, y), clBlue);
  EXPECT_NE(BitmapPixel(*image, 20, y), clRed); // the client edge itself
}

TEST_F(NonClientFrame, Ctl3DComesFromTheParentAndChangesTheBorder) {
  TPanel* host = MakeHost();
  auto* edit = new TEdit(Form);
  edit->SetParent(host);
  HWND before = edit->Handle();
  EXPECT_TRUE(edit->Ctl3D());
  EXPECT_TRUE(GetWindowLongPtrW(edit->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  host->SetCtl3D(false);
  EXPECT_FALSE(edit->Ctl3D());
  EXPECT_FALSE(GetWindowLongPtrW(edit->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_NE(edit->Handle(), before); // made again with the new border (the edit draws its line itself)
  auto* lined = new TBlueControl(Form);
  lined->Bordered = true;
  lined->SetParent(host);
  EXPECT_FALSE(lined->Ctl3D());
  EXPECT_TRUE(GetWindowLongPtrW(lined->Handle(), GWL_STYLE) & WS_BORDER);
  EXPECT_FALSE(GetWindowLongPtrW(lined->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  // Set on the control itself, it no longer follows the parent.
  edit->SetCtl3D(true);
  EXPECT_FALSE(edit->ParentCtl3D());
  host->SetCtl3D(true);
  host->SetCtl3D(false);
  EXPECT_TRUE(edit->Ctl3D());
  edit->SetParentCtl3D(true);
  EXPECT_FALSE(edit->Ctl3D());
}

// A host painted half green, half yellow, to see what shows through.
class TTwoColourHost : public TCustomControl {
  LEXARO_CLASS(TTwoColourHost)

public:
  explicit TTwoColourHost(TComponent* owner) : TCustomControl(owner) {}

protected:
  void Paint() override {
    TRect r = ClientRect();
    Canvas()->Brush()->SetColor(clLime);
    Canvas()->FillRect(Rect(0, 0, r.Width() / 2, r.Height()));
    Canvas()->Brush()->SetColor(clYellow);
    Canvas()->FillRect(Rect(r.Width() / 2, 0, r.Width(), r.Height()));
  }
};
LEXARO_CLASS_IMPL(TTwoColourHost, TCustomControl) {}

TEST_F(NonClientFrame, ParentBackgroundShowsWhatTheParentPaintsThere) {
  auto* host = new TTwoColourHost(Form);
  host->SetParent(Form);
  host->SetBounds(0, 0, 200, 100);
  auto* plain = new TWinControl(Form);
  plain->SetParent(host);
  plain->SetColor(clRed);
  plain->SetBounds(80, 10, 40, 30); // across the middle
  auto* panel = new TPanel(Form);
  panel->SetParent(host);
  panel->SetBevelOuter(bvNone);
  panel->SetColor(clRed);
  panel->SetBounds(80, 50, 40, 30);
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(host);
  EXPECT_EQ(BitmapPixel(*image, 85, 20), clRed);
  EXPECT_EQ(BitmapPixel(*image, 85, 60), clRed);
  plain->SetParentBackground(true);
  panel->SetParentBackground(true);
  image = PaintControlToBitmap(host);
  SaveTestArtifact(*image, "ParentBackground");
  for (int y : {20, 60}) {
    EXPECT_EQ(BitmapPixel(*image, 85, y), clLime) << y;
    EXPECT_EQ(BitmapPixel(*image, 99, y), clLime) << y;
    EXPECT_EQ(BitmapPixel(*image, 100, y), clYellow) << y;
    EXPECT_EQ(BitmapPixel(*image, 115, y), clYellow) << y;
  }
}

TEST_F(NonClientFrame, GroupBoxFramesItsChildrenBelowTheCaption) {
  TPanel* host = MakeHost();
  host->SetColor(clBtnFace);
  auto* group = new TGroupBox(Form);
  group->SetParent(host);
  group->SetCaption("Options");
  group->SetBounds(10, 10, 180, 100);
  auto* inside = new TPanel(Form);
  inside->SetParent(group);
  inside->SetAlign(alClient);
  inside->SetColor(clWhite);
  inside->SetBevelOuter(bvNone);
  int h = group->Font()->Height() < 0 ? 0 : 0;
  (void)h;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, group->Font()->Handle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Aligned children stay inside the lines and below the caption.
  EXPECT_EQ(inside->Top(), tm.tmHeight + 2);
  EXPECT_EQ(inside->Left(), 2);
  EXPECT_EQ(inside->Width(), 180 - 4);
  EXPECT_EQ(inside->Height(), 100 - tm.tmHeight - 4);
  inside->SetAlign(alNone);
  inside->SetBounds(20, 40, 30, 30);
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(host);
  SaveTestArtifact(*image, "GroupBox");
  // The etched line: shadow, then highlight, half a caption line down.
  int line = 10 + tm.tmHeight / 2;
  EXPECT_EQ(BitmapPixel(*image, 10 + 120, line), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(BitmapPixel(*image, 10 + 120, line + 1), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(BitmapPixel(*image, 10, 10 + 60), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(BitmapPixel(*image, 11, 10 + 60), Sys(COLOR_BTNHIGHLIGHT));
  // The caption interrupts the line.
  bool gap = false;
  for (int x = 10 + 8; x < 10 + 20; ++x)
    if (BitmapPixel(*image, x, line) != Sys(COLOR_BTNSHADOW)) gap = true;
  EXPECT_TRUE(gap);
}

} // namespace
