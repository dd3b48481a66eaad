// The table engine's own windows: the gradient gauge, the non-modal
// "Building indexes..." window and the modal "Table authentication" dialog.
// The engine never opens them by itself: a program that wants them plugs
// BuildIndexesWindowProgress into TDbDataManager::OnBuildIndexesProgress and
// AskTablePassword into TDbDatabase::OnAskTablePassword, once its own
// windows exist (start-up index builds have no window to sit on).
// This header brings in the window layer: files that also need the
// engine's tables keep the two apart (both name clNone and clDefault).
#pragma once

#include <memory>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TDbDataManager;

class TTEdbGauge : public TGraphicControl {
  LEXARO_CLASS(TTEdbGauge)

public:
  explicit TTEdbGauge(TComponent* owner);
  ~TTEdbGauge() override;

  TColor Backcolor() const { return FBackcolor; }
  void SetBackcolor(TColor v);
  TColor Color1() const { return FColor1; }
  void SetColor1(TColor v);
  TColor Color2() const { return FColor2; }
  void SetColor2(TColor v);
  int32_t Min() const { return FMin; }
  void SetMin(int32_t v);
  int32_t Max() const { return FMax; }
  void SetMax(int32_t v);
  int32_t Progress() const { return FProgress; }
  void SetProgress(int32_t v);
  // Kept as the control's text too, so either way of reading it agrees.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v);
  bool Autocaption() const { return FAutocaption; }
  void SetAutocaption(bool v);

  // The filled share in whole percent, as painted.
  int Percent() const;
  TBitmap* Gradient() const { return FGradient.get(); }

protected:
  void Paint() override;

private:
  void MakeGradient();
  void PaintNow();
  TColor FBackcolor = 0xFFFFFF;
  TColor FColor1 = 0xFFFFFF;
  TColor FColor2 = 0x00FFFF;
  int32_t FMin = 1;
  int32_t FMax = 100;
  int32_t FProgress = 1;
  std::string FCaption = "TEdbGauge";
  bool FAutocaption = false;
  // A change of Max under Autocaption refreshes the caption even when
  // Progress stays.
  bool FForceCaption = false;
  std::unique_ptr<TBitmap> FGradient;
};

class TFormBuildIndex : public TForm {
  LEXARO_CLASS(TFormBuildIndex)

public:
  explicit TFormBuildIndex(TComponent* owner);

  TLabel* lbTable = nullptr;
  TTEdbGauge* Gauge = nullptr;
};

class TPassDialog : public TForm {
  LEXARO_CLASS(TPassDialog)

public:
  explicit TPassDialog(TComponent* owner);

  TLabel* lbName = nullptr;
  TLabel* lbPassword = nullptr;
  TEdit* Pass = nullptr;
  TButton* cbOk = nullptr;
  TButton* cbCancel = nullptr;
  TDbDataManager* Manager = nullptr;

private:
  void cbOkClick(TObject* sender);
};

// Asks for the password of the table Manager stores; on OK the typed text
// (at most 255 characters) becomes the manager's password. True on OK.
bool AskTablePassword(TDbDataManager& manager, const std::string& caption);

// An index-build progress handler that shows the "Building indexes..."
// window: made and shown on the first report of a build, its gauge set on
// every report, gone with the finishing one.
void BuildIndexesWindowProgress(const std::string& tableName, int percent, bool finished);
// The window of the build under way (null when none); for tests.
TFormBuildIndex* BuildIndexesWindow();
