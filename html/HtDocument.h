// The document the reader builds: the root (TSectionList) with its style
// sheet, anchors, links, forms and maps, and the nodes below it: cells,
// blocks, list items, tables, rules, page breaks and text sections with
// their font and link runs. Layout and painting build on these nodes; the
// nodes keep what the parse knew (computed styles, attributes, source
// positions) so that they need not look back at the parse.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "html/HtIDObject.h"
#include "html/HtImageMaps.h"
#include "html/HtImageObj.h"
#include "html/HtShared.h"
#include "html/HtStyles.h"

class TSectionList;
class TCellBasic;
class TBlock;
class ThtmlForm;
class TObject;
class TWinControl;
struct THtFormEvents;
typedef struct HDC__* HDC;


class TChPosObj : public TIDObject {
public:
  TChPosObj(TSectionList* document, int chPos) : Document(document), ChPos(chPos) {}
  TSectionList* Document;
  int ChPos;
};

// Named anchors and elements with an ID; the last one registered under a
// name wins. Names compare without regard to case.
class TIDNameList {
public:
  explicit TIDNameList(TSectionList* document) : Document(document) {}
  TSectionList* Document;
  void AddObject(const std::string& name, TIDObject* obj);
  void AddChPos(const std::string& name, int pos);
  void Clear() { FEntries.clear(); }
  int Count() const { return static_cast<int>(FEntries.size()); }
  // The object registered under name, or null.
  TIDObject* Find(const std::string& name) const;
  // Every name registered, in name order.
  std::vector<std::string> Names() const;
  // Entries naming target are dropped.
  void Remove(const TIDObject* target);
  // Entries naming target now name the source position pos instead.
  void Retarget(const TIDObject* target, int pos);

private:
  struct TNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  struct TEntry {
    TIDObject* Obj;
    std::unique_ptr<TChPosObj> Owned;
  };
  std::map<std::string, TEntry, TNameLess> FEntries;
};

// ---- Sections ---------------------------------------------------------------------

class TSectionBase : public TIDObject {
public:
  explicit TSectionBase(TCellBasic* owner);
  TCellBasic* OwnerCell;
  TSectionList* Document;
  int SourcePos = -1;
  virtual const char* KindName() const = 0;
  // An empty text section is dropped when it is handed to its cell.
  virtual bool IsEmptySection() const { return false; }
  virtual void Dump(std::string& out, int indent) const;
};

class TCellBasic : public THtPooled {
public:
  TCellBasic(TSectionList* document, TBlock* ownerBlock);
  virtual ~TCellBasic();
  TSectionList* Document;
  TBlock* OwnerBlock;
  TFreeList<TSectionBase> Sections;
  // Takes the section; an empty text section is unregistered and freed.
  void AddSection(std::unique_ptr<TSectionBase> section);
  // Removes the section (it must be here) and hands it back.
  std::unique_ptr<TSectionBase> ExtractSection(TSectionBase* section);
  // When the last block (text and absolutely positioned blocks passed over)
  // has the automatic paragraph margin at its bottom, that margin is
  // dropped: true. For a list item the answer is that of its content.
  bool DropLastBottomMargin();
  void DumpSections(std::string& out, int indent) const;
};

// The content of a block.
class TBlockCell : public TCellBasic {
public:
  using TCellBasic::TCellBasic;
};

