/*
 * Saves and restores window placement through callback records, so the walk over the windows does
 * not depend on the store. The INI entry points fill such a record with the four adaptors below
 * and a TIniReadWriteData on their own stack, then call WriteDockLayout or ReadDockLayout. Reading
 * passes each window with a usable saved place to ApplyDockablePosition, while the docks are
 * locked. Only components listed directly by the owner are visited.
 */
#include "commandbars/CbLayoutStore.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

namespace {

const char* const NoWindowName = "Cannot save dockable window's position because Name property is not set";
const char* const NoDockName = "Cannot save dockable window's position because DockedTo's Name property not set";
constexpr int LayoutRev = 2000;

// Travels as the record's untyped Data pointer, which the four adaptors cast back without a check,
// so they must be paired with this type. The INI file is borrowed for the length of one call.
struct TIniReadWriteData {
  TCustomIniFile* IniFile;
  std::string SectionNamePrefix;
};

int IniReadInteger(const std::string& windowName, const std::string& key, int def, void* data) {
  auto* d = static_cast<TIniReadWriteData*>(data);
  return d->IniFile->ReadInteger(d->SectionNamePrefix + windowName, key, def);
}

std::string IniReadString(const std::string& windowName, const std::string& key, const std::string& def, void* data) {
  auto* d = static_cast<TIniReadWriteData*>(data);
  return d->IniFile->ReadString(d->SectionNamePrefix + windowName, key, def);
}

void IniWriteInteger(const std::string& windowName, const std::string& key, int value, void* data) {
  auto* d = static_cast<TIniReadWriteData*>(data);
  d->IniFile->WriteInteger(d->SectionNamePrefix + windowName, key, value);
}

void IniWriteString(const std::string& windowName, const std::string& key, const std::string& value, void* data) {
  auto* d = static_cast<TIniReadWriteData*>(data);
  d->IniFile->WriteString(d->SectionNamePrefix + windowName, key, value);
}

// Moves one window to its saved place; a null dock means floating. Row, position and the window's
// own data are set before the parent changes, so the dock finds them when it takes the window in.
void ApplyDockablePosition(TComponent* owner, TCbCustomDockableWindow* w, TCbDock* dock,
                           const TCbLayoutReadAccess& access) {
  const std::string& name = w->Name();
  // The present row and position serve as defaults, so a missing key changes nothing.
  w->SetDockRow(access.ReadInt(name, "DockRow", w->DockRow(), access.Data));
  w->SetDockPos(access.ReadInt(name, "DockPos", w->DockPos(), access.Data));
  TPoint p{access.ReadInt(name, "FloatLeft", 0, access.Data), access.ReadInt(name, "FloatTop", 0, access.Data)};
  // The hooks work on a copy, which leaves the caller's record as it was for the next window. The
  // same copy goes to PositionDataApplied once the window is arranged.
  TCbLayoutReadAccess own = access;
  w->ReadPositionData(own);
  w->SetFloatingPosition(p);
  if (dock) {
    w->SetParent(dock);
  } else {
    w->SetFloating(true);
    w->MoveOnScreen(true);
    if (w->UseLastDock()) {
      std::string last = access.ReadString(name, "LastDock", "", access.Data);
      // A last dock that was not saved or no longer exists leaves the window's current one in
      // place.
      if (!last.empty())
        if (TCbDock* d = FindDockByName(owner, last)) w->SetLastDock(d);
    }
  }
  w->Arrange();
  w->PositionDataApplied(own);
}

} // namespace

TCbDock* FindDockByName(TComponent* owner, const std::string& name) {
  if (name.empty()) return nullptr;
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (auto* d = dynamic_cast<TCbDock*>(owner->Components(i)); d && CompareText(d->Name(), name) == 0) return d;
  return nullptr;
}

