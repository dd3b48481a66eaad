// Layout, painting and hit testing of a parsed document. The document's
// nodes keep what the parse knew; what a layout at one width finds (lines of
// text sections, boxes of blocks, column widths and row heights of tables)
// is kept here beside them, so that a layout can be redone at another width
// or thrown away without touching the parse. Every length is measured
// through the engine's measurer (HtMeasurer), so layout gives the same
// answers on every machine when a fixed measurer is set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "html/HtDocument.h"
#include "platform/rtl/Types.h"

typedef struct HDC__* HDC;

// Floats of a cell: the room left free at each Y.
class IndentManager {
public:
  struct TFloatRect {
    int Left, Right, Top, Bottom;
  };
  // The edges of the block being laid out; floats narrow them.
  int Lft = 0, Rt = 0;
  std::vector<TFloatRect> L, R;
  void Init(int left, int right) {
    Lft = left;
    Rt = right;
    L.clear();
    R.clear();
    FLIndex.Clear();
    FRIndex.Clear();
    FLastFit.Valid = false;
  }
  int LeftEdgeAt(int y) const;
  int RightEdgeAt(int y) const;
  // The nearest bottom below y of a float that covers y; y when none does.
  int NextFloatBottom(int y) const;
  // The lowest bottoms of the left and of the right floats.
  void FloatBottoms(int& left, int& right) const;
  // The first Y at or below y where width fits between the edges.
  int FitY(int y, int width) const;
  // Places a float of the size at y on its side; its left X.
  int PlaceFloat(bool left, int y, int width, int height);

private:
  // What lets a question about one Y pass over the floats that cannot cover
  // it, so that many floats stacked one below the other cost no more each
  // than a few: MaxBottom[i], the lowest bottom of floats 0..i (the ones
  // before the first above y end above it); MinTop[i], the highest top of
  // floats i..end (none from there begins at or above y once it is below y).
  struct TSideIndex {
    std::vector<int> MaxBottom, MinTop;
    void Clear() {
      MaxBottom.clear();
      MinTop.clear();
    }
    void Add(const TFloatRect& f);
  };
  // Calls f on every float of list that covers y.
  template <class F>
  static void ForCovering(const std::vector<TFloatRect>& list, const TSideIndex& index, int y, F f);
  TSideIndex FLIndex, FRIndex;
  // The last FitY: floats are only ever added, so no Y from its start down
  // to its answer has room for that width or more while the edges stay.
  struct TLastFit {
    bool Valid = false;
    int Lft = 0, Rt = 0, Y = 0, Width = 0, Result = 0;
  };
  mutable TLastFit FLastFit;
};

struct LineRec {
  int Start = 0, Count = 0; // characters of the section text
  int Y = 0;                // document Y of the line's top
  int GapAbove = 0, GapBelow = 0, TextHeight = 0, Descent = 0;
  int X = 0;                // X of the first character
  int UsableWidth = 0;
  int StretchSpaces = 0, StretchPixels = 0;
  int Height() const { return GapAbove + TextHeight + GapBelow; }
  int Baseline() const { return Y + GapAbove + TextHeight - Descent; }
};

// An image, panel or control standing in the text at character Index.
struct TObjPlace {
  int Index = 0;
  int X = 0, Y = 0, W = 0, H = 0; // W and H include the spacing
  int HSpace = 0, VSpace = 0;
  int Align = ABottom;
  bool Floating = false;
  TImageObj* Image = nullptr;
  TPanelObj* Panel = nullptr;
  TFormControlObj* Control = nullptr;
};

struct TSectionBox {
  int X = 0, Y = 0, Width = 0, Height = 0;
  int FirstPos = 0;
  int Lead = 0; // leading blanks shown on no line
  std::vector<LineRec> Lines;
  std::vector<TObjPlace> Objects;
  int MinWidth = -1, MaxWidth = -1; // width range, cached
  int PaintRank = 0;                 // painted after the sections of lower rank
  bool ProgressReported = false;     // this layout has told of the section once
};

