// The real modules of the shared data for the tests of the windows that show
// verses: copied into a fresh program folder (the engine's globals started
// there, with the English book names), their indexes built, opened.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/modules/ModuleKind.h"
#include "tests/TestSupport.h"

class TVolume;

class TSharedModules {
public:
  // Null when one of the files is not in the shared data.
  static std::unique_ptr<TSharedModules> Open(const std::vector<std::pair<std::string, ModuleKind>>& files);
  // Frees the modules, then the globals and the folder.
  ~TSharedModules();
  TSharedModules(const TSharedModules&) = delete;
  TSharedModules& operator=(const TSharedModules&) = delete;

  TVolume* Module(size_t index) const { return FModules[index].get(); }
  testsupport::TempDir& Folder() { return FFolder; }
  // The lines of a module file without the module's tags: line v is verse v.
  static std::vector<std::string> PlainLines(const std::string& bytes);

private:
  TSharedModules() = default;
  testsupport::TempDir FFolder;
  std::vector<std::unique_ptr<TVolume>> FModules;
};
