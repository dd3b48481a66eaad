// The viewer control: loading, properties, the format pass, scroll bars,
// off-screen painting, links and hot spots, history, selection, positions
// and keys.
#include <windows.h>

#include "html/HtView.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "html/HtColorReduction.h"
#include "platform/gui/Application.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/MsgBox.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Posted by the mouse move to the viewer's own window, so that the scroll loop starts after the
// mouse handler has returned.
constexpr UINT WM_HtAutoScroll = WM_USER + 102;
constexpr UINT WM_HtFollowLink = WM_USER + 103;
// One line step in pixels. A page step is the panel's height less this, so a strip of the old view
// stays in sight.
constexpr int SmallChange = 16;

// Every character from 192 up counts as part of a word, so accented, Greek and Cyrillic words stay
// whole. The underscore, the hyphen, the apostrophe and the no-break space (160) end a word.
bool IsWordChar(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c >= 192;
}

} // namespace

// ---- TPaintPanel --------------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TPaintPanel, TCustomControl) {}

TPaintPanel::TPaintPanel(TComponent* owner, THtmlView* viewer) : TCustomControl(owner), FViewer(viewer) {
  SetControlStyle(ControlStyle() | csOpaque | csDoubleClicks | csCaptureMouse);
}

// Draws background and document into a buffer, then copies it to the screen in one go. While the
// buffer is being filled FOffscreen is set, and a paint that arrives meanwhile returns at once.
// PaintDocument takes its device context from the panel's off-screen canvas, so it draws nothing
// outside this method.
void TPaintPanel::Paint() {
  if (FViewer->FDrawBlocked || FOffscreen) return;
  HDC dc = Canvas()->Handle();
  RECT clip{};
  // With no usable clip rectangle the whole panel is painted.
  if (GetClipBox(dc, &clip) == ERROR || clip.right <= clip.left || clip.bottom <= clip.top) {
    clip = RECT{0, 0, Width(), Height()};
  }
  TRect r(clip.left, clip.top, clip.right, clip.bottom);
  // The background is drawn over the whole rectangle first.
  TPaintBuffer buffer(dc, r, TPaintBuffer::Covered);
  HDC mem = buffer.DC();
  TCanvas offscreen;
  offscreen.SetHandle(mem);
  FOffscreen = &offscreen;
  try {
    FViewer->DrawBackground(mem, r);
    FViewer->PaintDocument(this);
    // On a screen of 256 colours the picture keeps the engine's colours.
    HPALETTE oldPalette = EnginePalette ? SelectPalette(dc, EnginePalette, FALSE) : nullptr;
    // The palette has to be in the target context before Flush copies the picture, and the old one
    // goes back afterwards.
    if (EnginePalette) RealizePalette(dc);
    buffer.Flush();
    if (oldPalette) SelectPalette(dc, oldPalette, TRUE);
  } catch (...) {
    // FOffscreen points at a local. Left set after an exception it would dangle, and its test at
    // the top would stop every later paint.
    FOffscreen = nullptr;
    offscreen.SetHandle(nullptr);
    throw;
  }
  FOffscreen = nullptr;
  offscreen.SetHandle(nullptr);
}

void TPaintPanel::HandleMessage(TMessage& msg) {
  if (msg.Msg == WM_ERASEBKGND) {
    // A result of 1 tells Windows that the background is done. Paint covers the whole rectangle
    // itself, so erasing first would only flicker.
    msg.Result = 1;
    return;
  }
  TCustomControl::HandleMessage(msg);
}

void TPaintPanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  // The system makes a second press at the same place a double click by its
  // time alone, also when the keys went elsewhere after the first (a click
  // in the text, F4, and a quick click there again): such a press is a
  // first one, and takes the focus as one.
  const bool doubleClick = button == mbLeft && (shift & ssDouble) && GetFocus() == FFocusAfterPress;
  // The double-click flag is taken out of a press that counts as a first one, as PanelMouseDown
  // looks at that flag before it passes a press to a drawn control.
  if (doubleClick) FViewer->PanelDoubleClick(shift, x, y);
  else FViewer->PanelMouseDown(button, static_cast<TShiftState>(shift & ~ssDouble), x, y);
  // Noted after the viewer has handled the press, because handling it may move the focus. The next
  // press is compared with this window.
  if (button == mbLeft) FFocusAfterPress = GetFocus();
}

void TPaintPanel::MouseMove(TShiftState shift, int x, int y) {
  TCustomControl::MouseMove(shift, x, y);
  FViewer->PanelMouseMove(shift, x, y);
}

void TPaintPanel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseUp(button, shift, x, y);
  FViewer->PanelMouseUp(button, shift, x, y);
}

// ---- T32ScrollBar -------------------------------------------------------------------------------

LEXARO_CLASS_IMPL(T32ScrollBar, TScrollBar) {}

T32ScrollBar::T32ScrollBar(TComponent* owner, THtmlView* viewer) : TScrollBar(owner), FViewer(viewer) {
  SetKind(sbVertical);
}

// The values are kept even when the bar has no window yet, and CreateWnd shows them later.
// Unchanged values return early, so the many callers cost no redraw.
void T32ScrollBar::ApplyRange(int position, int page, int min, int max) {
  if (position == FPosition32 && page == FPage32 && min == FMin32 && max == FMax32) return;
  FPosition32 = position;
  FPage32 = page;
  FMin32 = min;
  FMax32 = max;
  SetScrollInfoNow();
}

void T32ScrollBar::CreateWnd() {
  TScrollBar::CreateWnd();
  // The 32-bit values, not the base bar's own, are what the window shows.
  SetScrollInfoNow();
}

void T32ScrollBar::SetScrollInfoNow() {
  if (!HandleAllocated()) return;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  // With this flag Windows greys a bar that has nothing to scroll instead of hiding it.
  if (FViewer->HtOptions() & htShowVScroll) si.fMask |= SIF_DISABLENOSCROLL;
  si.nMin = FMin32;
  si.nMax = FMax32;
  si.nPage = static_cast<UINT>(std::max(FPage32, 0));
  si.nPos = FPosition32;
  // The last argument asks for a redraw. During a hold the values still reach the window, but
  // nothing is drawn until the last ReleaseRedraw.
  SetScrollInfo(Handle(), SB_CTL, &si, FHolds == 0);
}

// Holds nest. Only the outermost one notes the values shown, which ReleaseRedraw compares with
// those in force at the end.
void T32ScrollBar::HoldRedraw() {
  if (FHolds++ == 0) {
    FShown[0] = FPosition32;
    FShown[1] = FPage32;
    FShown[2] = FMin32;
    FShown[3] = FMax32;
  }
}

// A release without a hold is ignored, and an inner one only counts down. A bar that went from 0
// to 500 and back to 0 during the hold is not redrawn.
void T32ScrollBar::ReleaseRedraw() {
  if (FHolds == 0 || --FHolds > 0) return;
  const bool changed =
      FShown[0] != FPosition32 || FShown[1] != FPage32 || FShown[2] != FMin32 || FShown[3] != FMax32;
  if (changed && HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// The value is stored as given, so callers clamp it to the page first. OnChange fires only when
// the position really differs from the old one.
void T32ScrollBar::SetPosition32(int value) {
  int old = FPosition32;
  ApplyRange(value, FPage32, FMin32, FMax32);
  if (FPosition32 != old && OnChange) OnChange(this);
}

void TPaintPanel::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  // With a handler present the drag is accepted unless the handler says otherwise; with none it is
  // refused.
  accept = static_cast<bool>(FViewer->OnDragOver);
  if (FViewer->OnDragOver) FViewer->OnDragOver(FViewer, source, x, y, state, accept);
}

void TPaintPanel::DragDrop(TObject* source, int x, int y) {
  if (FViewer->OnDragDrop) FViewer->OnDragDrop(FViewer, source, x, y);
}

// The thumb's position is read with GetScrollInfo, because the message itself carries only 16 bits
// of it, too few for a page taller than 65535 pixels.
void T32ScrollBar::HandleMessage(TMessage& msg) {
  if (msg.Msg == CN_VSCROLL) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(Handle(), SB_CTL, &si);
    FViewer->VerticalScroll(LOWORD(msg.WParam), si.nTrackPos);
    msg.Result = 0;
    return;
  }
  TScrollBar::HandleMessage(msg);
}

// ---- THtmlView: construction and loading ---------------------------------------------------------------

LEXARO_CLASS_IMPL(THtmlView, TWinControl) {}

