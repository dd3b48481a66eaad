// The mouse resting on a link of a Bible view's page: the verses the link
// names show in the verse tip, from the module the link or the keys choose.
#include "core/lang/CoreLang.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/gui/Win.h"
#include "tests/ui/BibleViewTesting.h"
#include "ui/bibleview/VerseTooltip.h"

using namespace bibleviewtest;

namespace {

// Holds Alt (or nothing) in the thread's keyboard state while it lives.
class THeldAlt {
public:
  explicit THeldAlt(bool held) {
    GetKeyboardState(FSaved);
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_MENU] = held ? 0x80 : 0;
    state[VK_CONTROL] = 0;
    SetKeyboardState(state);
  }
  ~THeldAlt() { SetKeyboardState(FSaved); }

private:
  BYTE FSaved[256];
};

} // namespace

TEST_F(TBibleViewTest, ALinkUnderTheMouseShowsItsVersesInTheTip) {
  testsupport::TempDir program;
  core::lang::EnsureCoreLang();
  testsupport::WriteFileBytes(program.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\n");
  InitGlobals(program.Path());
  auto* tip = new TToolTipForm(nullptr);
  SetToolTipForm(tip);
  tip->CursorPos = [] { return TPoint{10, 10}; };
  const std::string invalid = LangMessage("rc_hmsg_invalid_verse_link");
  ASSERT_FALSE(invalid.empty());
  ASSERT_NE(invalid, "rc_hmsg_invalid_verse_link");

  struct Case {
    const char* link;
    bool alt;
    bool parallel;
    std::vector<std::string> shown; // texts the tip holds; empty: hidden
    bool unchanged = false;         // the tip keeps what it showed before
  };
  const std::string exod1 = std::to_string(Exod1_1), exod2 = std::to_string(Exod1_1 + 1);
  const Case cases[] = {
      {"v:1534", false, false, {"alpha " + exod1 + " word"}},
      {"v:beta:1534", false, false, {"beta " + exod1 + " word"}},
      {"v:nosuch:1534", false, false, {"alpha " + exod1 + " word"}},
      {"v:1534-1535", false, false, {"alpha " + exod1 + " word", "alpha " + exod2 + " word"}},
      {"v:1534", true, false, {"beta " + exod1 + " word"}}, // Alt: the module on screen
      {"v:1534", true, true, {}, true},                     // a parallel page has none
      {"Exodus 1:1", false, false, {"alpha " + exod1 + " word"}},
      {"Exodus 1:1", true, false, {"beta " + exod1 + " word"}},
      {"v:xyz", false, false, {invalid}},
      {"no reference at all", false, false, {}, true},
      {"", false, false, {}},
  };
  for (const Case& c : cases) {
    TfmBibleView* view = NewView();
    if (c.parallel) {
      TVsRef ref;
      ref.Verse = Gen1_20;
      view->ShowParallelRef(ref, {Alpha, Beta}, false);
    }
    else view->ShowModuleVerse(Gen1_20, Beta);
    // Something else first, to see whether the link leaves it.
    tip->ShowTip("<p>before</p>", view->html, 0);
    {
      THeldAlt alt(c.alt);
      view->html->OnHotSpotCovered(view->html, c.link);
    }
    const std::string text = tip->TipText();
    if (c.unchanged) {
      EXPECT_EQ(text, "<p>before</p>") << c.link;
    }
    else if (c.shown.empty()) {
      EXPECT_EQ(text, "") << c.link;
    }
    else {
      for (const std::string& s : c.shown) EXPECT_NE(text.find(s), std::string::npos) << c.link << ": " << text;
      EXPECT_EQ(text.find("before"), std::string::npos) << c.link;
    }
    tip->ShowTip("", view->html, 0);
  }
  delete tip;
  SetToolTipForm(nullptr);
  FinalizeGlobals();
  core::lang::FinalizeUnit();
}
