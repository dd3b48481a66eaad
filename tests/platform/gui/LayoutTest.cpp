#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/gui/Controls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"

namespace {

class Layout : public TGuiTest {};

// A parent of 200 x 100 client pixels and a child at (10, 20) of 50 x 30:
// 140 pixels from the right edge, 50 from the bottom. The parent then takes
// another size; the expected bounds are worked out by hand from those
// distances.
struct TAnchorCase {
  const char* Name;
  bool Windowed;
  TAnchors Anchors;
  int MinW, MaxW, MinH, MaxH;
  int ParentW, ParentH;
  TRect Expected; // left, top, right, bottom
};

const TAnchorCase AnchorCases[] = {
    {"left top stays", true, akLeft | akTop, 0, 0, 0, 0, 300, 150, Rect(10, 20, 60, 50)},
    {"left right stretches", true, akLeft | akTop | akRight, 0, 0, 0, 0, 300, 150, Rect(10, 20, 160, 50)},
    {"right moves", true, akRight | akTop, 0, 0, 0, 0, 300, 150, Rect(110, 20, 160, 50)},
    {"right bottom moves", true, akRight | akBottom, 0, 0, 0, 0, 300, 150, Rect(110, 70, 160, 100)},
    {"all four stretch", true, akLeft | akTop | akRight | akBottom, 0, 0, 0, 0, 260, 120, Rect(10, 20, 120, 70)},
    {"none keeps the centre", true, 0, 0, 0, 0, 0, 300, 160, Rect(60, 50, 110, 80)},
    {"all four shrink to nothing", true, akLeft | akTop | akRight | akBottom, 0, 0, 0, 0, 150, 80,
     Rect(10, 20, 10, 30)},
    {"stretch within min and max", true, akLeft | akTop | akRight | akBottom, 40, 0, 0, 40, 150, 200,
     Rect(10, 20, 50, 60)},
    {"stretch up to max width", true, akLeft | akTop | akRight, 0, 100, 0, 0, 300, 100, Rect(10, 20, 110, 50)},
    {"shrunk parent, right anchor", true, akRight | akTop, 0, 0, 0, 0, 120, 100, Rect(-70, 20, -20, 50)},
    {"graphic control stretches", false, akLeft | akTop | akRight | akBottom, 0, 0, 0, 0, 300, 150,
     Rect(10, 20, 160, 100)},
    {"graphic control moves", false, akRight | akBottom, 0, 0, 0, 0, 230, 110, Rect(40, 30, 90, 60)},
};

TEST_F(Layout, AnchorsAndConstraintsOverParentSizes) {
  for (const TAnchorCase& c : AnchorCases) {
    SCOPED_TRACE(c.Name);
    auto* parent = new TPanel(Form);
    parent->SetBevelOuter(bvNone);
    parent->SetParent(Form);
    parent->SetBounds(0, 0, 200, 100);
    ASSERT_EQ(parent->ClientWidth(), 200);
    TControl* child = c.Windowed ? static_cast<TControl*>(new TPanel(Form)) : new TGraphicControl(Form);
    child->SetParent(parent);
    child->SetBounds(10, 20, 50, 30);
    child->SetAnchors(c.Anchors);
    if (c.MinW) child->Constraints()->SetMinWidth(c.MinW);
    if (c.MaxW) child->Constraints()->SetMaxWidth(c.MaxW);
    if (c.MinH) child->Constraints()->SetMinHeight(c.MinH);
    if (c.MaxH) child->Constraints()->SetMaxHeight(c.MaxH);
    parent->SetBounds(0, 0, c.ParentW, c.ParentH);
    EXPECT_EQ(child->BoundsRect(), c.Expected);
    if (auto* w = dynamic_cast<TWinControl*>(child)) {
      // The window went where the object says.
      RECT r{};
      GetWindowRect(w->Handle(), &r);
      MapWindowPoints(nullptr, parent->Handle(), reinterpret_cast<POINT*>(&r), 2);
      EXPECT_EQ(Rect(r.left, r.top, r.right, r.bottom), c.Expected);
    }
    // Back to the first size: every anchored control is where it began
    // (within its constraints).
    parent->SetBounds(0, 0, 200, 100);
    int w = 50, h = 30;
    if (c.MinW && w < c.MinW) w = c.MinW;
    if (c.MaxH && h > c.MaxH) h = c.MaxH;
    EXPECT_EQ(child->BoundsRect(), Bounds(10, 20, w, h));
    delete parent;
  }
}

TEST_F(Layout, ConstraintsHoldForDirectSizingAndNarrowThemselves) {
  auto* c = new TPanel(Form);
  c->SetParent(Form);
  c->Constraints()->SetMinWidth(30);
  c->Constraints()->SetMaxWidth(80);
  c->Constraints()->SetMinHeight(10);
  c->Constraints()->SetMaxHeight(20);
  const struct {
    int W, H, ExpectW, ExpectH;
  } sizes[] = {{50, 15, 50, 15}, {5, 5, 30, 10}, {500, 500, 80, 20}, {30, 20, 30, 20}, {81, 9, 80, 10}};
  for (const auto& s : sizes) {
    c->SetBounds(1, 2, s.W, s.H);
    EXPECT_EQ(c->Width(), s.ExpectW) << s.W;
    EXPECT_EQ(c->Height(), s.ExpectH) << s.H;
  }
  // A new limit applies at once.
  c->Constraints()->SetMaxWidth(40);
  EXPECT_EQ(c->Width(), 40);
  c->SetWidth(70);
  EXPECT_EQ(c->Width(), 40);
  // A minimum above the maximum lifts the maximum with it.
  c->Constraints()->SetMinWidth(60);
  EXPECT_EQ(c->Constraints()->MaxWidth(), 60);
  EXPECT_EQ(c->Width(), 60);
  // The handler narrows one resize further.
  c->OnConstrainedResize = [](TObject*, int&, int&, int& maxW, int&) { maxW = 45; };
  c->Constraints()->SetMinWidth(0);
  c->SetWidth(70);
  EXPECT_EQ(c->Width(), 45);
}

TEST_F(Layout, AFormsConstraintsLimitWhatTheUserCanDrag) {
  Form->Constraints()->SetMinWidth(200);
  Form->Constraints()->SetMaxHeight(500);
  MINMAXINFO info{};
  info.ptMinTrackSize = {1, 2};
  info.ptMaxTrackSize = {3000, 4000};
  SendMessageW(Form->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 200);
  EXPECT_EQ(info.ptMaxTrackSize.y, 500);
  EXPECT_GT(info.ptMaxTrackSize.x, 500); // no limit: the system's
  Form->SetBounds(0, 0, 100, 900);
  RECT r{};
  GetWindowRect(Form->Handle(), &r);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 500);
}