// The order counts: the layout is built on the document, and PrepareLoad and SetHtOptions need
// document, layout and panel. FConstructing stays set until the last line, so that a Resize set
// off by the bounds given here does not lay out a half-built viewer.
THtmlView::THtmlView(TComponent* owner) : TWinControl(owner) {
  SetControlStyle(ControlStyle() | csCaptureMouse | csClickEvents | csDoubleClicks);
  SetBounds(0, 0, 150, 150);
  FPaintPanel = new TPaintPanel(this, this);
  FPaintPanel->SetParent(this);
  FPaintPanel->SetBounds(1, 1, 148, 148);
  // The bars are the mouse's: Tab passes them by, and a click on one leaves
  // the keys where they were.
  FVerticalBar = new T32ScrollBar(this, this);
  FVerticalBar->SetTabStop(false);
  FVerticalBar->SetVisible(false);
  FVerticalBar->SetParent(this);
  // This width also serves as the height of the horizontal bar.
  FVBarWidth = std::max(GetSystemMetrics(SM_CXVSCROLL), 1);
  FVerticalBar->SetWidth(FVBarWidth);
  FHorizontalBar = new TScrollBar(this);
  FHorizontalBar->SetKind(sbHorizontal);
  FHorizontalBar->SetTabStop(false);
  FHorizontalBar->SetSmallChange(15);
  FHorizontalBar->SetVisible(false);
  FHorizontalBar->SetParent(this);
  FHorizontalBar->OnScroll = [this](TObject*, TScrollCode, int& pos) {
    // The clamped value is written back through pos, so the bar and the page agree. A page
    // narrower than the panel would give a negative limit, which becomes 0.
    pos = std::max(0, std::min(pos, FHorizontalBar->Max() - FPaintPanel->Width()));
    FHorzPos = pos;
    FPaintPanel->Invalidate();
  };
  FDocument = std::make_unique<TSectionList>();
  FLayout = std::make_unique<THtLayout>(*FDocument);
  FLayout->OnSectionProgress = [this](int sectionNumber) {
    // Sections fill the share of the progress left after parsing. With a base of 75, section 40 of
    // 80 gives 75 + 40 * 25 / 80 = 87. The product is taken in 64 bits so that a long document
    // cannot overflow it.
    const int total = FDocument->TextSectionCount;
    if (total > 0)
      Progress(psRunning, FLayoutProgressBase +
                              static_cast<int>(static_cast<int64_t>(sectionNumber) * (100 - FLayoutProgressBase) / total));
  };
  InitPictures();
  // No mouse move tells the panel that the mouse has left it, so this timer looks every 200 ms
  // while a link or image is under the mouse.
  FHoverTimer = new TTimer(this);
  FHoverTimer->SetEnabled(false);
  FHoverTimer->SetInterval(200);
  FHoverTimer->OnTimer = [this](TObject* sender) { HoverTimer(sender); };
  PrepareLoad();
  // Passes the initial options on to the flags the document keeps for itself.
  SetHtOptions(FHtOptions);
  FConstructing = false;
}

THtmlView::~THtmlView() {
  // The document's link runs are about to go: no hover refers to them.
  FHoverRun = nullptr;
  // The form controls' windows go before the events they report through.
  FDocument->FormEvents = nullptr;
  // The document is emptied here, while the viewer's other members still exist.
  FDocument->Clear();
}

// Brings the document back to an empty one with the viewer's default fonts and colours. The hover
// run is dropped first, because it points into the document that is about to be cleared. Loading
// and Clear both start from here.
void THtmlView::PrepareLoad() {
  FHoverRun = nullptr;
  FLayout->Clear();
  PreparePictures();
  FDocument->SetFonts(FDefFontName, FDefPreFontName, FDefFontSize, FDefFontColor, FDefHotSpotColor,
                      FDefVisitedLinkColor, FDefOverLinkColor, FDefBackground, (FHtOptions & htOverLinksActive) != 0,
                      (FHtOptions & htNoLinkUnderline) == 0, FCharSet, FMarginHeight, FMarginWidth);
  FDocument->SelStart = FDocument->SelEnd = 0;
}

void THtmlView::LoadFromString(const std::string& text, const std::string& reference) {
  LoadDocument(text, reference);
}

void THtmlView::LoadFromStrings(const TStrings& strings, const std::string& reference) {
  LoadDocument(strings.Text(), reference);
}

void THtmlView::LoadFromBuffer(const char* buffer, int size, const std::string& reference) {
  // A null buffer or a size of zero or less loads an empty page. The length is given, so zero
  // bytes inside the buffer are kept.
  LoadDocument(buffer && size > 0 ? std::string(buffer, static_cast<size_t>(size)) : std::string(), reference);
}

// Parses the text, lays it out and scrolls to its place, with painting blocked for most of that
// time. A load asked for while one is running is ignored, also when one of the events called from
// here asks for it. Kind 0 is an HTML page and gets the host's parse events; LoadImageFile passes
// 2. On an exception the flags are put back and the ending events are sent before it goes on to
// the caller.
void THtmlView::LoadDocument(const std::string& text, const std::string& reference, uint8_t kind) {
  if (FProcessing) return;
  FProcessing = true;
  FDrawBlocked = true;
  // MetaSeen fills these two during the parse. Clearing them first keeps the refresh of the page
  // before from being reported for this one.
  FMetaRefreshDelay = 0;
  FMetaRefreshAddress.clear();
  try {
    if (OnProcessing) OnProcessing(this, true);
    FLayoutProgressBase = 75; // parsing takes the first three quarters
    Progress(psStarting, 0);
    // "page.htm#top" is split into the address "page.htm" and the anchor "top". The address alone
    // decides whether this is a reload.
    size_t hash = reference.find('#');
    std::string address = hash == std::string::npos ? reference : reference.substr(0, hash);
    std::string anchor = hash == std::string::npos ? std::string() : reference.substr(hash + 1);
    std::string oldAddress = FCurrentAddress;
    FCurrentAddress = address.empty() ? std::string() : ExpandFileName(address);
    FLoadKind = kind;
    PrepareLoad();
    FCaret = 0;
    FSelAnchor = -1;
    // The parser reads this copy, and FormatDocument later uses its length to decide whether room
    // for the vertical bar is set aside at once.
    FSourceText = text;
    if (OnParseBegin) OnParseBegin(this, FSourceText);
    THtmlParseEvents events;
    if (kind == 0) {
      // A page stops the background sound of the one before.
      if (OnSoundRequest) OnSoundRequest(this, std::string(), 0, true);
      // The host's handler is held by the lambda before events.OnMeta is replaced, so both the
      // host and MetaSeen get each meta tag.
      events = ParseEvents;
      events.OnMeta = [this, host = ParseEvents.OnMeta](const std::string& httpEq, const std::string& name,
                                                        const std::string& content) {
        if (host) host(httpEq, name, content);
        MetaSeen(httpEq, content);
      };
      // The viewer's own sound event steps in only when the host has set none among the parse
      // events.
      if (!events.OnSoundRequest && OnSoundRequest)
        events.OnSoundRequest = [this](const std::string& src, int loop) { OnSoundRequest(this, src, loop, false); };
    }
    // Reading the text is the first three quarters of a load.
    events.ProgressShare = 75;
    events.OnProgress = [this, host = ParseEvents.OnProgress](int percent) {
      if (host) host(percent);
      Progress(psRunning, percent);
    };
    events.ExpandLinkName = [this](const std::string& link) {
      std::string r;
      ExpandLinkName(link, r);
      return r;
    };
    ParseHtmlDocument(FSourceText, *FDocument, events);
    PrepareFormControls();
    FPageTitle = FDocument->ParsedTitle;
    // Taken before MarkVisitedLinks runs, since links are expanded against this base.
    FPageBase = FDocument->ParsedBase;
    if (OnParseEnd) OnParseEnd(this);
    FDocument->FetchBackground();
    FormatDocument();
    MarkVisitedLinks();
    FDrawBlocked = false;
    // The branch is empty because ScrollToAnchor has already moved the view. An anchor that is not
    // found falls through to the choices below.
    if (!anchor.empty() && ScrollToAnchor(anchor)) {
    } else if (FCurrentAddress.empty() || FCurrentAddress != oldAddress) {
      ScrollTo(0);
      FHorzPos = 0;
    } else {
      // A reload of the same page keeps its place, within the new page.
      ScrollTo(FVerticalBar->Position32());
    }
  } catch (...) {
    // An exception must not leave the viewer blocked: with these flags still set it would neither
    // paint nor load again.
    FDrawBlocked = false;
    Progress(psEnding, 100);
    FProcessing = false;
    if (OnProcessing) OnProcessing(this, false);
    throw;
  }
  FDrawBlocked = false;
  Progress(psEnding, 100);
  FProcessing = false;
  if (OnProcessing) OnProcessing(this, false);
  FPaintPanel->Invalidate();
  // Reported last, when FProcessing is off again, so that a handler may start the next load from
  // here; any earlier it would be ignored.
  if (FMetaRefreshDelay > 0 && OnMetaRefresh) OnMetaRefresh(this, FMetaRefreshDelay, FMetaRefreshAddress);
}

