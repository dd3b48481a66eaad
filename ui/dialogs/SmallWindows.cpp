/*
 * Builds the about box, the "please wait" window and a window for HTML pages, along with the link
 * label the about box uses. The accessors at the end make each form at its first use, owned by the
 * application, and hand out the same one from then on, so whatever a caller changes in a form is
 * still there for the next. Each constructor lays out its controls in code and then calls
 * FormCreate, which translates the captions if there is a language manager and otherwise leaves
 * the English ones.
 */
#include "ui/dialogs/SmallWindows.h"

#include <algorithm>

#include "core/lang/LangManager.h"
#include "core/lang/LangTranslator.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "html/HtView.h"
#include "platform/gui/Animate.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Shell.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Exceptions.h"

namespace {

TfrmSplash* GSplash = nullptr;
TfrmWait* GWait = nullptr;
TfrmHtmlView* GHtmlView = nullptr;

} // namespace

// The settings can replace both addresses. They are read at each call, but the about box asks only
// while it is being built, so a later change does not reach its links.
std::string MakerWebSite() { return ConfigReadString("web.site", "", "http://www.lexaro.org"); }
std::string MakerMail() { return ConfigReadString("web.mail", "", "info@lexaro.org"); }

// Trailing slashes are taken off the site, so path must bring its own leading one. A site ending
// in "//" with path "/news" and language "en" gives the bare site followed by "/news?lang=en".
// Path must not hold a query already, and both parts go in unescaped.
std::string MakerPageFor(const std::string& path, const std::string& language) {
  std::string site = MakerWebSite();
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site + path + "?lang=" + language;
}

// ---- TURLLink ---------------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TURLLink, TLabel) {}

// The click event is taken by the label itself; assigning another OnClick replaces the opening of
// the link.
TURLLink::TURLLink(TComponent* owner)
    : TLabel(owner), FFocusFont(std::make_unique<TFont>()), FNormalFont(std::make_unique<TFont>()) {
  FNormalFont->Assign(*Font());
  OnClick = [this](TObject* sender) { LinkClick(sender); };
}

TURLLink::~TURLLink() { OnClick = nullptr; }

// Copies the font, so the caller may pass a local one, as the about box does. Null leaves the
// present focus font as it is.
void TURLLink::SetFocusFont(const TFont* v) {
  if (v) FFocusFont->Assign(*v);
}

// Swaps the font while the mouse is over the label. Messages with a nonzero LParam, and any while
// designing, leave the font alone.
void TURLLink::HandleMessage(TMessage& msg) {
  if ((msg.Msg == CM_MOUSEENTER || msg.Msg == CM_MOUSELEAVE) && msg.LParam == 0 &&
      !(ComponentState() & csDesigning)) {
    if (msg.Msg == CM_MOUSEENTER) {
      // The font is saved on entering, not only at construction, because colour and style are
      // usually set afterwards. Leaving then brings back the look the label had just before.
      FNormalFont->Assign(*Font());
      SetFont(FFocusFont.get());
      if (OnMouseEnter) OnMouseEnter(this);
    }
    else {
      SetFont(FNormalFont.get());
      if (OnMouseLeave) OnMouseLeave(this);
    }
  }
  // The base class gets every message, including the two handled above.
  TLabel::HandleMessage(msg);
}

void TURLLink::LinkClick(TObject*) {
  // The target is passed on as it stands, so "mailto:" links work the same way as pages. An empty
  // link does nothing.
  if (!FLink.empty()) ShellOpen(FLink);
}

// ---- TfrmSplash -------------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TfrmSplash, TForm) {}

