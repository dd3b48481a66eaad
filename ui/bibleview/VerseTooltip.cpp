/*
 * Shows a piece of HTML in a borderless window near the mouse and takes it away once the mouse
 * leaves the control it belongs to. ShowTip loads and measures the text and stores the wanted
 * place and height; timerTimer then does the showing, moving and, on later ticks, the hiding.
 * Image requests of the page are answered as pending, and SupplyBackground delivers the background
 * once the viewer has its final height. Shadow windows and background strips outlive a single tip
 * so that the next one can reuse them.
 */
#include "ui/bibleview/VerseTooltip.h"

#include <algorithm>
#include <cstdlib>

#include "core/lang/LangManager.h"
#include "core/lang/LangTranslator.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "html/HtImageObj.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Timers.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "themes/CbxGradient.h"
#include "themes/CbxShadows.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/common/PopupForm.h"

LEXARO_CLASS_IMPL(TToolTipForm, TForm) {}

namespace {
// Not owned here: SetToolTipForm sets it, and the form's destructor clears it.
TToolTipForm* GToolTipForm = nullptr;
constexpr int DesignClientWidth = 425;
const char* const BodyImage = "_body_img.bmp";
constexpr int BackgroundStripWidth = 32;
} // namespace

TToolTipForm* ToolTipForm() { return GToolTipForm; }
void SetToolTipForm(TToolTipForm* form) { GToolTipForm = form; }

TToolTipForm::TToolTipForm(TComponent* owner) : TForm(owner) {
  SetName("ToolTipForm");
  SetBorderStyle(bsNone);
  SetBorderWidth(1);
  SetFormStyle(fsStayOnTop);
  SetClientWidth(DesignClientWidth);
  SetClientHeight(60);
  SetColor(Utils::ColorWithLuminance(clBtnFace, 50));
  CursorPos = [] {
    POINT p{};
    GetCursorPos(&p);
    return TPoint{p.x, p.y};
  };
  html = new THtmlViewEx(this);
  html->SetName("html");
  html->SetParent(this);
  html->SetDefFontName("Tahoma");
  html->SetDefFontSize(8);
  html->SetDefFontColor(0x333333);
  html->SetNoSelect(true);
  html->SetScrollBars(ssNone);
  html->SetBorderStyle(htNone);
  html->SetCharSet(GREEK_CHARSET);
  html->SetOnImageRequest([this](TObject* s, const std::string& src, TMemoryStream*& stream) {
    htmlImageRequest(s, src, stream);
  });
  timer = new TTimer(this);
  timer->SetName("timer");
  timer->SetEnabled(false);
  timer->SetInterval(500);
  timer->OnTimer = [this](TObject* s) { timerTimer(s); };
  polTr = new TbsLangTranslator(this);
  polTr->SetName("polTr");
  // Must come last: it reads the viewer's font as the default for the setting and uses polTr, so
  // both have to exist by now.
  FormCreate(this);
}

TToolTipForm::~TToolTipForm() {
  FormDestroy(this);
  // Only its own registration is cleared; another form registered in the meantime stays.
  if (GToolTipForm == this) GToolTipForm = nullptr;
}

void TToolTipForm::FormCreate(TObject*) {
  html->SetDefFontName(ConfigReadFontName("tip.font.name", "", html->DefFontName()));
  html->SetDefFontSize(ConfigReadSetting(Settings::TipFontSize));
  if (LangManager) {
    polTr->SetManager(LangManager);
    polTr->Translate();
  }
}

void TToolTipForm::FormDestroy(TObject*) {
  timer->SetEnabled(false);
  FShadows.reset();
  FSpareShadows.reset();
  FBackgrounds.clear();
}

// Starts 10 right of and 15 below the mouse, then shifts back inside the right and bottom edges.
// On a screen from 0 to 1080, a tip 200 high with the mouse at Y 1000 would start at 1015 and is
// moved to 880. One 1200 high is cut to 1070 and starts at 5.
TTipPlace TToolTipForm::PlaceTip(TPoint mouse, int width, int height, const TRect& screen) {
  TTipPlace place{mouse.X + 10, mouse.Y + 15, height};
  if (place.Left + width > screen.Right) place.Left = screen.Right - width;
  if (place.Top + height > screen.Bottom) place.Top = screen.Bottom - height;
  if (height > screen.Height() - 10) {
    place.Height = screen.Height() - 10;
    place.Top = screen.Top + 5;
  }
  return place;
}

void TToolTipForm::ShowTip(const std::string& htmlText, TWinControl* control, uint8_t charset) {
  FControlWnd = control && control->HandleAllocated() ? control->Handle() : nullptr;
  const std::string text = Trim(htmlText);
  if (text.empty()) {
    SpareShadows();
    FText.clear();
    html->Clear();
    SetTextW(L"");
    SetHeight(0);
    HideTip();
    return;
  }
  // A repeated text leaves the tip as it is, shown or hidden, though FControlWnd already follows
  // the new control. An empty text clears FText, after which the same text counts as new.
  if (text == FText) return;
  FText = text;
  html->Clear();
  html->SetCharSet(charset);
  html->SetBounds(0, 0, ClientWidth(), std::max(html->Height(), 1));
  html->LoadFromString(text);
  // The window's text is the tip's plain text, for readers of the screen.
  SetTextW(html->DocumentText());
  FTipHeight = html->VScrollRange() + html->Height() + 5;
  const TTipPlace place = PlaceTip(CursorPos(), Width(), FTipHeight, Screen->DesktopRect());
  FTipHeight = place.Height;
  FWanted = TPoint{place.Left, place.Top};
  // Called directly so that the tip need not wait 500 ms for a tick. The timer is enabled
  // afterwards because this call turns it off when it hides an earlier tip; the next tick then
  // shows the new text.
  timerTimer(timer);
  timer->SetEnabled(true);
}

