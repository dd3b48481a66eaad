// Image, shape, bevel and splitter.
#include "platform/gui/ExtCtrls.h"

#include <algorithm>

#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"

// Draws a picture, a shape or a bevel line on the parent, and lets the mouse size the control next
// to a splitter. For the image, shape and bevel, a setter stores a changed value and calls
// Invalidate, and Paint works out the geometry afresh from the current size. A splitter drag runs
// from MouseDown, which picks the control and fixes the limits, through MouseMove, which turns the
// pointer into a size, to MouseUp. FControl is non-null only while such a drag runs, and FNewSize
// holds the last accepted size for both the drag bar and the final sizing.
const TEnumInfo TShapeTypeInfo{"TShapeType",
                               {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"}};
// The names stand in the same order as the enumerators in ExtCtrls.h; a change to one list needs
// the same change in the other.
const TEnumInfo TBevelShapeInfo{"TBevelShape",
                                {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"}};
const TEnumInfo TBevelStyleInfo{"TBevelStyle", {"bsLowered", "bsRaised"}};
const TEnumInfo TResizeStyleInfo{"TResizeStyle", {"rsNone", "rsLine", "rsUpdate", "rsPattern"}};

// ---- TImage ---------------------------------------------------------------

LEXARO_CLASS_IMPL(TImage, TGraphicControl) {
  props.Boolean("Center", &TImage::Center, &TImage::SetCenter);
  props.Boolean("Stretch", &TImage::Stretch, &TImage::SetStretch);
  props.Boolean("Proportional", &TImage::Proportional, &TImage::SetProportional);
  props.Boolean("Transparent", &TImage::Transparent, &TImage::SetTransparent);
  // A null picture is ignored, so the image keeps the one it has; otherwise the content is
  // assigned into the image's own TPicture, which is never replaced.
  props.Object("Picture", &TImage::Picture, [](TImage& image, TPicture* picture) {
    if (picture) image.SetPicture(*picture);
  });
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), FPicture(std::make_unique<TPicture>()) {
  FPicture->OnChange = [this](TObject*) { PictureChanged(); };
  SetBounds(0, 0, 105, 105);
}

// The members are destroyed after this body, so the callback, which holds this, is cut first; a
// change reported while the picture goes away can't reach a half-destroyed image.
TImage::~TImage() { FPicture->OnChange = nullptr; }

// Brings a newly arrived graphic in line with the control's own Transparent flag, then sizes,
// repaints and tells the user's handler last, when the image is already up to date. The flag is
// set only where it differs, so a graphic that reports this as a change doesn't send the call
// round again.
void TImage::PictureChanged() {
  if (TGraphic* g = FPicture->Graphic(); g && g->Transparent() != FTransparent) g->SetTransparent(FTransparent);
  if (AutoSize() && FPicture->Width() > 0 && FPicture->Height() > 0) AdjustSize();
  Invalidate();
  if (OnChange) OnChange(this);
}

void TImage::SetCenter(bool v) {
  if (v == FCenter) return;
  FCenter = v;
  Invalidate();
}

void TImage::SetStretch(bool v) {
  if (v == FStretch) return;
  FStretch = v;
  Invalidate();
}

void TImage::SetProportional(bool v) {
  if (v == FProportional) return;
  FProportional = v;
  Invalidate();
}

void TImage::SetTransparent(bool v) {
  if (v == FTransparent) return;
  FTransparent = v;
  if (TGraphic* g = FPicture->Graphic()) g->SetTransparent(v);
  Invalidate();
}

// Works in three steps: the picture's natural size, then scaling, then centring. A picture of
// 200x100 in a control of 100x100 with Proportional and Center becomes 100x50, drawn from y = 25
// to 75. Without scaling, a picture larger than the control gets a negative origin when centred,
// so its middle shows.
TRect TImage::DestRect() const {
  int w = FPicture->Width(), h = FPicture->Height();
  const int cw = ClientWidth(), ch = ClientHeight();
  if (FStretch || (FProportional && (w > cw || h > ch))) {
    if (FProportional && w > 0 && h > 0) {
      // The longer side fills its direction; the other follows the shape.
      if (static_cast<long long>(w) * ch > static_cast<long long>(h) * cw) {
        h = static_cast<int>(static_cast<long long>(h) * cw / w);
        w = cw;
      } else {
        w = static_cast<int>(static_cast<long long>(w) * ch / h);
        h = ch;
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  int x = 0, y = 0;
  if (FCenter) {
    x = (cw - w) / 2;
    y = (ch - h) / 2;
  }
  return {x, y, x + w, y + h};
}

void TImage::Paint() {
  TGraphic* graphic = FPicture->Graphic();
  if (!graphic || graphic->Empty()) return;
  // The base class must be named here: TImage::Canvas hides it and gives the picture's canvas, so
  // the unqualified call would draw the picture onto itself.
  TGraphicControl::Canvas()->StretchDraw(DestRect(), graphic);
}

// Gives a canvas only for a bitmap. With no graphic, or an empty bitmap, it sizes and whitens one
// first; on later calls the bitmap is no longer empty and keeps what was drawn. An empty graphic
// of another kind falls through to the exception and isn't replaced.
TCanvas* TImage::Canvas() {
  TGraphic* graphic = FPicture->Graphic();
  if (!graphic || graphic->Empty()) {
    if (!graphic || dynamic_cast<TBitmap*>(graphic)) {
      TBitmap* bitmap = FPicture->Bitmap();
      // At least one pixel each way, so that a control of zero width or height still gets a bitmap
      // that can be drawn on.
      bitmap->SetSize(std::max(Width(), 1), std::max(Height(), 1));
      // A new picture starts white, as a sheet to draw on.
      bitmap->Canvas()->Brush()->SetColor(clWhite);
      bitmap->Canvas()->FillRect({0, 0, bitmap->Width(), bitmap->Height()});
      return bitmap->Canvas();
    }
  }
  auto* bitmap = dynamic_cast<TBitmap*>(FPicture->Graphic());
  if (!bitmap) throw EInvalidOperation("Can only modify an image if it contains a bitmap");
  return bitmap->Canvas();
}

// False for a picture without a size leaves both arguments untouched, so an empty picture doesn't
// shrink the control to nothing.
bool TImage::CanAutoSize(int& newWidth, int& newHeight) {
  if (FPicture->Width() <= 0 || FPicture->Height() <= 0) return false;
  newWidth = FPicture->Width();
  newHeight = FPicture->Height();
  return true;
}

// ---- TShape -------------------------------------------------------------------

LEXARO_CLASS_IMPL(TShape, TGraphicControl) {
  props.Enum("Shape", TShapeTypeInfo, &TShape::Shape, &TShape::SetShape);
}

TShape::TShape(TComponent* owner)
    : TGraphicControl(owner), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()) {
  // Set before the callbacks are attached, so this first colour doesn't call Invalidate on a
  // control still being built.
  FBrush->SetColor(clWhite);
  FPen->OnChange = [this](TObject*) { Invalidate(); };
  FBrush->OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(0, 0, 65, 65);
}

TShape::~TShape() {
  FPen->OnChange = nullptr;
  FBrush->OnChange = nullptr;
}

void TShape::SetShape(TShapeType v) {
  if (v == FShape) return;
  FShape = v;
  Invalidate();
}

// A pen is centred on the outline, so the rectangle moves in by half its width to keep the stroke
// inside the control. For a 65 pixel side, a pen of 3 gives 1 to 64, and a pen of 1 gives 0 to 65.
TRect TShape::ShapeRect() const {
  const int pw = FPen->Width();
  int x = pw / 2, y = x;
  int w = Width() - pw + 1, h = Height() - pw + 1;
  // Width 0 would otherwise give one pixel more than the control has: 65 - 0 + 1 = 66. Taking one
  // off makes it match a pen of width 1.
  if (pw == 0) {
    --w;
    --h;
  }
  if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
    const int s = std::min(w, h);
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = h = s;
  }
  return {x, y, x + w, y + h};
}

void TShape::Paint() {
  TCanvas* canvas = Canvas();
  canvas->SetPen(*FPen);
  canvas->SetBrush(*FBrush);
  const TRect r = ShapeRect();
  // The corners follow the shorter side, so they scale with the shape: a side of 65 gives 65 / 4 =
  // 16.
  const int corner = std::min(r.Width(), r.Height()) / 4;
  switch (FShape) {
  case stRectangle:
  case stSquare: canvas->Rectangle(r); break;
  case stRoundRect:
  case stRoundSquare: canvas->RoundRect(r.Left, r.Top, r.Right, r.Bottom, corner, corner); break;
  case stEllipse:
  case stCircle: canvas->Ellipse(r); break;
  }
}

// ---- TBevel --------------------------------------------------------------------

LEXARO_CLASS_IMPL(TBevel, TGraphicControl) {
  props.Enum("Shape", TBevelShapeInfo, &TBevel::Shape, &TBevel::SetShape);
  props.Enum("Style", TBevelStyleInfo, &TBevel::Style, &TBevel::SetStyle);
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(TBevelShape v) {
  if (v == FShape) return;
  FShape = v;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle v) {
  if (v == FStyle) return;
  FStyle = v;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas* canvas = Canvas();
  const TColor c1 = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
  const TColor c2 = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
  const int w = Width(), h = Height();
  // Each call sets the pen again because the two lines of a pair differ in colour. GDI's LineTo
  // leaves out its end point, so a line ending at w fills the columns up to w - 1.
  auto line = [&](TColor color, int x1, int y1, int x2, int y2) {
    canvas->Pen()->SetColor(color);
    canvas->Pen()->SetWidth(1);
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  };
  switch (FShape) {
  case bsBox: {
    TRect r{0, 0, w, h};
    Frame3D(*canvas, r, c1, c2, 1);
    break;
  }
  case bsFrame: {
    // Etched: an outline in the first colour, another one pixel right and
    // down in the second.
    TRect outer{0, 0, w - 1, h - 1}, inner{1, 1, w, h};
    Frame3D(*canvas, outer, c1, c1, 1);
    Frame3D(*canvas, inner, c2, c2, 1);
    break;
  }
  case bsTopLine:
    line(c1, 0, 0, w, 0);
    line(c2, 0, 1, w, 1);
    break;
  // The pair takes the last two rows: with a height of 50, c1 goes on row 48 and c2 on row 49. The
  // right line does the same with columns.
  case bsBottomLine:
    line(c1, 0, h - 2, w, h - 2);
    line(c2, 0, h - 1, w, h - 1);
    break;
  case bsLeftLine:
    line(c1, 0, 0, 0, h);
    line(c2, 1, 0, 1, h);
    break;
  case bsRightLine:
    line(c1, w - 2, 0, w - 2, h);
    line(c2, w - 1, 0, w - 1, h);
    break;
  case bsSpacer: break;
  }
}

// ---- TSplitter -------------------------------------------------------------------

LEXARO_CLASS_IMPL(TSplitter, TGraphicControl) {
  props.Integer("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize);
  props.Boolean("AutoSnap", &TSplitter::AutoSnap, &TSplitter::SetAutoSnap);
  props.Boolean("Beveled", &TSplitter::Beveled, &TSplitter::SetBeveled);
  props.Enum("ResizeStyle", TResizeStyleInfo, &TSplitter::ResizeStyle, &TSplitter::SetResizeStyle);
}

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  SetAlign(alLeft);
  SetBounds(0, 0, 3, 100);
  SetCursor(crHSplit);
}

TSplitter::~TSplitter() = default;

void TSplitter::SetBeveled(bool v) {
  if (v == FBeveled) return;
  FBeveled = v;
  Invalidate();
}

// Every alignment other than left and right counts as vertical here, so ControlSize and ApplySize
// then work with heights.
bool TSplitter::Horizontal() const { return Align() == alLeft || Align() == alRight; }

int TSplitter::ControlSize(TControl* c) const { return Horizontal() ? c->Width() : c->Height(); }

// Takes the first match in the parent's control order; the edges must meet exactly, so a gap of
// one pixel means no match. A control snapped to size 0 is still visible and can still touch the
// splitter, which lets a later drag pull it open again.
TControl* TSplitter::FindControl() const {
  TWinControl* parent = Parent();
  if (!parent) return nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    bool touches = false;
    switch (Align()) {
    case alLeft: touches = c->Left() + c->Width() == Left(); break;
    case alRight: touches = c->Left() == Left() + Width(); break;
    case alTop: touches = c->Top() + c->Height() == Top(); break;
    case alBottom: touches = c->Top() == Top() + Height(); break;
    default: break;
    }
    if (touches) return c;
  }
  return nullptr;
}

void TSplitter::HandleMessage(TMessage& msg) {
  // The pointer's shape follows the direction the splitter sizes in.
  if (msg.Msg == WM_MOUSEMOVE) {
    TCursor wanted = Horizontal() ? crHSplit : crVSplit;
    if (Cursor() != wanted) SetCursor(wanted);
  }
  TGraphicControl::HandleMessage(msg);
}

// Starts a drag only for the left button and only if FindControl finds a neighbour; otherwise
// FControl stays null and the later mouse methods do no sizing.
void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !Parent()) return;
  FControl = FindControl();
  if (!FControl) return;
  // Kept in parent co-ordinates: with rsUpdate the splitter itself moves during the drag, and a
  // point relative to it would shift along with it.
  FDownPos = {x + Left(), y + Top()};
  FStartSize = FNewSize = ControlSize(FControl);
  // The room of the parent less every other control aligned in the same
  // direction (this splitter included) must keep MinSize for the rest.
  TWinControl* parent = Parent();
  int room = Horizontal() ? parent->ClientWidth() : parent->ClientHeight();
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c == FControl || !c->Visible()) continue;
    if (Horizontal() ? (c->Align() == alLeft || c->Align() == alRight) : (c->Align() == alTop || c->Align() == alBottom))
      room -= ControlSize(c);
  }
  // With a parent 400 wide, this splitter of 3, another aligned control of 50 and MinSize 30, the
  // limit is 400 - 53 - 30 = 317. It can come out below MinSize in a narrow parent, but not below
  // 0.
  FMaxSize = std::max(room - FMinSize, 0);
  if (FResizeStyle == rsLine || FResizeStyle == rsPattern) DrawBar();
}

// For right and bottom the sign turns, since moving towards the control makes it smaller. Starting
// at 100 with MinSize 30, a left-aligned drag of -80 asks for 20, which becomes 0 with AutoSnap
// and 30 without. The upper limit comes last and so wins over MinSize when the two conflict.
int TSplitter::SizeFor(TPoint p) const {
  int delta = 0;
  switch (Align()) {
  case alLeft: delta = p.X - FDownPos.X; break;
  case alRight: delta = FDownPos.X - p.X; break;
  case alTop: delta = p.Y - FDownPos.Y; break;
  case alBottom: delta = FDownPos.Y - p.Y; break;
  default: break;
  }
  int size = FStartSize + delta;
  if (size < FMinSize) size = FAutoSnap ? 0 : FMinSize;
  if (size > FMaxSize) size = FMaxSize;
  return size;
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!FControl) return;
  int size = SizeFor({x + Left(), y + Top()});
  // The handler isn't asked again while the size stays the same. CanResize takes size by
  // reference, so what follows uses the handler's value, which doesn't go through SizeFor again.
  if (size == FNewSize || !CanResize(size)) return;
  if (FResizeStyle == rsUpdate) {
    FNewSize = size;
    ApplySize(size);
    return;
  }
  // Must come before FNewSize changes: BarRect derives the place from it, and only inverting the
  // very same rectangle removes the old bar.
  if (FBarShown) DrawBar(); // off at the old place
  FNewSize = size;
  if (FResizeStyle != rsNone) DrawBar();
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (FControl && button == mbLeft) {
    // Removed while FControl is still set, because BarRect returns an empty rectangle without it.
    if (FBarShown) DrawBar();
    TControl* control = FControl;
    FControl = nullptr;
    // rsUpdate has already sized the control during the moves. For the other styles an unchanged
    // size is skipped, so a click without a move doesn't raise OnMoved.
    if (FResizeStyle != rsUpdate && FNewSize != ControlSize(control)) {
      // ApplySize works on FControl, so it is put back for this one call and cleared again to end
      // the drag.
      FControl = control;
      ApplySize(FNewSize);
      FControl = nullptr;
    }
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

bool TSplitter::CanResize(int& newSize) {
  bool accept = true;
  if (OnCanResize) OnCanResize(this, newSize, accept);
  return accept;
}

void TSplitter::ApplySize(int size) {
  if (!FControl) return;
  if (Horizontal())
    FControl->SetWidth(size);
  else
    FControl->SetHeight(size);
  if (OnMoved) OnMoved(this);
}

// Measures from the control's far edge, which stays put while the bar moves. For alRight, a
// control at 300 with width 100, a new size of 120 and a splitter of 3 give 300 + 100 - 120 - 3 =
// 277.
TRect TSplitter::BarRect() const {
  if (!FControl) return {};
  switch (Align()) {
  case alLeft: return Bounds(FControl->Left() + FNewSize, Top(), Width(), Height());
  case alRight: return Bounds(FControl->Left() + FControl->Width() - FNewSize - Width(), Top(), Width(), Height());
  case alTop: return Bounds(Left(), FControl->Top() + FNewSize, Width(), Height());
  case alBottom: return Bounds(Left(), FControl->Top() + FControl->Height() - FNewSize - Height(), Width(), Height());
  default: return {};
  }
}

// Works as a toggle: the first call shows the bar and the next removes it, provided control, size
// and style are the same for both. FBarShown flips only after real drawing; the early returns
// leave it as it was.
void TSplitter::DrawBar() {
  TWinControl* parent = Parent();
  if (!parent || !parent->HandleAllocated()) return;
  const TRect r = BarRect();
  // Without DCX_CLIPCHILDREN the bar also draws over the parent's child windows, which it has to
  // cross; DCX_LOCKWINDOWUPDATE lets it draw even while the window's updates are locked.
  HDC dc = GetDCEx(parent->Handle(), nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE);
  if (!dc) return;
  if (FResizeStyle == rsPattern) {
    // A half-tone bar: inverting it twice gives the picture back.
    static const WORD bits[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH brush = CreatePatternBrush(pattern);
    HGDIOBJ old = SelectObject(dc, brush);
    PatBlt(dc, r.Left, r.Top, r.Width(), r.Height(), PATINVERT);
    // The old brush goes back first, since GDI objects mustn't be deleted while selected into a
    // device context.
    SelectObject(dc, old);
    DeleteObject(brush);
    DeleteObject(pattern);
  } else {
    PatBlt(dc, r.Left, r.Top, r.Width(), r.Height(), DSTINVERT);
  }
  ReleaseDC(parent->Handle(), dc);
  FBarShown = !FBarShown;
}

void TSplitter::Paint() {
  // The handler replaces everything below, the background fill and the bevel included.
  if (OnPaint) {
    OnPaint(this);
    return;
  }
  TCanvas* canvas = Canvas();
  TRect r = ClientRect();
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(r);
  if (FBeveled) Frame3D(*canvas, r, clBtnHighlight, clBtnShadow, 1);
}
