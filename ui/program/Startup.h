// TfrmStartup: the borderless, shaped start-up window with its status line
// and gauge, shown while the modules are found and indexed.
#pragma once

#include <memory>
#include <string>

#include "core/ui_services/UiServices.h"
#include "platform/gui/Forms.h"

class TGauge;
class TKAFormImage;
class TLabel;
class TShadows;
class TbsLangTranslator;

class TfrmStartup : public TForm, public IStartupWindow {
  LEXARO_CLASS(TfrmStartup)

public:
  explicit TfrmStartup(TComponent* owner);
  ~TfrmStartup() override;

  // Visible at once, painted without waiting for the message loop, its
  // shadow directly behind it.
  void ShowStartup();

  // IStartupWindow: what the volume manager reports while it indexes.
  void SetStatus(const std::string& text) override;
  void AdvanceProgress(int count) override;

  TKAFormImage* imgEN = nullptr;
  TKAFormImage* imgGR = nullptr;
  TLabel* lblStatus = nullptr;
  TGauge* prBar = nullptr;
  TLabel* lblVersion = nullptr;
  TLabel* lblNotice = nullptr;
  TbsLangTranslator* polTr = nullptr;

  void FormCreate(TObject* sender);
  void polTrBeforeTranslate(TObject* sender);
  // The version is read as the window shows.
  void FormShow();
  void FormHide(TObject* sender);

  // The shadow kept while the window is visible (null otherwise).
  TShadows* Shadow() const { return FShadow.get(); }

protected:
  void HandleMessage(TMessage& msg) override;
  void DoShow() override;

private:
  std::unique_ptr<TShadows> FShadow;
};

// The start-up picture for a language ("english" or "greek"): the program's
// name on a rounded panel, with the outside in the mask colour (red).
std::unique_ptr<TBitmap> MakeStartupPicture(bool greek);
// The Greek picture for the language named exactly "greek", the English
// one for every other name.
inline bool UsesGreekPicture(const std::string& language) { return language == "greek"; }
// The picture's size and mask colour.
constexpr int StartupPictureWidth = 515;
constexpr int StartupPictureHeight = 296;
constexpr TColor StartupMaskColor = 0x0000FF; // red
