// TPicture: one owned graphic, copied in and out by its kind.
#include "platform/gui/Picture.h"

#include "platform/gui/JpegImage.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A new, empty graphic of the same kind as model.
std::unique_ptr<TGraphic> NewOfKind(const TGraphic& model) {
  if (dynamic_cast<const TBitmap*>(&model)) return std::make_unique<TBitmap>();
  if (dynamic_cast<const TIcon*>(&model)) return std::make_unique<TIcon>();
  if (dynamic_cast<const TJPEGImage*>(&model)) return std::make_unique<TJPEGImage>();
  throw EInvalidGraphic("Unsupported picture kind %s", {std::string(model.ClassName())});
}

std::unique_ptr<TGraphic> NewForExtension(const std::string& fileName) {
  std::string ext = LowerCase(ExtractFileExt(fileName));
  if (ext == ".bmp" || ext == ".dib") return std::make_unique<TBitmap>();
  if (ext == ".ico") return std::make_unique<TIcon>();
  if (ext == ".jpg" || ext == ".jpeg") return std::make_unique<TJPEGImage>();
  throw EInvalidGraphic("Unknown picture file extension (%s)", {ext});
}

} // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TPicture::Take(std::unique_ptr<TGraphic> graphic) {
  FGraphic = std::move(graphic);
  if (FGraphic) FGraphic->OnChange = [this](TObject*) { Changed(); };
  Changed();
}

void TPicture::SetGraphic(const TGraphic* graphic) {
  if (graphic == FGraphic.get() && graphic) return;
  if (!graphic) {
    Take(nullptr);
    return;
  }
  std::unique_ptr<TGraphic> copy = NewOfKind(*graphic);
  copy->Assign(*graphic);
  copy->SetTransparent(graphic->Transparent());
  Take(std::move(copy));
}

TBitmap* TPicture::Bitmap() {
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) Take(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(FGraphic.get());
}

TIcon* TPicture::Icon() {
  if (!dynamic_cast<TIcon*>(FGraphic.get())) Take(std::make_unique<TIcon>());
  return static_cast<TIcon*>(FGraphic.get());
}

int TPicture::Width() const { return FGraphic ? FGraphic->Width() : 0; }
int TPicture::Height() const { return FGraphic ? FGraphic->Height() : 0; }

void TPicture::Assign(const TPersistent& source) {
  if (auto* picture = dynamic_cast<const TPicture*>(&source))
    SetGraphic(picture->Graphic());
  else if (auto* graphic = dynamic_cast<const TGraphic*>(&source))
    SetGraphic(graphic);
  else
    TPersistent::Assign(source);
}

void TPicture::AssignTo(TPersistent& dest) const {
  // Into a graphic of the picture's kind (a bitmap takes any kind).
  if (auto* graphic = dynamic_cast<TGraphic*>(&dest); graphic && FGraphic) {
    graphic->Assign(*FGraphic);
    return;
  }
  TPersistent::AssignTo(dest);
}

void TPicture::LoadFromFile(const std::string& fileName) {
  std::unique_ptr<TGraphic> graphic = NewForExtension(fileName);
  graphic->LoadFromFile(fileName); // a failure leaves the picture as it was
  Take(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) {
  if (!FGraphic || FGraphic->Empty()) throw EInvalidGraphic("The picture is empty: nothing to save to %s", {fileName});
  FGraphic->SaveToFile(fileName);
}
