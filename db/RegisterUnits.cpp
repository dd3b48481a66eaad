#include "db/RegisterUnits.h"

#include "platform/rtl/Units.h"

namespace db {
void RegisterUnits(TUnitRegistry& registry) {
  (void)registry; // the database engine's units join here as they are built
}
}