struct TBlockBox {
  TRect Border;  // the box inside the margins
  TRect Content; // inside border and padding
  TMarginArray M{};
  int MarginTop = 0, MarginBottom = 0;
  bool Placed = false;
  // A captioned table's wrapper: the width found for the table inside, or -1.
  int TableWidth = -1;
};

struct TTableBox {
  int X = 0, Y = 0, Width = 0, Height = 0;
  int Border = 0, Spacing = 0, Padding = 0;
  int NumCols = 0;
  std::vector<int> ColX, ColW, RowY, RowH;
  struct TCellPlace {
    TCellObj* Cell;
    int Row, Col, RowSpan, ColSpan;
    TRect R; // the cell's box, padding included
    // The content's narrowest and widest, each with Extra: the padding,
    // the frame and the spacing on one side.
    int MinWidth = 0, MaxWidth = 0, Extra = 0;
    // The width the cell asks for: its column's COL width when that has
    // one, else its own WIDTH; pixels, or tenths of a percent.
    int GivenWidth = 0;
    bool WidthIsPercent = false;
  };
  std::vector<TCellPlace> Cells;
  // Some cell asks for a width in pixels (its own or its column's).
  bool PixelRule() const;
};

// What the link test finds under a point. The kinds say which of the link,
// the form control and the title were found; the link is a copy the caller
// owns. Run and Image are the link run and the picture under the point
// (the hover marks follow them), set whatever the kinds.
using TLinkKinds = unsigned;
constexpr TLinkKinds lkLink = 1, lkFormControl = 2, lkTitle = 4;
struct TLinkFound {
  std::unique_ptr<TUrlTarget> Link;
  TFormControlObj* Control = nullptr; // an image input, told the point within it
  std::string Title;
  TFontObj* Run = nullptr;
  TImageObj* Image = nullptr;
};

// Items in their order, each reaching over rows [top, bottom): those that
// may reach into a band of rows, found without walking the ones before.
// MaxBottom[i] is the lowest bottom of items 0..i, MinTop[i] the highest top
// of items i..n-1: items before the first whose MaxBottom passes the band's
// top lie wholly above it, items from the first whose MinTop reaches the
// band's end lie wholly below it. Items that reach nowhere are {INT_MAX, INT_MIN}.
struct TRowSpans {
  std::vector<int> MaxBottom, MinTop;
  void Build(const std::vector<std::pair<int, int>>& extents);
  // The items [first, last) that may reach into [top, end).
  std::pair<size_t, size_t> Within(int top, int end) const;
};

class THtPageEnds;

class THtLayout {
public:
  explicit THtLayout(TSectionList& document) : FDoc(document) {}
  THtLayout(const THtLayout&) = delete;
  THtLayout& operator=(const THtLayout&) = delete;

  TSectionList& Document() const { return FDoc; }
  // Lays the whole document out for width; its height. MaxWidth receives
  // the widest line or box (a horizontal scroll bar's range).
  // height: the room the window or page offers, the base of percentage
  // heights at the top (0: none).
  int LayOut(int width, int& maxWidth, int height = 0);
  // Told the number of every 50th text section the first time a layout
  // reaches it (a table may lay a section out more than once).
  std::function<void(int sectionNumber)> OnSectionProgress;
  int DocHeight() const { return FDocHeight; }
  bool LaidOut() const { return FLaidOut; }
  // Forgets every layout result (the document is about to change).
  void Clear();

  // Paints the part of the document that falls into clip (panel
  // coordinates; document Y minus viewTop, X minus xOffset).
  void Paint(HDC dc, const TRect& clip, int viewTop, int xOffset);
  // A layout made for printing paints no selection, draws form controls
  // instead of placing their windows, and fills backgrounds only when
  // PrintTableBackground is set (else light text prints grey, so that it
  // shows on white paper); PrintMonochromeBlack prints text black on a
  // device of two colours.
  bool Printing = false;
  bool PrintTableBackground = false;
  bool PrintMonochromeBlack = false;

