// The start-up: the shaped picture, the start-up window and the program
// body's steps with their gauge, their failures and "-minimized".
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/lang/CoreLang.h"
#include "core/lang/LangManager.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "core/ui_services/UiServices.h"
#include "platform/gui/Application.h"
#include "platform/gui/Gauge.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Streams.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/core/modules/ModuleGenerator.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/program/Program.h"
#include "ui/program/ShapedImage.h"
#include "ui/program/Startup.h"

namespace {

// ---- The shaped picture ---------------------------------------------------------------

class ShapedImage : public TGuiTest {
protected:
  // A 12 x 6 picture: red corners and a red run in the middle of row 2,
  // everything else grey.
  static std::unique_ptr<TBitmap> Picture() {
    auto picture = std::make_unique<TBitmap>(12, 6, pf24bit);
    TCanvas* c = picture->Canvas();
    c->Brush()->SetColor(0x808080);
    c->FillRect(TRect{0, 0, 12, 6});
    for (TPoint p : {Point(0, 0), Point(11, 0), Point(0, 5), Point(11, 5)}) c->SetPixels(p.X, p.Y, 0x0000FF);
    for (int x = 4; x < 8; ++x) c->SetPixels(x, 2, 0x0A0FF0); // near red: (240, 15, 10)
    return picture;
  }
  // The region stored with the image, as a region again.
  static HRGN Region(const TKAFormImage& image) {
    const std::vector<uint8_t>& data = image.FormShape();
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
  }
};

TEST_F(ShapedImage, MatchesColourByEachMode) {
  TKAFormImage image(nullptr);
  image.SetColor(0x0000FF); // red
  image.SetColorSimilarity(20);
  image.SetColorArray({0x00FF00, 0xFF0000});
  struct Case {
    TColorMatching mode;
    TColor pixel;
    bool matches;
  } cases[] = {
      {Exact, 0x0000FF, true},           {Exact, 0x0000FE, false},
      {Similar, 0x0F0AF0, true},         // (240, 10, 15)
      {Similar, 0x0000E6, false},        // (230, 0, 0)
      {Similar, 0x1400EB, true},         // (235, 0, 20): 20 is still similar
      {ExactColorArray, 0xFF0000, true}, {ExactColorArray, 0x0000FF, false},
      {SimilarColorArray, 0x0AF50A, true}, {SimilarColorArray, 0x0000FF, false},
  };
  for (const Case& c : cases) {
    image.SetColorMatching(c.mode);
    EXPECT_EQ(image.MatchesColor(c.pixel), c.matches) << int(c.mode) << " " << std::hex << c.pixel;
  }
}

TEST_F(ShapedImage, OutlineLeavesOutExactlyTheMatchingPixels) {
  auto* image = new TKAFormImage(Form);
  image->SetParent(Form);
  image->SetColorMatching(Similar);
  image->SetColorSimilarity(20);
  image->SetColor(0x0000FF);
  image->SetPicture(*Picture());
  ASSERT_FALSE(image->FormShape().empty());
  HRGN region = Region(*image);
  ASSERT_NE(region, nullptr);
  std::unique_ptr<TBitmap> picture = Picture();
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) {
      const TColor c = picture->Canvas()->Pixels(x, y);
      const bool red = std::abs(int(c & 0xFF) - 255) <= 20 && int((c >> 8) & 0xFF) <= 20 && int((c >> 16) & 0xFF) <= 20;
      EXPECT_EQ(PtInRegion(region, x, y) != 0, !red) << x << "," << y;
    }
  EXPECT_FALSE(PtInRegion(region, 12, 0)); // nothing beyond the picture
  DeleteObject(region);
  // The form's window carries the outline.
  HRGN windowRegion = CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(GetWindowRgn(Form->Handle(), windowRegion), ERROR);
  DeleteObject(windowRegion);
}

TEST_F(ShapedImage, StoredOutlineAndColourListRoundTripAndEmptyStreamsClear) {
  auto* image = new TKAFormImage(Form);
  image->SetParent(Form);
  image->SetColor(0x0000FF);
  image->SetColorArray({0x112233, 0x445566});
  image->SetPicture(*Picture());
  TMemoryStream shape, colors;
  image->WriteFormShape(shape);
  image->WriteColorArrayData(colors);
  ASSERT_EQ(shape.Size(), int64_t(4 + image->FormShape().size()));
  ASSERT_EQ(colors.Size(), 12);

  // Read into an image whose picture would give another outline: the stored
  // one is used unchanged.
  auto* other = new TKAFormImage(Form);
  other->BeginLoading();
  other->SetPicture(TBitmap(30, 30, pf24bit));
  shape.SetPosition(0);
  other->ReadFormShape(shape);
  colors.SetPosition(0);
  other->ReadColorArrayData(colors);
  other->EndLoading();
  EXPECT_EQ(other->FormShape(), image->FormShape());
  EXPECT_EQ(other->ColorArray(), (std::vector<TColor>{0x112233, 0x445566}));

  TMemoryStream empty;
  other->ReadFormShape(empty);
  other->ReadColorArrayData(empty);
  EXPECT_TRUE(other->FormShape().empty());
  EXPECT_TRUE(other->ColorArray().empty());

  // A length beyond the stored bytes is refused, not read past.
  TMemoryStream damaged;
  damaged.WriteU32(1000);
  damaged.WriteU32(0);
  damaged.SetPosition(0);
  EXPECT_THROW(other->ReadFormShape(damaged), EReadError);
}

