// The parallel module selection window: the list it makes of the saved
// order and choice, its buttons, and the view applying what it returns.
#include "platform/gui/CheckLst.h"
#include "platform/gui/Win.h"
#include "core/modules/ModuleIndex.h"
#include "tests/ScriptSamples.h"
#include "tests/core/modules/ModuleGenerator.h"
#include "tests/ui/BibleViewTesting.h"
#include "themes/CbxItems.h"
#include "ui/bibleview/ParallelSelect.h"

using namespace bibleviewtest;

namespace {

std::vector<std::string> ShownModules(TfrmParallelSelect& form) {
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
  EXPECT_EQ((std::vector<std::string>{gamma->ShortTitle, Alpha->ShortTitle, Beta->ShortTitle}), ShownModules(*form));
  EXPECT_EQ((std::vector<TVolume*>{Alpha, Beta}), form->ParallelCheckedModules());
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(form);
  SaveTestArtifact(*picture, "ParallelSelect");
  delete form;
}

// A Unicode module titled in Greek or Hebrew shows its title whole in the
// list, whatever the system code page lacks.
TEST_F(TBibleViewTest, ParallelListShowsATitleOfAnyScriptWhole) {
  const std::wstring titles[] = {L"\u1F21 \u039A\u03B1\u03B9\u03BD\u1F74 \u0394\u03B9\u03B1\u03B8\u03AE\u03BA\u03B7",
                                 scriptsamples::Words(scriptsamples::Genesis1v1)[0]};
  std::vector<std::unique_ptr<TVolume>> owned;
  std::vector<TVolume*> modules = {Alpha};
  for (const std::wstring& title : titles) {
    testmodules::TModuleLayout layout;
    layout.Kind = mkNewTestament;
    layout.Encoding = testmodules::enUtf8;
    layout.Info = {L"short.title=" + title};
    const std::string path = testmodules::WriteModule(Folder->File("script" + std::to_string(owned.size()) + ".nt"), layout);
    TIndexHeader header;
    BuildModuleIndex(path, header);
    owned.push_back(std::make_unique<TVolume>(path, mkNewTestament));
    modules.push_back(owned.back().get());
  }
  auto* form = new TfrmParallelSelect(Form);
  form->FillParallelList(modules, "", "");
  HWND list = form->lstParallel->Handle();
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
  for (int i = 0; i < 3; ++i) {
    const std::wstring expected = i == 0 ? std::wstring(L"Alpha") : titles[i - 1];
    wchar_t buffer[128] = {};
    ASSERT_LT(SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0), 128);
    SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(buffer));
    EXPECT_EQ(std::wstring(buffer), expected) << i;
  }
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(form);
  SaveTestArtifact(*picture, "ParallelSelectGreekHebrew");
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

TEST_F(TBibleViewTest, ParallelSelectionIsAPopUpAtTheMouseThatClosesWhenLeft) {
  View->ShowModuleVerse(Gen1_20, Alpha);
  SetCursorPos(120, 90);
  POINT cursor{};
  GetCursorPos(&cursor);
  View->actParallelSelect->Execute();
  TPopupForm* popup = frmParallelSelect;
  ASSERT_TRUE(popup->Visible());
  EXPECT_EQ(GetParentForm(View), popup->OwnerForm());
  // At the mouse (moved in only when it would not fit), borderless, never in the task bar.
  RECT r{};
  GetWindowRect(popup->Handle(), &r);
  const TPoint at = TPopupForm::PlaceAtCursor(TPoint{cursor.x, cursor.y}, r.right - r.left, r.bottom - r.top,
                                              Screen->MonitorFromPoint(TPoint{cursor.x, cursor.y}).WorkareaRect);
  EXPECT_EQ(at.X, r.left);
  EXPECT_EQ(at.Y, r.top);
  EXPECT_EQ(static_cast<LONG>(WS_POPUP), GetWindowLongW(popup->Handle(), GWL_STYLE) & (WS_POPUP | WS_CAPTION));
  EXPECT_TRUE(GetWindowLongW(popup->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  // It has the keyboard, so that leaving it can close it.
  EXPECT_EQ(popup->Handle(), GetActiveWindow());
  frmParallelSelect->cmdParSelCheck->Click();
  // Another window becomes active: the window closes and the choice is applied.
  auto* other = new TForm(Form);
  other->SetBounds(400, 300, 100, 80);
  other->Show();
  SetActiveWindow(other->Handle());
  ASSERT_TRUE(PumpUntil([&] { return !popup->Visible(); }));
  EXPECT_EQ(vtParallel, View->ViewType());
  EXPECT_EQ((std::vector<TVolume*>{Alpha, Beta}), View->ParallelShownList());
  EXPECT_EQ("alpha,beta", View->ParallelVisibleIds());
  delete other;
}
