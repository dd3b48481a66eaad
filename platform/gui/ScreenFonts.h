// The font families installed for the screen (and those of any device, such
// as a printer), as the font pickers and the modules' font lists see them,
// and the system's font substitutes.
#pragma once

#include "platform/gui/Win.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TFont;
class TWinControl;

// Face names of the fonts a device context offers, sorted case-insensitively
// without duplicates; vertical variants ("@Name") are left out.
std::vector<std::string> DeviceFontNames(HDC dc);
// The substitute the system names for a font: the value named after it in
// the key "SOFTWARE\Microsoft\Windows NT\CurrentVersion\FontSubstitutes"
// of HKEY_LOCAL_MACHINE (up to its first null); name itself when there is
// none or it is empty.
std::string FontSubstitute(const std::string& name);

// Face names of the installed screen fonts, sorted case-insensitively; read
// from the system on first use and kept.
const std::vector<std::string>& ScreenFontNames();
// True when name is an installed screen font (letter case ignored).
bool IsScreenFont(const std::string& name);
// Drops the kept list so that the next call reads the system again.
void RefreshScreenFonts();

// True when the font the system gives for face (bold or not) has a glyph
// of its own for ch; what the system might borrow from a linked font does
// not count. Answers are kept, 256 characters at a time.
bool FontHasGlyph(const std::string& face, bool bold, wchar_t ch);
// The first installed face of a list of faces known to cover many scripts
// (polytonic Greek, pointed Hebrew among them) that has a glyph for every
// character of text; empty when none has. Answers are kept.
std::string FaceWithGlyphs(std::wstring_view text, bool bold);

// The face to draw text in where a font of face (bold or not) was chosen:
// face itself when its font has a glyph of its own for every character of
// text that is a combining mark or from the Greek block up (or no other
// face has them either), else the first face FaceWithGlyphs names for them.
// The system draws a character the font lacks from a linked font in simple
// scripts, but shapes right-to-left and other complex scripts (Hebrew among
// them) and combining marks with the font's own glyphs only: without this
// they show as boxes.
std::string FaceForText(const std::string& face, bool bold, std::wstring_view text);

// While it lives, dc draws with a font like its own in the face FaceForText
// names for text; nothing changes when that is dc's own face, or dc's font
// is a symbol font.
class TTextFaceScope {
public:
  TTextFaceScope(HDC dc, std::wstring_view text);
  ~TTextFaceScope();
  TTextFaceScope(const TTextFaceScope&) = delete;
  TTextFaceScope& operator=(const TTextFaceScope&) = delete;

private:
  HDC FDc;
  HFONT FFont = nullptr;
  HGDIOBJ FOld = nullptr;
};

// A system control that draws every text it shows in the window's one font
// (the tabs, a list box, a combo box's list and field): where the control's
// font lacks the script of a text (a Greek or pointed Hebrew title), the
// window is given the same font in a face that has it, else the letters
// show as boxes. The control tells it each change of its texts or font.
class TWindowTextFace {
public:
  TWindowTextFace();
  ~TWindowTextFace();
  TWindowTextFace(const TWindowTextFace&) = delete;
  TWindowTextFace& operator=(const TWindowTextFace&) = delete;

  // The window shows texts now (all of them, joined); fontChanged: the
  // control's own font changed since.
  void Follow(TWinControl& control, std::wstring_view texts, bool fontChanged = false);
  // A text came in: the window's face changes only when it lacks its letters.
  // all gives every text, for when it must.
  template <class All> void Added(TWinControl& control, std::wstring_view text, All all) {
    if (!HasLetters(control, text)) Follow(control, all());
  }
  // A new window has the control's own font.
  void WindowCreated();
  // Whether a face other than the control's is in use.
  bool Other() const { return FFont != nullptr; }

private:
  bool HasLetters(TWinControl& control, std::wstring_view text) const;
  std::unique_ptr<TFont> FFont;
};
