// The viewer control: every page of the program is shown in one. It has
// the text parsed into a document, lays the document out for its own
// width, paints it through an off-screen bitmap at the scroll offset,
// keeps its scroll bars in step, follows the mouse over links, selects
// text, and tells the host what happens through its events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "html/HtDocument.h"
#include "html/HtForms.h"
#include "html/HtLayout.h"
#include "html/HtReader.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Timers.h"
#include "platform/gui/WindowHandle.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"

LEXARO_EXCEPTION(EInOutError, Exception);

class THtmlView;
class THtMetaPrinter;

// A printed page's header or footer: canvas origin at the band's top left,
// w and h the band's size in layout units.
using TPagePrinted = std::function<void(TObject* sender, TCanvas& canvas, int numPage, int w, int h, bool& stopPrinting)>;

enum THTMLBorderStyle { htFocused, htNone, htSingle };

using ThtOptions = uint32_t;
constexpr ThtOptions htOverLinksActive = 0x01;
constexpr ThtOptions htNoLinkUnderline = 0x02;
constexpr ThtOptions htShowDummyCaret = 0x04;
constexpr ThtOptions htShowVScroll = 0x08;
constexpr ThtOptions htPrintTableBackground = 0x10;
constexpr ThtOptions htPrintMonochromeBlack = 0x20;

enum TProgressStage { psStarting, psRunning, psEnding };
using ThtProgressEvent = std::function<void(TObject* sender, TProgressStage stage, int percentDone)>;
using TMetaRefreshType = std::function<void(TObject* sender, int delay, const std::string& url)>;
// A background sound to play, or with terminate the one playing to stop.
using TSoundType = std::function<void(TObject* sender, const std::string& src, int loop, bool terminate)>;
using THotSpotEvent = std::function<void(TObject* sender, const std::string& src)>;
using THotSpotClickEvent = std::function<void(TObject* sender, const std::string& src, bool& handled)>;
using TLoadErrorEvent = std::function<void(TObject* sender, const std::string& message)>;

class TImageObj;
// What lay under the mouse when the right button was released.
struct TRightClickParameters {
  std::string URL, Target;
  TImageObj* Image = nullptr;
  int ImageX = 0, ImageY = 0; // the point within the picture
  std::wstring ClickWord;
};
using TRightClickEvent = std::function<void(TObject* sender, TRightClickParameters& parameters)>;

// The panel the document is painted on.
class TPaintPanel : public TCustomControl {
  LEXARO_CLASS(TPaintPanel)

public:
  TPaintPanel(TComponent* owner, THtmlView* viewer);
  THtmlView* Viewer() const { return FViewer; }
  // Set only while a paint runs: the off-screen bitmap's canvas.
  TCanvas* OffscreenCanvas() const { return FOffscreen; }
  // A drop on the panel reaches the viewer's OnDragDrop (panel coordinates).
  void DragDrop(TObject* source, int x, int y) override;

protected:
  // Drags over the panel are the viewer's: its OnDragOver decides.
  void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
  void Paint() override;
  void HandleMessage(TMessage& msg) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
  THtmlView* FViewer;
  TCanvas* FOffscreen = nullptr;
  // Where the keyboard focus was after the panel's last left press.
  TWindowHandle FFocusAfterPress = nullptr;
};

// The vertical bar, with a 32-bit range of its own.
class T32ScrollBar : public TScrollBar {
  LEXARO_CLASS(T32ScrollBar)

public:
  T32ScrollBar(TComponent* owner, THtmlView* viewer);
  int Position32() const { return FPosition32; }
  int Min32() const { return FMin32; }
  int Max32() const { return FMax32; }
  int Page32() const { return FPage32; }
  void ApplyRange(int position, int page, int min, int max);
  void SetPosition32(int value);
  void SetMax32(int value) { ApplyRange(FPosition32, FPage32, FMin32, value); }