// Reads a refresh such as "5; url=next.htm" into a delay of 5 and the address "next.htm". Without
// a semicolon the whole content is taken as the number.
void THtmlView::MetaSeen(const std::string& httpEq, const std::string& content) {
  // The viewer only reports a refresh; reloading is the host's to decide.
  if (!OnMetaRefresh || !SameText(Trim(httpEq), "refresh")) return;
  size_t semicolon = content.find(';');
  std::string number = Trim(content.substr(0, semicolon));
  int delay = -1;
  // Only digits are let through, so a sign or a decimal point makes the refresh void. More than
  // six digits become 999999 without calling stoi, which would throw on a number too large for
  // int.
  if (!number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    delay = number.size() > 6 ? 999999 : std::stoi(number);
  if (delay < 0) return;
  // A delay of 0 is raised to 1, since LoadDocument takes 0 to mean that the page has no refresh.
  FMetaRefreshDelay = std::max(delay, 1);
  // The search runs on a lower-case copy, while the address is cut from the original and keeps its
  // case.
  size_t url = LowerCase(content).find("url=");
  FMetaRefreshAddress = url == std::string::npos ? std::string() : Trim(content.substr(url + 4));
}

// Shows a picture by loading a page of one image tag, with kind 2. A missing file throws before
// anything has changed, so the shown page stays.
void THtmlView::LoadImageFile(const std::string& fileName) {
  if (FProcessing || fileName.empty()) return;
  size_t hash = fileName.find('#');
  std::string name = hash == std::string::npos ? fileName : fileName.substr(0, hash);
  if (!FileExists(name)) throw EInOutError("Can't locate file: " + name);
  std::string oldAddress = FCurrentAddress, oldTitle = FPageTitle;
  uint8_t oldKind = FLoadKind;
  int oldPos = DocumentPosition();
  // Address, title, place and form values are taken before the load, which replaces them all.
  TFormValues formData = FDocument->CollectFormValues();
  LoadDocument("<img src=\"" + name + "\">", name, 2);
  // Loading the same address and kind again is a reload and adds no history entry.
  if (oldAddress != FCurrentAddress || oldKind != FLoadKind)
    AddToHistory(oldAddress, oldTitle, oldKind, oldPos, std::move(formData));
}

void THtmlView::LoadFromFile(const std::string& fileName) {
  if (FProcessing || fileName.empty()) return;
  size_t hash = fileName.find('#');
  std::string name = hash == std::string::npos ? fileName : fileName.substr(0, hash);
  // The anchor keeps its "#", so that putting name and anchor together gives back a reference
  // LoadDocument can split.
  std::string anchor = hash == std::string::npos ? std::string() : fileName.substr(hash);
  if (!FileExists(name)) throw EInOutError("Can't locate file: " + name);
  std::string oldAddress = FCurrentAddress, oldTitle = FPageTitle;
  uint8_t oldKind = FLoadKind;
  int oldPos = DocumentPosition();
  std::string text;
  {
    // The stream lives in its own block, so the file is closed before the page is parsed. Others
    // may read the file meanwhile but not write to it.
    TFileStream in(name, fmOpenRead | fmShareDenyWrite);
    text.resize(static_cast<size_t>(in.Size()));
    if (!text.empty()) in.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
  // Collected before the load clears the document and its forms with it.
  TFormValues formData = FDocument->CollectFormValues();
  // The reference keeps the anchor; a reload of the same file keeps its place.
  LoadDocument(text, name + anchor);
  FLoadKind = 0;
  // The page left goes into the history with its place and what its forms held.
  if (oldAddress != FCurrentAddress || oldKind != FLoadKind)
    AddToHistory(oldAddress, oldTitle, oldKind, oldPos, std::move(formData));
}

// Empties the view without loading anything; history and visited links stay. It is ignored during
// a load, which is working on the same document. The hover timer is stopped first, as there is no
// link left to watch.
void THtmlView::Clear() {
  if (FProcessing) return;
  FHoverTimer->SetEnabled(false);
  PrepareLoad();
  if (FImageCache) FImageCache->Clear();
  FPageBase.clear();
  FPageTitle.clear();
  FDocHeight = 0;
  FMaxLineWidth = 0;
  FVerticalBar->ApplyRange(0, FVerticalBar->Page32(), 0, 0);
  FVerticalBar->SetVisible(false);
  FHorizontalBar->SetVisible(false);
  FCaret = 0;
  FSelAnchor = -1;
  if (OnSoundRequest) OnSoundRequest(this, std::string(), 0, true);
  Invalidate();
  FPaintPanel->Invalidate();
}

// ---- properties ------------------------------------------------------------------------------------------

void THtmlView::SetDefPreFontName(const std::string& v) {
  FDefPreFontName = v;
  // The viewer keeps the full name for later loads, while the document gets at most 33 characters
  // of it.
  FDocument->PreformattedFont = v.substr(0, 33);
}

void THtmlView::SetDefHotSpotColor(TColor v) {
  // Stored twice: the viewer's value is handed over at each PrepareLoad, the document's one serves
  // the page shown now. The two setters below work in the same way.
  FDefHotSpotColor = v;
  FDocument->LinkColor = v;
}

void THtmlView::SetDefVisitedLinkColor(TColor v) {
  FDefVisitedLinkColor = v;
  FDocument->VisitedLinkColor = v;
}

void THtmlView::SetDefOverLinkColor(TColor v) {
  FDefOverLinkColor = v;
  FDocument->HoverLinkColor = v;
}

// Held between 1 and MaxPointSize. The document is not told here, so the new size counts from the
// next PrepareLoad.
void THtmlView::SetDefFontSize(double v) { FDefFontSize = std::max(1.0, std::min(v, MaxPointSize)); }

void THtmlView::SetDefBackground(TColor v) {
  // Ignored during a load, which has already given the document its colours.
  if (FProcessing) return;
  FDefBackground = v;
  FDocument->SetBackground(v);
  FPaintPanel->Invalidate();
}

void THtmlView::SetHtOptions(ThtOptions v) {
  // The document gets its own copies of the flags it needs; the rest, such as htShowVScroll, are
  // read from FHtOptions where they matter. Only a change of the caret flag asks for a repaint
  // here.
  FHtOptions = v;
  FDocument->HoverHighlight = (v & htOverLinksActive) != 0;
  FDocument->PrintTableBackground = (v & htPrintTableBackground) != 0;
  FDocument->PrintMonochromeBlack = (v & htPrintMonochromeBlack) != 0;
  if (FDocument->ShowDummyCaret != ((v & htShowDummyCaret) != 0)) {
    FDocument->ShowDummyCaret = (v & htShowDummyCaret) != 0;
    FPaintPanel->Invalidate();
  }
}

void THtmlView::SetScrollBars(TScrollStyle v) {
  FScrollBars = v;
  // Before there is a window, or during a load, only the value is kept, and a later format pass
  // reads it.
  if (FConstructing || !HandleAllocated() || FProcessing) return;
  {
    TProcessingRun run(FProcessing);
    FormatDocument();
  }
  Invalidate();
}

void THtmlView::SetBorderStyle(THTMLBorderStyle v) {
  // Only the panel and the bars are placed again; the page keeps its line breaks until the next
  // format pass.
  FBorderStyle = v;
  ArrangeScrollBars();
  Invalidate();
}

void THtmlView::SetNoSelect(bool v) {
  if (v == FNoSelect) return;
  FNoSelect = v;
  if (v) {
    // Equal ends mean an empty selection, so -1 for both removes what was marked. Allowing
    // selection again does not bring it back.
    FDocument->SelStart = FDocument->SelEnd = -1;
    FPaintPanel->Invalidate();
  }
}

// A smaller limit empties the whole history instead of trimming it; a larger one keeps the
// entries. Negative values are ignored.
void THtmlView::SetHistoryMaxCount(int v) {
  if (v < 0 || v == FHistoryMaxCount) return;
  if (v < FHistoryMaxCount) ClearHistory();
  FHistoryMaxCount = v;
}

// Zero or less turns the record off and takes the visited mark from the links of the page. A
// smaller limit drops entries at the end of the list, which are the oldest, since AddVisited puts
// new ones at the front.
void THtmlView::SetVisitedMaxCount(int v) {
  v = std::max(v, 0);
  if (v == FVisitedMaxCount) return;
  FVisitedMaxCount = v;
  if (v == 0) {
    FVisited.clear();
    for (TFontObj* run : FDocument->LinkRuns) run->MarkVisited(false);
    FPaintPanel->Invalidate();
  } else if (static_cast<int>(FVisited.size()) > v) {
    FVisited.resize(static_cast<size_t>(v));
  }
}

void THtmlView::SetServerRoot(const std::string& v) {
  std::string s = Trim(v);
  // One trailing backslash is dropped: "C:\web\" becomes "C:\web".
  if (!s.empty() && s.back() == '\\') s.pop_back();
  FServerRoot = s;
}

// ---- format pass and scroll bars ---------------------------------------------------------------------------

void THtmlView::LayOutAtWidth(int w) {
  // Reset before each pass, because LayOut brings back the widest line through this field.
  FMaxLineWidth = 0;
  // The window's height is the base of the page's percentage heights.
  FDocHeight = FLayout->LayOut(std::max(w, 1), FMaxLineWidth, ClientHeight() - (FBorderStyle == htNone ? 0 : 2));
}

void THtmlView::FormatDocument() {
  // The old state is put back at the end, not simply cleared: LoadDocument calls this with drawing
  // already blocked and wants it to stay so.
  bool wasBlocked = FDrawBlocked;
  FDrawBlocked = true;
  try {
    int b = FBorderStyle == htNone ? 0 : 2;
    int w = Width() - b;
    int h = Height();
    // Tells whether the page needs a vertical bar. With a height of 400, a border of 2 and a bar
    // of 17, a page of 398 or more does. From 381 to 397 it does only if a line is wider than
    // width, because the horizontal bar then takes 17 pixels of the height.
    auto needs = [&](int width) {
      return FDocHeight >= h - b ||
             (FScrollBars == ssBoth && FDocHeight >= h - b - FVBarWidth && width < FMaxLineWidth);
    };
    if (FScrollBars == ssNone || FScrollBars == ssHorizontal) {
      LayOutAtWidth(w);
    } else if ((FHtOptions & htShowVScroll) || FSourceText.size() >= 10000) {
      // For a long source, or when the bar is to be shown in any case, the bar's room is set aside
      // from the start, which saves a trial layout at full width.
      LayOutAtWidth(w - FVBarWidth);
    } else {
      // A short page is tried at full width first and laid out again only when it turns out to
      // need the bar.
      LayOutAtWidth(w);
      if (needs(w - FVBarWidth)) {
        LayOutAtWidth(w - FVBarWidth);
        // If the page laid out beside the bar no longer calls for one, it goes back to the full
        // width.
        if (!needs(w)) LayOutAtWidth(w);
      }
    }
    ArrangeScrollBars();
  } catch (...) {
    FDrawBlocked = wasBlocked;
    throw;
  }
  FDrawBlocked = wasBlocked;
}

// Decides from the measured page which bars are shown, then places panel and bars and sets their
// ranges. It lays out nothing itself, so FDocHeight and FMaxLineWidth must come from an earlier
// format pass.
void THtmlView::ArrangeScrollBars() {
  // Limits how far the view can be moved sideways, however wide a single line is.
  FMaxLineWidth = std::min(FMaxLineWidth, 6000);
  int bordered = FBorderStyle == htNone ? 0 : 1;
  int b = 2 * bordered;
  int h = Height(), w = Width();
  bool hBar = false, vBar = false, vActive = false;
  bool showV = (FHtOptions & htShowVScroll) != 0;
  if (FScrollBars == ssNone || (!showV && FDocHeight < h - b && FMaxLineWidth <= w - b)) {
  } else if (FScrollBars == ssVertical || FScrollBars == ssBoth) {
    // The same test as in FormatDocument; the two have to agree, or the page would be laid out for
    // a width the panel does not have.
    vActive = FDocHeight >= h - b ||
              (FScrollBars == ssBoth && FDocHeight >= h - b - FVBarWidth && w - FVBarWidth - b < FMaxLineWidth);
    // The vertical bar narrows the panel and can thereby call for the horizontal one. With a width
    // of 300, a border of 2 and a bar of 17, a line of 290 fits the 298 pixels alone but not the
    // 281 beside the bar.
    hBar = FScrollBars == ssBoth && (w - b < FMaxLineWidth || ((vActive || showV) && w - FVBarWidth - b < FMaxLineWidth));
    vBar = vActive || showV;
  } else if (FScrollBars == ssHorizontal) {
    hBar = w - b < FMaxLineWidth;
  }
  int wb = vBar || (showV && (FScrollBars == ssVertical || FScrollBars == ssBoth)) ? w - FVBarWidth : w;
  int panelW = std::max(wb - b, 0);
  int panelH = std::max(hBar ? h - b - FVBarWidth : h - b, 0);
  FPaintPanel->SetBounds(bordered, bordered, panelW, panelH);
  FHorizontalBar->SetVisible(hBar);
  FHorizontalBar->SetLargeChange(std::max(1, wb - 20));
  FHorizontalBar->SetBounds(bordered, h - FVBarWidth - bordered, std::max(wb - bordered, 0), FVBarWidth);
  // Set before the page size, which is limited to this maximum plus one.
  FHorizontalBar->SetMax(std::max(FMaxLineWidth, panelW));
  // A viewer narrower than a scroll bar leaves the page empty, not negative.
  FHorizontalBar->SetPageSize(std::max(0, std::min(wb, FHorizontalBar->Max() + 1)));
  FVerticalBar->SetBounds(w - FVBarWidth - bordered, bordered, FVBarWidth, std::max(panelH, 0));
  FVerticalBar->SetLargeChange(std::max(panelH - SmallChange, 1));
  FVerticalBar->SetSmallChange(SmallChange);
  if (showV) {
    FVerticalBar->SetVisible(FScrollBars == ssVertical || FScrollBars == ssBoth);
    // A bar that is to be shown in any case stays visible and is only disabled when the page fits.
    FVerticalBar->SetEnabled(vActive);
  } else {
    FVerticalBar->SetVisible(vBar);
  }
  // Windows lets a bar go up to its maximum less the page size plus one. For a page of 1000 in a
  // panel of 400 that is 1000 - 401 + 1 = 600, the same limit ScrollTo uses.
  FVerticalBar->ApplyRange(FVerticalBar->Position32(), panelH + 1, 0, FDocHeight);
}

void THtmlView::MoveView(int y) {
  FDocument->MoveView(y);
}

void THtmlView::ScrollTo(int y) {
  // The lower bound is applied last, so a page shorter than the panel, whose upper limit is
  // negative, ends at 0.
  y = std::max(0, std::min(y, FDocHeight - FPaintPanel->Height()));
  FVerticalBar->SetPosition32(y);
  MoveView(y);
  // Only the page moves. The viewer's own window is its frame, and
  // invalidating it would invalidate the scroll bars over it as well,
  // which have already drawn their new place themselves.
  FPaintPanel->Invalidate();
}

int THtmlView::VScrollPosition() const { return FVerticalBar->Position32(); }

void THtmlView::SetVScrollPosition(int v) {
  v = std::max(0, std::min(v, VScrollRange()));
  if (v != VScrollPosition()) ScrollTo(v);
}

// Negative when the page is shorter than the panel; SetVScrollPosition turns that into 0.
int THtmlView::VScrollRange() const { return FDocHeight - FPaintPanel->Height(); }

// Moves the pixels already on the screen and repaints only the strip laid open: from 100 to 116
// the picture goes up 16 pixels and the lowest 16 rows are drawn. A fixed background must not move
// along with the text, so it needs a full repaint.
void THtmlView::ScrollPanelBy(int oldTop, int newTop) {
  if (oldTop == newTop) return;
  if (FBackgroundFixed || !FPaintPanel->HandleAllocated()) {
    FPaintPanel->Invalidate();
    return;
  }
  ScrollWindowEx(FPaintPanel->Handle(), 0, oldTop - newTop, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  // Paints the strip now, without waiting for the message queue to run empty, so the view keeps up
  // with a dragged thumb.
  UpdateWindow(FPaintPanel->Handle());
}

// Carries out a scroll bar command. The old position is kept in pos, because ScrollPanelBy needs
// both to know how far the picture moves; trackPos counts only while the thumb is dragged.
void THtmlView::VerticalScroll(int code, int trackPos) {
  int pos = FVerticalBar->Position32();
  int wanted = pos;
  int panelH = FPaintPanel->Height();
  switch (code) {
  case SB_THUMBTRACK: wanted = trackPos; break;
  case SB_LINEUP: wanted = pos - SmallChange; break;
  case SB_LINEDOWN: wanted = pos + SmallChange; break;
  case SB_PAGEUP: wanted = pos - (panelH - SmallChange); break;
  // In a panel of 400 pixels this moves by 384.
  case SB_PAGEDOWN: wanted = pos + (panelH - SmallChange); break;
  case SB_TOP: wanted = 0; break;
  case SB_BOTTOM: wanted = FDocHeight - panelH; break;
  // Other codes, such as the one that ends a scroll, leave wanted at the old position, so the
  // picture does not move.
  default: break;
  }
  wanted = std::max(0, std::min(wanted, FDocHeight - panelH));
  FVerticalBar->SetPosition32(wanted);
  MoveView(wanted);
  ScrollPanelBy(pos, wanted);
}

void THtmlView::Relayout() {
  if (FProcessing) return;
  TProcessingRun run(FProcessing);
  // Nothing is parsed here, so the layout fills the whole range of the progress.
  FLayoutProgressBase = 0;
  Progress(psStarting, 0);
  try {
    FormatKeepingPlace();
  } catch (...) {
    // The ending report goes out on failure as well, so that a host showing progress can close it.
    Progress(psEnding, 100);
    throw;
  }
  Progress(psEnding, 100);
}

// The place is kept as a section and an offset within it. A pixel position would not do, because a
// new width wraps the lines differently and moves the text up or down.
void THtmlView::FormatKeepingPlace() {
  const int p = DocumentPosition();
  FormatDocument();
  SetDocumentPosition(p);
}

void THtmlView::Resize() {
  TWinControl::Resize();
  // The bounds given in the constructor can bring a resize before the layout exists.
  if (FConstructing || !FLayout) return;
  // While a load is running its own format pass does the layout, and only the bars follow the new
  // size here.
  if (!FProcessing) Relayout();
  else ArrangeScrollBars();
  if (FPaintPanel->Height() > FDocHeight) SetDocumentPosition(0);
  else ScrollTo(FVerticalBar->Position32());
  // A wider panel leaves less to scroll sideways, so the old offset may now be too large.
  FHorzPos = std::max(0, std::min(FHorzPos, FHorizontalBar->Max() - FPaintPanel->Width()));
}

// ---- painting -------------------------------------------------------------------------------------------------

void THtmlView::DrawBackground(HDC dc, const TRect& r) {
  if (DrawBackgroundPicture(dc, r)) return;
  // A plain colour looks the same wherever it is moved, so ScrollPanelBy may shift the pixels
  // again.
  FBackgroundFixed = false;
  TColor c = FDocument->BackgroundColor == clNone ? FDefBackground : FDocument->BackgroundColor;
  // A high byte of FF marks a system colour whose index is in the low byte: 0xFF000005 asks for
  // colour 5, the window background. It is looked up at each paint and so follows a change of the
  // user's colours.
  if ((static_cast<uint32_t>(c) & 0xFF000000u) == 0xFF000000u) c = static_cast<TColor>(GetSysColor(static_cast<int>(c & 0xFF)));
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(c & 0xFFFFFF));
  RECT rr{r.Left, r.Top, r.Right, r.Bottom};
  FillRect(dc, &rr, brush);
  DeleteObject(brush);
}

// Draws only for a panel that is in the middle of its own Paint, as there is no off-screen canvas
// at other times. The clip rectangle limits what the layout has to draw.
void THtmlView::PaintDocument(TObject* sender) {
  if (FDrawBlocked) return;
  auto* panel = dynamic_cast<TPaintPanel*>(sender);
  if (!panel || !panel->OffscreenCanvas()) return;
  HDC dc = panel->OffscreenCanvas()->Handle();
  RECT clip{};
  GetClipBox(dc, &clip);
  TRect r(clip.left, clip.top, clip.right, clip.bottom);
  if (r.Right <= r.Left || r.Bottom <= r.Top) r = TRect(0, 0, panel->Width(), panel->Height());
  FLayout->Paint(dc, r, FDocument->ViewTop, FHorzPos);
  // The windows of the form controls are seen to once after the view has moved, not at every
  // paint; clearing the flag ends that until the next move.
  if (FDocument->ViewMoved) {
    FDocument->ParkFormControls();
    FDocument->FreeFarControlWindows(panel->Height());
    FDocument->ViewMoved = false;
  }
}

void THtmlView::Repaint() {
  for (TFormControlObj* control : FDocument->FormControls)
    if (control->WindowControl) control->WindowControl->Hide();
  TWinControl::Repaint();
  FPaintPanel->Repaint();
}

HPALETTE THtmlView::GetPalette() {
  Invalidate();
  FPaintPanel->Invalidate();
  return EnginePalette;
}

void THtmlView::PaintWindow(HDC dc) {
  // The frame around the panel: the focus border.
  bool framed = FBorderStyle == htSingle || (FBorderStyle == htFocused && Focused());
  RECT r{0, 0, Width(), Height()};
  // Without the focus the frame is drawn in the button colour, not left out, so that the old dark
  // line is painted over.
  HBRUSH b = CreateSolidBrush(framed ? GetSysColor(COLOR_WINDOWFRAME) : GetSysColor(COLOR_BTNFACE));
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

void THtmlView::DoEnter() {
  TWinControl::DoEnter();
  // The frame of the htFocused style depends on the focus, so it is drawn again on entering and,
  // below, on leaving.
  Invalidate();
}

void THtmlView::DoExit() {
  TWinControl::DoExit();
  Invalidate();
}

// ---- messages ---------------------------------------------------------------------------------------------------

void THtmlView::HandleMessage(TMessage& msg) {
  // Exceptions from the viewer's own messages are reported through Application and end here. The
  // base class call stands outside this block and is not covered by it.
  try {
    switch (msg.Msg) {
    case WM_GETDLGCODE:
      // Drawn controls have no window the dialog keys could reach: the
      // viewer passes Tab on to them.
      msg.Result = DLGC_WANTARROWS | (FDocument->DrawnControls && !FDocument->TabSequence.empty() ? DLGC_WANTTAB : 0);
      return;
    case WM_HtAutoScroll:
      AutoScrollLoop();
      msg.Result = 0;
      return;
    case WM_HtFollowLink:
      FollowLink();
      msg.Result = 0;
      return;
    case WM_HtFormSubmit:
      FireFormSubmit();
      msg.Result = 0;
      return;
    default:
      break;
    }
  } catch (...) {
    Application->HandleCurrentException();
    return;
  }
  TWinControl::HandleMessage(msg);
}

// ---- links and hover ---------------------------------------------------------------------------------------------

void THtmlView::SetHover(TFontObj* run) {
  // Mouse moves call this again and again with the same run, and without this test each one would
  // repaint the panel.
  if (run == FHoverRun) return;
  if (FHoverRun) FHoverRun->MarkLinkUnderMouse(FDocument->LinkRuns, false);
  FHoverRun = run;
  if (run) run->MarkLinkUnderMouse(FDocument->LinkRuns, true);
  FDocument->LinkUnderMouse = run;
  FPaintPanel->Invalidate();
}

// Finds what lies under a point of the panel, adding the scroll offsets to get document
// coordinates. It does more than look: it also changes the hovered link and the image under the
// mouse, so those follow each move, release and right click.
TLinkKinds THtmlView::GetLinkAt(int x, int y, std::unique_ptr<TUrlTarget>& linkObject, TFormControlObj*& formControl,
                                 std::string& title) {
  TLinkFound found;
  TLinkKinds kinds = FLayout->LinkAt(x + FHorzPos, y + FDocument->ViewTop, FHorzPos, found);
  linkObject = std::move(found.Link);
  formControl = found.Control;
  title = std::move(found.Title);
  FDocument->LinkUnderMouse = found.Run;
  if (FHtOptions & htOverLinksActive || FDocument->HoverHighlight) SetHover(found.Run);
  TImageObj* oldImage = FDocument->ImageUnderMouse;
  FDocument->ImageUnderMouse = found.Image;
  if (oldImage && oldImage != found.Image) oldImage->ChangeHover(0);
  // A negative key state means the button is down, so the image gets 2 when pressed, 1 when only
  // hovered, and 0 once the mouse has left it.
  if (found.Image) found.Image->ChangeHover(GetKeyState(VK_LBUTTON) < 0 ? 2 : 1);
  return kinds;
}

// Passes a press on a drawn form control to the control's real window, in that window's
// coordinates: a press at 120 on a window whose left edge is at 100 arrives as 20. True means the
// press is used up. The window is remembered so that PanelMouseUp can send the release after it.
bool THtmlView::PressDrawnControl(int x, int y) {
  TFormControlObj* control = FDocument->DrawnControlAt(x, y);
  if (!control || !FDocument->WindowInPlace(control)) return false;
  TWinControl* w = control->WindowControl;
  FPressedControlWindow = w->Handle();
  // The window acts on the press as on its own (an edit takes the caret, a
  // button is held down until the release). Posted: the panel's own press
  // ends first, and a posted message comes before the release, which then
  // goes to the window holding the mouse.
  PostMessageW(FPressedControlWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x - w->Left(), y - w->Top()));
  return true;
}

// Chooses the first usable control in tab order, or the last when going backwards, but prefers one
// that the last paint showed, so Tab does not jump away from the visible part. Disabled controls
// and those without a tab stop are passed over.
bool THtmlView::FocusControlByTab(bool backwards) {
  const auto& sequence = FDocument->TabSequence;
  TFormControlObj *shown = nullptr, *any = nullptr;
  for (size_t k = 0; k < sequence.size(); ++k) {
    TFormControlObj* c = sequence[backwards ? sequence.size() - 1 - k : k];
    if (c->IsDisabled || !c->WindowControl || !c->WindowControl->TabStop()) continue;
    if (!any) any = c;
    if (c->ShownByPaint) {
      shown = c;
      break;
    }
  }
  TFormControlObj* target = shown ? shown : any;
  if (!target || !FDocument->WindowInPlace(target)) return false;
  if (target->WindowControl->CanFocus()) target->WindowControl->SetFocus();
  return true;
}

void THtmlView::PanelMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TWinControl::MouseDown(button, shift, x, y);
  FPressedControlWindow = nullptr;
  // Tried before the viewer takes the focus, which a press on a control is meant to give to that
  // control.
  if (button == mbLeft && !(shift & ssDouble) && PressDrawnControl(x, y)) return;
  if (CanFocus() && !Focused()) SetFocus();
  // PanelMouseUp sets this when a click opens a link. The second press of a double click goes to
  // PanelDoubleClick and not through here, so the flag is still set there and the press does not
  // select a word on the new page.
  FLinkFollowed = false;
  // Any press while drag scrolling is on only ends that mode; it neither selects nor follows a
  // link.
  if (FDragScrollMode) {
    FDragScrollMode = false;
    FAutoScrolling = false;
    FPaintPanel->SetCursor(Cursor());
    return;
  }
  if (button == mbMiddle) {
    FDragScrollMode = true;
    // The height of the press is the point of rest: how far the mouse moves from it gives
    // direction and speed.
    FDragStartY = y;
    return;
  }
  if (button != mbLeft) return;
  FLeftButtonDown = true;
  FSelectDragging = true;
  // A negative anchor means there is no text position here; the selection then stays as it is, and
  // ExtendSelection does nothing.
  FSelAnchor = FLayout->CursorAt(x + FHorzPos, y + FDocument->ViewTop);
  if (FSelAnchor >= 0) {
    // A plain click repaints only if there was a selection to take away.
    if (FDocument->SelStart != FDocument->SelEnd || (shift & ssShift)) FPaintPanel->Invalidate();
    if (shift & ssShift) {
      // With the caret at 50, a shift click at 20 selects 20 to 50 and counts as backwards.
      FDocument->SelStart = std::min(FCaret, FSelAnchor);
      FDocument->SelEnd = std::max(FCaret, FSelAnchor);
      // From the caret to the point clicked: backwards when that lies before it.
      FSelBackward = FSelAnchor < FCaret;
    } else {
      FDocument->SelStart = FDocument->SelEnd = FCaret = FSelAnchor;
      FSelBackward = false;
    }
  }
}

void THtmlView::PanelMouseMove(TShiftState shift, int x, int y) {
  TWinControl::MouseMove(shift, x, y);
  if (FDragScrollMode) {
    // Within 20 pixels of the starting point nothing scrolls, the same limit AutoScrollLoop uses.
    // FAutoScrolling keeps a second loop from being posted while one is waiting or running.
    if (!FAutoScrolling && std::abs(y - FDragStartY) > 20) {
      FAutoScrolling = true;
      if (HandleAllocated()) PostMessageW(Handle(), WM_HtAutoScroll, 0, 0);
    }
    return;
  }
  // The mouse over a drawn control: its window comes before any press.
  if (!(shift & (ssLeft | ssRight | ssMiddle)) && FDocument->WindowInPlace(FDocument->DrawnControlAt(x, y))) return;
  std::string url, target;
  TCursor cursor = crArrow;
  std::unique_ptr<TUrlTarget> link;
  TFormControlObj* control = nullptr;
  std::string title;
  TLinkKinds kinds = GetLinkAt(x, y, link, control, title);
  // A link comes before a form control, and over an image without a link the arrow stays, even if
  // text could be selected there.
  if (kinds & lkLink) {
    cursor = crHandPoint;
    url = link->URL;
    target = link->Target;
  } else if (kinds & lkFormControl) {
    cursor = crHandPoint;
  } else if (!FDocument->ImageUnderMouse) {
    bool over = false;
    FLayout->CursorAt(x + FHorzPos, y + FDocument->ViewTop, &over);
    if (over) cursor = crIBeam;
  }
  FPaintPanel->SetCursor(cursor);
  ImageMouse(false, mbLeft, shift, x, y);
  // Runs only while there is something whose end of hovering has to be noticed.
  FHoverTimer->SetEnabled(cursor == crHandPoint || FDocument->ImageUnderMouse);
  // The host hears of changes only, not of every move. Leaving a link reports an empty address.
  if (url != FLinkURL || target != FLinkTarget) {
    FLinkURL = url;
    FLinkTarget = target;
    if (OnHotSpotCovered) OnHotSpotCovered(this, url);
  }
  if (shift & ssLeft) {
    // Dragging a selection past the upper or lower edge starts the loop, which goes on scrolling
    // even when the mouse is held still.
    if (!FAutoScrolling && (y <= 0 || y >= FPaintPanel->Height())) {
      FAutoScrolling = true;
      if (HandleAllocated()) PostMessageW(Handle(), WM_HtAutoScroll, 0, 0);
    }
    if (!FNoSelect) ExtendSelection(x, y);
  }
}

// Notices that the mouse has left the panel, or that another window now lies over it. It then
// clears the hover, stops itself, and tells the host that no link is covered any more.
void THtmlView::HoverTimer(TObject*) {
  POINT p{};
  GetCursorPos(&p);
  if (FPaintPanel->HandleAllocated() && WindowFromPoint(p) == FPaintPanel->Handle()) return;
  SetHover(nullptr);
  FDocument->ImageUnderMouse = nullptr;
  FHoverTimer->SetEnabled(false);
  if (!FLinkURL.empty()) {
    FLinkURL.clear();
    FLinkTarget.clear();
    if (OnHotSpotCovered) OnHotSpotCovered(this, std::string());
  }
}

void THtmlView::PanelMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (FDragScrollMode) {
    // A middle click released at the height where it was pressed leaves the mode on, and the next
    // press or key ends it. Released anywhere else, it was a drag and ends at once.
    if (!(button == mbMiddle && y == FDragStartY)) {
      FDragScrollMode = false;
      FPaintPanel->SetCursor(Cursor());
    }
    return;
  }
  TWinControl::MouseUp(button, shift, x, y);
  // Taken and cleared in one step, so a release goes with one press only. If the window holds the
  // mouse already, it gets the release itself.
  if (HWND pressed = std::exchange(FPressedControlWindow, nullptr); pressed && button == mbLeft) {
    // Released before the window had the press: the release follows it.
    if (IsWindow(pressed) && GetCapture() != pressed) {
      POINT p{x, y};
      MapWindowPoints(FPaintPanel->Handle(), pressed, &p, 1);
      PostMessageW(pressed, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    return;
  }
  ImageMouse(true, button, shift, x, y);
  if (button == mbRight && OnRightClick) RightClick(x, y);
  // A shift click only extends the selection and never opens a link; other buttons have nothing
  // more to do here.
  if (button != mbLeft || (shift & ssShift)) {
    if (button == mbLeft) {
      FLeftButtonDown = false;
      FSelectDragging = false;
    }
    return;
  }
  FAutoScrolling = false;
  // Takes in the last stretch of the drag before it is closed, so the test below sees the final
  // selection.
  ExtendSelection(x, y);
  FSelectDragging = false;
  bool wasDown = FLeftButtonDown;
  FLeftButtonDown = false;
  // A link is followed only if nothing was selected, so dragging across link text marks it without
  // opening it. AutoScrollLoop may have cleared the button flag already, and then nothing is
  // followed either.
  if (wasDown && FDocument->SelEnd <= FDocument->SelStart) {
    std::unique_ptr<TUrlTarget> link;
    TFormControlObj* control = nullptr;
    std::string title, url, target;
    TLinkKinds kinds = GetLinkAt(x, y, link, control, title);
    if (kinds & lkFormControl) {
      // Only picture buttons are clicked from here; on any other form control the release ends
      // without following a link.
      if (auto* image = dynamic_cast<TImageFormControlObj*>(control)) image->HandleImageClick();
      return;
    }
    if (kinds & lkLink) {
      url = link->URL;
      target = link->Target;
    }
    if (!url.empty()) {
      FLinkURL = url;
      FLinkTarget = target;
      FLinkFollowed = true;
      FollowLink();
    }
  }
}

void THtmlView::RightClick(int x, int y) {
  TRightClickParameters parameters;
  parameters.Image = ImageAt(x, y, parameters.ImageX, parameters.ImageY);
  std::unique_ptr<TUrlTarget> link;
  TFormControlObj* control = nullptr;
  std::string title;
  if (GetLinkAt(x, y, link, control, title) & lkLink) {
    parameters.URL = link->URL;
    parameters.Target = link->Target;
  }
  int st = 0, en = 0;
  // Fills ClickWord and also moves the caret to the point clicked; the bounds of the word are not
  // used.
  WordAtPoint(x, y, st, en, parameters.ClickWord);
  // No hover report may come while the host shows its menu; the timer runs
  // again afterwards, whatever the host did.
  FHoverTimer->SetEnabled(false);
  // The destructor starts the timer again even if the handler throws.
  struct TRestart {
    TTimer* Timer;
    ~TRestart() { Timer->SetEnabled(true); }
  } restart{FHoverTimer};
  OnRightClick(this, parameters);
}

// Without a handler the result is false, and the viewer follows the link itself.
bool THtmlView::DoHotSpotClick() {
  bool handled = false;
  if (OnHotSpotClick) OnHotSpotClick(this, FLinkURL, handled);
  return handled;
}

void THtmlView::FollowLink() {
  if (DoHotSpotClick()) return;
  // Taken before any scrolling, so the history can lead back to the place where the link was
  // clicked.
  int p = DocumentPosition();
  std::string s = FLinkURL;
  // A link within the page only scrolls. An anchor that does not exist changes neither place nor
  // history.
  if (!s.empty() && s[0] == '#') {
    if (ScrollToAnchor(s)) {
      AddToHistory(FCurrentAddress, FPageTitle, FLoadKind, p);
      AddVisited(FCurrentAddress + s);
    }
    return;
  }
  size_t hash = s.find('#');
  std::string anchor = hash == std::string::npos ? std::string() : s.substr(hash);
  if (hash != std::string::npos) s = s.substr(0, hash);
  std::string file;
  ExpandLinkName(s, file);
  size_t dot = file.rfind('.');
  // At most five characters are taken, dot included, enough for ".HTML" and ".JPEG".
  std::string ext = dot == std::string::npos ? std::string() : UpperCase(file.substr(dot, 5));
  bool picture = ext == ".BMP" || ext == ".GIF" || ext == ".JPG" || ext == ".JPEG" || ext == ".PNG";
  // Only these file types are opened here. A link to anything else does nothing unless the host
  // deals with it in OnHotSpotClick.
  if (ext == ".HTM" || ext == ".HTML" || picture) {
    // A page that cannot be read is reported; the shown page stays.
    try {
      if (picture) {
        LoadImageFile(file);
        AddVisited(file);
      } else if (file != FCurrentAddress) {
        LoadFromFile(file + anchor);
        AddVisited(file + anchor);
      } else if (ScrollToAnchor(anchor)) {
        // The link names the page already shown, with an anchor: nothing is loaded, and the place
        // left is p.
        AddToHistory(FCurrentAddress, FPageTitle, 0, p);
        AddVisited(file + anchor);
      }
    } catch (const std::exception& e) {
      FProcessing = false;
      FDrawBlocked = false;
      if (OnLinkLoadError) OnLinkLoadError(this, e.what());
      else ShowMessageBox(e.what(), Application->Title(), mbiError, mbbOK);
    }
  }
}

// Takes the name with or without its "#" and in any case, as it is looked up in capitals. An empty
// or unknown name returns false and leaves the view where it is; a known one also goes back to the
// left edge and counts as visited.
bool THtmlView::ScrollToAnchor(const std::string& name) {
  std::string n = name;
  if (!n.empty() && n[0] == '#') n.erase(0, 1);
  if (n.empty()) return false;
  std::string upper = UpperCase(n);
  int y = FLayout->AnchorY(upper);
  if (y < 0) return false;
  ScrollTo(y);
  FHorzPos = 0;
  AddVisited(FCurrentAddress + "#" + n);
  return true;
}

void THtmlView::ExpandLinkName(const std::string& name, std::string& result) {
  size_t scheme = name.find("://");
  if (scheme != std::string::npos && scheme > 0 && LowerCase(name).find("file://") == std::string::npos) {
    result = name;
    return;
  }
  result = UrlToFilePath(Trim(name), FServerRoot);
  // One leading backslash is a path from the root of a drive, and ExpandFileName adds the drive.
  // Two mean a network path, which is complete already.
  if (!result.empty() && result[0] == '\\' && !(result.size() > 1 && result[1] == '\\')) {
    result = ExpandFileName(result);
    return;
  }
  // A path with a drive or a network name needs no base, and the page base "DosPath" leaves
  // relative paths as they are.
  if ((result.size() > 1 && result[1] == ':') || result.rfind("\\\\", 0) == 0 || SameText(FPageBase, "DosPath")) return;
  if (!FPageBase.empty()) result = ExpandFileName(UrlToDosPath(FPageBase) + result);
  else result = ExpandFileName(ExtractFilePath(FCurrentAddress) + result);
}

// ---- history and visited links ---------------------------------------------------------------------------------

void THtmlView::AddToHistory(const std::string& address, const std::string& title, uint8_t kind, int position,
                             TFormValues formData) {
  // The three lists run side by side with the newest entry first, and FHistoryPos is the entry of
  // the page shown. Each change must be made to all three. A limit of 0, or a page without an
  // address, keeps no history.
  if (FHistoryMaxCount < 1 || FCurrentAddress.empty()) return;
  if (address == FCurrentAddress && kind == FLoadKind && position == DocumentPosition()) return;
  if (!FHistoryNames.empty() && !address.empty()) {
    auto i = static_cast<size_t>(FHistoryPos);
    // The entry of the page being left is brought up to date first, so that going back finds the
    // place and the form values it had.
    FHistoryNames[i] = address;
    FHistoryTitles[i] = title;
    FHistoryPositions[i]->Pos = position;
    FHistoryPositions[i]->FileType = kind;
    if (address != FCurrentAddress) FHistoryPositions[i]->FormData = std::move(formData);
    // Entries before FHistoryPos are pages one could have gone forward to, and a new jump drops
    // them: at position 2, entries 0 and 1 go.
    FHistoryNames.erase(FHistoryNames.begin(), FHistoryNames.begin() + FHistoryPos);
    FHistoryTitles.erase(FHistoryTitles.begin(), FHistoryTitles.begin() + FHistoryPos);
    FHistoryPositions.erase(FHistoryPositions.begin(), FHistoryPositions.begin() + FHistoryPos);
  }
  FHistoryPos = 0;
  FHistoryNames.insert(FHistoryNames.begin(), FCurrentAddress);
  FHistoryTitles.insert(FHistoryTitles.begin(), FPageTitle);
  auto entry = std::make_unique<PositionObj>();
  entry->Pos = DocumentPosition();
  entry->FileType = FLoadKind;
  FHistoryPositions.insert(FHistoryPositions.begin(), std::move(entry));
  // Each call adds one entry, so taking out the oldest one is enough to get back to the limit.
  if (static_cast<int>(FHistoryNames.size()) > FHistoryMaxCount) {
    auto k = static_cast<size_t>(FHistoryMaxCount);
    FHistoryNames.erase(FHistoryNames.begin() + static_cast<ptrdiff_t>(k));
    FHistoryTitles.erase(FHistoryTitles.begin() + static_cast<ptrdiff_t>(k));
    FHistoryPositions.erase(FHistoryPositions.begin() + static_cast<ptrdiff_t>(k));
  }
  if (OnHistoryChange) OnHistoryChange(this);
}

void THtmlView::ClearHistory() {
  bool had = !FHistoryNames.empty();
  FHistoryNames.clear();
  FHistoryTitles.clear();
  FHistoryPositions.clear();
  FHistoryPos = 0;
  // An empty history that is cleared again raises no event.
  if (had && OnHistoryChange) OnHistoryChange(this);
}

std::string THtmlView::FullLinkAddress(const std::string& url) {
  // A bare anchor belongs to the page shown, so it is not expanded as a file name.
  if (!url.empty() && url[0] == '#') return FCurrentAddress + url;
  std::string r;
  ExpandLinkName(url, r);
  return r;
}

// Keeps the list with the latest address first and each address once, compared without regard to
// case. A new address also marks the links on the shown page that lead to it; one that is already
// listed only moves to the front.
void THtmlView::AddVisited(const std::string& address) {
  if (FVisitedMaxCount == 0) return;
  auto it = std::find_if(FVisited.begin(), FVisited.end(), [&](const std::string& v) { return SameText(v, address); });
  // The second half of the test is for an empty list, where begin and end are the same and the
  // address still has to be added.
  if (it == FVisited.begin() && it != FVisited.end()) return;
  if (it != FVisited.end()) {
    // Copied before the erase, which destroys the string the iterator points to.
    std::string v = *it;
    FVisited.erase(it);
    FVisited.insert(FVisited.begin(), v);
    return;
  }
  for (TFontObj* run : FDocument->LinkRuns)
    if (SameText(FullLinkAddress(run->LinkTarget.URL), address)) run->MarkVisited(true);
  FVisited.insert(FVisited.begin(), address);
  if (static_cast<int>(FVisited.size()) > FVisitedMaxCount) FVisited.resize(static_cast<size_t>(FVisitedMaxCount));
}

// Each load makes new link runs without marks, so every one is compared with the whole list here.
// AddVisited takes care of addresses added later.
void THtmlView::MarkVisitedLinks() {
  if (FVisitedMaxCount == 0 || FVisited.empty()) return;
  for (TFontObj* run : FDocument->LinkRuns) {
    std::string full = FullLinkAddress(run->LinkTarget.URL);
    for (const std::string& v : FVisited)
      if (SameText(v, full)) {
        run->MarkVisited(true);
        break;
      }
  }
}

// ---- selection ------------------------------------------------------------------------------------------------------

void THtmlView::ExtendSelection(int x, int y) {
  if (!FSelectDragging || FSelAnchor < 0) return;
  // The mouse may be far outside during a drag; holding y within the control makes the selection
  // follow the edge of the view.
  int yy = std::max(0, std::min(y, Height()));
  int p = FLayout->CursorAt(x + FHorzPos, yy + FDocument->ViewTop);
  if (p >= 0 && !FNoSelect) {
    // With the anchor at 30 and the mouse at 12, this selects 12 to 30, backwards.
    FDocument->SelStart = std::min(FSelAnchor, p);
    FDocument->SelEnd = std::max(FSelAnchor, p);
    FSelBackward = p < FSelAnchor;
    FPaintPanel->Invalidate();
  }
  // The caret moves even when selecting is switched off.
  if (p >= 0) FCaret = p;
}

// Empties the selection and puts the caret at v, from where SetSelLength measures, so the start
// has to be set before the length.
void THtmlView::SetSelStart(int v) {
  if (v >= 0) FCaret = v;
  FSelBackward = false;
  FDocument->SelStart = FDocument->SelEnd = v;
  FPaintPanel->Invalidate();
}

int THtmlView::SelLength() const {
  // Negative for a selection made backwards: dragged from right to left,
  // or given a negative length.
  int n = FDocument->SelEnd - FDocument->SelStart;
  return FSelBackward ? -n : n;
}

// The caret is the fixed end: at 10, a length of -4 selects 6 to 10, and SelLength gives -4 again.
void THtmlView::SetSelLength(int v) {
  FSelBackward = v < 0;
  // Saturated, so that a length beyond the int range never wraps.
  int other = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(FCaret) + v, INT_MIN, INT_MAX));
  if (v < 0) {
    FDocument->SelEnd = FCaret;
    FDocument->SelStart = other;
  } else {
    FDocument->SelStart = FCaret;
    FDocument->SelEnd = other;
  }
  FPaintPanel->Invalidate();
}

