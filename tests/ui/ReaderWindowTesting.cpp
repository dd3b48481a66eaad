/*
 * Sets up and takes down the process-wide state a main window runs on: language, theme, globals,
 * volume manager and notes store. Start writes the settings file before loading the globals from
 * the same folder, and the module helpers put a file there and finish in OpenModules. Since this
 * state outlives a single test object, TearDown has to undo it, window first. Two free functions
 * stand apart: one decodes the Hebrew fixture, the other checks how a toolbar overflows.
 */
#include "tests/ui/ReaderWindowTesting.h"

#include <algorithm>
#include <stdexcept>

#include "commandbars/CbItem.h"
#include "commandbars/CbToolbar.h"
#include "core/lang/CoreLang.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "platform/gui/Application.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "tests/ui/ReaderStoreTesting.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxNexus.h"
#include "themes/CbxTheme.h"
#include "ui/mainwindow/MainForm.h"

void TReaderWindowTest::SetUp() {
  TGuiTest::SetUp();
  core::lang::EnsureCoreLang();
  // Registrations outlast a test, as TearDown frees only the nexus, so later tests find the theme
  // already there.
  if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
  CreateThemeNexus("Default");
  FSavedMessageBox = Application->OnMessageBox;
  // The handler captures this fixture, so it must not outlive it. With Answers holding only IDNO,
  // the first box gets IDNO and the second IDOK.
  Application->OnMessageBox = [this](const std::wstring& text, const std::wstring&, UINT flags) {
    Boxes.push_back({WideToUtf8(text), flags});
    if (Answers.empty()) return IDOK;
    const int answer = Answers.front();
    Answers.pop_front();
    return answer;
  };
}

void TReaderWindowTest::TearDown() {
  // The window goes while the handler is still in place, so a box raised by its destruction is
  // answered from the queue.
  delete FForm;
  FForm = nullptr;
  // The test program's own answerer comes back for the tests that follow.
  Application->OnMessageBox = FSavedMessageBox;
  readerstore::Close();
  FreeThemeNexus();
  FreeVolumeManager();
  FinalizeGlobals();
  core::lang::FinalizeUnit();
  TGuiTest::TearDown();
}

void TReaderWindowTest::Start(const std::string& config) {
  if (FStarted) FinalizeGlobals();
  FConfig = config;
  // The file is replaced whole, so settings of an earlier Start are gone. Lines of config before
  // its first section header fall under [general].
  testsupport::WriteFileBytes(FProgram.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\n" + config);
  InitGlobals(FProgram.Path());
  FStarted = true;
}

TVolume* TReaderWindowTest::WithModule(const testmodules::TModuleLayout& layout) {
  testmodules::WriteModule(FProgram.File("gen.ont"), layout);
  return OpenModules();
}

TVolume* TReaderWindowTest::OpenModules() {
  // Pointers from an earlier call must not be used after this. With several modules in the folder,
  // the result is the manager's first, not necessarily the newest file.
  FreeVolumeManager();
  CreateVolumeManager();
  if (!VolumeManager->Volumes().empty()) return VolumeManager->Volumes().front();
  // The test cannot go on; it says why the folder's modules did not open.
  std::string seen = "no module opened in " + FProgram.Path();
  for (const std::string& problem : VolumeManager->Problems()) seen += "; " + problem;
  for (const TBoxSeen& box : Boxes) seen += "; a box said \"" + box.Text + "\"";
  throw std::runtime_error(seen);
}

// A byte-order mark, then letters and points of two bytes each and ASCII.
std::vector<std::wstring> HebrewLines(const std::string& bytes) {
  // Two entries to begin with, so the first line of text lands at index 1.
  std::vector<std::wstring> lines{L"", L""};
  for (size_t i = 3; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\n') {
      lines.emplace_back();
    } else if (b < 0x80) {
      lines.back() += static_cast<wchar_t>(b);
    } else {
      EXPECT_EQ(b & 0xE0, 0xC0) << "a sequence of more than two bytes at " << i;
      // Five bits of the lead byte, then six of the next: D7 90 gives 5C0 | 10 = 5D0, the letter
      // alef.
      lines.back() += static_cast<wchar_t>((b & 0x1F) << 6 | (static_cast<unsigned char>(bytes[i + 1]) & 0x3F));
      ++i;
    }
  }
  return lines;
}