  // While held, the window takes every change at once but the bar is not
  // redrawn; the last release redraws it, and only when its values differ
  // from those it showed at the first hold. A page reloaded at its reading
  // place (the position goes to the top and back) then costs no redraw at
  // all: some systems take milliseconds to draw a bar's arrows.
  void HoldRedraw();
  void ReleaseRedraw();
  class THeldRedraw {
  public:
    explicit THeldRedraw(T32ScrollBar* bar) : FBar(bar) {
      if (FBar) FBar->HoldRedraw();
    }
    ~THeldRedraw() {
      if (FBar) FBar->ReleaseRedraw();
    }
    THeldRedraw(const THeldRedraw&) = delete;
    THeldRedraw& operator=(const THeldRedraw&) = delete;

  private:
    T32ScrollBar* FBar;
  };

protected:
  void HandleMessage(TMessage& msg) override;
  void CreateWnd() override;

private:
  void SetScrollInfoNow();
  THtmlView* FViewer;
  int FPosition32 = 0, FMin32 = 0, FMax32 = 0, FPage32 = 0;
  int FHolds = 0;
  int FShown[4] = {}; // position, page, min and max at the first hold
};

// One history entry: where the page was left.
struct PositionObj {
  int Pos = 0;
  uint8_t FileType = 0;
  std::unique_ptr<std::vector<std::vector<std::string>>> FormData;
};

// Posted to the viewer's own window when a form was submitted; the host
// hears of it from there, outside the control's own event.
constexpr UINT WM_HtFormSubmit = WM_USER + 100;

// The viewer's busy mark for a scope: loads, relayouts and deferred pictures
// wait meanwhile, so the document cannot change under a run that lets
// messages through; it is taken down whatever leaves the scope.
class TProcessingRun {
public:
  explicit TProcessingRun(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TProcessingRun() { FFlag = false; }
  TProcessingRun(const TProcessingRun&) = delete;
  TProcessingRun& operator=(const TProcessingRun&) = delete;

private:
  bool& FFlag;
};

class THtmlView : public TWinControl {
  LEXARO_CLASS(THtmlView)

public:
  explicit THtmlView(TComponent* owner);
  ~THtmlView() override;

  // ---- loading ----
  // Shows text; reference may name an address and, after "#", an anchor.
  void LoadFromString(const std::string& text, const std::string& reference = std::string());
  void LoadFromStrings(const TStrings& strings, const std::string& reference = std::string());
  void LoadFromBuffer(const char* buffer, int size, const std::string& reference = std::string());
  // "Can't locate file: " when the file is missing (the document is kept).
  void LoadFromFile(const std::string& fileName);
  // Shows a picture file as a page that holds only that picture.
  void LoadImageFile(const std::string& fileName);
  // A META refresh of the last load: its delay in seconds (0: none) and address.
  int MetaRefreshDelay() const { return FMetaRefreshDelay; }
  const std::string& MetaRefreshAddress() const { return FMetaRefreshAddress; }
  virtual void Clear();
  TSectionList& Document() const { return *FDocument; }
  THtLayout& Layout() const { return *FLayout; }
  const std::string& CurrentFile() const { return FCurrentAddress; }
  const std::string& DocumentTitle() const { return FPageTitle; }
  const std::string& DocumentSource() const { return FSourceText; }
  bool Processing() const { return FProcessing; }