std::wstring THtmlView::SelText() const {
  // This covers the empty selection and the -1 pair SetNoSelect leaves, so TextBetween is never
  // asked for a negative range.
  if (FDocument->SelEnd <= FDocument->SelStart) return std::wstring();
  return FLayout->TextBetween(FDocument->SelStart, FDocument->SelEnd);
}

std::wstring THtmlView::DocumentText() const { return FLayout->TextBetween(0, FLayout->PosCount()); }

void THtmlView::SelectAll() {
  if (FLayout->Sections().empty() || FNoSelect) return;
  FDocument->SelStart = 0;
  FSelBackward = false;
  FDocument->SelEnd = FLayout->PosCount();
  FPaintPanel->Invalidate();
}

void THtmlView::CopyToClipboard() {
  std::wstring text = SelText();
  // With nothing selected the clipboard keeps what it held.
  if (text.empty()) return;
  TClipboard& clip = Clipboard();
  clip.Open();
  try {
    clip.Clear();
    clip.SetTextW(text);
  } catch (...) {
    // Closed on failure too, since other programs cannot use the clipboard while it is open here.
    clip.Close();
    throw;
  }
  clip.Close();
}

// On success en is just past the word, but st is one before it, so callers add 1. In "say word", a
// point on the "o" at 5 gives st 3 and en 8. The caret is moved as well, even when no word is
// found.
bool THtmlView::WordAtPoint(int x, int y, int& st, int& en, std::wstring& word) {
  word.clear();
  bool over = false;
  // The word is the one holding the character under the point: the caret
  // stands at the nearer edge, which may be the next word's.
  int under = -1;
  int p = FLayout->CursorAt(x + FHorzPos, y + FDocument->ViewTop, &over, &under);
  if (p >= 0) FCaret = p;
  if (!over || p < 0 || under < 0) return false;
  p = under;
  // A word ends with its section: the next section's text starts another
  // line or block, however the two touch in the display positions.
  int lo = 0, hi = 0;
  if (!FLayout->SectionSpanOf(p, lo, hi)) lo = hi = 0;
  // Outside the section every position reads as a space, which stops both loops below. Without a
  // section lo and hi are 0, so no word is found.
  auto charAt = [&](int pos) -> wchar_t { return pos >= lo && pos < hi ? FLayout->CharAt(pos) : L' '; };
  en = p;
  st = p - 1;
  wchar_t c = charAt(en);
  if (!IsWordChar(c)) return false;
  word = c;
  ++en;
  while (IsWordChar(charAt(en))) word += charAt(en++);
  while (st >= 0 && IsWordChar(charAt(st))) word.insert(word.begin(), charAt(st--));
  return true;
}