class TBlock : public TSectionBase {
public:
  // Unless told otherwise the block collapses its top margin with what
  // stands before it in owner (CollapseMargins).
  TBlock(TSectionList* document, TProperties* props, TCellBasic* owner, TAttributeList* attributes,
         bool collapseMargins = true);
  const char* KindName() const override { return "block"; }
  // Collapses the top margin with the bottom margin of the block before it
  // in its cell (whose bottom margin becomes 0), or drops a paragraph's
  // default top margin at the top of a cell. Runs once, when the block is
  // built, before it joins its cell.
  void CollapseMargins();
  void Dump(std::string& out, int indent) const override;
  std::unique_ptr<TBlockCell> MyCell;
  std::string TagName, Class, ID;
  TBoxValues BoxValues;   // the computed box properties, for layout
  TMarginArray MargArray{}; // vertical margins resolved; the rest by layout
  bool TopIsParagraph = false, BottomIsParagraph = false;
  bool BottomIsParagraphDefault = false;
  int Justify = ANone;      // from text-align
  int FloatKind = ANone;
  int Positioning = 0;
  // The paint-order key among the block's siblings: z-index x 10 for a
  // positioned block; an absolute or floated one at 0 goes above the flow.
  int StackLevel = 0;
  int Visibility = 2;
  bool DisplayNone = false;
  int ClearKind = clrNone; // CSS clear: the border box goes below those floats
  bool MarkerGutter = false;
  TColor BackgroundColor = clNone;
  int BorderStyle = bssNone;
  int EmPixels = 0, ExPixels = 0;
  bool PageBreakBefore = false, PageBreakAfter = false, AvoidBreakInside = false;
  std::string BackgroundImage;
  // The element's TITLE (inherited from its parent when it has none): the
  // tool-tip text over the block's box.
  std::string Title;
  // The picture tiled behind the content, when background-image names one.
  std::unique_ptr<TBackgroundImage> Background;
  void SetParagraphBottom();

protected:
  virtual void DumpHead(std::string& out) const;
};

class TBodyBlock : public TBlock {
public:
  using TBlock::TBlock;
  const char* KindName() const override { return "body"; }
};

class TBlockLI : public TBlock {
public:
  TBlockLI(TSectionList* document, TProperties* props, TCellBasic* owner, int listSymbol, bool plain,
           char listType, int listNumber, int listLevel, TAttributeList* attributes);
  const char* KindName() const override { return "li"; }
  int ListSymbol;
  bool Plain;
  char ListType;
  int ListNumber;
  int ListLevel;
  int ListStyleType;
  // list-style-image: drawn in the marker's place; null when none is given
  // or after the picture failed (the marker shows again).
  std::unique_ptr<TImageObj> MarkerImage;

protected:
  void DumpHead(std::string& out) const override;
};

class THorzLine : public TSectionBase {
public:
  THorzLine(TSectionList* document, TProperties* props, TCellBasic* owner, TAttributeList* attributes);
  const char* KindName() const override { return "hr"; }
  void Dump(std::string& out, int indent) const override;
  int Align = ANone;
  int VSize = 2;
  int Width = 0; // 0: full width
  bool WidthIsPercent = false;
  TColor Color = clNone;
  bool NoShade = false;
};

class THRBlock : public TBlock {
public:
  using TBlock::TBlock;
  const char* KindName() const override { return "hrblock"; }
  THorzLine* Line = nullptr;
  int Align = ANone;
};

class TPage : public TSectionBase {
public:
  using TSectionBase::TSectionBase;
  const char* KindName() const override { return "page"; }
};

// ---- Objects inside text ------------------------------------------------------------

// A form control of the document (INPUT, SELECT, TEXTAREA). The parse
// fills the fields; the kinds of control (html/HtForms.h) add the window
// control the user works with and what the control submits.
class TFormControlObj : public TIDObject {
public:
  TFormControlObj(ThtmlForm* form, const std::string& kind, TAttributeList* attributes, int pos);
  ~TFormControlObj() override;
  ThtmlForm* MyForm;
  TSectionList* Document = nullptr;
  std::string Kind; // input type, "select" or "textarea"
  std::string Name, Value;
  std::string IDText, ClickScript, FocusScript, BlurScript, ChangeScript;
  std::vector<std::string> AllAttributes; // name=value
  std::vector<std::string> Lines;
  struct TOption {
    std::wstring Text;
    bool Selected;
    std::vector<std::string> Attributes; // name=value
  };
  std::vector<TOption> Options;
  bool Checked = false; // CHECKED given: the initial state
  int TabIndex = 0;
  bool IsDisabled = false;
  int Pos;
  ThtFontInfo Font; // the element's font
  int DocY = 0;
  bool Focused = false;
  bool ShownByPaint = false; // set by painting, cleared when the view moves
  int VAlign = ABottom;
  int MarginLeft = 0, MarginRight = 0, StyleHeight = 0, StyleWidth = 0;
  bool StyleWidthIsPercent = false;
  // The width the control takes without a percentage: what a table cell
  // must make room for when the control takes a share of it.
  int NaturalWidth = 120;
  TWinControl* WindowControl = nullptr; // owned; null until made
  // Where the window control goes once the control comes near the view;
  // until then the window control keeps the state without a window.
  TWinControl* Panel = nullptr;
  int TabRank = -1; // place in the document's TabSequence

