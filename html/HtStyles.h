// Style properties and the cascade, fonts and font runs, and the conversion
// of style values (lengths, font sizes, colours, box metrics) to numbers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/HtMeasure.h"
#include "html/HtPool.h"
#include "html/HtShared.h"

class TSection;
class TStyleList;
class TPropStack;

// ---- Values ---------------------------------------------------------------------

class TPropValue {
public:
  enum TKind : uint8_t { pvEmpty, pvNull, pvText, pvInt, pvFloat };
  TPropValue() = default;
  static TPropValue OfText(std::string text) {
    TPropValue v;
    v.FKind = pvText;
    v.FText = std::move(text);
    return v;
  }
  static TPropValue OfInt(int value) {
    TPropValue v;
    v.FKind = pvInt;
    v.FInt = value;
    return v;
  }
  static TPropValue OfFloat(double value) {
    TPropValue v;
    v.FKind = pvFloat;
    v.FFloat = value;
    return v;
  }
  void SetInt(int value) {
    FKind = pvInt;
    FInt = value;
    FFloat = 0;
    FText.clear();
  }
  TKind Kind() const { return FKind; }
  bool IsEmptyOrNull() const { return FKind == pvEmpty || FKind == pvNull; }
  bool IsText() const { return FKind == pvText; }
  bool IsInt() const { return FKind == pvInt; }
  bool IsFloat() const { return FKind == pvFloat; }
  const std::string& Text() const { return FText; }
  int Int() const { return FInt; }
  double Float() const { return FKind == pvFloat ? FFloat : FKind == pvInt ? FInt : 0.0; }
  bool operator==(const TPropValue& o) const {
    return FKind == o.FKind && FInt == o.FInt && FFloat == o.FFloat && FText == o.FText;
  }
  // The value as text for dumps: the text, the number, or empty.
  std::string ToString() const;

private:
  TKind FKind = pvEmpty;
  int FInt = 0;
  double FFloat = 0;
  std::string FText;
};

enum PropertyIndex : int {
  piFontFamily, piFontSize, piFontStyle, piFontWeight, piTextAlign, piTextDecoration, piBorderStyle,
  piColor, piBackgroundColor, piBorderColor, piMarginTop, piMarginRight, piMarginBottom, piMarginLeft,
  piPaddingTop, piPaddingRight, piPaddingBottom, piPaddingLeft, piBorderTopWidth, piBorderRightWidth,
  piBorderBottomWidth, piBorderLeftWidth, piBorderTopColor, piBorderRightColor, piBorderBottomColor,
  piBorderLeftColor, piBorderTopStyle, piBorderRightStyle, piBorderBottomStyle, piBorderLeftStyle,
  piWidth, piHeight, piTop, piLeft, piVisibility, piLineHeight, piBackgroundImage,
  piBackgroundPosition, piBackgroundRepeat, piBackgroundAttachment, piVerticalAlign, piPosition,
  piZIndex, piListStyleType, piListStyleImage, piFloat, piClear, piTextIndent, piPageBreakBefore,
  piPageBreakAfter, piPageBreakInside, piTextTransform, piFontVariant, piDisplay,
  PropertyCount
};
static_assert(PropertyCount == 54);

const char* PropertyName(int index);
bool FindPropertyIndex(std::string_view name, int& index);

constexpr int NotSet = -12345678;
constexpr int AutoLength = -12348765;
constexpr int ParagraphSpace = -12348766;
constexpr TColor PaletteBit = 0x02000000;
// Pixel values are kept to this many pixels either way, so that hostile
// sizes (WIDTH=1e400) never overflow layout arithmetic.
constexpr int MaxPixels = 1000000;
constexpr double MaxPointSize = 1000.0;

// ---- Fonts ----------------------------------------------------------------------

// A font with its background colour and the metrics measured once.
class TMyFont : public ThtFontInfo, public THtPooled {
public:
  int Height = 0; // negative: character height in pixels
  int TmHeight = 0, TmDescent = 0, TmExternalLeading = 0, TmMaxCharWidth = 0;
  uint8_t TmCharSet = 1;
};

