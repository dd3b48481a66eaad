// Every test of the reader's windows leaves the notes store closed. A store
// left open serves the next test's windows with another test's notes and
// layouts, so that a test passed or failed by the order it ran in (the
// shards and shuffled runs showed it): the test that left it fails here, and
// the store is closed before the next one begins.
#include <gtest/gtest.h>

#include "core/notes/Edb.h"

namespace {

class TNotesStoreLeftOpen : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    if (!TDbIO::Database()) return;
    ADD_FAILURE() << "the test left the notes store open (" << TDbIO::FileName() << ")";
    TDbIO::FreeDatabase();
  }
};

const bool Listening = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new TNotesStoreLeftOpen);
  return true;
}();

} // namespace
