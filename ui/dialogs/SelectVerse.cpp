/*
 * Lets the reader point at a verse in one of two trees and shows it as the module of the current
 * tab has it. Reset has to run first: it takes the module list that the tab numbers index,
 * rebuilds the trees and forgets the last choice. Tree events and tab changes all end in
 * setSelIndex, the one place where the chosen verse number is stored and OK is switched on or off.
 * FormShow works the other way round, turning a number set beforehand into an opened, highlighted
 * node.
 */
#include "ui/dialogs/SelectVerse.h"

#include "commandbars/CbCommon.h"
#include "controls/XcArrow.h"
#include "core/lang/LangManager.h"
#include "core/lang/LangTranslator.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/pages/HtmlPages.h"
#include "core/pages/PageText.h"
#include "core/settings/Globals.h"
#include "core/settings/Types.h"
#include "core/settings/Versification.h"
#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/TabControls.h"
#include "ui/navigation/BibleTree.h"
#include "ui/bibleview/VerseTooltip.h"

LEXARO_CLASS_IMPL(TFrmSelectVerse, TForm) {}

namespace {

TFrmSelectVerse* GSelectVerse = nullptr;
// Verses carry one running number through both testaments, from 1. FormShow compares with this to
// decide which tree holds a verse.
constexpr int FirstNewTestamentVerse = OldTestamentVerses + 1;

// Moves count siblings on from node: 0 gives node itself, and running past the last sibling gives
// null. A null node is accepted too, so callers need only test the result.
TTreeNode* Step(TTreeNode* node, int count) {
  for (int k = 0; node && k < count; ++k) node = node->GetNextSibling();
  return node;
}

// Asked for again with each preview and tip instead of being kept in the form.
bool Formatting() { return ConfigReadBool("bible.formatting", "general", true); }

} // namespace

TFrmSelectVerse* FrmSelectVerse() {
  if (!GSelectVerse) GSelectVerse = new TFrmSelectVerse(Application);
  return GSelectVerse;
}