TfrmSplash::TfrmSplash(TComponent* owner) : TForm(owner) {
  SetName("frmSplash");
  SetCaption("About");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(550);
  SetClientHeight(214);
  // Lets the form see keys before the focused control, which FormKeyPress needs.
  SetKeyPreview(true);
  // Colours are written blue, green, red from the high byte down: 0x800000 is half blue (navy),
  // 0x000080 half red (maroon), 0x808000 blue and green (teal).
  const TColor navy = 0x800000, maroon = 0x000080, teal = 0x808000;

  Image1 = new TImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(this);
  Image1->SetTransparent(true);
  {
    // The program's icon, as large as the system draws it.
    TBitmap picture(48, 48, pf24bit);
    // Filled with the window's face colour first, since a 24-bit bitmap has no transparency and
    // the icon's clear parts show what lies beneath.
    picture.Canvas()->Brush()->SetColor(clBtnFace);
    picture.Canvas()->FillRect(TRect(0, 0, 48, 48));
    // If the program has no such icon the picture stays a plain square. The icon is loaded without
    // sharing, so it has to be destroyed here.
    if (HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 48, 48, 0))) {
      DrawIconEx(picture.Canvas()->Handle(), 0, 0, icon, 48, 48, 0, nullptr, DI_NORMAL);
      DestroyIcon(icon);
    }
    Image1->Picture()->SetBitmap(&picture);
  }
  Image1->SetBounds(16, 16, 48, 48);

  const auto label = [this](const char* name, TColor color, const char* font, int left, int top, int width, int height) {
    auto* l = new TLabel(this);
    l->SetName(name);
    l->SetParent(this);
    l->Font()->SetColor(color);
    l->Font()->SetName(font);
    l->SetBounds(left, top, width, height);
    return l;
  };
  lblTitle = label("lblTitle", navy, "Tahoma", 80, 16, 450, 24);
  lblTitle->Font()->SetSize(14);
  lblTitle->SetCaption(Application->Title().empty() ? "Lexaro" : Application->Title());
  lblVerse = label("lblVerse", maroon, "Arial", 80, 48, 450, 64);
  lblVerse->SetWordWrap(true);
  lblVerse->SetCaption("All this is from God, who through Christ reconciled us to himself and gave us the ministry "
                       "of reconciliation. (2 Corinthians 5:18-21)");
  lblVersion = label("lblVersion", navy, "Tahoma", 330, 120, 200, 16);
  // Its whole box, right-aligned: a box sized to the text as measured cut
  // the bold text's last letter.
  lblVersion->SetAutoSize(false);
  lblVersion->SetBounds(330, 120, 200, 16);
  lblVersion->Font()->SetStyle(fsBold);
  lblVersion->SetAlignment(taRightJustify);
  // Stands only until the form is first activated, when FormActivate writes the real version.
  lblVersion->SetCaption("version 0.99");

  const auto link = [this, teal, maroon](const char* name, const std::string& target, int top) {
    auto* l = new TURLLink(this);
    l->SetName(name);
    l->SetParent(this);
    l->Font()->SetColor(teal);
    l->Font()->SetStyle(fsUnderline);
    // Starts as a copy of the label's font and changes only the colour, so the underline stays
    // while the mouse is over the link.
    TFont focus;
    focus.Assign(*l->Font());
    focus.SetColor(maroon);
    l->SetFocusFont(&focus);
    l->SetCaption(target);
    l->SetLink(target);
    l->SetCursor(crHandPoint);
    l->SetBounds(80, top, 250, 16);
    return l;
  };
  lblLink = link("lblLink", MakerWebSite(), 120);
  lblMail = link("lblMail", "mailto:" + MakerMail(), 138);
  // The helper uses one text for both caption and target. The caption is set again here so that
  // the reader sees the address without "mailto:".
  lblMail->SetCaption(MakerMail());

  Bevel1 = new TBevel(this);
  Bevel1->SetName("Bevel1");
  Bevel1->SetParent(this);
  Bevel1->SetShape(bsTopLine);
  Bevel1->SetBounds(16, 160, 518, 2);
  lblTerms = label("lblTerms", clWindowText, "Tahoma", 16, 168, 420, 40);
  lblTerms->SetWordWrap(true);
  lblTerms->SetCaption("This program is free. You may copy and give it to others.");

  cmdOK = new TButton(this);
  cmdOK->SetName("cmdOK");
  cmdOK->SetParent(this);
  cmdOK->SetCaption("OK");
  cmdOK->SetDefault(true);
  cmdOK->SetCancel(true);
  cmdOK->SetBounds(454, 178, 80, 25);
  cmdOK->OnClick = [this](TObject* s) { cmdOKClick(s); };

  polTr = new TbsLangTranslator(this);
  polTr->SetName("polTr");
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnKeyPress = [this](TObject* s, char& key) { FormKeyPress(s, key); };
  FormCreate(this);
}

