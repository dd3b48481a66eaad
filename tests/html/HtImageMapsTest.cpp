/*
 * Checks how image map areas are built from attributes and which link a point finds. AddArea feeds
 * attribute pairs to a map, and LinkAt turns the answer for a point into one string, so that a
 * table row can state what it expects. Areas are tried in the order they were added, which decides
 * overlaps. The last test covers the splitting of coordinate lists and the lookup of a map by
 * name.
 */
#include <gtest/gtest.h>

#include "html/HtImageMaps.h"
#include "html/HtStyles.h"
#include "html/HtSymbols.h"

namespace {

// Keeps the attributes in the order given. The order counts, because an HREF after a NOHREF brings
// the link back.
void AddArea(TMapItem& map, std::vector<std::pair<int, std::string>> attributes) {
  TAttributeList list;
  for (auto& [code, value] : attributes) list.Add(std::make_unique<TAttribute>(code, value, "", 0));
  map.AppendArea(list);
}

// Gives the address, with "|" and the title when there is one, or "-" when there is no link. A
// miss and a NOHREF area look the same here.
std::string LinkAt(const TMapItem& map, int x, int y) {
  std::string title;
  auto link = map.AreaLinkAt(x, y, title);
  return link ? link->URL + (title.empty() ? "" : "|" + title) : "-";
}

} // namespace

TEST(ImageMap, ShapesAndHitTests) {
  // Edges belong to the area. For the circle around 10,10 with radius 5, the point 15,10 is inside
  // and 16,10 is outside; for the rectangle 0,0,9,9 the point 9,9 is inside and 10,9 is not.
  struct Case {
    std::string shape, coords;
    std::vector<std::pair<int, int>> inside, outside;
  } cases[] = {
      {"circle", "10,10,5", {{5, 10}, {15, 10}, {10, 10}}, {{16, 10}, {10, 16}}},
      {"CIRCLE", "10 10 5", {{15, 10}}, {{16, 10}}},
      {"circ", "10, 10 ,5", {{5, 10}}, {{4, 10}}},
      {"rect", "0,0,9,9", {{9, 9}, {0, 0}}, {{10, 9}, {9, 10}}},
      {"rectangle", "0,0,9,9", {{9, 9}}, {{10, 9}}},
      {"default", "2,2,4,4", {{3, 3}}, {{1, 1}}},
      {"", "2,2,4,4", {{4, 4}}, {{5, 5}}},
      {"poly", "0,0,10,0,0,10", {{1, 1}, {3, 3}}, {{9, 9}, {11, 0}}},
      {"polygon", "0,0,20,0,0,20,99", {{2, 2}}, {{15, 15}}}, // the odd last number is ignored
      {"rect", "a,0,3,3", {{0, 0}, {3, 3}}, {{4, 4}}},       // letters count as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape + " " + c.coords);
    TMapItem map;
    std::vector<std::pair<int, std::string>> attributes = {{atHREF, "go.htm"}, {atCOORDS, c.coords}};
    // A case without a shape adds no SHAPE attribute at all and shows that such an area is a
    // rectangle.
    if (!c.shape.empty()) attributes.insert(attributes.begin(), {atSHAPE, c.shape});
    AddArea(map, attributes);
    ASSERT_EQ(1, map.AreaCount());
    for (auto [x, y] : c.inside) EXPECT_EQ("go.htm", LinkAt(map, x, y)) << x << "," << y;
    for (auto [x, y] : c.outside) EXPECT_EQ("-", LinkAt(map, x, y)) << x << "," << y;
  }
}

TEST(ImageMap, DroppedAreasOrderAndNoHref) {
  TMapItem map;
  AddArea(map, {{atSHAPE, "rect"}, {atCOORDS, "1,2,3"}, {atHREF, "few"}});          // too few numbers
  AddArea(map, {{atSHAPE, "poly"}, {atCOORDS, "1,2,3,4,5"}, {atHREF, "few"}});      // too few for a polygon
  AddArea(map, {{atSHAPE, "circle"}, {atCOORDS, "1,2"}, {atHREF, "few"}});          // too few for a circle
  EXPECT_EQ(0, map.AreaCount());
  AddArea(map, {{atHREF, "first"}, {atTITLE, "One"}, {atTARGET, "main"}, {atCOORDS, "0,0,9,9"}});
  AddArea(map, {{atHREF, "second"}, {atCOORDS, "5,5,20,20"}});
  AddArea(map, {{atHREF, "hidden"}, {atNOHREF, ""}, {atCOORDS, "15,15,30,30"}});
  AddArea(map, {{atHREF, "below"}, {atCOORDS, "0,0,40,40"}});
  AddArea(map, {{atNOHREF, ""}, {atHREF, "again"}, {atCOORDS, "50,50,60,60"}}); // a later HREF sets the link again
  ASSERT_EQ(5, map.AreaCount());
  EXPECT_EQ("first|One", LinkAt(map, 7, 7)); // the earlier area wins the overlap
  // The point lies past the first area's edge at 9 but inside both "second" and "below", so again
  // the earlier one wins.
  EXPECT_EQ("second", LinkAt(map, 12, 12));
  EXPECT_EQ("-", LinkAt(map, 25, 25)); // NOHREF hides the area below
  EXPECT_EQ("below", LinkAt(map, 35, 35));
  EXPECT_EQ("again", LinkAt(map, 55, 55));
  EXPECT_EQ("-", LinkAt(map, 45, 45));
  std::string title;
  auto link = map.AreaLinkAt(1, 1, title);
  ASSERT_TRUE(link);
  EXPECT_EQ("main", link->Target);
}

TEST(ImageMap, CoordinateTokensAndLookupByName) {
  // In the last case a number of 23 digits is cut to its first 20. The other three are dropped and
  // do not turn up as a coordinate of their own.
  struct Case {
    std::string input;
    std::vector<std::string> tokens;
  } cases[] = {
      {"1,2,3", {"1", "2", "3"}},
      {"1, 2 ,3", {"1", "2", "3"}},
      {"1 2 3", {"1", "2", "3"}},
      {"12345678901234567890123,4", {"12345678901234567890", "4"}},
  };
  for (const Case& c : cases) {
    std::string rest = c.input;
    std::vector<std::string> tokens;
    // NextCoordinate removes what it returns from the front of rest, and an empty result marks the
    // end.
    for (std::string t = NextCoordinate(rest); !t.empty(); t = NextCoordinate(rest)) tokens.push_back(t);
    EXPECT_EQ(c.tokens, tokens) << c.input;
  }
  // More than 301 numbers: the rest is not read.
  std::string many;
  for (int i = 0; i < 400; ++i) many += "1,";
  TMapItem big;
  AddArea(big, {{atSHAPE, "poly"}, {atCOORDS, many + "1"}, {atHREF, "x"}});
  // 401 numbers were given. The surplus must not cost the area itself.
  EXPECT_EQ(1, big.AreaCount());

  TFreeList<TMapItem> maps;
  auto nav = std::make_unique<TMapItem>();
  nav->MapKey = "NAV";
  TMapItem* navMap = maps.Add(std::move(nav));
  EXPECT_EQ(navMap, FindMap(maps, "#Nav"));
  // The key is stored in upper case without the "#". The lookup ignores both the case and a
  // leading "#" in the name it is given.
  EXPECT_EQ(navMap, FindMap(maps, "nav"));
  EXPECT_EQ(nullptr, FindMap(maps, "#other"));
}
