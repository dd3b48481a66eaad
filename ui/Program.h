#pragma once
class TUnitRegistry;
namespace ui {
// Adds the user interface's units to the program's start-up order.
void RegisterUnits(TUnitRegistry& registry);
// The program body: runs after every unit has started; returns the exit code.
int RunProgram(const TUnitRegistry& units);
}
