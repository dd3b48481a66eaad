/*
 * Draws a gradient progress gauge and runs two windows, one showing index-build progress and one
 * asking for a table password. The gauge's setters check a value, store it and repaint, so Paint
 * works only from the fields and the ready gradient bitmap. Progress reports come in through
 * BuildIndexesWindowProgress, which owns its single window in a file-level pointer and feeds the
 * gauge inside it. The password dialog lives on the stack of AskTablePassword, and its OK handler
 * passes the typed text on through StoreTablePassword.
 */
#include "db/ui/EngineWindows.h"

#include <algorithm>
#include <cmath>

#include "db/ui/TablePassword.h"
#include "platform/gui/Application.h"

namespace {

// Rounds a * b / c to the nearest integer, halves away from zero.
int MulDivRound(int a, int b, int c) {
  return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

// TColor keeps red in the lowest byte, so 0x00FFFF is red plus green, which is yellow, and
// 0xFF0000 is pure blue.
int RedOf(TColor c) { return static_cast<int>(c & 0xFF); }
int GreenOf(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
int BlueOf(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }
TColor Rgb(int r, int g, int b) {
  return static_cast<TColor>(static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16));
}

void SetupDialogFont(TFont* font, int height) {
  font->SetName("MS Sans Serif");
  font->SetHeight(height);
}

} // namespace

// ---- Gauge ---------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TTEdbGauge, TGraphicControl) {
  // Each name is tied to a getter and a setter, so a value set by name passes the same checks and
  // repaints as one set from code.
  props.Integer("Backcolor", &TTEdbGauge::Backcolor, &TTEdbGauge::SetBackcolor);
  props.Integer("Color1", &TTEdbGauge::Color1, &TTEdbGauge::SetColor1);
  props.Integer("Color2", &TTEdbGauge::Color2, &TTEdbGauge::SetColor2);
  props.Integer("Min", &TTEdbGauge::Min, &TTEdbGauge::SetMin);
  props.Integer("Max", &TTEdbGauge::Max, &TTEdbGauge::SetMax);
  props.Integer("Progress", &TTEdbGauge::Progress, &TTEdbGauge::SetProgress);
  props.String("Caption", &TTEdbGauge::Caption, &TTEdbGauge::SetCaption);
  props.Boolean("Autocaption", &TTEdbGauge::Autocaption, &TTEdbGauge::SetAutocaption);
}

// The bounds come first because MakeGradient reads the size. The text is set through TControl
// directly, since SetCaption would return at once for a value equal to FCaption.
TTEdbGauge::TTEdbGauge(TComponent* owner) : TGraphicControl(owner), FGradient(std::make_unique<TBitmap>()) {
  SetBounds(0, 0, 200, 40);
  TControl::SetText(FCaption);
  MakeGradient();
}

TTEdbGauge::~TTEdbGauge() = default;

// 256 bands from Color1 at the top to Color2 at the bottom; painting
// stretches the bitmap over the filled part.
void TTEdbGauge::MakeGradient() {
  const int w = std::max(Width(), 1);
  const int h = std::max(Height() - 5, 1);
  FGradient->SetSize(w, h);
  TCanvas* canvas = FGradient->Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  for (int i = 0; i <= 255; ++i) {
    // Row limits are computed from the band number, so the bands meet without gaps and the last
    // one ends exactly at h. At h = 35, bands 0 to 6 round to no rows and are skipped, and band 7
    // paints row 0.
    const int top = static_cast<int>(static_cast<int64_t>(i) * h / 256);
    const int bottom = static_cast<int>(static_cast<int64_t>(i + 1) * h / 256);
    if (bottom <= top) continue;
    // The difference may be negative when the second colour is darker. Dividing by 255 makes band
    // 0 exactly FColor1 and band 255 exactly FColor2.
    const int r = RedOf(FColor1) + MulDivRound(RedOf(FColor2) - RedOf(FColor1), i, 255);
    const int g = GreenOf(FColor1) + MulDivRound(GreenOf(FColor2) - GreenOf(FColor1), i, 255);
    const int b = BlueOf(FColor1) + MulDivRound(BlueOf(FColor2) - BlueOf(FColor1), i, 255);
    canvas->Brush()->SetColor(Rgb(r, g, b));
    canvas->FillRect(TRect{0, top, w, bottom});
  }
}

// Measured from Min, not from zero: with 1 to 100, a progress of 1 gives 0 and 50 gives 49 / 99,
// rounded to 49.
int TTEdbGauge::Percent() const {
  // Min < Max always holds: the setters refuse anything else.
  return static_cast<int>(
      std::lround(static_cast<double>(FProgress - FMin) / static_cast<double>(FMax - FMin) * 100.0));
}