void THtmlView::PanelDoubleClick(TShiftState shift, int x, int y) {
  // If the first click of the pair opened a link, the page has changed under the mouse and the
  // second one is dropped.
  if (FProcessing || FLinkFollowed) return;
  int st = 0, en = 0;
  std::wstring word;
  if (!FNoSelect && WordAtPoint(x, y, st, en, word)) {
    FDocument->SelStart = st + 1;
    FDocument->SelEnd = en;
    FCaret = st + 1;
    FPaintPanel->Invalidate();
  }
  if (OnMouseDouble) OnMouseDouble(this, mbLeft, shift, x, y);
}

// ---- positions ------------------------------------------------------------------------------------------------------

int THtmlView::DocumentPosition() const {
  // Packs the place at the top of the view into one number: its index plus one in the upper 16
  // bits, the pixels below its top in the lower. Position 530 in place 2, which starts at 500,
  // gives 3 * 65536 + 30 = 196638. SetDocumentPosition undoes this.
  int p = FVerticalBar->Position32();
  int top = 0;
  int i = FLayout->FindPlaceByY(p, top);
  if (i < 0) return p;
  int64_t offset = static_cast<int64_t>(p) - top;
  // The value has 16 bits for each part: when a part does not fit, the
  // plain pixel value serves if it fits, else the offset saturates.
  if (i + 1 > 0xFFFF || offset > 0xFFFF) {
    // A plain pixel value has zero in its upper half, which is how SetDocumentPosition knows it.
    if (p <= 0xFFFF || i + 1 > 0xFFFF) return std::min(p, 0xFFFF);
    offset = 0xFFFF;
  }
  uint32_t v = (static_cast<uint32_t>(i + 1) << 16) | static_cast<uint32_t>(offset & 0xFFFF);
  return static_cast<int>(v);
}

