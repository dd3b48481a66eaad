/*
 * Passes one registry to the cipher units first, then the file units.
 */
#include "db/RegisterUnits.h"

#include "db/cipher/CipherUnits.h"
#include "db/files/PFSManager.h"
#include "platform/rtl/Units.h"

namespace db {
void RegisterUnits(TUnitRegistry& registry) {
  RegisterCipherUnits(registry);
  RegisterFileUnits(registry);
}
}
