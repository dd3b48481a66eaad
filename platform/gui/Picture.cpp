// TPicture: one owned graphic, copied in and out by its kind.
#include "platform/gui/Picture.h"

#include "platform/gui/Filer.h"
#include "platform/gui/JpegImage.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The kinds of picture a TPicture holds: found by class (copies, form
// descriptions) or by file extension.
struct TGraphicKind {
  const char* ClassName;
  std::unique_ptr<TGraphic> (*Make)();
  std::vector<std::string> Extensions;
  bool (*Is)(const TGraphic&);
};

template <class G>
TGraphicKind Kind(std::vector<std::string> extensions) {
  return {G().ClassName(), [] { return std::unique_ptr<TGraphic>(new G); }, std::move(extensions),
          [](const TGraphic& g) { return dynamic_cast<const G*>(&g) != nullptr; }};
}

const std::vector<TGraphicKind>& GraphicKinds() {
  static const std::vector<TGraphicKind> kinds{Kind<TBitmap>({".bmp", ".dib"}), Kind<TIcon>({".ico"}),
                                               Kind<TJPEGImage>({".jpg", ".jpeg"})};
  return kinds;
}

// A new, empty graphic of the same kind as model.
std::unique_ptr<TGraphic> NewOfKind(const TGraphic& model) {
  for (const TGraphicKind& kind : GraphicKinds())
    if (kind.Is(model)) return kind.Make();
  throw EInvalidGraphic("Unsupported picture kind %s", {std::string(model.ClassName())});
}

std::unique_ptr<TGraphic> NewForExtension(const std::string& fileName) {
  std::string ext = LowerCase(ExtractFileExt(fileName));
  for (const TGraphicKind& kind : GraphicKinds())
    for (const std::string& known : kind.Extensions)
      if (ext == known) return kind.Make();
  throw EInvalidGraphic("Unknown picture file extension (%s)", {ext});
}

std::unique_ptr<TGraphic> NewOfClass(const std::string& className) {
  for (const TGraphicKind& kind : GraphicKinds())
    if (SameText(className, kind.ClassName)) return kind.Make();
  throw EInvalidGraphic("Unknown picture kind %s", {className});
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

// Stored as "Data": the graphic's class name (a length byte and the name),
// then a 32-bit length and that many bytes of the graphic's own file.
// Everything is checked and the new graphic made before the old one goes,
// so a damaged value leaves the picture as it was.
void TPicture::DefineStoredProperties(TFiler& filer) {
  TPersistent::DefineStoredProperties(filer);
  filer.DefineProperty(
      "Data", [this](TReader& reader) { ReadData(reader); }, [this](TWriter& writer) { WriteData(writer); },
      FGraphic && !FGraphic->Empty());
}

void TPicture::ReadData(TReader& reader) {
  TStringStream data(reader.ReadBinary());
  std::string className = data.ReadBytes(data.ReadU8());
  std::unique_ptr<TGraphic> graphic;
  try {
    graphic = NewOfClass(className);
    int64_t size = data.ReadU32();
    if (size != data.Size() - data.Position())
      throw EInvalidGraphic("The stored %s claims %d bytes but holds %d",
                            {className, size, data.Size() - data.Position()});
    graphic->LoadFromStream(data);
  } catch (const EInvalidGraphic& e) {
    throw EFilerError("Invalid picture data: %s", {e.Message()});
  }
  Take(std::move(graphic));
}

void TPicture::WriteData(TWriter& writer) const {
  TStringStream file;
  FGraphic->SaveToStream(file);
  std::string className = FGraphic->ClassName();
  TStringStream data;
  data.WriteU8(static_cast<uint8_t>(className.size()));
  data.WriteBytes(className);
  data.WriteU32(static_cast<uint32_t>(file.Size()));
  data.WriteBytes(file.DataString());
  writer.WriteBinary(data.DataString());
}
