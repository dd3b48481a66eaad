/*
 * Supplies extensions that give items a caption and image indexes, and give lists their image
 * lists and row painting. A property write finds the provider through the host and tells it before
 * and after the value changes. PaintRow passes an item to PaintItem, which lets the item's own
 * painter draw and otherwise uses the renderer's content method; measuring takes the same route.
 * The text renderer fills that fallback with a render class that works on the item's caption.
 * Image lists are watched, so a destroyed one is dropped from the fields that point to it.
 */
#include "controls/XcDataPainters.h"

#include "platform/gui/ImageLists.h"

namespace {
// On a match the caller receives a reference of its own, hence the AddRef. On a mismatch obj is
// left untouched, so the callers can go on to their base class with a plain "or".
template <class I, class Self>
bool Answer(Self* self, REFIID iid, void** obj) {
  if (!IsEqualIID(iid, __uuidof(I))) return false;
  *obj = static_cast<I*>(self);
  self->AddRef();
  return true;
}

// Goes from the item to its owning list and on to that list's provider; an item that is null or in
// no list has no provider.
TXcPtr<IXcDataProvider> ProviderOfItem(IXcDataItem* item) {
  TXcPtr<IXcDataItems> owner = item ? item->OwnerItems() : nullptr;
  return owner ? owner->OwnerProvider() : nullptr;
}

// Tells the provider before and after a change of source.
template <class F>
void Notified(IXcDataProvider* provider, int reason, IUnknown* source, F&& change) {
  // If NotifyChanging throws, the change is not made. Without a provider the change simply runs.
  if (provider) provider->NotifyChanging(reason, source);
  change();
  if (provider) provider->NotifyChanged(reason, source);
}
} // namespace

LEXARO_CLASS_IMPL(TXcBaseDataItemTextImpl, TXcDataItemAggregatedObject) {}
LEXARO_CLASS_IMPL(TXcDataItemTextImpl, TXcBaseDataItemTextImpl) {
  props.String("Caption", &TXcDataItemTextImpl::Caption, &TXcDataItemTextImpl::WriteCaption);
}
LEXARO_CLASS_IMPL(TXcBaseDataItemImageImpl, TXcDataItemAggregatedObject) {}
LEXARO_CLASS_IMPL(TXcDataItemImageImpl, TXcBaseDataItemImageImpl) {
  props.Enum("Alignment", TAlignmentInfo, &TXcDataItemImageImpl::GetAlignment, &TXcDataItemImageImpl::SetAlignment);
  props.Integer("ImageIndex", &TXcDataItemImageImpl::GetImageIndex, &TXcDataItemImageImpl::SetImageIndex);
  props.Integer("SelectedIndex", &TXcDataItemImageImpl::GetSelectedIndex, &TXcDataItemImageImpl::SetSelectedIndex);
}
LEXARO_CLASS_IMPL(TXcBaseDataItemsImagesImpl, TXcDataItemsAggregatedObject) {}
LEXARO_CLASS_IMPL(TXcCustomDataItemsImages, TXcBaseDataItemsImagesImpl) {
  props.Object("DisabledImages", &TXcCustomDataItemsImages::GetDisabledImages, &TXcCustomDataItemsImages::SetDisabledImages);
  props.Object("HotImages", &TXcCustomDataItemsImages::GetHotImages, &TXcCustomDataItemsImages::SetHotImages);
  props.Object("Images", &TXcCustomDataItemsImages::GetImages, &TXcCustomDataItemsImages::SetImages);
}
LEXARO_CLASS_IMPL(TXcBaseDataItemsRenderer, TXcDataItemsAggregatedObject) {}
LEXARO_CLASS_IMPL(TXcCustomDataItemsTextRenderer, TXcBaseDataItemsRenderer) {}

bool TXcBaseDataItemTextImpl::LookupInterface(REFIID iid, void** obj) {
  return Answer<IXcDataItemText>(this, iid, obj) || TXcDataItemAggregatedObject::LookupInterface(iid, obj);
}

// Writing the same caption again tells the provider nothing. An extension whose item has no
// provider still takes the new value.
void TXcDataItemTextImpl::WriteCaption(const std::string& value) {
  if (value == FCaption) return;
  TXcPtr<IXcDataItem> item = HostItem();
  Notified(ProviderOfItem(item.Get()).Get(), xcrItemChanged, item.Get(), [&] { FCaption = value; });
}

bool TXcBaseDataItemImageImpl::LookupInterface(REFIID iid, void** obj) {
  return Answer<IXcDataItemGlyph>(this, iid, obj) || TXcDataItemAggregatedObject::LookupInterface(iid, obj);
}

// The field is passed by reference so that it can be set between the two notifications; an
// unchanged value returns before the provider is looked up.
void TXcDataItemImageImpl::Change(int& field, int value) {
  if (value == field) return;
  TXcPtr<IXcDataItem> item = HostItem();
  Notified(ProviderOfItem(item.Get()).Get(), xcrItemChanged, item.Get(), [&] { field = value; });
}

bool TXcBaseDataItemsImagesImpl::LookupInterface(REFIID iid, void** obj) {
  return Answer<IXcDataItemsImageLists>(this, iid, obj) || TXcDataItemsAggregatedObject::LookupInterface(iid, obj);
}

// Hears of the image lists' destruction for the extension.
class TXcCustomDataItemsImages::TWatch : public TComponent {
public:
  explicit TWatch(TXcCustomDataItemsImages& owner) : TComponent(nullptr), FOwner(owner) {}

protected:
  // Other components may also be reported here; ListFreed compares the pointer with its three
  // fields and ignores strangers.
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove) FOwner.ListFreed(component);
  }

private:
  TXcCustomDataItemsImages& FOwner;
};

