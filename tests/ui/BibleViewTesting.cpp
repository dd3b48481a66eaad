/*
 * Builds the modules and views that the Bible view tests run on. The two modules are generated
 * once per suite in a temporary folder and shared through static pointers, while each test gets a
 * new view and its own text measurer. Because the modules are shared, a test must not change or
 * delete them.
 */
#include "tests/ui/BibleViewTesting.h"

#include <windows.h>

#include "core/modules/ModuleIndex.h"
#include "tests/ClipboardChain.h"
#include "tests/core/modules/ModuleGenerator.h"

namespace bibleviewtest {

std::unique_ptr<TVolume> MakeModule(const std::string& folder, const std::string& id, bool oldTestamentOnly,
                                    std::function<std::wstring(int verse)> text, testmodules::TEncoding encoding) {
  testmodules::TModuleLayout layout;
  layout.Kind = oldTestamentOnly ? mkOldTestament : mkWholeBible;
  layout.Encoding = encoding;
  layout.Text = text ? std::move(text) : [id](int verse) {
    return std::wstring(id.begin(), id.end()) + L" " + std::to_wstring(verse) + L" word";
  };
  layout.Info = {L"short.title=" + std::wstring(id.begin(), id.end()), L"charset=0"};
  const std::string path =
      testmodules::WriteModule(folder + id + testmodules::KindExtension(layout.Kind), layout);
  TIndexHeader header;
  // The index is built from the written file before the volume is opened on it.
  BuildModuleIndex(path, header);
  return std::make_unique<TVolume>(path, layout.Kind);
}

std::wstring ClipboardText() {
  std::wstring text;
  // A clipboard that cannot be opened gives the same empty text as one holding no Unicode text.
  if (!OpenClipboardWaiting(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = p;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

} // namespace bibleviewtest

testsupport::TempDir* TBibleViewTest::Folder = nullptr;
TVolume* TBibleViewTest::Alpha = nullptr;
TVolume* TBibleViewTest::Beta = nullptr;

void TBibleViewTest::SetUpTestSuite() {
  Folder = new testsupport::TempDir();
  Alpha = bibleviewtest::MakeModule(Folder->Path(), "alpha", false).release();
  Beta = bibleviewtest::MakeModule(Folder->Path(), "beta", true).release();
}

void TBibleViewTest::TearDownTestSuite() {
  // The volumes go before the folder that holds their files.
  delete Alpha;
  delete Beta;
  delete Folder;
  Alpha = Beta = nullptr;
  Folder = nullptr;
}

void TBibleViewTest::SetUp() {
  // The base class comes first, since NewView needs Form.
  TGuiTest::SetUp();
  SetHtMeasurer(&FMeasurer);
  View = NewView();
}

void TBibleViewTest::TearDown() {
  // The measurer stays in place until the base class has finished its teardown.
  TGuiTest::TearDown();
  SetHtMeasurer(nullptr);
}

TfmBibleView* TBibleViewTest::NewView() {
  auto* view = new TfmBibleView(Form);
  view->SetParent(Form);
  view->SetBounds(0, 0, 400, 300);
  view->SetModules({Alpha, Beta}, Alpha, nullptr);
  return view;
}
