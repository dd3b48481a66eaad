// Saving rules of the localisation library's memory INI file.
#include "core/lang/LangIniFile.h"

#include "platform/gui/MsgBox.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"

std::function<void(const std::string& text)> TbsINIFile::Notice = [](const std::string& text) {
  ShowMessageBox(text, "", mbiNone, mbbOK);
};

TbsINIFile::TbsINIFile(const std::string& fileName) : TMemIniFile(fileName) {}

namespace {

// Attributes of an existing file; -1 when there is none.
int FileAttributes(const std::string& name) {
  TSearchRec rec;
  if (FindFirst(name, faAnyFile & ~faDirectory, rec) != 0) return -1;
  int attr = rec.Attr;
  FindClose(rec);
  return attr;
}

} // namespace

TbsINIFile::~TbsINIFile() {
  // Nothing may leave a destructor: a failed save becomes a notice.
  try {
    int attr = FileExists(FileName()) ? FileAttributes(FileName()) : -1;
    bool save = false;
    if (attr >= 0) {
      if (Modified()) {
        if (attr & faReadOnly) {
          if (Notice) Notice("File \"" + FileName() + "\" is read-only");
        } else {
          save = true;
        }
      }
    } else {
      TStringList sections;
      ReadSections(sections);
      save = sections.Count() > 0;
    }
    if (save) UpdateFile();
  } catch (const std::exception& e) {
    try {
      if (Notice) Notice(e.what());
    } catch (...) {
    }
  }
}
