// TFrmSelectVerse: picks one verse of one module: a row of module tabs, the
// Old and the New Testament as two Bible trees side by side, a preview of
// the chosen verse, and a "Default" box saying the verse is to be read in
// whatever the default module is. The note editor and the notes export use
// it: Reset, optionally SelectModule and setSelIndex, show it modally, and
// after OK read SelectedVerse, SelectedModule and DefaultChecked.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gui/Forms.h"

class TBibleTree;
class TButton;
class TCheckBox;
class TCustomImageList;
class THtmlView;
class TLabel;
class TMemoryStream;
class TPanel;
class TShape;
class TTabControl;
class TTreeNode;
class TVolume;
class TXcArrow;
class TbsLangTranslator;

// The program's main window as the dialog sees it: the module it opens on.
class ISelectVerseHost {
public:
  virtual ~ISelectVerseHost() = default;
  virtual TVolume* DefaultVolume() const = 0;
  // The pictures of the main window's Bible tree, which the dialog's trees
  // share; none by default.
  virtual TCustomImageList* TreeImages() const { return nullptr; }
};

class TFrmSelectVerse : public TForm {
  LEXARO_CLASS(TFrmSelectVerse)

public:
  explicit TFrmSelectVerse(TComponent* owner);
  ~TFrmSelectVerse() override;

  TTabControl* tab = nullptr;
  TBibleTree* treeOt = nullptr;
  TBibleTree* treeNt = nullptr;
  TShape* Shape1 = nullptr;
  TShape* Shape2 = nullptr;
  TLabel* lblOT = nullptr;
  TLabel* lblNT = nullptr;
  TCheckBox* chkDefault = nullptr;
  TXcArrow* XcArrow5 = nullptr;
  TLabel* lblDescr = nullptr;
  TPanel* pnlPreview = nullptr;
  THtmlView* html = nullptr;
  TButton* cmdOK = nullptr;
  TButton* cmdCancel = nullptr;
  TbsLangTranslator* polTr = nullptr;

  // The visible modules in their order (tab i is module i) and the main
  // window's default module; the program gives the module manager's and
  // the main window's, tests their own.
  std::function<std::vector<TVolume*>()> Modules;
  std::function<TVolume*()> DefaultModule;
  // The book trees' pictures (Reset applies them): the main window's.
  std::function<TCustomImageList*()> TreeImages;

  void Reset();
  void SelectModule(TVolume* module);
  void setSelIndex(int verse);
  TVolume* SelectedModule() const;
  bool DefaultChecked() const;
  void SetDefaultChecked(bool state);
  // -1 when none.
  int SelectedVerse() const { return FSelectedVerse; }
  TVolume* TabModule() const;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void tabChange(TObject* sender);
  void chkDefaultClick(TObject* sender);
  void cmdOKClick(TObject* sender);
  void cmdCancelClick(TObject* sender);
  void treeShowVerse(TObject* sender, int16_t verse);
  void treeShowChapter(TObject* sender, int16_t chapter);
  void treeShowBook(TObject* sender, int16_t book);
  void treeChange(TObject* sender, TTreeNode* node);
  void treeMouseMove(TBibleTree* tree, int x, int y);
  void treeNtEnter(TObject* sender);

private:
  void ShowPreview(const std::string& page);
  std::vector<TVolume*> FModules;
  int FDefaultTab = 0;
  int16_t FSelectedVerse = -1;
};

// The one dialog, made on first use (owned by the application).
TFrmSelectVerse* FrmSelectVerse();
