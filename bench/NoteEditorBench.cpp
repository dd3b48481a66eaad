// The note editor in the reader's main window (1100 x 760, the King James
// module, the Default theme, the notes file in a fresh program folder): the
// time from the notes pane's Edit on a verse to the editor painted, and from
// Save to the note stored and the windows that show it painted again: a new
// note on the chapter the reader is on (the verse gains its mark there) and a
// changed note (the mark stays, so only the notes page changes).
// Each runs 30 times on different verses; best and median are printed, with
// the store's write, the notes page and the Bible page (reloaded and
// painted, as a new note's save reloads it) alone for comparison. A new
// note's saves are also split by whether the verse's mark changed the page's
// height: then the page's scroll bar is drawn again, which costs
// milliseconds under Wine. NoteSaveFloorBench does the same window work with
// none of the reader's: what is left of a save above it is the reader's own.
// Targets: opening under 50 ms, saving under 5 ms.
// Usage: NoteEditorBench; the module comes from tests/data.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/lang/CoreLang.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxNexus.h"
#include "themes/CbxTheme.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/notes/NotesEditor.h"
#include "ui/notes/NotesPane.h"
#include "ui/common/NotesStoreFacade.h"
#include "ui/notes/VerseNoteStore.h"

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  const std::string folder =
      bench::ReaderProgramFolder("lexaro-noteeditor-bench", "pos.Left=0\r\npos.Top=0\r\npos.Width=1100\r\npos.Height=760\r\n");
  if (folder.empty()) return 1;
  DeleteFileA((folder + "user.edb").c_str());
  core::lang::EnsureCoreLang();
  InitGlobals(folder);
  RegisterTheme("Default", MakeDefaultTheme);
  CreateThemeNexus("Default");
  CreateVolumeManager();
  ui::OpenNotesDatabase(folder + "user.edb");
  int failures = 0;
  {
    Application->OnMessageBox = [&failures](const std::wstring&, const std::wstring&, UINT) {
      ++failures;
      return IDOK;
    };
    TMainReaderForm form(nullptr);
    TfrmEditNotes editor(nullptr);
    TNotesPane& pane = *form.NotesPane;
    pane.Editor = &editor;
    editor.OnEditorClosed = [&pane](int code, int data) { pane.NotesEditorClosed(code, data); };
    form.Show();
    Application->ProcessMessages();
    std::vector<double> opening, saving, savingWork, editing, editingWork, page, bible, store;
    // New notes whose mark changed the page's height, and so the range of
    // its scroll bar, and those whose did not: the bar's window is drawn
    // again in the first case only.
    std::vector<double> savingBarChanged, savingBarKept;
    for (int run = 0; run < 31; ++run) {
      const int verse = 1000 + run * 37;
      // The reader is on the verse's chapter: a new note marks the verse there.
      if (TfmBibleView* view = form.ActiveView()) view->ShowModuleVerse(verse, form.CurrentVolume());
      pane.ShowNotesPage(verse, true);
      Application->ProcessMessages();
      auto start = std::chrono::steady_clock::now();
      pane.actNotesEditExecute(nullptr);
      RedrawWindow(editor.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      const double opened = bench::MillisecondsSince(start);
      editor.InsertText("A note on verse " + std::to_string(verse) + ", \xCE\xB1\xCF\x89 caf\xC3\xA9.");
      const T32ScrollBar* bar = form.ActiveView() ? form.ActiveView()->html->VerticalBar() : nullptr;
      const int rangeBefore = bar ? bar->Max32() : 0;
      start = std::chrono::steady_clock::now();
      editor.cmdSaveClick(nullptr);
      const double savedWork = bench::MillisecondsSince(start);
      const bool barChanged = bar && bar->Max32() != rangeBefore;
      if (run == 5) bench::PrintInvalidWindows(form.Handle(), "a new note saved leaves to repaint");
      RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      const double saved = bench::MillisecondsSince(start);
      Application->ProcessMessages();
      // The same note opened again, changed and saved: the verse keeps its mark.
      pane.actNotesEditExecute(nullptr);
      RedrawWindow(editor.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      editor.InsertText(" More.");
      start = std::chrono::steady_clock::now();
      editor.cmdSaveClick(nullptr);
      const double editedWork = bench::MillisecondsSince(start);
      if (run == 5) bench::PrintInvalidWindows(form.Handle(), "a changed note saved leaves to repaint");
      RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      const double edited = bench::MillisecondsSince(start);
      Application->ProcessMessages();
      start = std::chrono::steady_clock::now();
      pane.RefreshNotesPage();
      RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      const double shown = bench::MillisecondsSince(start);
      // The page the new note's mark changed, reloaded as the save reloads
      // it: the largest single part of that save.
      start = std::chrono::steady_clock::now();
      if (TfmBibleView* view = form.ActiveView()) view->RefreshPage();
      RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      const double reloaded = bench::MillisecondsSince(start);
      start = std::chrono::steady_clock::now();
      ui::SetVerseNote(verse + 1, "Only the store " + std::to_string(run));
      const double alone = bench::MillisecondsSince(start);
      // The first run makes the editor's window and opens the store.
      if (run == 0) {
        std::printf("first opening %.2f ms, first save %.2f ms\n", opened, saved);
        continue;
      }
      opening.push_back(opened);
      saving.push_back(saved);
      (barChanged ? savingBarChanged : savingBarKept).push_back(saved);
      savingWork.push_back(savedWork);
      editing.push_back(edited);
      editingWork.push_back(editedWork);
      page.push_back(shown);
      bible.push_back(reloaded);
      store.push_back(alone);
    }
    // Where a save spends its time: the messages sent while it runs, and
    // what runs outside them. prepare opens the editor on the note.
    auto profileSaves = [&](const char* what, bool withRepaint, const std::function<void(int run)>& prepare) {
      bench::TMessageProfile profile;
      double all = 0;
      const int runs = 10;
      for (int run = 0; run < runs; ++run) {
        profile.SetRecording(false);
        prepare(run);
        profile.SetRecording(true);
        const auto start = std::chrono::steady_clock::now();
        editor.cmdSaveClick(nullptr);
        if (withRepaint) RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        all += bench::MillisecondsSince(start);
        profile.SetRecording(false);
        RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        Application->ProcessMessages();
      }
      std::printf("%s, %d times, profiled: %.3f ms each, %.3f ms of it outside messages\n", what, runs, all / runs,
                  (all - profile.OutermostMs()) / runs);
      profile.Print("the messages of those saves, over all runs", 0.2);
    };
    profileSaves("a new note's save to the windows painted", true, [&](int run) {
      const int verse = 3000 + run * 41;
      if (TfmBibleView* view = form.ActiveView()) view->ShowModuleVerse(verse, form.CurrentVolume());
      pane.ShowNotesPage(verse, true);
      Application->ProcessMessages();
      pane.actNotesEditExecute(nullptr);
      RedrawWindow(editor.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      editor.InsertText("A new note.");
    });
    profileSaves("a changed note's save before the repaint", false, [&](int) {
      pane.actNotesEditExecute(nullptr);
      RedrawWindow(editor.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      editor.InsertText(" Again.");
    });
    uint8_t format = 0;
    const bool kept = ui::VerseNote(1000 + 30 * 37, format).find("A note on verse") != std::string::npos;
    bench::PrintBestAndMedian("Edit on a verse to the editor painted", opening);
    bench::PrintBestAndMedian("Save of a new note, stored and shown", saving);
    bench::PrintBestAndMedian("  of which the save before the repaint", savingWork);
    if (!savingBarKept.empty()) bench::PrintBestAndMedian("  those that leave the scroll range", savingBarKept);
    if (!savingBarChanged.empty()) bench::PrintBestAndMedian("  those that change it (its bar redrawn)", savingBarChanged);
    std::printf("  (%zu of %zu new notes changed the page's scroll range)\n", savingBarChanged.size(), saving.size());
    bench::PrintBestAndMedian("Save of a changed note, stored and shown", editing);
    bench::PrintBestAndMedian("  of which the save before the repaint", editingWork);
    bench::PrintBestAndMedian("the notes page shown again alone", page);
    bench::PrintBestAndMedian("the Bible page reloaded alone", bible);
    bench::PrintBestAndMedian("the store's write alone", store);
    std::printf("notes kept: %s, message boxes: %d\n", kept ? "yes" : "NO", failures);
    std::printf("targets: opening under 50 ms, saving under 5 ms\n");
    std::fflush(stdout);
    Application->OnMessageBox = nullptr;
    pane.Editor = nullptr;
  }
  ui::FreeNotesDatabase();
  FreeVolumeManager();
  FreeThemeNexus();
  FinalizeGlobals();
  return 0;
}
