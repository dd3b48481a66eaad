// Simple graphic controls: a picture (TImage), a shape (TShape), a bevel
// (TBevel) and a splitter the user drags to size the control beside it
// (TSplitter). All are windowless and paint on their parent.
#pragma once

#include <functional>
#include <memory>

#include "platform/gui/Controls.h"
#include "platform/gui/Picture.h"

// ---- TImage ---------------------------------------------------------------

class TImage : public TGraphicControl {
  LEXARO_CLASS(TImage)

public:
  explicit TImage(TComponent* owner);
  ~TImage() override;

  TPicture* Picture() const { return FPicture.get(); }
  void SetPicture(const TPicture& value) { FPicture->Assign(value); }
  // The picture centred in the control (when not stretched to fill it).
  bool Center() const { return FCenter; }
  void SetCenter(bool v);
  // Stretched to the control's size; with Proportional keeping its shape.
  bool Stretch() const { return FStretch; }
  void SetStretch(bool v);
  // Scaled down (never up) to fit, keeping its shape; with Stretch also up.
  bool Proportional() const { return FProportional; }
  void SetProportional(bool v);
  // The picture's transparent colour shows the parent.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  // Where in the control the picture is drawn.
  TRect DestRect() const;
  // The picture's own canvas: drawing on it changes the picture (an empty
  // picture first becomes a bitmap of the control's size). A picture of
  // another kind raises EInvalidOperation.
  TCanvas* Canvas();
  // A picture change (or a change of its content).
  TNotifyEvent OnChange;

protected:
  void Paint() override;
  // With AutoSize: the picture's size.
  bool CanAutoSize(int& newWidth, int& newHeight) override;

private:
  void PictureChanged();
  std::unique_ptr<TPicture> FPicture;
  bool FCenter = false;
  bool FStretch = false;
  bool FProportional = false;
  bool FTransparent = false;
};

// ---- TShape -----------------------------------------------------------------

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
extern const TEnumInfo TShapeTypeInfo;

class TShape : public TGraphicControl {
  LEXARO_CLASS(TShape)

public:
  explicit TShape(TComponent* owner);
  ~TShape() override;

  TShapeType Shape() const { return FShape; }
  void SetShape(TShapeType v);
  // The outline and the fill; changing either repaints.
  TPen* Pen() const { return FPen.get(); }
  TBrush* Brush() const { return FBrush.get(); }
  // The rectangle the outline is drawn around (the control shrunk by half the
  // pen's width; for squares and circles the centred square of the shorter
  // side).
  TRect ShapeRect() const;

protected:
  void Paint() override;

private:
  TShapeType FShape = stRectangle;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
};

// ---- TBevel ------------------------------------------------------------------

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };
extern const TEnumInfo TBevelShapeInfo;
extern const TEnumInfo TBevelStyleInfo;

class TBevel : public TGraphicControl {
  LEXARO_CLASS(TBevel)

public:
  explicit TBevel(TComponent* owner);

  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape v);
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle v);

protected:
  // Lowered: shadow above and left of a highlight line (raised: the other
  // way round). A box is one such frame, a frame an etched double outline,
  // the lines one pair along their side; a spacer paints nothing.
  void Paint() override;

private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

// ---- TSplitter -----------------------------------------------------------------

// rsUpdate sizes the control while the mouse moves; rsLine and rsPattern
// show an inverted bar (a line, a hatched bar) and size at the release;
// rsNone sizes at the release without showing anything.
enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };
extern const TEnumInfo TResizeStyleInfo;

// Whether newSize may be taken (the handler may change it).
using TCanResizeEvent = std::function<void(TObject* sender, int& newSize, bool& accept)>;

class TSplitter : public TGraphicControl {
  LEXARO_CLASS(TSplitter)

public:
  // Aligned left, 3 pixels wide.
  explicit TSplitter(TComponent* owner);
  ~TSplitter() override;

  // The least size of the control it sizes and of the room left beside it.
  int MinSize() const { return FMinSize; }
  void SetMinSize(int v) { FMinSize = v < 1 ? 1 : v; }
  // Dragging below MinSize hides the control (size 0) instead of stopping.
  bool AutoSnap() const { return FAutoSnap; }
  void SetAutoSnap(bool v) { FAutoSnap = v; }
  bool Beveled() const { return FBeveled; }
  void SetBeveled(bool v);
  TResizeStyle ResizeStyle() const { return FResizeStyle; }
  void SetResizeStyle(TResizeStyle v) { FResizeStyle = v; }

  // The control the splitter sizes: the visible one aligned to the same side
  // that touches it. Null when there is none.
  TControl* FindControl() const;

  TCanResizeEvent OnCanResize;
  // After each size the drag gave the control.
  TNotifyEvent OnMoved;
  // Instead of the default painting.
  TNotifyEvent OnPaint;

protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void HandleMessage(TMessage& msg) override;
  // OnCanResize; false refuses the size.
  virtual bool CanResize(int& newSize);

private:
  bool Horizontal() const; // left or right: sizes widths
  int ControlSize(TControl* c) const;
  // The size the pointer at the parent point asks for, kept within bounds.
  int SizeFor(TPoint parentPoint) const;
  void ApplySize(int size);
  void DrawBar(); // inverts the drag bar on the parent's window
  TRect BarRect() const;

  int FMinSize = 30;
  bool FAutoSnap = true;
  bool FBeveled = false;
  TResizeStyle FResizeStyle = rsPattern;
  TControl* FControl = nullptr; // during a drag
  TPoint FDownPos{};            // in parent co-ordinates
  int FStartSize = 0, FMaxSize = 0, FNewSize = 0, FOldSize = -1;
  bool FBarShown = false;
};
