/* Where the keys go, for the tour: a Windows program of the tour's own, run in the tour's prefix
   beside the reader, that reads the window holding the keyboard focus in the foreground window's
   thread (its class, its selection, its text) and can select a range of an edit in it. The tour
   reads back what it typed with it and types again what a loaded machine lost.

   It answers one line a command read from its input:
     read                      -> "none" | "<hwnd> <class> <sel start> <sel end> <text as UTF-8 hex>"
     select <hwnd> <from> <to> -> "ok" | "busy"
   A window too busy to answer within its time gives "busy". */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const UINT WAIT_MS = 5000;

static void hex(const char* bytes, int n) {
  for (int i = 0; i < n; ++i) printf("%02x", (unsigned char)bytes[i]);
}

static void read_focus(void) {
  HWND fg = GetForegroundWindow();
  DWORD thread = fg ? GetWindowThreadProcessId(fg, NULL) : 0;
  GUITHREADINFO info;
  memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  if (!thread || !GetGUIThreadInfo(thread, &info) || !info.hwndFocus) {
    printf("none\n");
    return;
  }
  HWND f = info.hwndFocus;
  wchar_t cls[128];
  char cls8[256];
  if (!GetClassNameW(f, cls, 128)) cls[0] = 0;
  WideCharToMultiByte(CP_UTF8, 0, cls, -1, cls8, sizeof cls8, NULL, NULL);
  for (char* c = cls8; *c; ++c)
    if (*c == ' ') *c = '_';
  DWORD_PTR length = 0, sel = 0;
  if (!SendMessageTimeoutW(f, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, WAIT_MS, &length)) {
    printf("busy\n");
    return;
  }
  wchar_t* text = calloc(length + 2, sizeof(wchar_t));
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(f, WM_GETTEXT, length + 1, (LPARAM)text, SMTO_ABORTIFHUNG, WAIT_MS, &got) ||
      !SendMessageTimeoutW(f, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, WAIT_MS, &sel)) {
    free(text);
    printf("busy\n");
    return;
  }
  int n = WideCharToMultiByte(CP_UTF8, 0, text, (int)got, NULL, 0, NULL, NULL);
  char* utf8 = malloc(n + 1);
  WideCharToMultiByte(CP_UTF8, 0, text, (int)got, utf8, n, NULL, NULL);
  printf("%llu %s %u %u ", (unsigned long long)(UINT_PTR)f, cls8[0] ? cls8 : "-", (unsigned)LOWORD(sel),
         (unsigned)HIWORD(sel));
  hex(utf8, n);
  printf("\n");
  free(utf8);
  free(text);
}

int main(void) {
  char line[256];
  while (fgets(line, sizeof line, stdin)) {
    unsigned long long hwnd;
    int from, to;
    if (strncmp(line, "read", 4) == 0) {
      read_focus();
    } else if (sscanf(line, "select %llu %d %d", &hwnd, &from, &to) == 3) {
      DWORD_PTR r;
      printf(SendMessageTimeoutW((HWND)(UINT_PTR)hwnd, EM_SETSEL, from, to, SMTO_ABORTIFHUNG, WAIT_MS, &r) ? "ok\n"
                                                                                                          : "busy\n");
    } else {
      printf("?\n");
    }
    fflush(stdout);
  }
  return 0;
}
