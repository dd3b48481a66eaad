#include "ui/program/Startup.h"

#include "core/lang/LangManager.h"
#include "core/lang/LangTranslator.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "platform/gui/Application.h"
#include "platform/gui/Gauge.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "themes/CbxGradient.h"
#include "themes/CbxShadows.h"
#include "ui/program/ShapedImage.h"

LEXARO_CLASS_IMPL(TfrmStartup, TForm) {}

std::unique_ptr<TBitmap> MakeStartupPicture(bool greek) {
  auto picture = std::make_unique<TBitmap>(StartupPictureWidth, StartupPictureHeight, pf24bit);
  TCanvas* canvas = picture->Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(StartupMaskColor);
  canvas->FillRect(TRect{0, 0, StartupPictureWidth, StartupPictureHeight});
  // The panel: a deep blue-green ramp inside a rounded outline; no pixel of
  // it is near the mask colour, so the outline follows the rounding.
  TBitmap ramp(StartupPictureWidth, StartupPictureHeight, pf24bit);
  DrawGradient(*ramp.Canvas(), 0x5A3A10, 0x2A1A06, TRect{0, 0, StartupPictureWidth, StartupPictureHeight}, 5);
  HRGN rounded = CreateRoundRectRgn(0, 0, StartupPictureWidth + 1, StartupPictureHeight + 1, 48, 48);
  SelectClipRgn(canvas->Handle(), rounded);
  canvas->Draw(0, 0, &ramp);
  SelectClipRgn(canvas->Handle(), nullptr);
  DeleteObject(rounded);
  canvas->Pen()->SetColor(0xC8A060);
  canvas->Pen()->SetWidth(2);
  canvas->Brush()->SetStyle(bsClear);
  canvas->RoundRect(10, 10, StartupPictureWidth - 10, StartupPictureHeight - 10, 36, 36);
  // An open book: two pages and the spine.
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(0xE8F4FA);
  canvas->Pen()->SetColor(0x90B0C8);
  canvas->Pen()->SetWidth(1);
  canvas->RoundRect(44, 70, 118, 160, 8, 8);
  canvas->RoundRect(116, 70, 190, 160, 8, 8);
  canvas->Pen()->SetColor(0xA0B8C8);
  for (int y = 86; y < 150; y += 10) {
    canvas->MoveTo(54, y);
    canvas->LineTo(108, y);
    canvas->MoveTo(126, y);
    canvas->LineTo(180, y);
  }
  canvas->Brush()->SetStyle(bsClear);
  canvas->Font()->SetName("Times New Roman");
  canvas->Font()->SetHeight(-64);
  canvas->Font()->SetStyle(fsBold | fsItalic);
  canvas->Font()->SetColor(0xF0F8FF);
  canvas->TextOut(214, 64, "Lexaro");
  canvas->Font()->SetHeight(-20);
  canvas->Font()->SetStyle(0);
  canvas->Font()->SetColor(0xB0E0F0);
  if (greek)
    canvas->TextOutW(218, 146, std::wstring(L"\x0391\x03BD\x03AC\x03B3\x03BD\x03C9\x03C3\x03B7 \x03C4\x03B7\x03C2 "
                                            L"\x0391\x03B3\x03AF\x03B1\x03C2 \x0393\x03C1\x03B1\x03C6\x03AE\x03C2"));
  else
    canvas->TextOut(218, 146, "Read and study the Bible");
  return picture;
}

