// Enhanced metafiles: TMetafile holds a recorded picture (EMF) and plays it
// into a rectangle; TMetafileCanvas records drawing calls into one, measured
// against a reference device context (the screen by default).
#pragma once

#include "platform/gui/Bitmaps.h"

class TMetafile : public TGraphic {
public:
  TMetafile() = default;
  ~TMetafile() override;
  const char* ClassName() const noexcept override { return "TMetafile"; }
  void Assign(const TPersistent& source) override;

  // Size in pixels at the screen's resolution; set by hand or taken from the
  // picture's frame.
  int Width() const override;
  int Height() const override;
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  // Size in 0.01 mm (the frame of the picture).
  int MMWidth() const { return FMMWidth; }
  int MMHeight() const { return FMMHeight; }
  void SetMMWidth(int value);
  void SetMMHeight(int value);
  bool Empty() const override { return FHandle == nullptr; }

  HENHMETAFILE Handle() const { return FHandle; }
  // Takes over metafile (deleted with this object); its frame gives the size.
  void SetHandle(HENHMETAFILE metafile);
  HENHMETAFILE ReleaseHandle();
  void Clear();

  // EMF data; EInvalidGraphic for data the system does not take as one.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

protected:
  void Draw(TCanvas& canvas, const TRect& r) override;

private:
  HENHMETAFILE FHandle = nullptr;
  int FMMWidth = 0;
  int FMMHeight = 0;
};

// Records into metafile from construction to destruction, when the recording
// replaces the metafile's picture. The frame is the metafile's MMWidth and
// MMHeight when set, else what was drawn.
class TMetafileCanvas : public TCanvas {
public:
  // referenceDevice null: the screen.
  TMetafileCanvas(TMetafile* metafile, HDC referenceDevice);
  ~TMetafileCanvas() override;
  const char* ClassName() const noexcept override { return "TMetafileCanvas"; }

private:
  TMetafile* FMetafile;
  HDC FRecorder = nullptr;
};
