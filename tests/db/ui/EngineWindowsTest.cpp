// The engine's gauge, its "Building indexes..." window and its password
// dialog, driven through the message pipeline as a user would drive them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/ui/EngineWindows.h"
#include "platform/gui/Application.h"
#include "tests/GuiTesting.h"
#include "tests/db/ui/EngineTables.h"

namespace {

using enginewindows::TFolderDb;
using enginewindows::TManagerFixture;

class EngineWindows : public TGuiTest {};

// ---- Gauge ---------------------------------------------------------------------------

TEST_F(EngineWindows, GaugeSettersKeepMinBelowMaxAndProgressBetween) {
  // Do runs on a gauge fresh from its constructor, and the other fields are the state it must
  // leave behind, caption included, so a setter that refuses a value has to leave all four as they
  // were.
  struct Case {
    const char* What;
    std::function<void(TTEdbGauge&)> Do;
    int32_t Min, Max, Progress;
    const char* Caption;
  };
  // A value outside the limits is refused, not clamped: 101 leaves Progress at 1, not 100. Moving
  // a limit does clamp, so Max 60 pulls 90 down to 60. The caption then still reads "90/100",
  // because without Autocaption only an accepted SetProgress rewrites it.
  const Case cases[] = {
      {"new", [](TTEdbGauge&) {}, 1, 100, 1, "TEdbGauge"},
      {"progress", [](TTEdbGauge& g) { g.SetProgress(37); }, 1, 100, 37, "37/100"},
      {"progress below Min", [](TTEdbGauge& g) { g.SetProgress(0); }, 1, 100, 1, "TEdbGauge"},
      {"progress above Max", [](TTEdbGauge& g) { g.SetProgress(101); }, 1, 100, 1, "TEdbGauge"},
      {"Min raises Progress", [](TTEdbGauge& g) { g.SetMin(50); }, 50, 100, 50, "TEdbGauge"},
      {"Min not below Max", [](TTEdbGauge& g) { g.SetMin(100); }, 1, 100, 1, "TEdbGauge"},
      {"Max not above Min", [](TTEdbGauge& g) { g.SetMin(50); g.SetMax(50); }, 50, 100, 50, "TEdbGauge"},
      {"Max lowers Progress", [](TTEdbGauge& g) { g.SetProgress(90); g.SetMax(60); }, 1, 60, 60, "90/100"},
      {"Autocaption on", [](TTEdbGauge& g) { g.SetAutocaption(true); }, 1, 100, 1, "1/100"},
      {"Autocaption follows Max",
       [](TTEdbGauge& g) { g.SetAutocaption(true); g.SetProgress(20); g.SetMax(40); }, 1, 40, 20, "20/40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // One gauge per case, deleted at the end of the pass, so limits set by one case can't reach
    // the next.
    auto* g = new TTEdbGauge(Form);
    g->SetParent(Form);
    c.Do(*g);
    EXPECT_EQ(g->Min(), c.Min);
    EXPECT_EQ(g->Max(), c.Max);
    EXPECT_EQ(g->Progress(), c.Progress);
    EXPECT_EQ(g->Caption(), c.Caption);
    delete g;
  }
}

TEST_F(EngineWindows, GaugeGradientRunsFromColor1ToColor2) {
  auto* g = new TTEdbGauge(Form);
  // A TColor holds red in its low byte and blue in bits 16 to 23, so this runs from red to blue.
  g->SetColor1(0x0000FF);
  g->SetColor2(0xFF0000);
  TBitmap& gradient = *g->Gradient();
  // The samples below rely on this size: row 34 is the last one only while the height is 35.
  ASSERT_EQ(gradient.Width(), 200);
  ASSERT_EQ(gradient.Height(), 35);
  // 256 bands over 35 rows: the top row shows band 7 (the last to start
  // there), the bottom row band 255, which is Color2 exactly.
  const TColor top = BitmapPixel(gradient, 10, 0);
  // Band 7 is still nearly Color1: red has fallen by about 7 from 255, to some 0xF8, and blue has
  // risen to about 7.
  EXPECT_GE(top & 0xFF, 0xF0);
  EXPECT_LE((top >> 16) & 0xFF, 0x10);
  EXPECT_EQ(BitmapPixel(gradient, 10, 34), 0xFF0000);
  const TColor middle = BitmapPixel(gradient, 10, 17);
  // Row 17 lies near band 128, where red and blue are both about half of 255, well above 0x40.
  EXPECT_GT(middle & 0xFF, 0x40);
  EXPECT_GT((middle >> 16) & 0xFF, 0x40);
}

// The bar fills (width - 3) * percent / 100 pixels from x = 2; the rest is
// Backcolor, and a full bar leaves no background at all.
TEST_F(EngineWindows, GaugePaintsTheFilledShareAndTheBackground) {
  auto* g = new TTEdbGauge(Form);
  g->SetParent(Form);
  g->SetBounds(0, 0, 200, 40);
  // With both ends of the gradient alike the bar has one flat colour, so its pixels can be
  // compared exactly.
  g->SetColor1(0xFF0000);
  g->SetColor2(0xFF0000);
  g->SetBackcolor(0x00FF00);
  g->SetCaption("");
  struct Case {
    int32_t Progress;
    int Percent;
    int Fill;
  };
  // Percent is counted from Min, so Progress 1 gives 0. For 51 the fill is 197 * 51 / 100 = 100
  // pixels, and for 100 it is all 197.
  for (const Case c : {Case{1, 0, 0}, Case{51, 51, 100}, Case{100, 100, 197}}) {
    SCOPED_TRACE(c.Progress);
    // The first case equals the starting value and needs no call.
    if (c.Progress != g->Progress()) g->SetProgress(c.Progress);
    // SetProgress has just written a caption such as "51/100"; it is cleared again so that no text
    // covers the probed pixels.
    g->SetCaption("");
    EXPECT_EQ(g->Percent(), c.Percent);
    std::unique_ptr<TBitmap> image = PaintControlToBitmap(Form);
    EXPECT_EQ(BitmapPixel(*image, 1, 20), 0x000000); // frame
    // The bar covers x = 2 to Fill + 1. At a fill of 100, x = 98 is inside it and x = 104 is past
    // its end; an empty bar has no inside to probe.
    if (c.Fill > 2) {
      EXPECT_EQ(BitmapPixel(*image, c.Fill - 2, 20), 0xFF0000);
    }
    if (c.Percent < 100) {
      EXPECT_EQ(BitmapPixel(*image, c.Fill + 4, 20), 0x00FF00);
    } else {
      EXPECT_EQ(BitmapPixel(*image, 196, 20), 0xFF0000);
    }
  }
}

// ---- "Building indexes..." -----------------------------------------------------------

TEST_F(EngineWindows, BuildWindowFollowsTheReportsOfOneBuild) {
  // The window is shared by the whole program, so one left open earlier would spoil the checks on
  // its creation.
  ASSERT_EQ(BuildIndexesWindow(), nullptr);
  BuildIndexesWindowProgress("notes", 0, false);
  TFormBuildIndex* window = BuildIndexesWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Caption(), "Building indexes...");
  EXPECT_EQ(window->ClientWidth(), 242);
  EXPECT_EQ(window->ClientHeight(), 76);
  EXPECT_TRUE(window->Visible());
  EXPECT_EQ(window->lbTable->Caption(), "notes");
  EXPECT_EQ(window->FindComponent("lbTable"), window->lbTable);
  // 0 % lies below the gauge's Min of 1: the bar stays empty.
  EXPECT_EQ(window->Gauge->Progress(), 1);
  EXPECT_EQ(window->Gauge->Color2(), 0xFF0000);
  BuildIndexesWindowProgress("notes", 50, false);
  // Later reports must reuse the window the first one made, not open another.
  EXPECT_EQ(BuildIndexesWindow(), window);
  EXPECT_EQ(window->Gauge->Progress(), 50);
  EXPECT_EQ(window->Gauge->Caption(), "50/100");
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(window);
  SaveTestArtifact(*image, "engine-building-indexes");
  // Near the bottom of the filled half the gradient is almost Color2 (blue).
  const TColor filled = BitmapPixel(*image, 46 + 40, 49 + 23);
  EXPECT_GT((filled >> 16) & 0xFF, 0xC0);
  EXPECT_LT(filled & 0xFF, 0x60);
  EXPECT_EQ(BitmapPixel(*image, 46 + 140, 49 + 13), 0xFFFFFF); // the empty half
  // The finishing report takes the window away, so from here on only BuildIndexesWindow() is asked
  // and the old pointer is not touched.
  BuildIndexesWindowProgress("notes", 100, true);
  EXPECT_EQ(BuildIndexesWindow(), nullptr);
  // A finishing report without a build under way opens nothing.
  BuildIndexesWindowProgress("notes", 100, true);
  EXPECT_EQ(BuildIndexesWindow(), nullptr);
}

TEST_F(EngineWindows, IndexRebuildOnOpenShowsTheWindowOnlyWhenAskedTo) {
  TFolderDb db;
  // Compared after each open below, so a window that is left behind shows up as a higher count.
  const int forms = Screen->CustomFormCount();
  // The default: the engine rebuilds silently and no window is made.
  ASSERT_FALSE(TFolderDb::BuildProgressHookSet());
  EXPECT_TRUE(db.OpenRebuildingIndexes(nullptr));
  EXPECT_EQ(Screen->CustomFormCount(), forms);
  std::vector<std::string> seen;
  EXPECT_TRUE(db.OpenRebuildingIndexes([&](const std::string& table, int percent, bool finished) {
    // The report is passed on first, so each entry in seen describes the window as that report
    // left it.
    BuildIndexesWindowProgress(table, percent, finished);
    if (TFormBuildIndex* w = BuildIndexesWindow())
      seen.push_back(w->lbTable->Caption() + " " + std::to_string(w->Gauge->Progress()));
    else
      seen.push_back("closed");
  }));
  // Guards the index size() - 2 below and asks for at least a start, a full bar and a close.
  ASSERT_GE(seen.size(), 3u);
  // A report of 0 % would also read as 1 here, since the gauge refuses values below its Min.
  EXPECT_EQ(seen.front(), "t 1");
  // The full bar is reported while the build is still unfinished; closing takes one more report.
  EXPECT_EQ(seen[seen.size() - 2], "t 100");
  EXPECT_EQ(seen.back(), "closed");
  EXPECT_EQ(Screen->CustomFormCount(), forms);
  EXPECT_FALSE(TFolderDb::BuildProgressHookSet());
  // A build that fails half way still ends its report: no window is left.
  EXPECT_THROW(db.OpenRebuildingIndexes([&](const std::string& table, int percent, bool finished) {
    BuildIndexesWindowProgress(table, percent, finished);
    // Thrown while the window is open. With finished set the callback does not throw, so a
    // finishing report sent afterwards can still close the window.
    if (percent == 100 && !finished) throw EAbort("stopped");
  }),
               EAbort);
  EXPECT_EQ(BuildIndexesWindow(), nullptr);
  EXPECT_EQ(Screen->CustomFormCount(), forms);
}

// ---- "Table authentication" ----------------------------------------------------------

// Answers each password dialog that opens, in order: types the text into
// the edit, then presses Enter (the default OK button), clicks Cancel or
// closes the window. Runs from a message posted before the dialog exists,
// reposting itself until a dialog is there.
constexpr UINT WM_ANSWER_DIALOG = WM_APP + 0x321;
enum TAnswerAction { aaEnter, aaCancel, aaClose };
struct TAnswer {
  std::string Typed;
  TAnswerAction Action;
};

// The constructor must run before the call that opens the dialog, because that call blocks in the
// dialog's own message loop. The loop hands WM_ANSWER_DIALOG to OnMessage, which calls Step:
// wParam 0 gives the next answer, wParam 1 takes the picture.
class TDialogScript {
public:
  explicit TDialogScript(std::vector<TAnswer> answers, std::string artifact = {})
      : FAnswers(std::move(answers)), FArtifact(std::move(artifact)) {
    // The handler captures this and takes the single OnMessage slot, so only one script can be
    // active at a time and it must outlive the dialogs it answers.
    Application->OnMessage = [this](MSG& msg, bool& handled) {
      if (msg.message != WM_ANSWER_DIALOG) return;
      handled = true;
      Step(msg.wParam == 1);
    };
    PostMessageW(Application->Handle(), WM_ANSWER_DIALOG, 0, 0);
  }
  ~TDialogScript() {
    // The handler goes first, then the queue is drained. In the other order, a script with answers
    // left and no dialog would keep reposting to itself, and a leftover message could reach the
    // next script.
    Application->OnMessage = nullptr;
    PumpMessages();
  }
  std::vector<std::string> Captions;
  std::vector<std::string> StartTexts;

private:
  void Step(bool picture) {
    // A picture request is still served after the last answer, since it is queued when that answer
    // has already been taken.
    if (!picture && FNext >= FAnswers.size()) return;
    TPassDialog* dialog = nullptr;
    for (int i = 0; i < Screen->CustomFormCount() && !dialog; ++i) {
      auto* d = dynamic_cast<TPassDialog*>(Screen->CustomForms(i));
      // A dialog that exists but is not yet modal is passed over, and the message tries again
      // later.
      if (d && d->Modal()) dialog = d;
    }
    if (!dialog) {
      // A picture is not retried: once the dialog has gone there is nothing to paint.
      if (picture) return;
      PostMessageW(Application->Handle(), WM_ANSWER_DIALOG, 0, 0);
      return;
    }
    if (picture) {
      std::unique_ptr<TBitmap> image = PaintControlToBitmap(dialog);
      SaveTestArtifact(*image, FArtifact);
      // An empty name stops later answers from asking for another picture.
      FArtifact.clear();
      return;
    }
    if (FNext >= FAnswers.size()) return;
    const TAnswer& answer = FAnswers[FNext++];
    // Both are recorded before any typing, so StartTexts holds what the dialog itself put into the
    // edit.
    Captions.push_back(dialog->lbName->Caption());
    StartTexts.push_back(dialog->Pass->Text());
    // Each byte is posted as one character, so the scripted text has to be plain ASCII. Posted
    // messages keep their order: typing first, then the picture.
    for (char ch : answer.Typed)
      PostMessageW(dialog->Pass->Handle(), WM_CHAR, static_cast<unsigned char>(ch), 1);
    // The picture is taken after the typing, so it shows the masked text.
    if (!FArtifact.empty() && !answer.Typed.empty())
      PostMessageW(Application->Handle(), WM_ANSWER_DIALOG, 1, 0);
    if (answer.Action == aaEnter) PostKey(dialog->Pass, VK_RETURN);
    else if (answer.Action == aaCancel) PostClick(dialog->cbCancel, {10, 10});
    else PostMessageW(dialog->Handle(), WM_CLOSE, 0, 0);
    if (FNext < FAnswers.size()) PostMessageW(Application->Handle(), WM_ANSWER_DIALOG, 0, 0);
  }
  std::vector<TAnswer> FAnswers;
  // Index of the next answer to give; it equals the size once all are used.
  size_t FNext = 0;
  std::string FArtifact;
};

TEST_F(EngineWindows, PasswordDialogGivesTheTypedPasswordOrCancel) {
  struct Case {
    const char* What;
    TAnswer Answer;
    bool Result;
    std::string Password;
  };
  // Longer than the 255 characters the dialog is expected to return.
  const std::string longText(300, 'x');
  const Case cases[] = {
      {"typed and Enter", {"s3cret word", aaEnter}, true, "s3cret word"},
      {"Cancel keeps the old password", {"typed", aaCancel}, false, "old"},
      {"closed window keeps the old password", {"typed", aaClose}, false, "old"},
      {"empty and Enter", {"", aaEnter}, true, ""},
      {"cut to 255 characters", {longText, aaEnter}, true, std::string(255, 'x')},
  };
  const int forms = Screen->CustomFormCount();
  bool pictured = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts from the password "old", so a refused dialog can be told from one that
    // stored an empty text.
    TManagerFixture fixture;
    fixture.SetPassword("old");
    TDialogScript script({c.Answer}, pictured ? "" : "engine-table-authentication");
    pictured = true;
    EXPECT_EQ(AskTablePassword(fixture.Manager(), "\"secret\""), c.Result);
    EXPECT_EQ(fixture.Password(), c.Password);
    // Exactly one dialog must have opened; stopping here also keeps the indexing below in range.
    ASSERT_EQ(script.Captions.size(), 1u);
    EXPECT_EQ(script.Captions[0], "\"secret\"");
    // The edit starts empty although the password is "old": the current one is not shown.
    EXPECT_EQ(script.StartTexts[0], "");
  }
  EXPECT_EQ(Screen->CustomFormCount(), forms);
}

