/*
 * Builds the modal dialog that lists corrections from the saved update answer and applies them on
 * Continue. ShowCorrections first runs ProcessCorrections in display mode, which fills the html
 * view and counts the listed modules, and opens the dialog only when there are some. Continue runs
 * the same method in apply mode. The form's Tag carries the outcome to FormCloseQuery: 0 while
 * undecided, 1 once Continue has run, so it has to be reset for each showing of the kept form.
 */
#include "ui/update/NewUpdatesForm.h"

#include "core/lang/LangManager.h"
#include "core/settings/Globals.h"
#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "ui/dialogs/SmallWindows.h"
#include "ui/update/Corrections.h"
#include "ui/update/UpdateCheck.h"
#include "ui/update/UpdateThread.h"

namespace {

// The English text stands in while no LangManager exists; otherwise it is passed as the default
// for the key.
std::string TranslatedText(const char* key, const char* english) {
  return LangManager ? LangManager->ReadString("TfrmNewUpdates", key, english) : english;
}

const char DefaultMessage[] =
    "<p>The corrections listed below are already downloaded. Please review them; they are applied to the Bible "
    "texts when you press <b>Continue</b>.</p><p>Formatting you have added to the listed verses may move.</p>";

} // namespace

LEXARO_CLASS_IMPL(TfrmNewUpdates, TForm) {}

TfrmNewUpdates* frmNewUpdates = nullptr;

// The form belongs to Application, so callers must not delete it. Once it is destroyed its
// destructor clears the pointer, and the next call builds a new one.
TfrmNewUpdates* NewUpdatesForm() {
  if (!frmNewUpdates) frmNewUpdates = new TfrmNewUpdates(Application);
  return frmNewUpdates;
}

TfrmNewUpdates::TfrmNewUpdates(TComponent* owner) : TForm(owner) {
  SetName("frmNewUpdates");
  SetBorderStyle(bsDialog);
  SetPosition(poOwnerFormCenter);
  SetClientWidth(560);
  SetClientHeight(420);
  Image1 = new TImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(this);
  Image1->SetBounds(10, 8, 32, 32);
  Image1->Picture()->SetIcon(Application->Icon());
  lblTitle = new TLabel(this);
  lblTitle->SetName("lblTitle");
  lblTitle->SetParent(this);
  lblTitle->SetBounds(52, 16, 490, 18);
  lblTitle->Font()->SetStyle(fsBold);
  Bevel1 = new TBevel(this);
  Bevel1->SetName("Bevel1");
  Bevel1->SetParent(this);
  Bevel1->SetShape(bsTopLine);
  Bevel1->SetBounds(8, 46, 544, 2);
  lblMsg = new TLabel(this);
  lblMsg->SetName("lblMsg");
  lblMsg->SetParent(this);
  // Hidden: it holds the HTML text that FormShow loads into htmlMsg.
  lblMsg->SetVisible(false);
  htmlMsg = new THtmlView(this);
  htmlMsg->SetName("htmlMsg");
  htmlMsg->SetParent(this);
  htmlMsg->SetBounds(8, 52, 544, 68);
  htmlMsg->SetScrollBars(ssNone);
  htmlMsg->SetBorderStyle(htNone);
  htmlMsg->SetDefBackground(clBtnFace);
  htmlMsg->SetDefFontName("Tahoma");
  htmlMsg->SetDefFontSize(8);
  pnlList = new TPanel(this);
  pnlList->SetName("pnlList");
  pnlList->SetParent(this);
  pnlList->SetBounds(8, 124, 544, 252);
  pnlList->SetBevelOuter(bvNone);
  pnlList->SetBorderWidth(1);
  // The panel's dark colour shows through its one-pixel border and so frames the client-aligned
  // html view.
  pnlList->SetColor(clBtnShadow);
  pnlList->SetCaption("");
  html = new THtmlView(this);
  html->SetName("html");
  html->SetParent(pnlList);
  html->SetAlign(alClient);
  html->SetBorderStyle(htNone);
  html->SetDefFontName("Arial");
  html->SetDefFontSize(9);
  html->SetDefFontColor(clGrayText);
  html->SetNoSelect(true);
  auto button = [this](const char* name, int left, void (TfrmNewUpdates::*click)(TObject*)) {
    auto* b = new TButton(this);
    b->SetName(name);
    b->SetParent(this);
    b->SetBounds(left, 386, 100, 25);
    b->OnClick = [this, click](TObject* sender) { (this->*click)(sender); };
    return b;
  };
  cmdContinue = button("cmdContinue", 344, &TfrmNewUpdates::cmdContinueClick);
  cmdContinue->SetDefault(true);
  cmdCancel = button("cmdCancel", 452, &TfrmNewUpdates::cmdCancelClick);
  cmdCancel->SetCancel(true);
  OnShow = [this](TObject* sender) { FormShow(sender); };
  OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
  // Run last because it sets captions on controls that must already exist.
  FormCreate(this);
}

