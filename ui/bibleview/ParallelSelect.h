// The small pop-up (a TPopupForm) with which the user chooses which modules a Bible view
// shows side by side, and in which order: a check list of the modules and
// buttons to move, check, uncheck and save. Closing it, by Save or by
// leaving it, runs OnClosed, so the choice is applied either way.
#pragma once

#include <string>
#include <vector>

#include "ui/common/PopupForm.h"

class TCbxDock;
class TCbxItem;
class TCbxToolbar;
class TCheckListBox;
class TVolume;

class TfrmParallelSelect : public TPopupForm {
  LEXARO_CLASS(TfrmParallelSelect)

public:
  explicit TfrmParallelSelect(TComponent* owner);
  ~TfrmParallelSelect() override;

  // Lists the modules in the saved order (ids of modules no longer there
  // drop out), newcomers after them in the array's order; the modules named
  // in visible (comma-separated ids, without regard to case) are checked.
  void FillParallelList(const std::vector<TVolume*>& modules, const std::string& order, const std::string& visible);
  std::string ParallelOrderIds() const;
  std::string ParallelCheckedIds() const;
  std::vector<TVolume*> ParallelCheckedModules() const;

  void cmdParSelUpClick(TObject* sender);
  void cmdParSelDownClick(TObject* sender);
  void cmdParSelCheckClick(TObject* sender);
  void cmdParSelUncheckClick(TObject* sender);
  void cmdParSelOKClick(TObject* sender);
  void FormCreate(TObject* sender);

  TCheckListBox* lstParallel = nullptr;
  TCbxDock* dckSelPar = nullptr; // along the right edge
  TCbxToolbar* tlbxSelPar = nullptr;
  TCbxItem *cmdParSelUp = nullptr, *cmdParSelDown = nullptr, *cmdParSelCheck = nullptr, *cmdParSelUncheck = nullptr,
           *cmdParSelOK = nullptr;
  const void* ClosedOwner = nullptr; // whose handler OnClosed is

private:
  TVolume* ModuleAt(int i) const;
  void MoveSelected(int step);
};

// Made on first use and kept (owned by the application).
extern TfrmParallelSelect* frmParallelSelect;
