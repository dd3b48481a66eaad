// Themed command items and their viewers: per-item font settings, a caption
// and image layout, minimum sizes, stretching and custom image drawing, with
// all measuring and painting asked of the current theme through an item
// record. Also the routines that paint a caption or image in a given state
// for controls that are not items.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commandbars/CbItem.h"
#include "themes/CbxTheme.h"

class TCbxItemViewer;

enum TTriState : uint8_t { tsDefault, tsTrue, tsFalse };
enum TCbxItemLayout : uint8_t { cbxlAuto, cbxlGlyphLeft, cbxlGlyphTop };

// (Item, Viewer, Font, StateFlags)
using TAdjustFontEvent = std::function<void(TCbCustomItem* item, TCbItemViewer* viewer, TFont* font, uint32_t stateFlags)>;
// (Item, Viewer, Canvas, ImageRect, ImageOffset, StateFlags)
using TDrawImageEvent = std::function<void(TCbCustomItem* item, TCbItemViewer* viewer, TCanvas* canvas,
                                           const TRect& imageRect, TPoint imageOffset, uint32_t stateFlags)>;

// Changes an item makes to the font it is drawn with; each value left at its
// default keeps what the view's font has.
class TFontSettings : public TPersistent {
  LEXARO_CLASS(TFontSettings)
public:
  TFontSettings() = default;

  TTriState Bold() const { return FBold; }
  void SetBold(TTriState v) { Store(FBold, v); }
  TTriState Italic() const { return FItalic; }
  void SetItalic(TTriState v) { Store(FItalic, v); }
  TTriState Underline() const { return FUnderline; }
  void SetUnderline(TTriState v) { Store(FUnderline, v); }
  TTriState StrikeOut() const { return FStrikeOut; }
  void SetStrikeOut(TTriState v) { Store(FStrikeOut, v); }
  // Percent of the base font's size.
  int Size() const { return FSize; }
  void SetSize(int v) { Store(FSize, v); }
  // clNone keeps the colour.
  TColor Color() const { return FColor; }
  void SetColor(TColor v) { Store(FColor, v); }
  // Empty keeps the name.
  const std::string& Name() const { return FName; }
  void SetName(const std::string& v) { Store(FName, v); }

  void ApplyTo(TFont* font) const;
  void ApplyToLogFont(LOGFONTW& logFont, TColor& color) const;
  // A new font (the caller frees it) from fontHandle with the settings applied.
  HFONT CreateTransformedFont(HFONT fontHandle, TColor& color) const;
  // Source must be a TFontSettings; the notification fires once when anything changed.
  void Assign(const TPersistent& source) override;

  // Called after any change.
  std::function<void()> OnChange;

private:
  template <class T>
  void Store(T& field, const T& v) {
    if (field == v) return;
    field = v;
    if (OnChange) OnChange();
  }
  TTriState FBold = tsDefault, FItalic = tsDefault, FUnderline = tsDefault, FStrikeOut = tsDefault;
  int FSize = 100;
  TColor FColor = clNone;
  std::string FName;
};

class TCbxCustomItem : public TCbCustomItem {
  LEXARO_CLASS(TCbxCustomItem)
public:
  explicit TCbxCustomItem(TComponent* owner);
  ~TCbxCustomItem() override;

  TFontSettings* FontSettings() const { return FFontSettings.get(); }
  // Copies value into the item's own settings (nil raises the assignment error).
  void SetFontSettings(const TFontSettings* value);
  TCbxItemLayout Layout() const { return FLayout; }
  void SetLayout(TCbxItemLayout v);
  int MinHeight() const { return FMinHeight; }
  void SetMinHeight(int v);
  int MinWidth() const { return FMinWidth; }
  void SetMinWidth(int v);
  bool Stretch() const { return (ItemStyle() & tsStretch) != 0; }
  void SetStretch(bool v);
  bool AlwaysSelectFirst() const { return FAlwaysSelectFirst; }
  void SetAlwaysSelectFirst(bool v) { FAlwaysSelectFirst = v; }
  // The pop-up is a tool box (view type 0x2004).
  bool ToolBoxPopup() const { return FToolBoxPopup; }
  void SetToolBoxPopup(bool v) { FToolBoxPopup = v; }