  // ---- properties ----
  const std::string& DefFontName() const { return FDefFontName; }
  void SetDefFontName(const std::string& v) { FDefFontName = v; }
  const std::string& DefPreFontName() const { return FDefPreFontName; }
  // This and the three link colours apply to the shown document at once.
  void SetDefPreFontName(const std::string& v);
  double DefFontSize() const { return FDefFontSize; }
  void SetDefFontSize(double v);
  TColor DefFontColor() const { return FDefFontColor; }
  void SetDefFontColor(TColor v) { FDefFontColor = v; }
  TColor DefHotSpotColor() const { return FDefHotSpotColor; }
  void SetDefHotSpotColor(TColor v);
  TColor DefVisitedLinkColor() const { return FDefVisitedLinkColor; }
  void SetDefVisitedLinkColor(TColor v);
  TColor DefOverLinkColor() const { return FDefOverLinkColor; }
  void SetDefOverLinkColor(TColor v);
  TColor DefBackground() const { return FDefBackground; }
  void SetDefBackground(TColor v);
  uint8_t CharSet() const { return FCharSet; }
  void SetCharSet(uint8_t v) { FCharSet = v; }
  int MarginHeight() const { return FMarginHeight; }
  void SetMarginHeight(int v) { FMarginHeight = v; }
  int MarginWidth() const { return FMarginWidth; }
  void SetMarginWidth(int v) { FMarginWidth = v; }
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle v);
  THTMLBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(THTMLBorderStyle v);
  ThtOptions HtOptions() const { return FHtOptions; }
  // The link-hover, print and dummy-caret flags reach the shown document at
  // once; the link underline and the bar's place wait for the next layout.
  void SetHtOptions(ThtOptions v);
  bool NoSelect() const { return FNoSelect; }
  void SetNoSelect(bool v);
  int HistoryMaxCount() const { return FHistoryMaxCount; }
  void SetHistoryMaxCount(int v);
  int VisitedMaxCount() const { return FVisitedMaxCount; }
  void SetVisitedMaxCount(int v);
  const std::string& ServerRoot() const { return FServerRoot; }
  void SetServerRoot(const std::string& v);

  // ---- formatting, scrolling and painting ----
  void ScrollTo(int y);
  int VScrollPosition() const;
  void SetVScrollPosition(int v);
  int VScrollRange() const;
  int HScrollPosition() const { return FHorzPos; }
  void Relayout();
  void FormatDocument();
  int DocHeight() const { return FDocHeight; }
  int MaxLineWidth() const { return FMaxLineWidth; }
  TPaintPanel* PaintPanel() const { return FPaintPanel; }
  T32ScrollBar* VerticalBar() const { return FVerticalBar; }
  TScrollBar* HorizontalBar() const { return FHorizontalBar; }
  bool BackgroundFixed() const { return FBackgroundFixed; }
  // Paints the document into the paint panel's off-screen canvas.
  virtual void PaintDocument(TObject* sender);
  // Puts the form controls away and paints again at once: the paint shows
  // again those that are in view.
  void Repaint() override;
  // The engine's palette on screens of 256 colours or fewer, else none. It
  // is asked for when the system's palette changed: the viewer is redrawn.
  HPALETTE GetPalette();
  // The paint of one panel rectangle into dc (the off-screen bitmap).
  void DrawBackground(HDC dc, const TRect& r);

  // ---- selection and positions ----
  int Caret() const { return FCaret; }
  int SelStart() const { return FDocument->SelStart; }
  void SetSelStart(int v);
  int SelLength() const;
  void SetSelLength(int v);
  std::wstring SelText() const;
  // The text of the whole page, as a copy of all of it would give it.
  std::wstring DocumentText() const;
  void SelectAll();
  void CopyToClipboard();
  bool WordAtPoint(int x, int y, int& st, int& en, std::wstring& word);
  int DocumentPosition() const;
  void SetDocumentPosition(int v);
  int DisplayToSourcePos(int displayPos) const { return FLayout->DisplayToSource(displayPos); }
  int SourceToDisplayPos(int sourcePos) const { return FLayout->SourceToDisplay(sourcePos); }
  bool DisplayPosToPoint(int displayPos, int& x, int& y) const { return FLayout->PosToPoint(displayPos, x, y); }