class TFontInfoArray : public THtPooled {
public:
  std::array<ThtFontInfo, 4> Ar; // normal, visited, hover, visited and hovered
  void Assign(const TFontInfoArray& source) { Ar = source.Ar; }
};

// ---- Properties --------------------------------------------------------------------

// Elements come and go by the thousand while a page is read: their
// storage is kept for reuse instead of going back to the heap.
class TProperties : public THtPooled {
public:
  TProperties();
  TProperties(const TProperties&) = delete;
  TProperties& operator=(const TProperties&) = delete;
  ~TProperties();

  std::unique_ptr<TMyFont> CachedFont;
  bool HasLinkFonts = false;
  std::string Tag, Class, ID, Pseudo, Title;
  TProperties* InlineStyle = nullptr; // not owned
  // A copy of the style attribute's properties that lives with the element
  // (the attribute list is refilled at the next tag).
  std::unique_ptr<TProperties> OwnInlineStyle;
  TColor TextBackground = clNone;
  uint8_t CharSet = 1;
  unsigned CodePage = 1252;
  int EmPixels = 16;
  int ExPixels = 8;
  std::array<TPropValue, PropertyCount> Props;
  std::array<bool, PropertyCount> AssignedFlags{};
  std::unique_ptr<TFontInfoArray> LinkFonts;
  int Serial = 0;

  void CopyValues(const TProperties& source) { Props = source.Props; }
  void InitFromDefault(const TProperties& defaultRule);
  void InheritFrom(const TProperties& parent);
  // The cascade for the element at stackIndex of stack (its ancestors are
  // the entries below it).
  void ApplyStyles(TStyleList& styles, const std::string& tag, const std::string& cls, const std::string& id,
                   const std::string& pseudo, const std::string& title, TProperties* inlineStyle, TPropStack* stack,
                   int stackIndex);
  void ApplyRule(const TProperties& rule);
  void ReinheritFrom(const TProperties& parent, TStyleList& styles, TPropStack* stack, int stackIndex);
  void SetFromAttribute(const TPropValue& value, int index);
  void SetByName(std::string_view name, const std::string& value);
  void SetByIndex(int index, const std::string& value);
  void SetCharSet(uint8_t charSet);
  void SetUTF8();
  void TakeBackgroundColor();

  // Fonts.
  std::unique_ptr<TMyFont> MakeFont();
  // The font MakeFont copies, made once and kept with the element.
  const TMyFont& ElementFont();
  void FillFontInfo(ThtFontInfo& info) const;
  void BuildLinkFonts(TStyleList& styles, TPropStack* stack, int stackIndex);
  void CopyLinkFonts(TFontInfoArray& dest) const;

  // Typed views.
  bool GetVerticalAlign(int& align) const;
  bool GetFloat(int& align) const;
  bool GetClear(int& clear) const;
  int GetListStyleType() const;
  std::string GetListStyleImage() const;
  bool GetBackgroundImage(std::string& address) const;
  int GetPosition() const;
  int GetVisibility() const;
  int GetZIndex() const;
  bool DisplayNone() const;
  int GetLineHeight(int fontHeight) const;
  int GetTextIndent(bool& isPercent) const;
  int GetTextTransform() const;
  std::string GetFontVariant() const;
  void GetPageBreaks(bool& before, bool& after, bool& inside) const;
  TColor GetBackgroundColor() const;
  TColor GetOwnColor() const;
  int GetBorderStyle() const;
  double FontSizePoints() const { return Props[piFontSize].Float(); }
  // The value's text, or empty when it is not text; a view, not a copy: the
  // typed views read it for every element of a page.
  std::string_view TextValue(int index) const {
    const TPropValue& v = Props[static_cast<size_t>(index)];
    return v.IsText() ? std::string_view(v.Text()) : std::string_view();
  }
};

// The properties of the open elements, the root entry at 0.
class TPropStack : public TFreeList<TProperties> {
public:
  TProperties* Entry(int index) const { return Items(index); }
  int Top() const { return Count() - 1; }
  void Remove(int index) { Delete(index); }
};

