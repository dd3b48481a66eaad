// Enhanced metafiles through the system: CreateEnhMetaFile records,
// PlayEnhMetaFile plays into a rectangle, Get/SetEnhMetaFileBits move the data.
#include "platform/gui/Metafiles.h"

#include "platform/gui/Win.h"
#undef TextOut

#include <string>

namespace {

// 0.01 mm per pixel at the screen's resolution.
int PixelsToMM(int pixels) { return MulDiv(pixels, 2540, ScreenPixelsPerInch()); }
// Inverse of PixelsToMM; MulDiv rounds to nearest, so pixel sizes survive the round trip: at 96
// pixels per inch, 100 pixels become 2646 and come back as 100.
int MMToPixels(int mm) { return MulDiv(mm, ScreenPixelsPerInch(), 2540); }

} // namespace

TMetafile::~TMetafile() { Clear(); }

// Frees the owned picture without calling Changed; SetHandle relies on that and notifies once,
// after the new picture is in place.
void TMetafile::Clear() {
  if (FHandle) DeleteEnhMetaFile(FHandle);
  FHandle = nullptr;
  FMMWidth = FMMHeight = 0;
}

int TMetafile::Width() const { return MMToPixels(FMMWidth); }
int TMetafile::Height() const { return MMToPixels(FMMHeight); }

void TMetafile::SetWidth(int width) { SetMMWidth(PixelsToMM(width)); }
void TMetafile::SetHeight(int height) { SetMMHeight(PixelsToMM(height)); }

// Alters the stored size alone: the records stay as they are, and Draw takes its rectangle from
// the caller.
void TMetafile::SetMMWidth(int value) {
  if (value == FMMWidth) return;
  FMMWidth = value;
  Changed();
}

void TMetafile::SetMMHeight(int value) {
  if (value == FMMHeight) return;
  FMMHeight = value;
  Changed();
}

void TMetafile::SetHandle(HENHMETAFILE metafile) {
  // Setting the handle already held must stop here, or Clear would delete the picture being set.
  if (metafile == FHandle) return;
  ENHMETAHEADER header{};
  // Checked before Clear, so a bad handle throws with the old picture still in place.
  if (metafile && !GetEnhMetaFileHeader(metafile, sizeof(header), &header))
    throw EInvalidGraphicOperation("Not a metafile handle");
  Clear();
  FHandle = metafile;
  if (metafile) {
    // rclFrame is in 0.01 mm already, so no conversion is needed.
    FMMWidth = header.rclFrame.right - header.rclFrame.left;
    FMMHeight = header.rclFrame.bottom - header.rclFrame.top;
  }
  Changed();
}

// The caller becomes the owner and has to delete the handle; this object is empty afterwards.
HENHMETAFILE TMetafile::ReleaseHandle() {
  HENHMETAFILE handle = FHandle;
  FHandle = nullptr;
  FMMWidth = FMMHeight = 0;
  return handle;
}

void TMetafile::Assign(const TPersistent& source) {
  auto* metafile = dynamic_cast<const TMetafile*>(&source);
  if (!metafile) {
    TGraphic::Assign(source);
    return;
  }
  if (metafile == this) return;
  // SetHandle takes the size from the copy's header, which would lose a size set by hand on the
  // source, so both values are carried over.
  int mmWidth = metafile->FMMWidth, mmHeight = metafile->FMMHeight;
  SetHandle(metafile->FHandle ? CopyEnhMetaFileW(metafile->FHandle, nullptr) : nullptr);
  FMMWidth = mmWidth;
  FMMHeight = mmHeight;
}

void TMetafile::LoadFromStream(TStream& stream) {
  int64_t start = stream.Position();
  int64_t available = std::max<int64_t>(0, stream.Size() - start);
  // The lower bound also makes the fixed offsets read below lie inside the buffer.
  if (available < static_cast<int64_t>(sizeof(ENHMETAHEADER)) || available > (int64_t(1) << 30))
    throw EInvalidGraphic("Metafile is not valid");
  std::string data(static_cast<size_t>(available), '\0');
  stream.ReadBuffer(data.data(), available);
  // The header's own byte count says how much of the stream is ours; the
  // system checks the records itself.
  uint32_t type = static_cast<uint8_t>(data[0]) | static_cast<uint8_t>(data[1]) << 8;
  // nBytes of the header, little-endian at offset 48: 6C 01 00 00 gives 364.
  uint32_t bytes = static_cast<uint32_t>(static_cast<uint8_t>(data[48])) |
                   static_cast<uint32_t>(static_cast<uint8_t>(data[49])) << 8 |
                   static_cast<uint32_t>(static_cast<uint8_t>(data[50])) << 16 |
                   static_cast<uint32_t>(static_cast<uint8_t>(data[51])) << 24;
  if (type != EMR_HEADER || bytes < sizeof(ENHMETAHEADER) || bytes > data.size())
    throw EInvalidGraphic("Metafile is not valid");
  HENHMETAFILE handle = SetEnhMetaFileBits(bytes, reinterpret_cast<const BYTE*>(data.data()));
  if (!handle) throw EInvalidGraphic("Metafile is not valid");
  SetHandle(handle);
  // Everything up to the stream's end was read, so step back to just behind the picture: start 100
  // with 364 bytes continues at 464.
  stream.SetPosition(start + bytes);
}

void TMetafile::SaveToStream(TStream& stream) {
  if (!FHandle) return;
  // With no buffer the call returns the size needed.
  UINT size = GetEnhMetaFileBits(FHandle, 0, nullptr);
  std::string data(size, '\0');
  GetEnhMetaFileBits(FHandle, size, reinterpret_cast<BYTE*>(data.data()));
  stream.WriteBytes(data);
}

void TMetafile::Draw(TCanvas& canvas, const TRect& r) {
  if (!FHandle) return;
  RECT rect{r.Left, r.Top, r.Right, r.Bottom};
  PlayEnhMetaFile(canvas.Handle(), FHandle, &rect);
}

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC referenceDevice) : FMetafile(metafile) {
  RECT frame{0, 0, metafile ? metafile->MMWidth() : 0, metafile ? metafile->MMHeight() : 0};
  // Both sides must be set; otherwise a null frame lets the system measure what was drawn.
  bool framed = frame.right > 0 && frame.bottom > 0;
  HDC dc = CreateEnhMetaFileW(referenceDevice, nullptr, framed ? &frame : nullptr, nullptr);
  if (!dc) throw EOutOfResources("Out of system resources: metafile");
  FRecorder = dc;
  SetHandle(dc);
}

TMetafileCanvas::~TMetafileCanvas() {
  // The canvas lets go of the device context before CloseEnhMetaFile ends it.
  SetHandle(nullptr);
  HENHMETAFILE recorded = CloseEnhMetaFile(FRecorder);
  if (FMetafile && recorded) {
    // Read before SetHandle, which overwrites them with the recorded frame.
    int mmWidth = FMetafile->MMWidth(), mmHeight = FMetafile->MMHeight();
    FMetafile->SetHandle(recorded);
    if (mmWidth > 0 && mmHeight > 0) {
      FMetafile->SetMMWidth(mmWidth);
      FMetafile->SetMMHeight(mmHeight);
    }
  } else if (recorded) {
    DeleteEnhMetaFile(recorded);
  }
}
