// The font combo box: a drop-down list of the installed font names, drawn by
// the control itself with a glyph per font kind, each name optionally in its
// own face or with a sample, and optionally a recently-used part on top.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/XcComboBox.h"
#include "platform/gui/Bitmaps.h"

enum TFontDialogDevice { fdScreen, fdPrinter, fdBoth };

using TXcFontComboOptions = uint16_t;
constexpr TXcFontComboOptions foAnsiOnly = 0x0001;
constexpr TXcFontComboOptions foTrueTypeOnly = 0x0002;
constexpr TXcFontComboOptions foFixedPitchOnly = 0x0004;
constexpr TXcFontComboOptions foNoOEMFonts = 0x0008;
constexpr TXcFontComboOptions foOEMFontsOnly = 0x0010;
constexpr TXcFontComboOptions foScalableOnly = 0x0020;
constexpr TXcFontComboOptions foWysiWyg = 0x0040;
constexpr TXcFontComboOptions foDisableVerify = 0x0080;
constexpr TXcFontComboOptions foPreviewFont = 0x0100;
constexpr TXcFontComboOptions foMRU = 0x0200;

// Whether an enumerated font passes every filter option in options.
bool XcFontPassesOptions(BYTE charSet, BYTE pitchAndFamily, DWORD fontType, TXcFontComboOptions options);

// The printer whose fonts fdPrinter and fdBoth list: a device context, or
// null (or an exception) when there is none. Tests replace it; null restores
// the current printer's.
using TXcPrinterDCSource = std::function<HDC()>;
void SetXcFontComboPrinterDC(TXcPrinterDCSource source);

using TXcDrawPreviewEvent = std::function<void(TObject* sender, const std::string& fontName,
                                               std::string& previewText, int textWidth, bool& drawPreview)>;

class TXcFontComboBox : public TXcCustomComboBox {
  LEXARO_CLASS(TXcFontComboBox)

public:
  explicit TXcFontComboBox(TComponent* owner);
  ~TXcFontComboBox() override;

  std::string FontName() const { return Text(); }
  void SetFontName(const std::string& name);
  TXcFontComboOptions Options() const { return FOptions; }
  void SetOptions(TXcFontComboOptions v);
  TFontDialogDevice Device() const { return FDevice; }
  void SetDevice(TFontDialogDevice v);
  bool UseImages() const { return FUseImages; }
  void SetUseImages(bool v);
  TColor HiliteColor() const { return FHiliteColor; }
  void SetHiliteColor(TColor v) { FHiliteColor = v; }
  TColor HiliteText() const { return FHiliteText; }
  void SetHiliteText(TColor v) { FHiliteText = v; }
  // Keeps the selected name; the recently-used part stays unsorted.
  void SetSorted(bool v);
  int MaxMRUCount() const { return FMaxMRUCount; }
  void SetMaxMRUCount(int v);
  int MRUCount() const { return FMRUCount; }
  int DroppedDownWidth();
  void SetDroppedDownWidth(int v);
  // Adds the current choice to the recently-used part; the entry to select.
  int AddToMRU();
  // Placed on a parent, the control selects its own font's name.
  void SetParent(TWinControl* parent) override;
  // Fills the list again, keeping the selected name.
  void Reset();

  TXcDrawPreviewEvent OnDrawPreviewEvent;

  // The glyphs by name ("TTF_FONT", "FIX_FONT", "PRN_FONT").
  TBitmap* Glyph(const char* name) const;

protected:
  virtual void ReloadFontList();
  virtual void DecidePreview(const std::string& fontName, std::string& previewText, int textWidth,
                             bool& drawPreview);

  void Loaded() override;
  void CreateWnd() override;
  void OwnFontChanged() override;
  void HandleMessage(TMessage& msg) override;
  void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override;
  void CloseUp() override;

private:
  void SetEntryHeight();
  void SetMRUMode(bool on);
  void AddFonts(HDC dc);

  std::unique_ptr<TBitmap> FTrueTypeGlyph, FFixedGlyph, FPrinterGlyph;
  TFontDialogDevice FDevice = fdScreen;
  TColor FHiliteColor = clHighlight;
  TColor FHiliteText = clHighlightText;
  bool FUseImages = true;
  TXcFontComboOptions FOptions = 0;
  int FMRUCount = 0;
  bool FMouseReleased = false;
  bool FMRUMode = false;
  int FMaxMRUCount = 0;
};