  TAdjustFontEvent OnAdjustFont;
  TDrawImageEvent OnDrawImage;

  // Repaints the item's viewers without a new layout.
  void RedrawItem() { Change(false); }

  TCbItemViewer* CreateViewer(TCbView* view, int groupLevel) override;
  TCbPopupWindow* CreatePopup(TCbView* parentView, TCbItemViewer* parentViewer, bool positionAsSubmenu,
                              bool selectFirstItem, bool customizing, TPoint popupPoint, uint8_t alignment) override;
  // Themed pop-ups, placed joined to the item when the theme asks for it.
  TCbPopupWindow* NewPopupWindow(TCbView* parentView, bool customizing) override;
  void GetPopupPosition(TCbView* parentView, TCbPopupWindow* popupWindow, TCbPopupPlacement& placement) override;

private:
  std::unique_ptr<TFontSettings> FFontSettings;
  TCbxItemLayout FLayout = cbxlAuto;
  int FMinHeight = 0;
  int FMinWidth = 0;
  bool FAlwaysSelectFirst = false;
  bool FToolBoxPopup = false;
};

class TCbxItem : public TCbxCustomItem {
  LEXARO_CLASS(TCbxItem)
public:
  explicit TCbxItem(TComponent* owner) : TCbxCustomItem(owner) {}
};

class TCbxSubmenuItem : public TCbxCustomItem {
  LEXARO_CLASS(TCbxSubmenuItem)
public:
  explicit TCbxSubmenuItem(TComponent* owner);
  // A split button: the button part runs the item, the arrow opens the submenu.
  bool DropdownCombo() const { return (ItemStyle() & tsSplitButton) != 0; }
  void SetDropdownCombo(bool v);
};

class TCbxSeparatorItem : public TCbSeparatorItem {
  LEXARO_CLASS(TCbxSeparatorItem)
public:
  explicit TCbxSeparatorItem(TComponent* owner) : TCbSeparatorItem(owner) {}
  // -1: the theme's size; below -1 is stored as -1.
  int Size() const { return FSize; }
  void SetSize(int v);
  TCbItemViewer* CreateViewer(TCbView* view, int groupLevel) override;

private:
  int FSize = -1;
};

// An item whose check mark mirrors a control's visibility and whose click
// shows or hides the control.
class TCbxVisibilityToggleItem : public TCbxCustomItem {
  LEXARO_CLASS(TCbxVisibilityToggleItem)
public:
  explicit TCbxVisibilityToggleItem(TComponent* owner) : TCbxCustomItem(owner) {}
  ~TCbxVisibilityToggleItem() override;
  TControl* Control() const { return FControl; }
  void SetControl(TControl* v);
  void Click() override;
  void InitiateAction() override;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void UpdateState();
  TControl* FControl = nullptr;
};

// A viewer's canvas, kept between paints so that its font is made once and
// not on every paint: attached to a context with the font wanted, which it
// takes only when the description differs from the one it has.
class TCbxKeptCanvas {
public:
  TCanvas& Attach(HDC dc, const TFont& font);

private:
  std::unique_ptr<TCanvas> FCanvas;
};

class TCbxItemViewer : public TCbItemViewer {
public:
  TCbxItemViewer(TCbView* view, TCbCustomItem* item, int groupLevel) : TCbItemViewer(view, item, groupLevel) {}
  LEXARO_CLASS_NAME(TCbxItemViewer)

  void CalcSize(HDC dc, int& width, int& height) override;
  bool IsToolbarSize() const override;
  bool IsToolbarStyle() const override;
  bool IsPtInButtonPart(int x, int y) const override;
  void MouseUp(int x, int y, bool mouseWasDownOnMenu) override;
  void Paint(HDC dc, TRect r, bool selected, bool pushed, bool disabledShadow) override;

  // A drop-down grid button for a tool-box submenu.
  long GetAccRole() const override;
  // Lets a descendant move the caption or paint it itself.
  virtual void DoPaintCaption(TCanvas& canvas, const TRect& clientAreaRect, TRect& captionRect, bool isTextRotated,
                              bool& paintDefault) {}
  // 1 in toolbar style, 2 otherwise.
  virtual int GetStyleKind() const { return IsToolbarStyle() ? 1 : 2; }
  virtual void DrawItemImage(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo);
  virtual void DoAdjustFont(TFont* font, uint32_t stateFlags);
  virtual bool IsImageShown() const;

