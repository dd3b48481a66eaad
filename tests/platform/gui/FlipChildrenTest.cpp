#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/StdCtrls.h"
#include "tests/GuiTesting.h"

namespace {

class FlipChildren : public TGuiTest {};

// A parent of 200 x 100 client pixels holding one child of each kind. Every
// expected place is worked out by hand: a child at x of width w lands at
// 200 - x - w; aligned children swap sides and the client child takes what
// the two side children leave. A child held by one side only is then held
// by the other, aligned or not.
struct TFlipCase {
  const char* Name;
  TAlign Align;
  TAnchors Anchors;
  TRect Start;           // asked for (aligned children: only the size counts)
  TRect Before;          // after the parent's alignment
  TRect After;           // after the flip
  TAlign AlignAfter;
  TAnchors AnchorsAfter;
  TRect AfterWidening;   // after the parent grows to 300 x 100
};

const TFlipCase Cases[] = {
    {"top band stays", alTop, akLeft | akTop, Rect(0, 0, 0, 10), Rect(0, 0, 200, 10), Rect(0, 0, 200, 10), alTop,
     akRight | akTop, Rect(0, 0, 300, 10)},
    {"left column goes right", alLeft, akLeft | akTop, Rect(0, 0, 30, 0), Rect(0, 10, 30, 100),
     Rect(170, 10, 200, 100), alRight, akRight | akTop, Rect(270, 10, 300, 100)},
    {"right column goes left", alRight, akLeft | akTop, Rect(0, 0, 40, 0), Rect(160, 10, 200, 100),
     Rect(0, 10, 40, 100), alLeft, akRight | akTop, Rect(0, 10, 40, 100)},
    {"client fills between", alClient, akLeft | akTop, Rect(0, 0, 5, 5), Rect(30, 10, 160, 100),
     Rect(40, 10, 170, 100), alClient, akRight | akTop, Rect(40, 10, 270, 100)},
    {"left anchored goes right anchored", alNone, akLeft | akTop, Rect(50, 20, 90, 50), Rect(50, 20, 90, 50),
     Rect(110, 20, 150, 50), alNone, akRight | akTop, Rect(210, 20, 250, 50)},
    {"right anchored goes left anchored", alNone, akRight | akBottom, Rect(150, 60, 190, 70),
     Rect(150, 60, 190, 70), Rect(10, 60, 50, 70), alNone, akLeft | akBottom, Rect(10, 60, 50, 70)},
    {"both sides keep stretching", alNone, akLeft | akRight | akTop, Rect(60, 60, 80, 80), Rect(60, 60, 80, 80),
     Rect(120, 60, 140, 80), alNone, akLeft | akRight | akTop, Rect(120, 60, 240, 80)},
    {"no anchors keep the centre", alNone, 0, Rect(5, 70, 15, 80), Rect(5, 70, 15, 80), Rect(185, 70, 195, 80),
     alNone, 0, Rect(235, 70, 245, 80)},
};

struct TFlipStage {
  TPanel* Parent;
  std::vector<TControl*> Children;
};

TFlipStage BuildStage(TForm* form, bool graphicLast) {
  TFlipStage s;
  s.Parent = new TPanel(form);
  s.Parent->SetBevelOuter(bvNone);
  s.Parent->SetParent(form);
  s.Parent->SetBounds(0, 0, 200, 100);
  for (const TFlipCase& c : Cases) {
    TControl* child = graphicLast && &c == &Cases[std::size(Cases) - 1] ? static_cast<TControl*>(new TGraphicControl(form))
                                                                         : new TPanel(form);
    child->SetBounds(c.Start.Left, c.Start.Top, c.Start.Width(), c.Start.Height());
    child->SetAlign(c.Align);
    child->SetParent(s.Parent);
    child->SetAnchors(c.Anchors);
    s.Children.push_back(child);
  }
  return s;
}

TEST_F(FlipChildren, ChildrenMirrorWithinTheClientWidthAndKeepFollowingTheirSides) {
  for (bool graphic : {false, true}) {
    SCOPED_TRACE(graphic ? "last child windowless" : "all windowed");
    TFlipStage s = BuildStage(Form, graphic);
    ASSERT_EQ(s.Parent->ClientWidth(), 200);
    for (size_t i = 0; i < std::size(Cases); ++i) {
      SCOPED_TRACE(Cases[i].Name);
      EXPECT_EQ(s.Children[i]->BoundsRect(), Cases[i].Before);
    }
    s.Parent->FlipChildren(false);
    for (size_t i = 0; i < std::size(Cases); ++i) {
      SCOPED_TRACE(Cases[i].Name);
      EXPECT_EQ(s.Children[i]->BoundsRect(), Cases[i].After);
      EXPECT_EQ(s.Children[i]->Align(), Cases[i].AlignAfter);
      EXPECT_EQ(s.Children[i]->Anchors(), Cases[i].AnchorsAfter);
    }
    s.Parent->SetWidth(300);
    for (size_t i = 0; i < std::size(Cases); ++i) {
      SCOPED_TRACE(Cases[i].Name);
      EXPECT_EQ(s.Children[i]->BoundsRect(), Cases[i].AfterWidening) << "the anchors follow the new sides";
    }
    // Flipping again at the new width brings every child back to where it
    // would be had the parent grown unflipped.
    s.Parent->FlipChildren(false);
    s.Parent->SetWidth(200);
    for (size_t i = 0; i < std::size(Cases); ++i) {
      SCOPED_TRACE(Cases[i].Name);
      EXPECT_EQ(s.Children[i]->BoundsRect(), Cases[i].Before) << "flipped twice";
      EXPECT_EQ(s.Children[i]->Align(), Cases[i].Align);
      EXPECT_EQ(s.Children[i]->Anchors(), Cases[i].Anchors);
    }
    delete s.Parent;
  }
}

TEST_F(FlipChildren, AllLevelsReachesTheChildrensChildrenAndTheWindowsMove) {
  for (bool allLevels : {false, true}) {
    SCOPED_TRACE(allLevels ? "all levels" : "one level");
    auto* outer = new TPanel(Form);
    outer->SetBevelOuter(bvNone);
    outer->SetParent(Form);
    outer->SetBounds(0, 0, 200, 100);
    auto* inner = new TPanel(Form);
    inner->SetBevelOuter(bvNone);
    inner->SetParent(outer);
    inner->SetBounds(20, 10, 60, 50);
    auto* leaf = new TPanel(Form);
    leaf->SetParent(inner);
    leaf->SetBounds(5, 5, 10, 10);
    auto* empty = new TPanel(Form);
    empty->SetParent(outer);
    empty->SetBounds(100, 10, 30, 30);
    outer->FlipChildren(allLevels);
    EXPECT_EQ(inner->BoundsRect(), Rect(120, 10, 180, 60));
    EXPECT_EQ(empty->BoundsRect(), Rect(70, 10, 100, 40));
    EXPECT_EQ(leaf->BoundsRect(), allLevels ? Rect(45, 5, 55, 15) : Rect(5, 5, 15, 15));
    // The windows themselves moved, not only the recorded bounds.
    RECT r{};
    GetWindowRect(leaf->Handle(), &r);
    MapWindowPoints(nullptr, inner->Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, allLevels ? 45 : 5);
    GetWindowRect(inner->Handle(), &r);
    MapWindowPoints(nullptr, outer->Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 120);
    delete outer;
  }
}

} // namespace
