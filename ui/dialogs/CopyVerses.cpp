/*
 * Copies a range of verses to the clipboard in one of seven layouts and shows a preview of it. The
 * free BuildCopyText makes both: a short HTML page for the preview and the full plain text for the
 * clipboard. The dialog keeps the chosen range in the tags of its two range buttons and the layout
 * in the pressed picture button. Prepare must fill the dialog before use; after that each change
 * of an option, verse or module leads to tb1Click, which builds the preview anew. Settings are
 * written when a copy is made.
 */
#include "ui/dialogs/CopyVerses.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "controls/XcArrow.h"
#include "core/lang/LangManager.h"
#include "core/lang/LangTranslator.h"
#include "core/modules/Volume.h"
#include "core/pages/PageText.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Filters.h"
#include "core/text/Utils.h"
#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "ui/common/BibleMenu.h"
#include "ui/dialogs/SmallWindows.h"

LEXARO_CLASS_IMPL(TfrmCopyVerses, TForm) {}

namespace {

// The one dialog, owned by Application; its destructor sets this back to null.
TfrmCopyVerses* GCopyVerses = nullptr;
// Prepare reads this section and cmdCopyClick writes it, with the same keys.
const char* const Section = "CopyVerses";

std::string NumText(int n) { return std::to_string(n); }

// The caption with the reference in place of its "%s"; a language file's
// caption with other conversions stays as it is.
std::string WithRef(const std::string& caption, const std::string& ref) {
  const size_t at = caption.find("%s");
  return at == std::string::npos ? caption : caption.substr(0, at) + ref + caption.substr(at + 2);
}

} // namespace