  // ---- positions ----
  // Text sections in document order; each one's first display position.
  const std::vector<TSection*>& Sections() const { return FSections; }
  int PosCount() const { return FPosCount; }
  // The display position at document point (x, y), or -1 when the
  // document has no text; overText tells whether the point is on a character.
  // under receives the position of the character under the point, -1 when
  // there is none.
  int CursorAt(int x, int y, bool* overText = nullptr, int* under = nullptr) const;
  // The link test at document point (x, y), the view scrolled xOffset to
  // the right (pictures keep where they were painted). The document is
  // walked as it nests: in each cell the section painted uppermost (the
  // reverse of the paint order) holding the point that answers anything
  // decides; a titled block whose box holds the
  // point gives its title unless something inside gives one, the body
  // gives its title anywhere; a picture gives its TITLE or ALT, its map
  // area, its image input or the link it stands in, text its run's link
  // and title.
  TLinkKinds LinkAt(int x, int y, int xOffset, TLinkFound& found) const;
  // The top left of the character at pos in document coordinates, where it
  // is drawn (among right-to-left text the first character stands at the
  // right); past the end: the last character's point, 15 pixels to the right.
  bool PosToPoint(int pos, int& x, int& y) const;
  // The character at pos; 0 when none.
  wchar_t CharAt(int pos) const;
  // The display positions [first, end) of the section holding pos; false
  // when none does.
  bool SectionSpanOf(int pos, int& first, int& end) const;
  // The text from start up to end (display positions): CR LF between
  // sections and for a line break; no codes of objects.
  std::wstring TextBetween(int start, int end) const;
  int SourceToDisplay(int sourcePos) const;
  int DisplayToSource(int pos) const;
  // Text search, one text section at a time (a match never spans two), in
  // the characters as stored (an entity is its character, a non-breaking
  // space is not a blank). Unless matchCase the sections' text is compared
  // lower-cased, and text must be given lower-cased too.
  // The start of the first match at or after from; -1 when none.
  int SearchForward(int from, std::wstring_view text, bool matchCase) const;
  // The start of the last match that ends at or before from; -1 when none.
  int SearchBackward(int from, std::wstring_view text, bool matchCase) const;
  // Reading places: each text section is a place with its top.
  int PlaceCount() const { return static_cast<int>(FSections.size()); }
  int PlaceTop(int index) const;
  // The place whose top is the lowest at or above y; -1 when none.
  int FindPlaceByY(int y, int& top) const;
  // The picture whose picture area holds document point (x, y), as laid
  // out; ix and iy receive the point within it.
  TImageObj* ImageAt(int x, int y, int& ix, int& iy) const;
  // Pictures and panels measure themselves into the document's nodes. A
  // printing layout keeps the sizes it measured for its paper and puts
  // them into the nodes only while it lays out, paints or measures: the
  // screen's sizes are back before a message can repaint the viewer.
  class TOwnSizes {
  public:
    explicit TOwnSizes(THtLayout& layout);
    ~TOwnSizes();
    TOwnSizes(const TOwnSizes&) = delete;
    TOwnSizes& operator=(const TOwnSizes&) = delete;
    // obj is about to measure itself: its present sizes come back at the end.
    void Keep(TFloatingObj* obj);

  private:
    THtLayout& FLayout;
    bool FActive = false;
    std::unordered_map<TFloatingObj*, std::array<int, 7>> FScreen;
  };
  // The rows [top, bottom) that a node and everything inside it cover;
  // false when it covers none.
  bool Extent(const TSectionBase* node, int& top, int& bottom) const;
  // The document Y of a form control's top; -1 when it is laid out nowhere.
  int ControlTop(const TFormControlObj* control) const;
  // The document Y of a named anchor or ID; -1 when there is none.
  int AnchorY(const std::string& name) const;

