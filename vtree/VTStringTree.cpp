// The string tree: cell text asked of the owner, measured and cached for the
// main column, painted with an ellipsis when it does not fit; and the default
// in-place editor.
#include "vtree/VTStringTree.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/ScreenFonts.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "vtree/VTGlobals.h"

// ---- options ------------------------------------------------------------------

void TCustomStringTreeOptions::SetStringOptions(TVTStringOptions value) {
  if (value == FStringOptions)
    return;
  // The XOR leaves just the bits that differ: going from 0b011 to 0b110 gives 0b101. The repaint
  // depends on toShowStaticText being among them, so switching another string option causes none
  // here.
  TVTStringOptions changed = TVTStringOptions(value ^ FStringOptions);
  FStringOptions = value;
  TBaseVTree* tree = Owner();
  if ((changed & toShowStaticText) && tree && !tree->IsLoadingTree() && tree->HandleAllocated())
    tree->Invalidate();
}

void TCustomStringTreeOptions::AssignTo(TPersistent& dest) const {
  // Going through the setter lets the target's own tree repaint if static text is switched. A
  // target without string options still gets the base part.
  if (auto* d = dynamic_cast<TCustomStringTreeOptions*>(&dest))
    d->SetStringOptions(FStringOptions);
  TCustomVTreeOptions::AssignTo(dest);
}

// ---- the tree -------------------------------------------------------------------

namespace {

// Gives the canvas the font, keeping the canvas's system font when only the
// colour differs: a paint sets the font for every cell, and a new system
// font each time would cost more than the text itself.
void UseFont(TCanvas* canvas, const TFont& font) {
  TFont& f = *canvas->Font();
  if (f.Name() == font.Name() && f.Height() == font.Height() && f.Style() == font.Style() &&
      f.Charset() == font.Charset() && f.Pitch() == font.Pitch() && f.Orientation() == font.Orientation())
    f.SetColor(font.Color());
  else
    f.Assign(font);
}

} // namespace

// Its property table is with the tree's form storage (VTFormStorage.cpp).
LEXARO_CLASS_IMPL(TVStringTree, TCustomVStringTree) {}

TCustomVStringTree::TCustomVStringTree(TComponent* owner) : TBaseVTree(owner) {
  // StringTreeOptions() casts without a check, so the object installed here must stay a
  // TCustomStringTreeOptions or a descendant.
  SetTreeOptionsObject(std::make_unique<TCustomStringTreeOptions>(this));
  // These four bytes in every node hold the main column's width as an int32_t. Zero means not
  // measured yet.
  FTextWidthOffset = ReserveInternalData(4);
}

TCustomVStringTree::~TCustomVStringTree() { ReleaseTransfers(); }

TCustomStringTreeOptions* TCustomVStringTree::StringTreeOptions() const {
  return static_cast<TCustomStringTreeOptions*>(TreeOptions());
}

void TCustomVStringTree::SetDefaultText(const std::wstring& value) {
  if (value == FDefaultText)
    return;
  FDefaultText = value;
  if (!IsLoadingTree() && HandleAllocated())
    Invalidate();
}

// Zero is returned for a null node and the root as well as for a node not yet measured, so callers
// must not read it as a real width.
int TCustomVStringTree::CachedTextWidth(PVNode node) const {
  if (!node || node == RootNode())
    return 0;
  int32_t w;
  // The value sits at a byte offset in raw node memory; memcpy reads it without assuming alignment
  // or an int object there.
  std::memcpy(&w, reinterpret_cast<const char*>(node) + FTextWidthOffset, 4);
  return w;
}

void TCustomVStringTree::SetCachedTextWidth(PVNode node, int width) {
  if (!node || node == RootNode())
    return;
  int32_t w = width;
  std::memcpy(reinterpret_cast<char*>(node) + FTextWidthOffset, &w, 4);
}

void TCustomVStringTree::ForgetAllWidths() {
  // Zero marks a width as unmeasured, so NodeContentWidth asks for the text and measures again the
  // next time the node needs it.
  for (PVNode n = GetFirstNodeNoInit(); n; n = GetNextNodeNoInit(n))
    SetCachedTextWidth(n, 0);
}

