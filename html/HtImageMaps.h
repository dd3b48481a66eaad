// Client-side image maps: the areas of one MAP element as regions, and the
// link found at a point of the picture that uses the map.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "html/HtShared.h"
#include "platform/gui/Win.h"

class TMapItem {
public:
  TMapItem() = default;
  TMapItem(const TMapItem&) = delete;
  TMapItem& operator=(const TMapItem&) = delete;
  ~TMapItem();

  // The MAP's NAME, upper-cased by the parser.
  std::string MapKey;

  // One AREA: rect, circle or poly from its COORDS; an area with too few
  // numbers is dropped. Regions are in pixels of the unscaled picture.
  void AppendArea(const TAttributeList& attributes);
  // The first area containing (x, y) decides: its link (null when it has
  // none, which hides the areas below it) and its title.
  std::unique_ptr<TUrlTarget> AreaLinkAt(int x, int y, std::string& title) const;

  int AreaCount() const { return static_cast<int>(FLinkList.size()); }
  const std::string& Link(int index) const { return FLinkList[static_cast<size_t>(index)]; }
  const std::string& Target(int index) const { return FTargetList[static_cast<size_t>(index)]; }
  const std::string& Title(int index) const { return FTitleList[static_cast<size_t>(index)]; }

private:
  std::vector<std::string> FLinkList;
  std::vector<HRGN> FRegions; // one per link, owned
  // Circles are tested by distance: a system ellipse leaves out the points
  // at the far ends of its axes. Radius -1 for the other shapes.
  struct TCircle {
    int X = 0, Y = 0, Radius = -1;
  };
  std::vector<TCircle> FCircles;
  std::vector<std::string> FTargetList;
  std::vector<std::string> FTitleList;
};

// The next number of a COORDS value: text up to the first comma or blank;
// the rest of s then starts at the next number.
std::string NextCoordinate(std::string& s);

// The first map named useMap (upper-cased, without a leading "#"); null when none.
TMapItem* FindMap(const TFreeList<TMapItem>& maps, const std::string& useMap);