  // The printed page ends' indexes of this layout, kept until it changes
  // (the next layout or Clear), so that a caller asking page after page
  // pays for them once.
  std::shared_ptr<THtPageEnds>& KeptPageEnds() const { return FPageEnds; }

  // ---- results, for tests and painting ----
  const TSectionBox* BoxOf(const TSection* s) const;
  const TBlockBox* BoxOf(const TBlock* b) const;
  const TTableBox* BoxOf(const ThtmlTable* t) const;
  // The widest word and the widest unbroken line of a cell's content.
  void WidthRange(TCellBasic& cell, int& minWidth, int& maxWidth);

  // Limits of hostile pages: spans and columns beyond them are cut.
  static constexpr int MaxColSpan = 1000;
  static constexpr int MaxColumns = 1000;
  static constexpr int MaxLayoutDepth = 200;

private:
  struct TCellState;
  int LayOutCell(TCellBasic& cell, int x, int y, int width, IndentManager& indents, int& maxWidth, int depth);
  int LayOutSection(TSection& s, int x, int y, int width, IndentManager& indents, int& maxWidth);
  int LayOutBlock(TBlock& b, int x, int y, int width, IndentManager& indents, int& maxWidth, int depth,
                  int& pendingMargin);
  // pctWidth: what a percentage WIDTH makes of the table, as its block
  // works it out; when negative, that share of width.
  // height: the height its block asks, when more than its own (0: none).
  int LayOutTable(ThtmlTable& t, int x, int y, int width, int& maxWidth, int depth, int pctWidth = -1,
                  int height = 0);
  void ShiftCell(TCellBasic& cell, int dy, int dx = 0);
  // The item's list-style-image, bottom on the baseline, left 16 pixels
  // before x; false when the marker is to be drawn instead.
  bool PaintMarkerImage(HDC dc, TBlockLI& li, int x, int baseline);
  // Stretches the rows to the table's HEIGHT; heights holds each cell's.
  void FillTableHeight(int tableHeight, TTableBox& box, int rows, std::vector<int>& heights);
  void SectionWidthRange(TSection& s, int& minWidth, int& maxWidth);
  void BlockWidthRange(TBlock& b, int& minWidth, int& maxWidth, int depth);
  // The content width of a captioned table's wrapper within avail; sets
  // tableWidth to the width of the table inside.
  int CaptionedWidth(TTableAndCaptionBlock& w, int avail, int wrapperSides, int depth, int& tableWidth);
  void TableWidthRange(ThtmlTable& t, int& minWidth, int& maxWidth, int depth);
  void CellWidthRange(TCellBasic& cell, int& minWidth, int& maxWidth, int depth);
  void BuildGrid(ThtmlTable& t, TTableBox& box, int& rows, int& cols);
  void MeasureTable(ThtmlTable& t, TTableBox& box, int& rows, int& cols, int depth);
  void AssignPositions(TCellBasic& cell, int depth);
  void RankPaintOrder(const TCellBasic& cell, int& rank, int depth);
  // A cell's sections as they are painted: by the blocks' StackLevel, equal
  // levels (and all that is no block, at 0) in document order.
  static std::vector<TSectionBase*> PaintOrder(const TCellBasic& cell);
  static void PaintOrder(const TCellBasic& cell, std::vector<TSectionBase*>& order);
  void MeasureObjects(TSection& s, TSectionBox& box, int width);
  int MeasureRange(const TSection& s, const TSectionBox& box, int start, int n, bool dropTrailing) const;
  int FitRange(const TSection& s, const TSectionBox& box, int start, int max, int avail, int& used) const;
  const TObjPlace* ObjectAtIndex(const TSectionBox& box, int index) const;
  TObjPlace* ObjectAtIndex(TSectionBox& box, int index);
  // The objects whose characters lie in [start, end).
  static std::span<TObjPlace> ObjectsIn(TSectionBox& box, int start, int end);