std::wstring TCustomVStringTree::FetchCellText(PVNode node, TColumnIndex column) {
  if (!node || node == RootNode())
    return {};
  // The node is initialized before the owner is asked, so a text handler does not meet a node
  // whose data has not been set up.
  if (!node->Has(nsInitialized))
    InitializeNode(node);
  // The default text is only a starting value. The handler receives it by reference and may leave
  // it alone, and without a handler it is the cell's text.
  std::wstring text = FDefaultText;
  RequestCellText(node, column, ttNormal, text);
  return text;
}

void TCustomVStringTree::RequestCellText(PVNode node, TColumnIndex column, TVSTTextType type, std::wstring& text) {
  if (OnGetText)
    OnGetText(this, node, column, type, text);
}

void TCustomVStringTree::ApplyNewCellText(PVNode node, TColumnIndex column, const std::wstring& text) {
  // The tree keeps no copy of the text. The handler has to store it first; the row is then
  // invalidated, its cached width dropped, and the next fetch asks the owner again.
  NotifyNewText(node, column, text);
  InvalidateNodeRow(node);
}

void TCustomVStringTree::NotifyNewText(PVNode node, TColumnIndex column, const std::wstring& text) {
  if (OnNewText)
    OnNewText(this, node, column, text);
}

void TCustomVStringTree::NotifyPaintText(PVNode node, TCanvas* canvas, TColumnIndex column, TVSTTextType type) {
  if (OnPaintText)
    OnPaintText(this, canvas, node, column, type);
}

std::wstring TCustomVStringTree::ShortenCellText(TCanvas* canvas, PVNode node, TColumnIndex column,
                                                 const std::wstring& s, int width, bool rightToLeft, int dotsWidth) {
  bool done = false;
  std::wstring result;
  // The handler's string counts only if it also sets done. Otherwise whatever it wrote is replaced
  // by the standard ellipsis.
  if (OnShortenString)
    OnShortenString(this, canvas, node, column, s, width, rightToLeft, result, done);
  if (!done)
    result = ShortenWithEllipsis(canvas->Handle(), s, width, rightToLeft, dotsWidth);
  return result;
}

int TCustomVStringTree::MeasureCellTextWidth(TCanvas* canvas, PVNode node, TColumnIndex column,
                                             const std::wstring& text) {
  // Both margins are part of every result, even for empty text: with a margin of 4 an empty cell
  // measures 8 and a 50 pixel text 58. Since a margin above zero keeps the result nonzero, it can
  // be told from the cache's "unmeasured".
  int result = 2 * TextMargin();
  if (text.empty())
    return result;
  UseFont(canvas, *Font());
  // The paint handler runs before measuring because it may change the font, and the width must
  // match what will be painted.
  NotifyPaintText(node, canvas, column, ttNormal);
  SIZE s{};
  GetTextExtentPoint32W(canvas->Handle(), text.c_str(), int(text.size()), &s);
  return result + s.cx;
}

int TCustomVStringTree::NodeContentWidth(PVNode node, TColumnIndex column, TCanvas* canvas) {
  // Multiline text wraps inside its column, so the column's width is the answer and no text is
  // fetched.
  if (column >= 0 && node->Has(nsMultiline) && Header()->Columns()->IsColumnIndex(column))
    return Header()->Columns()->GetColumn(column)->Width();
  if (!canvas)
    canvas = Canvas();
  // An earlier stashed cell must not outlive this call, which may return from the cache without
  // storing a new one.
  FMeasuredCell.Node = nullptr;
  // Only the main column has a cache slot. A tree without columns has a single cell per node,
  // which counts as main.
  bool main = column == Header()->MainColumn() || !Header()->HasColumns();
  if (main) {
    int cached = CachedTextWidth(node);
    if (cached != 0)
      return cached;
  }
  std::wstring text = FetchCellText(node, column);
  int w = MeasureCellTextWidth(canvas, node, column, text);
  if (main)
    SetCachedTextWidth(node, w);
  // During a paint the text just fetched is kept for DoPaintNode, which then need not ask the
  // owner for the same cell twice.
  if (TreeStates() & tsPainting)
    FMeasuredCell = {node, column, std::move(text), w};
  return w;
}