  // The item record the theme is asked with, as painting fills it.
  TCbxItemInfo BuildItemInfo(bool selected, bool pushed) const;

protected:
  // The image list's size, 0 x 0 without one.
  TPoint GetImageSize() const;
  uint32_t GetTextFlags() const;
  void GetTextSize(TCanvas& canvas, const std::wstring& text, uint32_t textFlags, bool rotated, uint32_t stateFlags,
                   TPoint& size);
  // The viewer's canvas on dc, its font the view's adjusted for stateFlags
  // (kept from the last paint when that font is the same).
  TCanvas& PrepareCanvas(HDC dc, uint32_t stateFlags, TColor color = clNone);
  // The view's font (the context's own when the view has none) with the
  // item's adjustments, as a description only; color (unless clNone) is the
  // colour before the adjustments.
  void AdjustedFont(TFont& font, HDC dc, uint32_t stateFlags, TColor color = clNone);

  // A glyph-left image takes one extra pixel of width.
  bool FWideGlyphs = true;

private:
  struct TPaintState;
  void BuildPaintState(TPaintState& s, bool selected, bool pushed) const;
  // The view's type: asked once per paint or measurement (the question is a
  // window message), else every time.
  int ViewType() const;
  TCbxKeptCanvas FCanvas;
  mutable int FViewTypeCache = -1;
  friend class TViewTypeScope;
};

// Whether two fonts describe the same system font (the colour aside).
bool SameFontDescription(const TFont& a, const TFont& b);
// The font a view draws with as a description: the view's own, else the
// font selected in dc.
void ViewFont(TFont& font, TCbView* view, HDC dc);
// Selects a canvas's kept font into its context until the end of the scope.
class TCanvasDetach {
public:
  explicit TCanvasDetach(TCanvas& canvas) : FCanvas(canvas) {}
  ~TCanvasDetach() { FCanvas.SetHandle(nullptr); }
  TCanvasDetach(const TCanvasDetach&) = delete;
  TCanvasDetach& operator=(const TCanvasDetach&) = delete;

private:
  TCanvas& FCanvas;
};

class TCbxSeparatorItemViewer : public TCbSeparatorItemViewer {
public:
  using TCbSeparatorItemViewer::TCbSeparatorItemViewer;
  LEXARO_CLASS_NAME(TCbxSeparatorItemViewer)
  void CalcSize(HDC dc, int& width, int& height) override;
  bool IsToolbarSize() const override;
  bool IsToolbarStyle() const override;
  void Paint(HDC dc, TRect r, bool selected, bool pushed, bool disabledShadow) override;
};

// ---- State painting for controls that are not items ------------------------------
// StateWord: 0x1 disabled, 0x2 hot, 0x4 pushed, 0x8 checked; bits 8..11 the
// view kind: 0 toolbar, 1 dockable panel, 2 status bar.
TColor GetStateFontColor(uint32_t stateWord);
void DrawStateCaption(TCanvas& canvas, const TRect& r, const std::string& text, uint32_t format, uint32_t stateWord);
void DrawStateCaption(TCanvas& canvas, const TRect& r, const std::wstring& text, uint32_t format, uint32_t stateWord);
void DrawStateImage(TCanvas& canvas, const TRect& r, TCustomImageList* imageList, int imageIndex, uint32_t stateWord);
// The record a state word stands for.
TCbxItemInfo StateItemInfo(uint32_t stateWord);
uint32_t GetStateFlags(const TCbxItemInfo& itemInfo);

// Viewer lists of list items: made on first use, freed when empty.
void AddViewerToList(std::unique_ptr<std::vector<TCbItemViewer*>>& list, TCbItemViewer* viewer);
void RemoveViewerFromList(std::unique_ptr<std::vector<TCbItemViewer*>>& list, TCbItemViewer* viewer);

// Whether view is a tool-box pop-up (view type 0x2004), whose items take
// the toolbar's style and size.
bool InToolBoxPopup(TCbView* view);

// The width of the image column of the menu viewer lies in.
int GetImageColumnWidth(const TCbItemViewer* viewer);