TEST_F(ShapedImage, NoMaskColourGivesTheFormItsNormalOutline) {
  auto* image = new TKAFormImage(Form);
  image->SetParent(Form);
  image->SetColor(0x0000FF);
  image->SetPicture(*Picture());
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(Form->Handle(), r), ERROR);
  image->SetColor(clNone);
  image->SetActive(true);
  EXPECT_EQ(GetWindowRgn(Form->Handle(), r), ERROR); // no region set
  DeleteObject(r);
}

TEST_F(ShapedImage, PressMovesTheFormOnlyWhereDraggingIsArmed) {
  auto* image = new TKAFormImage(Form);
  image->SetParent(Form);
  image->SetBounds(0, 0, 100, 50);
  auto* bar = new TPanel(Form);
  bar->SetParent(Form);
  bar->SetBounds(0, 60, 100, 20);
  int drags = 0, presses = 0;
  image->OnStartFormDrag = [&](TCustomForm* form) {
    EXPECT_EQ(form, Form);
    ++drags;
  };
  image->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++presses; };
  image->SetCaptionBarControl(bar);
  image->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  image->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(drags, 0);
  EXPECT_EQ(presses, 1);
  bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(presses, 1);
  image->SetDragEntireArea(true);
  image->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(drags, 2);
  // A freed caption bar is forgotten.
  delete bar;
  EXPECT_EQ(image->CaptionBarControl(), nullptr);
}

// ---- The start-up window --------------------------------------------------------------------

TEST(StartupWindow, GreekPictureOnlyForTheLanguageNamedExactlyGreek) {
  EXPECT_TRUE(UsesGreekPicture("greek"));
  for (const char* name : {"Greek", "english", "", "greek2", "GREEK"}) EXPECT_FALSE(UsesGreekPicture(name)) << name;
}

class StartupForm : public TGuiTest {};

TEST_F(StartupForm, ShowsShapedWithItsGaugeAndStatusAndAPicture) {
  auto* form = new TfrmStartup(nullptr);
  std::unique_ptr<TfrmStartup> owner(form);
  EXPECT_EQ(form->ClientWidth(), StartupPictureWidth);
  EXPECT_EQ(form->ClientHeight(), StartupPictureHeight);
  EXPECT_TRUE(form->imgEN->Visible());
  EXPECT_FALSE(form->imgGR->Visible());
  EXPECT_EQ(form->prBar->MaxValue(), 80);
  EXPECT_EQ(form->prBar->Progress(), 0);
  EXPECT_FALSE(form->prBar->ShowText());
  form->ShowStartup();
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_NE(form->Shadow(), nullptr);
  // The rounded corner is cut away, the middle is not.
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(form->Handle(), r), ERROR);
  EXPECT_FALSE(PtInRegion(r, 0, 0));
  EXPECT_TRUE(PtInRegion(r, StartupPictureWidth / 2, StartupPictureHeight / 2));
  DeleteObject(r);
  IStartupWindow& services = *form;
  services.SetStatus("Building the index of \"kjv.ont\"");
  services.AdvanceProgress(40);
  EXPECT_EQ(form->lblStatus->Caption(), "Building the index of \"kjv.ont\"");
  EXPECT_EQ(form->prBar->Progress(), 40);
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(form);
  SaveTestArtifact(*picture, "startup-window");
  form->Hide();
  EXPECT_EQ(form->Shadow(), nullptr);
}

// The start-up window leaves the activation where it is: a window Wine has
// seen active is handed to the X window manager, and hiding such a window
// waits for the manager (two seconds where none runs), on every start.
TEST_F(StartupForm, ShowsWithoutTakingTheActivationAndNamesTheVersion) {
  TForm before(nullptr);
  before.SetBounds(10, 10, 200, 120);
  before.Show();
  ASSERT_EQ(GetActiveWindow(), before.Handle());
  auto* form = new TfrmStartup(nullptr);
  std::unique_ptr<TfrmStartup> owner(form);
  form->ShowStartup();
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_EQ(GetActiveWindow(), before.Handle());
  EXPECT_NE(GetForegroundWindow(), form->Handle());
  EXPECT_EQ(form->lblVersion->Caption(),
            LangMessage("rc_version") + " " + Utils::GetFileVersion(Application->ExeName()));
  form->Hide();
  EXPECT_EQ(GetActiveWindow(), before.Handle());
}

