#include "ui/bibleview/HtmlViewEx.h"

#include <algorithm>

#include "core/text/Utils.h"
#include "platform/gui/Forms.h"
#include "platform/gui/SystemApi.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Exceptions.h"

#include <commdlg.h>

LEXARO_CLASS_IMPL(THtmlViewEx, THtmlView) {}

THtmlViewEx::THtmlViewEx(TComponent* owner) : THtmlView(owner) {}

void THtmlViewEx::PaintDocument(TObject* sender) {
  THtmlView::PaintDocument(sender);
  if (OnHtmlPaint) OnHtmlPaint(sender);
}

bool THtmlViewEx::WordAtPoint(int x, int y, std::wstring& word, int& start, int& end) {
  return THtmlView::WordAtPoint(x, y, start, end, word);
}

void THtmlViewEx::PrintPages(const TChoosePrintPages& choose) {
  try {
    const int count = PrintedPageCount();
    if (count < 1) return;
    int from = 1, to = count;
    if (choose && choose(count, from, to)) Print(from, to);
  } catch (const Exception& e) {
    Utils::InfoBox(e.Message());
  }
}

bool SystemPrintDialog(int pageCount, int& fromPage, int& toPage) {
  PRINTDLGW pd{};
  pd.lStructSize = sizeof(pd);
  pd.hwndOwner = Screen->ActiveForm() && Screen->ActiveForm()->HandleAllocated() ? Screen->ActiveForm()->Handle()
                                                                                  : nullptr;
  pd.Flags = PD_PAGENUMS | PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE | PD_NOSELECTION;
  pd.nMinPage = 1;
  pd.nMaxPage = static_cast<WORD>(std::clamp(pageCount, 1, 0xFFFF));
  pd.nFromPage = 1;
  pd.nToPage = pd.nMaxPage;
  pd.nCopies = 1;
  const auto print = ComDlg32Api().PrintDlgW;
  if (!print) return false;
  BOOL chosen = FALSE;
  {
    TModalDisabledForms disabled(nullptr, pd.hwndOwner);
    chosen = print(&pd);
  }
  if (!chosen) return false;
  if (pd.hDC) DeleteDC(pd.hDC);
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  if (pd.Flags & PD_PAGENUMS) {
    fromPage = pd.nFromPage;
    toPage = pd.nToPage;
  } else {
    fromPage = 1;
    toPage = pageCount;
  }
  return true;
}

// ---- TMarkerPanel ---------------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TMarkerPanel, TCustomControl) {}

TMarkerPanel::TMarkerPanel(TComponent* owner, uint8_t kind) : TCustomControl(owner), FKind(kind) {
  SetControlStyle(ControlStyle() | csOpaque);
  if (kind <= 1) SetBounds(0, 0, MarkerBracketWidth, 20);
  else SetBounds(0, 0, 20, 1);
}

// A child window made later lies under the ones made before it: the marker
// goes above the viewer's paint panel, which would cover it.
void TMarkerPanel::CreateWnd() {
  TCustomControl::CreateWnd();
  if (HandleAllocated())
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void TMarkerPanel::SetFillColor(TColor color) {
  if (FFillColor == color) return;
  FFillColor = color;
  Invalidate();
}

void TMarkerPanel::Paint() {
  TCanvas* c = Canvas();
  const int w = Width(), h = Height();
  c->Pen()->SetColor(clActiveCaption);
  switch (FKind) {
  case 0:
  case 1:
    c->Brush()->SetColor(FFillColor);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(TRect(0, 0, w, h));
    // Only the rounded half of a rectangle twice as wide shows.
    if (FKind == 0) c->RoundRect(0, 0, 2 * w, h, 8, 8);
    else c->RoundRect(w - 1, 0, 1 - w, h, 8, 8);
    break;
  case 2:
    c->MoveTo(0, 0);
    c->LineTo(w, 0);
    break;
  default:
    c->MoveTo(0, h - 1);
    c->LineTo(w, h - 1);
    break;
  }
}

void TMarkerPanel::HandleMessage(TMessage& msg) {
  // The text under a marker is the viewer's: nothing is erased.
  if (msg.Msg == WM_ERASEBKGND) {
    msg.Result = 1;
    return;
  }
  // A marker only shows where the verse is: a press on one of its lines is
  // a press on the text beneath (a right press there opened no text menu,
  // a left one placed no caret).
  if (msg.Msg == WM_NCHITTEST) {
    msg.Result = HTTRANSPARENT;
    return;
  }
  TCustomControl::HandleMessage(msg);
}

TVerseMarkerPlaces PlaceVerseMarkers(int rowY, int nextY, int scrollY, int width) {
  // The frame starts two pixels above the row's first line and ends two
  // pixels above the next row's.
  const int top = rowY - 2;
  const int bottom = nextY - 2;
  TVerseMarkerPlaces p;
  p.Left = TRect(0, top - scrollY, MarkerBracketWidth, bottom - scrollY);
  p.Right = TRect(width - MarkerBracketWidth, top - scrollY, width, bottom - scrollY);
  p.Top = TRect(0, top - scrollY, width, top - scrollY + 1);
  p.Bottom = TRect(0, bottom - scrollY - 1, width, bottom - scrollY);
  return p;
}

THtmlViewEx::TChoosePrintPages THtmlViewEx::ChoosePrintPages = SystemPrintDialog;