  // ---- links and history ----
  const std::string& LinkURL() const { return FLinkURL; }
  const std::string& LinkTarget() const { return FLinkTarget; }
  // The link test at paint-panel point (x, y): which of a link (a copy the
  // caller owns), a form control (an image input) and a tool-tip title lie
  // there. It also marks the link run and the picture under the mouse.
  TLinkKinds GetLinkAt(int x, int y, std::unique_ptr<TUrlTarget>& linkObject, TFormControlObj*& formControl,
                       std::string& title);
  bool ScrollToAnchor(const std::string& name);
  void FollowLink();
  virtual void ExpandLinkName(const std::string& name, std::string& result);
  int HistoryCount() const { return static_cast<int>(FHistoryNames.size()); }
  const std::string& HistoryName(int i) const { return FHistoryNames[static_cast<size_t>(i)]; }
  const PositionObj& HistoryPosition(int i) const { return *FHistoryPositions[static_cast<size_t>(i)]; }
  void ClearHistory();
  const std::vector<std::string>& VisitedList() const { return FVisited; }
  void AddVisited(const std::string& address);
  bool LinkFollowed() const { return FLinkFollowed; }

  // ---- pictures and host panels (HtViewImages.cpp) ----
  bool ViewImages() const { return FDocument->ImagesShown; }
  // Off: every picture shows as its placeholder; on again: pictures not
  // yet requested are requested. The reading place is kept.
  void SetViewImages(bool v);
  int ImageCacheCount() const { return FImageCacheCount; }
  // 0 .. 20 loads an unused picture stays cached.
  void SetImageCacheCount(int v);
  TStringBitmapList* ImageCache() const { return FImageCache.get(); }
  const TGetBitmapEvent& OnBitmapRequest() const { return FDocument->OnBitmapRequest; }
  void SetOnBitmapRequest(TGetBitmapEvent handler) { FDocument->OnBitmapRequest = std::move(handler); }
  const TGetImageEvent& OnImageRequest() const { return FDocument->OnImageRequest; }
  void SetOnImageRequest(TGetImageEvent handler) { FDocument->OnImageRequest = std::move(handler); }
  void SetOnPanelCreate(TPanelCreateEvent handler) { FDocument->OnPanelCreate = std::move(handler); }
  void SetOnPanelDestroy(TPanelDestroyEvent handler) { FDocument->OnPanelDestroy = std::move(handler); }
  void SetOnPanelPrint(TPanelPrintEvent handler) { FDocument->OnPanelPrint = std::move(handler); }
  // A picture the host deferred has arrived (the stream stays the caller's):
  // every picture waiting for src shows it, or the failed picture when the
  // stream holds none. False while a load or relayout runs.
  bool InsertDeferredImage(const std::string& src, TMemoryStream* stream);
  // The picture at paint-panel point (x, y) and the point within it.
  TImageObj* ImageAt(int x, int y, int& ix, int& iy) const;
  std::function<void(TObject* sender, TImageObj* obj, TMouseButton button, TShiftState shift, int x, int y)>
      OnImageClick;
  std::function<void(TObject* sender, TImageObj* obj, TShiftState shift, int x, int y)> OnImageOver;

  // ---- printing ----
  // Margins in centimetres; PrintScale above 1 prints smaller (0.25..4).
  double PrintMarginLeft() const { return FPrintMarginLeft; }
  void SetPrintMarginLeft(double v) { FPrintMarginLeft = v; }
  double PrintMarginRight() const { return FPrintMarginRight; }
  void SetPrintMarginRight(double v) { FPrintMarginRight = v; }
  double PrintMarginTop() const { return FPrintMarginTop; }
  void SetPrintMarginTop(double v) { FPrintMarginTop = v; }
  double PrintMarginBottom() const { return FPrintMarginBottom; }
  void SetPrintMarginBottom(double v) { FPrintMarginBottom = v; }
  double PrintScale() const { return FPrintScale; }
  void SetPrintScale(double v);
  // The page being printed during a run; the last page handled after it.
  int PrintPage() const { return FPrintPage; }
  // Prints pages fromPage..toPage on the program's printer.
  void Print(int fromPage, int toPage);
  // Records every page; countOnly draws no content. The number of pages.
  int PrintToRecorder(THtMetaPrinter& recorder, bool countOnly);
  // "Printer not available" without a printer.
  int PrintedPageCount();
  TPagePrinted OnPrintHeader, OnPrintFooter;

