// Item text, pictures and painters: the caption and glyph extensions of
// items, the image lists of item lists, and the painters that draw and
// measure items (an item's own, or the nearest list painter above it; the
// caption painter is the standard one).
#pragma once

#include <memory>

#include <string>

#include "controls/XcDataItems.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/StdCtrls.h"

class TXcBaseDataItemTextImpl : public TXcDataItemAggregatedObject, public IXcDataItemText {
  LEXARO_CLASS(TXcBaseDataItemTextImpl)

public:
  using TXcDataItemAggregatedObject::TXcDataItemAggregatedObject;
  XC_FORWARD_IUNKNOWN(TXcDataItemAggregatedObject)
  bool LookupInterface(REFIID iid, void** obj) override;
};

// Stores the caption; writing another value tells the provider (reason 2).
class TXcDataItemTextImpl : public TXcBaseDataItemTextImpl {
  LEXARO_CLASS(TXcDataItemTextImpl)

public:
  using TXcBaseDataItemTextImpl::TXcBaseDataItemTextImpl;
  std::string ReadCaption() override { return FCaption; }
  void WriteCaption(const std::string& value) override;
  bool CanEditCaption() override { return true; }
  std::string Caption() const { return FCaption; }

private:
  std::string FCaption;
};

class TXcBaseDataItemImageImpl : public TXcDataItemAggregatedObject, public IXcDataItemGlyph {
  LEXARO_CLASS(TXcBaseDataItemImageImpl)

public:
  using TXcDataItemAggregatedObject::TXcDataItemAggregatedObject;
  XC_FORWARD_IUNKNOWN(TXcDataItemAggregatedObject)
  bool LookupInterface(REFIID iid, void** obj) override;
};

class TXcDataItemImageImpl : public TXcBaseDataItemImageImpl {
  LEXARO_CLASS(TXcDataItemImageImpl)

public:
  using TXcBaseDataItemImageImpl::TXcBaseDataItemImageImpl;
  int Alignment() override { return FAlignment; }
  void SetAlignment(int value) override { Change(FAlignment, value); }
  int ImageIndex() override { return FImageIndex; }
  void SetImageIndex(int value) override { Change(FImageIndex, value); }
  int SelectedIndex() override { return FSelectedIndex; }
  void SetSelectedIndex(int value) override { Change(FSelectedIndex, value); }
  int GetAlignment() const { return FAlignment; }
  int GetImageIndex() const { return FImageIndex; }
  int GetSelectedIndex() const { return FSelectedIndex; }

private:
  void Change(int& field, int value);
  int FAlignment = taLeftJustify;
  int FImageIndex = 0;
  int FSelectedIndex = 0;
};

class TXcBaseDataItemsImagesImpl : public TXcDataItemsAggregatedObject, public IXcDataItemsImageLists {
  LEXARO_CLASS(TXcBaseDataItemsImagesImpl)

public:
  using TXcDataItemsAggregatedObject::TXcDataItemsAggregatedObject;
  XC_FORWARD_IUNKNOWN(TXcDataItemsAggregatedObject)
  bool LookupInterface(REFIID iid, void** obj) override;
};

// The three image lists (not owned); writing another one tells the
// provider (reason 3, the host list). An image list freed elsewhere is
// forgotten (with the same notification), so nothing draws from freed lists.
class TXcCustomDataItemsImages : public TXcBaseDataItemsImagesImpl {
  LEXARO_CLASS(TXcCustomDataItemsImages)

public:
  explicit TXcCustomDataItemsImages(TExtensibleInterfacedPersistent* host);
  ~TXcCustomDataItemsImages() override;
  TCustomImageList* DisabledImages() override { return FDisabled; }
  void SetDisabledImages(TCustomImageList* value) override { Change(FDisabled, value); }
  TCustomImageList* HotImages() override { return FHot; }
  void SetHotImages(TCustomImageList* value) override { Change(FHot, value); }
  TCustomImageList* Images() override { return FImages; }
  void SetImages(TCustomImageList* value) override { Change(FImages, value); }

  TCustomImageList* GetDisabledImages() const { return FDisabled; }
  TCustomImageList* GetHotImages() const { return FHot; }
  TCustomImageList* GetImages() const { return FImages; }

private:
  class TWatch;
  void Change(TCustomImageList*& field, TCustomImageList* value);
  void ListFreed(TComponent* list);
  std::unique_ptr<TWatch> FWatch;
  TCustomImageList* FDisabled = nullptr;
  TCustomImageList* FHot = nullptr;
  TCustomImageList* FImages = nullptr;
};

