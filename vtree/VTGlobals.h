// What every tree shares: its error class, the node-to-tree lookup and the
// small drawing and string routines of the tree's painting.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/Graphics.h"
#include "platform/rtl/Exceptions.h"
#include "vtree/VTTypes.h"

class EVTreeError : public Exception {
public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EVTreeError"; }
};

// Help contexts of the tree's errors.
constexpr int hcTFEditLinkIsNil = 2000;
constexpr int hcTFWrongMoveError = 2001;
constexpr int hcTFWrongStreamFormat = 2002;
constexpr int hcTFWrongStreamVersion = 2003;
constexpr int hcTFStreamTooSmall = 2004;
constexpr int hcTFCorruptStream1 = 2005;
constexpr int hcTFCorruptStream2 = 2006;
constexpr int hcTFClipboardFailed = 2007;
constexpr int hcTFTreeTooDeep = 2008;

extern const char* const SEditLinkIsNil;
extern const char* const SWrongMoveError;
extern const char* const SWrongStreamFormat;
extern const char* const SWrongStreamVersion;
extern const char* const SStreamTooSmall;
extern const char* const SCorruptStream1;
extern const char* const SCorruptStream2;
extern const char* const SClipboardFailed;
extern const char* const STreeTooDeep;

[[noreturn]] void RaiseTreeError(const std::string& msg, int helpContext);

// Process-wide state every tree shares, set up by the first tree made.
extern bool TreeGlobalsReady;
extern bool PlatformIsNT;
extern bool ProcessorMMX;
extern unsigned TreeReferenceFormat;
bool ProcessorHasMMX();
void SetUpTreeGlobals();
void TearDownTreeGlobals();
class TUnitRegistry;
// The tree unit: its finalisation tears the shared state down.
void RegisterVTreeUnits(TUnitRegistry& registry);

// The tree that owns a node (nil for nil).
TBaseVTree* TreeOfNode(PVNode node);
TRect NormalizeRect(const TRect& r);
// Sorts node addresses (any pointer-sized values) ascending, in place.
void SortPointerArray(uintptr_t* values, int low, int high);
void SortPointerArray(PVNode* values, int low, int high);
// The longest prefix (or, right to left, suffix) of s that fits width with
// "..." in the DC's font; the caller asks only when s does not fit.
std::wstring ShortenWithEllipsis(HDC dc, const std::wstring& s, int width, bool rightToLeft, int dotsWidth = 0);
// Draws (or with DT_CALCRECT measures) wide text line by line with
// ExtTextOutW, for platforms without DrawTextW; honours DT_CENTER, DT_RIGHT,
// DT_VCENTER, DT_SINGLELINE, DT_NOCLIP, DT_CALCRECT and DT_RTLREADING. Lines
// end at NUL, LF, CR or U+2028 (CR LF counts as one end).
void DrawWideTextFallback(HDC dc, const wchar_t* text, int count, TRect& r, unsigned format, bool adjustRight);
// The rectangles for moving a drag image of w x h pixels by (dx, dy); the
// Samp and Draw outputs hold (x, y, width, height) in their four fields.
void ComputeDragRects(int w, int h, int dx, int dy, TRect& clip, TRect& scroll, TRect& samp1, TRect& samp2,
                      TRect& draw1, TRect& draw2);
enum TBlendKind { bkUniform, bkPerPixel, bkScaledPerPixel, bkTowardColor };
// Blends the 32-bit DIB section selected into sourceDC over the one in
// targetDC (bkTowardColor: the target toward the colour in bias).
void BlendRect(HDC sourceDC, HDC targetDC, const TRect& r, TPoint target, TBlendKind kind, int constantAlpha,
               int bias);
// One channel of a blend, as BlendRect computes it.
uint8_t BlendChannel(int s, int d, TBlendKind kind, int alpha, int bias);
// The colour value image-list calls take.
uint32_t ImageListColor(TColor color);
