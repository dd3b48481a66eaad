// The viewer's link test (GetLinkAt) over one small page: what lies under
// text links, titled spans, blocks and table cells, pictures with a TITLE,
// an ALT, a link, a client-side map and an image input, and empty space;
// then the body's title, which every point of its page shows, and the
// right-click report built from the same test.
#include <windows.h>

#include "html/HtForms.h"
#include "html/HtView.h"
#include "tests/GuiTesting.h"
#include "tests/html/HtViewTesting.h"

namespace {

// Each test loads this page into the viewer and paints the panel before taking any point from it.
// Points in text come from the layout through TextPoint, and points in pictures come from each
// picture's PaintX and PaintY. The first two tests run tables of such points through At, which
// wraps GetLinkAt. The third posts mouse messages to the panel and reads what OnRightClick hears.
// The order of the pictures here matters, because the tests pick them by index.
const char* const Page =
    "<body marginwidth=0 marginheight=0>"
    "<map name=m><area shape=rect coords=0,0,9,9 href=area.htm title='Area tip'>"
    "<area shape=rect coords=10,0,19,9 href=bare.htm></map>"
    "<p style='margin:0'><a href=plain.htm>plain</a> <a href=tip.htm title='Link tip'>tipped</a> "
    "<span title='Span tip'>spanned</span> words</p>"
    "<div title='Div tip' style='margin:0;padding:20px;width:200px'>inside <a href=deep.htm>deep</a></div>"
    "<table cellspacing=0 cellpadding=0><tr><td title='Cell tip'>cell<td><a href=cell.htm>go</a></table>"
    "<p style='margin:0'><img src=a width=20 height=20 title='Image tip' alt=unused>"
    "<img src=b width=20 height=20 alt='Alt only'><a href=img.htm><img src=c width=20 height=20></a>"
    "<img src=d width=20 height=10 usemap=#m alt='Map alt'></p>"
    "<form><input type=image name=go src=e width=20 height=20></form>";

// Searches depth first in document order, testing a block before its contents, so an outer block
// wins over an inner one with the same title. Sections that are not a TBlock are passed over with
// whatever they hold. Gives null when no title matches.
TBlock* TitledBlock(TCellBasic& cell, const std::string& title) {
  for (const auto& s : cell.Sections)
    if (auto* b = dynamic_cast<TBlock*>(s.get())) {
      if (b->Title == title) return b;
      if (TBlock* inner = TitledBlock(*b->MyCell, title)) return inner;
    }
  return nullptr;
}

} // namespace

class LinkAtTest : public THtViewTest {
protected:
  struct TFound {
    TLinkKinds Kinds = 0;
    std::string Url, Title;
    TFormControlObj* Control = nullptr;
  };
  // Every probe also checks that a target comes back exactly when the lkLink bit is set. The
  // target dies with the local pointer, so its URL is copied out first. The call also leaves
  // ImageUnderMouse and LinkUnderMouse in the document, which callers read before the next probe.
  TFound At(TPoint p) {
    TFound f;
    std::unique_ptr<TUrlTarget> link;
    f.Kinds = View->GetLinkAt(p.X, p.Y, link, f.Control, f.Title);
    EXPECT_EQ(link != nullptr, (f.Kinds & lkLink) != 0);
    if (link) f.Url = link->URL;
    return f;
  }
  // Panel point inside the first character of text.
  TPoint TextPoint(const std::wstring& text) {
    // The first section containing the text wins, so a search word must not occur earlier in the
    // page.
    for (const TSection* s : View->Layout().Sections()) {
      size_t i = s->Buff.find(text);
      if (i == std::wstring::npos) continue;
      int x = 0, y = 0;
      // FirstPos plus the offset in the section gives the display position: in "plain tipped
      // spanned words", "tipped" starts at offset 6.
      View->DisplayPosToPoint(View->Layout().BoxOf(s)->FirstPos + static_cast<int>(i), x, y);
      // The small offsets move the point off the character's edge, and subtracting ViewTop turns
      // the document's y into the panel's.
      return TPoint(x + 2, y + 4 - View->Document().ViewTop);
    }
    ADD_FAILURE() << "no text";
    // ADD_FAILURE does not end the test, so a point must still be returned.
    return TPoint(-1, -1);
  }
  // Goes by section, then by position within it. The image input is listed with the ordinary
  // pictures, hence five for this page.
  std::vector<TImageObj*> Images() {
    std::vector<TImageObj*> out;
    for (TSection* s : View->Layout().Sections())
      for (int i = 0; i < s->Images.Count(); ++i) out.push_back(s->Images[i]);
    return out;
  }
};

