// What the Bible view tests share: two small generated modules (a whole
// Bible "alpha" and an Old Testament "beta", each verse "<id> <verse index>
// word"), a view on the hidden test form, and the clipboard read directly
// from the system.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/modules/Volume.h"
#include "tests/core/modules/ModuleGenerator.h"
#include "html/HtMeasure.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/HtmlViewEx.h"

namespace bibleviewtest {

// Known verse indexes, counted from the versification's verse counts.
constexpr int Gen1_1 = 1, Gen1_20 = 20, Gen1_31 = 31, Gen2_1 = 32, Gen50_1 = 1508, Exod1_1 = 1534, Ps1_1 = 13941,
              Mal4_6 = 23145, Matt1_1 = 23146, Rev22_1 = 31082, Rev22_5 = 31086;

// A module of each verse's text as text gives it (by default "<id> <verse> word").
std::unique_ptr<TVolume> MakeModule(const std::string& folder, const std::string& id, bool oldTestamentOnly,
                                    std::function<std::wstring(int verse)> text = nullptr,
                                    testmodules::TEncoding encoding = testmodules::enAnsi);
// The text of the system clipboard as Unicode; empty when it holds none.
std::wstring ClipboardText();

} // namespace bibleviewtest

class TBibleViewTest : public TGuiTest {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;
  // A fresh view filling the form with the two modules, alpha the default.
  TfmBibleView* NewView();

  static testsupport::TempDir* Folder;
  static TVolume* Alpha;
  static TVolume* Beta;
  TFixedTextMeasurer FMeasurer;
  TfmBibleView* View = nullptr;
};