TEST_F(EngineWindows, PasswordDialogLayout) {
  TPassDialog dialog(nullptr);
  EXPECT_EQ(dialog.Caption(), "Table authentication");
  EXPECT_EQ(dialog.BorderStyle(), bsDialog);
  EXPECT_EQ(dialog.ClientWidth(), 216);
  EXPECT_EQ(dialog.ClientHeight(), 118);
  EXPECT_EQ(dialog.Pass->PasswordChar(), '*');
  // The edit comes first in the tab order, ahead of both buttons.
  EXPECT_EQ(dialog.Pass->TabOrder(), 0);
  EXPECT_EQ(dialog.cbOk->TabOrder(), 1);
  EXPECT_EQ(dialog.cbCancel->TabOrder(), 2);
  EXPECT_TRUE(dialog.cbOk->Default());
  EXPECT_EQ(dialog.cbOk->Caption(), "OK");
  EXPECT_EQ(dialog.cbCancel->Caption(), "Cancel");
  EXPECT_EQ(dialog.lbPassword->Caption(), "Password:");
  for (const char* name : {"lbName", "Pass", "cbOk", "cbCancel"})
    EXPECT_NE(dialog.FindComponent(name), nullptr) << name;
}

// Repair asks for each encrypted table's password until the table takes
// it; a cancelled dialog stops the repair and the log says what was done.
TEST_F(EngineWindows, RepairAsksForTheTablePasswordUntilItIsAccepted) {
  TFolderDb db;
  std::string log;
  {
    TDialogScript script({{"wrong", aaEnter}, {"right", aaEnter}});
    EXPECT_TRUE(db.Repair(AskTablePassword, log)) << log;
    // Two captions for the same table show that "wrong" was refused and the question was put
    // again.
    EXPECT_EQ(script.Captions, (std::vector<std::string>{"\"secret\"", "\"secret\""}));
  }
  EXPECT_EQ(db.SecretRow(), "kept");
}

TEST_F(EngineWindows, CancelledPasswordDialogStopsTheRepair) {
  TFolderDb db;
  // Taken before the repair, to prove byte for byte that cancelling leaves the file alone.
  const std::string before = db.FileBytes("secret.dat");
  std::string log;
  {
    TDialogScript script({{"", aaCancel}});
    EXPECT_FALSE(db.Repair(AskTablePassword, log));
    // One caption only: after Cancel the dialog is not opened a second time.
    EXPECT_EQ(script.Captions.size(), 1u);
  }
  EXPECT_NE(log.find("RepairDatabase cancelled. Nothing was changed."), std::string::npos) << log;
  EXPECT_EQ(db.FileBytes("secret.dat"), before);
}

} // namespace