// ---- The style sheet -------------------------------------------------------------------

class TStyleList {
public:
  TStyleList();
  ~TStyleList();
  bool* HoverHighlightTarget = nullptr; // the document's HoverHighlight
  TProperties* DefaultRule = nullptr;

  int Count() const { return static_cast<int>(FKeys.size()); }
  const std::string& Key(int index) const { return FKeys[static_cast<size_t>(index)]; }
  TProperties* Rule(int index) const { return FRules[static_cast<size_t>(index)].get(); }
  // Index of the first key equal to key without regard to case, or where it
  // would stand; found tells which.
  int Find(std::string_view key, bool& found) const;
  void Clear();
  TProperties* AddObject(const std::string& key, std::unique_ptr<TProperties> rule);
  bool AddRuleProperty(const std::string& key, std::string_view propertyName, const std::string& value);
  TProperties* AddCopy(const std::string& key, const TProperties& rule);
  void SetPseudoLinkColor(const std::string& name, TColor colour);
  std::string NextSequenceNumber() { return std::to_string(FSequence++); }
  // True when some key of several simple selectors starts with prefix.
  bool HasContextualKeys(std::string_view prefix) const;
  // Ancestor comparisons left for descendant rules in this document: a
  // hostile page (thousands of descendant rules over thousands of nested
  // elements) runs out of them instead of hanging the reader.
  long long ContextualBudget = DefaultContextualBudget;
  static constexpr long long DefaultContextualBudget = 20000000;
  // Rules of a page beyond this many are not kept (a sorted list of a
  // hostile sheet's rules would take quadratic time to build).
  static constexpr int MaxRules = 5000;
  void BuildDefaultSheet(const std::string& fontName, const std::string& preFontName, double defFontSize,
                         TColor defFontColor, TColor defHotSpotColor, TColor defVisitedLinkColor,
                         TColor defOverLinkColor, bool underlineLinks, uint8_t charSet, int marginHeight,
                         int marginWidth);
  // The fonts of the four states of the last link kept, when link (its
  // cascade already applied) would get the same from these rules; null
  // when it may not. A page's links differ in their addresses, not in their
  // looks, and working out the states costs three elements' cascades.
  const std::array<ThtFontInfo, 4>* KeptLinkFonts(const TProperties& link) const;
  void KeepLinkFonts(const TProperties& link, const std::array<ThtFontInfo, 4>& fonts);

private:
  // Any change of the rules makes the kept link fonts stale.
  void RulesChanged() { FLinkFonts.Valid = false; }
  void ApplyStored(TProperties& rule, const std::string& key, int index, const std::string& value, bool& stored);
  std::vector<std::string> FKeys;
  std::vector<std::unique_ptr<TProperties>> FRules;
  std::vector<std::string> FContextualKeys; // sorted like the keys
  int FSequence = 10;
  struct TKeptLinkFonts {
    bool Valid = false;
    int MeasurerGeneration = 0;
    double DefaultSize = 0; // sizes without a unit of their own are read against it
    std::string Tag, Class, ID;
    TColor TextBackground = clNone;
    uint8_t CharSet = 1;
    std::array<TPropValue, PropertyCount> Props;
    std::array<ThtFontInfo, 4> Fonts;
  };
  TKeptLinkFonts FLinkFonts;
};

// ---- Style values ----------------------------------------------------------------------

extern double DefaultPointSize;

enum AlignmentType : int { ANone, ATop, AMiddle, ABaseline, ABottom, ALeft, ARight, AJustify, ASub, ASuper };
enum ClearType : int { clrNone, clrLeft, clrRight, clrAll };
enum BorderStyleType : int { bssNone, bssSolid, bssInset, bssOutset, bssGroove, bssRidge, bssDashed, bssDotted, bssDouble };

struct TBackgroundPosRec {
  uint8_t Kind = 6; // 0 top, 1 center, 2 bottom, 3 left, 4 right, 5 percent, 6 length
  int Value = 0;
  bool Repeat = true;
  bool Fixed = false;
};
using BackgroundPosition = std::array<TBackgroundPosRec, 2>;

