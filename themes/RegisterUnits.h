#pragma once
class TUnitRegistry;
namespace themes {
// Adds the themed command bars' units to the program's start-up order: the
// theme manager, then the themed items, which register "Default" and make
// it the current theme.
void RegisterUnits(TUnitRegistry& registry);
}