int TCustomVStringTree::MeasureMultilineHeight(TCanvas* canvas, PVNode node, TColumnIndex column) {
  int result = node->OwnHeight;
  if (!node->Has(nsMultiline))
    return result;
  std::wstring text = FetchCellText(node, column);
  TRect r = GetNodeRect(node, column, true);
  TBiDiMode bidi;
  TAlignment alignment;
  CellDirection(column, bidi, alignment);
  // The text wraps in the width it is painted in: with auto-span that takes
  // in the empty cells that follow.
  TVTreeColumns* columns = Header()->Columns();
  // The loop does not run when the cell spans only itself. If column 1 is 100 wide and spans the
  // empty columns 2 and 3 of 50 each, the rectangle grows by 100.
  for (TColumnIndex c = column, last = LastSpannedColumn(node, column); c != last;) {
    c = columns->NextVisibleColumn(c);
    r.Right += columns->GetColumn(c)->Width();
  }
  // DT_CALCRECT draws nothing: DrawTextW keeps the width, wraps the words and moves rc.bottom to
  // the height needed, which is the result.
  UINT format = DT_TOP | DT_NOPREFIX | DT_CALCRECT | DT_WORDBREAK;
  if (bidi != bdLeftToRight)
    format |= DT_RTLREADING | DT_RIGHT;
  canvas->Font()->Assign(*Font());
  NotifyPaintText(node, canvas, column, ttNormal);
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  TTextFaceScope face(canvas->Handle(), text);
  DrawTextW(canvas->Handle(), text.c_str(), int(text.size()), &rc, format);
  return rc.bottom - rc.top;
}

void TCustomVStringTree::CellTextInfo(PVNode node, TColumnIndex column, TFont& font, TRect& r, std::wstring& text) {
  r = {};
  font.Assign(*Font());
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(font);
  // The handler may change the font for this cell: the text height follows.
  TFont before;
  before.Assign(*canvas->Font());
  NotifyPaintText(node, canvas, column, ttNormal);
  int textHeight = FFontTextHeight;
  const TFont& after = *canvas->Font();
  // Colour is compared too, because the font goes back to the caller. A text height of zero means
  // MeasureFont has not supplied one, so it is read from the canvas instead.
  if (after.Name() != before.Name() || after.Height() != before.Height() || after.Style() != before.Style() ||
      after.Color() != before.Color() || textHeight == 0) {
    font.Assign(after);
    TEXTMETRICW tm{};
    GetTextMetricsW(canvas->Handle(), &tm);
    textHeight = tm.tmHeight;
  }
  text = FetchCellText(node, column);
  r = GetNodeRect(node, column, true, !node->Has(nsMultiline));
  // The horizontal grid line takes the bottom pixel of the row, so the text is centred in what
  // remains.
  if (TreeOptions()->PaintOptions() & toShowHorzGridLines)
    --r.Bottom;
  // Shrinks or grows the rectangle evenly to the text height. Top 20, Bottom 38 and height 14 give
  // d = -2, hence 22 to 36; with Bottom 30, d = 2 gives 18 to 32. An odd difference leaves one
  // pixel over.
  int d = (r.Top + textHeight - r.Bottom) / 2;
  r.Top -= d;
  r.Bottom += d;
}

std::wstring TCustomVStringTree::NodeHintText(PVNode node, TColumnIndex column) {
  std::wstring text = AnsiToWide(Hint());
  if (OnGetHint)
    OnGetHint(this, node, column, ttNormal, text);
  return text;
}

void TCustomVStringTree::InvalidateNodeRow(PVNode node) {
  if (node && node != RootNode()) {
    // An invalidated row may have new text, so its width and measured height are both given up
    // before the base class handles the row.
    SetCachedTextWidth(node, 0);
    node->Exclude(nsHeightMeasured);
  }
  TBaseVTree::InvalidateNodeRow(node);
}

void TCustomVStringTree::ReinitializeNode(PVNode node, bool recursive) {
  TBaseVTree::ReinitializeNode(node, recursive);
  if (node && node != RootNode()) {
    SetCachedTextWidth(node, 0);
    node->Exclude(nsHeightMeasured);
  }
}

void TCustomVStringTree::MainColumnChanged() {
  TBaseVTree::MainColumnChanged();
  // Each cached width belongs to the former main column and would be wrong for the new one.
  ForgetAllWidths();
}

