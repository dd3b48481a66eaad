// The notification part of the dataset frame: a dataset tells its data
// sources, and they tell their links, when it opens or closes, moves,
// changes state or changes data. Controls bound to data (and detail tables)
// are links.
#pragma once

#include <functional>
#include <vector>

#include "platform/data/DataTypes.h"

enum TDataEvent : uint8_t {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateState,
};

class TDataSource;
class TDataLink;

class TDataSet {
public:
  TDataSet() = default;
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  virtual bool Active() const = 0;
  virtual TDataSetState State() const = 0;

  // Sends the event to every data source. While controls are disabled the
  // events are held back, and EnableControls sends one data-set change (or
  // a state update when the dataset opened or closed meanwhile).
  void DataEvent(TDataEvent event);
  void DisableControls() {
    if (FDisableCount++ == 0) FWasActive = Active();
  }
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

private:
  friend class TDataSource;
  std::vector<TDataSource*> FDataSources;
  int FDisableCount = 0;
  bool FPending = false;
  bool FWasActive = false;
};

class TDataSource {
public:
  TDataSource() = default;
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  TDataSetState State() const { return FDataSet && FEnabled ? FDataSet->State() : dsInactive; }

  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&)> OnDataChange;

private:
  friend class TDataSet;
  friend class TDataLink;
  void Notify(TDataEvent event);
  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  std::vector<TDataLink*> FLinks;
};

class TDataLink {
public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }
  // The source is enabled and its dataset open.
  bool Active() const { return FActive; }

protected:
  virtual void ActiveChanged() {}
  virtual void DataSetChanged() { RecordChanged(); }
  virtual void DataSetScrolled() { DataSetChanged(); }
  virtual void RecordChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void EditingChanged() {}

private:
  friend class TDataSource;
  void Event(TDataEvent event);
  void UpdateActive();
  TDataSource* FDataSource = nullptr;
  bool FActive = false;
  TDataSetState FLastState = dsInactive;
};