class TXcBaseDataItemsRenderer : public TXcDataItemsAggregatedObject, public IXcDataItemsPainter {
  LEXARO_CLASS(TXcBaseDataItemsRenderer)

public:
  using TXcDataItemsAggregatedObject::TXcDataItemsAggregatedObject;
  XC_FORWARD_IUNKNOWN(TXcDataItemsAggregatedObject)
  bool LookupInterface(REFIID iid, void** obj) override;

  virtual void DrawItemContent(TCanvas* canvas, const TRect& rect, IXcDataItem* item, TXcProviderDrawState state) = 0;
  virtual void MeasureItemContent(TCanvas* canvas, IXcDataItem* item, TSize& size) = 0;
  // EXcDataItems "List index out of bounds (%d)" outside the host list.
  void PaintRow(TCanvas* canvas, const TRect& rect, int index, TXcProviderDrawState state) override;
  // Index -1 gives TypicalSize.
  void MeasureRow(TCanvas* canvas, int index, TSize& size) override;
  // The item's own painter when it has one.
  void PaintItem(TCanvas* canvas, const TRect& rect, IXcDataItem* item, TXcProviderDrawState state) override;
  void MeasureOne(TCanvas* canvas, IXcDataItem* item, TSize& size) override;
};

// Paints captions.
class TXcCustomDataItemsTextRenderer : public TXcBaseDataItemsRenderer {
  LEXARO_CLASS(TXcCustomDataItemsTextRenderer)

public:
  using TXcBaseDataItemsRenderer::TXcBaseDataItemsRenderer;
  void DrawItemContent(TCanvas* canvas, const TRect& rect, IXcDataItem* item, TXcProviderDrawState state) override;
  void MeasureItemContent(TCanvas* canvas, IXcDataItem* item, TSize& size) override;
  // The extent of "WyWyWyWyWyWyWyWyWyWy".
  void TypicalSize(TCanvas* canvas, TSize& size) override;

protected:
  // One item drawn or measured by a render object of class R, made for the call.
  template <class R>
  void PaintWithRender(TCanvas* canvas, const TRect& rect, IXcDataItem* item, TXcProviderDrawState state) {
    R render(item, state, canvas);
    render.Rect = rect;
    render.RenderPrepare(false);
    render.RenderDraw();
  }
  template <class R>
  void MeasureWithRender(TCanvas* canvas, IXcDataItem* item, TSize& size) {
    R render(item, 0, canvas);
    render.RenderPrepare(true);
    render.RenderMeasure(size);
  }
};

// A drawing of one item, made for one call.
class TXcDP_ProviderBaseRender {
public:
  TXcDP_ProviderBaseRender(IXcDataItem* item, TXcProviderDrawState state, TCanvas* canvas)
      : Item(item), State(state), Canvas(canvas) {}
  virtual ~TXcDP_ProviderBaseRender() = default;
  virtual void RenderPrepare(bool forMeasure) = 0;
  virtual void RenderDraw() = 0;
  virtual void RenderMeasure(TSize& size) = 0;

  TXcPtr<IXcDataItem> Item;
  TXcProviderDrawState State;
  TCanvas* Canvas;
  TRect Rect;
};

class TXcDP_ProviderTextOnlyRender : public TXcDP_ProviderBaseRender {
public:
  using TXcDP_ProviderBaseRender::TXcDP_ProviderBaseRender;
  // The caption, or a note that the item has none.
  void RenderPrepare(bool forMeasure) override;
  // The text clipped to the rectangle, at its top left.
  void RenderDraw() override;
  void RenderMeasure(TSize& size) override;

  bool NoText = false;
  std::string Text;
};

// The first list that answers I, from the item's own list upward through
// the parent items; none at the top.
template <class I>
TXcPtr<I> FindListInterface(IXcDataItem* item) {
  TXcPtr<IXcDataItem> current(item);
  while (current) {
    TXcPtr<IXcDataItems> owner = current->OwnerItems();
    if (!owner) return nullptr;
    if (TXcPtr<I> found = XcQuery<I>(owner)) return found;
    current = owner->ParentItem();
  }
  return nullptr;
}
// The nearest list painter (FindListInterface).
TXcPtr<IXcDataItemsPainter> FindListPainter(IXcDataItem* item);