void THtmlView::SetDocumentPosition(int v) {
  auto u = static_cast<uint32_t>(v);
  uint32_t high = u >> 16;
  // Index plus one is never zero, so zero here means a plain pixel position.
  if (high == 0) {
    ScrollTo(static_cast<int>(u & 0xFFFF));
    return;
  }
  int i = static_cast<int>(high) - 1;
  // A place the present layout does not have leaves the view alone. This can happen with a value
  // taken before the page changed.
  if (i >= FLayout->PlaceCount()) return;
  ScrollTo(FLayout->PlaceTop(i) + static_cast<int>(u & 0xFFFF));
}

// ---- keys, wheel and auto-scroll --------------------------------------------------------------------------------------

void THtmlView::KeyDown(WORD& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  // The key that ends drag scrolling does nothing else.
  if (FDragScrollMode) {
    FDragScrollMode = false;
    FPaintPanel->SetCursor(Cursor());
    return;
  }
  int p = FVerticalBar->Position32();
  int panelH = FPaintPanel->Height();
  int large = panelH - SmallChange;
  // Every case that reaches the clamp below has set a real value; the others return.
  int wanted = INT_MIN;
  switch (key) {
  case VK_PRIOR: wanted = p - large; break;
  case VK_NEXT: wanted = p + large; break;
  // Past the end on purpose: the clamp below brings it back to the last full view.
  case VK_END: wanted = FDocHeight; break;
  case VK_HOME: wanted = 0; break;
  case VK_UP: wanted = p - SmallChange; break;
  case VK_DOWN: wanted = p + SmallChange; break;
  case VK_TAB:
    // Setting key to 0 marks Tab as used. If no control can take the focus it stays set.
    if (FDocument->DrawnControls && Focused() && FocusControlByTab((shift & ssShift) != 0)) key = 0;
    return;
  case VK_LEFT:
  case VK_RIGHT: {
    // The same 15 pixels as a click on the horizontal bar's arrows.
    int h = FHorzPos + (key == VK_LEFT ? -15 : 15);
    FHorzPos = std::max(0, std::min(h, FHorizontalBar->Max() - FPaintPanel->Width()));
    FHorizontalBar->SetPosition(FHorzPos);
    FPaintPanel->Invalidate();
    return;
  }
  default:
    return;
  }
  wanted = std::max(0, std::min(wanted, FDocHeight - panelH));
  FVerticalBar->SetPosition32(wanted);
  MoveView(wanted);
  // Only a full line step moves the pixels on the screen. Page jumps, and a step cut short at
  // either end of the page, repaint the whole panel.
  if (!FBackgroundFixed && std::abs(wanted - p) == SmallChange) ScrollPanelBy(p, wanted);
  else FPaintPanel->Invalidate();
}

