// The Bible text engine's units in the program's start-up order.
#include "core/RegisterUnits.h"

#include "core/lang/CoreLang.h"
#include "core/notes/Edb.h"
#include "core/search/References.h"
#include "core/settings/Globals.h"
#include "core/strutil/SxStrings.h"
#include "platform/rtl/Units.h"

namespace core {
void RegisterUnits(TUnitRegistry& registry) {
  registry.Add({"bsLangUn", ulLocalization, core::lang::InitializeUnit, core::lang::FinalizeUnit});
  registry.Add({"SxStrings", ulLocalization,
                [] {
                  BuildCharTypeTable();
                  BuildCaseMap();
                },
                nullptr});
  registry.Add({"lxGlobals", ulGlobals, [] { InitGlobals(); }, [] { FinalizeGlobals(); }});
  // A footnote on a Bible page links its references as a note on the
  // notes page does.
  registry.Add({"lxNoteLinks", ulGlobals, [] { InstallNoteReferenceLinker(true); },
                [] { InstallNoteReferenceLinker(false); }});
  registry.Add({"uEdb", ulNotesStore, [] { TDbIO::OpenDatabase(FindUserDatabaseFile()); }, [] { TDbIO::FreeDatabase(); }});
}
}
