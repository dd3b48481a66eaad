#include "ui/mainwindow/LayoutResource.h"

#include "platform/gui/Win.h"

#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"

std::string ExtractLayoutResource(const std::string& name, const std::string& folder, void* module) {
  const std::string file = IncludeTrailingPathDelimiter(folder) + name + ".lyt";
  if (FileExists(file)) return file;
  const auto instance = static_cast<HMODULE>(module);
  // Resource names are looked up without regard to case.
  HRSRC info = FindResourceA(instance, ("layout_" + name).c_str(), MAKEINTRESOURCEA(10)); // RT_RCDATA
  HGLOBAL loaded = info ? LoadResource(instance, info) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return {};
  const DWORD size = SizeofResource(instance, info);
  try {
    TFileStream stream(file, fmCreate);
    stream.WriteBuffer(data, size);
  } catch (...) {
    DeleteFile(file);
    return {};
  }
  return file;
}
