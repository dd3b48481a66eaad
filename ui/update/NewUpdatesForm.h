// The corrections dialog: corrected verse texts the update service sent for
// installed modules, listed beside the current texts; Continue applies them
// to the module files. Made on first use by the main window's handling of
// the check result, and kept.
#pragma once

#include <string>

#include "platform/gui/Forms.h"
#include "ui/update/Corrections.h"

class TBevel;
class TButton;
class TImage;
class TLabel;
class TPanel;
class THtmlView;

class TfrmNewUpdates : public TForm {
  LEXARO_CLASS(TfrmNewUpdates)

public:
  explicit TfrmNewUpdates(TComponent* owner);
  ~TfrmNewUpdates() override;

  // Lists the corrections of the saved answer; when there are none it shows
  // nothing and answers false, otherwise it shows the dialog modally and
  // answers true once it has closed, whichever button closed it.
  bool ShowCorrections(bool interactive);
  // Display mode: the number of modules listed (the page goes to html).
  // Apply mode: the number of modules whose correction failed.
  int ProcessCorrections(bool apply);

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void cmdContinueClick(TObject* sender);
  void cmdCancelClick(TObject* sender);
  void FormCloseQuery(TObject* sender, bool& canClose);

  // The saved answer; the program folder's "autoupd.dat" unless set.
  std::string AnswerFile() const;

  TLabel *lblTitle = nullptr, *lblMsg = nullptr;
  TImage* Image1 = nullptr;
  TBevel* Bevel1 = nullptr;
  THtmlView *htmlMsg = nullptr, *html = nullptr;
  TPanel* pnlList = nullptr;
  TButton *cmdContinue = nullptr, *cmdCancel = nullptr;
  // Finds the installed module of an id; the volume manager's when empty.
  TFindVolume FindVolume;
  // The page last built for html.
  const std::string& Page() const { return FPage; }

private:
  bool FInteractive = false;
  std::string FPage;
};

extern TfrmNewUpdates* frmNewUpdates;
TfrmNewUpdates* NewUpdatesForm();