void TTEdbGauge::Paint() {
  if (!Visible()) return;
  TCanvas* canvas = Canvas();
  const int w = Width();
  const int h = Height();
  canvas->Pen()->SetColor(0x000000);
  canvas->Pen()->SetWidth(2);
  canvas->Brush()->SetStyle(bsClear);
  canvas->Rectangle(1, 1, w, h);
  const int percent = Percent();
  // The 3 pixels taken off leave room for the frame. A gauge 200 wide at 50 percent gets 197 * 50
  // / 100 = 98, rounded down.
  const int fill = (w - 3) * percent / 100;
  if (fill != 0) canvas->StretchDraw(TRect{2, 2, fill + 1, h - 2}, FGradient.get());
  if (percent < 100) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(FBackcolor);
    canvas->FillRect(TRect{fill + 2, 2, w - 2, h - 2});
  }
  canvas->Font()->Assign(*Font());
  // A clear brush keeps the text from painting a background box over the bar.
  canvas->Brush()->SetStyle(bsClear);
  const TSize extent = canvas->TextExtent(FCaption);
  canvas->TextOut((w - extent.cx) / 2, (h - extent.cy) / 2, FCaption);
}

void TTEdbGauge::PaintNow() {
  Invalidate();
  Update();
}

void TTEdbGauge::SetBackcolor(TColor v) {
  if (v == FBackcolor) return;
  FBackcolor = v;
  Invalidate();
}

void TTEdbGauge::SetColor1(TColor v) {
  if (v == FColor1) return;
  FColor1 = v;
  MakeGradient();
  Invalidate();
}

void TTEdbGauge::SetColor2(TColor v) {
  if (v == FColor2) return;
  FColor2 = v;
  MakeGradient();
  Invalidate();
}

// Repaints at once instead of waiting for the next paint message, so the text moves on even while
// a long task keeps the thread busy.
void TTEdbGauge::SetCaption(const std::string& v) {
  if (v == FCaption) return;
  FCaption = v;
  TControl::SetText(v);
  PaintNow();
}

// A minimum at or above Max is ignored, which keeps Percent from dividing by zero. Progress is
// pulled up when it would fall below the new minimum.
void TTEdbGauge::SetMin(int32_t v) {
  if (v == FMin || v >= FMax) return;
  FMin = v;
  if (FProgress < v) FProgress = v;
  Invalidate();
}

void TTEdbGauge::SetMax(int32_t v) {
  if (v == FMax || v <= FMin) return;
  FMax = v;
  if (FProgress > v) FProgress = v;
  if (FAutocaption) {
    // Progress itself is unchanged here, so without the flag SetProgress would return early and
    // the caption would keep the old maximum.
    FForceCaption = true;
    SetProgress(FProgress);
  }
  Invalidate();
}

// Out-of-range values are ignored, not clamped, unless a refresh is forced. An accepted value
// rewrites the caption, for example "40/100", and the flag is cleared so that it serves one call
// only.
void TTEdbGauge::SetProgress(int32_t v) {
  if (!FForceCaption && (v == FProgress || v < FMin || v > FMax)) return;
  // A forced refresh may come with a value the bounds no longer allow.
  FProgress = std::clamp(v, FMin, FMax);
  FForceCaption = false;
  SetCaption(std::to_string(FProgress) + "/" + std::to_string(FMax));
  PaintNow();
}

void TTEdbGauge::SetAutocaption(bool v) {
  if (v == FAutocaption) return;
  FAutocaption = v;
  if (v) {
    FForceCaption = true;
    SetProgress(FProgress);
  }
  Invalidate();
}

// ---- "Building indexes..." -----------------------------------------------------------

LEXARO_CLASS_IMPL(TFormBuildIndex, TForm) {}

TFormBuildIndex::TFormBuildIndex(TComponent* owner) : TForm(owner) {
  SetName("FormBuildIndex");
  SetBorderStyle(bsDialog);
  SetCaption("Building indexes...");
  SetupDialogFont(Font(), -10);
  // The client size is the window's less its frame, known once it exists.
  HandleNeeded();
  SetClientWidth(242);
  SetClientHeight(76);
  lbTable = new TLabel(this);
  lbTable->SetName("lbTable");
  lbTable->SetParent(this);
  lbTable->SetAutoSize(false); // centred over the gauge's width
  lbTable->SetBounds(46, 13, 163, 13);
  lbTable->SetAlignment(taCenter);
  lbTable->SetCaption("");
  Gauge = new TTEdbGauge(this);
  Gauge->SetName("Gauge");
  Gauge->SetParent(this);
  // The bounds are set before the colours because SetColor2 rebuilds the gradient from the current
  // size. SetColor1 gets the default value here and changes nothing.
  Gauge->SetBounds(46, 49, 162, 27);
  Gauge->SetColor1(0xFFFFFF);
  Gauge->SetColor2(0xFF0000);
}

