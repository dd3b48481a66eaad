// Soft shadows right of and below a pop-up: borderless tool windows just
// behind it in the window order, around one rectangle or around the outline
// of a menu and the toolbar button that opened it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "commandbars/CbHook.h"
#include "platform/gui/Controls.h"

class TShadow : public TCustomControl {
  LEXARO_CLASS(TShadow)

public:
  // Hidden; style from what the system offers (always solid with loColor).
  TShadow(const TRect& r, uint8_t opacity, bool loColor, uint8_t edges);
  ~TShadow() override;

  uint8_t Opacity = 255;
  uint8_t Edges = 0;  // 1 the start end fades as a corner, 2 the far end
  bool SaveBits = false;
  uint8_t Style = 0;  // 0 solid clBtnShadow, 1 layered, 2 blended on erase

  // Style 2 blends onto what the screen showed under the window just
  // before it was shown: a window's own pixels start out black where the
  // system keeps every window's pixels apart (Wine without a compositing
  // window manager).
  void CaptureUnder();
  // Style 2's picture over the captured pixels (the window's own when none
  // were captured), drawn into dc at (0, 0).
  void PaintBlended(HDC dc);
  // The captured pixels taken again while the shadow shows, from this
  // program's windows beneath it (each window's own pixels, never the
  // shadow's); what lies under it and is not ours keeps its old picture.
  void CaptureGround();

  // Fills width x height premultiplied black pixels (alpha only), row by row.
  virtual void RenderAlpha(uint32_t* pixels, int width, int height) = 0;
  // Sets the layered content once from the alpha image.
  void SetupLayered();
  // Directly behind wnd, shown without activation.
  void ShowBehindWindow(HWND wnd);

  // New bounds for a hidden shadow: its window is placed when it is next
  // shown, in the same call that shows it.
  void PlaceWhenShown(const TRect& r);

protected:
  void CreateParams(TCreateParams& params) override;
  void HandleMessage(TMessage& msg) override;
  void BoundsChanged() override;

private:
  // A visible Style 2 shadow is told when a window beneath it paints, and
  // takes its ground again once the paints waiting have run.
  void WatchGround(bool on);
  static void GroundHook(TCbHookKind kind, HWND wnd, WPARAM wParam, LPARAM lParam);
  bool Beneath(HWND root) const;

  bool FHoldPlace = false;  // bounds set without moving the window
  bool FWatching = false;
  bool FPlacePending = false;
  HBITMAP FUnder = nullptr; // the screen under the window (Style 2)
};

// Whether the system blends a layered window's own alpha with what lies
// under it. Wine draws such a window opaque unless a compositing window
// manager runs, which a Windows program cannot learn: there the shadows
// blend onto the pixels under them themselves.
bool LayeredWindowsBlend();

class THorzShadow : public TShadow {
  LEXARO_CLASS(THorzShadow)

public:
  using TShadow::TShadow;
  void RenderAlpha(uint32_t* pixels, int width, int height) override;
};

class TVertShadow : public TShadow {
  LEXARO_CLASS(TVertShadow)

public:
  using TShadow::TShadow;
  void RenderAlpha(uint32_t* pixels, int width, int height) override;
};

class TShadows : public TObject {
public:
  // r1: the item that opened the pop-up (may be empty); r2: the pop-up.
  // Screen co-ordinates.
  TShadows(const TRect& r1, const TRect& r2, int size, uint8_t opacity, bool loColor);
  ~TShadows() override;
  TShadows(const TShadows&) = delete;
  TShadows& operator=(const TShadows&) = delete;
  LEXARO_CLASS_NAME(TShadows)

  void ShowBehind(HWND wnd);
  // The shadows of one rectangle placed round another, their windows kept:
  // a shadow whose size changes is drawn again, one that only moves is
  // moved. Making the windows costs far more than moving them. False (and
  // nothing changed) for the shadows of two rectangles.
  bool MoveAround(const TRect& r);
  // Every shadow window hidden; MoveAround and ShowBehind bring them back.
  void Hide();
  // V1, H1, V2, H2, V3, H3 by index 0..5; null when not built.
  TShadow* Shadow(int index) const { return FShadows[static_cast<size_t>(index)].get(); }
  bool SaveBits = false;

private:
  std::array<std::unique_ptr<TShadow>, 6> FShadows;
  int FSize = 0;
  bool FSingle = false;
};
