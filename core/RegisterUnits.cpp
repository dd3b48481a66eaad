#include "core/RegisterUnits.h"

#include "core/lang/CoreLang.h"
#include "platform/rtl/Units.h"

namespace core {
void RegisterUnits(TUnitRegistry& registry) {
  registry.Add({"bsLangUn", ulLocalization, core::lang::InitializeUnit, core::lang::FinalizeUnit});
}
}
