#pragma once
class TUnitRegistry;
namespace core {
// Adds the Bible text engine's units to the program's start-up order.
void RegisterUnits(TUnitRegistry& registry);
}
