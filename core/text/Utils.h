// Utils: the small services the engine and the reader share - text
// conversions, clipboard writers, language-file values, version text,
// programs and updates, and a few window services. Class operations only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/gui/WindowHandle.h"

struct TOSVersion;
class TStrings;
class IVerseSource;
struct TBRef;

class Utils {
public:
  Utils() = delete;

  // ---- conversions ----
  // Broken UTF-8 (cut-off or ill-formed sequences) reads as U+FFFD; a
  // character outside the basic plane becomes its surrogate pair.
  static std::wstring Utf8ToWide(std::string_view s);
  // A surrogate pair becomes one 4-byte sequence.
  static std::string WideToUtf8(std::wstring_view s);
  // Code page 0 is the system's. The system's own conversion: a character the
  // code page cannot hold becomes its look-alike ("\u0101 \u0107 \u010C" gives
  // "a c C") or the code page's default character.
  static std::string WideToCodePage(std::wstring_view s, unsigned codePage);
  static std::wstring CodePageToWide(std::string_view s, unsigned codePage);
  static std::string CodePageToUtf8(std::string_view s, unsigned codePage);
  static std::string Utf8ToCodePage(std::string_view s, unsigned codePage);
  // Swaps the two bytes of every unit (big-endian to little-endian and back).
  static std::wstring SwapByteOrder(std::wstring_view s);
  // The code page of a GDI charset; 0 (the system code page) when the system knows none.
  static unsigned CharsetToCodePage(uint8_t charset);
  // The GDI charset of a code page; 1 (the default charset) when the system knows none.
  static uint8_t CodePageToCharset(unsigned codePage);
  // All lines concatenated without separators.
  static std::string JoinStrings(const TStrings& lines);

  // ---- verse references (core/search/References.cpp) ----
  // Reads "Gen 1:1-5; 3", "Jn 3.16", "Ps cxix 1", "1 Sam 3:4 6", Greek
  // numerals: sets ref's book and appends its items. A book that is not
  // recognised, or a chapter the book does not have, ends the reading with
  // what was read so far; nothing raises.
  static void ParseReference(const std::string& text, TBRef& ref);
  // The first range the text names as verse indexes: a whole chapter runs
  // from its first to its last verse, an end beyond the chapter is cut at
  // the chapter's end, "Gen 1:1-2:3" runs across chapters and "Gen 50:26-
  // Exodus 1:1" across books. False (from and to 0) when the text names no
  // verse that exists.
  static bool ParseVerseRange(const std::string& text, int& from, int& to);
  // The book whose pattern fits the name best; -1 when the name is shorter
  // than minLength or no pattern fits.
  static int FindBook(const std::string& name, int minLength);
  // 0 when the text is no Roman numeral (I, V, X, L, C, D, M, either case).
  static int RomanToInt(const std::string& text);
  // 0 when the text is no Greek alphabetic numeral (code page 1253, either
  // case, keraia optional).
  static int GreekNumeralToInt(const std::string& text);
  // Turns the reference marks of a note ("<a href=#>Gen 1:1</a>",
  // "#Gen 1:1|") into links; the text unchanged when there are none.
  static std::string LinkNoteReferences(const std::string& html);
  static void AddRefItem(int chapter, int first, int last, TBRef& ref);
  static std::string RemoveDigits(const std::string& text);
  static std::string DigitsOnly(const std::string& text);
  static bool IsDigit(char c);
  // GlobalUtils::FoldGreekUpper.
  static void GreekUpper(std::string& text);

  // ---- clipboard ----
  // Put the text with its terminating zero on the clipboard as plain
  // (CF_TEXT) or Unicode (CF_UNICODETEXT) text, adding to what is there.
  static void SetClipboardAnsi(std::string_view text);
  static void SetClipboardWide(std::wstring_view text);
  // Replace the clipboard's content with the text in both forms, the other
  // form converted with the charset's code page. With holdViewer the
  // clipboard viewer ignores the change; it watches again afterwards, also
  // when writing fails. Raise EClipboardError when the clipboard is held by
  // another window.
  static void CopyAnsiText(std::string_view text, uint8_t charset, bool holdViewer);
  static void CopyWideText(std::wstring_view text, uint8_t charset, bool holdViewer);
  // The verses first..last (last 0: first alone) as plain text, numbered
  // "n. " when there are several, after the chapter's name when asked,
  // holding the viewer.
  static void CopyVersesAsText(int first, int last, bool withHeading, IVerseSource& module);

  // ---- files, programs and the system ----
  // One value of an INI-like file (see IniValue.cpp); defaultValue on any failure.
  static std::string ReadIniFileValue(const std::string& fileName, const std::string& section,
                                      const std::string& key, const std::string& defaultValue);
  // "a.b.c.d" from the file's fixed product version; "X.X.X.X" when there is none.
  static std::string GetFileVersion(const std::string& fileName);
  // Starts the command line, its window hidden or shown normally. Bit 0 of
  // waitFlags: wait until the program is idle and then, with waitForEnd,
  // until it ends; without bit 0 nothing is waited for. True when the
  // program started.
  static bool RunProgram(const std::string& commandLine, bool hidden, bool waitForEnd, unsigned waitFlags);
  // True when a command-line parameter (or one of params, the parameters
  // after the program name) equals the switch without regard to case.
  static bool HasSwitch(const std::string& switchText);
  static bool HasSwitch(const std::string& switchText, const std::vector<std::string>& params);
  // True when no other top-level window has the window's class name.
  static bool IsSingleInstance(TWindowHandle window);
  // The running system as a code: 1 Windows 95, 2 Windows 95 "B", 5 ME,
  // 6 NT 3.1, 7 NT 3.5, 8 NT 3.51, 9 NT 4, 10 Windows 2000, 11 XP, 0 any other.
  static int WindowsVersion();
  static int WindowsVersionCode(const TOSVersion& version);

  // ---- online update ----
  // Writes the updater program (resource "update_exe") to the file.
  static void ExtractUpdater(const std::string& fileName);
  // Hands over to the updater named by "upd.dat" in the current folder, once
  // the main window has agreed to close. When the window refuses, or anything
  // fails, the program goes on as it was; the answer tells the two apart, so
  // that a failure can be said.
  // Told: a file the update needs could not be written, which the reader
  // was told; nothing was started. beforeTelling runs first, so that a
  // window the close query hid is back under the message.
  enum class THandOverResult { Started, Declined, Failed, Told };
  static THandOverResult LaunchUpdate(const std::function<void()>& beforeTelling = {});
  // Removes what an applied update left behind; failures are ignored.
  static void CleanUpAfterUpdate();
  // A file name from the update service or the hand-over file, accepted only
  // as a plain name of a file in the program's folder: no folder part, no
  // drive, no "..", no device name, no characters that file names cannot
  // hold, and only a program (".exe") that is neither this program nor its
  // updater. Empty when refused.
  static std::string SafeDownloadName(const std::string& name);

  // ---- windows ----
  // The colour with its luminance (0..240) replaced; system colours resolved first.
  static TColor ColorWithLuminance(TColor color, int luminance);
  // lock: the window stops redrawing; unlock: it redraws again, at once,
  // frame and children included. Nothing for a missing window.
  static void LockRedraw(TWindowHandle control, bool lock);
  // An information box titled with the message "rc_app_message_title".
  static void InfoBox(const std::string& text);
  // Blinks a frame around the control three times (TBlinkThread); nothing
  // for a missing window.
  static void BlinkControl(TWindowHandle control);
};
