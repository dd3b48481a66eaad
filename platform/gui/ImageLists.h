// Image lists: equally sized images (toolbar and menu glyphs, tree icons)
// kept in one system image list of 32-bit colour with a mask, drawn normally
// or in the disabled look, with change links that tell every user of a list
// when its images change.
#pragma once

#include "platform/gui/Win.h"


#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Component.h"
#include "platform/gui/Graphics.h"

class TCustomImageList;

// How Draw paints an image: blended a quarter (dsFocus) or half (dsSelected)
// with BlendColor, on BkColor (dsNormal), or with its transparent pixels
// left alone (dsTransparent); itMask draws the image's mask instead.
enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TImageType { itImage, itMask };
extern const TEnumInfo TDrawingStyleInfo;
extern const TEnumInfo TImageTypeInfo;

// A user's registration with an image list: OnChange fires (sender: the
// list) whenever the list changes. Freeing the link unregisters it; a freed
// list leaves its links without Sender.
class TChangeLink : public TObject {
public:
  TChangeLink() = default;
  ~TChangeLink() override;
  TChangeLink(const TChangeLink&) = delete;
  TChangeLink& operator=(const TChangeLink&) = delete;
  LEXARO_CLASS_NAME(TChangeLink)

  TCustomImageList* Sender() const { return FSender; }
  // Registers with value (unregistering from the former list); null: none.
  void SetSender(TCustomImageList* value);
  virtual void Change();

  TNotifyEvent OnChange;

private:
  friend class TCustomImageList;
  TCustomImageList* FSender = nullptr;
};

class TCustomImageList : public TComponent {
  LEXARO_CLASS(TCustomImageList)

public:
  // 16 x 16 images.
  explicit TCustomImageList(TComponent* owner);
  TCustomImageList(TComponent* owner, int width, int height);
  ~TCustomImageList() override; // its links lose their Sender

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // A new size empties the list (and tells the links). Sizes from 1 to 256;
  // others raise EInvalidOperation.
  void SetWidth(int value);
  void SetHeight(int value);
  void SetSize(int width, int height);
  int Count() const;
  // The system image list, owned by this object.
  HIMAGELIST Handle() const { return FHandle; }

  // Adds the images image holds side by side, cut at the list's width (a
  // rest narrower than Width is dropped); mask (optional, same size) is black
  // where the image shows and white where it is transparent. Returns the
  // index of the first image added. The bitmaps are not changed. An empty
  // image or one narrower than Width raises EInvalidOperation.
  int Add(TBitmap& image, TBitmap* mask = nullptr);
  // The same, with the pixels of maskColor transparent.
  int AddMasked(TBitmap& image, TColor maskColor);
  int AddIcon(TIcon& icon);
  // EListError for an index out of range.
  void Delete(int index);
  void Clear();
  // Puts images at index (0..Count) and moves the later ones up; the
  // bitmaps as for Add. EListError for an index out of range.
  void Insert(int index, TBitmap& image, TBitmap* mask = nullptr);
  void InsertMasked(int index, TBitmap& image, TColor maskColor);
  void InsertIcon(int index, TIcon& icon);
  // Replaces image index by the first image of image.
  void Replace(int index, TBitmap& image, TBitmap* mask = nullptr);
  void ReplaceMasked(int index, TBitmap& image, TColor maskColor);
  void ReplaceIcon(int index, TIcon& icon);
  // Replaces the images by the strip in the bitmap resource name of module,
  // cut into images width pixels wide (0: the list's width; -1: square, as
  // wide as the strip is high) and as high as the strip; pixels of
  // maskColor are transparent (clDefault: the colour of the top left
  // pixel). With mapColors the strip's white, silver, grey and black become
  // the window, button face, button shadow and button text colours first.
  // EResNotFound when there is no such resource; the list is then unchanged.
  void LoadStripFromResource(HINSTANCE module, const std::string& name, int width, TColor maskColor,
                             bool mapColors = false);
  // The same with a strip at hand (which is not changed).
  void LoadStrip(TBitmap& strip, int width, TColor maskColor, bool mapColors = false);

  // Image imageIndex becomes overlay number overlay (0..14), which
  // DrawOverlay and the controls' overlay indexes draw over another image;
  // false for a number or image out of range.
  bool Overlay(int imageIndex, int overlay);
  // What Draw uses unless told otherwise (see TDrawingStyle).
  TColor BkColor() const;
  void SetBkColor(TColor v);
  TColor BlendColor() const { return FBlendColor; }
  void SetBlendColor(TColor v);
  TDrawingStyle DrawingStyle() const { return FDrawingStyle; }
  void SetDrawingStyle(TDrawingStyle v);
  TImageType ImageType() const { return FImageType; }
  void SetImageType(TImageType v);

  // Draws image index at (x, y). Disabled: the classic look, the image's
  // shape (where it shows and is not white) in clBtnShadow over that shape
  // in clBtnHighlight one pixel lower right. An index out of range draws
  // nothing (painting never fails).
  void Draw(TCanvas& canvas, int x, int y, int index, bool enabled = true);
  void Draw(TCanvas& canvas, int x, int y, int index, TDrawingStyle style, TImageType type, bool enabled = true);
  // Draws image index as the system's list does with these drawing flags
  // (ILD_...), its background colour and no blend colour; plain draws come
  // from copies kept as for Draw. An index out of range draws nothing.
  void DrawFlags(HDC dc, int x, int y, int index, UINT flags);
  // Image index with overlay number overlay drawn over it.
  void DrawOverlay(TCanvas& canvas, int x, int y, int index, int overlay, bool enabled = true);
  // A copy of image index as an icon; EListError for an index out of range.
  void GetIcon(int index, TIcon& icon) const;

  void RegisterChanges(TChangeLink* link);
  void UnRegisterChanges(TChangeLink* link);
  // Between BeginUpdate and EndUpdate changes are told once, at the end.
  void BeginUpdate();
  void EndUpdate();
  // Tells OnChange and every link.
  virtual void Change();

  TNotifyEvent OnChange;

private:
  void CreateList();
  void CheckIndex(int index) const;

  int FWidth = 16;
  int FHeight = 16;
  HIMAGELIST FHandle = nullptr;
  std::vector<TChangeLink*> FLinks;
  int FUpdateCount = 0;
  bool FChanged = false;
  TColor FBlendColor = clNone;
  TDrawingStyle FDrawingStyle = dsNormal;
  TImageType FImageType = itImage;
  // Images already drawn once, kept as plain bitmaps (see ImageLists.cpp).
  struct TDrawCache;
  std::vector<std::unique_ptr<TDrawCache>> FDrawCaches;
  TDrawCache& CacheFor(UINT style);
  bool DrawCached(HDC dc, int x, int y, int index, UINT style);
  void DrawWith(TCanvas& canvas, int x, int y, int index, UINT style, TDrawingStyle drawing, TImageType type,
                bool enabled);
  void MoveImages(int first, int index, const std::function<void(int slot, int image)>& put);
  // Adds (add gives the first new index) and moves the new images to index.
  void InsertWith(int index, const std::function<int()>& add, const std::function<void(int slot, int image)>& put);
};

// The image list the program creates; Width and Height are published.
class TImageList : public TCustomImageList {
  LEXARO_CLASS(TImageList)

public:
  explicit TImageList(TComponent* owner) : TCustomImageList(owner) {}
  TImageList(TComponent* owner, int width, int height) : TCustomImageList(owner, width, height) {}
};