TVolume* TReaderWindowTest::WithKjv() { return WithDataModule("modules/kjv.ont"); }

TVolume* TReaderWindowTest::WithDataModule(const std::string& relative) {
  const std::string source = testsupport::TestDataPath(relative);
  if (source.empty()) return nullptr;
  // Without a slash, npos + 1 wraps to 0 and the whole string is the name.
  const std::string name = relative.substr(relative.find_last_of('/') + 1);
  if (!CopyFileA(source.c_str(), FProgram.File(name).c_str(), FALSE)) return nullptr;
  // CopyFile carries attributes over, and a read-only copy could not be rewritten or deleted.
  SetFileAttributesA(FProgram.File(name).c_str(), FILE_ATTRIBUTE_NORMAL);
  return OpenModules();
}

void TReaderWindowTest::OpenNotes() { readerstore::Open(); }

TMainReaderForm* TReaderWindowTest::NewForm() {
  delete FForm;
  FForm = new TMainReaderForm(nullptr);
  // Without a notes store the window says it is read-only; the tests look
  // only at the boxes their commands show.
  Boxes.clear();
  return FForm;
}

TMainReaderForm* TReaderWindowTest::Restart() {
  if (FForm) {
    bool canClose = true;
    // Deleting the form does not ask this query, so it is called by hand; its answer is ignored
    // and the window goes anyway.
    FForm->FormCloseQuery(FForm, canClose);
  }
  delete FForm;
  FForm = nullptr;
  readerstore::Close();
  FinalizeGlobals();
  // The folder's files are left as they are, so the new globals read what the previous run saved.
  InitGlobals(FProgram.Path());
  FreeVolumeManager();
  CreateVolumeManager();
  readerstore::Open();
  return NewForm();
}

void ExpectTheLastButtonsGoBehindTheChevron(TCbCustomToolbar& bar, size_t commandsKept) {
  // The bar's buttons: its visible items but separators.
  const auto button = [&bar](int i) {
    TCbCustomItem* item = bar.Items()->Items(i);
    return item->Visible() && !dynamic_cast<TCbSeparatorItem*>(item);
  };
  const auto hidden = [&bar, button] {
    bar.View()->EnsureLayout();
    std::vector<bool> out;
    for (int i = 0; i < bar.Items()->Count(); ++i)
      if (TCbItemViewer* v = bar.View()->Find(bar.Items()->Items(i)); v && button(i)) out.push_back(v->BehindChevron);
    return out;
  };
  ASSERT_TRUE(PumpUntil([&] {
    const std::vector<bool> h = hidden();
    return std::find(h.begin(), h.end(), true) != h.end();
  })) << "the bar is " << bar.Width() << " x " << bar.Height() << " pixels and shows every button";
  const std::vector<bool> h = hidden();
  int buttons = 0;
  for (int i = 0; i < bar.Items()->Count(); ++i) buttons += button(i) ? 1 : 0;
  // Items without a viewer are missing from h; equal counts mean that an index in h is a button's
  // number.
  ASSERT_EQ(h.size(), static_cast<size_t>(buttons));
  // For shown, shown, hidden, hidden, first is 2; a shown button after that fails the loop below.
  const size_t first = static_cast<size_t>(std::find(h.begin(), h.end(), true) - h.begin());
  EXPECT_GE(first, commandsKept) << "a command at the head of the bar went behind the chevron";
  for (size_t i = first; i < h.size(); ++i) EXPECT_TRUE(h[i]) << "button " << i << " shows after a hidden one";
}