TFrmSelectVerse::TFrmSelectVerse(TComponent* owner) : TForm(owner) {
  SetName("FrmSelectVerse");
  SetBorderStyle(bsDialog);
  SetPosition(poOwnerFormCenter);
  SetCaption("Select verse");
  HandleNeeded();
  SetClientWidth(572);
  SetClientHeight(375);
  // The default sources look up the managers and the main window at each call, so the form can be
  // built before these exist. Without a volume manager the list is empty and the dialog has no
  // tabs.
  Modules = [] { return VolumeManager ? VolumeManager->VisibleVolumes() : std::vector<TVolume*>{}; };
  // The main window's own default comes first. Without one, the first visible module stands in,
  // and with no visible module the answer is null.
  DefaultModule = []() -> TVolume* {
    if (auto* main = dynamic_cast<ISelectVerseHost*>(Application->MainForm()))
      if (main->DefaultVolume()) return main->DefaultVolume();
    return VolumeManager && VolumeManager->VisibleCount() > 0 ? VolumeManager->VisibleVolumes().front() : nullptr;
  };
  TreeImages = []() -> TCustomImageList* {
    auto* main = dynamic_cast<ISelectVerseHost*>(Application->MainForm());
    return main ? main->TreeImages() : nullptr;
  };
  auto place = [this](TControl* c, const char* name, TWinControl* parent, int left, int top, int width, int height) {
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
  };
  tab = new TTabControl(this);
  place(tab, "tab", this, 8, 8, 556, 26);
  tab->SetStyle(tsButtons);
  tab->SetHotTrack(true);
  tab->SetRaggedRight(true);
  tab->OnChange = [this](TObject* s) { tabChange(s); };
  lblOT = new TLabel(this);
  place(lblOT, "lblOT", this, 8, 40, 200, 14);
  lblOT->SetCaption("Old Testament");
  lblOT->Font()->SetStyle(fsBold);
  lblOT->Font()->SetColor(clGreen);
  lblNT = new TLabel(this);
  place(lblNT, "lblNT", this, 220, 40, 200, 14);
  lblNT->SetCaption("New Testament");
  lblNT->Font()->SetStyle(fsBold);
  lblNT->Font()->SetColor(clMaroon);
  Shape1 = new TShape(this);
  place(Shape1, "Shape1", this, 7, 56, 202, 202);
  Shape1->Pen()->SetColor(clGreen);
  Shape2 = new TShape(this);
  place(Shape2, "Shape2", this, 219, 56, 202, 202);
  Shape2->Pen()->SetColor(clMaroon);
  // Each pointer is assigned before the comparisons with treeOt below, which decide name and
  // position. Both trees share the same handlers.
  for (TBibleTree** t : {&treeOt, &treeNt}) {
    *t = new TBibleTree(this);
    TBibleTree* tree = *t;
    place(tree, tree == treeOt ? "treeOt" : "treeNt", this, tree == treeOt ? 8 : 220, 57, 200, 200);
    tree->SetAutoExpand(true);
    // A node names a book, chapter or verse to choose; its caption is no text to edit.
    tree->SetReadOnly(true);
    tree->SetHideSelection(false);
    tree->SetHotTrack(true);
    tree->SetIndent(19);
    tree->AutoDrag = false;
    tree->SetShowGreekAbbrevForChapters(false);
    tree->OnShowVerse = [this](TObject* s, int16_t v) { treeShowVerse(s, v); };
    tree->OnShowChapter = [this](TObject* s, int16_t c) { treeShowChapter(s, c); };
    tree->OnShowBook = [this](TObject* s, int16_t b) { treeShowBook(s, b); };
    tree->OnEnter = [this](TObject* s) { treeNtEnter(s); };
    tree->OnChange = [this](TObject* s, TTreeNode* node) { treeChange(s, node); };
    tree->OnMouseMove = [this, tree](TObject*, TShiftState, int x, int y) { treeMouseMove(tree, x, y); };
  }
  chkDefault = new TCheckBox(this);
  place(chkDefault, "chkDefault", this, 436, 60, 128, 17);
  chkDefault->SetCaption("Default");
  // Ticked before OnClick is attached, so chkDefaultClick does not run while the form is still
  // being built.
  chkDefault->SetChecked(true);
  chkDefault->OnClick = [this](TObject* s) { chkDefaultClick(s); };
  // Down from the trees' top edge and right into the Default box.
  XcArrow5 = new TXcArrow(this);
  place(XcArrow5, "XcArrow5", this, 418, 44, 19, 32);
  XcArrow5->Pen()->SetColor(clAppWorkSpace);
  XcArrow5->Brush()->SetColor(clScrollBar);
  lblDescr = new TLabel(this);
  place(lblDescr, "lblDescr", this, 436, 108, 128, 110);
  lblDescr->SetWordWrap(true);
  lblDescr->Font()->SetColor(clGray);
  lblDescr->SetCaption("Select 'Default' if you want the verse reference to be taken from you default Bible");
  pnlPreview = new TPanel(this);
  place(pnlPreview, "pnlPreview", this, 8, 266, 556, 66);
  pnlPreview->SetBevelOuter(bvLowered);
  pnlPreview->SetCaption("");
  html = new THtmlView(this);
  place(html, "html", pnlPreview, 1, 1, 554, 64);
  html->SetAlign(alClient);
  html->SetBorderStyle(htNone);
  html->SetDefBackground(clWhite);
  html->SetDefFontColor(clBlack);
  html->SetHistoryMaxCount(0);
  html->SetDefFontName("Tahoma");
  html->SetDefFontSize(10);
  html->SetDefPreFontName("Courier New");
  // Every image a page asks for is answered with no stream, so previews are text only.
  html->SetOnImageRequest([](TObject*, const std::string&, TMemoryStream*& stream) { stream = nullptr; });
  cmdOK = new TButton(this);
  place(cmdOK, "cmdOK", this, 404, 342, 78, 25);
  cmdOK->SetCaption("&OK");
  cmdOK->SetDefault(true);
  cmdOK->SetEnabled(false);
  cmdOK->SetModalResult(mrOk);
  cmdOK->OnClick = [this](TObject* s) { cmdOKClick(s); };
  cmdCancel = new TButton(this);
  place(cmdCancel, "cmdCancel", this, 486, 342, 78, 25);
  cmdCancel->SetCaption("Cancel");
  cmdCancel->SetCancel(true);
  cmdCancel->SetModalResult(mrCancel);
  cmdCancel->OnClick = [this](TObject* s) { cmdCancelClick(s); };
  polTr = new TbsLangTranslator(this);
  polTr->SetName("polTr");
  OnShow = [this](TObject* s) { FormShow(s); };
  // Has to come last: it uses the translator and the preview made above.
  FormCreate(this);
}

