/*
 * Watches the clipboard and pops up a small window with the verses a copied text refers to. A
 * change arrives through the Windows viewer chain, is posted back to the window, read by
 * ClipboardChanged and passed to clpViewerText, which searches the text, builds the page, fits and
 * places the window and shows it without taking the focus. Two timers may close it again: a
 * countdown and a watch on the mouse. Clicks in the page go through FRefs, which holds the
 * references, and FPageHtml keeps the current page so that it can be loaded again after a step or
 * a zoom. A named mutex lets one running copy of the program show its viewer at a time.
 */
#include "ui/clipboard/ClipboardViewer.h"

#include <algorithm>
#include <cstdlib>

#include "core/lang/LangManager.h"
#include "core/lang/LangTranslator.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "html/HtImageObj.h"
#include "html/HtView.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Messages.h"
#include "platform/gui/ProgressBar.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Timers.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "themes/CbxPopups.h"
#include "themes/CbxShadows.h"
#include "themes/MyToolPalette.h"
#include "ui/navigation/BibleTreePane.h"
#include "ui/common/PopupForm.h"

LEXARO_CLASS_IMPL(TfrmClipboardViewer, TForm) {}

namespace {

// Whether the clipboard still holds the program's own last write, whose
// sequence number was noted (0: none noted).
bool HoldsOwnCopy(DWORD ownSequence) { return ownSequence != 0 && GetClipboardSequenceNumber() == ownSequence; }

// The first viewer constructed; a later one does not replace it, and its destructor sets this back
// to null.
TfrmClipboardViewer* GViewer = nullptr;
const char* const ClipSection = "clipview";
// Posted to itself on a clipboard change, so that the clipboard is read
// once the writer has let it go and the chain's notice moves on at once.
constexpr UINT WM_CLIPBOARD_CHANGED = WM_USER + 0x4C1;
// ClientRect and WM_NCCALCSIZE both use this width and have to agree, or the content moves when
// the window is made.
constexpr int FrameWidth = 2;

// Carries the window to leave out and the answer through EnumWindows's single parameter.
struct TViewerSearch {
  HWND Own;
  bool Found;
};

// Goes by the window class name, so viewers of other running copies are found too. Returning FALSE
// ends the enumeration at the first hit.
BOOL CALLBACK FindOtherViewer(HWND wnd, LPARAM lp) {
  auto* s = reinterpret_cast<TViewerSearch*>(lp);
  wchar_t name[64] = {};
  if (wnd != s->Own && IsWindowVisible(wnd) && GetClassNameW(wnd, name, 64) &&
      std::wstring(name) == L"TfrmClipboardViewer") {
    s->Found = true;
    return FALSE;
  }
  return TRUE;
}

bool OtherViewerShowing(HWND own) {
  TViewerSearch search{own, false};
  EnumWindows(FindOtherViewer, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// The toolbar's 10 x 10 signs, drawn here: "o" options, "<" and ">" the
// previous and next reference, "v" the list, "+" and "-" the zoom, "x"
// close. The bottom-left pixel keeps the transparent colour.
std::unique_ptr<TBitmap> ViewerGlyph(char kind) {
  constexpr TColor Transparent = 0xFF00FF, Ink = 0x404040;
  auto b = std::make_unique<TBitmap>(10, 10, pf24bit);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(Transparent);
  c->FillRect({0, 0, 10, 10});
  c->Brush()->SetColor(Ink);
  const auto dot = [c](int x, int y) { c->FillRect({x, y, x + 1, y + 1}); };
  switch (kind) {
  case '<':
  case '>':
    // A triangle pointing left or right, 4 columns wide.
    for (int i = 0; i < 4; ++i) {
      // The right and bottom edges of FillRect are exclusive: for '>' columns 3 to 6 are 8, 6, 4
      // and 2 pixels high.
      const int x = kind == '>' ? 3 + i : 6 - i;
      c->FillRect({x, 1 + i, x + 1, 9 - i});
    }
    break;
  case 'v':
    // Row 3 is 8 pixels wide and each row below it 2 fewer, down to 2 in row 6.
    for (int i = 0; i < 4; ++i) c->FillRect({1 + i, 3 + i, 9 - i, 4 + i});
    break;
  case '+':
    c->FillRect({1, 4, 9, 6});
    c->FillRect({4, 1, 6, 9});
    break;
  case '-':
    c->FillRect({1, 4, 9, 6});
    break;
  case 'x':
    for (int i = 1; i < 9; ++i) {
      dot(i, i);
      // The second dot makes the stroke two pixels wide; in the last row it falls on the first, so
      // the sign stays within columns 1 to 8.
      dot(i + (i < 8 ? 1 : 0), i);
      dot(9 - i, i);
      dot(9 - i - (i < 8 ? 1 : 0), i);
    }
    break;
  default: // options: three dots in a row
    for (int x : {1, 4, 7}) c->FillRect({x, 4, x + 2, 6});
  }
  return b;
}

TSpeedButton* ToolButton(TfrmClipboardViewer* form, TPanel* bar, const char* name, char glyph,
                         const std::string& hint, int left) {
  auto* b = new TSpeedButton(form);
  b->SetName(name);
  b->SetParent(bar);
  b->SetFlat(true);
  b->SetCaption("");
  b->SetGlyph(ViewerGlyph(glyph).get());
  b->SetHint(hint);
  b->SetShowHint(true);
  b->SetBounds(left, 1, 18, 18);
  return b;
}
} // namespace

TfrmClipboardViewer* ClipboardViewerForm() { return GViewer; }

// Builds the controls in code, connects their events and finally loads the settings. The window
// itself is not needed yet; making it is what starts the watching.
TfrmClipboardViewer::TfrmClipboardViewer(TComponent* owner) : TForm(owner) {
  SetName("frmClipboardViewer");
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  // A replaceable function: placement and the mouse watch ask it for the position instead of
  // calling Windows directly.
  CursorPos = [] {
    POINT p{};
    GetCursorPos(&p);
    return TPoint{p.x, p.y};
  };
  cbxdckTop = new TPanel(this);
  cbxdckTop->SetName("cbxdckTop");
  cbxdckTop->SetParent(this);
  cbxdckTop->SetAlign(alTop);
  cbxdckTop->SetHeight(20);
  cbxdckTop->SetBevelOuter(bvNone);
  cbxdckTop->SetCaption("");
  cbxdckTop->OnResize = [this](TObject* s) { cbxdckTopResize(s); };
  tlbxTop = new TPanel(this);
  tlbxTop->SetName("tlbxTop");
  tlbxTop->SetParent(cbxdckTop);
  tlbxTop->SetBevelOuter(bvNone);
  tlbxTop->SetCaption("");
  // Seven buttons of 18 pixels and 2 to spare make 128; cbxdckTopResize relies on this width.
  tlbxTop->SetBounds(0, 0, 7 * 18 + 2, 20);
  int x = 0;
  cmdOptions = ToolButton(this, tlbxTop, "cmdOptions", 'o', "Preferences...", x);
  cmdPrev = ToolButton(this, tlbxTop, "cmdPrev", '<', "", x += 18);
  cmdNext = ToolButton(this, tlbxTop, "cmdNext", '>', "", x += 18);
  cmdDropMenu = ToolButton(this, tlbxTop, "cmdDropMenu", 'v', "", x += 18);
  cmdZoomIn = ToolButton(this, tlbxTop, "cmdZoomIn", '+', "", x += 18);
  cmdZoomOut = ToolButton(this, tlbxTop, "cmdZoomOut", '-', "", x += 18);
  cmdClose = ToolButton(this, tlbxTop, "cmdClose", 'x', "", x += 18);
  // The drop-down list picks image 0 for Old Testament books and 1 for the later ones.
  imgLst = MakeTestamentBookImages(this);
  imgLst->SetName("imgLst");
  cmdOptions->OnClick = [this](TObject* s) { cmdOptionsClick(s); };
  cmdPrev->OnClick = [this](TObject* s) { cmdPrevClick(s); };
  cmdNext->OnClick = [this](TObject* s) { cmdNextClick(s); };
  cmdDropMenu->OnClick = [this](TObject* s) { cmdDropMenuClick(s); };
  cmdZoomIn->OnClick = [this](TObject* s) { cmdZoomInClick(s); };
  cmdZoomOut->OnClick = [this](TObject* s) { cmdZoomOutClick(s); };
  cmdClose->OnClick = [this](TObject* s) { cmdCloseClick(s); };
  CbxToolbar1 = new TPanel(this);
  CbxToolbar1->SetName("CbxToolbar1");
  CbxToolbar1->SetParent(cbxdckTop);
  CbxToolbar1->SetBevelOuter(bvNone);
  CbxToolbar1->SetCaption("");
  CbxToolbar1->SetBounds(0, 0, 200, 20);
  CbxToolbar1->OnMouseDown = [this](TObject* s, TMouseButton, TShiftState, int, int) { pnlTopMouseDown(s); };
  prg = new TProgressBar(this);
  prg->SetName("prg");
  prg->SetParent(CbxToolbar1);
  prg->SetBounds(4, 6, 60, 8);
  prg->SetVisible(false);
  prg->OnMouseDown = [this](TObject* s, TMouseButton, TShiftState, int, int) { prgMouseDown(s); };
  lblTop = new TLabel(this);
  lblTop->SetName("lblTop");
  lblTop->SetParent(CbxToolbar1);
  lblTop->SetBounds(66, 3, 130, 14);
  lblTop->SetCaption("");
  html = new THtmlView(this);
  html->SetName("html");
  html->SetParent(this);
  html->SetAlign(alClient);
  html->SetBorderStyle(htNone);
  html->SetDefFontName("Tahoma");
  html->SetDefFontSize(8);
  html->SetHistoryMaxCount(0);
  html->SetImageCacheCount(0);
  html->OnHotSpotClick = [this](TObject* s, const std::string& src, bool& handled) { htmlHotSpotClick(s, src, handled); };
  html->SetOnImageRequest([this](TObject* s, const std::string& src, TMemoryStream*& stream) {
    htmlImageRequest(s, src, stream);
  });
  html->OnMouseMove = [this](TObject* s, TShiftState, int, int) { htmlMouseMove(s); };
  html->OnMouseWheel = [this](TObject*, TShiftState shift, int delta, TPoint, bool& handled) {
    // A wheel turn without Ctrl is left unhandled, so that the view can scroll as usual.
    if (!(shift & ssCtrl)) return;
    htmlMouseWheel(delta, true);
    handled = true;
  };
  tmr = new TTimer(this);
  tmr->SetName("tmr");
  tmr->SetEnabled(false);
  // Ten ticks a second; clpViewerText sets the bar's maximum to the seconds times ten to match.
  tmr->SetInterval(100);
  tmr->OnTimer = [this](TObject* s) { tmrTimer(s); };
  tmrMouse = new TTimer(this);
  tmrMouse->SetName("tmrMouse");
  tmrMouse->SetEnabled(false);
  tmrMouse->SetInterval(500);
  tmrMouse->OnTimer = [this](TObject* s) { tmrMouseTimer(s); };
  polTr = new TbsLangTranslator(this);
  polTr->SetName("polTr");
  PopupDropMenu = [](TCbxPopupMenu* menu, TPoint screen) { menu->Popup(screen.X, screen.Y); };
  OnHide = [this](TObject* s) { FormHide(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  // Called last, because it sets the font of html and translates through polTr, which both have to
  // exist.
  FormCreate(this);
  if (!GViewer) GViewer = this;
  if (!frmClipboardViewer) frmClipboardViewer = this;
}

// The timers stop first so that no tick reaches a form being taken down, and the mutex is released
// before its handle is closed. DestroyHandle has to run in this body: once it ends, virtual calls
// no longer reach this class's DestroyWnd.
TfrmClipboardViewer::~TfrmClipboardViewer() {
  tmr->SetEnabled(false);
  tmrMouse->SetEnabled(false);
  FShadows.reset();
  LeaveShowing();
  if (FShowingMutex) CloseHandle(FShowingMutex);
  if (frmClipboardViewer == this) frmClipboardViewer = nullptr;
  if (GViewer == this) GViewer = nullptr;
  // The window leaves the chain before the form's members go.
  if (HandleAllocated()) DestroyHandle();
}

void TfrmClipboardViewer::FormCreate(TObject*) {
  if (LangManager) {
    polTr->SetManager(LangManager);
    polTr->Translate();
  }
  // The user's size is kept apart from the window's own, since the window is made lower for a
  // short page.
  FUserWidth = ConfigReadSetting(Settings::ClipUserWidth);
  FUserHeight = ConfigReadSetting(Settings::ClipUserHeight);
  html->SetDefFontSize(ConfigReadSetting(Settings::ClipFontSize));
  html->SetDefFontName(ConfigReadFontName("font.name", ClipSection, "tahoma"));
  SetBounds(Left(), Top(), FUserWidth, FUserHeight);
}

// Makes a popup without a caption that the user can still resize by its edges.
void TfrmClipboardViewer::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  params.Style = (params.Style & ~(WS_CAPTION | WS_DLGFRAME)) | WS_POPUP | WS_THICKFRAME;
  params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  // With the desktop here the viewer is not owned by a window of the program, so minimising the
  // program does not hide it.
  params.WndParent = GetDesktopWindow();
  params.Width = FUserWidth;
  params.Height = FUserHeight;
}

// The content is aligned to the client area the window will have, so that
// making the window moves none of it.
TRect TfrmClipboardViewer::ClientRect() const {
  if (HandleAllocated()) return TForm::ClientRect();
  // A form 300 wide has a client width of 296 before its window exists, the same as WM_NCCALCSIZE
  // leaves later.
  return Rect(0, 0, std::max(0, Width() - 2 * FrameWidth), std::max(0, Height() - 2 * FrameWidth));
}

void TfrmClipboardViewer::CreateWnd() {
  TForm::CreateWnd();
  // Joining sends a first notice of what the clipboard held before: no copy
  // the user has just made. Notices may come at once or later (Wine sends
  // them from another process), so that content is known by the clipboard's
  // sequence number, not by the time of its notice.
  FIgnoredSequence = GetClipboardSequenceNumber();
  // The notice may arrive inside this very call, so the sequence number is noted before it. The
  // window returned must be kept, as notices have to be passed on to it.
  FNextViewer = SetClipboardViewer(Handle());
  FInChain = true;
  FWatching = true;
}

// Ends the pause around a write by the program. Called while already watching it leaves the noted
// number alone, so a copy made by the user since then is not ignored.
void TfrmClipboardViewer::EnableWatching() {
  // The program's own write just ended: its notice may still be on its way.
  if (!FWatching && HandleAllocated()) FIgnoredSequence = GetClipboardSequenceNumber();
  FWatching = true;
}

void TfrmClipboardViewer::DestroyWnd() {
  FShadows.reset();
  // Must happen while the handle is valid: the chain is closed up by naming this window and its
  // successor.
  if (FInChain && HandleAllocated()) ChangeClipboardChain(Handle(), FNextViewer);
  FInChain = false;
  FNextViewer = nullptr;
  TForm::DestroyWnd();
}

// Takes part in the clipboard chain, draws its own thin frame and declines activation; other
// messages go to TForm.
void TfrmClipboardViewer::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_CHANGECBCHAIN: {
    const HWND removed = reinterpret_cast<HWND>(msg.WParam);
    // If the next window is the one leaving, its successor takes its place here. Any other removal
    // is passed on, since the window concerned lies further down the chain.
    if (removed == FNextViewer) FNextViewer = reinterpret_cast<HWND>(msg.LParam);
    else if (FNextViewer) SendMessageW(FNextViewer, WM_CHANGECBCHAIN, msg.WParam, msg.LParam);
    msg.Result = 0;
    return;
  }
  case WM_DRAWCLIPBOARD:
    // The watching state counts as it is now: the program's own writes
    // switch it off only around the write.
    if (FWatching && !ConfigReadBool("disable", ClipSection, false) &&
        !HoldsOwnCopy(FIgnoredSequence))
      PostMessageW(Handle(), WM_CLIPBOARD_CHANGED, 0, 0);
    // Passed on whether or not this viewer reacts, or the windows behind it would miss the change.
    if (FNextViewer) SendMessageW(FNextViewer, WM_DRAWCLIPBOARD, msg.WParam, msg.LParam);
    msg.Result = 0;
    return;
  case WM_CLIPBOARD_CHANGED: {
    // Under Wine one change can be noticed two or three times: a viewer the
    // reader has closed must not come back for the copy it already showed.
    const DWORD sequence = GetClipboardSequenceNumber();
    // Windows gives 0 when it cannot tell the number; that cannot mark a repeat, so the change is
    // handled.
    if (sequence != 0 && sequence == FHandledSequence) return;
    // Noted before the reading, so a clipboard that could not be read is not tried again for a
    // repeated notice of the same change.
    FHandledSequence = sequence;
    try {
      ClipboardChanged();
    } catch (...) {
      // A clipboard another program holds, or text that cannot be read: nothing to show.
    }
    return;
  }
  case WM_NCCALCSIZE: {
    auto* r = reinterpret_cast<RECT*>(msg.LParam);
    // The message carries either a RECT or a structure that begins with one, so this pointer
    // serves both forms.
    InflateRect(r, -FrameWidth, -FrameWidth);
    msg.Result = 0;
    return;
  }
  case WM_NCPAINT:
    PaintWindowFrame(Handle(), FrameWidth - 1);
    msg.Result = 0;
    return;
  case WM_MOUSEACTIVATE:
    // A click on a button or link works while the program the user was in keeps the focus.
    msg.Result = MA_NOACTIVATE;
    return;
  default: break;
  }
  TForm::HandleMessage(msg);
}

// Reads the clipboard and shows what it finds. It runs for the posted message and again after the
// options were accepted, and lets exceptions through, so both callers catch them.
void TfrmClipboardViewer::ClipboardChanged() {
  // Asked again although the notice was already tested, because the posted message arrives later
  // and the state may have changed.
  if (!FWatching || ConfigReadBool("disable", ClipSection, false)) return;
  // The clipboard is read some time after the notice: by then the program's
  // own copy may have replaced what another program put there, and that is
  // no copy of the user's to show.
  if (HoldsOwnCopy(FIgnoredSequence)) return;
  std::wstring text;
  {
    // The inner block ends the clipboard object's life before the slower search and page building
    // start.
    TClipboard clipboard;
    text = clipboard.GetTextW();
  }
  const int maxSize = ConfigReadSetting(Settings::ClipMaxSize);
  // The limit counts wide characters: a setting of 2 keeps 2048 of them.
  const size_t limit = static_cast<size_t>(maxSize) * 1024;
  if (text.size() > limit) {
    text.resize(limit);
    ShowNotice(LangMessage("rc_clip_truncate") + std::to_string(maxSize) + "K");
  } else {
    ShowNotice("");
  }
  clpViewerText(Utils::WideToCodePage(text, ClipboardCodePage));
}

bool TfrmClipboardViewer::Showing() const { return HandleAllocated() && IsWindowVisible(Handle()); }

// Finds the module for the page: the default one, the current one, or the visible one whose Id
// follows the setting's two-character prefix. The result is null when nothing suits and no default
// exists.
TVolume* TfrmClipboardViewer::ClipboardViewerModule() {
  const std::string choice = ConfigReadString("text", ClipSection, "p:def");
  TVolume* def = DefaultModule ? DefaultModule() : nullptr;
  // Without a default the first visible module stands in, which also serves as the fallback below.
  if (!def && VolumeManager && VolumeManager->VisibleCount() > 0) def = VolumeManager->VisibleVolumes().front();
  if (SameText(choice, "p:def")) return def;
  if (SameText(choice, "p:cur")) {
    TVolume* cur = CurrentModule ? CurrentModule() : nullptr;
    return cur ? cur : def;
  }
  if (VolumeManager && choice.size() > 2) {
    const std::string id = choice.substr(2);
    for (TVolume* v : VolumeManager->VisibleVolumes())
      if (SameText(v->Id(), id)) return v;
  }
  // The stored Id matches no visible module, so the setting goes back to the default.
  if (ConfigIni()) ConfigIni()->WriteString(ClipSection, "text", "p:def");
  return def;
}

// The sign carries a second setting: -10 means ten seconds that end once the mouse moves over the
// page, 10 a countdown the page does not stop, and 0 none.
int TfrmClipboardViewer::AutoCloseSeconds() const {
  if (!ConfigReadBool("autoclose", ClipSection, false)) return 0;
  const int seconds = ConfigReadSetting(Settings::ClipSeconds);
  return ConfigReadBool("cancelonmouse", ClipSection, true) ? -seconds : seconds;
}

// Searches the text and, if a page results, shows the viewer. The size is settled and the place
// chosen while the window is still hidden; after showing, the height is fitted once more and the
// timers start.
void TfrmClipboardViewer::clpViewerText(const std::string& text) {
  // Closing first also stops the old timers and gives up the mutex, so this text starts afresh.
  if (Showing()) CloseViewer();
  if (HandleAllocated() && OtherViewerShowing(Handle())) return;
  TVolume* module = ClipboardViewerModule();
  const int matches = FRefs.Find(text);
  cmdNext->SetEnabled(matches > 1);
  cmdPrev->SetEnabled(matches > 1);
  FPageHtml = module ? FRefs.BuildHtml(*module, ConfigReadBool("bible.formatting", "", true),
                                       LangMessage("rc_main_mnu_copy"))
                     : std::string();
  // No module or no usable reference: the window stays hidden.
  if (FPageHtml.empty()) return;
  // Replaces the notice about a truncated text, if ClipboardChanged set one.
  if (FRefs.Capped()) ShowNotice(Format(LangMessage("rc_clip_refs_capped"), {FRefs.Count()}));
  const TColor colour = static_cast<TColor>(ConfigReadInteger("colors", ClipSection, 0xFFFFFF));
  html->SetDefBackground(colour);
  html->SetDefFontColor(clBlack);
  SetColor(colour);
  // A page that is not empty proves that there is a module.
  FPageCharset = module->Charset;
  html->Clear();
  html->SetCharSet(FPageCharset);
  // Starts from the user's full size, as an earlier short page may have left the window low.
  // FormResize ignores this because the window is not showing.
  SetBounds(Left(), Top(), FUserWidth, FUserHeight);
  HandleNeeded();
  html->LoadFromString(FPageHtml);
  // The page alone decides the height when it is shorter than the user's.
  const int chrome = Height() - html->Height();
  // With 24 pixels of frame and toolbar, a document 100 high gives 127; a long one stops at the
  // user's height and scrolls.
  SetHeight(std::min(FUserHeight, html->DocHeight() + chrome + 3));
  html->ScrollToAnchor("v_0");
  RECT work{};
  // The work area leaves out the taskbar, so the viewer is not placed over it.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const TPoint place = PlaceClipboardViewer(ConfigReadSetting(Settings::ClipPlacement),
                                            TRect{work.left, work.top, work.right, work.bottom}, Width(), Height(),
                                            CursorPos(), TPoint{Left(), Top()});
  // Every copy of the program reads a change in its own time after the
  // chain's notice, so both may find no other viewer shown: the first to
  // take the showing shows, the other stays hidden.
  if (!TakeShowing()) return;
  // Noted before showing, so that the focus can be handed back here and again in CloseViewer.
  FForeground = GetForegroundWindow();
  // While set, FormResize does not store the fitted height as the size the user chose.
  FPlacing = true;
  SetBounds(place.X, place.Y, Width(), Height());
  ShowNoActivate();
  SetWindowPos(Handle(), HWND_TOPMOST, place.X, place.Y, Width(), Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // The toolbar's dock takes its full height only once the window shows, so
  // the height fitted above left the page short of its last lines: it is
  // fitted again with the frame and toolbar the window really has.
  const int fitted = std::min(FUserHeight, html->DocHeight() + Height() - html->Height() + 3);
  if (fitted != Height()) {
    // A new height needs a new place: at a bottom corner the top edge has to move for the bottom
    // to stay where it is.
    const TPoint again = PlaceClipboardViewer(ConfigReadSetting(Settings::ClipPlacement),
                                              TRect{work.left, work.top, work.right, work.bottom}, Width(), fitted,
                                              CursorPos(), TPoint{Left(), Top()});
    SetBounds(again.X, again.Y, Width(), fitted);
  }
  FPlacing = false;
  if (FForeground && FForeground != Handle()) {
    SetForegroundWindow(FForeground);
    BringWindowToTop(FForeground);
  }
  UpdateShadows();
  const int seconds = AutoCloseSeconds();
  if (seconds != 0) {
    prg->SetMin(1);
    // Ten seconds give a maximum of 100. Starting from 1, the bar is full after 99 ticks, just
    // under ten seconds.
    prg->SetMax(std::abs(seconds) * 10);
    prg->SetPosition(1);
    tmr->SetEnabled(true);
    prg->SetVisible(true);
  } else {
    tmr->SetEnabled(false);
    prg->SetVisible(false);
  }
  // The mouse watch measures movement from here, so a mouse left lying far from the viewer does
  // not close it.
  FMouseAtShow = CursorPos();
  FMouseTicks = 0;
  tmrMouse->SetEnabled(ConfigReadBool("closeonmouse", ClipSection, true));
}

// Hides the window, releases what belongs to a showing and returns the focus where that is still
// wanted.
void TfrmClipboardViewer::CloseViewer() {
  Hide();
  if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
  FormHide(this);
  // The window the user was in gets the focus back only when nothing else
  // took it meanwhile: a dialog opened since stays in front.
  const HWND now = GetForegroundWindow();
  // The window noted at showing may have been closed since, hence IsWindow.
  if (FForeground && IsWindow(FForeground) && (!now || now == Handle())) SetForegroundWindow(FForeground);
}

// Tries to become the one copy whose viewer shows, without waiting. Every way out of a showing has
// to pass through LeaveShowing, or other copies stay hidden.
bool TfrmClipboardViewer::TakeShowing() {
  // A thread may take its own mutex repeatedly but must then release it as often; this test keeps
  // it to one take and one release.
  if (FShowingOwned) return true;
  if (!FShowingMutex) FShowingMutex = CreateMutexW(nullptr, FALSE, L"lexaro-clipboard-viewer-shown");
  // Without the mutex nothing can be shared: each copy decides alone.
  if (!FShowingMutex) return true;
  const DWORD got = WaitForSingleObject(FShowingMutex, 0);
  // WAIT_ABANDONED means the holder ended without releasing; the mutex is then owned here just the
  // same.
  FShowingOwned = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
  return FShowingOwned;
}

// Has to run on the thread that took the mutex, since Windows lets no other release it.
void TfrmClipboardViewer::LeaveShowing() {
  if (!FShowingOwned) return;
  FShowingOwned = false;
  ReleaseMutex(FShowingMutex);
}

// CloseViewer calls this directly besides the OnHide event, so each step has to bear being
// repeated.
void TfrmClipboardViewer::FormHide(TObject*) {
  LeaveShowing();
  FShadows.reset();
  tmrMouse->SetEnabled(false);
  tmr->SetEnabled(false);
}

// Builds the shadows anew for the window's present place and size; a hidden viewer gets none.
void TfrmClipboardViewer::UpdateShadows() {
  FShadows.reset();
  if (Showing()) FShadows = ShowShadowsRoundClient(Handle(), 6, 40);
}

// Stores the size as the user's own, unless the viewer is hidden or clpViewerText is fitting it.
void TfrmClipboardViewer::FormResize(TObject*) {
  if (!Showing() || FPlacing) return;
  FUserWidth = Width();
  FUserHeight = Height();
  if (ConfigIni()) {
    ConfigIni()->WriteInteger(ClipSection, "userwidth", FUserWidth);
    ConfigIni()->WriteInteger(ClipSection, "userheight", FUserHeight);
  }
  UpdateShadows();
}

void TfrmClipboardViewer::StopCountdown() {
  tmr->SetEnabled(false);
  prg->SetVisible(false);
}

void TfrmClipboardViewer::tmrTimer(TObject*) {
  prg->SetPosition(prg->Position() + 1);
  if (prg->Position() >= prg->Max()) {
    StopCountdown();
    CloseViewer();
  }
}

// Closes the viewer once the mouse has both moved away from where it was at showing and left the
// window's surroundings.
void TfrmClipboardViewer::tmrMouseTimer(TObject*) {
  // A held button may be a drag or a selection in progress; such a tick does not count.
  if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) return;
  // At 500 ms a tick the mouse is looked at once a second, the first time a second after showing.
  if (++FMouseTicks % 2 != 0) return; // every second tick, the first one skipped
  const TPoint mouse = CursorPos();
  const bool moved = std::abs(mouse.X - FMouseAtShow.X) > 20 || std::abs(mouse.Y - FMouseAtShow.Y) > 20;
  // A margin of 10 pixels keeps the viewer open when the mouse slips just past an edge.
  const bool outside = mouse.X < Left() - 10 || mouse.X > Left() + Width() + 10 || mouse.Y < Top() - 10 ||
                       mouse.Y > Top() + Height() + 10;
  const bool ctrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  // An open list may reach beyond the window, so it holds the viewer open; so does the Ctrl key.
  if (moved && outside && !FListOpen && !ctrl) CloseViewer();
}