TEST_F(LinkAtTest, LinksControlsAndTitlesUnderThePoint) {
  View->LoadFromString(Page);
  PaintControlToBitmap(View->PaintPanel());
  std::vector<TImageObj*> images = Images();
  // Must stop the test here, as the next line indexes up to 4.
  ASSERT_EQ(images.size(), 5u);
  TImageObj *titled = images[0], *alt = images[1], *linked = images[2], *mapped = images[3], *input = images[4];
  ASSERT_NE(dynamic_cast<TImageFormControlObj*>(input->FormControl), nullptr);
  TBlock* div = TitledBlock(View->Document(), "Div tip");
  ASSERT_NE(div, nullptr);
  // With 20 pixels of padding, a point 5 pixels inside the border's corner hits the block but none
  // of its text, and one 5 pixels past its right edge misses the block.
  const TRect& divBox = View->Layout().BoxOf(div)->Border;
  // Takes a point relative to the picture's top left corner. On the mapped picture, x = 3 falls in
  // the first area and x = 13 in the second, which has no title and so shows the picture's ALT.
  auto on = [](TImageObj* im, int x, int y) { return TPoint(im->PaintX + x, im->PaintY + y); };
  struct TCase {
    const char* Name;
    TPoint At;
    TLinkKinds Kinds;
    std::string Url, Title;
    TImageObj* Image;
  } cases[] = {
      {"link", TextPoint(L"plain"), lkLink, "plain.htm", "", nullptr},
      {"titled link", TextPoint(L"tipped"), lkLink | lkTitle, "tip.htm", "Link tip", nullptr},
      {"titled span", TextPoint(L"spanned"), lkTitle, "", "Span tip", nullptr},
      {"plain text", TextPoint(L"words"), 0, "", "", nullptr},
      {"block padding", TPoint(divBox.Left + 5, divBox.Top + 5), lkTitle, "", "Div tip", nullptr},
      {"text in the block", TextPoint(L"inside"), lkTitle, "", "Div tip", nullptr},
      {"link in the block", TextPoint(L"deep"), lkLink | lkTitle, "deep.htm", "Div tip", nullptr},
      {"beside the block", TPoint(divBox.Right + 5, divBox.Top + 5), 0, "", "", nullptr},
      {"titled cell", TextPoint(L"cell"), lkTitle, "", "Cell tip", nullptr},
      {"link in a cell", TextPoint(L"go"), lkLink, "cell.htm", "", nullptr},
      {"image title", on(titled, 5, 5), lkTitle, "", "Image tip", titled},
      {"image alt", on(alt, 5, 5), lkTitle, "", "Alt only", alt},
      {"image in a link", on(linked, 5, 5), lkLink, "img.htm", "", linked},
      {"map area title", on(mapped, 3, 3), lkLink | lkTitle, "area.htm", "Area tip", mapped},
      {"map area without", on(mapped, 13, 3), lkLink | lkTitle, "bare.htm", "Map alt", mapped},
      {"empty space", TPoint(395, 295), 0, "", "", nullptr},
  };
  for (const TCase& c : cases) {
    TFound f = At(c.At);
    EXPECT_EQ(f.Kinds, c.Kinds) << c.Name;
    EXPECT_EQ(f.Url, c.Url) << c.Name;
    EXPECT_EQ(f.Title, c.Title) << c.Name;
    EXPECT_EQ(f.Control, nullptr) << c.Name;
    // The empty space case comes right after the mapped picture, so a pointer left over from the
    // previous probe would fail here.
    EXPECT_EQ(View->Document().ImageUnderMouse, c.Image) << c.Name;
    // A map area yields a URL but leaves LinkUnderMouse null, unlike links around text or a
    // picture.
    EXPECT_EQ(View->Document().LinkUnderMouse != nullptr, !c.Url.empty() && c.Image != mapped) << c.Name;
  }
  // An image input is the form control, told the point within it.
  TFound f = At(on(input, 4, 6));
  // Equality, not a bit test: no link or title may be reported along with the control.
  EXPECT_EQ(f.Kinds, lkFormControl);
  EXPECT_EQ(f.Control, input->FormControl);
  auto* control = dynamic_cast<TImageFormControlObj*>(input->FormControl);
  EXPECT_EQ(control->HitX, 4);
  EXPECT_EQ(control->HitY, 6);
}

