/*
 * Works on copies of the shared module files, so that indexes are built in a temporary folder.
 * Open finds every source before it starts any globals, and keeps the given order, so Module(i) is
 * files[i].
 */
#include "tests/ui/RealModules.h"

#include "core/lang/CoreLang.h"
#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "core/settings/Globals.h"

std::unique_ptr<TRealModules> TRealModules::Open(const std::vector<std::pair<std::string, ModuleKind>>& files) {
  std::vector<std::string> paths;
  for (const auto& file : files) {
    paths.push_back(testsupport::TestDataPath("modules/" + file.first));
    if (paths.back().empty()) return nullptr;
  }
  std::unique_ptr<TRealModules> shared(new TRealModules);
  core::lang::EnsureCoreLang();
  InitGlobals(shared->FFolder.Path());
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string path = shared->FFolder.File(files[i].first);
    testsupport::WriteFileBytes(path, testsupport::ReadFileBytes(paths[i]));
    TIndexHeader header;
    BuildModuleIndex(path, header);
    shared->FModules.push_back(std::make_unique<TVolume>(path, files[i].second));
  }
  return shared;
}

TRealModules::~TRealModules() {
  // As a member the vector would be destroyed after this body, when the globals are already gone.
  FModules.clear();
  FinalizeGlobals();
  core::lang::FinalizeUnit();
}

std::vector<std::string> TRealModules::PlainLines(const std::string& bytes) {
  // The empty entry puts verse 1 at index 1. Text after the last newline is dropped.
  std::vector<std::string> lines{""};
  size_t start = 0;
  for (size_t at; (at = bytes.find('\n', start)) != std::string::npos; start = at + 1) {
    std::string line;
    bool tag = false;
    for (char c : bytes.substr(start, at - start)) {
      if (c == '<') tag = true;
      // Appending between the two bracket tests drops both brackets: "a<i>b</i>" gives "ab".
      if (!tag && c != '\r') line += c;
      if (c == '>') tag = false;
    }
    lines.push_back(line);
  }
  return lines;
}