void TfrmSplash::FormCreate(TObject*) {
  if (!LangManager) return;
  polTr->SetManager(LangManager);
  polTr->Translate();
}

void TfrmSplash::FormActivate(TObject*) {
  // Read from the program file at each activation, so it comes after the translation in FormCreate
  // and is not overwritten by it.
  lblVersion->SetCaption(LangMessage("rc_version") + " " + Utils::GetFileVersion(Application->ExeName()));
}

void TfrmSplash::FormKeyPress(TObject*, char& key) {
  // 27 is Escape.
  if (key == 27) Close();
}

void TfrmSplash::cmdOKClick(TObject*) { Close(); }

// ---- TfrmWait ---------------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TfrmWait, TForm) {}

TfrmWait::TfrmWait(TComponent* owner) : TForm(owner) {
  SetName("frmWait");
  SetCaption("Work in progress");
  SetBorderStyle(bsToolWindow);
  // Without border icons there is no close button in the title bar; the code that shows the window
  // has to hide it.
  SetBorderIcons(0);
  SetPosition(poOwnerFormCenter);
  SetClientWidth(215);
  SetClientHeight(54);
  ani = new TAnimate(this);
  ani->SetName("ani");
  ani->SetParent(this);
  // Each system draws its own clip, at its own size: the control takes the
  // frame's size, so that none of it is cut, and the text follows it.
  ani->SetAutoSize(true);
  ani->SetBounds(4, 2, 40, 40);
  try {
    ani->SetCommonAVI(aviFindFile);
  } catch (const EInvalidOperation&) {
    // A system without the clip: the window still asks the user to wait.
  }
  ani->SetStopFrame(8);
  lblWait = new TLabel(this);
  lblWait->SetName("lblWait");
  lblWait->SetParent(this);
  // Placed from the size the animation really took: 40 wide puts the text at 4 + 40 + 8 = 52.
  lblWait->SetBounds(ani->Left() + ani->Width() + 8, 20, 120, 16);
  lblWait->SetCaption("Please, wait...");
  // The window grows but never shrinks below 215 by 54. With a label 120 wide, a 40 wide clip
  // needs 52 + 120 + 4 = 176 and the width stays 215; a 100 wide clip needs 112 + 120 + 4 = 236
  // and widens it.
  SetClientWidth(std::max(ClientWidth(), lblWait->Left() + lblWait->Width() + 4));
  SetClientHeight(std::max(ClientHeight(), ani->Top() + ani->Height() + 2));
  polTr = new TbsLangTranslator(this);
  polTr->SetName("polTr");
  OnShow = [this](TObject* s) { FormShow(s); };
  OnHide = [this](TObject* s) { FormHide(s); };
  FormCreate(this);
}

void TfrmWait::FormCreate(TObject*) {
  if (!LangManager) return;
  polTr->SetManager(LangManager);
  polTr->Translate();
}

// The animation runs only while the window is shown, started and stopped by these two handlers.
void TfrmWait::FormShow(TObject*) { ani->SetActive(true); }
void TfrmWait::FormHide(TObject*) { ani->SetActive(false); }

// ---- TfrmHtmlView -----------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TfrmHtmlView, TForm) {}