  // ---- forms ----
  // A form was submitted (fired from the message queue, after the click).
  TFormSubmitEvent OnFormSubmit;
  TObjectClickEvent OnObjectClick, OnObjectFocus, OnObjectBlur, OnObjectChange;
  TFileBrowseEvent OnFileBrowse;

  // ---- events ----
  THotSpotEvent OnHotSpotCovered;
  THotSpotClickEvent OnHotSpotClick;
  TMouseEvent OnMouseDouble;
  TRightClickEvent OnRightClick;
  TNotifyEvent OnHistoryChange;
  // A load or relayout begins (true) and ends (false).
  std::function<void(TObject* sender, bool processing)> OnProcessing;
  // The text about to be parsed; the handler may change it.
  std::function<void(TObject* sender, std::string& text)> OnParseBegin;
  TNotifyEvent OnParseEnd;
  // A followed link whose page cannot be loaded; without a handler the
  // message is shown to the user.
  TLoadErrorEvent OnLinkLoadError;
  ThtProgressEvent OnProgress;
  TMetaRefreshType OnMetaRefresh;
  TSoundType OnSoundRequest;
  THtmlParseEvents ParseEvents;

  // The panel's mouse handlers (panel coordinates).
  virtual void PanelMouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void PanelMouseMove(TShiftState shift, int x, int y);
  virtual void PanelMouseUp(TMouseButton button, TShiftState shift, int x, int y);
  void PanelDoubleClick(TShiftState shift, int x, int y);
  virtual void ExtendSelection(int x, int y);
  // The vertical bar was scrolled by the user: code as in WM_VSCROLL.
  void VerticalScroll(int code, int trackPos);
  // One step of the automatic scroll (every 100 ms) for the mouse at panel
  // Y: while selecting, 16 pixels with the mouse just outside the viewer
  // and 128 beyond 15 pixels out; while drag-scrolling with the middle
  // button, 8 or 32 pixels by its distance from where it went down.
  static int AutoScrollStep(bool selecting, int y, int viewHeight, int dragStartY);

protected:
  void HandleMessage(TMessage& msg) override;
  void PaintWindow(HDC dc) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
  void DoEnter() override;
  void DoExit() override;
  void Resize() override;
  virtual bool DoHotSpotClick();

private:
  friend class TPaintPanel;
  // kind: 0 a page, 2 a picture file shown as a page.
  void LoadDocument(const std::string& text, const std::string& reference, uint8_t kind = 0);
  void MetaSeen(const std::string& httpEq, const std::string& content);
  void Progress(TProgressStage stage, int percent) {
    if (OnProgress) OnProgress(this, stage, percent);
  }
  void PrepareLoad();
  void LayOutAtWidth(int w);
  // Formats the document again and puts the reading place back.
  void FormatKeepingPlace();
  void ArrangeScrollBars();
  void MoveView(int y);
  void ScrollPanelBy(int oldTop, int newTop);
  void HoverTimer(TObject* sender);
  void AutoScrollLoop();
  using TFormValues = std::unique_ptr<std::vector<std::vector<std::string>>>;
  // formData: the values of the page being left, kept with its entry.
  void AddToHistory(const std::string& address, const std::string& title, uint8_t kind, int position,
                    TFormValues formData = nullptr);
  void MarkVisitedLinks();
  std::string FullLinkAddress(const std::string& url);
  void SetHover(TFontObj* run);
  void RightClick(int x, int y);

