// Objects that stand in a line of text like a large character or float
// beside it: pictures (TImageObj) and host panels (TPanelObj), the
// per-viewer picture cache, and the pictures that stand in for one that is
// deferred or could not be obtained. Part of the document model, which
// html/HtDocument.h includes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "html/HtIDObject.h"
#include "html/HtShared.h"
#include "html/HtStyles.h"
#include "platform/gui/Bitmaps.h"
#include "platform/rtl/Streams.h"

class TSectionList;
class TFontObj;
class TFormControlObj;
class TCellBasic;
class TMapItem;
class ThvPanel;
class TProperties;
class TAttributeList;
class TSection;
class TWinControl;

// A picture wanted by address. The host may hand back a bitmap (which the
// cache then owns) and a colour to be made transparent (-1: none).
using TGetBitmapEvent = std::function<void(TObject* sender, const std::string& src, TBitmap*& bitmap, TColor& color)>;
// A picture wanted by address. The host may hand back a stream of its own
// (it stays the host's), or PendingImageStream() to deliver the picture later
// through InsertDeferredImage.
using TGetImageEvent = std::function<void(TObject* sender, const std::string& src, TMemoryStream*& stream)>;
using TPanelCreateEvent = std::function<void(TObject* sender, const std::string& name, const std::string& type,
                                             const std::string& src, ThvPanel* panel)>;
using TPanelDestroyEvent = std::function<void(TObject* sender, ThvPanel* panel)>;
using TPanelPrintEvent = std::function<void(TObject* sender, ThvPanel* panel, TBitmap* bitmap)>;

// ---- Engine-wide stand-ins (made at first use, 16 x 16) --------------------------------

// A small globe: a picture that is deferred, or any picture while pictures are not shown.
TBitmap* PendingPicture();
// An exclamation mark on a yellow rounded square: a picture that could not be obtained.
TBitmap* FailedPicture();
// White exactly where FailedPicture is white (outside its rounded square).
TBitmap* FailedPictureMask();
// The one empty stream a host answers OnImageRequest with to defer a picture.
TMemoryStream* PendingImageStream();

// ---- The picture cache ---------------------------------------------------------------

class TBitmapItem {
public:
  TBitmapItem(TBitmap* picture, int transparencyKind, TBitmap* mask)
      : TransparencyKind(transparencyKind), Picture(picture), MaskBitmap(mask) {}
  int IdleLoads = 0; // documents loaded since the entry was last taken
  int Users = 0;     // pictures using it now
  int TransparencyKind;
  std::unique_ptr<TBitmap> Picture;
  std::unique_ptr<TBitmap> MaskBitmap;
};

// Entries by key (an address upper-cased and trimmed, PictureKey), sorted.
// An entry with users is never dropped; an idle one goes after CacheLimit
// loads without use.
class TStringBitmapList {
public:
  int CacheLimit = 4;
  int Count() const { return static_cast<int>(FEntries.size()); }
  int IndexOf(const std::string& key) const;
  const std::string& Key(int index) const { return FEntries[static_cast<size_t>(index)].first; }
  TBitmapItem* Item(int index) const { return FEntries[static_cast<size_t>(index)].second.get(); }
  // Adds the entry with one user; an entry already under key is replaced.
  int AddObject(const std::string& key, std::unique_ptr<TBitmapItem> item);
  // One more user of the entry; its picture.
  TBitmap* TakePicture(int index);
  void ReleaseUse(const std::string& key);
  // One more load: idle entries past the limit are freed.
  void AgeEntries();
  void SetLimit(int limit);
  void Clear() { FEntries.clear(); }

private:
  std::vector<std::pair<std::string, std::unique_ptr<TBitmapItem>>> FEntries;
};

// The cache key of an address.
std::string PictureKey(const std::string& address);

// The index of the font run the character at index of s belongs to (runs
// are in order of their start; 0 before the first or when there are none).
int RunIndexAt(const TSection& s, int index);
// That run itself; null when none.
const TFontObj* FontRunAt(const TSection& s, int index);

// ---- Floating objects ------------------------------------------------------------------

class TFloatingObj : public TIDObject {
public:
  int GetTopY() const override { return PaintY; }
  // Sets FlowWidth and FlowHeight for a text of availableWidth; fontRun is
  // the run the object stands in (or null).
  virtual void Measure(TSectionList* document, const TFontObj* fontRun, int availableWidth) {
    (void)document, (void)fontRun, (void)availableWidth;
  }
  int TextPos = 0;
  int FlowHeight = 0, FlowWidth = 0;
  int Align = ABottom;
  int FloatX = 0;
  int SpaceLeft = 0, SpaceRight = 0, SpaceTop = 0, SpaceBottom = 0;
  int GivenWidth = 0; // pixels, or percent when WidthIsPercent
  bool WidthIsPercent = false;
  std::string TitleText, AltText;
  int PaintY = 0, PaintX = 0; // where last painted (document Y)

protected:
  void CopyFloating(const TFloatingObj& source);
  // Align from an ALIGN value; others leave it.
  void ReadAlign(const std::string& value);
};

class TImageObj : public TFloatingObj {
public:
  // An IMG element (or the picture of an image input).
  TImageObj(TSectionList* document, TAttributeList* attributes, int textPos);
  // The background picture of a block, a cell or the body.
  TImageObj(TSectionList* document, const std::string& address);
  // A copy for a print document: shares the pictures, never the cache.
  TImageObj(TSectionList* document, const TImageObj& source);
  ~TImageObj() override;
  TImageObj(const TImageObj&) = delete;
  TImageObj& operator=(const TImageObj&) = delete;