using TBoxValues = std::array<TPropValue, 26>;
using TMarginArray = std::array<int, 26>;
enum : int {
  BackgroundColorIdx, BorderColorIdx, MarginTopIdx, MarginRightIdx, MarginBottomIdx, MarginLeftIdx,
  PaddingTopIdx, PaddingRightIdx, PaddingBottomIdx, PaddingLeftIdx, BorderTopWidthIdx,
  BorderRightWidthIdx, BorderBottomWidthIdx, BorderLeftWidthIdx, WidthIdx = 22, HeightIdx, TopPosIdx,
  LeftPosIdx
};

int PixelsPerInch();
int LengthToPixels(std::string_view text, bool relative, int base, int emPixels, int exPixels, int defaultValue);
double FontSizeToPoints(std::string_view text, double base);
bool ParseColor(std::string_view text, bool needHash, TColor& colour);
bool ParseRGBFunction(std::string_view text, TColor& colour);
std::string UrlFromValue(const TPropValue& value);
int AlignmentFromName(std::string_view text);
int BorderStyleFromName(std::string_view text);
int ColorNameCount();

void GetBoxValues(const TProperties& props, TBoxValues& values);
void ResolveBoxMetrics(const TBoxValues& values, int baseWidth, int baseHeight, int emPixels, int exPixels,
                       int& autoCount, TMarginArray& metrics);
void GetVerticalMargins(const TBoxValues& values, int base, int emPixels, int exPixels, TMarginArray& metrics,
                        bool& topIsParagraph, bool& bottomIsParagraph);
void ResolveCellPadding(const TBoxValues& values, int emPixels, int exPixels, TMarginArray& metrics);
void ResolveInlineMetrics(const TBoxValues& values, int base, TMarginArray& metrics, int emPixels, int exPixels);
void GetBackgroundPosition(const TProperties& props, int emPixels, int exPixels, BackgroundPosition& pos);

// ---- Font families and runs ---------------------------------------------------------------

std::string FirstInstalledFamily(std::string_view familyList);

class TFontObj : public THtPooled {
public:
  TFontObj(TSection* section, int startIndex, std::unique_ptr<TMyFont> font);
  static std::unique_ptr<TFontObj> Duplicate(TSection* section, const TFontObj& source);

  TSection* OwnerSection;
  bool WasVisited = false;
  bool UnderMouse = false;
  std::string TitleText;
  int StartIndex;
  std::unique_ptr<TMyFont> RunFont;
  std::unique_ptr<TFontInfoArray> LinkFonts;
  int RunHeight = 0, TmHeight = 0, TmMaxCharWidth = 0, ItalicOverhang = 0, RunDescent = 0;
  int ScriptShift = ANone;
  TUrlTarget LinkTarget;

  void EnsureLinkVariants();
  void SwapFont(std::unique_ptr<TMyFont> font);
  // The same, copied into the font the run already holds.
  void TakeFont(const TMyFont& font);
  void UseFontInfo(const ThtFontInfo& info);
  void MarkVisited(bool value);
  void MarkUnderMouse(bool value);
  void MarkLinkUnderMouse(std::vector<TFontObj*>& linkList, bool value);
  std::string LinkAddress() const { return LinkTarget.URL; }
  int RunHeightAndDescent(int& descent) const {
    descent = RunDescent;
    return RunHeight;
  }

private:
  void ComputeMetrics();
  void ApplyVariant();
};

class TFontList : public TFreeList<TFontObj> {
public:
  // Copies of every run of source for section.
  static std::unique_ptr<TFontList> Duplicate(TSection* section, const TFontList& source);
  TMyFont* FontAt(int posn, int& overhang) const;
  TFontObj* RunAt(int posn, int& index) const;
  int RunLengthAt(int posn, int leng) const;
  void ShiftAfterDeletion(int n, std::vector<TFontObj*>* linkRuns);
};
