// The small windows other parts of the reader open: the link label, the
// about box, the wait window and the HTML page dialog; and the addresses
// the help commands open.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TAnimate;
class TBevel;
class TButton;
class THtmlView;
class TImage;
class TbsLangTranslator;

// A message box with the text, the program's title and the information icon.
void ShowInfoMessage(const std::string& text);

// The maker's web site and e-mail address: [general] "web.site" and
// "web.mail" of the settings, with these defaults.
std::string MakerWebSite();
std::string MakerMail();
// The site's page for the current language: site + path + "?lang=" + language.
std::string MakerPageFor(const std::string& path, const std::string& language);

// A label that opens Link with the system when clicked and shows FocusFont
// while the mouse is over it.
class TURLLink : public TLabel {
  LEXARO_CLASS(TURLLink)

public:
  explicit TURLLink(TComponent* owner);
  ~TURLLink() override;

  TFont* FocusFont() const { return FFocusFont.get(); }
  // Copies the font given.
  void SetFocusFont(const TFont* v);
  const std::string& Link() const { return FLink; }
  // At most 255 characters are kept.
  void SetLink(const std::string& v) { FLink = v.substr(0, 255); }

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

protected:
  void HandleMessage(TMessage& msg) override;

private:
  void LinkClick(TObject* sender);
  std::unique_ptr<TFont> FFocusFont;
  std::unique_ptr<TFont> FNormalFont;
  std::string FLink;
};

// The about box.
class TfrmSplash : public TForm {
  LEXARO_CLASS(TfrmSplash)

public:
  explicit TfrmSplash(TComponent* owner);

  TImage* Image1 = nullptr;
  TLabel* lblTitle = nullptr;
  TLabel* lblVerse = nullptr;
  TLabel* lblVersion = nullptr;
  TURLLink* lblLink = nullptr;
  TURLLink* lblMail = nullptr;
  TBevel* Bevel1 = nullptr;
  TLabel* lblTerms = nullptr;
  TButton* cmdOK = nullptr;
  TbsLangTranslator* polTr = nullptr;

  void FormCreate(TObject* sender);
  void FormActivate(TObject* sender);
  void FormKeyPress(TObject* sender, char& key);
  void cmdOKClick(TObject* sender);
};

// "Please, wait..." while a long operation runs.
class TfrmWait : public TForm {
  LEXARO_CLASS(TfrmWait)

public:
  explicit TfrmWait(TComponent* owner);

  TAnimate* ani = nullptr;
  TLabel* lblWait = nullptr;
  TbsLangTranslator* polTr = nullptr;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void FormHide(TObject* sender);
};

// One HTML page with an optional version line.
class TfrmHtmlView : public TForm {
  LEXARO_CLASS(TfrmHtmlView)

public:
  explicit TfrmHtmlView(TComponent* owner);

  TPanel* pnlPage = nullptr;
  THtmlView* html = nullptr;
  TPanel* pnlBottom = nullptr;
  TLabel* lblVerInfo = nullptr;
  TLabel* lblVer = nullptr;
  TButton* cmdClose = nullptr;
  TbsLangTranslator* polTr = nullptr;

  void LoadPage(const std::string& htmlText);
  void LoadPageFile(const std::string& fileName);
  void ShowVersionLine(const std::string& text);
  void HideVersionLine();

  void FormCreate(TObject* sender);
  void pnlBottomResize(TObject* sender);
  void cmdCloseClick(TObject* sender);
};

// The one instance of each, made on first use and kept until the end.
TfrmSplash* frmSplash();
TfrmWait* frmWait();
TfrmHtmlView* frmHtmlView();