  int GetTopY() const override { return DocY; }
  // The window control on parent (null: a control without a window).
  virtual void MakeWindowControl(TWinControl* parent) { (void)parent; }
  virtual void FireChange() {}
  virtual void RememberState() {}
  virtual void ApplyStyle(TProperties* props);
  // Draws the control at (x, y) of a printed page; width, when above 0, is
  // the width the page's layout gave it (a percentage of its line's room).
  virtual void PaintForPrint(HDC dc, int x, int y, int width = 0) { (void)dc, (void)x, (void)y, (void)width; }
  virtual void ResetToInitial() {}
  // The pair of index (name=value, empty for none); false past the last.
  virtual bool SubmissionPair(int index, std::string& pair) { (void)index, (void)pair; return false; }
  virtual void SetSizes() {}
  // The room the control takes in its line, margins not included.
  virtual void BoxSize(int& width, int& height) const;
  // A width given in percent: the section gives the control its share of
  // the line's room, width pixels; a window takes it at once.
  void TakeShareOfWidth(int width);
  // Painting shows the control at panel point (x, y); true when it has no
  // window there and the painter must draw it.
  virtual bool Place(int x, int y) { (void)x, (void)y; ShownByPaint = true; return false; }
};

// The kind of control an element makes (html/HtForms.cpp).
std::unique_ptr<TFormControlObj> NewFormControlObj(ThtmlForm* form, const std::string& kind, TAttributeList* attributes,
                                                   int pos);

class ThtmlForm {
public:
  ThtmlForm(TSectionList* document, TAttributeList* attributes);
  TSectionList* Document;
  std::string Method, Action, Target, EncType;
  std::vector<TFormControlObj*> Controls;
  int VisibleControlCount = 0;
  // Adds control; true when it is a hidden input.
  bool AddControl(TFormControlObj* control);
  // Hands the pairs of the enabled controls, then buttonPair, to the host.
  void Submit(const std::string& buttonPair);
  void ResetAll();
  // The panel paints again when its controls are drawn ones.
  void RedrawControls();
  // The pairs of every control, disabled ones too.
  std::vector<std::string> CollectAll();
  void SizeControls();
  // Unchecks the other radio buttons of the form with radio's name.
  void UncheckOthers(TFormControlObj* radio);
  void ControlKeyDown(TObject* sender, uint16_t& key, uint16_t shift);
  void ControlKeyPress(TObject* sender, char& key);
};

// ---- Text sections --------------------------------------------------------------------

class TSection : public TSectionBase {
public:
  TSection(TSectionList* document, TCellBasic* owner, TProperties* props, TAttributeList* attributes,
           const TUrlTarget& urlTarget, bool firstLineIndent);
  ~TSection() override;
  const char* KindName() const override { return "section"; }
  bool IsEmptySection() const override;
  void Dump(std::string& out, int indent) const override;

  std::wstring Buff;      // the text; 2 control, 4 image or panel, 8 line break
  std::vector<int> XP;    // the source position of each character
  std::string NoBreaks;   // 'n' where the text may not be broken
  TFontList Fonts;
  TImageObjList Images;
  TFreeList<TPanelObj> Panels;
  TFreeList<TFormControlObj> Controls;
  int Justify = ALeft;
  // The page chose the alignment; without a choice a paragraph that begins
  // with right-to-left letters lines up at the right.
  bool JustifyGiven = false;
  int ClearAttr = clrNone;
  bool FirstLineIndent;
  bool AnchorName = false;
  int LineHeight = -1;
  int TextIndent = 0;
  bool TextIndentPercent = false; // TextIndent is a percentage of the line's room
  std::string ID;
  int SectionNumber = 0;

