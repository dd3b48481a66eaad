// The real modules of tests/data for the tests of the windows that show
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

class TRealModules {
public:
  // Null (the running test failed with the file's name) when one of the
  // files is not in tests/data.
  static std::unique_ptr<TRealModules> Open(const std::vector<std::pair<std::string, ModuleKind>>& files);
  // Frees the modules, then the globals and the folder.
  ~TRealModules();
  TRealModules(const TRealModules&) = delete;
  TRealModules& operator=(const TRealModules&) = delete;

  TVolume* Module(size_t index) const { return FModules[index].get(); }
  testsupport::TempDir& Folder() { return FFolder; }
  // The lines of a module file without the module's tags: line v is verse v.
  static std::vector<std::string> PlainLines(const std::string& bytes);

private:
  TRealModules() = default;
  testsupport::TempDir FFolder;
  std::vector<std::unique_ptr<TVolume>> FModules;
};