TfrmNewUpdates::~TfrmNewUpdates() {
  // Only the instance behind the global clears it, so destroying another form leaves the pointer
  // alone.
  if (frmNewUpdates == this) frmNewUpdates = nullptr;
}

void TfrmNewUpdates::FormCreate(TObject*) {
  SetCaption(TranslatedText("Caption", "Bible texts updates"));
  lblTitle->SetCaption(TranslatedText("lblTitle", "There are new updates for some Bible texts"));
  lblMsg->SetCaption(TranslatedText("lblMsg", DefaultMessage));
  cmdContinue->SetCaption(TranslatedText("cmdContinue", "Continue"));
  cmdCancel->SetCaption(TranslatedText("cmdCancel", "Cancel"));
}

void TfrmNewUpdates::FormShow(TObject*) { htmlMsg->LoadFromString(lblMsg->Caption()); }

std::string TfrmNewUpdates::AnswerFile() const { return UpdateFolder() + UpdateAnswerFileName; }

int TfrmNewUpdates::ProcessCorrections(bool apply) {
  // A FindVolume set from outside wins over the installed volumes. Both modes use the same lookup
  // and answer file.
  const TFindVolume find = FindVolume ? FindVolume : InstalledVolumes();
  if (apply) return ::ProcessCorrections(true, AnswerFile(), find);
  FPage.clear();
  const int listed = ::ProcessCorrections(false, AnswerFile(), find, &FPage);
  html->LoadFromString(FPage);
  return listed;
}

bool TfrmNewUpdates::ShowCorrections(bool interactive) {
  FInteractive = interactive;
  // Clears the 1 a previous Continue left; otherwise Cancel after a background check would skip
  // its confirmation.
  SetTag(0);
  if (ProcessCorrections(false) == 0) return false;
  ShowModal();
  return true;
}

void TfrmNewUpdates::cmdContinueClick(TObject*) {
  TfrmWait* wait = frmWait();
  wait->Show();
  wait->Update();
  // The clip's frames and the window's children paint from the queue: without
  // this the window reached the screen only when the work outlasted a frame.
  Application->ProcessMessages();
  int failed = 0;
  try {
    failed = ProcessCorrections(true);
  } catch (...) {
    // Nothing is known to be corrected: the user is told as for a failure.
    failed = 1;
  }
  // Hidden first so that the wait window does not stand over the error message.
  wait->Hide();
  if (failed > 0)
    Application->MessageBox(LangMessage("rc_autoupdate_msg13"), LangMessage("rc_app_message_title"),
                            MB_OK | MB_ICONERROR);
  // Set before Close, which runs FormCloseQuery: with Tag at 1 the dialog closes without a
  // question, also when some corrections failed.
  SetTag(1);
  Close();
}

// Leaves Tag at 0, so Close still passes through the question in FormCloseQuery.
void TfrmNewUpdates::cmdCancelClick(TObject*) { Close(); }

void TfrmNewUpdates::FormCloseQuery(TObject*, bool& canClose) {
  canClose = true;
  // After a background check the user did not ask for this dialog: leaving
  // it without Continue is confirmed, with No as the safe default.
  if (!FInteractive && Tag() != 1)
    canClose = Application->MessageBox(LangMessage("rc_autoupdate_msg11"), LangMessage("rc_app_message_title"),
                                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}
