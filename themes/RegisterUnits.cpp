/*
 * Queues two start-up entries: one calls the theme manager, the other registers the theme
 * factories by name and sets up the shared caption font and the current theme.
 */
#include "themes/RegisterUnits.h"

#include "platform/rtl/Units.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxFlatTheme.h"
#include "themes/CbxStripesTheme.h"
#include "themes/CbxVazerizTheme.h"
#include "themes/CbxNexus.h"

namespace themes {

void RegisterUnits(TUnitRegistry& registry) {
  // The manager measures the display and opens the visual-style data before
  // any theme reads them.
  registry.Add({"CbxThemeManager", ulThemes, [] { ThemeManager(); }, nullptr});
  registry.Add({"Cbx", ulThemes,
                [] {
                  // A name that is already registered keeps its factory.
                  if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
                  if (!IsThemeRegistered("FlatLX")) RegisterTheme("FlatLX", MakeFlatLXTheme);
                  if (!IsThemeRegistered("NewFlatLX")) RegisterTheme("NewFlatLX", MakeNewFlatLXTheme);
                  if (!IsThemeRegistered("StripesLX")) RegisterTheme("StripesLX", MakeStripesLXTheme);
                  if (!IsThemeRegistered("VazerizUD")) RegisterTheme("VazerizUD", MakeVazerizUDTheme);
                  DefaultThemeCaptionFont();
                  // Asks for a theme by name, so it has to follow the registrations above.
                  CreateThemeNexus("Default");
                },
                [] {
                  // Undoes the set-up in reverse order, nexus before font.
                  FreeThemeNexus();
                  FreeDefaultThemeCaptionFont();
                }});
}

} // namespace themes