TEST_F(StartupForm, GreekLanguageShowsTheGreekPicture) {
  testsupport::TempDir program;
  testsupport::WriteFileBytes(program.File("greek.lng"), "[_main_]\r\nname='Greek'\r\n[Messages]\r\n");
  core::lang::EnsureCoreLang();
  InitGlobals(program.Path());
  ASSERT_NE(LangManager, nullptr);
  LangManager->SetCurrentLang("greek");
  ASSERT_EQ(LangManager->CurrentLang(), "greek");
  {
    TfrmStartup form(nullptr);
    EXPECT_TRUE(form.imgGR->Visible());
    EXPECT_FALSE(form.imgEN->Visible());
    EXPECT_EQ(form.imgGR->Picture()->Width(), StartupPictureWidth);
    EXPECT_EQ(form.imgEN->Picture()->Width(), 0); // never drawn
    EXPECT_EQ(form.ClientWidth(), StartupPictureWidth);
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(&form);
    SaveTestArtifact(*picture, "startup-window-greek");
  }
  FinalizeGlobals();
  core::lang::FinalizeUnit();
}

// ---- The program body ----------------------------------------------------------------------

class ProgramBody : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    GetCurrentDirectoryA(MAX_PATH, FSavedDir);
  }
  void TearDown() override {
    // The body makes the program folder the current one.
    SetCurrentDirectoryA(FSavedDir);
    delete ui::StartupForm;
    ui::StartupForm = nullptr;
    delete FMain;
    if (Application->Minimized()) Application->Restore();
    TGuiTest::TearDown();
  }
  // Steps that touch nothing outside the test: modules found, no upgrade,
  // a plain form as the main window, a loop that only records.
  ui::TProgramSteps Steps() {
    ui::TProgramSteps steps;
    steps.HasModules = [] { return true; };
    steps.UpgradeDatabase = [] { return false; };
    steps.RepairAndCompact = [this] { ++FRepairs; };
    steps.CreateMainWindow = [this]() -> TCustomForm* {
      FMain = new TForm(nullptr);
      Application->SetMainForm(FMain);
      return FMain;
    };
    steps.RunMessageLoop = [this] {
      ++FLoops;
      FLoopMainForm = Application->MainForm();
      FStartupVisibleInLoop = ui::StartupForm && IsWindowVisible(ui::StartupForm->Handle());
    };
    steps.ReportCurrentException = [this] {
      try {
        throw;
      } catch (const std::exception& e) {
        FReports.push_back(e.what());
      }
    };
    return steps;
  }
  int Gauge() const { return ui::StartupForm->prBar->Progress(); }
  char FSavedDir[MAX_PATH] = {};
  TForm* FMain = nullptr;
  int FRepairs = 0;
  int FLoops = 0;
  TCustomForm* FLoopMainForm = nullptr;
  bool FStartupVisibleInLoop = true;
  std::vector<std::string> FReports;
};

TEST_F(ProgramBody, StepsAddUpOnTheGaugeAndTheLoopRunsWithTheMainWindow) {
  struct Case {
    bool upgrade;
    std::vector<int> indexSteps; // what the module search adds
    int gauge;
  } cases[] = {
      {false, {}, 73},
      {true, {}, 79},
      {false, {26}, 80},          // one stale module of three: 73 + 26 stops at 80
      {false, {40, 40, 40}, 80},  // many stale modules: never beyond the maximum
  };
  for (const Case& c : cases) {
    ui::TProgramSteps steps = Steps();
    steps.UpgradeDatabase = [&] { return c.upgrade; };
    steps.CreateVolumeManager = [&] {
      for (int step : c.indexSteps) frmStartup->AdvanceProgress(step);
    };
    std::string status;
    steps.RepairAndCompact = [&] { status = ui::StartupForm->lblStatus->Caption(); };
    FLoops = 0;
    EXPECT_EQ(ui::RunProgramBody(steps), 0);
    EXPECT_EQ(Gauge(), c.gauge);
    EXPECT_EQ(status, c.upgrade ? LangMessage("rc_splash_change_db") : "");
    EXPECT_EQ(FLoops, 1);
    EXPECT_EQ(FLoopMainForm, FMain);
    EXPECT_FALSE(FStartupVisibleInLoop);
    EXPECT_EQ(Application->Title(), LangMessage("rc_app_message_title"));
    EXPECT_TRUE(FReports.empty());
    delete ui::StartupForm;
    ui::StartupForm = nullptr;
    delete FMain;
    FMain = nullptr;
  }
}