TFrmSelectVerse::~TFrmSelectVerse() {
  // The comparison keeps a second instance, made directly, from clearing the shared pointer. Once
  // the shared form is gone, the next FrmSelectVerse call makes a new one.
  if (GSelectVerse == this) GSelectVerse = nullptr;
}

void TFrmSelectVerse::FormCreate(TObject*) {
  if (LangManager) {
    polTr->SetManager(LangManager);
    polTr->Translate();
  }
  // The same keys as the verse tip.
  html->SetDefFontName(ConfigReadFontName("tip.font.name", "general", html->DefFontName()));
  // The copy's default is replaced by the size the constructor gave the preview, 10, so that is
  // the fallback here when no size is stored.
  TIntSetting tipSize = Settings::TipFontSize;
  tipSize.Default = static_cast<int>(html->DefFontSize());
  html->SetDefFontSize(ConfigReadSetting(tipSize));
}

// Null when no tab is selected, as with an empty module list, where Reset sets the index to -1.
// Callers must test for it.
TVolume* TFrmSelectVerse::TabModule() const {
  const int i = tab->TabIndex();
  return i >= 0 && i < static_cast<int>(FModules.size()) ? FModules[static_cast<size_t>(i)] : nullptr;
}

void TFrmSelectVerse::Reset() {
  html->Clear();
  cmdOK->SetEnabled(false);
  tab->Tabs()->Clear();
  TCustomImageList* images = TreeImages ? TreeImages() : nullptr;
  for (TBibleTree* tree : {treeOt, treeNt}) {
    tree->SetImages(images);
    // Built anew, closed and scrolled to the top: the rows an earlier choice
    // opened do not stay (the tree's remembered kind is the module's, not
    // what it shows, so only a forced build is sure to happen).
    tree->Rebuild(tree == treeOt ? 0 : 1, true);
    // Nothing is chosen: no node of an earlier choice stays highlighted.
    tree->SetSelected(nullptr);
    tree->ShowPopupsOnRightClick = false;
    tree->SetRightClickSelect(false);
  }
  // FModules and the tabs are filled in the same order, so a tab's index is also the module's
  // index. Change one and the other must follow.
  FModules = Modules ? Modules() : std::vector<TVolume*>{};
  TVolume* def = DefaultModule ? DefaultModule() : nullptr;
  FDefaultTab = 0;
  for (size_t i = 0; i < FModules.size(); ++i) {
    // The system's tabs take "&" for an accelerator, as command bars do.
    tab->Tabs()->AddW(EscapeAmpersands(FModules[i]->ShortTitleW()));
    if (FModules[i] == def) FDefaultTab = static_cast<int>(i);
  }
  // Cleared before tabChange, which hands this number to setSelIndex and would otherwise bring the
  // earlier verse back into the preview.
  FSelectedVerse = -1;
  tab->SetTabIndex(FModules.empty() ? -1 : FDefaultTab);
  // Called directly, so that trees, preview, OK and the Default box are set whether or not
  // SetTabIndex raises OnChange.
  tabChange(this);
  treeOt->Invalidate();
  treeNt->Invalidate();
  Invalidate();
}

// Call after Reset, which fills the list searched here. A null or unlisted module falls back to
// the first tab.
void TFrmSelectVerse::SelectModule(TVolume* module) {
  int index = 0;
  for (size_t i = 0; i < FModules.size(); ++i)
    if (FModules[i] == module) index = static_cast<int>(i);
  tab->SetTabIndex(FModules.empty() ? -1 : index);
  tabChange(this);
  // Comes after tabChange because it may overrule it. With the default module on tab 0,
  // SelectModule(nullptr) also lands on tab 0, where tabChange ticks the box; this line unticks it
  // again.
  SetDefaultChecked(module && DefaultModule && module == DefaultModule());
}

