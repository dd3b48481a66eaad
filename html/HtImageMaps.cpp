/*
 * Turns the AREA tags of an image map into GDI regions and answers which link lies under a point.
 * AppendArea reads one tag, splitting its coordinates with NextCoordinate, and appends one entry
 * to each of five parallel lists; AreaLinkAt walks them in the order added. FindMap picks the map
 * a picture refers to by name.
 */
#include "html/HtImageMaps.h"

#include <algorithm>

#include "html/HtSymbols.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Limits the work on a long COORDS value; a polygon gets at most 150 points from it.
constexpr int MaxCoordinates = 301;
enum TShape { shRect, shCircle, shPoly };

} // namespace

TMapItem::~TMapItem() {
  for (HRGN region : FRegions)
    if (region) DeleteObject(region);
}

// For "10, 20 30" the calls give "10", "20" and "30", then an empty token, which tells the caller
// the text is used up.
std::string NextCoordinate(std::string& s) {
  size_t comma = s.find(',');
  size_t blank = s.find(' ');
  std::string token;
  if (comma != std::string::npos && (blank == std::string::npos || comma < blank)) {
    token = s.substr(0, comma);
    s.erase(0, comma + 1);
  } else if (blank == std::string::npos) {
    token = Trim(s);
    s.clear();
  } else {
    token = s.substr(0, blank);
    s.erase(0, blank + 1);
  }
  if (token.size() > 20) token.resize(20);
  size_t start = s.find_first_not_of(", ");
  s.erase(0, start == std::string::npos ? s.size() : start);
  return token;
}

void TMapItem::AppendArea(const TAttributeList& attributes) {
  TShape shape = shRect;
  std::vector<int> numbers;
  std::string href, target, title;
  for (int i = 0; i < attributes.Count(); ++i) {
    const TAttribute& a = *attributes[i];
    if (a.Code == atTITLE) title = a.Value;
    else if (a.Code == atHREF) href = a.Value;
    else if (a.Code == atSHAPE) {
      std::string kind = LowerCase(a.Value.substr(0, 4));
      if (kind == "circ") shape = shCircle;
      else if (kind == "poly") shape = shPoly;
    } else if (a.Code == atCOORDS) {
      numbers.clear();
      // Trimmed because a leading blank would yield an empty token and end the list at once.
      std::string rest = Trim(a.Value);
      while (static_cast<int>(numbers.size()) < MaxCoordinates) {
        std::string token = NextCoordinate(rest);
        if (token.empty()) break;
        numbers.push_back(StrToIntDef(token, 0));
      }
    } else if (a.Code == atNOHREF) href.clear();
    else if (a.Code == atTARGET) target = a.Value;
  }
  HRGN region = nullptr;
  TCircle circle;
  if (shape == shRect && numbers.size() >= 4) {
    // A region leaves out its right and bottom edges, so one is added to include them: 0,0,9,9
    // covers ten by ten pixels.
    region = CreateRectRgn(numbers[0], numbers[1], numbers[2] + 1, numbers[3] + 1);
  } else if (shape == shCircle && numbers.size() >= 3) {
    int x = numbers[0], y = numbers[1], r = numbers[2];
    region = CreateEllipticRgn(x - r, y - r, x + r + 1, y + r + 1);
    circle = TCircle{x, y, r};
  } else if (shape == shPoly && numbers.size() >= 6) {
    std::vector<POINT> points;
    // An odd last number is ignored: seven numbers give three points.
    for (size_t i = 0; i + 1 < numbers.size(); i += 2) points.push_back(POINT{numbers[i], numbers[i + 1]});
    region = CreatePolygonRgn(points.data(), static_cast<int>(points.size()), WINDING);
  }
  // Returning before the first append keeps the five lists the same length, which lookup by a
  // shared index relies on.
  if (!region) return;
  FLinkList.push_back(href);
  FRegions.push_back(region);
  FCircles.push_back(circle);
  FTargetList.push_back(target);
  FTitleList.push_back(title);
}

std::unique_ptr<TUrlTarget> TMapItem::AreaLinkAt(int x, int y, std::string& title) const {
  for (size_t i = 0; i < FRegions.size(); ++i) {
    const TCircle& c = FCircles[i];
    // The products are 64-bit so that large coordinates do not overflow. For centre 10,10 and
    // radius 5, the point 15,10 gives 25 <= 25 and is inside.
    bool inside = c.Radius >= 0 ? static_cast<int64_t>(x - c.X) * (x - c.X) + static_cast<int64_t>(y - c.Y) * (y - c.Y) <=
                                      static_cast<int64_t>(c.Radius) * c.Radius
                                : PtInRegion(FRegions[i], x, y) != 0;
    if (!inside) continue;
    // An area without a link ends the search and leaves title untouched.
    if (FLinkList[i].empty()) return nullptr;
    auto link = std::make_unique<TUrlTarget>();
    link->SetLink(FLinkList[i], FTargetList[i]);
    title = FTitleList[i];
    return link;
  }
  return nullptr;
}

TMapItem* FindMap(const TFreeList<TMapItem>& maps, const std::string& useMap) {
  std::string key = UpperCase(Trim(useMap));
  if (!key.empty() && key[0] == '#') key.erase(0, 1);
  for (int i = 0; i < maps.Count(); ++i)
    if (maps[i]->MapKey == key) return maps[i];
  return nullptr;
}
