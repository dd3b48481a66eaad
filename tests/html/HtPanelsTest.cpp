// Host panels: the PANEL attributes, the host's events at creation and at
// the end of the page, sizing by a share of the text width and a height
// ratio, and printing through the host's picture or as a framed box.
#include <windows.h>

#include "html/HtLayout.h"
#include "html/HtPanels.h"
#include "tests/ImageTesting.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

class PanelsTest : public HtmlTest {
protected:
  TPanelObj* LayOut(const std::string& html, int width = 400) {
    FDoc = std::make_unique<TSectionList>();
    SetDefaultFonts(*FDoc);
    FDoc->OnPanelCreate = FCreate;
    FDoc->OnPanelDestroy = FDestroy;
    ParseHtmlDocument("<body marginwidth=0 marginheight=0>" + html, *FDoc, {});
    FLayout = std::make_unique<THtLayout>(*FDoc);
    int maxWidth = 0;
    FLayout->LayOut(width, maxWidth);
    return FDoc->Panels.empty() ? nullptr : FDoc->Panels[0];
  }
  void TearDown() override {
    // The handlers write into the test body's locals, gone by now; the
    // document still reports its panels' end as it goes.
    if (FDoc) {
      FDoc->OnPanelCreate = nullptr;
      FDoc->OnPanelDestroy = nullptr;
    }
    FLayout.reset();
    FDoc.reset();
    HtmlTest::TearDown();
  }
  TPanelCreateEvent FCreate;
  TPanelDestroyEvent FDestroy;
  std::unique_ptr<THtLayout> FLayout;
};

TEST_F(PanelsTest, AttributesAndSize) {
  struct TCase {
    const char* Html;
    int Width, Height, Align, Space, VSpace;
  } cases[] = {
      {"<panel>", 30, 20, ABottom, 3, 0},
      {"<panel hspace=-60 vspace=9>", 30, 20, ABottom, 40, 9},
      {"<panel width=50% ratio=0.5>", 200, 100, ABottom, 3, 0},
      {"<panel width=150% ratio=0.1>", 400, 40, ABottom, 3, 0},
      {"<panel width=80 height=33 ratio=abc>", 80, 33, ABottom, 3, 0},
      {"<panel width=10 ratio=0.25>", 10, 2, ABottom, 3, 0},
      {"<panel width=14 ratio=0.25>", 14, 4, ABottom, 3, 0},
      {"<panel align=left>", 30, 20, ALeft, 3, 0},
      {"<panel align=absmiddle>", 30, 20, AMiddle, 3, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Html);
    TPanelObj* p = LayOut(c.Html);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->FlowWidth, c.Width);
    EXPECT_EQ(p->FlowHeight, c.Height);
    EXPECT_EQ(p->Panel->Width(), c.Width);
    EXPECT_EQ(p->Panel->Height(), c.Height);
    EXPECT_EQ(p->Align, c.Align);
    EXPECT_EQ(p->SpaceLeft, c.Space);
    EXPECT_EQ(p->SpaceRight, c.Space);
    EXPECT_EQ(p->SpaceTop, c.VSpace);
    EXPECT_EQ(p->SpaceBottom, c.VSpace);
  }
  // The panel takes its room in the line.
  LayOut("<panel width=50% ratio=0.5>x");
  const TSectionBox* box = FLayout->BoxOf(TextSections(*FDoc).at(0));
  ASSERT_EQ(box->Objects.size(), 1u);
  EXPECT_EQ(box->Objects[0].W, 206);
  EXPECT_EQ(box->Objects[0].H, 100);
}

TEST_F(PanelsTest, HostSeesCreationAndEnd) {
  std::vector<std::string> created;
  ThvPanel* made = nullptr;
  ThvPanel* ended = nullptr;
  FCreate = [&](TObject*, const std::string& name, const std::string& type, const std::string& src, ThvPanel* panel) {
    created.push_back(name + "|" + type + "|" + src);
    made = panel;
    // The host sizes the panel for its controls.
    panel->SetBounds(panel->Left(), panel->Top(), 77, 44);
  };
  FDestroy = [&](TObject*, ThvPanel* panel) { ended = panel; };
  TPanelObj* p = LayOut("<panel name=clock type=timer src='x.htm' alt=Clock>");
  EXPECT_EQ(created, std::vector<std::string>{"clock|timer|x.htm"});
  EXPECT_EQ(p->Panel.get(), made);
  EXPECT_EQ(p->FlowWidth, 77);
  EXPECT_EQ(p->FlowHeight, 44);
  EXPECT_EQ(p->AltText, "Clock");
  EXPECT_TRUE(p->Panel->PanelShown);
  FDoc->Clear();
  EXPECT_EQ(ended, made);
  // A name no control may have reaches the host all the same.
  created.clear();
  LayOut("<panel name='1 bad'>");
  EXPECT_EQ(created, std::vector<std::string>{"1 bad||"});
}

TEST_F(PanelsTest, Printing) {
  FCreate = [](TObject*, const std::string&, const std::string&, const std::string&, ThvPanel* panel) {
    panel->SetColor(0x00FFFF); // yellow
  };
  TPanelObj* source = LayOut("<panel width=80 height=60 alt='Hi there'>");
  TPanelObj copy(nullptr, *source);
  EXPECT_EQ(copy.SourcePanel, source->Panel.get());
  TBitmap page(120, 90, pf24bit);
  HDC dc = page.Canvas()->Handle();
  RECT all{0, 0, 120, 90};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // No handler: a framed box in the panel's colour with the text inside,
  // 15 pixels in from its sides.
  copy.PrintAt(*page.Canvas(), 10, 10);
  testsupport::SaveArtifact(page, "panel-printed-box");
  EXPECT_TRUE(testsupport::PixelIs(page, 10, 40, 0));
  EXPECT_TRUE(testsupport::PixelIs(page, 89, 40, 0));
  EXPECT_TRUE(testsupport::PixelIs(page, 12, 68, 0x00FFFF));
  EXPECT_TRUE(testsupport::PixelIs(page, 95, 40, 0xFFFFFF));
  EXPECT_EQ(testsupport::CountPixels(page, TRect(12, 12, 24, 68), 0x00FFFF), 12 * 56);
  EXPECT_GT(testsupport::CountPixels(page, TRect(25, 25, 75, 55), 0x00FFFF, 60), 0);
  EXPECT_LT(testsupport::CountPixels(page, TRect(25, 25, 75, 55), 0x00FFFF, 60), 50 * 30);
  // With a handler: the host's picture in the panel's size.
  ThvPanel* asked = nullptr;
  copy.OnPanelPrint = [&](TObject*, ThvPanel* panel, TBitmap* bitmap) {
    asked = panel;
    HDC b = bitmap->Canvas()->Handle();
    RECT r{0, 0, bitmap->Width(), bitmap->Height()};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(b, &r, red);
    DeleteObject(red);
  };
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  copy.PrintAt(*page.Canvas(), 10, 10);
  EXPECT_EQ(asked, source->Panel.get());
  EXPECT_EQ(testsupport::CountPixels(page, TRect(10, 10, 90, 70), 0x0000FF), 80 * 60);
  // A panel not shown is not printed.
  copy.Panel->PanelShown = false;
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  copy.PrintAt(*page.Canvas(), 10, 10);
  EXPECT_EQ(testsupport::CountPixels(page, TRect(0, 0, 120, 90), 0xFFFFFF), 120 * 90);
}

} // namespace htmltest
