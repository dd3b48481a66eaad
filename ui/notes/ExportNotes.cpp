/*
 * Runs the dialog that writes verse notes, foot notes or subject notes to a file. The constructor
 * builds the controls, wires their events and sets replaceable callbacks for choosing a file,
 * choosing a verse and showing a message. The option handlers keep counts, enabled states and the
 * export button in step with the choices. cmdExportClick checks the range, asks for a file name
 * and lets one of two methods gather the options for RunExport, which makes the lines, writes them
 * and reports. The instance is kept between openings, so FormShow renews what depends on the
 * stored notes.
 */
#include "ui/notes/ExportNotes.h"

#include "controls/XcArrow.h"
#include "core/lang/LangManager.h"
#include "core/lang/LangTranslator.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/MsgBox.h"
#include "platform/gui/PageControls.h"
#include "platform/gui/ProgressBar.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "ui/notes/NotesExport.h"
#include "ui/dialogs/SelectVerse.h"

LEXARO_CLASS_IMPL(TfrmExportNotes, TForm) {}

namespace {

// The one kept instance: set by CreateExportNotesDialog, cleared by the destructor, null before
// and after.
TfrmExportNotes* GExportNotes = nullptr;

// The control is owned by owner, so callers keep plain pointers; left and top count within parent,
// which is not always the owner.
template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
  auto* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

// A panel without bevel or caption, so that only its children show. Each set of options sits in a
// panel of its own, which keeps a choice in one set from undoing the choice in another.
TPanel* Group(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
  auto* p = Make<TPanel>(owner, parent, name, left, top, width, height);
  p->SetBevelOuter(bvNone);
  p->SetCaption("");
  return p;
}

TRadioButton* Option(TComponent* owner, TWinControl* parent, const char* name, const char* caption, int left, int top,
                     int width) {
  auto* r = Make<TRadioButton>(owner, parent, name, left, top, width, 17);
  r->SetCaption(caption);
  return r;
}

TCheckBox* Check(TComponent* owner, TWinControl* parent, const char* name, const char* caption, int left, int top,
                 int width) {
  auto* c = Make<TCheckBox>(owner, parent, name, left, top, width, 17);
  c->SetCaption(caption);
  return c;
}

TXcArrow* Arrow(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
  auto* a = Make<TXcArrow>(owner, parent, name, left, top, width, height);
  a->SetShape(atDownRight);
  a->Pen()->SetColor(clAppWorkSpace);
  a->Brush()->SetColor(clScrollBar);
  return a;
}

// A count stands on the line of the option whose notes it counts, at the
// left edge given (an option's row is a radio button's height).
void PlaceCount(TLabel* count, const TControl* option, int left) {
  // Centred by half the difference in height: for an option at 20 that is 17 high and a label 14
  // high, the label's top is 20 + 3 / 2 = 21 in whole numbers. Both must share a parent, as the
  // option's Top is used unchanged.
  count->SetBounds(left, option->Top() + (option->Height() - count->Height()) / 2, count->Width(), count->Height());
}

} // namespace

// Null until CreateExportNotesDialog has run, so callers must test it.
TfrmExportNotes* ExportNotesDialog() { return GExportNotes; }

// Later calls return the same form with the choices made earlier; Application owns it.
TfrmExportNotes* CreateExportNotesDialog() {
  if (!GExportNotes) GExportNotes = new TfrmExportNotes(Application);
  return GExportNotes;
}