bool THtmlView::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  if (TWinControl::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  int lines = Mouse->WheelScrollLines();
  // Three lines give 48 pixels for each message, whatever the size of wheelDelta; its sign alone
  // sets the direction. Without a positive line count a notch of 120 moves 60 pixels.
  if (lines > 0) SetVScrollPosition(VScrollPosition() + (wheelDelta > 0 ? -SmallChange * lines : SmallChange * lines));
  else SetVScrollPosition(VScrollPosition() - wheelDelta / 2);
  return true;
}

// Gives the pixels to move in one step, negative for up. While selecting, up to 15 pixels outside
// the view moves by 16, and farther out by 128. While dragging, the distance from the start
// counts: nothing up to 20, 8 up to 60, and 32 beyond.
int THtmlView::AutoScrollStep(bool selecting, int y, int viewHeight, int dragStartY) {
  if (selecting) {
    if (y < -15) return -8 * SmallChange;
    if (y <= 0) return -SmallChange;
    if (y > viewHeight + 15) return 8 * SmallChange;
    if (y > viewHeight) return SmallChange;
    return 0;
  }
  int d = y - dragStartY;
  if (d < -60) return -32;
  if (d < -20) return -8;
  if (d > 60) return 32;
  if (d > 20) return 8;
  return 0;
}