TXcCustomDataItemsImages::TXcCustomDataItemsImages(TExtensibleInterfacedPersistent* host)
    : TXcBaseDataItemsImagesImpl(host), FWatch(std::make_unique<TWatch>(*this)) {}

// Defined here, where TWatch is a complete type, because the unique_ptr has to delete it.
TXcCustomDataItemsImages::~TXcCustomDataItemsImages() = default;

// One image list may sit in several of the three fields. The field already has its new value when
// old is compared, so the watch on old ends only once no field uses it. With one list as both
// Images and HotImages, clearing HotImages keeps the watch.
void TXcCustomDataItemsImages::Change(TCustomImageList*& field, TCustomImageList* value) {
  if (value == field) return;
  TXcPtr<IXcDataItems> list = HostList();
  TXcPtr<IXcDataProvider> provider = list ? list->OwnerProvider() : nullptr;
  TCustomImageList* old = field;
  Notified(provider.Get(), xcrItemsChanged, list.Get(), [&] { field = value; });
  if (value) FWatch->FreeNotification(value);
  if (old && old != FImages && old != FHot && old != FDisabled) FWatch->RemoveFreeNotification(old);
}

void TXcCustomDataItemsImages::ListFreed(TComponent* component) {
  // The loop does not stop at the first match, since the same list may be in more than one field.
  for (TCustomImageList** field : {&FImages, &FHot, &FDisabled}) {
    if (*field != component) continue;
    try {
      Change(*field, nullptr);
    } catch (...) {
      // The list is going whatever the provider says: it is forgotten.
      *field = nullptr;
    }
  }
}

bool TXcBaseDataItemsRenderer::LookupInterface(REFIID iid, void** obj) {
  return Answer<IXcDataItemsPainter>(this, iid, obj) || TXcDataItemsAggregatedObject::LookupInterface(iid, obj);
}

// A host that is not an item list raises the same exception as an index outside 0 to ItemCount -
// 1.
void TXcBaseDataItemsRenderer::PaintRow(TCanvas* canvas, const TRect& rect, int index, TXcProviderDrawState state) {
  TXcPtr<IXcDataItems> list = HostList();
  if (!list || index < 0 || index >= list->ItemCount()) throw EXcDataItems("List index out of bounds (%d)", {index});
  PaintItem(canvas, rect, list->ItemAt(index).Get(), state);
}

void TXcBaseDataItemsRenderer::MeasureRow(TCanvas* canvas, int index, TSize& size) {
  // Index -1 asks for the size of a typical row and needs no list or item; other negative values
  // raise below.
  if (index == -1) {
    TypicalSize(canvas, size);
    return;
  }
  TXcPtr<IXcDataItems> list = HostList();
  if (!list || index < 0 || index >= list->ItemCount()) throw EXcDataItems("List index out of bounds (%d)", {index});
  MeasureOne(canvas, list->ItemAt(index).Get(), size);
}

// An item that offers IXcDataItemPainter draws itself, and DrawItemContent is used only for the
// others.
void TXcBaseDataItemsRenderer::PaintItem(TCanvas* canvas, const TRect& rect, IXcDataItem* item,
                                         TXcProviderDrawState state) {
  if (TXcPtr<IXcDataItemPainter> own = XcQuery<IXcDataItemPainter>(item))
    own->Paint(canvas, rect, state);
  else
    DrawItemContent(canvas, rect, item, state);
}

// Must choose between the item's painter and the renderer just as PaintItem does, or rows would be
// measured by one and drawn by the other.
void TXcBaseDataItemsRenderer::MeasureOne(TCanvas* canvas, IXcDataItem* item, TSize& size) {
  if (TXcPtr<IXcDataItemPainter> own = XcQuery<IXcDataItemPainter>(item))
    own->Measure(canvas, size);
  else
    MeasureItemContent(canvas, item, size);
}

// Drawing and measuring use the same render class, so both work on the same text.
void TXcCustomDataItemsTextRenderer::DrawItemContent(TCanvas* canvas, const TRect& rect, IXcDataItem* item,
                                                     TXcProviderDrawState state) {
  PaintWithRender<TXcDP_ProviderTextOnlyRender>(canvas, rect, item, state);
}

void TXcCustomDataItemsTextRenderer::MeasureItemContent(TCanvas* canvas, IXcDataItem* item, TSize& size) {
  MeasureWithRender<TXcDP_ProviderTextOnlyRender>(canvas, item, size);
}

// Twenty characters stand for a typical row: the wide W gives width, and the y reaches below the
// baseline so the height allows for descenders.
void TXcCustomDataItemsTextRenderer::TypicalSize(TCanvas* canvas, TSize& size) {
  size = canvas->TextExtent("WyWyWyWyWyWyWyWyWyWy");
}

// Fills Text, which RenderDraw and RenderMeasure use, so it has to run before them. An item
// without a caption interface gets a message in its place, which is drawn and measured like a
// caption, and NoText marks the case.
void TXcDP_ProviderTextOnlyRender::RenderPrepare(bool) {
  if (TXcPtr<IXcDataItemText> text = XcQuery<IXcDataItemText>(Item)) {
    NoText = false;
    Text = text->ReadCaption();
  } else {
    NoText = true;
    Text = "(item does not support the IXcDataItemText interface)";
  }
}

// The text starts at the top left corner of Rect, and whatever does not fit is clipped to it.
void TXcDP_ProviderTextOnlyRender::RenderDraw() { Canvas->TextRect(Rect, Rect.Left, Rect.Top, Text); }

void TXcDP_ProviderTextOnlyRender::RenderMeasure(TSize& size) { size = Canvas->TextExtent(Text); }

TXcPtr<IXcDataItemsPainter> FindListPainter(IXcDataItem* item) { return FindListInterface<IXcDataItemsPainter>(item); }