  // CSS alignment, float, margins, width and height; after the attributes.
  void ApplyStyle(TProperties* props);
  void Measure(TSectionList* document, const TFontObj* fontRun, int availableWidth) override;
  // Paints the object whose flow box (spaces excluded) has its top left at
  // window X x and document Y y; printing draws through the printer routines.
  void Paint(HDC dc, int x, int y, int viewTop, const TFontObj* fontRun, bool printing = false);
  // The picture at window (x, y); failures are swallowed.
  void PaintPicture(HDC dc, int x, int y, TBitmap* mask, TBitmap* picture, bool printing = false);
  // The deferred picture under key has arrived (or failed). False when the
  // object was not waiting; relayout tells whether its size may change.
  bool TakeDeferredPicture(const std::string& key, bool failed, bool& relayout);
  // A copy of the picture carrying the engine palette; null for the failed
  // picture. The object owns it.
  TBitmap* GetPrintBitmap();
  // Pictures of this engine are never animated: nothing changes.
  void ChangeHover(int state) { (void)state; }

  std::unique_ptr<TBitmap> PaletteCopy;
  int Hovered = 0;
  bool HoverAnimated = false;
  int PictureHeight = 0; // 0: not given
  int BoxHeight = 0, BoxWidth = 0;
  bool SizeFixed = false;
  std::string Src;
  bool Borderless = false;
  TBitmap* Picture = nullptr;       // from the cache or a stand-in; not owned
  TBitmap* CachedPicture = nullptr; // the cache entry's picture this object uses
  TBitmap* MaskBitmap = nullptr;
  TSectionList* Document;
  int TransparencyKind = 0;
  bool ServerMap = false;
  bool UsesClientMap = false;
  bool LinkFramed = false;
  std::string ClientMapName;
  TFormControlObj* FormControl = nullptr;
  TCellBasic* OwnerCell = nullptr;
  bool Waiting = false;
};

// Where the tiles of a background picture start on one axis of a box
// area pixels long, for a picture size pixels long, and where they end:
// a repeating picture starts at or before 0 and is tiled up to area; one
// that does not repeat is drawn once, at start (end equals start).
void BackgroundTileRange(const TBackgroundPosRec& pos, int area, int size, int& start, int& end);

// Tiles tile (with mask, white where the picture is transparent and the
// tile black, or null) over area as pos places it, drawing only within vis
// (window coordinates both); on paper through the printer routines. Serves
// the boxes' backgrounds and the whole document's.
void PaintBackgroundTiles(HDC dc, TBitmap& tile, TBitmap* mask, const BackgroundPosition& pos, const TRect& area,
                          const TRect& vis, bool printing);

// The background picture of a block or a table cell, tiled over the box's
// padding area. The picture is asked for through the document's picture
// path at the first paint with pictures shown, so a host that defers it
// delivers it like any other; a picture that fails is dropped and the box
// shows its colour only.
class TBackgroundImage {
public:
  TBackgroundImage(TSectionList* document, const std::string& address, const BackgroundPosition& pos);
  // The picture to tile; null while deferred, not shown, or after a failure.
  TBitmap* Picture();
  // Tiles the picture over paddingBox (window coordinates), limited to
  // clip; on paper through the printer routines. Failures leave it out.
  void Paint(HDC dc, const TRect& paddingBox, const TRect& clip, bool printing);
  std::unique_ptr<TImageObj> Image;
  BackgroundPosition Pos;
  bool Dropped = false;
};

// Host panels placed in the text by a PANEL element.
class TPanelObj : public TFloatingObj {
public:
  TPanelObj(TSectionList* document, TAttributeList* attributes, int textPos);
  // A copy for a print document; the panel is the source's.
  TPanelObj(TSectionList* document, const TPanelObj& source);
  ~TPanelObj() override;
  TPanelObj(const TPanelObj&) = delete;
  TPanelObj& operator=(const TPanelObj&) = delete;
  void Measure(TSectionList* document, const TFontObj* fontRun, int availableWidth) override;
  // Prints the panel at (x, y): the host's picture of it, or a framed box
  // with the alternative text.
  void PrintAt(TCanvas& canvas, int x, int y);
  void PrintAt(HDC dc, int x, int y);
  // Moves the host panel to window point (x, y) of its parent and shows it
  // while PanelShown.
  void PlaceAt(int x, int y);

  TSectionList* Document; // null in a print copy
  std::unique_ptr<ThvPanel> Panel;
  ThvPanel* SourcePanel = nullptr;
  TObject* SourceViewer = nullptr;
  TPanelPrintEvent OnPanelPrint;
  double Ratio = 0;
  std::string Name, Type, Source;
  bool ShownByPaint = false;
};

// The pictures of one text section in text order.
class TImageObjList : public TFreeList<TImageObj> {
public:
  // Print copies of every picture of source, for document.
  void CopyFrom(TSectionList* document, const TImageObjList& source);
  TImageObj* FindAt(int textPos) const;
  // -1 when no object stands at textPos.
  int BoxHeightAt(int textPos, int& align) const;
  int BoxWidthAt(int textPos, int& align, int& spaceLeft, int& spaceRight) const;
  // Characters from textPos to the next object at or after it; 9999 when none.
  int DistanceToNext(int textPos) const;
  // The section removed the character at textPos.
  void ShiftAfter(int textPos);
  struct THit {
    TImageObj* Obj = nullptr;
    int IX = 0, IY = 0, TextPos = 0;
    bool ServerMap = false, UsesMap = false;
    TMapItem* MapItem = nullptr;
  };
  // The first picture whose picture area holds document point (x, y).
  bool ImageAtPoint(int x, int y, THit& hit) const;
  bool ObjectAtPoint(int x, int y, TImageObj*& obj, int& ix, int& iy) const;
  // Fills in what the picture hit.Obj says about the point: its text
  // position, its server map and its client map.
  static void CompleteHit(THit& hit);
};
