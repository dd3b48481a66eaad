// Start-up and shutdown of the cipher library's registries (the cipher
// classes and the text formats).
#pragma once

class TUnitRegistry;

namespace db {
void RegisterCipherUnits(TUnitRegistry& registry);
}
