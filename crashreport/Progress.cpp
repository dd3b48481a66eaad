// The weighted progress of the stack walks of one report, and the small bar
// that shows it when the work is slow: a plain system window drawn by the
// reporter itself, so that it works while the program's own windows may not.
#include "crashreport/ZorStackTrace.h"

#include <windows.h>

#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTools.h"

namespace {

uint32_t SystemTicks() { return GetTickCount(); }

// Draws the bar into a memory bitmap and copies the changed strips straight to the window's device
// context, so an update needs no message loop.
class TProgressBar : public IProgressBar {
public:
  TProgressBar();
  ~TProgressBar() override;
  void SetPosition(int perMille) override;

private:
  void Paint(int perMille);
  void Blit(int left, int right);
  HWND FWindow = nullptr;
  int FPosition = 0;
  HDC FMemoryDC = nullptr;
  HDC FWindowDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  HFONT FFont = nullptr;
  HGDIOBJ FOldFont = nullptr;
  int FWidth = 0, FHeight = 23;
};

TProgressBar::TProgressBar() {
  RECT work{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    // work was zeroed, so setting right and bottom is enough to describe the full screen.
    work.right = GetSystemMetrics(SM_CXSCREEN);
    work.bottom = GetSystemMetrics(SM_CYSCREEN);
  }
  const int screenWidth = work.right - work.left, screenHeight = work.bottom - work.top;
  FWidth = screenWidth / 2;
  FWindow = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP,
                            work.left + (screenWidth - FWidth) / 2, work.top + (screenHeight - FHeight) / 2, FWidth,
                            FHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // A null FWindow marks a bar that could not be made; SetPosition and the destructor then return
  // at once.
  if (!FWindow) return;
  FWindowDC = GetDC(FWindow);
  FMemoryDC = CreateCompatibleDC(FWindowDC);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = FWidth;
  bi.bmiHeader.biHeight = FHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  FBitmap = CreateDIBSection(FWindowDC, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  FOldBitmap = SelectObject(FMemoryDC, FBitmap);
  RECT r{0, 0, FWidth, FHeight};
  FillRect(FMemoryDC, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  RECT inner{1, 1, FWidth - 1, FHeight - 1};
  FillRect(FMemoryDC, &inner, GetSysColorBrush(COLOR_BTNFACE));
  HPEN yellow = CreatePen(PS_SOLID, 1, RGB(255, 255, 0));
  HGDIOBJ oldPen = SelectObject(FMemoryDC, yellow);
  // The null brush makes Rectangle draw the outline alone and keeps the face colour inside.
  HGDIOBJ oldBrush = SelectObject(FMemoryDC, GetStockObject(NULL_BRUSH));
  Rectangle(FMemoryDC, 2, 2, FWidth - 2, FHeight - 2);
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  SelectObject(FMemoryDC, shadow);
  MoveToEx(FMemoryDC, 3, FHeight - 1, nullptr);
  LineTo(FMemoryDC, FWidth - 1, FHeight - 1);
  LineTo(FMemoryDC, FWidth - 1, 2);
  // GDI does not delete a selected pen, so the old objects go back in before the two pens are
  // deleted.
  SelectObject(FMemoryDC, oldBrush);
  SelectObject(FMemoryDC, oldPen);
  DeleteObject(yellow);
  DeleteObject(shadow);
  FFont = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
  FOldFont = SelectObject(FMemoryDC, FFont);
  SetBkMode(FMemoryDC, TRANSPARENT);
  // The picture is complete in memory before the window shows. The copy follows ShowWindow because
  // drawing to a hidden window leaves nothing on the screen.
  Paint(0);
  ShowWindow(FWindow, SW_SHOWNOACTIVATE);
  Blit(0, FWidth);
}

TProgressBar::~TProgressBar() {
  if (!FWindow) return;
  RECT r{0, 0, FWidth, FHeight};
  FillRect(FWindowDC, &r, GetSysColorBrush(COLOR_BTNFACE));
  // The original font and bitmap must be selected again before ours are deleted, and the window's
  // device context is released while the window still exists.
  SelectObject(FMemoryDC, FOldFont);
  SelectObject(FMemoryDC, FOldBitmap);
  DeleteObject(FFont);
  DeleteObject(FBitmap);
  DeleteDC(FMemoryDC);
  ReleaseDC(FWindow, FWindowDC);
  DestroyWindow(FWindow);
}

// Draws the percent text twice at the same place, clipped once to the filled part and once to the
// rest, so a digit that straddles the edge changes colour exactly there.
void TProgressBar::Paint(int v) {
  const int left = 4, width = FWidth - 8;
  const int edge = ProgressEdge(left, width, v);
  RECT filled{left, 4, edge, FHeight - 4}, rest{edge, 4, left + width, FHeight - 4};
  FillRect(FMemoryDC, &filled, GetSysColorBrush(COLOR_BTNTEXT));
  FillRect(FMemoryDC, &rest, GetSysColorBrush(COLOR_BTNFACE));
  const std::string text = ProgressPercentText(v);
  RECT textRect{left, 4, left + width - 2, FHeight - 4};
  const int saved = SaveDC(FMemoryDC);
  IntersectClipRect(FMemoryDC, filled.left, filled.top, filled.right, filled.bottom);
  SetTextColor(FMemoryDC, GetSysColor(COLOR_BTNHIGHLIGHT));
  DrawTextA(FMemoryDC, text.c_str(), -1, &textRect, DT_RIGHT | DT_TOP | DT_SINGLELINE);
  // Restoring drops the first clip; otherwise the second would be intersected with it and leave
  // nothing to draw in.
  RestoreDC(FMemoryDC, saved);
  const int saved2 = SaveDC(FMemoryDC);
  IntersectClipRect(FMemoryDC, rest.left, rest.top, rest.right, rest.bottom);
  SetTextColor(FMemoryDC, GetSysColor(COLOR_BTNTEXT));
  DrawTextA(FMemoryDC, text.c_str(), -1, &textRect, DT_RIGHT | DT_TOP | DT_SINGLELINE);
  RestoreDC(FMemoryDC, saved2);
}

void TProgressBar::Blit(int left, int right) {
  if (right > left) BitBlt(FWindowDC, left, 0, right - left, FHeight, FMemoryDC, left, 0, SRCCOPY);
}

void TProgressBar::SetPosition(int v) {
  if (!FWindow) return;
  v = v < 0 ? 0 : v > 1000 ? 1000 : v;
  const int left = 4, width = FWidth - 8;
  const int oldEdge = ProgressEdge(left, width, FPosition), newEdge = ProgressEdge(left, width, v);
  // Skips the redraw when neither edge nor text changes. With FWidth 960, 500 and 501 both give
  // edge 480 and "50%".
  if (oldEdge == newEdge && (v + 5) / 10 == (FPosition + 5) / 10) return;
  FPosition = v;
  Paint(v);
  SIZE textSize{};
  const std::string text = ProgressPercentText(v);
  GetTextExtentPoint32A(FMemoryDC, text.c_str(), static_cast<int>(text.size()), &textSize);
  Blit(oldEdge < newEdge ? oldEdge : newEdge, oldEdge < newEdge ? newEdge : oldEdge);
  // The text sits at the right end, outside the strip between the edges, so it is copied
  // separately, with room for a wider old text.
  Blit(left + width - 2 * textSize.cx, left + width);
}

} // namespace

// Rounds to the nearest percent: 994 gives "99%", 995 gives "100%".
std::string ProgressPercentText(int perMille) { return DecStr(static_cast<int32_t>((perMille + 5) / 10)) + "%"; }

int ProgressEdge(int areaLeft, int areaWidth, int perMille) { return areaLeft + areaWidth * perMille / 1000; }

std::unique_ptr<IProgressBar> NewProgressBarWindow() { return std::make_unique<TProgressBar>(); }

// Null arguments select the system window and the system clock. The caller owns the result and
// releases it with FreeProgress.
TProgress* NewProgress(TProgressBarFactory makeBar, TTickSource ticks) {
  auto* p = new TProgress;
  p->MakeBar = makeBar ? makeBar : &NewProgressBarWindow;
  p->Ticks = ticks ? ticks : &SystemTicks;
  p->StartTick = p->Ticks();
  return p;
}

// Before is the weight of the phases added earlier: weights 300 and 100 give Before 0 and 300, and
// a total of 400.
void AddProgressPhase(TProgress* progress, uint64_t weight) {
  if (!progress) return;
  progress->Phases.push_back({progress->TotalWeight, weight});
  progress->TotalWeight += weight;
}

void SetProgress(TProgress* progress, int perMille) {
  if (!progress || progress->CurrentPhase >= progress->Phases.size()) return;
  if (perMille < 0) perMille = 0;
  if (perMille > 1000) perMille = 1000;
  const TProgressPhase& phase = progress->Phases[progress->CurrentPhase];
  // With weights 300 and 100, the second phase at 500 gives 300 + 50 = 350, shown as 875 of 1000.
  const uint64_t value = phase.Before + phase.Weight * static_cast<uint64_t>(perMille) / 1000;
  // No weight left to show (no phase has weight, or all of it was shown
  // before the bar appeared): nothing to divide by, nothing to show.
  if (progress->TotalWeight <= progress->ShownBase || value < progress->ShownBase) return;
  uint64_t shown = (value - progress->ShownBase) * 1000 / (progress->TotalWeight - progress->ShownBase);
  // The bar appears after more than 750 ms, and then just when less than half is done. ShownBase
  // makes it start at zero and cover the remaining work: made at 100 of 400, it stands at 500 when
  // the value reaches 250.
  if (!progress->Bar && TickSince(progress->StartTick, progress->Ticks()) > 750 && shown < 500) {
    progress->Bar = progress->MakeBar();
    progress->ShownBase = value;
    shown = 0;
  }
  if (progress->Bar) progress->Bar->SetPosition(static_cast<int>(shown));
}

void NextProgressPhase(TProgress* progress) {
  if (!progress) return;
  // The phase must be completed before the index moves on, because SetProgress works on
  // CurrentPhase. Past the last phase SetProgress does nothing.
  SetProgress(progress, 1000);
  ++progress->CurrentPhase;
}

void FreeProgress(TProgress*& progress) {
  delete progress;
  progress = nullptr;
}