  // Adds text; blanks are collapsed unless the section keeps them.
  void AppendToken(const TokenObj& token, bool noBreak, int textTransform);
  void AppendChar(wchar_t ch, int pos, bool noBreak = false);
  void StartFontRun(TProperties* props);
  void SetLinkRun(bool start, TProperties* props, const TUrlTarget& target);
  TImageObj* AppendImage(TAttributeList* attributes, int pos);
  TPanelObj* AppendPanel(TAttributeList* attributes, int pos);
  TFormControlObj* AppendFormControl(ThtmlForm* form, const std::string& kind, TAttributeList* attributes, int pos);
  // Takes the section out of the document's lists before it is discarded.
  void Unregister();
  // Gives the characters a run's face has no glyph for runs of their own in
  // a face that draws them; done once the section's text is complete.
  void ApplyFontFallback();
  std::wstring DisplayText() const;

protected:
  virtual bool KeepsBlanks() const { return false; }

private:
  void AddRun(TProperties* props, bool link, const TUrlTarget* target);
  bool FInLink = false;
  TUrlTarget FLinkTarget;
};

class TPreFormated : public TSection {
public:
  using TSection::TSection;
  const char* KindName() const override { return "pre"; }

protected:
  bool KeepsBlanks() const override { return true; }
};

// ---- Tables ---------------------------------------------------------------------------

class TCellList;

class TCellObj : public THtPooled {
public:
  TCellObj(TSectionList* document, int vAlign, TAttributeList* attributes, TProperties* props);
  std::unique_ptr<TBlockCell> Cell;
  std::string TagName; // "td" or "th"
  int ColSpan = 1, RowSpan = 1;
  int SpecWidth = 0;
  bool WidthIsPercent = false;
  int SpecHeight = 0;
  int HeightPercent = 0; // HEIGHT in percent of the table's height (0..100)
  int VAlign;
  TColor BgColor = clNone;
  bool NoWrap = false;
  int Justify = ANone;
  TMarginArray Padding{};
  // The picture's address and placement (BACKGROUND, or background-image,
  // which wins; a row's when the cell names none), and the picture tiled.
  std::string BackgroundURL;
  BackgroundPosition BackgroundPos{};
  std::unique_ptr<TBackgroundImage> Background;
  // Called as the cell joins its row, before the picture is made: the row's
  // picture and height reach the cell.
  void TakeRowBackground(const TCellList& row);
  // CSS borders (HtCellBorders.cpp): one style and colour for the four sides.
  int BorderStyle = bssNone;
  TColor BorderColor = clNone;
  int BorderWidths[4] = {}; // left, top, right, bottom
  void ReadBorders(TProperties& props, const TBoxValues& values);
  // The frame on side (0 left, 1 top, 2 right, 3 bottom) inside the cell's
  // box: its CSS border, or the classic one-pixel frame of a bordered table.
  int FrameSide(int side, bool tableBorder) const;

private:
  void ReadCellAttributes(const TAttributeList& attributes);
  void ReadCellStyleSizes(const TProperties& props);
};

class TCellList : public THtPooled {
public:
  TCellList(TAttributeList* attributes, TProperties* props);
  TFreeList<TCellObj> Cells;
  TColor BgColor = clNone;
  int VAlign = AMiddle;
  int GivenHeight = 0, GivenHeightPercent = 0; // the row's HEIGHT
  std::string BackgroundURL;
  BackgroundPosition BackgroundPos{};
};

class ThtmlTable : public TSectionBase {
public:
  ThtmlTable(TSectionList* document, TCellBasic* owner, TAttributeList* attributes, TProperties* props);
  const char* KindName() const override { return "table"; }
  void Dump(std::string& out, int indent) const override;
  TFreeList<TCellList> Rows;
  struct TColumnInfo {
    int Width;
    bool Percent;
    std::string Align;
    int VAlign;
  };
  std::vector<TColumnInfo> ColumnInfo;
  void AddColumnInfo(int width, bool percent, const std::string& align, int vAlign);
  int Border = 0, CellSpacing = 2, CellPadding = 1;
  int SpecHeight = 0; // pixels the rows are stretched to fill
  int SpecWidth = 0;
  bool WidthIsPercent = false;
  TColor BgColor = clNone, BorderColor = clNone;
  // The frames' lit and shaded sides (BORDERCOLOR sets both); clNone: the
  // system's button highlight and shadow.
  TColor LightColor = clNone, DarkColor = clNone;
  std::string ID;
};

