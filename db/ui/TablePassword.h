// The one thing the password dialog does to a storage manager, kept apart
// from the window code: the engine's compression levels and the window
// layer's colours share the names clNone and clDefault, so no file sees
// both headers.
#pragma once

#include <string>

class TDbDataManager;

void StoreTablePassword(TDbDataManager& manager, const std::string& password);