void TFrmSelectVerse::tabChange(TObject*) {
  TVolume* module = TabModule();
  // Without a module both trees stay usable, as for a whole Bible.
  const int kind = module ? static_cast<int>(module->Kind()) : mkWholeBible;
  treeOt->SetEnabled(kind != mkNewTestament);
  treeNt->SetEnabled(kind != mkOldTestament);
  treeOt->SetTestament(kind, false);
  treeNt->SetTestament(kind, false);
  // The same verse is set again so that preview and OK are worked out for the new tab's module.
  setSelIndex(FSelectedVerse);
  // This can run chkDefaultClick, which returns at once: either the box is now off, or the tab is
  // already the default one. That is what keeps the two handlers from calling each other
  // endlessly.
  SetDefaultChecked(tab->TabIndex() == FDefaultTab);
}

void TFrmSelectVerse::ShowPreview(const std::string& page) {
  html->Clear();
  html->LoadFromString(page);
}

// Has three outcomes. A verse the module holds is previewed and enables OK. A verse it lacks
// blanks the preview and disables OK, but stays stored, so a tab whose module has it shows it
// again. With -1 OK goes off and the preview is left alone, because treeShowBook and
// treeShowChapter have just written a name there. Numbers must fit in 16 bits.
void TFrmSelectVerse::setSelIndex(int verse) {
  FSelectedVerse = static_cast<int16_t>(verse);
  TVolume* module = TabModule();
  const bool in = module && module->HasVerse(verse);
  cmdOK->SetEnabled(verse >= 0 && in);
  if (in) {
    TVsRef ref;
    ref.Verse = static_cast<int16_t>(verse);
    html->SetCharSet(module->Charset);
    ShowPreview(HtmlPages::BuildSearchHitHtml(ref, *module, Formatting()));
  } else if (verse >= 0) {
    html->Clear();
  }
}

// While the box is ticked the default module is asked for at the moment of the call, not taken
// from the tabs. Otherwise it is the tab's module, which may be null.
TVolume* TFrmSelectVerse::SelectedModule() const {
  if (DefaultChecked() && DefaultModule) return DefaultModule();
  return TabModule();
}

bool TFrmSelectVerse::DefaultChecked() const { return chkDefault->Checked(); }

void TFrmSelectVerse::SetDefaultChecked(bool state) {
  // Checking runs the box's click, as the user's would.
  chkDefault->SetChecked(state);
}

void TFrmSelectVerse::chkDefaultClick(TObject*) {
  // Only ticking the box moves the tab. Unticking leaves it, so the default module can also be
  // chosen as a fixed module.
  if (!chkDefault->Checked() || tab->TabIndex() == FDefaultTab || FModules.empty()) return;
  tab->SetTabIndex(FDefaultTab);
  tabChange(this);
}

void TFrmSelectVerse::treeShowVerse(TObject*, int16_t verse) { setSelIndex(verse); }

void TFrmSelectVerse::treeShowBook(TObject*, int16_t book) {
  // Books are numbered from 1, and the range is checked before the table is read.
  if (book >= 1 && book <= BibleBooks) ShowPreview(HtmlEscape(Books[book].DisplayName));
  setSelIndex(-1);
}

// The chapter number runs through the whole Bible, so the book's first chapter is subtracted for
// display. If a book starts at chapter 51, chapter 53 is shown as 53 - 51 + 1 = 3.
void TFrmSelectVerse::treeShowChapter(TObject*, int16_t chapter) {
  const int book = GlobalUtils::ChapterToBook(chapter);
  if (book >= 1)
    ShowPreview(HtmlEscape(Books[book].DisplayName) + " " +
                std::to_string(chapter - GlobalUtils::ChapterIndex(book, 1) + 1));
  setSelIndex(-1);
}

void TFrmSelectVerse::treeChange(TObject* sender, TTreeNode* node) {
  // The node the tree highlights is the one chosen, however it got there
  // (the arrows as well as the mouse): the preview and OK follow it, and
  // Enter, the default button's, takes the verse the reader sees.
  if (auto* tree = dynamic_cast<TBibleTree*>(sender)) tree->PickNode(node);
}