// Fills lines with the verses from start to end, both included. The result tells the encoding of
// every line: true for UTF-8, false for the system code page, and the caller must convert or show
// them accordingly.
bool BuildCopyText(std::vector<std::string>& lines, int start, int end, int layout, TVolume& module, int largestCount,
                   bool asText, const TCopyOptions& o) {
  lines.clear();
  // The module's title, as the reader may have given it.
  const std::string title = WideToUtf8(module.ShortTitleW());
  // What the reader typed keeps every letter: the copy is UTF-8 also when
  // the system code page cannot hold them.
  const bool utf8 =
      ModuleNeedsUtf8(module) ||
      !CharsNotInCodePage(Utf8ToWide(o.Before + o.After + (o.Translation ? title : std::string())), 0).empty();
  // Texts of the system's code page; in a page also made safe for HTML.
  auto own = [&](const std::string& text) {
    const std::string safe = asText ? text : HtmlEscape(text);
    return utf8 ? Utils::CodePageToUtf8(safe, 0) : safe;
  };
  // The same for texts in UTF-8.
  auto typed = [&](const std::string& text) {
    if (!asText) return PagePlainText(Utf8ToWide(text), utf8);
    return utf8 ? text : WideToAnsi(Utf8ToWide(text));
  };
  // Decides how verses are numbered. Within one chapter the labels are 16, 17, 18; across a
  // chapter border they are 3:36, 4:1, 4:2.
  const bool oneChapter = GlobalUtils::VerseToChapter(start) == GlobalUtils::VerseToChapter(end);
  // The text is fetched with its tags in both cases; a plain copy has them stripped afterwards.
  auto verseText = [&](int v) {
    const std::string text = module.GetVerse(v, true, utf8, false);
    return asText ? Filters::StripTags(text) : text;
  };
  // Gives an empty string when references are off, which layouts 1 and 2 test so that no stray
  // space is left beside the verse.
  auto reference = [&](int v) {
    if (!o.Reference) return std::string();
    std::string ref = typed(o.Before) + own(GlobalUtils::FormatVerseRef(v, o.BookNames, 0));
    if (o.Translation) ref += own(" ") + typed(title);
    return ref + typed(o.After);
  };
  // Layouts 5 and 6 number their verses with this whether or not references are on. With "(" and
  // ")" around it, verse 16 becomes "(16)".
  auto label = [&](int v) {
    const std::string number = oneChapter ? NumText(GlobalUtils::VerseNumber(v))
                                          : NumText(GlobalUtils::ChapterNumber(GlobalUtils::VerseToChapter(v))) + ":" +
                                                NumText(GlobalUtils::VerseNumber(v));
    return typed(o.Before) + number + typed(o.After);
  };

  if (o.Header) {
    // The end is shortened to what differs from the start: "-18" in the same chapter, "-4:2" in
    // the same book, and " - " with a full reference in another book.
    std::string heading = GlobalUtils::FormatVerseRef(start, o.BookNames, 0);
    if (oneChapter) heading += "-" + NumText(GlobalUtils::VerseNumber(end));
    else if (GlobalUtils::VerseToBook(start) == GlobalUtils::VerseToBook(end))
      heading += "-" + NumText(GlobalUtils::ChapterNumber(GlobalUtils::VerseToChapter(end))) + ":" +
                 NumText(GlobalUtils::VerseNumber(end));
    else heading += " - " + GlobalUtils::FormatVerseRef(end, o.BookNames, 0);
    lines.push_back(own(heading) + (o.Translation ? own(" - ") + typed(title) : std::string()));
  }
  std::string running; // layouts 5 and 7: every verse in one line
  const bool runningLayout = layout == 5 || layout == 7;
  int shown = 0;
  for (int v = start; v <= end; ++v) {
    // A verse the text lacks would be its reference or number alone.
    if (!module.HasVerse(v)) continue;
    // Counts the verses the module really has, so gaps in the text do not use up largestCount.
    ++shown;
    const std::string text = verseText(v);
    const std::string ref = reference(v);
    switch (layout) {
    // Layouts 1 and 2 put the reference on the verse's own line, before or after it; 3 and 4 give
    // it a separate line.
    case 1: lines.push_back(ref.empty() ? text : ref + " " + text); break;
    case 2: lines.push_back(ref.empty() ? text : text + " " + ref); break;
    case 3:
      if (o.Reference) lines.push_back(ref);
      lines.push_back(text);
      break;
    case 4:
      lines.push_back(text);
      if (o.Reference) lines.push_back(ref);
      break;
    case 5: running += label(v) + " " + text + " "; break;
    case 6: lines.push_back(label(v) + " " + text); break;
    // Layout 7, and any number not listed above, runs the texts together without labels.
    default: running += text + " "; break;
    }
    if (!runningLayout && o.EmptyLines) lines.push_back("");
    // With a limit of 20 the loop ends after the 22nd shown verse, as 21 is the first count less
    // one above 20. Testing v < end keeps the dots away when nothing follows. Subtracting from
    // shown, not adding to the limit, lets INT_MAX stand for no limit without overflow.
    if (shown - 1 > largestCount && v < end) {
      if (!runningLayout) {
        lines.push_back("");
        lines.push_back("...");
      }
      break;
    }
  }
  // The running layouts become a single line here, and so get neither empty lines nor dots.
  if (runningLayout && shown > 0) lines.push_back(running);
  // Clearing the lines also removes the heading, so an empty result tells the caller of a plain
  // copy that there is nothing to copy. The page keeps its heading and adds the message.
  if (shown == 0 && start <= end) {
    // As the text's own page says it; a copy would hold nothing.
    if (asText) lines.clear();
    else lines.push_back(own(LangMessage("rc_no_verses_in_bible")));
  }
  if (!asText) {
    const std::string open = utf8 ? "<html><meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=UTF-8\"><body>"
                                  : "<html><body>";
    // The opening tags join the first line instead of standing alone, because the preview puts a
    // line break between lines and would otherwise begin with a blank one.
    if (lines.empty()) lines.push_back(open);
    else lines.front() = open + lines.front();
    lines.push_back("</body></html>");
  }
  return utf8;
}

