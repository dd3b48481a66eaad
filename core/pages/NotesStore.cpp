// The notes store the pages read; set by the store once it is open.
#include "core/pages/NotesStore.h"

INotesStore* PagesNotesStore = nullptr;
