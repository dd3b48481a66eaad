// The Bible view's verse list: the list frame each view owns, the switch to
// and from its page (view type 3), adding verses to it and dropping verses
// on the view.
#include <algorithm>

#include "core/modules/Model.h"
#include "platform/gui/StdCtrls.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/bibleview/VerseDrag.h"
#include "ui/bibleview/VerseList.h"

void TfmBibleView::CreateVerseList() {
  if (FVerseList) return;
  FVerseList = new TfmVerseList(this);
  FVerseList->SetName("VerseList");
  FVerseList->SetVisible(false);
  FVerseList->SetAlign(alClient);
  FVerseList->SetModules(FModules);
  FVerseList->SetListFont(html->DefFontName(), html->DefFontSize());
  // Its windows are made when it first shows (SetViewType): most views never
  // show their list, and a start makes no windows it does not need.
  // The view's text size follows the list's zoom, so that both read alike.
  FVerseList->OnFontChange = [this](TObject*, double size) { html->SetDefFontSize(size); };
  FVerseList->OnShowVerse = [this](TObject*, int verse, TVolume* module) { ShowModuleVerse(verse, module); };
  FVerseList->OnActivate = [this](TObject*) { SetActive(true); };
  FVerseList->cmbVL->OnClick = [this](TObject*) { SetActive(true); };
  FVerseList->OnListChanged = [this](TObject* sender, int kind, const std::wstring& title, int id) {
    if (OnVerseListChanged) OnVerseListChanged(sender, kind, title, id);
  };
}

void TfmBibleView::ShowVerseList() {
  CreateVerseList();
  // A list that never showed a page shows the empty list's.
  if (FVerseList->PageLines().Count() == 0) FVerseList->LoadVerseListById(-1);
  // The module comes back when the view returns to a single-module page.
  if (FActiveVolume) FPreviousVolume = FActiveVolume;
  FActiveVolume = nullptr;
  FViewType = vtVerseList;
  SelectTab(nullptr, vtVerseList);
  SetViewType(vtVerseList);
}

void TfmBibleView::AddToVerseList(const std::vector<int>& verses, TVolume* module) {
  ShowVerseList();
  FVerseList->AddVerses(verses, module);
}

void TfmBibleView::htmlDragOver(TObject* source, bool& accept) { accept = DraggedVersesOf(source) != nullptr; }

void TfmBibleView::htmlDragDrop(TObject* source) {
  const TDraggedVerses* verses = DraggedVersesOf(source);
  if (!verses) return;
  ShowVerseList();
  FVerseList->DropVerses(*verses);
}
