// TSpeedButton: a windowless push button with a picture (Glyph) and a
// caption that can stay down, alone or as one of a group on its parent in
// which at most one is down (GroupIndex, AllowAllUp). Flat buttons show
// their edge only while the mouse is over them or they are down.
#pragma once

#include <memory>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Controls.h"

// bsUp, bsDisabled, bsDown (pressed by the mouse), bsExclusive (down and
// staying so).
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
extern const TEnumInfo TButtonLayoutInfo;

class TSpeedButton : public TGraphicControl {
  LEXARO_CLASS(TSpeedButton)

public:
  explicit TSpeedButton(TComponent* owner);
  ~TSpeedButton() override;

  // NumGlyphs images side by side: up, disabled, pressed, down; the
  // bottom-left pixel's colour is transparent. Setting copies the bitmap;
  // NumGlyphs follows from a strip of square images.
  TBitmap* Glyph() const { return FGlyph.get(); }
  void SetGlyph(const TBitmap* value);
  int NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int v);

  // Only a button with a GroupIndex stays down; setting Down puts the
  // others of its group up. In a group without AllowAllUp the down button
  // stays down until another one goes down.
  bool Down() const { return FDown; }
  void SetDown(bool v);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int v);
  // Shared by the whole group: setting it sets it on the others.
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool v);
  bool Flat() const { return FFlat; }
  void SetFlat(bool v);
  // A flat button leaves its background to the parent (the default);
  // otherwise it fills it with Color.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout v);
  // Pixels from the edge to the glyph; -1 centres glyph and caption.
  int Margin() const { return FMargin; }
  void SetMargin(int v);
  // Pixels between glyph and caption.
  int Spacing() const { return FSpacing; }
  void SetSpacing(int v);

  TButtonState State() const { return FState; }
  // Whether the mouse is over the button (a flat button shows its edge).
  bool MouseInControl() const { return FMouseInControl; }
  void Click() override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void HandleMessage(TMessage& msg) override;

private:
  void UpdateExclusive();
  void UpdateOpaque();
  void DrawGlyphAndCaption(TCanvas& canvas, const TRect& client, TPoint offset);
  std::unique_ptr<TBitmap> FGlyph;
  int FNumGlyphs = 1;
  bool FDown = false;
  int FGroupIndex = 0;
  bool FAllowAllUp = false;
  bool FFlat = false;
  bool FTransparent = true;
  TButtonLayout FLayout = blGlyphLeft;
  int FMargin = -1;
  int FSpacing = 4;
  TButtonState FState = bsUp;
  bool FDragging = false;
  bool FMouseInControl = false;
};
