/*
 * Passes dataset events down a chain: DataEvent reaches the data sources, and each source calls
 * its handlers and then its links. The pointers run both ways, so SetDataSet and SetDataSource
 * leave the old list before joining the new one, and the destructors detach through the same
 * setters. Loops walk copies because a detaching object edits the list being walked. While
 * controls are disabled, events collapse into one pending flag.
 */
#include "platform/data/DataSet.h"

#include <algorithm>

TDataSet::~TDataSet() {
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) source->SetDataSet(nullptr);
}

void TDataSet::DataEvent(TDataEvent event) {
  if (FDisableCount > 0) {
    FPending = true;
    return;
  }
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) source->Notify(event);
}

void TDataSet::EnableControls() {
  // Only the call that brings the count to 0 sends: after two disables the first enable leaves 1
  // and returns.
  if (FDisableCount == 0 || --FDisableCount > 0 || !FPending) return;
  FPending = false;
  // FWasActive was taken at the outermost DisableControls, so closing and reopening in between
  // counts as a data-set change.
  const bool activeChanged = FWasActive != Active();
  DataEvent(activeChanged ? deUpdateState : deDataSetChange);
}

TDataSource::~TDataSource() {
  for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  if (FDataSet) {
    auto& list = FDataSet->FDataSources;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  FDataSet = dataSet;
  if (FDataSet) FDataSet->FDataSources.push_back(this);
  Notify(deUpdateState);
}

void TDataSource::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  Notify(deUpdateState);
}

void TDataSource::Notify(TDataEvent event) {
  if (event == deUpdateState && OnStateChange) OnStateChange(*this);
  if ((event == deDataSetChange || event == deDataSetScroll || event == deRecordChange || event == deFieldChange) &&
      OnDataChange)
    OnDataChange(*this);
  for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->Event(event);
}

TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == FDataSource) return;
  if (FDataSource) {
    auto& list = FDataSource->FLinks;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  FDataSource = source;
  if (FDataSource) FDataSource->FLinks.push_back(this);
  UpdateActive();
}

void TDataLink::UpdateActive() {
  const bool active = FDataSource && FDataSource->State() != dsInactive;
  FLastState = FDataSource ? FDataSource->State() : dsInactive;
  if (active != FActive) {
    // Stored before the call so that an ActiveChanged override already reads the new value from
    // Active().
    FActive = active;
    ActiveChanged();
  }
}

void TDataLink::Event(TDataEvent event) {
  if (event == deUpdateState) {
    const TDataSetState before = FLastState;
    UpdateActive();
    const bool editing = [](TDataSetState s) { return s == dsEdit || s == dsInsert; }(FLastState);
    const bool wasEditing = before == dsEdit || before == dsInsert;
    // dsBrowse to dsEdit calls this, dsEdit to dsInsert does not, and closing during an edit gives
    // only ActiveChanged.
    if (FActive && editing != wasEditing) EditingChanged();
    return;
  }
  if (!FActive) return;
  switch (event) {
  case deFieldChange:
  case deRecordChange: RecordChanged(); break;
  case deDataSetChange: DataSetChanged(); break;
  case deDataSetScroll: DataSetScrolled(); break;
  case deLayoutChange: LayoutChanged(); break;
  default: break;
  }
}
