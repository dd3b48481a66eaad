// A scroll bar without a window of its own: its owner (a list in a pop-up)
// places it in its area, paints it and hands it the mouse; it keeps its own
// utility window only for the timers of a held arrow and of auto-scrolling.
#pragma once

#include <functional>
#include <memory>

#include "platform/gui/Graphics.h"
#include "platform/rtl/Types.h"

class TUtilityWindow;

// The six zones of a bar of length x thickness in its own co-ordinates
// (along x when horizontal): 0 track without thumb, 1 first arrow, 2 track
// before the thumb, 3 thumb, 4 track after it, 5 second arrow. A zone whose
// Right is -1 does not exist.
void CbxScrollBarZones(int length, int thickness, bool vertical, int range, int pageSize, int position,
                       TRect zones[6]);

class TCbxScrollBar {
public:
  TCbxScrollBar();
  ~TCbxScrollBar();
  TCbxScrollBar(const TCbxScrollBar&) = delete;
  TCbxScrollBar& operator=(const TCbxScrollBar&) = delete;

  TRect BarRect;
  int BarKind = 1; // 0 horizontal, 1 vertical
  int BarRange = 0;
  int BarPageSize = 0; // 0 or less: the bar's own length
  int BarPosition = 0;
  int BarIncrement = 1;
  TRect ZoneRects[6];
  int HeldZone = 0;
  TPoint HeldPoint;
  int HeldPosition = 0;
  TPoint PointerPoint;
  bool ByUser = false;
  bool AutoScrollOn = false;
  int AutoScrollStep = 0;
  int AutoScrollInterval = 0;

  std::function<void()> OnPositionChange;
  std::function<void(int& step, int& interval)> OnAutoScrollStep;
  std::function<void()> OnRepaint;

  int PageSize() const;
  bool NeedsScrolling() const;
  void PlaceBar(const TRect& r);
  void ApplyRange(int n);
  void ApplyPosition(int p);
  void ScrollTo(int p);
  int ZoneAt(int x, int y);
  void DrawBar(TCanvas& canvas);
  void HandleMouseDown(bool rightButton, int x, int y);
  void HandleMouseMove(int x, int y);
  void HandleMouseUp(bool rightButton, int x, int y);
  void HandleTimer(int timerId, int& interval);
  void StartAutoScroll(int step, int interval);
  void StopAutoScroll();
  void Redraw();

private:
  void UpdateZones();
  void Step();
  void SetTimer(int id, int interval);
  void KillTimer(int id);
  std::unique_ptr<TUtilityWindow> FWindow;
};
