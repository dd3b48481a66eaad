// The parallel module selection window: the list it makes of the saved
// order and choice, its buttons, and the view applying what it returns.
#include "platform/gui/CheckLst.h"
#include "tests/ui/BibleViewTesting.h"
#include "ui/ParallelSelect.h"

using namespace bibleviewtest;

namespace {

std::vector<std::string> Shown(TfrmParallelSelect& form) {
  std::vector<std::string> captions;
  for (int i = 0; i < form.lstParallel->Items()->Count(); ++i) captions.push_back(form.lstParallel->Items()->Strings(i));
  return captions;
}

} // namespace

TEST_F(TBibleViewTest, ParallelListFollowsTheSavedOrderAndChoice) {
  std::unique_ptr<TVolume> gamma = MakeModule(Folder->Path(), "gamma", false);
  const std::vector<TVolume*> modules = {Alpha, Beta, gamma.get()};
  struct TCase {
    const char* Order;
    const char* Visible;
    const char* OrderIds;
    const char* CheckedIds;
  };
  const TCase cases[] = {
      {"", "", "alpha,beta,gamma", ""},
      {"gamma,alpha,beta", "beta", "gamma,alpha,beta", "beta"},
      {"BETA,Alpha", "GAMMA,alpha", "beta,alpha,gamma", "alpha,gamma"}, // ids without regard to case; a newcomer last
      {"gone,beta", "gone,alpha", "beta,alpha,gamma", "alpha"},         // ids of modules no longer there drop out
      {"beta,beta,alpha", "", "beta,alpha,gamma", ""},
  };
  auto* form = new TfrmParallelSelect(Form);
  for (const TCase& c : cases) {
    form->FillParallelList(modules, c.Order, c.Visible);
    EXPECT_EQ(c.OrderIds, form->ParallelOrderIds()) << c.Order;
    EXPECT_EQ(c.CheckedIds, form->ParallelCheckedIds()) << c.Order << " / " << c.Visible;
    EXPECT_EQ(0, form->lstParallel->ItemIndex());
  }
  // Captions are the short titles, in list order.
  form->FillParallelList(modules, "gamma,alpha,beta", "alpha,beta");
  EXPECT_EQ((std::vector<std::string>{gamma->ShortTitle, Alpha->ShortTitle, Beta->ShortTitle}), Shown(*form));
  EXPECT_EQ((std::vector<TVolume*>{Alpha, Beta}), form->ParallelCheckedModules());
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(form);
  SaveTestArtifact(*picture, "ParallelSelect");
  delete form;
}

TEST_F(TBibleViewTest, ParallelSelectButtonsMoveAndCheck) {
  auto* form = new TfrmParallelSelect(Form);
  std::unique_ptr<TVolume> gamma = MakeModule(Folder->Path(), "gamma", false);
  form->FillParallelList({Alpha, Beta, gamma.get()}, "", "beta");
  form->cmdParSelUp->Click(); // the first stays
  EXPECT_EQ("alpha,beta,gamma", form->ParallelOrderIds());
  form->cmdParSelDown->Click();
  EXPECT_EQ("beta,alpha,gamma", form->ParallelOrderIds());
  EXPECT_EQ(1, form->lstParallel->ItemIndex());
  EXPECT_EQ("beta", form->ParallelCheckedIds()) << "the check moves with its module";
  form->cmdParSelDown->Click();
  form->cmdParSelDown->Click(); // the last stays
  EXPECT_EQ("beta,gamma,alpha", form->ParallelOrderIds());
  EXPECT_EQ(2, form->lstParallel->ItemIndex());
  form->cmdParSelUp->Click();
  EXPECT_EQ("beta,alpha,gamma", form->ParallelOrderIds());
  form->cmdParSelCheck->Click();
  EXPECT_EQ("beta,alpha,gamma", form->ParallelCheckedIds());
  form->cmdParSelUncheck->Click();
  EXPECT_EQ("", form->ParallelCheckedIds());
  delete form;
}

TEST_F(TBibleViewTest, ParallelSelectionIsAppliedWhenTheWindowCloses) {
  TfmBibleView* view = NewView();
  view->ShowModuleVerse(Gen1_20, Alpha);
  view->actParallelSelect->Execute();
  ASSERT_NE(nullptr, frmParallelSelect);
  EXPECT_TRUE(frmParallelSelect->Visible());
  // The saved texts were empty: both modules listed, none checked.
  EXPECT_EQ("alpha,beta", frmParallelSelect->ParallelOrderIds());
  frmParallelSelect->lstParallel->SetItemIndex(1);
  frmParallelSelect->cmdParSelUp->Click();
  frmParallelSelect->cmdParSelCheck->Click();
  frmParallelSelect->cmdParSelOK->Click();
  EXPECT_FALSE(frmParallelSelect->Visible());
  EXPECT_EQ(vtParallel, view->ViewType());
  EXPECT_EQ((std::vector<TVolume*>{Beta, Alpha}), view->ParallelShownList());
  EXPECT_EQ("beta,alpha", view->ParallelOrderIds());
  EXPECT_EQ("beta,alpha", view->ParallelVisibleIds());
  EXPECT_EQ(Gen1_20, view->VerseAbsolute());
  // The page's own link opens the window again, with the choice made.
  bool handled = false;
  view->HotSpotClick("cmd:parallelSelectBible", handled);
  EXPECT_TRUE(frmParallelSelect->Visible());
  EXPECT_EQ("beta,alpha", frmParallelSelect->ParallelCheckedIds());
  // Nothing checked: a parallel page without modules.
  frmParallelSelect->cmdParSelUncheck->Click();
  frmParallelSelect->ClosePopup();
  EXPECT_EQ(vtParallel, view->ViewType());
  EXPECT_TRUE(view->ParallelShownList().empty());
  EXPECT_EQ("", view->ParallelVisibleIds());
  // A freed view is no longer called.
  view->actParallelSelect->Execute();
  delete view;
  frmParallelSelect->ClosePopup();
  EXPECT_FALSE(frmParallelSelect->Visible());
}
