// The notes store's formatting services as modules see them.
#include "core/modules/NotesMarkup.h"

INotesMarkupSource* NotesMarkupSource = nullptr;