  // What painting a rectangle needs to pass over the rows outside it: a
  // cell's sections in paint order with the rows each may paint, made at
  // the first paint after a layout, and the rows of each table's cells.
  struct TPaintIndex {
    std::vector<TSectionBase*> Order;
    TRowSpans Spans;
  };
  const TPaintIndex& PaintIndexOf(const TCellBasic& cell, int depth);
  const TRowSpans& CellRowsOf(const ThtmlTable& t, const TTableBox& box);
  // The rows [top, bottom) that painting sb may touch, whatever the rectangle.
  std::pair<int, int> PaintSpan(const TSectionBase* sb, int depth);
  // The baseline of an item's marker; first receives the section whose
  // first line carries it, or null.
  int MarkerBaseline(const TBlockLI& li, const TBlockBox& box, const TSection*& first) const;
  std::unordered_map<const TCellBasic*, TPaintIndex> FPaintIndexes;
  std::unordered_map<const ThtmlTable*, TRowSpans> FCellRows;
  mutable std::shared_ptr<THtPageEnds> FPageEnds;
  // Forgets what was worked out from the last layout.
  void ForgetIndexes();

  void PaintCell(HDC dc, TCellBasic& cell, int viewTop, int xOffset, const TRect& clip, int depth);
  void PaintSection(HDC dc, TSection& s, int viewTop, int xOffset, const TRect& clip);
  void PaintBlock(HDC dc, TBlock& b, int viewTop, int xOffset, const TRect& clip, int depth);
  void PaintTable(HDC dc, ThtmlTable& t, int viewTop, int xOffset, const TRect& clip, int depth);
  void PaintListMarker(HDC dc, TBlockLI& li, const TBlockBox& box, int viewTop, int xOffset);
  void PaintHR(HDC dc, THorzLine& hr, int viewTop, int xOffset);
  // The first text section inside cell that has a line of text, depth first.
  const TSection* FirstLaidOutSection(const TCellBasic& cell, int depth) const;
  // The borders and backgrounds of inline elements on one line, under its text.
  // borders: the borders, drawn after the line's text; else the backgrounds, before it.
  void PaintInlineBoxes(HDC dc, const TSection& s, const TSectionBox& box, const LineRec& line, int viewTop, int xOffset,
                        bool borders);
  void PaintBlockBorders(HDC dc, const TBlock& b, const TBlockBox& box, const TRect& r);
  void PaintObject(HDC dc, const TSection& s, const TObjPlace& o, int viewTop, int xOffset);
  // One piece of a line drawn at once, and where it stands: a picture or a
  // control, or text of one font run. Painting and hit testing both take
  // the pieces from PlaceLine, so that a point finds the character drawn
  // under it. A line holding right-to-left letters is cut where they begin
  // and end, and its stretches of such text read from the right.
  struct TLinePiece {
    int Start = 0, End = 0; // the section's characters [Start, End)
    int X1 = 0, X2 = 0;     // where it stands on the line, in document x
    int Width = 0;          // the text's measured width, without the italic overhang
    // 0 left-to-right letters, 1 right-to-left letters, 2 neither (blanks,
    // digits, punctuation), 3 neither, standing among right-to-left text.
    int Direction = 0;
    bool Object = false;   // a picture or a control in the line
    bool Reversed = false; // characters among right-to-left text the painter draws in reverse order
    // The first character stands at the right: the system draws right-to-left
    // letters so, the painter the characters it reverses.
    bool FromTheRight() const { return Direction == 1 || Reversed; }
  };
  // The pieces of line in the order of its characters; a piece ends before
  // cutA and cutB (the selection's ends, -1 for none). stretches receives
  // the spans of x read from the right, when not null.
  void PlaceLine(const TSection& s, const TSectionBox& box, const LineRec& line, int cutA, int cutB,
                 std::vector<TLinePiece>& pieces, std::vector<std::pair<int, int>>* stretches) const;
  // Where in the section a document point falls; -1 when outside. under
  // receives the index of the character under the point, -1 when none.
  int SectionIndexAt(const TSection& s, const TSectionBox& box, int x, int y, bool& over, int& under) const;
  int CharAtX(const TSection& s, const TSectionBox& box, const LineRec& line, int x, int limit, int& edge) const;
  // The left of character index where it is drawn.
  int CharLeft(const TSection& s, const TSectionBox& box, const LineRec& line, int index) const;
  int LineOfIndex(const TSectionBox& box, int index) const;
  int XOfIndex(const TSection& s, const TSectionBox& box, const LineRec& line, int index) const;
  int SectionOfPos(int pos) const;
  TLinkKinds CellLinkAt(const TCellBasic& cell, int x, int y, int xOffset, TLinkFound& found, int depth) const;
  TLinkKinds SectionLinkAt(const TSection& s, int x, int y, int xOffset, TLinkFound& found) const;
  static bool ImageHit(const TSectionBox& box, int x, int y, TImageObjList::THit& hit);
  TLinkKinds BlockLinkAt(const TBlock& b, int x, int y, int xOffset, TLinkFound& found, int depth) const;
  TLinkKinds TableLinkAt(const ThtmlTable& t, int x, int y, int xOffset, TLinkFound& found, int depth) const;