void WriteDockLayout(TComponent* owner, const TCbLayoutWriteAccess& access) {
  std::vector<TCbCustomDockableWindow*> windows;
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TCbCustomDockableWindow*>(owner->Components(i))) windows.push_back(w);
  // Every name is checked before the first key is written: a failure must
  // not leave a layout that is half old and half new.
  for (TCbCustomDockableWindow* w : windows) {
    if (w->Name().empty()) throw Exception(NoWindowName);
    // A dock that does not allow dragging may be nameless, because its name is not written as
    // DockedTo.
    if (!w->IsFloating() && w->CurrentDock() && w->CurrentDock()->AllowDrag() &&
        w->CurrentDock()->Name().empty())
      throw Exception(NoDockName);
  }
  for (TCbCustomDockableWindow* w : windows) {
    std::string dockedTo;
    // A plus sign stands for floating. A window that neither floats nor has a dock is left out, so
    // its earlier entries stay. For a dock without dragging the value stays empty, and reading
    // then restores no position.
    if (w->IsFloating())
      dockedTo = "+";
    else if (!w->CurrentDock())
      continue;
    else if (w->CurrentDock()->AllowDrag())
      dockedTo = w->CurrentDock()->Name();
    std::string lastDock = w->LastDock() ? w->LastDock()->Name() : std::string();
    const std::string& name = w->Name();
    access.WriteInt(name, "Rev", LayoutRev, access.Data);
    access.WriteInt(name, "Visible", w->Visible() ? 1 : 0, access.Data);
    access.WriteString(name, "DockedTo", dockedTo, access.Data);
    access.WriteString(name, "LastDock", lastDock, access.Data);
    access.WriteInt(name, "DockRow", w->DockRow(), access.Data);
    access.WriteInt(name, "DockPos", w->DockPos(), access.Data);
    access.WriteInt(name, "FloatLeft", w->FloatingPosition().X, access.Data);
    access.WriteInt(name, "FloatTop", w->FloatingPosition().Y, access.Data);
    TCbLayoutWriteAccess own = access;
    w->WritePositionData(own);
  }
}

void ReadDockLayout(TComponent* owner, const TCbLayoutReadAccess& access) {
  // All docks stay locked while the windows move, so each arranges once
  // with every restored row and position in place.
  std::vector<TCbDock*> docks;
  // Ends the updates in reverse order, and covers just the docks that were really locked if
  // locking stopped halfway.
  auto unlock = [&] {
    for (size_t i = docks.size(); i-- > 0;) docks[i]->EndUpdate();
  };
  try {
    for (int i = 0; i < owner->ComponentCount(); ++i)
      if (auto* d = dynamic_cast<TCbDock*>(owner->Components(i))) {
        d->BeginUpdate();
        docks.push_back(d);
      }
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      auto* w = dynamic_cast<TCbCustomDockableWindow*>(owner->Components(i));
      if (!w) continue;
      const std::string& name = w->Name();
      if (name.empty()) throw Exception(NoWindowName);
      // A window without saved data reads 0 here and is skipped, as is one with a different
      // revision.
      if (access.ReadInt(name, "Rev", 0, access.Data) != LayoutRev) continue;
      // Visibility is restored before the dock is looked at, so it applies even when the saved
      // dock is gone or no longer allows dragging.
      w->SetVisible(access.ReadInt(name, "Visible", w->Visible() ? 1 : 0, access.Data) != 0);
      std::string dockedTo = access.ReadString(name, "DockedTo", "", access.Data);
      if (dockedTo.empty()) continue;
      if (dockedTo == "+") {
        ApplyDockablePosition(owner, w, nullptr, access);
      } else if (TCbDock* d = FindDockByName(owner, dockedTo); d && d->AllowDrag()) {
        ApplyDockablePosition(owner, w, d, access);
      }
    }
  } catch (...) {
    unlock();
    throw;
  }
  unlock();
}

void LoadDockLayoutFromIni(TComponent* owner, const std::string& iniFileName, const std::string& sectionNamePrefix) {
  TIniFile ini(iniFileName);
  LoadDockLayoutFromIni(owner, ini, sectionNamePrefix);
}

void LoadDockLayoutFromIni(TComponent* owner, TCustomIniFile& ini, const std::string& sectionNamePrefix) {
  // Lives on this stack frame, which is enough because ReadDockLayout finishes with the record
  // before it returns.
  TIniReadWriteData data{&ini, sectionNamePrefix};
  TCbLayoutReadAccess access;
  access.ReadInt = IniReadInteger;
  access.ReadString = IniReadString;
  access.Data = &data;
  ReadDockLayout(owner, access);
}

void SaveDockLayoutToIni(TComponent* owner, const std::string& iniFileName, const std::string& sectionNamePrefix) {
  TIniFile ini(iniFileName);
  TIniReadWriteData data{&ini, sectionNamePrefix};
  TCbLayoutWriteAccess access;
  access.WriteInt = IniWriteInteger;
  access.WriteString = IniWriteString;
  access.Data = &data;
  WriteDockLayout(owner, access);
}