// Tests the window's rectangle only, so a part covered by another window still counts. A null or
// destroyed window gives false, which makes timerTimer hide the tip.
bool TToolTipForm::MouseOver(HWND wnd, TPoint mouse) const {
  // A hidden window keeps its rectangle: a dialog closed under a resting
  // mouse would otherwise keep its tip up, under whatever comes next.
  RECT r{};
  return wnd && IsWindow(wnd) && IsWindowVisible(wnd) && GetWindowRect(wnd, &r) &&
         PtInRect(&r, POINT{mouse.X, mouse.Y});
}

void TToolTipForm::KeepWantedOnScreen() {
  const TRect screen = Screen->DesktopRect();
  // The left and top limits are applied last and win, so a tip wider than the screen keeps its
  // left edge visible.
  FWanted.X = std::max(screen.Left, std::min(FWanted.X, screen.Right - Width()));
  FWanted.Y = std::max(screen.Top, std::min(FWanted.Y, screen.Bottom - FTipHeight));
}

void TToolTipForm::SpareShadows() {
  // Kept hidden for the next tip: making shadow windows costs far more
  // than moving them.
  if (!FShadows) return;
  FShadows->Hide();
  // Reached only with shadows in hand: on a second call in a row, moving the null FShadows here
  // would throw the spare set away.
  FSpareShadows = std::move(FShadows);
}

void TToolTipForm::HideTip() {
  if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
  if (Visible()) SetVisible(false);
}

void TToolTipForm::timerTimer(TObject*) {
  const TPoint mouse = CursorPos();
  const bool shown = Visible() && HandleAllocated() && IsWindowVisible(Handle());
  if (shown) {
    // Reaching the tip itself hides it just as leaving the control does.
    if (!MouseOver(FControlWnd, mouse) || MouseOver(Handle(), mouse)) {
      KeepWantedOnScreen();
      HideTip();
      timer->SetEnabled(false);
      SpareShadows();
      return;
    }
    // A tip of unchanged height stays put for small vertical shifts, whatever the sideways one:
    // from Y 300 to 313 it stays, to 314 it moves.
    if (Height() == FTipHeight && (FWanted == FShown || std::abs(FWanted.Y - FShown.Y) < 14)) {
      SupplyBackground();
      return;
    }
  } else if (FText.empty()) {
    // The timer may still tick after ShowTip was given an empty text.
    return;
  }
  KeepWantedOnScreen();
  // Sized before SupplyBackground, which takes the strip's height from the viewer.
  html->SetBounds(0, 0, ClientWidth(), FTipHeight);
  SupplyBackground();
  SetBounds(FWanted.X, FWanted.Y, Width(), FTipHeight);
  ShowNoActivate();
  FShown = FWanted;
  FShadows = ShowShadowsRoundClient(Handle(), 8, 75, FShadows ? std::move(FShadows) : std::move(FSpareShadows));
}

void TToolTipForm::htmlImageRequest(TObject*, const std::string&, TMemoryStream*& stream) {
  stream = PendingImageStream();
}

void TToolTipForm::SupplyBackground() {
  // The gradient runs top to bottom only, so a narrow strip tiled across the
  // tip paints the same as a picture of its whole width, and the viewer
  // reads a fraction of the bytes at every showing.
  const int width = std::max(1, std::min(html->Width(), BackgroundStripWidth));
  const int height = std::max(1, html->Height());
  // One strip is kept per height until the system colours change or the form goes.
  auto& cached = FBackgrounds[height];
  if (!cached) {
    TBitmap picture(width, height, pf24bit);
    DrawGradient(*picture.Canvas(), Utils::ColorWithLuminance(clBtnFace, 245),
                 Utils::ColorWithLuminance(clBtnFace, 205), TRect{0, 0, width, height}, 5);
    // Painted over the first gradient: a darker band on the top 5 rows, or fewer in a lower tip.
    DrawGradient(*picture.Canvas(), Utils::ColorWithLuminance(clBtnFace, 100),
                 Utils::ColorWithLuminance(clBtnFace, 150), TRect{0, 0, width, std::min(5, height)}, 5);
    cached = std::make_unique<TMemoryStream>();
    picture.SaveToStream(*cached);
  }
  // Rewound for each use, as writing the bitmap leaves the position at the end. FBackgrounds keeps
  // owning the stream.
  cached->SetPosition(0);
  html->InsertDeferredImage(BodyImage, cached.get());
}

void TToolTipForm::HandleMessage(TMessage& msg) {
  // The strips are drawn from clBtnFace, so old ones would show the former colours.
  if (msg.Msg == CM_SYSCOLORCHANGE) FBackgrounds.clear();
  TForm::HandleMessage(msg);
}
