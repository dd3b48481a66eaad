// A stand-in visual-style library for tests. Wine's test prefixes run
// without a visual style, so the themed paths of the drawing code would
// never run; while a TFakeVisualStyles lives, the layer's uxtheme table is
// one whose style data are numbered handles, whose backgrounds are solid
// fills in a colour made from class, part and state (PartColor) inside a
// one-pixel outline (EdgeColor), and which counts every open and close per
// class.
#pragma once

#include <map>
#include <string>

#include "platform/gui/Graphics.h"
#include "platform/gui/SystemApi.h"

class TFakeVisualStyles {
public:
  // Puts the table in force with visual styles on, and lets the holders of
  // style data follow (a theme change as the system would send it).
  TFakeVisualStyles();
  // Styles off (what is open is closed through this table), then the
  // system's table again, followed by another theme change.
  ~TFakeVisualStyles();
  TFakeVisualStyles(const TFakeVisualStyles&) = delete;
  TFakeVisualStyles& operator=(const TFakeVisualStyles&) = delete;

  // The colour a background of class (its upper-case name), part and state
  // is filled with.
  static TColor PartColor(const std::wstring& className, int part, int state);
  // The colour of its outermost ring of pixels.
  static TColor EdgeColor(const std::wstring& className, int part, int state);

  // Opens and closes of a class's style data so far, and handles open now
  // (of all classes).
  int Opens(const std::wstring& className) const;
  int Closes(const std::wstring& className) const;
  int OpenNow() const;
  // Every class opened so far.
  std::map<std::wstring, int> OpenedClasses() const;
  // Backgrounds drawn of a class's part so far.
  int Draws(const std::wstring& className, int part) const;

  // What the system does at a change of visual style: WM_THEMECHANGED to
  // every top-level window of this thread.
  static void BroadcastThemeChange();

private:
  TUxThemeApi FApi;
  TUxThemeApiOverride* FOverride = nullptr;
};