  TSectionList& FDoc;
  int FDocHeight = 0;
  int FPosCount = 0;
  bool FLaidOut = false;
  // The printing layout's own sizes of the pictures and panels it measured.
  std::unordered_map<TFloatingObj*, std::array<int, 7>> FOwnSizes;
  TOwnSizes* FSizesInUse = nullptr; // the scope that put them in, while one does
  // Told before obj measures itself, so that its present sizes come back.
  void KeepSizesOf(TFloatingObj* obj);
  std::unordered_map<const TSection*, TSectionBox> FSectionBoxes;
  std::unordered_map<const TBlock*, TBlockBox> FBlockBoxes;
  std::unordered_map<const ThtmlTable*, TTableBox> FTableBoxes;
  std::unordered_map<const THorzLine*, TRect> FRuleBoxes;
  std::vector<TSection*> FSections;
  // The origin absolutely placed blocks stand against: the document's, or
  // that of the positioned block they are laid out in.
  int FRefX = 0, FRefY = 0;
  // The height the block being laid out offers its content (0: none), the
  // base of its content's percentage heights.
  int FAvailHeight = 0;
  std::vector<int> FDx; // glyph advances of the chunk being painted
  std::wstring FText;   // the chunk being painted
  std::vector<TLinePiece> FPieces;                        // of the line being painted
  mutable std::vector<TLinePiece> FHitPieces;             // of the line a point or a position is looked for in
  std::vector<std::pair<int, int>> FRightToLeftStretches; // from and to x of each, in the line being painted
  // The device draws in the measurer's fonts and units, so that the
  // measurer's character edges are the device's.
  bool FScreenUnits = false;
  struct TDeferredObject {
    const TSection* Section;
    const TObjPlace* Place;
  };
  std::vector<TDeferredObject> FDeferred; // floats of the paint under way
  // The paint order of the cell being ranked at each depth.
  std::vector<std::vector<TSectionBase*>> FPaintOrders{MaxLayoutDepth + 4};
  // Extents found so far, kept until the next layout.
  mutable std::unordered_map<const TSectionBase*, std::pair<int, int>> FExtents;
  std::pair<int, int> CellExtent(const TCellBasic& cell, int depth) const;
  std::pair<int, int> NodeExtent(const TSectionBase* node, int depth) const;
};

// The marker text of a list item: roman numerals and base-26 letters for
// any number, decimal for numbers below 1 (the tables of old stop at 20 and 26).
std::wstring ListMarkerText(char listType, int number);