TfrmStartup::TfrmStartup(TComponent* owner) : TForm(owner) {
  SetName("frmStartup");
  SetCaption(""); // a borderless window; no title names it
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  SetClientWidth(StartupPictureWidth);
  SetClientHeight(StartupPictureHeight);
  SetTransparentColorValue(0xFF0000); // clBlue: the pictures hold none
  SetTransparentColor(true);
  SetColor(0x2A1A06);

  for (bool greek : {false, true}) {
    auto* image = new TKAFormImage(this);
    image->SetName(greek ? "imgGR" : "imgEN");
    // Set up before it is placed on the form: each of these writes would
    // otherwise compute an outline of the still empty picture and give it
    // to the form's window, which it would make for the purpose.
    image->SetColorMatching(Similar);
    image->SetColorSimilarity(20);
    image->SetColor(StartupMaskColor);
    image->SetDragEntireArea(false);
    image->SetBounds(0, 0, StartupPictureWidth, StartupPictureHeight);
    image->SetParent(this);
    (greek ? imgGR : imgEN) = image;
  }

  lblStatus = new TLabel(this);
  lblStatus->SetName("lblStatus");
  lblStatus->SetParent(this);
  lblStatus->SetTransparent(true);
  lblStatus->Font()->SetName("Arial");
  lblStatus->Font()->SetStyle(fsBold);
  lblStatus->Font()->SetColor(0x00FFFF); // yellow
  lblStatus->SetBounds(44, 214, 430, 18);
  lblStatus->SetCaption("Initializing. Please, wait...");

  prBar = new TGauge(this);
  prBar->SetName("prBar");
  prBar->SetParent(this);
  prBar->SetMaxValue(80);
  prBar->SetProgress(0);
  prBar->SetShowText(false);
  prBar->SetForeColor(0x40C0F0);
  prBar->SetBackColor(0x3A2410);
  prBar->SetBounds(44, 236, 428, 10);

  lblVersion = new TLabel(this);
  lblVersion->SetName("lblVersion");
  lblVersion->SetParent(this);
  lblVersion->SetTransparent(true);
  lblVersion->SetAlignment(taRightJustify);
  lblVersion->Font()->SetColor(0xE0E0E0);
  lblVersion->SetBounds(272, 184, 200, 16);

  lblNotice = new TLabel(this);
  lblNotice->SetName("lblNotice");
  lblNotice->SetParent(this);
  lblNotice->SetTransparent(true);
  lblNotice->Font()->SetColor(0xC0C0C0);
  lblNotice->SetBounds(44, 256, 430, 16);
  lblNotice->SetCaption("This program is free. You may copy and give it to others.");

  polTr = new TbsLangTranslator(this);
  polTr->SetName("polTr");
  polTr->BeforeTranslate = [this](TObject* sender) { polTrBeforeTranslate(sender); };

  OnHide = [this](TObject* sender) { FormHide(sender); };
  FormCreate(this);
}

TfrmStartup::~TfrmStartup() {
  if (frmStartup == this) frmStartup = nullptr;
}

void TfrmStartup::FormCreate(TObject*) {
  polTr->SetManager(LangManager);
  polTr->Translate(); // chooses the picture first
  imgEN->SetLeft(0);
  imgEN->SetTop(0);
  imgGR->SetLeft(0);
  imgGR->SetTop(0);
}

void TfrmStartup::polTrBeforeTranslate(TObject*) {
  const bool greek = LangManager && UsesGreekPicture(LangManager->CurrentLang());
  TKAFormImage* shown = greek ? imgGR : imgEN;
  TKAFormImage* hidden = greek ? imgEN : imgGR;
  // Each picture is drawn when its language first needs it: the start-up
  // window should show as soon as it can. The window takes the picture's
  // size first, so that the outline is set once, on a window of that size.
  std::unique_ptr<TBitmap> picture = shown->Picture()->Width() == 0 ? MakeStartupPicture(greek) : nullptr;
  const TBitmap& source = picture ? *picture : *shown->Picture();
  SetClientWidth(source.Width());
  SetClientHeight(source.Height());
  if (picture) shown->SetPicture(*picture); // computes the outline and applies it
  else shown->ApplyShape(true);
  shown->SetVisible(true);
  hidden->SetVisible(false);
}

void TfrmStartup::FormShow() {
  lblVersion->SetCaption(LangMessage("rc_version") + " " + Utils::GetFileVersion(Application->ExeName()));
}

void TfrmStartup::FormHide(TObject*) { FShadow.reset(); }

void TfrmStartup::DoShow() {
  FormShow();
  TForm::DoShow();
  RECT r{};
  GetWindowRect(Handle(), &r);
  FShadow = std::make_unique<TShadows>(TRect{}, TRect{r.left + 5, r.top + 5, r.right, r.bottom}, 10, 70, false);
}

void TfrmStartup::ShowStartup() {
  // Shown without taking the activation: nothing in it takes keys, and an
  // activated window is one the X window manager handles, whose hiding Wine
  // holds for up to two seconds until the manager confirms it (always the
  // full two where no manager runs).
  ShowNoActivate();
  Update();
  if (FShadow) FShadow->ShowBehind(Handle());
}

void TfrmStartup::SetStatus(const std::string& text) {
  lblStatus->SetCaption(text);
  lblStatus->Update();
}

void TfrmStartup::AdvanceProgress(int count) { prBar->AddProgress(count); }

void TfrmStartup::HandleMessage(TMessage& msg) {
  // The pictures cover the window: erasing first would only flicker.
  if (msg.Msg == WM_ERASEBKGND) {
    msg.Result = 1;
    return;
  }
  TForm::HandleMessage(msg);
}
