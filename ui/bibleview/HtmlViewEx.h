// The HTML viewer every pane of the reader uses: the engine's viewer with an
// event after each paint of the document, so that a host can lay its own
// marks over the text; and the marker panels with which a Bible view frames
// its current verse.
#pragma once

#include <functional>
#include <string>

#include "html/HtView.h"
#include "platform/gui/Controls.h"

class THtmlViewEx : public THtmlView {
  LEXARO_CLASS(THtmlViewEx)

public:
  explicit THtmlViewEx(TComponent* owner);

  // The inherited paint, then OnHtmlPaint with the surface that was painted.
  void PaintDocument(TObject* sender) override;
  // The word under panel point (x, y) with its display start and end.
  bool WordAtPoint(int x, int y, std::wstring& word, int& start, int& end);
  using THtmlView::WordAtPoint;

  // Prints the pages choose picks out of the document's printed pages (none
  // when it returns false); without a printer, or when printing fails, the
  // user is told so.
  using TChoosePrintPages = std::function<bool(int pageCount, int& fromPage, int& toPage)>;
  void PrintPages(const TChoosePrintPages& choose);
  // The same with the panes' print dialog.
  void PrintPages() { PrintPages(ChoosePrintPages); }
  // The dialog in which the panes' pages to print are chosen (the system's
  // print dialog unless a test puts another in its place).
  static TChoosePrintPages ChoosePrintPages;

  TNotifyEvent OnHtmlPaint;
};

// The system's print dialog for pages 1..pageCount; false when cancelled.
bool SystemPrintDialog(int pageCount, int& fromPage, int& toPage);

// One side of the current-verse frame, a child of the viewer: 0 the left
// bracket, 1 the right bracket, 2 a line along its top, 3 a line along its
// bottom. It leaves its background unerased, and the mouse goes through it
// to the text.
class TMarkerPanel : public TCustomControl {
  LEXARO_CLASS(TMarkerPanel)

public:
  TMarkerPanel(TComponent* owner, uint8_t kind);
  uint8_t Kind() const { return FKind; }
  // The colour the brackets fill their corners with (the viewer's background).
  void SetFillColor(TColor color);

protected:
  void CreateWnd() override;
  void Paint() override;
  void HandleMessage(TMessage& msg) override;

private:
  uint8_t FKind;
  TColor FFillColor = clWindow;
};

// Where the four markers go for a verse row whose top is rowY and whose
// next row starts at nextY (document co-ordinates), with the document
// scrolled by scrollY on a surface width pixels wide.
struct TVerseMarkerPlaces {
  TRect Left, Right, Top, Bottom;
};
constexpr int MarkerBracketWidth = 5;
TVerseMarkerPlaces PlaceVerseMarkers(int rowY, int nextY, int scrollY, int width);
