// Image checks shared by the window and painting tests: pixel probes on any
// bitmap, images a person can look at, and golden-image comparison with a
// tolerance. Artifacts go to build/x64/test-artifacts; golden images are small
// BMP files under tests/golden written by our own TBitmap.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/Bitmaps.h"
#include "tests/GdiObjects.h"

class TCustomImageList;

namespace testsupport {

// The colour at (x, y) as 0x00BBGGRR, whatever the bitmap's format.
TColor PixelAt(TBitmap& bitmap, int x, int y);
// True when no channel of a and b differs by more than tolerance.
bool ColorNear(TColor a, TColor b, int tolerance = 0);
// For EXPECT_TRUE: the pixel's colour within tolerance, with both colours in
// the failure message.
::testing::AssertionResult PixelIs(TBitmap& bitmap, int x, int y, TColor expected, int tolerance = 0);
// Pixels of r (clipped to the bitmap) whose colour is near color.
int CountPixels(TBitmap& bitmap, const TRect& r, TColor color, int tolerance = 0);

// The screen's pixels inside r (screen coordinates), top row first, each
// holding blue, green and red from its lowest byte; empty when r is.
std::vector<uint32_t> ScreenPixels(const TRect& r);
// The screen's pixels of a window, frame included, once the display server
// shows them steadily (it takes a painted window's content a moment later);
// messages are pumped while it waits.
std::vector<uint32_t> ShownPixels(HWND wnd);
// The same for a rectangle of the screen: once it has shown the same for
// steadyMs (a window paints in its own time, piece by piece, and a bar lit
// under the pointer fades); what it showed last when that did not come
// within ms.
std::vector<uint32_t> ShownPixels(const TRect& r, int steadyMs = 40, int ms = 1600);

// Image index of list drawn over white, its pixels row by row: two pictures
// are told apart by comparing these.
std::vector<TColor> ImageListPixels(TCustomImageList& list, int index);

// GDI objects the process holds, for leak tests.
using ::GdiObjectCount;

// build/x64/test-artifacts/<name> (the folder is made when missing).
std::string ArtifactPath(const std::string& name);
// Writes bitmap as build/x64/test-artifacts/<name>.bmp.
void SaveArtifact(TBitmap& bitmap, const std::string& name);

struct TImageTolerance {
  int MaxChannelDelta = 8;          // a pixel differs when a channel moves more
  double MaxDifferentFraction = 0;  // share of differing pixels still accepted
};

// Compares two images of the same size. On failure, writes <name>.actual.bmp,
// <name>.expected.bmp and <name>.diff.bmp (differing pixels red on a faded
// copy of the actual image) as artifacts and names them in the message.
::testing::AssertionResult ImagesMatch(TBitmap& expected, TBitmap& actual, const std::string& name,
                                       TImageTolerance tolerance = {});
// Compares actual with tests/golden/<name>.bmp. A missing golden image fails
// and is written as the artifact <name>.actual.bmp to be reviewed and copied
// there; with LEXARO_UPDATE_GOLDEN=1 in the environment it is written to
// tests/golden instead.
::testing::AssertionResult MatchesGolden(TBitmap& actual, const std::string& name, TImageTolerance tolerance = {});

} // namespace testsupport