// The text's extent in the control's font, measured here on its own.
TSize TextSize(TControl* c, const std::string& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, c->Font()->Handle());
  std::wstring w = AnsiToWide(text);
  SIZE s{};
  GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &s);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return {s.cx, tm.tmHeight};
}

TEST_F(Layout, AutoSizeFitsContentAsItChanges) {
  // A container fits around its children's far edges, plus its frame.
  auto* box = new TPanel(Form);
  box->SetParent(Form);
  auto* a = new TPanel(Form);
  a->SetParent(box);
  a->SetBounds(5, 5, 40, 20);
  auto* b = new TPanel(Form);
  b->SetParent(box);
  b->SetBounds(30, 40, 50, 10);
  box->SetAutoSize(true);
  EXPECT_EQ(box->Width(), 80);
  EXPECT_EQ(box->Height(), 50);
  b->SetBounds(30, 40, 90, 30); // a child grows: the box follows
  EXPECT_EQ(box->Width(), 120);
  EXPECT_EQ(box->Height(), 70);
  b->Hide(); // hidden children take no room
  EXPECT_EQ(box->Width(), 45);
  EXPECT_EQ(box->Height(), 25);
  box->SetBevelKind(bkTile); // two edge pixels on each side
  EXPECT_EQ(box->Width(), 49);
  EXPECT_EQ(box->ClientWidth(), 45);
  box->Constraints()->SetMaxWidth(48); // the constraints have the last word
  EXPECT_EQ(box->Width(), 48);
  box->SetWidth(300); // sizing by hand keeps the content's size
  EXPECT_EQ(box->Width(), 48);
  box->SetAutoSize(false);
  box->Constraints()->SetMaxWidth(0);
  box->SetWidth(300);
  EXPECT_EQ(box->Width(), 300);

  // A label takes its text's size; a new caption or font resizes it.
  auto* label = new TLabel(Form);
  label->SetParent(Form);
  label->SetCaption("Anchored text");
  label->SetAutoSize(true);
  TSize s = TextSize(label, "Anchored text");
  EXPECT_EQ(label->Width(), s.cx);
  EXPECT_EQ(label->Height(), s.cy);
  label->Font()->SetSize(20);
  s = TextSize(label, "Anchored text");
  EXPECT_EQ(label->Width(), s.cx);
  EXPECT_EQ(label->Height(), s.cy);
  label->SetCaption("x");
  EXPECT_EQ(label->Width(), TextSize(label, "x").cx);

  // A bordered edit is its font's line high plus the frame and margins.
  auto* edit = new TEdit(Form);
  edit->SetParent(Form);
  EXPECT_TRUE(edit->AutoSize());
  edit->Font()->SetSize(16);
  EXPECT_EQ(edit->Height(), TextSize(edit, "x").cy + 8);
  edit->SetCtl3D(false);
  EXPECT_EQ(edit->Height(), TextSize(edit, "x").cy + 6);
  edit->SetAutoSize(false);
  edit->SetHeight(60);
  EXPECT_EQ(edit->Height(), 60);
}