// Scrolls for as long as the mouse is held outside the view or away from its drag point. It runs
// inside one posted message and lets others through, so the mouse and key handlers can change the
// flags it tests on each pass.
void THtmlView::AutoScrollLoop() {
  POINT pt{};
  GetCursorPos(&pt);
  if (FPaintPanel->HandleAllocated()) ::ScreenToClient(FPaintPanel->Handle(), &pt);
  DWORD last = 0;
  int h = Height();
  // The loop ends when the button is released or the mouse comes back:
  // pending messages are let through on every pass.
  for (int guard = 0; guard < 100000; ++guard) {
    bool run = (FAutoScrolling && FLeftButtonDown && (pt.y <= 0 || pt.y > h)) ||
               (FDragScrollMode && std::abs(pt.y - FDragStartY) > 20);
    if (!run) break;
    DWORD now = GetTickCount();
    // At least a tenth of a second lies between two steps, so the speed does not depend on how
    // fast the loop turns.
    if (now > last + 100) {
      last = now;
      int p = FVerticalBar->Position32() + AutoScrollStep(FLeftButtonDown, pt.y, h, FDragStartY);
      p = std::max(0, std::min(p, FDocHeight - FPaintPanel->Height()));
      // The view is moved before the selection is extended, so that the text now under the mouse
      // is taken in.
      MoveView(p);
      FVerticalBar->SetPosition32(p);
      ExtendSelection(pt.x, pt.y);
      FPaintPanel->Invalidate();
      GetCursorPos(&pt);
      if (FPaintPanel->HandleAllocated()) ::ScreenToClient(FPaintPanel->Handle(), &pt);
    }
    for (int k = 0; k < 4; ++k) Application->ProcessMessages();
    // A release that never reached the panel as a message would keep the loop running, so the
    // button itself is asked as well.
    if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000) && FLeftButtonDown && !FDragScrollMode) FLeftButtonDown = false;
    Sleep(5);
  }
  // Cleared at the end so that the next drag can post the message again.
  FAutoScrolling = false;
}