// The real volume manager over sixteen small modules, one of them changed
// since its index was made: the rebuild shows on the start-up window.
TEST_F(ProgramBody, AStaleIndexAdvancesTheGaugeByItsShare) {
  testsupport::TempDir program;
  core::lang::EnsureCoreLang();
  InitGlobals(program.Path());
  const TVolumeManagerHooks savedHooks = VolumeManagerHooks();
  VolumeManagerHooks() = TVolumeManagerHooks{};
  for (int i = 0; i < 16; ++i) {
    testmodules::TModuleLayout layout;
    layout.Lines = 20;
    testmodules::WriteModule(program.File("m" + std::to_string(i) + ".ont"), layout);
  }
  CreateVolumeManager(); // indexes all of them
  FreeVolumeManager();
  // m7 changed after its index was made.
  HANDLE file = CreateFileA(program.File("m7.ont").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME time;
  GetFileTime(file, nullptr, nullptr, &time);
  time.dwHighDateTime += 1;
  SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);

  ui::TProgramSteps steps = Steps();
  steps.CreateVolumeManager = [] { CreateVolumeManager(); };
  std::vector<int> gaugeAfterSearch;
  steps.HasModules = [&] {
    gaugeAfterSearch.push_back(Gauge());
    return VolumeManager && VolumeManager->ModuleCount() == 16;
  };
  EXPECT_EQ(ui::RunProgramBody(steps), 0);
  ASSERT_NE(VolumeManager, nullptr);
  EXPECT_EQ(VolumeManager->IndexesBuilt(), 1);
  // 3 at the start, 80 div 16 for the one rebuild, then the body's 70.
  EXPECT_EQ(gaugeAfterSearch, std::vector<int>{3 + 80 / 16});
  EXPECT_EQ(Gauge(), 3 + 80 / 16 + 70);
  EXPECT_EQ(ui::StartupForm->lblStatus->Caption(), LangMessage("rc_splash_init"));
  FreeVolumeManager();
  VolumeManagerHooks() = savedHooks;
  SetCurrentDirectoryA(FSavedDir); // before the folder goes
  FinalizeGlobals();
  core::lang::FinalizeUnit();
}

TEST_F(ProgramBody, WithoutModulesNothingIsCreatedAndNoLoopRuns) {
  ui::TProgramSteps steps = Steps();
  steps.HasModules = [] { return false; };
  EXPECT_EQ(ui::RunProgramBody(steps), 0);
  EXPECT_FALSE(ui::HasModules);
  EXPECT_EQ(FMain, nullptr);
  EXPECT_EQ(FLoops, 0);
}

TEST_F(ProgramBody, AFailedStepIsReportedAndNeverLeavesAHiddenProcess) {
  // The main window fails: reported, and the body ends instead of waiting in
  // a loop that no window could end.
  ui::TProgramSteps steps = Steps();
  steps.CreateMainWindow = []() -> TCustomForm* { throw std::runtime_error("main window failed"); };
  EXPECT_EQ(ui::RunProgramBody(steps), 1);
  EXPECT_EQ(FLoops, 0);
  EXPECT_EQ(FReports, std::vector<std::string>{"main window failed"});
  EXPECT_FALSE(IsWindowVisible(ui::StartupForm->Handle()));
  delete ui::StartupForm;
  ui::StartupForm = nullptr;

  // A later step fails: reported at once, and the program runs with the
  // main window it has.
  FReports.clear();
  steps = Steps();
  steps.CreateToolTip = [] { throw std::runtime_error("tooltip failed"); };
  EXPECT_EQ(ui::RunProgramBody(steps), 0);
  EXPECT_EQ(FReports, std::vector<std::string>{"tooltip failed"});
  EXPECT_EQ(FLoops, 1);
  EXPECT_EQ(FLoopMainForm, FMain);
}

TEST_F(ProgramBody, MinimizedSwitchStartsTheMainWindowMinimised) {
  ui::TProgramSteps steps = Steps();
  steps.IsStartMinimized = [] { return true; };
  bool minimisedInLoop = false;
  steps.RunMessageLoop = [&] { minimisedInLoop = Application->Minimized() && FMain->WindowState() == wsMinimized; };
  EXPECT_EQ(ui::RunProgramBody(steps), 0);
  EXPECT_TRUE(ui::StartMinimized);
  EXPECT_TRUE(minimisedInLoop);
}

} // namespace