// A label sizes itself to its caption unless told not to: the rows below set
// it up the way the program's forms do (bounds first, then the other
// properties) and compare its bounds with the caption measured on its own.
enum TWidthRule { wrText, wrAsked, wrParent };
enum TLeftRule { lrAsked, lrRightEdge, lrParent };
enum THeightRule { hrLines, hrAsked, hrParent };

struct TLabelCase {
  const char* Name;
  const char* Caption;
  const char* Measured;  // what the caption shows
  const char* WrapWidth; // word wrap in this text's width plus two pixels
  TAlignment Alignment;
  TAlign Align;
  bool ShowAccelChar;
  bool AutoSizeOff;
  TLeftRule Left;
  TWidthRule Width;
  THeightRule Height;
  int Lines;
};

const TLabelCase LabelCases[] = {
    {"left-justified takes its caption's size", "Hello, world", "Hello, world", nullptr, taLeftJustify, alNone,
     true, false, lrAsked, wrText, hrLines, 1},
    {"right-justified keeps its right edge", "Hello, world", "Hello, world", nullptr, taRightJustify, alNone, true,
     false, lrRightEdge, wrText, hrLines, 1},
    {"centred keeps its left edge", "Hello, world", "Hello, world", nullptr, taCenter, alNone, true, false, lrAsked,
     wrText, hrLines, 1},
    {"word wrap set after the bounds wraps in the asked width", "aaaa bbbb cccc", nullptr, "aaaa bbbb",
     taLeftJustify, alNone, true, false, lrAsked, wrAsked, hrLines, 2},
    {"right-justified word wrap keeps the asked place", "aaaa bbbb cccc", nullptr, "aaaa bbbb", taRightJustify,
     alNone, true, false, lrAsked, wrAsked, hrLines, 2},
    {"the accelerator's mark takes no room", "&Open file", "Open file", nullptr, taLeftJustify, alNone, true, false,
     lrAsked, wrText, hrLines, 1},
    {"without accelerators the mark shows", "&Open file", "&Open file", nullptr, taLeftJustify, alNone, false, false,
     lrAsked, wrText, hrLines, 1},
    {"an empty caption keeps a line's height", "", " ", nullptr, taLeftJustify, alNone, true, false, lrAsked, wrText,
     hrLines, 1},
    {"top-aligned: the parent's width, the caption's height", "Hello, world", "Hello, world", nullptr,
     taLeftJustify, alTop, true, false, lrParent, wrParent, hrLines, 1},
    {"left-aligned: the caption's width, the parent's height", "Hello, world", "Hello, world", nullptr,
     taLeftJustify, alLeft, true, false, lrParent, wrText, hrParent, 1},
    {"client-aligned fills the parent", "Hello, world", "Hello, world", nullptr, taLeftJustify, alClient, true,
     false, lrParent, wrParent, hrParent, 1},
    {"AutoSize off keeps the asked bounds", "Hello, world", "Hello, world", nullptr, taRightJustify, alNone, true,
     true, lrAsked, wrAsked, hrAsked, 1},
};

