// The links of a Bible view's pages: where each kind takes the view.
#include "core/settings/Versification.h"
#include "tests/ui/BibleViewTesting.h"

using namespace bibleviewtest;

TEST_F(TBibleViewTest, LinksMoveTheView) {
  struct TCase {
    const char* Link;
    bool Handled;
    int Verse;       // the current verse after the click
    TVolume** Module; // the module shown after it
  };
  const TCase cases[] = {
      {"cmd:viewCh:50", true, ChapterStartVerses[50], &Beta}, // the module stays
      {"cmd:viewCh:1190", true, Gen1_20, &Beta},
      {"cmd:viewCh", true, Gen1_20, &Beta},     // no chapter: nothing
      {"cmd:viewCh:abc", true, Gen1_20, &Beta},
      {"cmd:viewChX5", true, Gen1_20, &Beta},
      {"cmd:parallelSelectBible", true, Gen1_20, &Beta},
      {"ch_2", true, Gen2_1, &Beta},
      {"ch_0", true, Gen1_20, &Beta},
      {"v:beta:1534", true, Exod1_1, &Beta},
      {"v:ALPHA:1534", true, Exod1_1, &Alpha},
      {"v:nosuch:1534", true, Exod1_1, &Alpha}, // an unknown module: the default one
      {"v:1534-1540", true, Exod1_1, &Alpha},
      {"v:beta:99999", true, Gen1_20, &Beta},
      {"#v_5", false, Gen1_20, &Beta},          // the viewer's own jump
      {"no reference at all", true, Gen1_20, &Beta},
  };
  for (const TCase& c : cases) {
    TfmBibleView* view = NewView();
    view->ShowModuleVerse(Gen1_20, Beta);
    bool handled = false;
    view->html->OnHotSpotClick(view->html, c.Link, handled);
    EXPECT_EQ(c.Handled, handled) << c.Link;
    EXPECT_EQ(c.Verse, view->VerseAbsolute()) << c.Link;
    EXPECT_EQ(*c.Module, view->ActiveVolume()) << c.Link;
  }
}
