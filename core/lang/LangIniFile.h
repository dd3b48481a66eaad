// TbsINIFile: a memory INI file that writes itself back when it is freed,
// so that a caller who changed it never loses the change silently.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/IniFiles.h"

class TbsINIFile : public TMemIniFile {
public:
  LEXARO_CLASS_NAME(TbsINIFile)
  // Reads the whole file; a missing file starts empty.
  explicit TbsINIFile(const std::string& fileName);
  // A modified file that exists and is writable is saved; one that does not
  // exist is created when it holds a section. A modified read-only file, or
  // a save that fails, is reported through Notice and the change is lost.
  ~TbsINIFile() override;

  // Where the destructor's notices go; the default shows a message box.
  // Tests and programs without a window may replace it.
  static std::function<void(const std::string& text)> Notice;
};