TEST_F(Layout, ALabelFitsItsCaptionAsItsPropertiesAsk) {
  const int askedLeft = 20, askedTop = 10, askedHeight = 14;
  for (const TLabelCase& c : LabelCases) {
    SCOPED_TRACE(c.Name);
    auto* parent = new TPanel(Form);
    parent->SetParent(Form);
    parent->SetBounds(0, 0, 400, 200);
    auto* label = new TLabel(Form);
    EXPECT_TRUE(label->AutoSize());
    label->SetParent(parent);
    if (c.AutoSizeOff) label->SetAutoSize(false);
    const int askedWidth = c.WrapWidth ? TextSize(label, c.WrapWidth).cx + 2 : 200;
    label->SetBounds(askedLeft, askedTop, askedWidth, askedHeight);
    label->SetShowAccelChar(c.ShowAccelChar);
    label->SetAlignment(c.Alignment);
    label->SetCaption(c.Caption);
    if (c.WrapWidth) label->SetWordWrap(true);
    label->SetAlign(c.Align);

    const TRect client = parent->ClientRect();
    const TSize text = TextSize(label, c.Measured ? c.Measured : "");
    const int width = c.Width == wrText ? text.cx : c.Width == wrAsked ? askedWidth : client.Width();
    const int height = c.Height == hrLines ? text.cy * c.Lines : c.Height == hrAsked ? askedHeight : client.Height();
    const int left = c.Left == lrAsked       ? askedLeft
                     : c.Left == lrRightEdge ? askedLeft + askedWidth - width
                                             : client.Left;
    const int top = c.Left == lrParent ? client.Top : askedTop;
    EXPECT_EQ(label->Left(), left);
    EXPECT_EQ(label->Top(), top);
    EXPECT_EQ(label->Width(), width);
    EXPECT_EQ(label->Height(), height);
    delete parent;
  }
}

TEST_F(Layout, ANewCaptionOrFontResizesTheLabelAroundTheSameEdge) {
  auto* left = new TLabel(Form);
  left->SetParent(Form);
  left->SetBounds(10, 10, 200, 14);
  auto* right = new TLabel(Form);
  right->SetParent(Form);
  right->SetAlignment(taRightJustify);
  right->SetBounds(10, 40, 200, 14);
  for (const char* caption : {"A much longer caption than before", "Short", ""}) {
    SCOPED_TRACE(caption);
    left->SetCaption(caption);
    right->SetCaption(caption);
    const TSize text = TextSize(left, *caption ? caption : " ");
    EXPECT_EQ(left->Left(), 10);
    EXPECT_EQ(left->Width(), text.cx);
    EXPECT_EQ(right->Left() + right->Width(), 210);
    EXPECT_EQ(right->Width(), text.cx);
  }
  left->SetCaption("Bigger");
  left->Font()->SetSize(24);
  const TSize big = TextSize(left, "Bigger");
  EXPECT_EQ(left->Width(), big.cx);
  EXPECT_EQ(left->Height(), big.cy);
  // Turning AutoSize off leaves the size as it is, and lets the caller size it.
  left->SetAutoSize(false);
  left->SetCaption("B");
  EXPECT_EQ(left->Width(), big.cx);
  left->SetWidth(300);
  EXPECT_EQ(left->Width(), 300);
}

} // namespace
