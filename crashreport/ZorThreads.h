// The crash reporter's thread registry and thread services: names, classes
// and creators of the program's threads for the report titles, the lists of
// threads and modules, and suspending a thread without deadlocking the
// reporter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- Registry ---------------------------------------------------------------

// Creates the registry's locks. False when they cannot be had: the reporter
// then runs on without a registry (titles fall back to "thread $id").
bool OpenThreadRegistry();
void CloseThreadRegistry();
bool ThreadRegistryOpen();

// Sets, updates or (with neither name nor creator address) removes the
// record of a thread. handle may be null; the registry keeps a handle of its
// own to notice that the thread has ended.
void RegisterThreadInfo(uint32_t threadId, void* handle, const std::string& name, uint32_t creatorThreadId,
                        uintptr_t creatorAddress, const std::string& className);
// An empty name removes the record; "-" hides the thread from reports.
void NameThread(uint32_t threadId, const std::string& name);
// Names threads by the debuggers' convention (exception 0x406D1388 with a
// name record), which is then continued; off again with false.
void HookThreadNaming(bool hook);

struct TThreadInfo {
  bool Found = false;
  std::string Name, ClassName;
  uintptr_t CreatorAddress = 0;
  uint32_t CreatorThreadId = 0;
};
// The record of a thread; waits at most waitMs for the registry lock (Found
// false when the lock or the record is not had).
TThreadInfo ThreadInfoOf(uint32_t threadId, uint32_t waitMs = 50);
// Number of records (for tests).
int RegisteredThreadCount();

// "<name> ($id)", or "thread $id" [+ " (<class>)"]; empty for a thread named
// "-" unless includeHidden.
std::string ThreadTitle(uint32_t threadId, bool includeHidden, uintptr_t* creatorAddress = nullptr,
                        uint32_t* creatorThreadId = nullptr);

// ---- Threads and modules ------------------------------------------------------

std::vector<uint32_t> ListThreadIds();
void* OpenThreadById(uint32_t threadId, uint32_t access);

struct TModule {
  uintptr_t Handle = 0;
  std::string Name;    // file name without folder
  std::string Folder;  // without the trailing "\"
  std::string Version; // empty unless asked for and present
};
std::vector<TModule> ListModules(bool withVersions);

// Suspends the thread only while holding both reporter locks (2 s each at
// most), so that a suspended thread can never hold one of them. False when
// the thread was not suspended.
bool SuspendThreadSafely(void* threadHandle);
// Suspends (pause) or resumes every other thread of the saved list; with
// refresh the list is taken anew (pause) or threads that came up meanwhile
// are noted as late threads (resume).
void PauseThreads(bool pause, bool refresh);
void PruneLateThreads();

// ---- Thread hooks --------------------------------------------------------------

// Puts the registry behind the thread class's start, end and failing Execute
// hooks, and hooks thread creation through CreateThread in the import table
// of every loaded module, so that threads made directly (also by other
// modules) are registered with their creator and their failures reported.
void HookThreads();
void UnhookThreads();
// Sets every import slot of the module that holds from to to. False when the
// import table is invalid (a descriptor or its address table outside the
// image); slots of the descriptors before it are set already. A module of
// the other width, or one without imports, is left alone (true).
bool PatchImportSlots(uintptr_t module, uintptr_t from, uintptr_t to);

// Exit code of a thread whose function or Execute raised.
constexpr uint32_t FailedThreadExitCode = 0xFFFFFFFF;
