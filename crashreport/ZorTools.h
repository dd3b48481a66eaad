// Operating-system services of the crash reporter: the Windows version,
// file versions, loaded images and their exports, symbol-name unmangling and
// a wrap-safe tick difference.
#pragma once

#include <cstdint>
#include <string>

struct TOS {
  uint32_t MajorVersion = 0;
  uint32_t MinorVersion = 0;
  uint32_t BuildNumber = 0;
  std::string ServicePackText;
  bool Is9x = false;
  uint8_t Kind9x = 0;
  bool IsNT = false;
  uint8_t KindNT = 0;
  uint8_t Kind = 0;
  uint32_t ServicePackNumber = 0;
  std::string Description;
};

extern const char* const OsKindTexts[13];

TOS OsInfo();
// The version numbers as the system reports them, turned into a TOS.
TOS OsInfoFromVersion(bool is9x, uint32_t major, uint32_t minor, uint32_t build, const std::string& servicePack);
// Free system resources exist only on the Windows 9x family: 0 elsewhere.
int FreeResourcePercent(int kind);
uint64_t FileVersionOf(const std::string& fileName);
std::string VersionToStr(uint64_t version);

// Addresses are pointer-sized here: the 64-bit program's images lie above
// 4 GB.
bool ModuleOfAddress(uintptr_t address, uintptr_t& module, std::string& fileName);
// End (exclusive) of the image that starts at module.
bool ModuleImageEnd(uintptr_t module, uintptr_t& end);
uintptr_t OwnModule();
// The NT headers, or 0 unless module starts with "MZ" and points to "PE\0\0".
uintptr_t ImageNtHeaders(uintptr_t module);
uintptr_t ImageDirectory(uintptr_t module, int index, uint32_t* size = nullptr);
uintptr_t ExportByName(uintptr_t module, const std::string& name);
uintptr_t ExportByOrdinal(uintptr_t module, uint32_t ordinal);
std::string ExportNameOfAddress(uintptr_t module, uintptr_t address, bool unmangle);

// What the reporter needs of an image's headers, read from either the 32-bit
// or the 64-bit layout.
struct TImageLayout {
  bool Is64 = false;
  uint32_t SizeOfImage = 0;
  uint32_t EntryPoint = 0;
  uint32_t BaseOfCode = 0, SizeOfCode = 0;
  uint32_t BaseOfData = 0, SizeOfInitializedData = 0, SizeOfUninitializedData = 0;
  bool FirstSectionIsCode = false;
  uint32_t FirstSectionAddress = 0, FirstSectionSize = 0;
  uint32_t DirectoryAddress[16] = {}, DirectorySize[16] = {};
};
bool ReadImageLayout(uintptr_t module, TImageLayout& layout);

// A region state and protection (MEM_*, PAGE_*) that may be read: committed,
// readable, no guard.
bool ReadableProtection(uint32_t state, uint32_t protect);
// Every page of the range of this process's memory may be read. The system's
// copy routine is no substitute: under some compatibility layers it copies
// from inaccessible pages of the own process, and it costs a round trip to
// the server per call.
bool OwnRangeReadable(uintptr_t address, size_t count);
// The module's code range: the first section when it is code, else the
// declared code base and size; end exclusive.
bool ImageCodeRange(uintptr_t module, uintptr_t& start, uintptr_t& end);
// The declared data range: data base plus initialised and uninitialised size.
bool ImageDataRange(uintptr_t module, uintptr_t& start, uintptr_t& end);

// Images the loader does not know: 32-bit code fixtures placed in memory
// with headers of their own. ModuleOfAddress names them like loaded modules.
void RegisterFixtureModule(uintptr_t base, uint32_t size, const std::string& fileName);
void UnregisterFixtureModule(uintptr_t base);

bool UnmangleName(std::string& name, std::string& unitName);

// ---- Hidden per-thread message windows ----
// Other parts of the reporter hang handlers on a thread's message window
// (the freeze watchdog, the hand-over of work to the main thread). A handler
// is a plain routine, or a method: a routine with its object.
using TMsgHandlerProc = void (*)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t& result);
using TMsgMethodProc = void (*)(void* object, void* window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                intptr_t& result);
struct TMsgHandler {
  uint32_t Message = 0;
  TMsgHandlerProc Plain = nullptr;
  TMsgMethodProc Method = nullptr; // used when Plain is none
  void* Object = nullptr;
  bool SameHandler(const TMsgHandler& other) const {
    return Plain == other.Plain && Method == other.Method && Object == other.Object;
  }
};

// The thread's message window (0 = the calling thread), made when the calling
// thread is that thread and has none yet; nullptr otherwise.
void* MsgWindowOfThread(uint32_t threadId = 0);
// The message number now bound, or 0 when the window cannot be had or the
// same handler is bound to that message already; message 0 takes the lowest
// free number from 1024 up.
uint32_t AddThreadMsgHandler(const TMsgHandler& handler, uint32_t message = 0, uint32_t threadId = 0);
// Unbinds every matching binding (message 0: any); a window left without
// handlers is destroyed, on its own thread directly, from any other by a
// close message.
void RemoveThreadMsgHandler(const TMsgHandler& handler, uint32_t message = 0, uint32_t threadId = 0);

// A plain callback address that calls method(object, ...). The thunk is
// 32-bit x86 code; the 64-bit program has no such thunk and gets nullptr
// (its message windows carry the object in the handler record instead).
void* MethodToStdcall(void* code, void* object);
uint32_t TickSince(uint32_t startTick);
uint32_t TickSince(uint32_t startTick, uint32_t now);

// Puts the text on the clipboard as plain text; false when it cannot.
bool PutTextOnClipboard(const std::string& text, void* ownerWindow);
