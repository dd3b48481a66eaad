/*
 * Hands a target to a replaceable opener when one is set, otherwise to ShellExecuteW, and gives
 * false when that function is not available.
 */
#include "platform/gui/Shell.h"

#include "platform/gui/Win.h"

#include "platform/gui/SystemApi.h"
#include "platform/rtl/Unicode.h"

namespace {
TShellOpener& Opener() {
  static TShellOpener opener;
  return opener;
}
} // namespace

bool ShellOpen(const std::string& target) {
  if (target.empty()) return false;
  if (Opener()) return Opener()(target);
  const auto execute = Shell32Api().ShellExecuteW;
  if (!execute) return false;
  const std::wstring wide = Utf8ToWide(target);
  const auto result = reinterpret_cast<intptr_t>(
      execute(GetDesktopWindow(), L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // The returned handle is really a number: 32 and below are error codes, 33 the smallest success.
  return result > 32;
}

TShellOpener SetShellOpener(TShellOpener opener) {
  TShellOpener old = std::move(Opener());
  Opener() = std::move(opener);
  return old;
}