// Null until CreateCopyVersesDialog has run, and again once the dialog is destroyed.
TfrmCopyVerses* CopyVersesDialog() { return GCopyVerses; }

TfrmCopyVerses* CreateCopyVersesDialog() {
  if (!GCopyVerses) GCopyVerses = new TfrmCopyVerses(Application);
  return GCopyVerses;
}

namespace {

// A picture of each layout on its button, 16 x 16: the references in blue,
// the verse texts as grey lines, placed as the layout places them. The
// bottom-left pixel keeps the transparent colour.
std::unique_ptr<TBitmap> LayoutGlyph(int layout) {
  // The colours are written blue, green, red from the high byte down, so 0xB05020 is mostly blue.
  constexpr TColor Transparent = 0xFF00FF, Reference = 0xB05020, Text = 0x707070;
  auto b = std::make_unique<TBitmap>(16, 16, pf24bit);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(Transparent);
  c->FillRect({0, 0, 16, 16});
  // Runs of one row: [from, to) in the reference's colour or the text's.
  struct TRun {
    int row, from, to;
    bool reference;
  };
  std::vector<TRun> runs;
  // Top pixel of each bar. Bars are two pixels high, so the last one covers rows 13 and 14 and row
  // 15 stays transparent.
  const int rows[] = {1, 5, 9, 13};
  for (int r = 0; r < 4; ++r) {
    const int y = rows[r];
    switch (layout) {
    case 1: runs.insert(runs.end(), {{y, 1, 6, true}, {y, 7, 15, false}}); break;
    case 2: runs.insert(runs.end(), {{y, 1, 9, false}, {y, 10, 15, true}}); break;
    // Even rows are references and odd rows texts, giving two pairs; layout 4 swaps them.
    case 3: runs.push_back(r % 2 == 0 ? TRun{y, 1, 7, true} : TRun{y, 1, 15, false}); break;
    case 4: runs.push_back(r % 2 == 0 ? TRun{y, 1, 15, false} : TRun{y, 1, 7, true}); break;
    case 5: // one paragraph, a number before each verse
      if (r == 0) runs.insert(runs.end(), {{y, 1, 3, true}, {y, 4, 15, false}});
      if (r == 1) runs.insert(runs.end(), {{y, 1, 7, false}, {y, 8, 10, true}, {y, 11, 15, false}});
      if (r == 2) runs.push_back({y, 1, 15, false});
      if (r == 3) runs.insert(runs.end(), {{y, 1, 3, true}, {y, 4, 9, false}});
      break;
    case 6: runs.insert(runs.end(), {{y, 1, 3, true}, {y, 4, 15, false}}); break;
    default: runs.push_back({y, 1, r == 3 ? 9 : 15, false}); // one paragraph of text
    }
  }
  for (const TRun& run : runs) {
    c->Brush()->SetColor(run.reference ? Reference : Text);
    c->FillRect({run.from, run.row, run.to, run.row + 2});
  }
  return b;
}

} // namespace

