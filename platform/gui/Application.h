// TApplication: the program's handle, path and title, message boxes, the
// message pump, and the one place an escaped exception goes.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>

class TApplication {
public:
  void Initialize(HINSTANCE instance);

  HINSTANCE Instance() const { return FInstance; }
  // Owner of message boxes; the main window once it exists.
  HWND Handle() const { return FHandle; }
  void SetHandle(HWND handle) { FHandle = handle; }
  // Full path of the program file (8-bit, system code page).
  std::string ExeName() const;
  const std::string& Title() const { return FTitle; }
  void SetTitle(std::string title) { FTitle = std::move(title); }

  // Text and caption in the system code page. Returns the button pressed (IDOK...).
  int MessageBox(const std::string& text, const std::string& caption, UINT flags);
  int MessageBoxW(const std::wstring& text, const std::wstring& caption, UINT flags);
  // When set, message boxes go here instead of the screen (the test programs
  // set it so that no box can wait for a click that never comes).
  std::function<int(const std::wstring& text, const std::wstring& caption, UINT flags)> OnMessageBox;

  // Dispatches every waiting message, then returns.
  void ProcessMessages();
  // Runs the message loop until Terminate or WM_QUIT.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // Where an exception that escaped a handler, thread or callback ends up.
  // EAbort is silent. The default shows the message in a box; crash reporting
  // replaces it through OnException.
  void HandleException(const std::exception& e);
  void HandleCurrentException(); // call inside a catch (...) block
  std::function<void(const std::exception&)> OnException;

private:
  bool ProcessMessage(MSG& msg);
  HINSTANCE FInstance = nullptr;
  HWND FHandle = nullptr;
  std::string FTitle = "Lexaro";
  bool FTerminated = false;
};

extern TApplication* const Application;
