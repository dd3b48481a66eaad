/*
 * Checks that a data link hears of its dataset's changes through the data source between them. A
 * fake dataset, opened and put into states by hand, sends events with DataEvent; the source hands
 * them on, and a recording link turns its notifications into words in one list, so a test compares
 * their whole order at once. Setting a field of the fake tells nobody by itself: the event has to
 * be sent after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/DataSet.h"

namespace {

class FakeDataSet : public TDataSet {
public:
  bool Active() const override { return IsOpen; }
  TDataSetState State() const override { return IsOpen ? CurrentState : dsInactive; }
  bool IsOpen = false;
  TDataSetState CurrentState = dsBrowse;
};

class RecordingLink : public TDataLink {
public:
  std::vector<std::string> Calls;

protected:
  void ActiveChanged() override { Calls.push_back(Active() ? "active" : "inactive"); }
  void DataSetChanged() override { Calls.push_back("changed"); }
  void DataSetScrolled() override { Calls.push_back("scrolled"); }
  void RecordChanged() override { Calls.push_back("record"); }
  void EditingChanged() override { Calls.push_back("editing"); }
};

} // namespace

TEST(DataLinks, FollowTheDatasetThroughTheSource) {
  FakeDataSet ds;
  TDataSource source;
  RecordingLink link;
  link.SetDataSource(&source);
  source.SetDataSet(&ds);
  EXPECT_FALSE(link.Active());
  ds.IsOpen = true;
  ds.DataEvent(deUpdateState);
  ds.DataEvent(deDataSetScroll);
  ds.CurrentState = dsEdit;
  ds.DataEvent(deUpdateState);
  ds.DataEvent(deFieldChange);
  ds.CurrentState = dsBrowse;
  ds.DataEvent(deUpdateState);
  // The dataset stays open here; the closing "inactive" comes from the source alone, since a link
  // counts as active only while its source is enabled.
  source.SetEnabled(false);
  ds.DataEvent(deDataSetChange); // a disabled source passes nothing on
  EXPECT_EQ(link.Calls,
            (std::vector<std::string>{"active", "scrolled", "editing", "record", "editing", "inactive"}));
}

TEST(DataLinks, DisabledControlsGetOneChangeAtTheEnd) {
  FakeDataSet ds;
  ds.IsOpen = true;
  TDataSource source;
  source.SetDataSet(&ds);
  RecordingLink link;
  link.SetDataSource(&source);
  int changes = 0;
  source.OnDataChange = [&changes](TDataSource&) { ++changes; };
  ds.DisableControls();
  ds.DisableControls();
  for (int i = 0; i < 5; ++i) ds.DataEvent(deDataSetScroll);
  // Two disables need two enables. The first one leaves a disable outstanding, so the five scrolls
  // stay held back; the second sends a single "changed" in their place.
  ds.EnableControls();
  EXPECT_EQ(changes, 0);
  ds.EnableControls();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(link.Calls, (std::vector<std::string>{"active", "changed"}));
}

TEST(DataLinks, DestroyingEitherSideUnhooksTheOther) {
  RecordingLink link;
  {
    FakeDataSet ds;
    TDataSource source;
    source.SetDataSet(&ds);
    link.SetDataSource(&source);
    {
      FakeDataSet other;
      source.SetDataSet(&other);
    }
    // The inner dataset has just ended while the source lives on. At the end of the outer block
    // the source goes before ds, as locals end in reverse order, and the link outlives both.
    EXPECT_EQ(source.DataSet(), nullptr);
  }
  EXPECT_EQ(link.DataSource(), nullptr);
}