TfrmHtmlView::TfrmHtmlView(TComponent* owner) : TForm(owner) {
  SetName("frmHtmlView");
  SetCaption("Information");
  SetBorderStyle(bsSizeable);
  SetBorderIcons(biSystemMenu | biMaximize);
  SetFormStyle(fsStayOnTop);
  SetPosition(poOwnerFormCenter);
  SetBounds(0, 0, 610, 470);

  pnlBottom = new TPanel(this);
  pnlBottom->SetName("pnlBottom");
  pnlBottom->SetParent(this);
  pnlBottom->SetAlign(alBottom);
  pnlBottom->SetHeight(32);
  pnlBottom->SetBevelOuter(bvNone);
  pnlBottom->SetCaption("");
  lblVerInfo = new TLabel(this);
  lblVerInfo->SetName("lblVerInfo");
  lblVerInfo->SetParent(pnlBottom);
  lblVerInfo->SetBounds(8, 9, 130, 16);
  lblVerInfo->SetCaption("New version features: ");
  lblVer = new TLabel(this);
  lblVer->SetName("lblVer");
  lblVer->SetParent(pnlBottom);
  lblVer->SetBounds(140, 9, 200, 16);
  lblVer->Font()->SetStyle(fsBold);
  lblVer->SetCaption("...");
  cmdClose = new TButton(this);
  cmdClose->SetName("cmdClose");
  cmdClose->SetParent(pnlBottom);
  cmdClose->SetCaption("Close");
  cmdClose->SetDefault(true);
  cmdClose->SetCancel(true);
  // The left edge is provisional; pnlBottomResize moves the button to the right.
  cmdClose->SetBounds(0, 4, 80, 25);
  cmdClose->OnClick = [this](TObject* s) { cmdCloseClick(s); };
  pnlBottom->OnResize = [this](TObject* s) { pnlBottomResize(s); };

  pnlPage = new TPanel(this);
  pnlPage->SetName("pnlPage");
  pnlPage->SetParent(this);
  pnlPage->SetAlign(alClient);
  pnlPage->SetBevelOuter(bvRaised);
  pnlPage->SetBevelInner(bvLowered);
  pnlPage->SetCaption("");
  html = new THtmlView(this);
  html->SetName("html");
  html->SetParent(pnlPage);
  html->SetAlign(alClient);
  html->SetBorderStyle(htNone);
  html->SetDefBackground(clWhite);
  html->SetDefFontColor(clBlack);
  // Keeps no history, so pages loaded earlier are not held for going back.
  html->SetHistoryMaxCount(0);
  html->SetDefFontName("Tahoma");
  html->SetDefFontSize(9);
  html->SetDefPreFontName("Courier New");

  polTr = new TbsLangTranslator(this);
  polTr->SetName("polTr");
  FormCreate(this);
  // Called once by hand, so the button is in place even if the panel had its width before the
  // handler was attached.
  pnlBottomResize(pnlBottom);
}

void TfrmHtmlView::FormCreate(TObject*) {
  if (!LangManager) return;
  polTr->SetManager(LangManager);
  polTr->Translate();
}

void TfrmHtmlView::LoadPage(const std::string& htmlText) { html->LoadFromString(htmlText); }
void TfrmHtmlView::LoadPageFile(const std::string& fileName) { html->LoadFromFile(fileName); }

// The line starts out visible with "..." as its text, and the form is reused. Each caller should
// therefore choose between this and HideVersionLine, or it gets what the last one left.
void TfrmHtmlView::ShowVersionLine(const std::string& text) {
  lblVerInfo->SetVisible(true);
  lblVer->SetVisible(true);
  lblVer->SetCaption(text);
}

void TfrmHtmlView::HideVersionLine() {
  lblVerInfo->SetVisible(false);
  lblVer->SetVisible(false);
}

// Keeps the button 10 from the right edge: a panel 600 wide and a button of 80 put it at 600 - 80
// - 10 = 510.
void TfrmHtmlView::pnlBottomResize(TObject*) { cmdClose->SetLeft(pnlBottom->Width() - cmdClose->Width() - 10); }

void TfrmHtmlView::cmdCloseClick(TObject*) { Close(); }

// ---- The instances ----------------------------------------------------------------------------

TfrmSplash* frmSplash() {
  if (!GSplash) GSplash = new TfrmSplash(Application);
  return GSplash;
}

TfrmWait* frmWait() {
  if (!GWait) GWait = new TfrmWait(Application);
  return GWait;
}

TfrmHtmlView* frmHtmlView() {
  if (!GHtmlView) GHtmlView = new TfrmHtmlView(Application);
  return GHtmlView;
}

void ShowInfoMessage(const std::string& text) {
  // Waits until the user has answered the box. The title comes from the language messages, while
  // text is shown as given, so the caller translates it.
  Application->MessageBox(text, LangMessage("rc_app_message_title"), MB_OK | MB_ICONINFORMATION);
}
