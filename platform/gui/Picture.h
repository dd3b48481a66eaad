// TPicture: holds one picture of any kind (bitmap, icon, JPEG) as its own
// copy, loads and saves it by file extension, and says when it changes.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/Bitmaps.h"

class TFiler;
class TReader;
class TWriter;

class TPicture : public TPersistent {
public:
  TPicture();
  ~TPicture() override;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;
  const char* ClassName() const noexcept override { return "TPicture"; }

  // The picture; null when empty.
  TGraphic* Graphic() const { return FGraphic.get(); }
  // Keeps a copy of graphic of the same kind (null empties the picture).
  void SetGraphic(const TGraphic* graphic);
  // The picture as a bitmap: another kind (or none) is replaced by a new,
  // empty bitmap, which the caller may then fill.
  TBitmap* Bitmap();
  void SetBitmap(const TBitmap* bitmap) { SetGraphic(bitmap); }
  // As Bitmap, for an icon.
  TIcon* Icon();
  void SetIcon(const TIcon* icon) { SetGraphic(icon); }
  // 0 when empty.
  int Width() const;
  int Height() const;

  // A picture's copy, a graphic's copy, or empty for a null source.
  void Assign(const TPersistent& source) override;
  // In a form description the picture keeps its graphic's kind and data.
  void DefineStoredProperties(TFiler& filer) override;

  // By extension: .bmp, .ico, .jpg/.jpeg. Another extension or a damaged
  // file raises EInvalidGraphic and leaves the picture as it was.
  void LoadFromFile(const std::string& fileName);
  // Writes the picture in its own kind; EInvalidGraphic when empty.
  void SaveToFile(const std::string& fileName);

  // After every change of the picture or of its graphic's content.
  TNotifyEvent OnChange;

protected:
  void AssignTo(TPersistent& dest) const override;
  virtual void Changed();

private:
  void ReadData(TReader& reader);
  void WriteData(TWriter& writer) const;
  void Take(std::unique_ptr<TGraphic> graphic);
  std::unique_ptr<TGraphic> FGraphic;
};