// A negative value is the setting that lets the mouse cancel the countdown.
void TfrmClipboardViewer::htmlMouseMove(TObject*) {
  if (AutoCloseSeconds() < 0) StopCountdown();
}

void TfrmClipboardViewer::prgMouseDown(TObject*) { StopCountdown(); }

// Starts a full second of grace again; the position taken at showing stays the reference point.
void TfrmClipboardViewer::RestartMouseWatch() {
  FMouseTicks = 0;
  tmrMouse->SetEnabled(Showing() && ConfigReadBool("closeonmouse", ClipSection, true));
}

// Lets the user move the viewer by its bar although it has no caption.
void TfrmClipboardViewer::pnlTopMouseDown(TObject*) {
  tmrMouse->SetEnabled(false);
  // The mouse press captured the mouse for the panel; Windows needs it free to run the move.
  ReleaseCapture();
  // Returns when the user lets go, so the shadows and the mouse watch below follow the final
  // position.
  SendMessageW(Handle(), WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
  UpdateShadows();
  RestartMouseWatch();
}

// Keeps the buttons at the right edge and gives the rest to the bar: in a dock 300 wide they start
// at 172, and the notice at 66 gets 106.
void TfrmClipboardViewer::cbxdckTopResize(TObject*) {
  tlbxTop->SetLeft(std::max(0, cbxdckTop->ClientWidth() - tlbxTop->Width()));
  CbxToolbar1->SetWidth(std::max(0, tlbxTop->Left()));
  // The notice takes the room the bar has.
  lblTop->SetWidth(std::max(0, CbxToolbar1->Width() - lblTop->Left()));
}

void TfrmClipboardViewer::ShowNotice(const std::string& text) {
  lblTop->SetCaption(text.empty() ? text : "  " + text);
  // The hint holds the full notice, since the label may be too narrow for it.
  lblTop->SetHint(text);
  lblTop->SetShowHint(!text.empty());
}

void TfrmClipboardViewer::cmdCloseClick(TObject*) { CloseViewer(); }

// SetCurrentIndex bounds the index, so stepping past either end stays at the first or last
// reference.
void TfrmClipboardViewer::ScrollToReference(int index) {
  FRefs.SetCurrentIndex(index);
  html->ScrollToAnchor("v_" + std::to_string(FRefs.CurrentIndex()));
}

void TfrmClipboardViewer::cmdNextClick(TObject*) { ScrollToReference(FRefs.CurrentIndex() + 1); }
void TfrmClipboardViewer::cmdPrevClick(TObject*) { ScrollToReference(FRefs.CurrentIndex() - 1); }

void TfrmClipboardViewer::cmdDropMenuClick(TObject*) {
  // Stops the mouse watch from closing the viewer while the user is in the list.
  FListOpen = true;
  // The last menu is kept until the next one is opened, not deleted when an item is chosen, as its
  // own click handler is still running then.
  delete FDropMenu;
  FDropMenu = new TCbxPopupMenu(this);
  FDropPalette = new TMyToolPalette(FDropMenu);
  FDropPalette->CalcTextAsBold = true;
  FDropPalette->SetImages(imgLst);
  for (int i = 0; i < FRefs.Count(); ++i) {
    const TClipRef& ref = FRefs.References()[static_cast<size_t>(i)];
    // The object pointer merely carries the index i and is turned back into a number in
    // OnItemClick; it points to nothing and must not be followed.
    FDropPalette->AddItem(TClipboardReferences::FormatReference(Books[ref.Book].DisplayName, ref),
                          reinterpret_cast<TObject*>(static_cast<intptr_t>(i)), ref.Book > OldTestamentBooks ? 1 : 0);
  }
  // Bounded to 1 to 20 rows, as Find may keep up to 50 references.
  FDropPalette->ArrangeInRows(std::max(1, std::min(20, FRefs.Count())));
  FDropPalette->OnPaintText = [this](TObject*, int item, TCanvas*& canvas) {
    if (canvas && item == FRefs.CurrentIndex()) canvas->Font()->SetStyle(fsBold);
  };
  FDropPalette->OnItemClick = [this](TObject*, const std::string&, TObject* object, int) {
    DropMenuChoose(static_cast<int>(reinterpret_cast<intptr_t>(object)));
  };
  FDropMenu->Items()->Add(FDropPalette);
  const TPoint at = tlbxTop->ClientToScreen(TPoint{0, 10});
  PopupDropMenu(FDropMenu, at);
  FListOpen = false;
}

void TfrmClipboardViewer::DropMenuChoose(int index) {
  // Without a running mouse watch there is nothing to guard against, and the pointer stays where
  // it is.
  if (tmrMouse->Enabled()) {
    const TPoint mouse = CursorPos();
    RECT r{};
    GetWindowRect(Handle(), &r);
    if (!PtInRect(&r, POINT{mouse.X, mouse.Y})) {
      // The mouse watch would otherwise close the viewer the user just chose in.
      const TPoint p = html->ClientToScreen(TPoint{2, 2});
      SetCursorPos(p.X, p.Y);
    }
  }
  FListOpen = false;
  ScrollToReference(index);
}

// The position is read before Clear, which empties the page it refers to.
void TfrmClipboardViewer::ReloadKeepingPlace() {
  const int position = html->VScrollPosition();
  html->Clear();
  html->SetCharSet(FPageCharset);
  html->LoadFromString(FPageHtml);
  html->SetVScrollPosition(position);
}

void TfrmClipboardViewer::Zoom(int delta) {
  const int size = static_cast<int>(html->DefFontSize()) + delta;
  // Sizes from 6 to 24 are allowed; a step beyond them changes and stores nothing.
  if (size < 6 || size > 24) return;
  html->SetDefFontSize(size);
  ReloadKeepingPlace();
  if (ConfigIni()) ConfigIni()->WriteInteger(ClipSection, "font.size", size);
}

void TfrmClipboardViewer::cmdZoomInClick(TObject*) { Zoom(1); }
void TfrmClipboardViewer::cmdZoomOutClick(TObject*) { Zoom(-1); }
void TfrmClipboardViewer::htmlMouseWheel(int delta, bool ctrl) {
  // One wheel message changes the size by one, however large its delta; the sign alone counts.
  if (ctrl) Zoom(delta < 0 ? -1 : 1);
}

// Stops whatever could close the viewer and takes it from the topmost windows, so that it does not
// cover the dialog.
void TfrmClipboardViewer::cmdOptionsClick(TObject*) {
  tmrMouse->SetEnabled(false);
  StopCountdown();
  FShadows.reset();
  if (HandleAllocated())
    SetWindowPos(Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // With no ShowOptions set this counts as cancelled.
  const bool ok = ShowOptions && ShowOptions();
  UpdateShadows();
  if (Showing() && ok) {
    // The accepted settings may change the module, colours or placement, so the clipboard is read
    // again and the viewer shown from the start.
    CloseViewer();
    try {
      ClipboardChanged();
    } catch (...) {
    }
  } else {
    RestartMouseWatch();
  }
}

// Copies, steps or resets according to the link's first letter. The module is looked up at each
// click, so a changed choice takes effect here.
void TfrmClipboardViewer::htmlHotSpotClick(TObject*, const std::string& src, bool& handled) {
  char kind = 0;
  int i = 0, j = 0;
  // Set before the early returns, so that the view does not try to follow a link itself.
  handled = true;
  if (!FRefs.ParseLink(src, kind, i, j)) return;
  TVolume* module = ClipboardViewerModule();
  if (!module) return;
  if (kind == 'c') {
    const std::string text = FRefs.CopyText(i, *module);
    // Verses the text lacks (the page says so) leave the clipboard as it was.
    if (text.empty()) return;
    // CopyText returns UTF-8 for a Unicode module and the module's code page otherwise, which
    // decides the way to the clipboard.
    if (module->IsUnicode()) Utils::CopyWideText(Utils::Utf8ToWide(text), module->Charset, true);
    else Utils::CopyAnsiText(text, module->Charset, true);
    return;
  }
  if (kind == 'n') FRefs.Step(i, j, 1);
  else if (kind == 'p') FRefs.Step(i, j, -1);
  else FRefs.ResetShift(i, j);
  // Stored as the current page, so that a later zoom reloads the stepped verses and not the first
  // ones.
  FPageHtml =
      FRefs.RebuildReference(i, *module, ConfigReadBool("bible.formatting", "", true), LangMessage("rc_main_mnu_copy"));
  FPageCharset = module->Charset;
  ReloadKeepingPlace();
}

// The name asked for is not looked at: any image, such as the page's background, gets the same
// answer.
void TfrmClipboardViewer::htmlImageRequest(TObject*, const std::string&, TMemoryStream*& stream) {
  stream = PendingImageStream();
}