bool TCustomVStringTree::DoGetCellIsEmpty(PVNode node, TColumnIndex column) {
  if (!FetchCellText(node, column).empty())
    return false;
  return TBaseVTree::DoGetCellIsEmpty(node, column);
}

std::shared_ptr<IVTEditLink> TCustomVStringTree::DoCreateEditor(PVNode node, TColumnIndex column) {
  std::shared_ptr<IVTEditLink> link = TBaseVTree::DoCreateEditor(node, column);
  // The base class gets the first say; the plain edit is used only when it supplies no link.
  if (!link)
    link = TStringEditLink::Create();
  return link;
}

int TCustomVStringTree::DoIncrementalSearch(PVNode node, const std::wstring& text) {
  if (OnIncrementalSearch)
    return TBaseVTree::DoIncrementalSearch(node, text);
  if (!node)
    return 0;
  std::wstring cell = FetchCellText(node, FocusedColumn() >= 0 ? FocusedColumn() : Header()->MainColumn());
  // Zero means a match. The cell must begin with the typed text, case included: "Apple" matches
  // "App", while "Ap" and "apple" do not.
  return cell.compare(0, text.size(), text) == 0 ? 0 : 1;
}

void TCustomVStringTree::PrepareTextFont(TVTPaintInfo& info) {
  TCanvas* canvas = info.Canvas;
  UseFont(canvas, *Font());
  if ((TreeOptions()->PaintOptions() & toHotTrack) && info.Node == HotNode()) {
    canvas->Font()->SetStyle(TFontStyles(canvas->Font()->Style() | fsUnderline));
    canvas->Font()->SetColor(Colors().HotColor);
  }
  bool fullRow = (TreeOptions()->SelectionOptions() & toFullRowSelect) != 0;
  // A selected cell takes the highlight colour if it is focused, if whole rows are selected, if
  // there is no column, or if it is the main column without extended focus.
  if (info.Selected && (info.Column == FocusedColumn() || fullRow || info.Column == ColumnNone ||
                        (!(TreeOptions()->SelectionOptions() & toExtendedFocus) &&
                         info.Column == Header()->MainColumn()))) {
    // This comes after hot tracking, so a hot selected cell keeps its underline but takes the
    // highlight colour. Without focus or popup mode the text colour stays as it was.
    if (Focused() || (TreeOptions()->PaintOptions() & toPopupMode))
      canvas->Font()->SetColor(clHighlightText);
  }
}

