// A painted two-part step button: a press on the top or bottom part fires
// that part's click at once and repeats it while held. Its pictures are
// prepared once per size, style and glyph kind and shared by every spin
// button that looks the same.
#pragma once

#include <memory>
#include <vector>

#include "controls/XcBase.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Timers.h"

enum TSpinButtonState { sbNotDown, sbTopDown, sbBottomDown };
enum TSpinButtonStyle { sbsDefault, sbsClassic };

// Which part of a width x height button the point is in (sbNotDown: none,
// the point lies outside). Diagonal: below the line from the bottom-left to
// the top-right corner is the bottom part; classic: below the middle row.
TSpinButtonState SpinButtonPartAt(int width, int height, TSpinButtonStyle style, int x, int y);

class TSpinButtonBitmapsManager;

// The six pictures of one button look.
class TSpinButtonBitmaps {
public:
  TSpinButtonBitmaps(TSpinButtonBitmapsManager* manager, int width, int height, TSpinButtonStyle style,
                     bool customGlyphs);
  TSpinButtonBitmaps(const TSpinButtonBitmaps&) = delete;
  TSpinButtonBitmaps& operator=(const TSpinButtonBitmaps&) = delete;

  void AddReference() { ++FRefCount; }
  // The last release takes the set out of its manager's list and frees it.
  void Release();
  int RefCount() const { return FRefCount; }
  // The pictures are drawn again before their next use (system colours changed).
  void Reset() { FResetOnDraw = true; }

  // Draws the picture for the state at (x, y), drawing the set first when needed.
  void Draw(TCanvas* canvas, int x, int y, TSpinButtonState state, bool disabled, bool topHot, bool bottomHot);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TSpinButtonStyle Style() const { return FStyle; }
  bool CustomGlyphs() const { return FCustomGlyphs; }
  // -1, 0 or 1: the order of the manager's list.
  int Compare(int width, int height, TSpinButtonStyle style, bool customGlyphs) const;

private:
  friend class TSpinButtonBitmapsManager;
  ~TSpinButtonBitmaps() = default;
  void DrawAllBitmaps();
  void DrawClassic(TBitmap& bitmap, TSpinButtonState state, bool disabled);
  void DrawDiagonal(TBitmap& bitmap, TSpinButtonState state, bool disabled);
  void DrawThemedClassic(TBitmap& bitmap, int topState, int bottomState);
  void DrawThemedDiagonal(TBitmap& bitmap, TBitmap* const faces[4], int topFace, int bottomFace);

  TSpinButtonBitmapsManager* FManager;
  int FHeight;
  int FWidth;
  TSpinButtonStyle FStyle;
  bool FCustomGlyphs;
  int FRefCount = 0;
  bool FResetOnDraw = true;
  bool FThemed = false;
  std::unique_ptr<TBitmap> FTopDownBitmap, FBottomDownBitmap, FNotDownBitmap, FDisabledBitmap, FTopHotBitmap,
      FBottomHotBitmap;
};

// The list of image sets, sorted by width, height, style and glyph kind. One
// exists while any spin button does.
class TSpinButtonBitmapsManager {
public:
  // The manager, made on first use, with one more user.
  static TSpinButtonBitmapsManager* Acquire();
  // One user fewer; the last frees the manager.
  void ReleaseUser();
  // The current manager, or null when no spin button exists.
  static TSpinButtonBitmapsManager* Current();

  // The set for the look, made when absent, with one reference taken.
  TSpinButtonBitmaps* WantButtons(int width, int height, TSpinButtonStyle style, bool customGlyphs);
  int Count() const { return static_cast<int>(FList.size()); }
  TSpinButtonBitmaps* Items(int index) const { return FList[static_cast<size_t>(index)]; }

private:
  friend class TSpinButtonBitmaps;
  TSpinButtonBitmapsManager() = default;
  ~TSpinButtonBitmapsManager();
  // Binary search: true with the index when found, else the insert position.
  bool Find(int width, int height, TSpinButtonStyle style, bool customGlyphs, size_t& index) const;
  void Remove(TSpinButtonBitmaps* bitmaps);
  std::vector<TSpinButtonBitmaps*> FList;
  int FClientCount = 0;
};

class TXcSpinButton : public TXcGraphicControl {
public:
  LEXARO_CLASS_NAME(TXcSpinButton)
  explicit TXcSpinButton(TComponent* owner);
  ~TXcSpinButton() override;

  TSpinButtonStyle ButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TSpinButtonStyle v);
  // Copies of the given bitmaps (null empties the glyph).
  TBitmap* UpGlyph() const { return FUpGlyph.get(); }
  void SetUpGlyph(const TBitmap* v);
  TBitmap* DownGlyph() const { return FDownGlyph.get(); }
  void SetDownGlyph(const TBitmap* v);
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* v);
  TNotifyEvent OnTopClick;
  TNotifyEvent OnBottomClick;

  TSpinButtonState Down() const { return FDown; }
  bool TopHot() const { return FTopHot; }
  bool BottomHot() const { return FBottomHot; }
  bool Dragging() const { return FDragging; }
  // The image set held now (null until painted or after a change of look).
  TSpinButtonBitmaps* ButtonBitmaps() const { return FButtonBitmaps; }
  // The repeat timer (null before the first press).
  TTimer* RepeatTimer() const { return FRepeatTimer; }

  void MouseEntered(TControl* control) override;
  void MouseExited(TControl* control) override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Notification(TComponent* component, TOperation operation) override;
  void HandleMessage(TMessage& msg) override;

private:
  void SetDown(TSpinButtonState v);
  void TopClick();
  void BottomClick();
  void TimerExpired(TObject* sender);
  void GlyphChanged();
  void ReleaseButtonBitmaps();
  void SetHot(bool top, bool bottom);

  TSpinButtonState FDown = sbNotDown;
  bool FDragging = false;
  std::unique_ptr<TBitmap> FUpGlyph;
  std::unique_ptr<TBitmap> FDownGlyph;
  TSpinButtonBitmaps* FButtonBitmaps = nullptr;
  bool FTopHot = false;
  bool FBottomHot = false;
  TTimer* FRepeatTimer = nullptr;
  TSpinButtonState FLastDown = sbNotDown;
  TWinControl* FFocusControl = nullptr;
  TSpinButtonStyle FButtonStyle = sbsDefault;
  TSpinButtonBitmapsManager* FManager;
};

// Whether the left mouse button is held now (the system's answer, unless a
// test set one): -1 asks the system again; 0 or 1 answer that.
bool XcLeftButtonHeld();
void SetXcLeftButtonOverride(int held);
