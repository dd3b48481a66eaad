#include "core/RegisterUnits.h"

#include "platform/rtl/Units.h"

namespace core {
void RegisterUnits(TUnitRegistry& registry) {
  (void)registry; // the engine's units join here as they are built
}
}