void TCustomVStringTree::DoPaintNode(TVTPaintInfo& info) {
  std::wstring text;
  int nodeWidth;
  TCanvas* canvas = info.Canvas;
  if (FMeasuredCell.Node && FMeasuredCell.Node == info.Node && FMeasuredCell.Column == info.Column) {
    text = std::move(FMeasuredCell.Text);
    nodeWidth = FMeasuredCell.Width;
  } else {
    text = FetchCellText(info.Node, info.Column);
    nodeWidth = NodeContentWidth(info.Node, info.Column, canvas);
  }
  // The text may have been moved out above, and NodeContentWidth may have stashed the cell again.
  // Clearing the node stops either from being used for a later paint.
  FMeasuredCell.Node = nullptr;
  TAlignment alignment = info.CellAlignment;
  bool rtl = info.CellBidiMode != bdLeftToRight;
  if (!text.empty()) {
    PrepareTextFont(info);
    TRect r = info.ContentRect;
    UINT format;
    if (info.Node->Has(nsMultiline)) {
      r.Left += TextMargin();
      r.Right -= TextMargin();
      NotifyPaintText(info.Node, canvas, info.Column, ttNormal);
      format = UINT(alignment == taRightJustify ? DT_RIGHT : alignment == taCenter ? DT_CENTER : DT_LEFT) | 0xA810;
      if (rtl)
        format |= DT_RTLREADING;
    } else {
      r.Left += TextMargin();
      r.Right -= TextMargin();
      int dots = FDotsWidth;
      TFont before;
      before.Assign(*canvas->Font());
      NotifyPaintText(info.Node, canvas, info.Column, ttNormal);
      const TFont& after = *canvas->Font();
      // The stored dots width and the node width may belong to another font. Once the handler
      // changes the font, the text is measured anew and the dots width is passed as 0. A change of
      // colour alone does not matter.
      if (after.Name() != before.Name() || after.Height() != before.Height() || after.Style() != before.Style()) {
        dots = 0;
        SIZE s{};
        GetTextExtentPoint32W(canvas->Handle(), text.c_str(), int(text.size()), &s);
        nodeWidth = s.cx + 2 * TextMargin();
      }
      format = DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE | (rtl ? DT_RTLREADING : 0);
      // nodeWidth includes both margins while r already excludes them. A width of 108 with margin
      // 4 leaves 100, which is shortened in an 80 pixel cell. Cut text is aligned left or right,
      // never centred, and a cell without a column is not shortened.
      if (info.Column >= 0 && nodeWidth - 2 * TextMargin() > r.Width()) {
        text = ShortenCellText(canvas, info.Node, info.Column, text, r.Width(), rtl, dots);
        if (alignment == taRightJustify)
          format |= DT_RIGHT;
      } else
        format |= alignment == taRightJustify ? DT_RIGHT : alignment == taCenter ? DT_CENTER : DT_LEFT;
    }
    // Set after the paint handler has run, so the disabled colour wins over a colour the handler
    // chose.
    if (info.Node->Has(nsDisabled) || !Enabled())
      canvas->Font()->SetColor(Colors().DisabledColor);
    HDC dc = canvas->Handle();
    SetBkMode(dc, TRANSPARENT);
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    TTextFaceScope face(dc, text);
    DrawTextW(dc, text.c_str(), int(text.size()), &rc, format);
  }
  // Static text is requested even if the normal text is empty; nodeWidth is then still known and
  // places it.
  if (!info.Node->Has(nsMultiline) && (StringTreeOptions()->StringOptions() & toShowStaticText)) {
    std::wstring staticText;
    RequestCellText(info.Node, info.Column, ttStatic, staticText);
    if (!staticText.empty()) {
      // The normal text may have left an underline or a handler's font on the canvas, so the
      // static text starts again from the tree's font.
      UseFont(canvas, *Font());
      if ((TreeOptions()->SelectionOptions() & toFullRowSelect) && info.Selected &&
          (Focused() || (TreeOptions()->PaintOptions() & toPopupMode)))
        canvas->Font()->SetColor(clHighlightText);
      NotifyPaintText(info.Node, canvas, info.Column, ttStatic);
      if (info.Node->Has(nsDisabled) || !Enabled())
        canvas->Font()->SetColor(Colors().DisabledColor);
      TRect r = info.ContentRect;
      // nodeWidth already holds two margins and one more is added. With margin 4 and a 50 pixel
      // text, the static text starts 62 pixels in, 8 past the end of the normal text.
      if (alignment == taRightJustify)
        r.Right -= nodeWidth + TextMargin();
      else
        r.Left += nodeWidth + TextMargin();
      HDC dc = canvas->Handle();
      SetBkMode(dc, TRANSPARENT);
      RECT rc{r.Left, r.Top, r.Right, r.Bottom};
      TTextFaceScope face(dc, staticText);
      DrawTextW(dc, staticText.c_str(), int(staticText.size()), &rc, DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE);
    }
  }
}

std::wstring TCustomVStringTree::NodeText(PVNode node) {
  TFont font;
  TRect r;
  std::wstring text;
  CellTextInfo(node, ColumnNone, font, r, text);
  return text;
}

void TCustomVStringTree::MeasureFont(HFONT font) {
  // A memory DC allows measuring without the tree's window. A null font handle falls back to the
  // stock GUI font.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  FFontTextHeight = tm.tmHeight;
  SIZE s{};
  GetTextExtentPoint32W(dc, L"...", 3, &s);
  FDotsWidth = s.cx;
  // The font must be selected out before the DC is deleted; it belongs to the caller or the system
  // and is not destroyed here.
  SelectObject(dc, old);
  DeleteDC(dc);
  // Every cached width was measured in the old font.
  ForgetAllWidths();
}

void TCustomVStringTree::HandleMessage(TMessage& msg) {
  TBaseVTree::HandleMessage(msg);
  // The base class has handled the message by now. Without a root there are no nodes whose widths
  // could be reset.
  if (msg.Msg == WM_SETFONT && RootNode())
    MeasureFont(reinterpret_cast<HFONT>(msg.WParam));
}

