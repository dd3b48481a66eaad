// The system's clock and memory figure for the engine's caches.
#include "db/containers/SystemSource.h"

#include "platform/rtl/SysInfo.h"

TdbSystemSource TdbSystemSource::Default() {
  return {[] { return GetTickCount32(); }, [] { return uint64_t(AvailPhysClamped32()); }};
}