class TTableBlock : public TBlock {
public:
  TTableBlock(TSectionList* document, TProperties* props, TCellBasic* owner, ThtmlTable* table,
              TAttributeList* attributes);
  const char* KindName() const override { return "tableblock"; }
  ThtmlTable* Table;
};

class TTableAndCaptionBlock : public TBlock {
public:
  TTableAndCaptionBlock(TSectionList* document, TProperties* props, TCellBasic* owner, TTableBlock* tableBlock);
  const char* KindName() const override { return "captioned"; }
  int TableIndex = 0;
  TBlock* CaptionBlock = nullptr;
  TTableBlock* TableBlock;
  // With a caption the wrapper floats or is aligned; the table inside it
  // stays in the wrapper's flow.
  void SetCaption(TBlock* caption);
};

// ---- The document root -----------------------------------------------------------------

struct TInlineRec {
  int StartSource;
  int EndSource;
  int Serial;
  TMarginArray Metrics;
};

// Counts the selected characters, or copies them into a buffer: the marker
// codes 2, 4 and 8 are neither counted nor copied.
class SelTextCount {
public:
  virtual ~SelTextCount() = default;
  int CharCount = 0;
  virtual void Append(const wchar_t* chars, int count);
  virtual int Finish() { return CharCount; }
};

class SelTextBuf : public SelTextCount {
public:
  SelTextBuf(wchar_t* dest, int destSize) : Dest(dest), DestSize(destSize) {}
  wchar_t* Dest;
  int DestSize;
  void Append(const wchar_t* chars, int count) override;
  int Finish() override;
};
void AppendLine(SelTextCount& buffer, const wchar_t* chars, int count);

class TSectionList : public TCellBasic {
public:
  TSectionList();
  ~TSectionList() override;

  bool ImagesShown = true;
  bool Printing = false;
  bool PrintTableBackground = false, PrintMonochromeBlack = false;
  int ViewTop = 0;
  bool ViewMoved = false;
  int SelStart = -1, SelEnd = -1;
  std::string PreformattedFont;
  TColor LinkColor = 0, VisitedLinkColor = 0, HoverLinkColor = 0;
  TColor BackgroundColor = clWhite;
  std::string BackgroundName;
  BackgroundPosition BackgroundPos{};
  bool BackgroundFetched = false;
  TFreeList<ThtmlForm> FormList;
  TFreeList<TMapItem> Maps;
  std::vector<TFormControlObj*> FormControls;
  // Controls with a TABINDEX, keyed "%.5d%.3d" by it and their number.
  std::multimap<std::string, TFormControlObj*> PendingTabOrders;
  // The host's form events (set by the viewer); null: forms submit nothing.
  THtFormEvents* FormEvents = nullptr;
  std::vector<TPanelObj*> Panels;
  std::vector<TFontObj*> LinkRuns;
  TFontObj* LinkUnderMouse = nullptr;
  bool HoverHighlight = false;
  // A thin caret is drawn at the selection's start (no selection needed).
  bool ShowDummyCaret = false;
  TStyleList StyleSheet;
  TIDNameList IDNameList;
  std::vector<TIDObject*> PositionList;
  std::vector<TInlineRec> InlineList;
  int TextSectionCount = 0;
  std::string ParsedTitle, ParsedBase, ParsedBaseTarget;

