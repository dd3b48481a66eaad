/* A module with the kinds of exports the crash reporter's export look-ups
   meet: named ones, one by ordinal only, and one forwarded to the kernel.
   It also makes threads through its own import of CreateThread. */
#include <windows.h>

__declspec(dllexport) int ExportedFirst(void) { return 1; }
__declspec(dllexport) int ExportedSecond(void) { return 2; }
int OrdinalOnly(void) { return 3; }

static DWORD WINAPI WaitThenEnd(LPVOID event) { return WaitForSingleObject((HANDLE)event, 10000) == WAIT_OBJECT_0 ? 7 : 1; }

/* A thread that waits for the event, then ends with exit code 7. */
HANDLE StartModuleThread(HANDLE event, DWORD* id) { return CreateThread(NULL, 0, WaitThenEnd, event, 0, id); }
