// The updater as the program carries it: "upd.exe" in the program's
// resources, byte for byte the built updater, and run as its own process.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/rtl/Files.h"
#include "tests/TestSupport.h"

TEST(UpdaterProgramTest, TheProgramCarriesTheUpdater) {
  const std::string updater = testsupport::BuildFolder() + "updater\\upd.exe";
  const std::string program = testsupport::BuildFolder() + "bin\\lexaro.exe";
  ASSERT_TRUE(FileExists(updater));
  HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, module);
  HRSRC resource = FindResourceA(module, "UPDATE_EXE", MAKEINTRESOURCEA(10));
  ASSERT_NE(nullptr, resource);
  const DWORD size = SizeofResource(module, resource);
  const char* data = static_cast<const char*>(LockResource(LoadResource(module, resource)));
  EXPECT_EQ(testsupport::ReadFileBytes(updater), std::string(data, size));
  FreeLibrary(module);
  // The updater links only the code it calls: compiled into a batch with
  // other files, it once carried the whole program and doubled the program's
  // size and every update's download.
  WIN32_FILE_ATTRIBUTE_DATA programFile{};
  ASSERT_TRUE(GetFileAttributesExA(program.c_str(), GetFileExInfoStandard, &programFile));
  EXPECT_LT(uint64_t(size) * 8, uint64_t(programFile.nFileSizeLow) | uint64_t(programFile.nFileSizeHigh) << 32)
      << "the updater is " << size << " bytes";
}

TEST(UpdaterProgramTest, RunsTheSetupAndEnds) {
  testsupport::TempDir dir;
  const std::string target = dir.File("prog.exe");
  testsupport::WriteFileBytes(target, "old");
  testsupport::WriteFileBytes(dir.File("new.bin"), "new");
  std::string command = "\"" + testsupport::BuildFolder() + "updater\\upd.exe\" 0 \"" + target + "\" \"cmd.exe /c copy /y " +
                        dir.File("new.bin") + " " + target + "\"";
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(testsupport::StartProcess(command, "", 0, process));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 30000));
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(0u, code);
  EXPECT_EQ("new", testsupport::ReadFileBytes(target));
  EXPECT_EQ("old", testsupport::ReadFileBytes(target + ".$$$"));
}
