/* A module with the kinds of exports the crash reporter's export look-ups
   meet: named ones, one by ordinal only, and one forwarded to the kernel. */
__declspec(dllexport) int ExportedFirst(void) { return 1; }
__declspec(dllexport) int ExportedSecond(void) { return 2; }
int OrdinalOnly(void) { return 3; }