  void InitPictures();
  // The document's background picture tiled into r; false when there is none.
  bool DrawBackgroundPicture(HDC dc, const TRect& r);
  void PreparePictures();
  void ImageMouse(bool up, TMouseButton button, TShiftState shift, int x, int y);
  // Before the document, so that it outlives the pictures using it.
  std::unique_ptr<TStringBitmapList> FImageCache;
  int FImageCacheCount = 5;
  std::unique_ptr<TSectionList> FDocument;
  std::unique_ptr<THtLayout> FLayout;
  TPaintPanel* FPaintPanel = nullptr;
  T32ScrollBar* FVerticalBar = nullptr;
  TScrollBar* FHorizontalBar = nullptr;
  TTimer* FHoverTimer = nullptr;

  std::string FDefFontName = "Times New Roman", FDefPreFontName = "Courier New";
  double FDefFontSize = 12;
  TColor FDefFontColor = clBtnText, FDefHotSpotColor = 0xFF0000, FDefVisitedLinkColor = 0x800080, FDefOverLinkColor = 0xFF0000;
  TColor FDefBackground = clBtnFace;
  uint8_t FCharSet = 1;
  int FMarginHeight = 5, FMarginWidth = 10;
  TScrollStyle FScrollBars = ssBoth;
  THTMLBorderStyle FBorderStyle = htFocused;
  ThtOptions FHtOptions = htPrintTableBackground | htPrintMonochromeBlack;
  bool FNoSelect = false;
  int FHistoryMaxCount = 0;
  int FVisitedMaxCount = 50;
  std::string FServerRoot;

  bool FConstructing = true;
  bool FProcessing = false;
  bool FDrawBlocked = false;
  bool FBackgroundFixed = false;
  std::string FSourceText;
  std::string FCurrentAddress, FPageTitle, FPageBase;
  uint8_t FLoadKind = 0;
  int FMetaRefreshDelay = 0;
  int FLayoutProgressBase = 75; // where layout's share of the progress starts
  std::string FMetaRefreshAddress;
  int FDocHeight = 0, FMaxLineWidth = 0;
  int FVBarWidth = 16;
  int FHorzPos = 0;

  std::string FLinkURL, FLinkTarget;
  TFontObj* FHoverRun = nullptr;
  bool FLinkFollowed = false;
  int FCaret = 0, FSelAnchor = -1;
  bool FSelBackward = false; // the selection was made from its end towards its start
  bool FLeftButtonDown = false, FSelectDragging = false, FAutoScrolling = false;
  // A drawn control's new window that the press on the panel went on to:
  // the release follows it there.
  HWND FPressedControlWindow = nullptr;
  // A press on a drawn control goes on to the window it gets now; false
  // when no drawn control is at (x, y).
  bool PressDrawnControl(int x, int y);
  // Tab on the viewer of a page of drawn controls: the first control in
  // tab order that the view shows (the last with backwards), else the
  // first (last) of all, takes the focus.
  bool FocusControlByTab(bool backwards);
  bool FDragScrollMode = false;
  int FDragStartY = 0;

  std::vector<std::string> FHistoryNames, FHistoryTitles;
  std::vector<std::unique_ptr<PositionObj>> FHistoryPositions;
  int FHistoryPos = 0;
  std::vector<std::string> FVisited;

  // Forms: the windows of the controls, and submissions waiting for the
  // message that hands them to the host (each one is kept until then).
  void PrepareFormControls();
  void FireFormSubmit();
  struct TPendingSubmit {
    std::string Action, Target, EncType, Method;
    std::vector<std::string> Pairs;
  };
  THtFormEvents FFormEvents;
  std::vector<TPendingSubmit> FPendingSubmits;

  double FPrintMarginLeft = 2.0, FPrintMarginRight = 2.0, FPrintMarginTop = 2.0, FPrintMarginBottom = 2.0;
  double FPrintScale = 1.0;
  int FPrintPage = 0;
};