// ---- the default editor ------------------------------------------------------------

LEXARO_CLASS_IMPL(TVTEdit, TCustomEdit) {}

// The edit holds a counted reference to the link, while the link holds the edit by plain pointer.
// This keeps the link alive during editing, and Unlink has to break it.
TVTEdit::TVTEdit(const std::shared_ptr<TStringEditLink>& link)
    : TCustomEdit(nullptr), FKeepAlive(link), FOwnerLink(link.get()) {
  SetShowHint(false);
  SetParentShowHint(false);
}

void TVTEdit::Unlink() {
  FOwnerLink = nullptr;
  // The last reference may go here: the link's destructor only posts the
  // release of this control.
  std::shared_ptr<TStringEditLink> keep = std::move(FKeepAlive);
}

void TVTEdit::DeferredFree() {
  // Posting lets the message now being handled finish before the control goes away. Without a
  // window nothing can be posted, so the object is deleted at once; it must come from new and not
  // be touched after this call.
  if (HandleAllocated())
    PostMessageW(Handle(), CM_RELEASE, 0, 0);
  else
    delete this;
}

void TVTEdit::CreateParams(TCreateParams& params) {
  TCustomEdit::CreateParams(params);
  // Single-line cells get this style as well, because Windows honours EM_SETRECTNP, used by
  // PlaceEditor, only in multiline edits.
  params.Style |= ES_MULTILINE;
  if (FOwnerLink && FOwnerLink->FNode && FOwnerLink->FNode->Has(nsMultiline)) {
    params.Style &= ~DWORD(WS_HSCROLL | ES_AUTOHSCROLL);
    params.Style |= ES_MULTILINE | WS_VSCROLL | ES_AUTOVSCROLL;
  }
  params.Style |= WS_BORDER;
  params.ExStyle &= ~DWORD(WS_EX_CLIENTEDGE);
}

void TVTEdit::DoExit() {
  TCustomEdit::DoExit();
  TStringEditLink* link = FOwnerLink;
  // AbortEdit and FinishEdit set FStopped before they hide the edit, so the loss of focus that
  // hiding causes does not end the edit a second time.
  if (!link || link->FStopped || !link->FTree)
    return;
  if (link->FTree->StringTreeOptions()->StringOptions() & toAutoAcceptEditChange)
    link->FTree->CommitNodeEdit();
  else
    link->FTree->CancelNodeEdit();
}

void TVTEdit::HandleMessage(TMessage& msg) {
  TStringEditLink* link = FOwnerLink;
  switch (msg.Msg) {
  case WM_GETDLGCODE:
    TCustomEdit::HandleMessage(msg);
    msg.Result |= DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
    return;
  case WM_KEYDOWN:
    if (link && link->FTree) {
      TCustomVStringTree* tree = link->FTree;
      bool multiline = link->FNode && link->FNode->Has(nsMultiline);
      // Enter accepts a single-line cell. In a multiline node it makes a new line, and Ctrl+Enter
      // accepts; a negative GetKeyState means the key is down.
      if (msg.WParam == VK_RETURN && (!multiline || GetKeyState(VK_CONTROL) < 0)) {
        tree->InvalidateNodeRow(link->FNode);
        tree->CommitNodeEdit();
        // Committing can release the link, so from here on only the local tree pointer is used.
        if (tree->CanFocus())
          tree->SetFocus();
        return;
      }
      if (msg.WParam == VK_ESCAPE) {
        tree->CancelNodeEdit();
        if (tree->CanFocus())
          tree->SetFocus();
        return;
      }
      // A single-line cell has no line to move to, so Up and Down step through the characters like
      // Left and Right.
      if (!multiline && msg.WParam == VK_UP)
        msg.WParam = VK_LEFT;
      else if (!multiline && msg.WParam == VK_DOWN)
        msg.WParam = VK_RIGHT;
    }
    break;
  case WM_CHAR:
    // The key-down was already dealt with; letting the character through would insert it or make
    // the edit beep.
    if (msg.WParam == VK_TAB || msg.WParam == VK_ESCAPE || (msg.WParam == VK_RETURN && link &&
                                                             !(link->FNode && link->FNode->Has(nsMultiline))))
      return;
    break;
  case CN_COMMAND:
    // EN_UPDATE arrives while the edit is still processing the change, so the resize is posted to
    // run afterwards. Grid extensions and multiline nodes keep the editor's size.
    if (HIWORD(msg.WParam) == EN_UPDATE && link && link->FTree &&
        !(link->FTree->TreeOptions()->MiscOptions() & toGridExtensions) &&
        !(link->FNode && link->FNode->Has(nsMultiline)))
      PostMessageW(Handle(), EditAutoAdjustMessage, 0, 0);
    break;
  case EditAutoAdjustMessage:
    if (link)
      link->FitEditToText();
    return;
  case WM_DESTROY:
    // RecreateWnd destroys the old window as well, but editing goes on and the link must survive.
    if (FRecreating)
      break;
    if (link && !link->FStopped && link->FTree) {
      // The window is going away in mid-edit, so neither FinishEdit nor AbortEdit has run; changed
      // text is still delivered if auto-accept is on.
      if ((link->FTree->StringTreeOptions()->StringOptions() & toAutoAcceptEditChange) && Modified())
        link->FTree->ApplyNewCellText(link->FNode, link->FColumn, TextW());
    }
    if (link)
      Unlink();
    break;
  default:
    break;
  }
  TCustomEdit::HandleMessage(msg);
}