void TFrmSelectVerse::treeMouseMove(TBibleTree* tree, int x, int y) {
  TToolTipForm* tip = ToolTipForm();
  if (!tip) return;
  TTreeNode* node = tree->GetNodeAt(x, y);
  TVolume* module = TabModule();
  // Level 2 is a verse, below book (0) and chapter (1). The hit test leaves out the empty space
  // beside a caption.
  if (node && module && node->Level() == 2 && (tree->GetHitTestInfoAt(x, y) & (htOnItem | htOnLabel))) {
    TTreeNode* chapter = node->Parent();
    TTreeNode* book = chapter ? chapter->Parent() : nullptr;
    // Node indexes start at 0, chapters and verses at 1. The third node under a book's second
    // chapter therefore asks for chapter 2, verse 3.
    const int verse = book ? GlobalUtils::VerseIndex(TBibleTree::NodeBook(book), chapter->Index() + 1, node->Index() + 1)
                           : -1;
    if (verse > 0) {
      TVsRef ref;
      ref.Verse = static_cast<int16_t>(verse);
      tip->ShowTip(HtmlPages::BuildSearchHitHtml(ref, *module, Formatting()), tree, module->Charset);
      return;
    }
  }
  // Reached for every spot that is not a verse, so the text of the verse just left does not stay
  // up.
  tip->ShowTip("", tree, 0);
}

void TFrmSelectVerse::FormShow(TObject*) {
  treeOt->Rebuild(0, false);
  treeNt->Rebuild(1, false);
  const int v = FSelectedVerse;
  if (v <= 0 || v > BibleVerses) {
    // Nothing was chosen. The tree given the keys as the dialog came up may
    // have chosen its first shown row by itself (Wine) before it was built
    // again above: the preview named a node no longer highlighted.
    html->Clear();
    cmdOK->SetEnabled(false);
    return;
  }
  const int c = GlobalUtils::VerseToChapter(v);
  const int b = GlobalUtils::ChapterToBook(c);
  // The verse's place in its chapter: if the chapter starts at 1534, verse 1536 gives 3, and Step
  // then goes 2 nodes on. A place beyond the chapter's count becomes 0, which picks the first
  // verse node.
  int n = v - GlobalUtils::ChapterFirstVerse(c) + 1;
  if (n > VerseCounts[c]) n = 0;
  TBibleTree* tree = v < FirstNewTestamentVerse ? treeOt : treeNt;
  // The second tree begins with the first New Testament book, so the earlier books are taken off.
  // With 39 of them, book 41 gives 41 - 39 - 1 = 1, the second node.
  TTreeNode* bookNode = Step(tree->Items()->GetFirstNode(), tree == treeOt ? b - 1 : b - OldTestamentBooks - 1);
  if (!bookNode) return;
  bookNode->Expand(false);
  TTreeNode* chapterNode = Step(bookNode->GetFirstChild(), c - GlobalUtils::ChapterIndex(b, 1));
  if (!chapterNode) return;
  chapterNode->Expand(false);
  TTreeNode* verseNode = Step(chapterNode->GetFirstChild(), n <= 1 ? 0 : n - 1);
  if (!verseNode) return;
  verseNode->SetSelected(true);
  // The verse is scrolled to last, so it is the one sure to be in view when the book's node and
  // the verse do not both fit.
  bookNode->MakeVisible();
  verseNode->MakeVisible();
  // A tree the module does not hold stays disabled and cannot take the focus.
  if (tree->Enabled() && tree->CanFocus()) tree->SetFocus();
}

// Attached to both trees. Entering a tree flips its selected node between open and closed; with
// nothing selected nothing happens.
void TFrmSelectVerse::treeNtEnter(TObject* sender) {
  auto* tree = dynamic_cast<TBibleTree*>(sender);
  if (!tree) return;
  if (TTreeNode* node = tree->Selected()) node->SetExpanded(!node->Expanded());
}

void TFrmSelectVerse::cmdOKClick(TObject*) { SetModalResult(mrOk); }
void TFrmSelectVerse::cmdCancelClick(TObject*) { SetModalResult(mrCancel); }
