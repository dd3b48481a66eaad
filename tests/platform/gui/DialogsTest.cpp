// The standard dialogs run for real: a thread timer finds the dialog window
// while it is shown, fills it as a user would and presses its button; the
// result is read from the component. The print dialog's page range is also
// checked behind its system call, since Wine here has no printer.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Printers.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/platform/gui/DialogAnswering.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "tests/TestSupport.h"

namespace {

using namespace dialoganswering;

class Dialogs : public TGuiTest {};

TEST_F(Dialogs, ColorDialogTakesTheEditedColourAndCustomColours) {
  auto* dialog = new TColorDialog(Form);
  dialog->SetColor(RGB(10, 20, 30));
  dialog->SetOptions(cdFullOpen);
  dialog->CustomColors()->Add("ColorA=0000FF");
  dialog->CustomColors()->Add("ColorC=xyz");
  HWND shownHandle = nullptr, owner = nullptr;
  int closed = 0;
  dialog->OnShow = [&](TObject*) {
    shownHandle = dialog->Handle();
    owner = GetWindow(dialog->Handle(), GW_OWNER);
  };
  dialog->OnClose = [&](TObject*) { ++closed; };

  std::wstring redBefore;
  bool ok = Answering<bool>(
      L"#32770",
      [&](HWND wnd) {
        // The full dialog's red box (706): the dialog follows the edit.
        HWND red = GetDlgItem(wnd, 706);
        redBefore = WindowText(red);
        SetWindowTextW(red, L"200");
        Press(wnd, IDOK);
      },
      [&] { return dialog->Execute(); });
  ASSERT_TRUE(ok);
  EXPECT_EQ(redBefore, L"10");
  EXPECT_NE(shownHandle, nullptr);
  EXPECT_EQ(owner, Form->Handle()); // owned by the form that owns the dialog
  EXPECT_EQ(dialog->Handle(), nullptr);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(dialog->Color(), static_cast<TColor>(RGB(200, 20, 30)));
  ASSERT_EQ(dialog->CustomColors()->Count(), 16);
  EXPECT_EQ(dialog->CustomColors()->Values("ColorA"), "0000FF");
  EXPECT_EQ(dialog->CustomColors()->Values("ColorB"), "FFFFFF");
  EXPECT_EQ(dialog->CustomColors()->Values("ColorC"), "FFFFFF"); // a bad line is white
  EXPECT_EQ(dialog->CustomColors()->Values("ColorP"), "FFFFFF");

  // Cancel leaves the colour.
  ok = Answering<bool>(L"#32770", [](HWND wnd) { Press(wnd, IDCANCEL); }, [&] { return dialog->Execute(); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(dialog->Color(), static_cast<TColor>(RGB(200, 20, 30)));
  EXPECT_EQ(closed, 2);
}

TEST_F(Dialogs, AnExceptionOfOnShowGoesToTheApplicationAndTheDialogRuns) {
  auto* dialog = new TColorDialog(Form);
  dialog->SetColor(RGB(1, 2, 3));
  dialog->OnShow = [](TObject*) { throw EInvalidOperation("No colour today"); };
  std::vector<std::string> handled;
  auto saved = Application->OnException;
  Application->OnException = [&](const std::exception& e) { handled.push_back(e.what()); };
  bool ok = false;
  EXPECT_NO_THROW(ok = Answering<bool>(L"#32770", [](HWND wnd) { Press(wnd, IDOK); }, [&] { return dialog->Execute(); }));
  Application->OnException = saved;
  EXPECT_TRUE(ok);
  EXPECT_EQ(dialog->Color(), static_cast<TColor>(RGB(1, 2, 3)));
  EXPECT_EQ(handled, std::vector<std::string>{"No colour today"});
}

// Types name into the file name box of a file dialog and presses OK.
void TypeFileName(HWND dialog, const std::wstring& name) {
  SetWindowTextW(FileNameBox(dialog), name.c_str());
  Press(dialog, IDOK);
}

TEST_F(Dialogs, OpenAndSaveDialogsGiveTheTypedFiles) {
  testsupport::TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.htm"}) testsupport::WriteFileBytes(dir.File(name), "x");
  std::string folder = dir.Path().substr(0, dir.Path().size() - 1);

  struct Case {
    bool save;
    TOpenOptions options;
    std::string defaultExt;
    std::wstring typed;
    std::vector<std::string> files;
    bool extensionDifferent;
  } cases[] = {
      {false, ofFileMustExist, "txt", L"a.txt", {"a.txt"}, false},
      {false, ofFileMustExist, "htm", L"a.txt", {"a.txt"}, true},
      {false, ofAllowMultiSelect | ofFileMustExist, "", L"\"a.txt\" \"c.htm\"", {"a.txt", "c.htm"}, true},
      {true, 0, "txt", L"notes", {"notes.txt"}, false}, // the default extension is added
      {true, 0, ".txt", L"page.htm", {"page.htm"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    std::unique_ptr<TOpenDialog> dialog(c.save ? new TSaveDialog(Form) : new TOpenDialog(Form));
    dialog->SetInitialDir(folder);
    dialog->SetTitle("Pick a file");
    dialog->SetFilter("Text (*.txt)|*.txt|Web page (*.htm)|*.htm|All|*.*");
    dialog->SetFilterIndex(3);
    dialog->SetDefaultExt(c.defaultExt);
    dialog->SetOptions(c.options | ofHideReadOnly);
    std::wstring caption;
    bool ok = Answering<bool>(
        L"#32770",
        [&](HWND wnd) {
          caption = WindowText(wnd);
          TypeFileName(wnd, c.typed);
        },
        [&] { return dialog->Execute(); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(caption, L"Pick a file");
    ASSERT_EQ(dialog->Files()->Count(), static_cast<int>(c.files.size()));
    for (size_t i = 0; i < c.files.size(); ++i)
      EXPECT_TRUE(SameText(dialog->Files()->Strings(static_cast<int>(i)), dir.File(c.files[i])))
          << dialog->Files()->Strings(static_cast<int>(i));
    EXPECT_TRUE(SameText(dialog->FileName(), dir.File(c.files[0])));
    EXPECT_EQ(dialog->FilterIndex(), 3);
    EXPECT_EQ((dialog->Options() & ofExtensionDifferent) != 0, c.extensionDifferent);
  }
}

// A name in any script, proposed or typed, reaches the dialog's box whole
// and comes back whole with its path: an open and a save dialog, Greek with
// its breathing and accent, pointed Hebrew, several at once.
TEST_F(Dialogs, FileDialogsKeepNamesInAnyScript) {
  testsupport::TempDir dir;
  const std::wstring folder = AnsiToWide(dir.Path()); // ends with "\"
  const std::wstring greek = L"\x1F00\x03B3\x03AC\x03C0\x03B7.txt", hebrew = L"\x05D1\x05B0\x05BC\x05E8\x05B5\x05D0.txt";
  for (const std::wstring& name : {greek, hebrew}) {
    HANDLE f = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
  }
  struct Case {
    bool save;
    TOpenOptions options;
    std::wstring proposed, typed;
    std::vector<std::wstring> files;
  } cases[] = {
      {true, 0, greek, L"", {greek}}, // the proposed name taken as it stands
      {true, 0, L"notes.txt", L"\x05E9\x05C1\x05B8\x05DC\x05D5\x05B9\x05DD", {L"\x05E9\x05C1\x05B8\x05DC\x05D5\x05B9\x05DD.txt"}},
      {false, ofFileMustExist, hebrew, hebrew, {hebrew}},
      {false, ofAllowMultiSelect | ofFileMustExist, L"", L"\"" + greek + L"\" \"" + hebrew + L"\"", {greek, hebrew}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.typed.empty() ? c.proposed : c.typed));
    std::unique_ptr<TOpenDialog> dialog(c.save ? new TSaveDialog(Form) : new TOpenDialog(Form));
    dialog->SetInitialDirW(folder.substr(0, folder.size() - 1));
    dialog->SetDefaultExt("txt");
    dialog->SetFilter("Text (*.txt)|*.txt");
    dialog->SetOptions(c.options | ofHideReadOnly);
    dialog->SetFileNameW(c.proposed);
    std::wstring shown;
    bool ok = Answering<bool>(
        L"#32770",
        [&](HWND wnd) {
          shown = WindowText(FileNameBox(wnd));
          if (c.typed.empty()) Press(wnd, IDOK);
          else TypeFileName(wnd, c.typed);
        },
        [&] { return dialog->Execute(); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(shown, c.proposed);
    ASSERT_EQ(dialog->Files()->Count(), static_cast<int>(c.files.size()));
    // The folder's letter case is the system's to give.
    const auto same = [](const std::wstring& a, const std::wstring& b) {
      return a.size() == b.size() && _wcsicmp(a.c_str(), b.c_str()) == 0;
    };
    for (size_t i = 0; i < c.files.size(); ++i)
      EXPECT_TRUE(same(dialog->Files()->GetW(static_cast<int>(i)), folder + c.files[i]))
          << i << ": " << WideToUtf8(dialog->Files()->GetW(static_cast<int>(i)));
    EXPECT_TRUE(same(dialog->FileNameW(), folder + c.files[0])) << WideToUtf8(dialog->FileNameW());
  }
}

TEST(FileDialogText, FilterAndResultBuffers) {
  EXPECT_EQ(FileDialogFilter(""), L"");
  EXPECT_EQ(FileDialogFilter("Text|*.txt|Web|*.htm;*.html"),
            std::wstring(L"Text\0*.txt\0Web\0*.htm;*.html\0\0", 29));
  // A description without a pattern still pairs up.
  EXPECT_EQ(FileDialogFilter("Text"), std::wstring(L"Text\0\0\0", 7));

  TWideStringList files;
  const wchar_t one[] = L"C:\\dir\\a.txt\0\0";
  SplitFileDialogResult(one, 15, true, files);
  EXPECT_EQ(files.Text(), "C:\\dir\\a.txt\r\n");
  const wchar_t many[] = L"C:\\dir\0a.txt\0b.txt\0\0";
  SplitFileDialogResult(many, 21, true, files);
  EXPECT_EQ(files.Text(), "C:\\dir\\a.txt\r\nC:\\dir\\b.txt\r\n");
  const wchar_t root[] = L"C:\\\0a\0b\0\0";
  SplitFileDialogResult(root, 10, true, files);
  EXPECT_EQ(files.Text(), "C:\\a\r\nC:\\b\r\n");
  SplitFileDialogResult(many, 21, false, files); // without multiple choice only the first
  EXPECT_EQ(files.Text(), "C:\\dir\r\n");
  const wchar_t none[] = L"\0";
  SplitFileDialogResult(none, 1, true, files);
  EXPECT_EQ(files.Count(), 0);
}

// The print dialog behind its system call: the structure it starts from and
// what it reads back.
class TAnsweredPrintDialog : public TPrintDialog {
public:
  using TPrintDialog::TPrintDialog;
  PRINTDLGW Seen{};
  std::function<BOOL(PRINTDLGW&)> User;

protected:
  BOOL ShowSystemDialog(PRINTDLGW& pd) override {
    Seen = pd;
    return User(pd);
  }
};

TEST_F(Dialogs, PrintDialogPageRanges) {
  struct Case {
    TPrintDialogOptions options;
    int minPage, maxPage, from, to;
    TPrintRange range;
    // What the dialog is given.
    WORD seenMin, seenMax, seenFrom, seenTo;
    DWORD flagsSet, flagsClear;
  } cases[] = {
      // "to" preset to the last page, from unset: brought to the first.
      {poPageNums, 1, 9, 0, 9, prAllPages, 1, 9, 1, 9, PD_ALLPAGES | PD_NOSELECTION | PD_HIDEPRINTTOFILE | PD_NOWARNING,
       PD_NOPAGENUMS | PD_PAGENUMS},
      {poPageNums | poSelection, 1, 5, 7, 3, prPageNums, 1, 5, 5, 5, PD_PAGENUMS, PD_NOSELECTION | PD_NOPAGENUMS},
      {poPrintToFile | poWarning, 3, 1, 2, 2, prSelection, 1, 3, 2, 2, PD_SELECTION | PD_NOPAGENUMS,
       PD_HIDEPRINTTOFILE | PD_NOWARNING},
      {poDisablePrintToFile | poPrintToFile, 0, 0, 0, 0, prAllPages, 0, 0, 0, 0, PD_DISABLEPRINTTOFILE, PD_HIDEPRINTTOFILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pages " << c.minPage << ".." << c.maxPage << " from " << c.from << " to " << c.to);
    TAnsweredPrintDialog dialog(Form);
    dialog.SetOptions(c.options);
    dialog.SetMinPage(c.minPage);
    dialog.SetMaxPage(c.maxPage);
    dialog.SetFromPage(c.from);
    dialog.SetToPage(c.to);
    dialog.SetPrintRange(c.range);
    dialog.User = [](PRINTDLGW&) { return FALSE; };
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Seen.nMinPage, c.seenMin);
    EXPECT_EQ(dialog.Seen.nMaxPage, c.seenMax);
    EXPECT_EQ(dialog.Seen.nFromPage, c.seenFrom);
    EXPECT_EQ(dialog.Seen.nToPage, c.seenTo);
    EXPECT_EQ(dialog.Seen.Flags & c.flagsSet, c.flagsSet);
    EXPECT_EQ(dialog.Seen.Flags & c.flagsClear, 0u);
    EXPECT_EQ(dialog.Seen.hwndOwner, Form->Handle());
    // Cancel leaves the component's range as it was.
    EXPECT_EQ(dialog.FromPage(), c.from);
    EXPECT_EQ(dialog.ToPage(), c.to);
  }

  // The user's answer comes back: a page range, copies, collation.
  struct Answer {
    DWORD flags;
    WORD from, to, copies;
    TPrintRange range;
  } answers[] = {
      {PD_PAGENUMS | PD_COLLATE, 2, 4, 3, prPageNums},
      {PD_SELECTION, 1, 9, 1, prSelection},
      {PD_ALLPAGES | PD_PRINTTOFILE, 1, 9, 2, prAllPages},
  };
  for (const Answer& a : answers) {
    TAnsweredPrintDialog dialog(Form);
    dialog.SetOptions(poPageNums | poSelection);
    dialog.SetMinPage(1);
    dialog.SetMaxPage(9);
    dialog.SetToPage(9);
    dialog.User = [&](PRINTDLGW& pd) {
      pd.Flags = (pd.Flags & ~(PD_PAGENUMS | PD_SELECTION | PD_ALLPAGES)) | a.flags;
      pd.nFromPage = a.from;
      pd.nToPage = a.to;
      pd.nCopies = a.copies;
      return TRUE;
    };
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.PrintRange(), a.range);
    EXPECT_EQ(dialog.FromPage(), a.from);
    EXPECT_EQ(dialog.ToPage(), a.to);
    EXPECT_EQ(dialog.Copies(), a.copies);
    EXPECT_EQ(dialog.Collate(), (a.flags & PD_COLLATE) != 0);
    EXPECT_EQ(dialog.PrintToFile(), (a.flags & PD_PRINTTOFILE) != 0);
  }
}

TEST_F(Dialogs, TheSystemsPrintDialogAnsweredWithCancel) {
  // With or without an installed printer the system's dialog (or its "no
  // printer" message) is shown and answered; the range stays.
  auto* dialog = new TPrintDialog(Form);
  dialog->SetOptions(poPageNums | poWarning);
  dialog->SetMinPage(1);
  dialog->SetMaxPage(4);
  dialog->SetToPage(4);
  // Wine here has no printer: what shows is its message, answered the same way.
  std::wstring seen;
  bool ok = Answering<bool>(
      L"#32770",
      [&](HWND wnd) {
        seen = WindowText(wnd);
        Press(wnd, IDCANCEL);
      },
      [&] { return dialog->Execute(); });
  EXPECT_FALSE(seen.empty());
  EXPECT_FALSE(ok);
  EXPECT_EQ(dialog->ToPage(), 4);
  EXPECT_EQ(dialog->Handle(), nullptr);
}

TEST_F(Dialogs, InputQueryGivesBackTypedTextExactly) {
  struct Case {
    std::wstring caption, prompt, initial, typed;
    const wchar_t* button; // null: the key below, or the box is closed
    bool result;
    std::wstring expected;
    WORD key = 0;          // pressed in the edit
  } cases[] = {
      {L"\u0395\u03c1\u03ce\u03c4\u03b7\u03c3\u03b7", L"\u038c\u03bd\u03bf\u03bc\u03b1:", L"",
       L"\u1f08\u03c1\u03c7\u1f74 \u1f26\u03bd \u1f41 \u03bb\u03cc\u03b3\u03bf\u03c2", L"OK", true,
       L"\u1f08\u03c1\u03c7\u1f74 \u1f26\u03bd \u1f41 \u03bb\u03cc\u03b3\u03bf\u03c2"},
      {L"\u05e9\u05d0\u05dc\u05d4", L"\u05e9\u05dd:", L"abc", L"\u05d1\u05bc\u05b0\u05e8\u05b5\u05d0\u05e9\u05b4\u05c1\u05d9\u05ea",
       L"OK", true, L"\u05d1\u05bc\u05b0\u05e8\u05b5\u05d0\u05e9\u05b4\u05c1\u05d9\u05ea"},
      {L"Name", L"New name:", L"\u05d0\u05d1", L"changed", L"Cancel", false, L"\u05d0\u05d1"},
      {L"Name", L"New name:", L"keep", L"changed", nullptr, false, L"keep"},
      {L"Name", L"New name:", L"old", L"\u03b1\u03b2", nullptr, true, L"\u03b1\u03b2", VK_RETURN}, // the default button
      {L"Name", L"New name:", L"old", L"new", nullptr, false, L"old", VK_ESCAPE},                  // the cancel button
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    std::wstring value = c.initial, shownCaption, shownValue;
    bool ok = Answering<bool>(
        L"TForm",
        [&](HWND wnd) {
          shownCaption = WindowText(wnd);
          HWND edit = ChildOf(wnd, L"Edit");
          shownValue = WindowText(edit);
          SetWindowTextW(edit, c.typed.c_str());
          if (c.button) {
            PostMessageW(ChildOf(wnd, L"Button", c.button), BM_CLICK, 0, 0);
          } else if (c.key) {
            PostMessageW(edit, WM_KEYDOWN, c.key, 0);
            PostMessageW(edit, WM_KEYUP, c.key, 0);
          } else {
            PostMessageW(wnd, WM_CLOSE, 0, 0);
          }
        },
        [&] { return InputQueryW(c.caption, c.prompt, value); });
    EXPECT_EQ(ok, c.result);
    EXPECT_EQ(shownCaption, c.caption);
    EXPECT_EQ(shownValue, c.initial);
    EXPECT_EQ(value, c.expected);
  }

  // The 8-bit form carries code-page text both ways.
  std::string value = "caf\xE9";
  bool ok = Answering<bool>(
      L"TForm",
      [](HWND wnd) {
        HWND edit = ChildOf(wnd, L"Edit");
        std::wstring text = WindowText(edit) + L"!";
        SetWindowTextW(edit, text.c_str());
        PostMessageW(ChildOf(wnd, L"Button", L"OK"), BM_CLICK, 0, 0);
      },
      [&] { return InputQuery("Title", "Prompt", value); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, "caf\xE9!");
}

} // namespace