std::shared_ptr<TStringEditLink> TStringEditLink::Create() {
  std::shared_ptr<TStringEditLink> link(new TStringEditLink());
  // The edit needs a shared pointer to the link, which does not exist until the constructor has
  // finished, hence the second step.
  MakeEditor(link);
  return link;
}

void TStringEditLink::MakeEditor(const std::shared_ptr<TStringEditLink>& self) {
  self->FEdit = new TVTEdit(self);
  self->FEdit->SetVisible(false);
  self->FEdit->SetBorderStyle(bsSingle);
  self->FEdit->SetAutoSize(false);
  // The edit's reference keeps the link alive only while it is linked; the
  // link itself is owned by whoever asked for it.
}

TStringEditLink::~TStringEditLink() {
  if (FEdit) {
    // Messages may still reach the edit before its release is processed, and they must not find
    // the destroyed link.
    FEdit->FOwnerLink = nullptr;
    FEdit->DeferredFree();
  }
}

bool TStringEditLink::StartEdit() {
  if (!FStopped) {
    FEdit->SetVisible(true);
    FEdit->SelectAll();
    if (FEdit->CanFocus())
      FEdit->SetFocus();
  }
  return !FStopped;
}

bool TStringEditLink::AbortEdit() {
  bool result = !FStopped;
  if (result) {
    // Set before anything else, so that the focus change and the cancel call below find the edit
    // already stopped and do not repeat the work.
    FStopped = true;
    FEdit->SetVisible(false);
    if (FTree)
      FTree->CancelNodeEdit();
    // Unlink drops the edit's reference, perhaps the last one; this local keeps the object alive
    // until the method returns.
    auto self = shared_from_this();
    FEdit->Unlink();
  }
  return result;
}

bool TStringEditLink::FinishEdit() {
  bool result = !FStopped;
  if (!result)
    return false;
  FStopped = true;
  auto self = shared_from_this();
  try {
    if (FEdit->Modified() && FTree)
      FTree->ApplyNewCellText(FNode, FColumn, FEdit->TextW());
  } catch (...) {
    // If the owner's handler throws, the edit counts as running again: it stays visible and
    // linked, and can be finished or cancelled later.
    FStopped = false;
    throw;
  }
  FEdit->SetVisible(false);
  FEdit->Unlink();
  return true;
}

TRect TStringEditLink::QueryBounds() { return FEdit->BoundsRect(); }

void TStringEditLink::RelayMessage(TMessage& msg) {
  if (FEdit->HandleAllocated())
    msg.Result = SendMessageW(FEdit->Handle(), msg.Msg, msg.WParam, msg.LParam);
}

