// Times the notes store on what the reader does most: saving one verse note
// (find the verse's row or insert one, post, flush the table), averaged over
// 1,000 new notes, then 1,000 edits of them, then 20,000 edits (so that the
// journal's checkpoints are counted in), and listing the noted verses of one
// chapter. bench/notes_vs_sqlite.py sets SQLite's figures beside these.
//   NotesBench [folder]   (default: the TEMP folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/notes/Edb.h"
#include "db/dataset/DbDataManager.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Process.h"

namespace {

constexpr int Saves = 1000;
constexpr int ChapterFrom = 23146 + 25 * 10; // a span of 25 verses among the notes
constexpr int ChapterTo = ChapterFrom + 24;

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Verses spread over the Bible; note i of a run is on Verse(i).
int Verse(int i) { return 1 + (i * 31) % 31102; }

std::string Text(int i, int pass) {
  std::string text = "Note " + std::to_string(i) + " of pass " + std::to_string(pass) + ": ";
  while (text.size() < 200) text += "grace and peace ";
  return text;
}

} // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? bench::WindowsPath(argv[1]) : GetEnvironmentVariable("TEMP");
  folder = IncludeTrailingBackslash(folder);
  const std::string file = folder + "notesbench.edb";
  DeleteFile(file);
  try {
    TDbIO::OpenDatabase(file);
    // Where a save's time goes: the table flush's steps, timed through the
    // engine's hook. A journal frame calls step 1 when it starts (so step 1
    // holds the find and the post) and step 2 once written; a checkpoint
    // calls steps 1 to 5 (records and BLOB blocks written and flushed,
    // journal record written and flushed, in place, header, journal
    // emptied), so step 3 marks the saves that checkpointed. Their steps are
    // counted apart: booked with the frames', a checkpoint's flush would
    // look like a slow find.
    double saveMs[6] = {};
    int saveSteps3 = 0;
    auto last = std::chrono::steady_clock::now();
    std::string saveSteps; // the steps of the save under way
    TDbDataManager::FlushFault = [&](int step) {
      if (step < 1 || step > 5) return;
      const double since = Ms(last);
      saveMs[step] += since;
      saveSteps += " " + std::to_string(step) + ":" + std::to_string(since).substr(0, 6);
      if (step == 3) ++saveSteps3;
      last = std::chrono::steady_clock::now();
    };
    // Passes: 1,000 new notes, 1,000 edits of them, then 20,000 more edits
    // (20 rounds over the same notes), long enough to take in the
    // checkpoints that a journal of that many frames costs.
    const char* const passNames[] = {"save one note (insert)", "save one note (edit)",
                                     "save one note (20,000 edits, checkpoints in)"};
    for (int pass = 0; pass < 3; ++pass) {
      const int saves = pass < 2 ? Saves : 20 * Saves;
      double frameMs[3] = {}; // find and post, frame written
      int frames = 0, checkpoints = 0;
      double checkpointSavesMs = 0;
      std::string checkpointSteps;
      const auto t = std::chrono::steady_clock::now();
      for (int n = 0; n < saves; ++n) {
        const int i = n % Saves;
        for (double& ms : saveMs) ms = 0;
        saveSteps3 = 0;
        const auto start = std::chrono::steady_clock::now();
        last = start;
        saveSteps.clear();
        TDbIO::SetVerseNote(Verse(i), Text(i, pass < 2 ? pass : 2 + n / Saves), "default");
        if (saveSteps3 > 0) {
          ++checkpoints;
          checkpointSavesMs += Ms(start);
          checkpointSteps += " [" + saveSteps + " ]";
        } else {
          ++frames;
          frameMs[1] += saveMs[1];
          frameMs[2] += saveMs[2];
        }
      }
      const double ms = Ms(t);
      std::printf("%-44s %9.3f ms/save\n", passNames[pass], ms / saves);
      std::printf("of which, per save without a checkpoint: find and post %.3f ms, journal frame written %.3f ms; "
                  "%d checkpoints took %.3f ms in all, %.3f ms per save (steps, ms:%s)\n",
                  frames ? frameMs[1] / frames : 0.0, frames ? frameMs[2] / frames : 0.0, checkpoints,
                  checkpointSavesMs, checkpointSavesMs / saves, checkpointSteps.c_str());
    }
    TDbDataManager::FlushFault = nullptr;
    // Notes on every verse of the span, so that the list has work to do.
    for (int v = ChapterFrom; v <= ChapterTo; v += 2) TDbIO::SetVerseNote(v, "chapter note", "default");
    int listed = 0;
    const int lists = 10000;
    const double ms = bench::BestMilliseconds(3, [&] {
      for (int i = 0; i < lists; ++i) {
        std::vector<int> verses;
        listed = TDbIO::ListVerseNoteVerses(ChapterFrom, ChapterTo, verses, "default");
      }
    });
    std::printf("%-44s %9.3f us/list (%d verses)\n", "list the noted verses of a chapter", ms * 1000.0 / lists, listed);
    TDbIO::FreeDatabase();
  } catch (const Exception& e) {
    std::printf("failed: %s\n", e.Message().c_str());
    return 1;
  }
  DeleteFile(file);
  return 0;
}