// The order matters: controls first, then handlers and callbacks, then the translation in
// FormCreate, and last the initial checked and enabled states.
TfrmExportNotes::TfrmExportNotes(TComponent* owner) : TForm(owner) {
  SetName("frmExportNotes");
  SetBorderStyle(bsDialog);
  SetPosition(poOwnerFormCenter);
  SetCaption("Export notes");
  // The client size counts once the window knows its frame.
  HandleNeeded();
  SetClientWidth(470);
  SetClientHeight(400);

  pages = Make<TPageControl>(this, this, "pages", 8, 8, 454, 340);
  tabNotes = new TTabSheet(this);
  tabNotes->SetName("tabNotes");
  tabNotes->SetPageControl(pages);
  tabNotes->SetCaption("Verse notes");
  tabSubjects = new TTabSheet(this);
  tabSubjects->SetName("tabSubjects");
  tabSubjects->SetPageControl(pages);
  tabSubjects->SetCaption("Subject notes");

  // Which notes.
  pnlKind = Group(this, tabNotes, "pnlKind", 8, 8, 430, 40);
  optSimpleNotes = Option(this, pnlKind, "optSimpleNotes", "Verses'", 0, 0, 150);
  optFootNotes = Option(this, pnlKind, "optFootNotes", "Foot notes", 0, 20, 150);
  lblNoteCount = Make<TLabel>(this, pnlKind, "lblNoteCount", 160, 10, 250, 14);
  lblNoteCount->SetCaption("");
  // Over which verses.
  pnlRange = Group(this, tabNotes, "pnlRange", 8, 56, 430, 96);
  optNotesAll = Option(this, pnlRange, "optNotesAll", "All", 0, 0, 140);
  optNotesOT = Option(this, pnlRange, "optNotesOT", "Old Testament", 0, 20, 140);
  optNotesNT = Option(this, pnlRange, "optNotesNT", "New Testament", 0, 40, 140);
  optNotesCustom = Option(this, pnlRange, "optNotesCustom", "Custom range", 0, 60, 140);
  cmdNotesFrom = Make<TButton>(this, pnlRange, "cmdNotesFrom", 150, 58, 50, 21);
  cmdNotesFrom->SetCaption("From...");
  lblNotesFrom = Make<TLabel>(this, pnlRange, "lblNotesFrom", 205, 62, 90, 14);
  cmdNotesTo = Make<TButton>(this, pnlRange, "cmdNotesTo", 300, 58, 40, 21);
  cmdNotesTo->SetCaption("To...");
  lblNotesTo = Make<TLabel>(this, pnlRange, "lblNotesTo", 345, 62, 85, 14);
  lblNoteCount2 = Make<TLabel>(this, pnlRange, "lblNoteCount2", 150, 20, 270, 14);
  for (TLabel* l : {lblNotesFrom, lblNotesTo, lblNoteCount2}) l->SetCaption("");
  // In which form.
  pnlFormat = Group(this, tabNotes, "pnlFormat", 8, 160, 430, 150);
  optVpl = Option(this, pnlFormat, "optVpl", "One file, one line per verse", 0, 0, 300);
  arrVpl = Arrow(this, pnlFormat, "arrVpl", 0, 12, 26, 47);
  chkVplEmptyLines = Check(this, pnlFormat, "chkVplEmptyLines", "Empty lines for verses without notes", 24, 22, 300);
  chkVplRef = Check(this, pnlFormat, "chkVplRef", "Prefix:", 24, 44, 80);
  edtPrefix = Make<TEdit>(this, pnlFormat, "edtPrefix", 110, 42, 150, 21);
  edtPrefix->SetText("%r: ");
  optAsIs = Option(this, pnlFormat, "optAsIs", "Multiple lines per verse notes (as is)", 0, 74, 300);
  arrAsIs = Arrow(this, pnlFormat, "arrAsIs", 0, 86, 26, 26);
  chkAsIsRef = Check(this, pnlFormat, "chkAsIsRef", "Title: ", 24, 98, 80);
  edtTitle = Make<TEdit>(this, pnlFormat, "edtTitle", 110, 96, 220, 21);
  edtTitle->SetText("%nNotes on verse: [%r]");

  // Subjects.
  pnlSubjKind = Group(this, tabSubjects, "pnlSubjKind", 8, 8, 430, 62);
  optSubjects = Option(this, pnlSubjKind, "optSubjects", "Subjects", 0, 0, 150);
  optChapters = Option(this, pnlSubjKind, "optChapters", "Chapter notes", 0, 20, 150);
  optBooks = Option(this, pnlSubjKind, "optBooks", "Book notes", 0, 40, 150);
  lblCBCount = Make<TLabel>(this, pnlSubjKind, "lblCBCount", 160, 20, 250, 14);
  lblCBCount->SetCaption("");
  pnlSubjRange = Group(this, tabSubjects, "pnlSubjRange", 8, 80, 430, 120);
  optSubjAll = Option(this, pnlSubjRange, "optSubjAll", "All", 0, 0, 150);
  chkSubjTitle = Check(this, pnlSubjRange, "chkSubjTitle", "Title: ", 24, 22, 80);
  txtSubjTitle = Make<TEdit>(this, pnlSubjRange, "txtSubjTitle", 110, 20, 200, 21);
  txtSubjTitle->SetText("%n[ %t ]");
  optSubjOne = Option(this, pnlSubjRange, "optSubjOne", "One:", 0, 54, 150);
  arrSubjOne = Arrow(this, pnlSubjRange, "arrSubjOne", 0, 66, 26, 26);
  cmbSubj = Make<TComboBox>(this, pnlSubjRange, "cmbSubj", 24, 78, 300, 21);
  cmbSubj->SetStyle(csDropDownList);

  // Hidden before it has a parent: a window hidden afterwards while the form
  // is not showing stays visible.
  prg = new TProgressBar(this);
  prg->SetName("prg");
  prg->SetVisible(false);
  prg->SetParent(this);
  prg->SetBounds(8, 360, 200, 16);
  cmdExport = Make<TButton>(this, this, "cmdExport", 300, 356, 80, 25);
  cmdExport->SetCaption("Export...");
  // Stays off until UpdateExportButton finds a complete set of choices.
  cmdExport->SetEnabled(false);
  cmdCancel = Make<TButton>(this, this, "cmdCancel", 386, 356, 76, 25);
  cmdCancel->SetCaption("Cancel");
  cmdCancel->SetCancel(true);
  cmdCancel->SetModalResult(mrCancel);
  saveDialog = new TSaveDialog(this);
  saveDialog->SetName("saveDialog");
  saveDialog->SetDefaultExt("txt");
  // The order of the filters counts: cmdExportClick takes index 1 as plain text and any other
  // index as a web page.
  saveDialog->SetFilter("Plain text (*.txt)|*.txt|Web page (*.htm)|*.htm");
  // Added to the options already set, so the defaults of the dialog stay in force.
  saveDialog->SetOptions(saveDialog->Options() | ofOverwritePrompt | ofPathMustExist);
  polTr = new TbsLangTranslator(this);
  polTr->SetName("polTr");

  optSimpleNotes->OnClick = [this](TObject* s) { optSimpleNotesClick(s); };
  optFootNotes->OnClick = [this](TObject* s) { optFootNotesClick(s); };
  // The four range options share one handler, which reads their checked states itself instead of
  // looking at the sender.
  for (TRadioButton* r : {optNotesAll, optNotesOT, optNotesNT, optNotesCustom})
    r->OnClick = [this](TObject* s) { optNotesCustomClick(s); };
  cmdNotesFrom->OnClick = [this](TObject* s) { cmdNotesFromClick(s); };
  cmdNotesTo->OnClick = [this](TObject* s) { cmdNotesToClick(s); };
  optVpl->OnClick = [this](TObject* s) { optVplClick(s); };
  optAsIs->OnClick = [this](TObject* s) { optAsIsClick(s); };
  chkVplRef->OnClick = [this](TObject* s) { chkVplRefClick(s); };
  chkAsIsRef->OnClick = [this](TObject* s) { chkAsIsRefClick(s); };
  optSubjects->OnClick = [this](TObject* s) { optSubjectsClick(s); };
  optChapters->OnClick = [this](TObject* s) { optChaptersClick(s); };
  optBooks->OnClick = [this](TObject* s) { optBooksClick(s); };
  optSubjAll->OnClick = [this](TObject* s) { optSubjAllClick(s); };
  optSubjOne->OnClick = [this](TObject* s) { optSubjOneClick(s); };
  chkSubjTitle->OnClick = [this](TObject* s) { chkSubjTitleClick(s); };
  cmbSubj->OnChange = [this](TObject* s) { cmbSubjChange(s); };
  pages->OnChange = [this](TObject* s) { pagesChange(s); };
  cmdExport->OnClick = [this](TObject* s) { cmdExportClick(s); };
  cmdCancel->OnClick = [this](TObject* s) { cmdCancelClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };

  // A cancelled dialog returns false and leaves fileName and filterIndex as the caller set them.
  ChooseFile = [this](const std::wstring& proposed, std::wstring& fileName, int& filterIndex) {
    saveDialog->SetFileNameW(proposed);
    if (!saveDialog->Execute()) return false;
    fileName = saveDialog->FileNameW();
    filterIndex = saveDialog->FilterIndex();
    return true;
  };
  // The ends of a custom range come from the verse selection dialog, on the
  // default module.
  ChooseVerse = [](int& verse) {
    TFrmSelectVerse* dialog = FrmSelectVerse();
    dialog->Reset();
    if (dialog->DefaultModule) dialog->SelectModule(dialog->DefaultModule());
    // Below 1 means that no verse was chosen yet, so nothing is preselected.
    if (verse > 0) dialog->setSelIndex(verse);
    // Cancelling, or closing without a verse, leaves the caller's verse unchanged.
    if (dialog->ShowModal() != mrOk || dialog->SelectedVerse() < 1) return false;
    verse = dialog->SelectedVerse();
    return true;
  };
  ShowMessage = [](const std::wstring& text, bool error) {
    Application->MessageBoxW(text, AnsiToWide(LangMessage("rc_app_message_title")),
                             MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
  };
  // Runs after every caption is set; a later SetCaption would put the English text back over the
  // translated one.
  FormCreate(this);
  // A note or subject exported without its verse or title cannot be told
  // from the others: the reference and the title go with them unless the
  // user unchecks them.
  for (TCheckBox* c : {chkVplRef, chkAsIsRef, chkSubjTitle}) c->SetChecked(true);
  // Nothing is chosen at first: the dependent controls wait for their option.
  for (TWinControl* c : std::initializer_list<TWinControl*>{cmdNotesFrom, cmdNotesTo, chkVplEmptyLines, chkVplRef,
                                                             edtPrefix, chkAsIsRef, edtTitle, cmbSubj, chkSubjTitle,
                                                             txtSubjTitle})
    c->SetEnabled(false);
}

// Without this the accessor would hand out a freed form and CreateExportNotesDialog would never
// make a new one. The comparison keeps the pointer when some other instance is destroyed.
TfrmExportNotes::~TfrmExportNotes() {
  if (GExportNotes == this) GExportNotes = nullptr;
}

// Without a language manager the English captions from the constructor remain.
void TfrmExportNotes::FormCreate(TObject*) {
  if (LangManager) {
    polTr->SetManager(LangManager);
    polTr->Translate();
  }
}

void TfrmExportNotes::FormShow(TObject*) {
  // The subject list is filled again below, so a single subject picked last time no longer stands;
  // the user has to choose "One" and an entry again.
  optSubjOne->SetChecked(false);
  cmbSubj->SetEnabled(false);
  // The dialog is kept between openings, its choices too: the totals and
  // lists it shows are taken again, so that notes written since count.
  FVerseNoteCount = -1;
  // -1 means "not counted yet"; 0 could not serve, since it is a valid total.
  FFootnoteCount = -1;
  if (optSimpleNotes->Checked()) optSimpleNotesClick(this);
  else if (optFootNotes->Checked()) optFootNotesClick(this);
  // The handlers are called directly to repeat their whole work for the option still chosen. Both
  // pages are renewed, whichever is in front, because switching pages only updates the export
  // button.
  if (optSubjects->Checked()) optSubjectsClick(this);
  else if (optChapters->Checked()) optChaptersClick(this);
  else if (optBooks->Checked()) optBooksClick(this);
  UpdateExportButton();
}

// Judges only the page in front: a complete choice on the other page does not enable the button.
// Every handler that changes a choice must end up here, directly or through another handler.
void TfrmExportNotes::UpdateExportButton() {
  bool enabled = false;
  if (pages->ActivePage() == tabNotes) {
    // One option from each of the three sets is needed. A custom range counts as chosen even while
    // its ends are missing or reversed; cmdExportClick tests those.
    enabled = (optSimpleNotes->Checked() || optFootNotes->Checked()) && (optVpl->Checked() || optAsIs->Checked()) &&
              (optNotesAll->Checked() || optNotesOT->Checked() || optNotesNT->Checked() || optNotesCustom->Checked());
  } else {
    // "One" also needs an entry picked in the list, where index -1 means none.
    enabled = (optSubjects->Checked() || optChapters->Checked() || optBooks->Checked()) &&
              (optSubjAll->Checked() || (optSubjOne->Checked() && cmbSubj->ItemIndex() >= 0));
  }
  cmdExport->SetEnabled(enabled);
}

void TfrmExportNotes::pagesChange(TObject*) { UpdateExportButton(); }
void TfrmExportNotes::cmbSubjChange(TObject*) { UpdateExportButton(); }

// The total is counted at the first click after each opening and then reused. The call at the end
// renews the count for the range, which depends on the kind of note, and the export button.
void TfrmExportNotes::optSimpleNotesClick(TObject*) {
  if (FVerseNoteCount < 0) FVerseNoteCount = ExportNoteCount(false);
  lblNoteCount->SetCaption(std::to_string(FVerseNoteCount));
  PlaceCount(lblNoteCount, optSimpleNotes, 160);
  optNotesCustomClick(this);
}

void TfrmExportNotes::optFootNotesClick(TObject*) {
  if (FFootnoteCount < 0) FFootnoteCount = ExportNoteCount(true);
  lblNoteCount->SetCaption(std::to_string(FFootnoteCount));
  PlaceCount(lblNoteCount, optFootNotes, 160);
  optNotesCustomClick(this);
}

// Gives the first and last verse, both included. The testaments meet without a gap or overlap: the
// old one ends at OldTestamentVerses and the new one starts one verse later. With no option
// checked the range is the whole Bible. Custom ends are passed on as they are, possibly unset or
// reversed, so callers have to test them.
void TfrmExportNotes::RangeOf(int& from, int& to) const {
  from = 1;
  to = BibleVerses;
  if (optNotesOT->Checked()) to = OldTestamentVerses;
  else if (optNotesNT->Checked()) from = OldTestamentVerses + 1;
  else if (optNotesCustom->Checked()) {
    from = FNotesFrom;
    to = FNotesTo;
  }
}

// Serves all four range options and is also the last step of the kind handlers and of the From and
// To buttons, since each of them changes what is counted. The count is taken only once both a kind
// and a range are chosen.
void TfrmExportNotes::optNotesCustomClick(TObject*) {
  const bool custom = optNotesCustom->Checked();
  for (TWinControl* c : std::initializer_list<TWinControl*>{cmdNotesFrom, cmdNotesTo}) c->SetEnabled(custom);
  lblNotesFrom->SetEnabled(custom);
  lblNotesTo->SetEnabled(custom);
  const bool anyRange = optNotesAll->Checked() || optNotesOT->Checked() || optNotesNT->Checked() || custom;
  if ((optSimpleNotes->Checked() || optFootNotes->Checked()) && anyRange) {
    int from = 0, to = 0;
    RangeOf(from, to);
    // An unset or reversed range shows an empty text rather than 0: from 500 to 400 gives no
    // count, while from 500 to 500 counts within a single verse.
    lblNoteCount2->SetCaption(from > 0 && to >= from ? std::to_string(ExportNotedVerses(optFootNotes->Checked(), from, to))
                                                     : std::string());
    // The custom range's line holds its ends: its count goes under them.
    if (custom) lblNoteCount2->SetBounds(150, cmdNotesFrom->Top() + cmdNotesFrom->Height() + 2, lblNoteCount2->Width(),
                                         lblNoteCount2->Height());
    else PlaceCount(lblNoteCount2, optNotesAll->Checked() ? optNotesAll : optNotesOT->Checked() ? optNotesOT : optNotesNT, 150);
  }
  UpdateExportButton();
}

// Cancelling leaves the old start, its label and the count alone.
void TfrmExportNotes::cmdNotesFromClick(TObject*) {
  int verse = FNotesFrom;
  if (!ChooseVerse || !ChooseVerse(verse) || verse < 1) return;
  FNotesFrom = verse;
  lblNotesFrom->SetCaption(GlobalUtils::FormatVerseRef(verse, bnLong, 0));
  // An end not chosen yet becomes the last verse, so that choosing only a start already gives a
  // usable range. An end chosen earlier is kept, even if it now lies before the start.
  if (FNotesTo == 0) {
    FNotesTo = BibleVerses;
    lblNotesTo->SetCaption(GlobalUtils::FormatVerseRef(FNotesTo, bnLong, 0));
  }
  optNotesCustomClick(this);
}

// Unlike the start, choosing the end fills in nothing for the other side: while the start is
// unset, the count stays empty and the export is refused.
void TfrmExportNotes::cmdNotesToClick(TObject*) {
  int verse = FNotesTo;
  if (!ChooseVerse || !ChooseVerse(verse) || verse < 1) return;
  FNotesTo = verse;
  lblNotesTo->SetCaption(GlobalUtils::FormatVerseRef(verse, bnLong, 0));
  optNotesCustomClick(this);
}

// Opens the controls of the one-line form and closes those of the other. The prefix can be edited
// only while its box is checked, so its state is taken from the box.
void TfrmExportNotes::optVplClick(TObject*) {
  chkVplEmptyLines->SetEnabled(true);
  chkVplRef->SetEnabled(true);
  edtPrefix->SetEnabled(chkVplRef->Checked());
  chkAsIsRef->SetEnabled(false);
  edtTitle->SetEnabled(false);
  UpdateExportButton();
}

// The reverse of optVplClick. The boxes keep their checks while disabled, so going back to the
// other form restores the user's choices.
void TfrmExportNotes::optAsIsClick(TObject*) {
  chkVplEmptyLines->SetEnabled(false);
  chkVplRef->SetEnabled(false);
  edtPrefix->SetEnabled(false);
  chkAsIsRef->SetEnabled(true);
  edtTitle->SetEnabled(chkAsIsRef->Checked());
  UpdateExportButton();
}

// The option is tested as well as the box, because the constructor checks the box before any form
// is chosen and the edit must not open then.
void TfrmExportNotes::chkVplRefClick(TObject*) { edtPrefix->SetEnabled(optVpl->Checked() && chkVplRef->Checked()); }
void TfrmExportNotes::chkAsIsRefClick(TObject*) { edtTitle->SetEnabled(optAsIs->Checked() && chkAsIsRef->Checked()); }

// Loads the subjects of one type into the two member lists and the combo box. The box's rows
// follow FSubjectTitles in order, so its ItemIndex is also an index into that list; sorting the
// box would break this. The export button is updated last, as the refilled list affects whether
// "One" is complete.
void TfrmExportNotes::FillSubjects(char type) {
  FSubjectType = type;
  FSubjectIds.clear();
  FSubjectTitles.clear();
  ListExportSubjects(type, FSubjectIds, FSubjectTitles);
  cmbSubj->Items()->Clear();
  for (const std::wstring& t : FSubjectTitles) cmbSubj->ItemsW()->AddObjectW(t);
  lblCBCount->SetCaption(std::to_string(FSubjectIds.size()));
  PlaceCount(lblCBCount, type == 'C' ? optChapters : type == 'B' ? optBooks : optSubjects, 160);
  UpdateExportButton();
}

// The letters are the subject types of the store: 'G' for general subjects, 'C' for chapters and
// 'B' for books.
void TfrmExportNotes::optSubjectsClick(TObject*) { FillSubjects('G'); }
void TfrmExportNotes::optChaptersClick(TObject*) { FillSubjects('C'); }
void TfrmExportNotes::optBooksClick(TObject*) { FillSubjects('B'); }

void TfrmExportNotes::optSubjAllClick(TObject*) {
  chkSubjTitle->SetEnabled(true);
  txtSubjTitle->SetEnabled(true);
  cmbSubj->SetEnabled(false);
  UpdateExportButton();
}

// A title line is offered only when all subjects are exported, so its controls close and the list
// opens.
void TfrmExportNotes::optSubjOneClick(TObject*) {
  chkSubjTitle->SetEnabled(false);
  txtSubjTitle->SetEnabled(false);
  cmbSubj->SetEnabled(optSubjOne->Checked());
  UpdateExportButton();
}

// Looks only at its own box, not at the chosen option; the constructor therefore disables the edit
// after it has checked the box, not before.
void TfrmExportNotes::chkSubjTitleClick(TObject*) { txtSubjTitle->SetEnabled(chkSubjTitle->Checked()); }

// Makes the lines through the given function, writes them and tells the user how it went. Returns
// true only when the file was written. Exceptions from both steps end here, so callers need no
// handling of their own.
bool TfrmExportNotes::RunExport(const std::wstring& fileName,
                                const std::function<std::vector<std::string>(const TExportProgress&)>& lines) {
  TCursor saved = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  // Together they tell the outcomes apart: neither set means that making the lines failed, only
  // made means that writing failed, and both mean success.
  bool made = false, done = false;
  std::string unwritable;
  try {
    prg->SetVisible(true);
    // All lines are made before the file is touched, so a failure while collecting notes leaves an
    // existing file as it was.
    const std::vector<std::string> text = lines([this](int min, int max, int position) {
      prg->SetMin(min);
      // The maximum is kept at least one above the minimum, so that the bar never has an empty
      // range: min 0 and max 0 give 0 to 1.
      prg->SetMax(std::max(min + 1, max));
      prg->SetPosition(position);
    });
    made = true;
    WriteExportFile(fileName, text);
    done = true;
  } catch (const std::exception& e) {
    // Kept for FileProblemReason below; an exception of another kind leaves it empty.
    unwritable = e.what();
  } catch (...) {
  }
  // Reached after success and failure alike, since nothing leaves the handlers above; otherwise
  // the bar and the hourglass would stay.
  prg->SetVisible(false);
  Screen->SetCursor(saved);
  // A file that cannot be made or written is told as every such file is,
  // naming it and what to do; nothing else happens.
  if (made && !done) ReportFileProblem(fileName, "rc_msg_export_unwritable", FileProblemReason(fileName, unwritable));
  // Without a callback the outcome is told only by the return value, except for a file that could
  // not be written, which was reported just before.
  if (!ShowMessage) return done;
  // A failed write gets no second message here: it has neither done set nor made unset.
  if (done) ShowMessage(AnsiToWide(LangMessage("rc_export_done_msg")) + L"\r\n" + fileName, false);
  else if (!made) ShowMessage(AnsiToWide(LangMessage("rc_write_error")), true);
  return done;
}

// Copies the choices into a plain record, so that making the lines does not depend on the
// controls. The settings of both forms go along, and OneLinePerVerse says which form was chosen.
void TfrmExportNotes::ExportVerseNotes(const std::wstring& fileName, bool asText) {
  TVerseNotesExport o;
  o.Footnotes = optFootNotes->Checked();
  RangeOf(o.From, o.To);
  o.OneLinePerVerse = optVpl->Checked();
  o.EmptyLines = chkVplEmptyLines->Checked();
  o.WithPrefix = chkVplRef->Checked();
  o.Prefix = WideToUtf8(edtPrefix->TextW());
  o.WithTitle = chkAsIsRef->Checked();
  o.Title = WideToUtf8(edtTitle->TextW());
  // The lambda holds o by reference, which is sound because RunExport calls it before returning.
  RunExport(fileName, [&](const TExportProgress& progress) { return VerseNotesExportLines(o, asText, progress); });
}

// The whole list is handed over together with the All flag and the selected index, which is -1
// when nothing is picked; UpdateExportButton keeps the export off for "One" without a pick.
void TfrmExportNotes::ExportSubjectNotes(const std::wstring& fileName, bool asText) {
  TSubjectNotesExport o;
  o.Ids = FSubjectIds;
  o.Titles = FSubjectTitles;
  o.All = optSubjAll->Checked();
  o.Selected = cmbSubj->ItemIndex();
  o.WithTitle = chkSubjTitle->Checked();
  o.Title = WideToUtf8(txtSubjTitle->TextW());
  RunExport(fileName, [&](const TExportProgress& progress) { return SubjectNotesExportLines(o, asText, progress); });
}

// Goes from the range test to the proposed name, the file dialog and the export, and stops quietly
// if the user cancels. No modal result is set, so the dialog stays open for another export.
void TfrmExportNotes::cmdExportClick(TObject*) {
  std::wstring proposed;
  const bool notes = pages->ActivePage() == tabNotes;
  if (notes) {
    // Tested before the file dialog, so that nobody names a file for a range that cannot be
    // exported. Equal ends pass and export a single verse.
    if (optNotesCustom->Checked() && (FNotesFrom < 1 || FNotesTo < 1 || FNotesTo < FNotesFrom)) {
      if (ShowMessage) ShowMessage(AnsiToWide(LangMessage("rc_custom_range_error")), false);
      return;
    }
    // Proposed without an extension; the save dialog has txt as its default.
    proposed = optFootNotes->Checked() ? L"footNotes" : L"verseNotes";
  } else if (optSubjAll->Checked()) {
    if (optChapters->Checked()) proposed = L"chapterNotes";
    else if (optBooks->Checked()) proposed = L"bookNotes";
    else proposed = FLastSubjectName;
  } else {
    // A chapter or book as the list names it, in the reader's language.
    proposed = optSubjects->Checked() ? L"*" : FileNameOfText(cmbSubj->TextW());
  }
  std::wstring fileName;
  // Starts as plain text, which holds if the callback does not set it.
  int filterIndex = 1;
  if (!ChooseFile || !ChooseFile(proposed, fileName, filterIndex)) return;
  // Only an export of all general subjects is remembered, and its full file name is what the next
  // such export proposes. Chapters and books have fixed names.
  if (!notes && optSubjAll->Checked() && optSubjects->Checked()) FLastSubjectName = fileName;
  // Lets the window repaint where the file dialog stood before the export keeps the thread busy.
  Application->ProcessMessages();
  // Filter 1 is plain text; with filter 2, the web page, asText is false.
  if (notes) ExportVerseNotes(fileName, filterIndex == 1);
  else ExportSubjectNotes(fileName, filterIndex == 1);
}

// The same result the button itself carries, so calling the handler directly also ends the dialog
// as cancelled.
void TfrmExportNotes::cmdCancelClick(TObject*) { SetModalResult(mrCancel); }