namespace {
// The one window of the build under way; the engine builds on the main
// thread, one table at a time.
std::unique_ptr<TFormBuildIndex> GBuildIndexWindow;
} // namespace

// The pointer is only borrowed: the finishing report destroys the window.
TFormBuildIndex* BuildIndexesWindow() { return GBuildIndexWindow.get(); }

void BuildIndexesWindowProgress(const std::string& tableName, int percent, bool finished) {
  // Waiting messages are handled before the window pointer is tested, so the code below sees the
  // state they leave behind.
  Application->ProcessMessages();
  const int32_t progress = std::clamp(percent, 0, 100);
  if (!GBuildIndexWindow) {
    // A finishing report without a window has nothing to close, and must not open one.
    if (finished) return;
    auto window = std::make_unique<TFormBuildIndex>(nullptr);
    window->lbTable->SetCaption(tableName);
    window->Gauge->SetProgress(progress);
    window->Show();
    window->Update();
    // Stored only once it is filled and shown, so an exception on the way destroys the window and
    // leaves the pointer null.
    GBuildIndexWindow = std::move(window);
    return;
  }
  if (finished) {
    GBuildIndexWindow.reset();
    return;
  }
  // A start report while a window is up: a build that never finished its
  // report; the window serves the new one.
  if (percent == 0) GBuildIndexWindow->lbTable->SetCaption(tableName);
  GBuildIndexWindow->Gauge->SetProgress(progress);
}

// ---- "Table authentication" ----------------------------------------------------------

LEXARO_CLASS_IMPL(TPassDialog, TForm) {}

TPassDialog::TPassDialog(TComponent* owner) : TForm(owner) {
  SetName("PassDialog");
  SetBorderStyle(bsDialog);
  SetCaption("Table authentication");
  SetupDialogFont(Font(), -11);
  // The client size is the window's less its frame, known once it exists.
  HandleNeeded();
  SetClientWidth(216);
  SetClientHeight(118);
  // Centring needs the outer size, which is final only after the client size has been set.
  SetLeft((Screen->Width() - Width()) / 2);
  SetTop((Screen->Height() - Height()) / 2);

  lbName = new TLabel(this);
  lbName->SetName("lbName");
  lbName->SetParent(this);
  lbName->SetAutoSize(false); // centred over the form's width
  lbName->SetBounds(8, 8, 193, 13);
  lbName->SetAlignment(taCenter);
  lbName->SetCaption("");
  lbPassword = new TLabel(this);
  lbPassword->SetName("lbPassword");
  lbPassword->SetParent(this);
  lbPassword->SetBounds(8, 36, 50, 13);
  lbPassword->SetCaption("Password:");
  Pass = new TEdit(this);
  Pass->SetName("Pass");
  Pass->SetParent(this);
  Pass->SetBounds(72, 32, 130, 21);
  Pass->SetPasswordChar('*');
  Pass->SetTabOrder(0);
  cbOk = new TButton(this);
  cbOk->SetName("cbOk");
  cbOk->SetParent(this);
  cbOk->SetBounds(8, 72, 75, 25);
  cbOk->SetCaption("OK");
  cbOk->SetDefault(true);
  cbOk->SetModalResult(mrOk);
  cbOk->SetTabOrder(1);
  cbOk->OnClick = [this](TObject* sender) { cbOkClick(sender); };
  cbCancel = new TButton(this);
  cbCancel->SetName("cbCancel");
  cbCancel->SetParent(this);
  cbCancel->SetBounds(128, 72, 75, 25);
  cbCancel->SetCaption("Cancel");
  cbCancel->SetModalResult(mrCancel);
  cbCancel->SetTabOrder(2);
  SetActiveControl(Pass);
}

// Without a manager nothing is stored. A text shorter than 255 characters passes whole, since
// substr stops at its end.
void TPassDialog::cbOkClick(TObject*) {
  if (Manager) StoreTablePassword(*Manager, Pass->Text().substr(0, 255));
}

bool AskTablePassword(TDbDataManager& manager, const std::string& caption) {
  TPassDialog dialog(nullptr);
  dialog.Pass->Clear();
  // Must be set before ShowModal, because the OK handler stores the password while the dialog is
  // still running. Cancel never reaches that handler.
  dialog.Manager = &manager;
  dialog.lbName->SetCaption(caption);
  return dialog.ShowModal() == mrOk;
}
