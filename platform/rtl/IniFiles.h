// Settings files of sections and key=value lines: TCustomIniFile, the common
// interface with typed reads and writes; TIniFile over the system's profile
// functions (every write on disk at once, no cache); TMemIniFile, the whole
// file in memory with fast case-insensitive lookups, written by UpdateFile.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Object.h"
#include "platform/rtl/StringList.h"

class TCustomIniFile : public TObject {
public:
  LEXARO_CLASS_NAME(TCustomIniFile)
  explicit TCustomIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
  ~TCustomIniFile() override = default;

  const std::string& FileName() const { return FFileName; }

  virtual std::string ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) = 0;
  // Section, key and value must not hold a line break (nor the key a "="):
  // they could not be read back and would break the file's structure.
  virtual void WriteString(const std::string& section, const std::string& ident, const std::string& value) = 0;
  // Text that is not an integer (decimal, "$" or "0x" hexadecimal) gives the default.
  virtual int ReadInteger(const std::string& section, const std::string& ident, int defaultValue);
  virtual void WriteInteger(const std::string& section, const std::string& ident, int value);
  // An integer: 0 is false, any other number true; other text gives the default.
  virtual bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue);
  virtual void WriteBool(const std::string& section, const std::string& ident, bool value);
  // Numbers with "." as the decimal separator, whatever the locale.
  virtual double ReadFloat(const std::string& section, const std::string& ident, double defaultValue);
  virtual void WriteFloat(const std::string& section, const std::string& ident, double value);

  // Text in any script. What the system code page holds is stored as
  // WriteString stores it, so a value written before reads the same; other
  // text as "%utf8%" and its UTF-8 form, every byte but printable ASCII as
  // "%" and two hexadecimal digits, which any code page reads alike.
  std::wstring ReadStringW(const std::string& section, const std::string& ident, const std::wstring& defaultValue);
  void WriteStringW(const std::string& section, const std::string& ident, const std::wstring& value);

  // Key names of a section, in file order.
  virtual void ReadSection(const std::string& section, TStrings& strings) = 0;
  virtual void ReadSections(TStrings& strings) = 0;
  // "key=value" lines of a section.
  virtual void ReadSectionValues(const std::string& section, TStrings& strings) = 0;
  virtual bool SectionExists(const std::string& section);
  virtual bool ValueExists(const std::string& section, const std::string& ident);
  virtual void EraseSection(const std::string& section) = 0;
  virtual void DeleteKey(const std::string& section, const std::string& ident) = 0;
  virtual void UpdateFile() = 0;

protected:
  void CheckWritable(const std::string& section, const std::string& ident, const std::string& value) const;
  std::string FFileName;
};

// Reads and writes go straight to the file through the system's profile
// functions; another object on the same file (or another process) sees every
// write at once. A name without a folder means the current folder (the
// profile functions would look in the Windows folder).
// A profile read opens the file each time (some 0.3 ms under Wine), so
// ReadString answers from the file's text parsed as those functions read it,
// while the file keeps the time and size it had then and nothing in this
// process has written a settings file since. A file they read in ways of
// their own (non-ASCII text, control characters, odd section lines) is left
// to them.
class TIniFile : public TCustomIniFile {
public:
  LEXARO_CLASS_NAME(TIniFile)
  explicit TIniFile(const std::string& fileName);
  ~TIniFile() override;

  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& defaultValue) override;
  void WriteString(const std::string& section, const std::string& ident, const std::string& value) override;
  void ReadSection(const std::string& section, TStrings& strings) override;
  void ReadSections(TStrings& strings) override;
  void ReadSectionValues(const std::string& section, TStrings& strings) override;
  void EraseSection(const std::string& section) override;
  void DeleteKey(const std::string& section, const std::string& ident) override;
  // Flushes what the system may still hold for the file.
  void UpdateFile() override;

private:
  struct TSnapshot;
  bool ReadFromSnapshot(const std::string& section, const std::string& ident, const std::string& defaultValue,
                        std::string& value);
  std::mutex FSnapshotLock; // the settings may be read from any thread
  std::unique_ptr<TSnapshot> FSnapshot;
};

// The whole file in memory: read at construction (a missing file is empty),
// written back only by UpdateFile. Sections and keys are matched without
// regard to case and keep their order; lines of a section without "="
// (comments) are kept but are no keys. Blank lines are dropped.
class TMemIniFile : public TCustomIniFile {
public:
  LEXARO_CLASS_NAME(TMemIniFile)
  explicit TMemIniFile(const std::string& fileName);
  ~TMemIniFile() override;

  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& defaultValue) override;
  void WriteString(const std::string& section, const std::string& ident, const std::string& value) override;
  void ReadSection(const std::string& section, TStrings& strings) override;
  void ReadSections(TStrings& strings) override;
  void ReadSectionValues(const std::string& section, TStrings& strings) override;
  bool SectionExists(const std::string& section) override;
  bool ValueExists(const std::string& section, const std::string& ident) override;
  void EraseSection(const std::string& section) override;
  void DeleteKey(const std::string& section, const std::string& ident) override;
  // Writes every section as "[name]" and its lines, CR LF after each line
  // and an empty line after each section; clears Modified.
  void UpdateFile() override;

  // Forgets every section.
  void Clear();
  // The file's lines as UpdateFile would write them / replace the content
  // by parsed lines.
  void GetStrings(TStrings& list) const;
  void SetStrings(const TStrings& list);
  // Takes another file name; with reload the content is read from it.
  void Rename(const std::string& fileName, bool reload);

  // Set by every write, key deletion, section erase and Clear; cleared by
  // UpdateFile and by reading the file.
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }

private:
  struct TLine {
    std::string Name; // the key, or the whole line when it is no key
    std::string Value;
    bool IsKey;
  };
  struct TSection {
    std::string Name;
    std::vector<TLine> Lines;
    std::unordered_map<std::string, size_t> Keys; // folded key -> first line
    void Reindex();
  };

  void LoadValues();
  void Parse(const std::vector<std::string>& lines);
  TSection* FindSection(const std::string& section) const;
  TSection& AddSection(const std::string& section);
  const TLine* FindLine(const std::string& section, const std::string& ident) const;
  std::vector<std::string> Lines() const;

  std::vector<std::string> FPreamble; // lines before the first section
  std::vector<std::unique_ptr<TSection>> FSections;
  std::unordered_map<std::string, TSection*> FSectionIndex; // folded name
  bool FHasBom = false;
  bool FModified = false;
};