  // ---- pictures (HtImageObj.cpp) ----
  TStringBitmapList* ImageCache = nullptr; // the viewer's; shared by its print copies
  // Keys waited for, with the picture waiting (null: the document's background).
  std::vector<std::pair<std::string, TImageObj*>> WaitingImages;
  // Keys of picture files found missing on this page: a page naming one
  // missing file many times looks for it once.
  std::unordered_set<std::string> MissingPictureFiles;
  bool IsPrintCopy = false;
  TBitmap* BackgroundPicture = nullptr;
  TBitmap* BackgroundMaskBitmap = nullptr;
  TImageObj* ImageUnderMouse = nullptr;
  TGetBitmapEvent OnBitmapRequest;
  TGetImageEvent OnImageRequest;
  TPanelCreateEvent OnPanelCreate;
  TPanelDestroyEvent OnPanelDestroy;
  TPanelPrintEvent OnPanelPrint;
  TObject* Viewer = nullptr;            // the sender of the host events
  TWinControl* PanelParent = nullptr;   // where host panels live
  std::function<std::string(const std::string&)> ExpandLinkName;
  // From the cache, the host or a file; null when none (deferred tells
  // whether the host will deliver it later).
  TBitmap* RequestPicture(const std::string& address, int& transparencyKind, TBitmap*& mask, bool& fromCache,
                          bool& deferred);
  // A deferred picture has arrived; whether a relayout is needed.
  bool InsertPicture(const std::string& address, TStream* stream);
  TBitmap* FetchBackground();
  void ClearPictures();
  // ImageCache, or one of the document's own when no viewer gave one.
  TStringBitmapList& Cache();

  void Clear();
  void SetFonts(const std::string& name, const std::string& preName, double size, TColor color, TColor linkColor,
                TColor visitedColor, TColor hoverColor, TColor background, bool hoverHighlight, bool linkUnderline,
                uint8_t charSet, int marginHeight, int marginWidth);
  // The viewer's margins, where a BODY tag's own start.
  int DefMarginHeight = 5, DefMarginWidth = 10;
  void SetBackground(TColor color) { BackgroundColor = color; }
  void SetBackgroundImage(const std::string& name, const BackgroundPosition& placement);
  void RecordInlineBox(int sourcePos, TProperties* props, bool start);
  void ForgetControls();
  // Orders TabSequence, once per load: the controls with a TABINDEX by it,
  // then the others in document order.
  void ApplyTabOrders();
  // Every control with a window control, in tab order.
  std::vector<TFormControlObj*> TabSequence;
  // The controls whose windows stand on their panel now. A page may hold
  // thousands of controls: only those near the view, or next to the focus,
  // have a window.
  std::vector<TFormControlObj*> WindowedControls;
  // The controls next to the focused one in tab order keep their windows,
  // so that Tab and Shift+Tab reach them.
  TFormControlObj* FocusNeighbours[2] = {nullptr, nullptr};
  // The control's window on its panel, made now when it had none, in its
  // place among the panel's windows in tab order; false without a panel.
  bool ShowControlWindow(TFormControlObj* control);
  // With more than MaxControlWindows windows, frees those of the controls
  // farthest from the view (the view being viewHeight pixels from ViewTop)
  // down to half as many; the controls keep their state.
  void FreeFarControlWindows(int viewHeight);
  size_t MaxControlWindows = 400;
  // A page of more controls than MaxControlWindows draws them on its panel:
  // a window each would make every scroll move, make and free hundreds of
  // windows. A drawn control gets its window when the mouse comes over it,
  // it is pressed, or it takes the focus; set by each load.
  bool DrawnControls = false;
  // The drawn control (no window) the last paint put at panel point (x, y).
  TFormControlObj* DrawnControlAt(int x, int y) const;
  // Gives a drawn control its window where the paint put it; false when it
  // has none to get.
  bool WindowInPlace(TFormControlObj* control);
  // Controls the last paint did not show are hidden, or kept off the panel
  // at X -4000 while one of them has the focus, so the keyboard reaches them.
  void ParkFormControls();
  // The view now starts at document Y; no control or panel counts as shown.
  void MoveView(int y);
  // The values of every form ("name=value" per named control, one list per
  // form); none when the document has no form.
  std::unique_ptr<std::vector<std::vector<std::string>>> CollectFormValues() const;
  TIDObject* FindPositionByY(int y, int& objectY, int& index) const;
  // The whole document as indented text: one line per node.
  std::string Dump() const;

private:
  std::unique_ptr<TStringBitmapList> FOwnImageCache;
};

// Applies the engine's default fonts and colours (the viewer's defaults).
void SetDefaultFonts(TSectionList& document, double defFontSize = 12);
