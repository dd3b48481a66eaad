#pragma once
class TUnitRegistry;
namespace db {
// Adds the database engine's units to the program's start-up order.
void RegisterUnits(TUnitRegistry& registry);
}