bool TStringEditLink::PrepareForNode(TBaseVTree* tree, PVNode node, TColumnIndex column) {
  auto* st = dynamic_cast<TCustomVStringTree*>(tree);
  if (!st)
    return false;
  FTree = st;
  FNode = node;
  FColumn = column;
  TFont font;
  std::wstring text;
  st->CellTextInfo(node, column, font, FTextBounds, text);
  FEdit->Font()->Assign(font);
  FEdit->Font()->SetColor(clBlack);
  FEdit->SetParent(st);
  // Re-created for the cell's node (a multiline node gets other styles);
  // the link stays.
  FEdit->FRecreating = true;
  FEdit->RecreateWnd();
  FEdit->HandleNeeded();
  FEdit->FRecreating = false;
  // The exact UTF-16 text of the cell: Greek, Hebrew and Cyrillic captions
  // come back unchanged.
  FEdit->SetTextW(text);
  // Loading the text is no user change. FinishEdit passes on only modified text, so an untouched
  // cell does not reach OnNewText.
  FEdit->SetModified(false);
  TVTreeColumns* columns = st->Header()->Columns();
  FAlignment = taLeftJustify;
  if (columns->IsColumnIndex(column)) {
    FAlignment = columns->GetColumn(column)->Alignment();
    // A right-to-left column swaps left and right; centred stays centred.
    if (columns->GetColumn(column)->ReadsRightToLeft() && FAlignment != taCenter)
      FAlignment = FAlignment == taLeftJustify ? taRightJustify : taLeftJustify;
  }
  return true;
}

void TStringEditLink::PlaceEditor(const TRect& rect) {
  if (FStopped)
    return;
  TRect r = rect;
  if (r.Left < 0)
    r.Left = 0;
  // The editor is at least 30 wide here, growing away from its aligned edge: right-aligned with
  // its right edge at 200, it starts at 170. The client width limit below comes later and may
  // still cut it.
  if (r.Width() < 30) {
    if (FAlignment == taRightJustify)
      r.Left = r.Right - 30;
    else
      r.Right = r.Left + 30;
  }
  if (FTree)
    r.Right = std::min(r.Right, FTree->ClientWidth());
  FEdit->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  if (!FEdit->HandleAllocated() || !FTree)
    return;
  int d = 2;
  // The formatting rectangle alone decides where the text goes.
  SendMessageW(FEdit->Handle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  RECT cr{};
  GetClientRect(FEdit->Handle(), &cr);
  // With margin 4 and d = 2, a 100 pixel wide client area gives a text rectangle from 2 to 98.
  cr.left -= d - FTree->TextMargin();
  cr.right += d - FTree->TextMargin();
  cr.top -= d;
  cr.bottom += d;
  // Moves the line to the height at which the cell paints it: text bounds starting at 22 in an
  // edit placed at 20 shift it down by 2.
  if (FNode && !FNode->Has(nsMultiline))
    OffsetRect(&cr, 0, FTextBounds.Top - FEdit->Top());
  SendMessageW(FEdit->Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&cr));
}

void TStringEditLink::FitEditToText() {
  if (!FEdit->HandleAllocated() || (FNode && FNode->Has(nsMultiline)) || FStopped)
    return;
  HWND h = FEdit->Handle();
  // Painting is off while the edit is resized and its selection reset, which avoids flicker. Both
  // ways out must turn it on again, or the edit would stay frozen.
  SendMessageW(h, WM_SETREDRAW, FALSE, 0);
  try {
    std::wstring text = FEdit->TextW();
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, FEdit->Font()->Handle());
    SIZE s{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &s);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    int newWidth = s.cx + 2 * (FTree ? FTree->TextMargin() : 4);
    // A narrower edit uncovers part of the row, which the tree must paint again.
    if (newWidth < FEdit->Width() && FTree)
      FTree->InvalidateNodeRow(FNode);
    TRect r = FEdit->BoundsRect();
    if (FAlignment == taRightJustify)
      r.Left = r.Right - newWidth;
    else
      r.Right = r.Left + newWidth;
    PlaceEditor(r);
    // Widened: the text scrolled away while the edit was narrow comes back.
    DWORD start = 0, end = 0;
    SendMessageW(h, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    SendMessageW(h, EM_SETSEL, 0, 0);
    SendMessageW(h, EM_SETSEL, start, end);
  } catch (...) {
    SendMessageW(h, WM_SETREDRAW, TRUE, 0);
    throw;
  }
  SendMessageW(h, WM_SETREDRAW, TRUE, 0);
  // Whatever should have been painted while redraw was off is lost, so the whole edit is painted
  // now.
  InvalidateRect(h, nullptr, TRUE);
}
