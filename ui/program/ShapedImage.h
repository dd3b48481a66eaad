// TKAFormImage: a picture that gives the form it sits on the outline of the
// picture. Pixels that match the mask colour (or a list of colours) are cut
// out of the form's window; the image may also let the user move the form by
// dragging it or a caption-bar control.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Controls.h"

class TCustomForm;
class TStream;

enum TColorMatching { Exact, Similar, ExactColorArray, SimilarColorArray };

class TKAFormImage : public TGraphicControl {
  LEXARO_CLASS(TKAFormImage)

public:
  explicit TKAFormImage(TComponent* owner);
  ~TKAFormImage() override;

  // The picture as shown; writing copies it into the working 24-bit bitmap
  // and computes the outline again.
  TBitmap* Picture() const { return FBitmap.get(); }
  void SetPicture(const TBitmap& picture);
  // The mask colour, taken as an RGB value (system colours are not
  // resolved); clNone keeps the form's normal outline.
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  const std::vector<TColor>& ColorArray() const { return FColorArray; }
  void SetColorArray(const std::vector<TColor>& colors);
  TColorMatching ColorMatching() const { return FColorMatching; }
  void SetColorMatching(TColorMatching v);
  // The largest difference per channel that still counts as similar.
  int ColorSimilarity() const { return FColorSimilarity; }
  void SetColorSimilarity(int v);
  // A control whose left-button press moves the form; naming the image
  // itself turns DragEntireArea on.
  TControl* CaptionBarControl() const { return FCaptionBarControl; }
  void SetCaptionBarControl(TControl* control);
  bool DragEntireArea() const { return FDragEntireArea; }
  void SetDragEntireArea(bool v);
  // Writing applies the outline to the parent form, or removes it.
  bool Active() const { return FActive; }
  void SetActive(bool v) { ApplyShape(v); }

  bool MatchesColor(TColor pixel) const;
  // Computes the outline anew when the image sits on a form.
  void UpdateShape();
  // Stores the flag; when active (and a mask colour is set) the stored
  // outline becomes the parent form's window region, otherwise the form
  // gets its normal outline back.
  void ApplyShape(bool active);
  // The outline from the working bitmap: its bounds within the image minus
  // every matching pixel, as the platform's region data.
  void BuildShape();

  // The stored outline as region data (empty: none).
  const std::vector<uint8_t>& FormShape() const { return FShape; }
  // The two raw-data properties stored with the form: "FormShape" (a 4-byte
  // little-endian length, then the region data) and "ColorArrayData" (a
  // 4-byte count, then each colour). Nothing is written for an empty value;
  // reading an empty stream drops the outline (and the form's region) or
  // clears the list.
  void WriteFormShape(TStream& stream) const;
  void ReadFormShape(TStream& stream);
  void WriteColorArrayData(TStream& stream) const;
  void ReadColorArrayData(TStream& stream);

  // Tells the system to move the parent form with the mouse (the caption's
  // move command); tests replace it.
  std::function<void(TCustomForm* form)> OnStartFormDrag;

protected:
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void Paint() override;

private:
  void PropertyChanged(bool shapeAffected);
  void UnhookCaptionBar();
  TCustomForm* ParentFormOfImage() const;
  std::vector<uint8_t> FShape;
  bool FDragArmed = false;
  int FCaptionBarHook = 0;
  TColor FColor = 0xFFFFFF;
  uint8_t FRed = 0xFF, FGreen = 0xFF, FBlue = 0xFF;
  std::unique_ptr<TBitmap> FBitmap;
  std::vector<TColor> FColorArray;
  TColorMatching FColorMatching = Exact;
  int FColorSimilarity = 75;
  TControl* FCaptionBarControl = nullptr;
  bool FDragEntireArea = false;
  bool FActive = true;
};
