// Saving and restoring where the dockable windows of a form are: which dock
// and row, where along it, floating and where, visible or not, and the dock
// a floating window returns to. One section per window, named by a prefix
// and the window's Name; windows add keys of their own through their
// ReadPositionData / WritePositionData hooks.
#pragma once

#include <string>

#include "commandbars/CbDock.h"

class TCustomIniFile;

// The first dock owned by owner whose Name equals name without regard to
// case; null when none (or name is empty).
TCbDock* FindDockByName(TComponent* owner, const std::string& name);

// Generic forms over any store. Writing checks every name first, so a
// window or dock without a Name fails before anything is written.
void ReadDockLayout(TComponent* owner, const TCbLayoutReadAccess& access);
void WriteDockLayout(TComponent* owner, const TCbLayoutWriteAccess& access);

// Over an INI file (the system's profile functions, no cache): the section
// of a window is sectionNamePrefix + its Name.
void LoadDockLayoutFromIni(TComponent* owner, const std::string& iniFileName, const std::string& sectionNamePrefix);
// The same from settings already open (a file read into memory once).
void LoadDockLayoutFromIni(TComponent* owner, TCustomIniFile& ini, const std::string& sectionNamePrefix);
void SaveDockLayoutToIni(TComponent* owner, const std::string& iniFileName, const std::string& sectionNamePrefix);