TEST_F(LinkAtTest, BodyTitleShowsEverywhereUnlessSomethingInsideHasOne) {
  std::string page = Page;
  // Replaces the five characters "<body" in a copy, giving "<body title=Page marginwidth=0 ...".
  page.replace(0, 5, "<body title=Page");
  View->LoadFromString(page);
  PaintControlToBitmap(View->PaintPanel());
  std::vector<TImageObj*> images = Images();
  ASSERT_EQ(images.size(), 5u);
  // The linked picture and the empty space had no title in the test above and now take the body's,
  // while the titled link, span and block keep their own.
  struct TCase {
    const char* Name;
    TPoint At;
    TLinkKinds Kinds;
    std::string Title;
  } cases[] = {
      {"link", TextPoint(L"plain"), lkLink | lkTitle, "Page"},
      {"titled link", TextPoint(L"tipped"), lkLink | lkTitle, "Link tip"},
      {"titled span", TextPoint(L"spanned"), lkTitle, "Span tip"},
      {"titled block", TextPoint(L"inside"), lkTitle, "Div tip"},
      {"image in a link", TPoint(images[2]->PaintX + 5, images[2]->PaintY + 5), lkLink | lkTitle, "Page"},
      {"empty space", TPoint(395, 295), lkTitle, "Page"},
  };
  for (const TCase& c : cases) {
    TFound f = At(c.At);
    EXPECT_EQ(f.Kinds, c.Kinds) << c.Name;
    EXPECT_EQ(f.Title, c.Title) << c.Name;
  }
}

TEST_F(LinkAtTest, RightClickReportsTheLinkPictureAndWordUnderTheMouse) {
  View->LoadFromString(Page);
  PaintControlToBitmap(View->PaintPanel());
  // This test does not check the number of pictures, so at() is used: it throws if the third is
  // absent.
  TImageObj* linked = Images().at(2);
  std::vector<TRightClickParameters> heard;
  int clicks = 0;
  View->OnHotSpotClick = [&](TObject*, const std::string&, bool& handled) {
    ++clicks;
    handled = true;
  };
  View->OnRightClick = [&](TObject* sender, TRightClickParameters& p) {
    EXPECT_EQ(sender, View);
    heard.push_back(p);
  };
  HWND panel = View->PaintPanel()->Handle();
  // Posted messages are handled only once the queue is pumped. Comparing with the earlier count
  // keeps a previous report from passing for the new one, and false means none came in time.
  auto rightClick = [&](TPoint p) {
    size_t before = heard.size();
    PostMessageW(panel, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(p.X, p.Y));
    PostMessageW(panel, WM_RBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
    return PumpUntil([&] { return heard.size() > before; }, 2000);
  };
  // Asserted because back() on an empty vector is undefined.
  ASSERT_TRUE(rightClick(TextPoint(L"tipped")));
  EXPECT_EQ(heard.back().URL, "tip.htm");
  EXPECT_EQ(heard.back().Image, nullptr);
  // The whole word is expected, though the point lies in its first character.
  EXPECT_EQ(heard.back().ClickWord, L"tipped");
  ASSERT_TRUE(rightClick(TPoint(linked->PaintX + 5, linked->PaintY + 6)));
  EXPECT_EQ(heard.back().URL, "img.htm");
  EXPECT_EQ(heard.back().Image, linked);
  // Relative to the picture: the click was at PaintX + 5, PaintY + 6.
  EXPECT_EQ(heard.back().ImageX, 5);
  EXPECT_EQ(heard.back().ImageY, 6);
  ASSERT_TRUE(rightClick(TextPoint(L"words")));
  // The report before this one carried img.htm, so this also shows that the URL does not linger.
  EXPECT_EQ(heard.back().URL, "");
  EXPECT_EQ(heard.back().ClickWord, L"words");
  // A right click follows no link.
  EXPECT_EQ(clicks, 0);
  // Checked after all three clicks, two of which fell on links.
  EXPECT_FALSE(View->LinkFollowed());
}