// Builds the controls in code and connects their events. FormCreate is called at the very end
// because it already uses the translator, the preview and the range buttons.
TfrmCopyVerses::TfrmCopyVerses(TComponent* owner) : TForm(owner) {
  SetName("frmCopyVerses");
  SetBorderStyle(bsDialog);
  SetPosition(poOwnerFormCenter);
  SetCaption("Copy verses");
  // The client size counts once the window knows its frame.
  HandleNeeded();
  SetClientWidth(560);
  SetClientHeight(400);
  // Names, parents and places a new control and returns it with its own type. The form is passed
  // as owner at each call, so the form frees the controls.
  auto make = [this](auto* control, const char* name, int left, int top, int width, int height) {
    control->SetName(name);
    control->SetParent(this);
    control->SetBounds(left, top, width, height);
    return control;
  };
  sbFrom = make(new TSpeedButton(this), "sbFrom", 8, 8, 230, 22);
  sbTo = make(new TSpeedButton(this), "sbTo", 244, 8, 230, 22);
  cmdResetRange = make(new TButton(this), "cmdResetRange", 480, 8, 72, 22);
  cmdResetRange->SetCaption("Reset");
  lblRangeCount = make(new TLabel(this), "lblRangeCount", 8, 36, 300, 14);
  lblRangeCount->SetCaption("");
  cmbVol = make(new TComboBox(this), "cmbVol", 352, 34, 200, 21);
  cmbVol->SetStyle(csDropDownList);
  cmbVol->SetDropDownCount(13);
  // Tag and name count from 1, the array from 0. The shared group index lets one button at a time
  // stay down. The last button starts at 8 + 6 * 26 = 164 and ends at 188, short of the check
  // boxes at 200.
  for (int i = 0; i < 7; ++i) {
    tb[i] = make(new TSpeedButton(this), ("tb" + NumText(i + 1)).c_str(), 8 + i * 26, 62, 24, 24);
    tb[i]->SetCaption("");
    tb[i]->SetGlyph(LayoutGlyph(i + 1).get());
    tb[i]->SetGroupIndex(1);
    tb[i]->SetTag(i + 1);
    tb[i]->OnClick = [this](TObject* s) { tb1Click(s); };
  }
  tb[0]->SetDown(true);
  chkHeader = make(new TCheckBox(this), "chkHeader", 200, 60, 110, 17);
  chkHeader->SetCaption("Header");
  chkLF = make(new TCheckBox(this), "chkLF", 200, 80, 160, 17);
  chkLF->SetCaption("Empty lines between");
  chkRef = make(new TCheckBox(this), "chkRef", 370, 60, 180, 17);
  chkRef->SetCaption("Verse reference");
  // Both lines leave from under the box of "Verse reference": the first
  // ends at "Include translation", the second at the texts around it.
  XcArrow1 = make(new TXcArrow(this), "XcArrow1", 368, 69, 26, 26);
  XcArrow2 = make(new TXcArrow(this), "XcArrow2", 368, 69, 21, 45);
  for (TXcArrow* a : {XcArrow1, XcArrow2}) {
    a->Pen()->SetColor(clGrayText);
    a->Brush()->SetColor(clScrollBar);
  }
  chkTranslation = make(new TCheckBox(this), "chkTranslation", 392, 80, 160, 17);
  chkTranslation->SetCaption("Include translation");
  txtBefore = make(new TEdit(this), "txtBefore", 392, 102, 40, 21);
  txtBefore->SetText("(");
  txtAfter = make(new TEdit(this), "txtAfter", 438, 102, 40, 21);
  txtAfter->SetText(")");
  chkAlias = make(new TCheckBox(this), "chkAlias", 200, 100, 160, 17);
  chkAlias->SetCaption("Short references");
  mmSample = make(new THtmlView(this), "mmSample", 8, 130, 544, 228);
  mmSample->SetDefFontName("Tahoma");
  mmSample->SetDefFontSize(10);
  mmSample->SetHistoryMaxCount(0);
  mmSample->SetDefBackground(clWindow);
  mmSample->SetDefFontColor(clWindowText);
  cmdCopy = make(new TButton(this), "cmdCopy", 300, 368, 80, 25);
  cmdCopy->SetCaption("&Copy");
  cmdCopyAndClose = make(new TButton(this), "cmdCopyAndClose", 386, 368, 90, 25);
  cmdCopyAndClose->SetCaption("Copy and C&lose");
  cmdCopyAndClose->SetDefault(true);
  cmdCancel = make(new TButton(this), "cmdCancel", 482, 368, 70, 25);
  cmdCancel->SetCaption("Cancel");
  cmdCancel->SetCancel(true);
  cmdCancel->SetModalResult(mrCancel);
  polTr = new TbsLangTranslator(this);
  polTr->SetName("polTr");

  // Changes made by code can also arrive at these handlers; FPreparing holds the preview back
  // while Prepare fills the controls.
  for (TCheckBox* c : {chkHeader, chkLF, chkTranslation}) c->OnClick = [this](TObject* s) { chkLFClick(s); };
  for (TEdit* e : {txtBefore, txtAfter}) e->OnChange = [this](TObject* s) { chkLFClick(s); };
  chkRef->OnClick = [this](TObject* s) { chkRefClick(s); };
  chkAlias->OnClick = [this](TObject* s) { chkAliasClick(s); };
  cmbVol->OnChange = [this](TObject* s) { cmbVolChange(s); };
  cmdResetRange->OnClick = [this](TObject* s) { cmdResetRangeClick(s); };
  // Despite the handler's name, the verse menu opens when the mouse button is released.
  sbFrom->OnMouseUp = [this](TObject* s, TMouseButton, TShiftState, int, int) { sbFromMouseDown(s); };
  sbTo->OnMouseUp = [this](TObject* s, TMouseButton, TShiftState, int, int) { sbToMouseDown(s); };
  cmdCopy->OnClick = [this](TObject* s) { cmdCopyClick(s); };
  // Both copy buttons share one handler, which compares the sender to decide whether to close.
  cmdCopyAndClose->OnClick = [this](TObject* s) { cmdCopyClick(s); };
  cmdCancel->OnClick = [this](TObject* s) { cmdCancelClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  FormCreate(this);
}

TfrmCopyVerses::~TfrmCopyVerses() {
  // Keeps CopyVersesDialog from returning a destroyed form and lets the next create call make a
  // new one.
  if (GCopyVerses == this) GCopyVerses = nullptr;
}

void TfrmCopyVerses::FormCreate(TObject*) {
  if (LangManager) {
    polTr->SetManager(LangManager);
    polTr->Translate();
  }
  mmSample->SetDefFontSize(ConfigReadSetting(Settings::TextFontSize));
  polTrAfterTranslate(this);
}

// Sets the range to "nothing chosen", which is a tag of 0 on both buttons, with the captions to
// match. It serves as the Reset button's action as well as the step after translating.
void TfrmCopyVerses::polTrAfterTranslate(TObject*) {
  sbFrom->SetTag(0);
  sbTo->SetTag(0);
  sbFrom->SetCaption(LangMessage("rc_copy_verse_from"));
  sbTo->SetCaption(LangMessage("rc_copy_verse_to"));
  lblRangeCount->SetCaption("");
}

// Makes the verse menu once. The methods that use FBibleMenu call this first, so it must stay
// harmless when repeated.
void TfrmCopyVerses::FormShow(TObject*) {
  if (FBibleMenu) return;
  FBibleMenu = new TBibleMenu(this);
  FBibleMenu->OnVerseClick = [this](TObject* s, int16_t book, int16_t chapter, int16_t verse) {
    BibleMenuVerseClick(s, book, chapter, verse);
  };
}

// Reads the state of the controls even when they are disabled. With references switched off, a
// ticked "Include translation" therefore still adds the module's title to the heading.
TCopyOptions TfrmCopyVerses::Options() const {
  TCopyOptions o;
  o.Header = chkHeader->Checked();
  o.EmptyLines = chkLF->Checked();
  o.Reference = chkRef->Checked();
  o.Translation = chkTranslation->Checked();
  o.Before = WideToUtf8(txtBefore->TextW());
  o.After = WideToUtf8(txtAfter->TextW());
  o.BookNames = FBookNames;
  return o;
}

int TfrmCopyVerses::RangeStart() const { return static_cast<int>(sbFrom->Tag()); }
int TfrmCopyVerses::RangeEnd() const { return static_cast<int>(sbTo->Tag()); }

// Counts from 1, as BuildCopyText expects; layout 1 is taken if no button is down.
int TfrmCopyVerses::Layout() const {
  for (int i = 0; i < 7; ++i)
    if (tb[i]->Down()) return i + 1;
  return 1;
}

// Adds the dialog's current options and leaves the work to the free function of the same name.
bool TfrmCopyVerses::BuildCopyText(std::vector<std::string>& lines, int start, int end, int layout, TVolume& module,
                                   int largestCount, bool asText) {
  return ::BuildCopyText(lines, start, end, layout, module, largestCount, asText, Options());
}

// Fills in what has not been chosen. With neither end set it gives four sample verses, for copying
// as well as for the preview; with one end set, the range is that single verse.
void TfrmCopyVerses::Range(int& start, int& end) const {
  start = RangeStart();
  end = RangeEnd();
  if (start <= 0 && end <= 0) {
    start = GlobalUtils::VerseIndex(47, 5, 18); // 2 Corinthians 5:18-21
    end = start + 3;
  } else if (end <= 0) {
    end = start;
  } else if (start <= 0) {
    start = end;
  }
}

// Loads the dialog for a verse, a module and the stored options. The module, settings and modules
// pointers are kept after the call, so they must stay valid as long as the dialog can use them. A
// verse of 0 or less leaves the range as it was.
void TfrmCopyVerses::Prepare(int verse, TVolume* module, TCustomIniFile* settings, const std::vector<TVolume*>& modules) {
  FPreparing = true;
  FModule = module;
  FSettings = settings;
  FModules = modules;
  if (verse > 0) {
    // An end kept from a range that began elsewhere is no choice made here:
    // the range is the one verse again. Opened again at the start of the
    // last range, the dialog offers that range once more.
    const bool sameStart = verse == RangeStart();
    sbFrom->SetTag(verse);
    sbFrom->SetCaption(WithRef(LangMessage("rc_copy_verse_from_with"), GlobalUtils::FormatVerseRef(verse, bnLong, 0)));
    if (!sameStart || RangeEnd() < verse) {
      sbTo->SetTag(verse);
      sbTo->SetCaption(WithRef(LangMessage("rc_copy_verse_to_with"), GlobalUtils::FormatVerseRef(verse, bnLong, 0)));
    }
    ShowRangeCount();
  }
  TCopyOptions defaults;
  int style = 0;
  if (settings) {
    style = settings->ReadInteger(Section, "style", 0);
    chkHeader->SetChecked(settings->ReadBool(Section, "header", true));
    chkLF->SetChecked(settings->ReadBool(Section, "emptylines", true));
    chkRef->SetChecked(settings->ReadBool(Section, "ref", true));
    chkTranslation->SetChecked(settings->ReadBool(Section, "translation", true));
    txtBefore->SetTextW(settings->ReadStringW(Section, "before", L"("));
    txtAfter->SetTextW(settings->ReadStringW(Section, "after", L")"));
    // Only two forms of book names are used here: 3 for short references, and 1 for any other
    // stored value.
    FBookNames = settings->ReadInteger(Section, "alias", 1) == 3 ? 3 : 1;
  } else {
    // Without settings the check boxes get the defaults of TCopyOptions; the texts before and
    // after are left as they stand.
    chkHeader->SetChecked(defaults.Header);
    chkLF->SetChecked(defaults.EmptyLines);
    chkRef->SetChecked(defaults.Reference);
    chkTranslation->SetChecked(defaults.Translation);
    FBookNames = 1;
  }
  chkAlias->SetChecked(FBookNames == 3);
  // The stored style counts from 0: 6 presses the seventh button, which is layout 7. A value out
  // of range falls back to the first.
  tb[style >= 1 && style <= 6 ? style : 0]->SetDown(true);
  cmbVol->Items()->Clear();
  int selected = -1;
  for (size_t i = 0; i < modules.size(); ++i) {
    cmbVol->ItemsW()->AddObjectW(modules[i]->ShortTitleW());
    if (modules[i] == module) selected = static_cast<int>(i);
  }
  // Stays at -1, with no entry selected, when the module is not among those offered.
  cmbVol->SetItemIndex(selected);
  // Released before the call below, which sets the enabled states and builds the one preview for
  // all the changes above.
  FPreparing = false;
  chkRefClick(this);
}

void TfrmCopyVerses::ShowRangeCount() {
  // Both ends count, so 18 to 21 gives 4. The number comes from the verse indexes and includes
  // verses the module lacks.
  if (RangeStart() > 0 && RangeEnd() > 0)
    lblRangeCount->SetCaption("(" + NumText(RangeEnd() - RangeStart() + 1) + " " + LangMessage("rc_copy_verse_verses") + ")");
}

// Rebuilds the preview; the other handlers end here. Nothing happens while Prepare is running or
// without a module.
void TfrmCopyVerses::tb1Click(TObject*) {
  if (FPreparing || !FModule) return;
  int start = 0, end = 0;
  Range(start, end);
  std::vector<std::string> lines;
  // A small limit keeps the preview quick on long ranges. The returned encoding is not needed,
  // since a UTF-8 page names its own character set.
  BuildCopyText(lines, start, end, Layout(), *FModule, 20, false);
  // The module's first font comes first, then the "font.name" setting, with Tahoma as the last
  // resort.
  std::string font = FModule->FirstFont();
  if (font.empty()) font = ConfigReadFontName("font.name", "", "Tahoma");
  mmSample->SetDefFontName(font);
  std::string page;
  for (size_t i = 0; i < lines.size(); ++i) page += (i ? "<br>" : "") + lines[i];
  mmSample->LoadFromString(page);
}

void TfrmCopyVerses::chkLFClick(TObject*) { tb1Click(this); }

// The translation and the two texts belong to the reference, so they can be changed only while it
// is on.
void TfrmCopyVerses::chkRefClick(TObject*) {
  const bool on = chkRef->Checked();
  chkTranslation->SetEnabled(on);
  txtBefore->SetEnabled(on);
  txtAfter->SetEnabled(on);
  tb1Click(this);
}

void TfrmCopyVerses::chkAliasClick(TObject*) {
  FBookNames = chkAlias->Checked() ? 3 : 1;
  tb1Click(this);
}

void TfrmCopyVerses::cmbVolChange(TObject*) {
  const int i = cmbVol->ItemIndex();
  // The box and FModules were filled in the same order by Prepare, so the item's index finds the
  // module.
  if (i >= 0 && i < static_cast<int>(FModules.size())) FModule = FModules[static_cast<size_t>(i)];
  tb1Click(this);
}

void TfrmCopyVerses::cmdResetRangeClick(TObject*) {
  polTrAfterTranslate(this);
  tb1Click(this);
}

void TfrmCopyVerses::sbFromDropDown(TObject*) {
  FormShow(this);
  // The tag tells BibleMenuVerseClick which end is being chosen: 1 for the start, otherwise the
  // end.
  FBibleMenu->SetTag(1);
  FBibleMenu->ClearRange();
  // Set after ClearRange, which would wipe it; the menu thus knows the end already chosen.
  if (RangeEnd() > 0) FBibleMenu->RangeToVerseIndex = static_cast<int16_t>(RangeEnd());
}

void TfrmCopyVerses::sbToDropDown(TObject*) {
  FormShow(this);
  FBibleMenu->SetTag(2);
  FBibleMenu->ClearRange();
  if (RangeStart() > 0) FBibleMenu->RangeFromVerseIndex = static_cast<int16_t>(RangeStart());
}

void TfrmCopyVerses::sbFromMouseDown(TObject*) {
  sbFromDropDown(this);
  // The button's lower left corner in screen co-ordinates, so the menu drops down from it.
  const TPoint p = ClientToScreen(TPoint{sbFrom->Left(), sbFrom->Top() + sbFrom->Height()});
  FBibleMenu->Popup(p.X, p.Y);
}

void TfrmCopyVerses::sbToMouseDown(TObject*) {
  sbToDropDown(this);
  const TPoint p = ClientToScreen(TPoint{sbTo->Left(), sbTo->Top() + sbTo->Height()});
  FBibleMenu->Popup(p.X, p.Y);
}

// Chooses a verse as a click in the menu would, without opening it: which is 1 for the start and 2
// for the end.
void TfrmCopyVerses::ChooseVerse(int which, int book, int chapter, int verse) {
  FormShow(this);
  FBibleMenu->SetTag(which);
  BibleMenuVerseClick(FBibleMenu, static_cast<int16_t>(book), static_cast<int16_t>(chapter),
                      static_cast<int16_t>(verse));
}

void TfrmCopyVerses::BibleMenuVerseClick(TObject*, int16_t book, int16_t chapter, int16_t verse) {
  const int index = GlobalUtils::VerseIndex(book, chapter, verse);
  // A place with no verse index leaves the range as it was.
  if (index <= 0) return;
  const std::string ref = GlobalUtils::FormatVerseRef(index, bnLong, 0);
  if (FBibleMenu->Tag() == 1) {
    sbFrom->SetTag(index);
    sbFrom->SetCaption(WithRef(LangMessage("rc_copy_verse_from_with"), ref));
    // Only the caption follows; the end's tag stays 0. Range then takes the start as the end, and
    // choosing another start moves both until an end is picked.
    if (RangeEnd() <= 0) sbTo->SetCaption(WithRef(LangMessage("rc_copy_verse_to_with"), ref));
  } else {
    sbTo->SetTag(index);
    sbTo->SetCaption(WithRef(LangMessage("rc_copy_verse_to_with"), ref));
  }
  ShowRangeCount();
  tb1Click(this);
}

// Builds the whole range as plain text, puts it on the clipboard and then stores the options. The
// text is made afresh from the controls, not taken from the shortened preview.
void TfrmCopyVerses::cmdCopyClick(TObject* sender) {
  if (!FModule) return;
  const TCursor saved = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  try {
    int start = 0, end = 0;
    Range(start, end);
    std::vector<std::string> lines;
    const bool utf8 = BuildCopyText(lines, start, end, Layout(), *FModule, INT_MAX, true);
    if (lines.empty()) {
      // The text lacks every verse of the range: the clipboard keeps what it held.
      Screen->SetCursor(saved);
      ShowInfoMessage(LangMessage("rc_no_verses_in_bible"));
      return;
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
    // The encoding returned by BuildCopyText chooses the call: UTF-8 is widened first, while code
    // page text goes as it is.
    if (utf8) Utils::CopyWideText(Utils::Utf8ToWide(text), DEFAULT_CHARSET, true);
    else Utils::CopyAnsiText(text, DEFAULT_CHARSET, true);
    // Reached only after the copy calls have returned, so a failed or empty copy stores nothing.
    if (FSettings) {
      const TCopyOptions o = Options();
      // Written counting from 0, as Prepare reads it.
      FSettings->WriteInteger(Section, "style", Layout() - 1);
      FSettings->WriteBool(Section, "header", o.Header);
      FSettings->WriteBool(Section, "emptylines", o.EmptyLines);
      FSettings->WriteBool(Section, "ref", o.Reference);
      FSettings->WriteBool(Section, "translation", o.Translation);
      FSettings->WriteStringW(Section, "before", Utf8ToWide(o.Before));
      FSettings->WriteStringW(Section, "after", Utf8ToWide(o.After));
      FSettings->WriteInteger(Section, "alias", FBookNames);
    }
  } catch (...) {
    // An error must not leave the hourglass on; it is passed on once the cursor is back.
    Screen->SetCursor(saved);
    throw;
  }
  Screen->SetCursor(saved);
  // Plain Copy leaves the dialog open for another range, and so does a copy that found no verses.
  if (sender == cmdCopyAndClose) SetModalResult(mrOk);
}

// Stores no options; what an earlier Copy wrote stays in the settings.
void TfrmCopyVerses::cmdCancelClick(TObject*) { SetModalResult(mrCancel); }
