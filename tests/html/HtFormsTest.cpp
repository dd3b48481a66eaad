// Forms: what each kind of control submits, reset, radio groups by name,
// TABINDEX order, change events, sizes, printing of controls, and, with
// real windows, a text area's hard wrap and tabbing through a form shown
// in a viewer. Controls without a parent keep their state without a
// window, which is how most cases here run.
#include <windows.h>

#include "html/HtForms.h"
#include "html/HtView.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/html/HtImageFixtures.h"
#include "tests/html/HtTestSupport.h"
#include "tests/html/HtViewTesting.h"

namespace {

// Puts "&" between the pairs, so {"a=1", "b=2"} becomes "a=1&b=2" and an empty list becomes "".
// Nothing is escaped: a value that holds "&" reads the same as two pairs, so test values should
// avoid it.
std::string Join(const std::vector<std::string>& pairs) {
  std::string s;
  for (const std::string& p : pairs) s += (s.empty() ? "" : "&") + p;
  return s;
}

} // namespace

// Load parses a page, hangs the recorder on the document and gives each control a parentless
// window object. The tests then act on those objects and read what came out in Submitted and
// Changes. Nothing here needs a message loop, because the events are heard before the call that
// caused them returns.
class FormsTest : public htmltest::HtmlTest {
protected:
  // The document with windowless controls and a submission recorder.
  TSectionList& Load(const std::string& html) {
    // Load may be called several times in one test. It replaces the document and the handlers but
    // leaves Submitted and Changes as they were, so a test that counts entries has to clear them
    // itself.
    TSectionList& doc = Parse(html);
    FEvents.Submit = [this](const std::string& action, const std::string& target, const std::string& encType,
                            const std::string& method, std::vector<std::string> pairs) {
      // The braces fill TSubmission by position, so the order here and the order of its fields
      // must stay the same. All five are strings, and a swap would still compile.
      Submitted.push_back({action, target, encType, method, Join(pairs)});
    };
    FEvents.OnObjectChange = [this](TObject*, TFormControlObj* c, const std::string& script) {
      Changes.push_back(c->Name + ":" + script);
    };
    // The document keeps a pointer to FEvents, not a copy, so a test can still set a handler after
    // Load and have it heard.
    doc.FormEvents = &FEvents;
    // The window objects are made before the sizes are worked out, since the size ends up on the
    // object: the tests read it back from WindowControl.
    for (TFormControlObj* c : doc.FormControls) c->MakeWindowControl(nullptr);
    for (const auto& form : doc.FormList) form->SizeControls();
    return doc;
  }
  ThtmlForm& Form(int i = 0) { return *FDoc->FormList[i]; }
  template <class T>
  T* Control(const std::string& name, int nth = 0) {
    // The count nth goes down only for a control that matches both the name and the type, so
    // Control<TRadioButtonFormControlObj>("r", 1) is the second radio button called r whatever
    // else stands between. Names are compared exactly, "A" apart from "a". With no match the
    // result is null, which the tests rely on to tell one kind of control from another.
    for (TFormControlObj* c : FDoc->FormControls)
      if (c->Name == name)
        if (auto* t = dynamic_cast<T*>(c))
          if (nth-- == 0) return t;
    return nullptr;
  }
  // Pairs holds the pairs already joined, so that a whole submission compares with one literal.
  struct TSubmission {
    std::string Action, Target, EncType, Method, Pairs;
  };
  std::vector<TSubmission> Submitted;
  std::vector<std::string> Changes;
  THtFormEvents FEvents;
};

// Each row pins one rule. A checkbox without a value sends "on" and an unchecked one nothing; a
// disabled control is left out; an unknown type acts as a text edit. A drop-down list with nothing
// selected sends its first option, one without options sends no pair, and an empty option sends a
// blank. A lone carriage return in a text area goes out as a full line break, and a file input
// ignores the page's value.
TEST_F(FormsTest, SubmissionPairsOfEachKindOfControl) {
  struct Case {
    const char* html;
    // The pair of the button that was pressed, handed to Submit as it stands and expected after
    // the controls' own pairs. Empty means that no button takes part.
    const char* button;
    const char* pairs;
  } cases[] = {
      {"<form><input name=a value=1><input type=password name=p value=secret><input type=hidden name=h value=x>",
       "", "a=1&p=secret&h=x"},
      {"<form><input name=a value='two words'><input type=frobnicate name=u value=v>", "", "a=two words&u=v"},
      {"<form><input type=checkbox name=c checked><input type=checkbox name=d value=v>", "", "c=on"},
      {"<form><input type=radio name=r value=1><input type=radio name=r value=2 checked>", "", "r=2"},
      {"<form><input name=a value=1 disabled><input name=b value=2>", "", "b=2"},
      {"<form><select name=s><option>one<option selected value=2>two<option>three</select>", "", "s=2"},
      {"<form><select name=s><option>one<option>two</select>", "", "s=one"},
      {"<form><select name=m multiple><option selected>a<option>b<option selected>c</select>", "", "m=a&m=c"},
      {"<form><select name=s size=3><option>a<option selected>b<option>c</select>", "", "s=b"},
      {"<form><select name=s></select>", "", ""},
      {"<form><select name=s><option></option></select>", "", "s= "},
      {"<form><textarea name=t>first\rsecond</textarea>", "", "t=first\r\nsecond"},
      {"<form><input name=a value=1>", "go=Send", "a=1&go=Send"},
      {"<form><input type=file name=f value=ignored>", "", "f="},
  };
  for (const Case& c : cases) {
    Load(c.html);
    // Cleared for each row, so the count of one below speaks of this submission alone.
    Submitted.clear();
    Form().Submit(c.button);
    ASSERT_EQ(Submitted.size(), 1u) << c.html;
    EXPECT_EQ(Submitted[0].Pairs, c.pairs) << c.html;
  }
}

TEST_F(FormsTest, FormAttributesReachTheHost) {
  struct Case {
    const char* html;
    // The method is not brought to one spelling: "post" stays in lower case, "POSTAL" comes out as
    // "POST", and a form that names none gives "Get". Code that receives it must therefore compare
    // without regard to case.
    const char* method;
  } cases[] = {
      {"<form method=post action=go.cgi target=main enctype=text/plain><input name=a>", "post"},
      {"<form method=POSTAL><input name=a>", "POST"},
      {"<form><input name=a>", "Get"},
  };
  for (const Case& c : cases) {
    Load(c.html);
    Submitted.clear();
    Form().Submit("");
    ASSERT_EQ(Submitted.size(), 1u);
    EXPECT_EQ(Submitted[0].Method, c.method) << c.html;
  }
  Load("<form method=post action=go.cgi target=main enctype=text/plain><input name=a>");
  Submitted.clear();
  Form().Submit("");
  EXPECT_EQ(Submitted[0].Action, "go.cgi");
  EXPECT_EQ(Submitted[0].Target, "main");
  EXPECT_EQ(Submitted[0].EncType, "text/plain");
  // Without a host to hear it, a submission does nothing.
  FDoc->FormEvents = nullptr;
  // Emptied first, so that an entry found below could only come from the Submit that follows.
  Submitted.clear();
  Form().Submit("");
  EXPECT_TRUE(Submitted.empty());
}

TEST_F(FormsTest, ButtonsSubmitResetAndImageClicksSubmitOnce) {
  Load("<form><input name=a value=1><input type=submit name=go value=Send><input type=submit>"
       "<input type=image name=map src=m.bmp><input type=reset>");
  auto* named = Control<TButtonFormControlObj>("go");
  ASSERT_NE(named, nullptr);
  // A named submit button adds its own pair, "go=Send", after the edit's.
  named->HandleButtonClick();
  TButtonFormControlObj* unnamed = nullptr;
  TButtonFormControlObj* reset = nullptr;
  // The two buttons without a name cannot be looked up by it, so they are told apart by
  // ButtonKind: 0 submits and 1 resets.
  for (TFormControlObj* c : FDoc->FormControls)
    if (auto* b = dynamic_cast<TButtonFormControlObj*>(c)) {
      if (b->ButtonKind == 0 && b->Name.empty()) unnamed = b;
      if (b->ButtonKind == 1) reset = b;
    }
  ASSERT_NE(unnamed, nullptr);
  ASSERT_NE(reset, nullptr);
  // A button without a VALUE gets a caption of its own, yet with no name it sends no pair: the
  // submissions it makes below are just "a=1".
  EXPECT_EQ(unnamed->Value, "Submit");
  EXPECT_EQ(reset->Value, "Reset");
  unnamed->HandleButtonClick();
  auto* image = Control<TImageFormControlObj>("map");
  ASSERT_NE(image, nullptr);
  // The clicked point is set by hand, since there is no window to click in. HandleImageClick turns
  // it into two pairs made from the input's name, map.x and map.y.
  image->HitX = 12;
  image->HitY = 7;
  image->HandleImageClick();
  // The unnamed button is pressed once more after the image. The fourth submission must be "a=1"
  // again: the point of the image click belongs to that click only and must not stay behind in
  // later ones.
  unnamed->HandleButtonClick();
  ASSERT_EQ(Submitted.size(), 4u);
  EXPECT_EQ(Submitted[0].Pairs, "a=1&go=Send");
  EXPECT_EQ(Submitted[1].Pairs, "a=1");
  EXPECT_EQ(Submitted[2].Pairs, "a=1&map.x=12&map.y=7");
  EXPECT_EQ(Submitted[3].Pairs, "a=1");
  // Reset brings the typed text back to the page's.
  Control<TEditFormControlObj>("a")->Edit()->SetText("typed");
  reset->HandleButtonClick();
  // CollectAll reads the controls' present pairs without submitting, so it shows the effect of the
  // reset directly.
  EXPECT_EQ(Join(Form().CollectAll()), "a=1");
}

TEST_F(FormsTest, ResetRestoresEveryControl) {
  Load("<form><input name=e value=start><input type=checkbox name=c checked>"
       "<input type=radio name=r value=1 checked><input type=radio name=r value=2>"
       "<select name=s><option>a<option selected>b</select>"
       "<select name=m multiple><option selected>x<option>y</select><textarea name=t>text</textarea>");
  // Taken before anything changes and checked against a literal, so that the comparison after the
  // reset cannot pass merely because both sides are wrong in the same way.
  std::string initial = Join(Form().CollectAll());
  EXPECT_EQ(initial, "e=start&c=on&r=1&s=b&m=x&t=text");
  Control<TEditFormControlObj>("e")->Edit()->SetText("changed");
  static_cast<TCheckBox*>(Control<TCheckBoxFormControlObj>("c")->WindowControl)->SetChecked(false);
  // The second radio button of the group. Checking it must also uncheck the first, which is why
  // the pairs below hold "r=2" and no "r=1".
  static_cast<TRadioButton*>(Control<TRadioButtonFormControlObj>("r", 1)->WindowControl)->SetChecked(true);
  static_cast<TComboBox*>(Control<TComboFormControlObj>("s")->WindowControl)->SetItemIndex(0);
  auto* multi = static_cast<TListBox*>(Control<TListBoxFormControlObj>("m")->WindowControl);
  // Items of a multiple list are switched one at a time. Selecting the second without clearing the
  // first would give "m=x&m=y".
  multi->SetSelected(0, false);
  multi->SetSelected(1, true);
  Control<TTextAreaFormControlObj>("t")->Memo()->SetText("other");
  // The checkbox is gone from the pairs altogether: unchecked, it sends nothing, not an empty
  // value.
  EXPECT_EQ(Join(Form().CollectAll()), "e=changed&r=2&s=a&m=y&t=other");
  Form().ResetAll();
  EXPECT_EQ(Join(Form().CollectAll()), initial);
}

TEST_F(FormsTest, RadioGroupsAreByNameWithinOneForm) {
  Load("<form><input type=radio name=a value=1 checked><input type=radio name=A value=2><input type=radio name=b "
       "value=3 checked></form><form><input type=radio name=a value=4 checked></form>");
  // The lookup is exact, so "A" finds the second button, while the form itself puts "a" and "A" in
  // one group.
  auto* second = Control<TRadioButtonFormControlObj>("A");
  ASSERT_NE(second, nullptr);
  // A click checks the button; its form unchecks the others of its name.
  static_cast<TRadioButton*>(second->WindowControl)->SetChecked(true);
  // The first button, "a", lost its check to "A", and the pair carries the checked button's own
  // spelling. "b" is another group, and the "a" of the second form keeps its check, since a group
  // does not reach beyond its form.
  EXPECT_EQ(Join(Form(0).CollectAll()), "A=2&b=3");
  EXPECT_EQ(Join(Form(1).CollectAll()), "a=4");
  // The unchecked button gives up its tab stop.
  EXPECT_FALSE(Control<TRadioButtonFormControlObj>("a")->WindowControl->TabStop());
  EXPECT_TRUE(second->WindowControl->TabStop());
}

TEST_F(FormsTest, TabIndexOrderThenDocumentOrder) {
  TSectionList& doc = Load("<form><input name=a tabindex=3><input name=b><input name=c tabindex=1>"
                           "<input name=d tabindex=3><input name=e tabindex=0><input type=file name=f tabindex=2>");
  std::string order;
  // Walking PendingTabOrders gives the order of its keys: c with 1, f with 2, then a and d, which
  // share 3 and stay in document order. The control without TABINDEX, b, and the one with 0, e,
  // are not in it.
  for (const auto& [key, control] : doc.PendingTabOrders) order += control->Name;
  EXPECT_EQ(order, "cfad");
}

TEST_F(FormsTest, ControlsOutsideAFormShareOneOfTheirOwn) {
  TSectionList& doc = Load("<input name=a value=1><p>text</p><input name=b value=2><form><input name=c></form>");
  // The two loose inputs share a single form although a paragraph stands between them. It comes
  // first in the list because its first control comes before the FORM element.
  ASSERT_EQ(doc.FormList.Count(), 2);
  EXPECT_EQ(Join(Form(0).CollectAll()), "a=1&b=2");
  EXPECT_EQ(Form(0).Method, "Get");
  EXPECT_EQ(Form(0).VisibleControlCount, 2);
}

TEST_F(FormsTest, EnterInAOneLineEditSubmitsButNotInATextArea) {
  Load("<form><input name=a value=1><textarea name=t></textarea>");
  char key = '\r';
  Form().ControlKeyPress(Control<TEditFormControlObj>("a")->WindowControl, key);
  // The key is passed by reference, and a zero coming back means that the form used it up. In the
  // text area it must come back unchanged, or Enter could not start a new line there.
  EXPECT_EQ(key, 0);
  key = '\r';
  Form().ControlKeyPress(Control<TTextAreaFormControlObj>("t")->WindowControl, key);
  EXPECT_EQ(key, '\r');
  // One submission from two key presses: the edit's. The empty text area still sends its name, as
  // "t=".
  ASSERT_EQ(Submitted.size(), 1u);
  EXPECT_EQ(Submitted[0].Pairs, "a=1&t=");
}

TEST_F(FormsTest, EachControlShowsInItsElementsOwnFont) {
  // The text around a control lends it nothing: the control takes what its
  // own element says, or the defaults for form controls.
  struct Case {
    const char* html;
    const char* face;
    // Where the element names no size, 10 points are expected. Where it names no face, a one-line
    // edit is expected in Arial and a text area in Courier New, even inside a paragraph set in
    // another face or in bold.
    double points;
    bool bold;
  } cases[] = {
      {"<p style='font-family:Arial;font-size:14pt'>text <select name=c style='font-family:\"Courier New\";"
       "font-weight:bold'><option>one</select>",
       "Courier New", 10, true},
      {"<p style='font-family:\"Courier New\"'><b>bold text <input name=c></b>", "Arial", 10, false},
      {"<p style='font-family:Verdana'>text <textarea name=c style='font-size:20pt'>x</textarea>", "Courier New", 20,
       false},
      {"<style>.big{font-size:16pt;font-family:Tahoma}</style><p>text <input type=submit name=c class=big>",
       "Tahoma", 16, false},
  };
  for (const Case& c : cases) {
    Load(c.html);
    auto* control = Control<TFormControlObj>("c");
    ASSERT_NE(control, nullptr) << c.html;
    // Face names are matched as the system does, without regard to case.
    EXPECT_TRUE(SameText(control->Font.Name, c.face)) << control->Font.Name << " in " << c.html;
    EXPECT_DOUBLE_EQ(control->Font.Size, c.points) << c.html;
    // The second row stands inside a bold element and must still come out regular; only a weight
    // on the control's own element counts.
    EXPECT_EQ((control->Font.Style & fsBold) != 0, c.bold) << c.html;
    // The window shows the same font, its height in pixels of the points.
    TFont* shown = control->WindowControl->Font();
    EXPECT_TRUE(SameText(shown->Name(), c.face)) << shown->Name() << " in " << c.html;
    // Points become pixels at 96 to the inch, rounded to the nearest: 10 points are 13.33, so 13,
    // and 20 points are 26.67, so 27. The sign is negative because Windows takes a negative height
    // as that of the characters and a positive one as that of the whole cell.
    EXPECT_EQ(shown->Height(), -static_cast<int>(c.points * 96 / 72 + 0.5)) << c.html;
    EXPECT_EQ((shown->Style() & fsBold) != 0, c.bold) << c.html;
  }
}

TEST_F(FormsTest, SizesOfEditsAndLists) {
  // A number is read up to the comma or blank that follows it, so "20,1" is 20 and "7 2" is 7.
  // Zero, plain words and a missing first part give -1, meaning no usable size. Text followed by a
  // comma and a number, as in "x,1", gives 20.
  struct Case {
    const char* size;
    int chars;
  } sizes[] = {{"20", 20}, {"20,1", 20}, {"0", -1}, {"abc", -1}, {"x,1", 20}, {",5", -1}, {"7 2", 7}};
  for (const Case& c : sizes) EXPECT_EQ(EditSizeChars(c.size), c.chars) << c.size;

  Load("<form><input name=a><input name=b size=10><input name=c style='width:200px'>"
       "<select name=twelve><option>1<option>2<option>3<option>4<option>5<option>6<option>7<option>8"
       "<option>9<option>10<option>11<option>12</select><select name=none multiple></select>"
       "<select name=two size=2><option>x</select><select name=one size=1><option>x</select>");
  // Widths are counted in digits of the edit's own font, plus 20 pixels. Without SIZE an edit is
  // 15 digits wide, with size=10 it is 10, and a width in the style is taken as it stands with
  // nothing added. The digit measured for "a" serves for "b" too, as neither changes the font.
  int zero = HtMeasurer().TextWidth(Control<TEditFormControlObj>("a")->Font, L"0");
  EXPECT_EQ(Control<TEditFormControlObj>("a")->WindowControl->Width(), zero * 15 + 20);
  EXPECT_EQ(Control<TEditFormControlObj>("b")->WindowControl->Width(), zero * 10 + 20);
  EXPECT_EQ(Control<TEditFormControlObj>("c")->WindowControl->Width(), 200);
  // A drop-down list unless MULTIPLE or a SIZE above 1 asks for a list.
  auto isCombo = [&](const char* name) { return Control<TComboFormControlObj>(name) != nullptr; };
  // The number of options does not matter: twelve of them still make a drop-down list when neither
  // MULTIPLE nor SIZE is given.
  EXPECT_TRUE(isCombo("twelve"));
  EXPECT_TRUE(isCombo("one"));
  EXPECT_FALSE(isCombo("none"));
  EXPECT_FALSE(isCombo("two"));
  // A list without options still has one row, and SIZE holds even when there are fewer options
  // than rows.
  EXPECT_EQ(Control<TListBoxFormControlObj>("none")->VisibleRows, 1);
  EXPECT_EQ(Control<TListBoxFormControlObj>("two")->VisibleRows, 2);

  Load("<form><select name=many multiple><option>1<option>2<option>3<option>4<option>5<option>6<option>7"
       "<option>8<option>9<option>10<option>11<option>12</select>");
  // Twelve options and no SIZE: the list shows eight rows and leaves the others to scrolling.
  EXPECT_EQ(Control<TListBoxFormControlObj>("many")->VisibleRows, 8);
}

TEST_F(FormsTest, ChangeEventsCompareWithTheStateOnEntry) {
  Load("<form><input name=e value=x onchange=edit><input type=checkbox name=c onchange=box>"
       "<select name=s onchange=sel><option>a<option>b</select>");
  auto* edit = Control<TEditFormControlObj>("e");
  // RememberState takes the state to compare with, and FireChange reports only if the present
  // state differs from it. That is why the first FireChange, with nothing changed, must stay
  // silent.
  edit->RememberState();
  edit->FireChange();
  EXPECT_TRUE(Changes.empty());
  edit->Edit()->SetText("y");
  edit->FireChange();
  auto* box = Control<TCheckBoxFormControlObj>("c");
  box->RememberState();
  static_cast<TCheckBox*>(box->WindowControl)->SetChecked(true);
  box->FireChange();
  auto* combo = Control<TComboFormControlObj>("s");
  combo->RememberState();
  // Silent again: nothing was chosen since RememberState. Only the call after the new choice may
  // add "s:sel".
  combo->FireChange();
  static_cast<TComboBox*>(combo->WindowControl)->SetItemIndex(1);
  combo->FireChange();
  EXPECT_EQ(Changes, (std::vector<std::string>{"e:edit", "c:box", "s:sel"}));

  // A list looks at its first 51 items only.
  std::string options;
  // Sixty options, numbered from 0, so that some lie beyond the part of the list that is looked
  // at.
  for (int i = 0; i < 60; ++i) options += "<option>" + std::to_string(i);
  Load("<form><select name=l multiple onchange=l>" + options + "</select>");
  Changes.clear();
  auto* list = Control<TListBoxFormControlObj>("l");
  list->RememberState();
  // Item 55 is the 56th, past the last one compared, so selecting it goes unnoticed.
  static_cast<TListBox*>(list->WindowControl)->SetSelected(55, true);
  list->FireChange();
  EXPECT_TRUE(Changes.empty());
  // Item 50 is the 51st and last one compared. The state is not remembered again in between, so
  // this FireChange still measures against the list as it was on entry.
  static_cast<TListBox*>(list->WindowControl)->SetSelected(50, true);
  list->FireChange();
  EXPECT_EQ(Changes.size(), 1u);
}

TEST_F(FormsTest, FileInputBrowsesIntoItsEdit) {
  Load("<form><input type=file name=f id=picker>");
  std::string offered;
  // The handler gets the edit's present text by reference and writes the chosen path into it. The
  // edit is still empty here, so the text offered is "f:" with nothing after the colon.
  FEvents.OnFileBrowse = [&](TObject*, TFormControlObj* c, std::string& name) {
    offered = c->Name + ":" + name;
    name = "c:\\chosen.txt";
  };
  // One file input makes two controls, an edit and a button of kind 3. The button has no name, so
  // it sends no pair of its own and has to be found by its class.
  TButtonFormControlObj* browse = nullptr;
  for (TFormControlObj* c : FDoc->FormControls)
    if (auto* b = dynamic_cast<TButtonFormControlObj*>(c)) browse = b;
  ASSERT_NE(browse, nullptr);
  EXPECT_EQ(browse->ButtonKind, 3);
  EXPECT_TRUE(browse->Name.empty());
  browse->HandleButtonClick();
  EXPECT_EQ(offered, "f:");
  // A single pair for the whole input: the edit carries the name and now the path that the handler
  // wrote.
  EXPECT_EQ(Join(Form().CollectAll()), "f=c:\\chosen.txt");
  // The ID names the edit.
  EXPECT_EQ(FDoc->IDNameList.Find("picker"), Control<TEditFormControlObj>("f"));
}

TEST_F(FormsTest, PrintedControlsShowTheirState) {
  Load("<form><input type=checkbox name=on checked><input type=checkbox name=off>"
       "<input type=radio name=r checked><input name=e value=WWWW>");
  // Painted white first, so that each dark pixel counted below comes from a control. The four
  // controls are drawn at x 0, 20, 40 and 60.
  TBitmap image(200, 40, pf32bit);
  image.Canvas()->Brush()->SetColor(clWhite);
  image.Canvas()->FillRect(TRect(0, 0, 200, 40));
  HDC dc = image.Canvas()->Handle();
  Control<TCheckBoxFormControlObj>("on")->PaintForPrint(dc, 0, 0);
  Control<TCheckBoxFormControlObj>("off")->PaintForPrint(dc, 20, 0);
  Control<TRadioButtonFormControlObj>("r")->PaintForPrint(dc, 40, 0);
  Control<TEditFormControlObj>("e")->PaintForPrint(dc, 60, 0);
  testsupport::SaveArtifact(image, "form-controls-printed");
  // The tick inside the checked box, none inside the other; the dot.
  EXPECT_GT(testsupport::CountPixels(image, TRect(3, 3, 11, 11), clBlack, 40), 3);
  // The same inner square as for the checked box, moved 20 pixels to the right to where the second
  // box was drawn. Both squares leave out the frame, which would be counted as well.
  EXPECT_EQ(testsupport::CountPixels(image, TRect(23, 3, 31, 11), clBlack, 40), 0);
  // A square of 4 by 4 in the middle of the radio button: all 16 of its pixels have to be black.
  EXPECT_EQ(testsupport::CountPixels(image, TRect(45, 5, 49, 9), clBlack, 0), 16);
  // The edit's text inside its frame.
  EXPECT_GT(testsupport::CountPixels(image, TRect(64, 2, 130, 20), clBlack, 100), 0);
}

// ---- with windows ------------------------------------------------------------------------------

class FormsWindowTest : public THtViewTest {};

TEST_F(FormsWindowTest, HardWrappedTextAreaSubmitsTheLinesAsShown) {
  // The memo wraps in its real font, so its COLS are measured in that font
  // too: the screen's measurer, as the program runs.
  SetHtMeasurer(nullptr);
  std::string text = "one two three four five six seven eight nine ten eleven twelve";
  struct Case {
    const char* wrap;
    // Only "hard" puts the line breaks of the display into the submitted text. The other two send
    // the text as the page gave it, however the memo shows it.
    bool wrapped;
  } cases[] = {{"hard", true}, {"soft", false}, {"off", false}};
  for (const Case& c : cases) {
    View->LoadFromString(std::string("<form><textarea name=t cols=10 wrap=") + c.wrap + ">" + text + "</textarea>");
    auto* area = dynamic_cast<TTextAreaFormControlObj*>(View->Document().FormControls.at(0));
    ASSERT_NE(area, nullptr);
    // The page was never shown: a hard-wrapping memo gets its window to
    // submit.
    std::string pair;
    // The first pair of the area. For a hard wrap the breaks come from the memo's window, which
    // the call makes if there is none; for the other modes the test asks nothing about a window.
    ASSERT_TRUE(area->SubmissionPair(0, pair));
    if (c.wrapped) {
      ASSERT_TRUE(area->Memo()->HandleAllocated());
    }
    ASSERT_EQ(pair.substr(0, 2), "t=");
    std::string body = pair.substr(2);
    if (c.wrapped) {
      // One submitted line per line the memo shows, the words in order.
      std::vector<std::string> lines;
      // Splits at each line break. The text after the last one is added before the loop ends, so a
      // body without a break still gives one line.
      for (size_t at = 0;;) {
        size_t end = body.find("\r\n", at);
        lines.push_back(body.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 2;
      }
      EXPECT_GT(lines.size(), 1u);
      // Windows counts wrapped lines here as well as typed ones, so the number must match the
      // lines submitted.
      EXPECT_EQ(static_cast<LRESULT>(lines.size()), SendMessageW(area->Memo()->Handle(), EM_GETLINECOUNT, 0, 0));
      std::string words;
      // A line broken at a blank may keep that blank at its end. Trimming each line and joining
      // with single blanks must give the original text back, which shows that no word was lost,
      // cut or moved.
      for (const std::string& line : lines) words += (words.empty() ? "" : " ") + Trim(line);
      EXPECT_EQ(words, text);
    } else {
      EXPECT_EQ(body, text) << c.wrap;
    }
  }
}

TEST_F(FormsWindowTest, TabMovesThroughTheFormInTabIndexOrder) {
  View->LoadFromString("<form><input name=third tabindex=3> <input name=first tabindex=1> "
                       "<input name=second tabindex=2 onfocus=in onblur=out> <input type=checkbox name=last></form>");
  // Records focus as "name+script" and blur as "name-script". Just one of the inputs has these
  // attributes, so an entry for another would show that controls without a script are reported
  // too.
  std::vector<std::string> focus;
  View->OnObjectFocus = [&](TObject*, TFormControlObj* c, const std::string& s) { focus.push_back(c->Name + "+" + s); };
  View->OnObjectBlur = [&](TObject*, TFormControlObj* c, const std::string& s) { focus.push_back(c->Name + "-" + s); };
  TInputLock lock;
  Form->Show();
  SetForegroundWindow(Form->Handle());
  // The windows get their places when the page is painted. Until then Left and Top mean nothing,
  // and a control cannot take the focus as it would for a user.
  PumpUntil([&] { return !View->Document().FormControls.empty() && View->Document().FormControls[0]->ShownByPaint; });
  std::map<TWinControl*, std::string> names;
  TWinControl* first = nullptr;
  for (TFormControlObj* c : View->Document().FormControls) {
    // Maps a window object back to the name on the page, so that the focus can be followed by
    // name.
    names[c->WindowControl] = c->Name;
    if (c->Name == "first") first = c->WindowControl;
    EXPECT_TRUE(c->ShownByPaint) << c->Name;
    EXPECT_GE(c->WindowControl->Left(), 0) << c->Name;
  }
  ASSERT_NE(first, nullptr);
  first->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Screen->ActiveControl() == first; }));
  std::vector<std::string> seen{"first"};
  for (int i = 0; i < 3; ++i) {
    // Taken anew for each key, since the wait below ends when the active control is no longer this
    // one. If Tab does nothing the wait runs out and the same name is recorded twice, which the
    // comparison then shows.
    TWinControl* before = Screen->ActiveControl();
    PostKey(before, VK_TAB);
    PumpUntil([&] { return Screen->ActiveControl() != before; });
    seen.push_back(names.count(Screen->ActiveControl()) ? names[Screen->ActiveControl()] : "elsewhere");
  }
  // The checkbox has no TABINDEX and comes after the numbered ones, although two of those stand
  // later in the page than others with a higher number.
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "third", "last"}));
  EXPECT_EQ(focus, (std::vector<std::string>{"second+in", "second-out"}));
}

TEST_F(FormsWindowTest, SubmissionsReachTheHostFromTheQueueEachOnce) {
  View->LoadFromString("<form action=a.cgi><input name=q value=1></form><form action=b.cgi><input name=r value=2>");
  std::vector<std::string> heard;
  View->OnFormSubmit = [&](TObject* sender, const std::string& action, const std::string&, const std::string&,
                           const std::string& method, const std::vector<std::string>& results) {
    // The host hears the view as the sender, not the form or the control that was used.
    EXPECT_EQ(sender, View);
    heard.push_back(action + " " + method + " " + Join(results));
  };
  // Two submissions before the first message arrives: neither is lost.
  View->Document().FormList[0]->Submit("");
  View->Document().FormList[1]->Submit("go=x");
  EXPECT_TRUE(heard.empty()); // not from inside the click
  // The events arrive through the message queue, so the test must pump before it can look. Each
  // must carry its own form's pairs: one slot for a waiting submission would give the second
  // form's twice or lose the first.
  ASSERT_TRUE(PumpUntil([&] { return heard.size() == 2; }));
  EXPECT_EQ(heard, (std::vector<std::string>{"a.cgi Get q=1", "b.cgi Get r=2&go=x"}));
  // Reloading frees the controls' windows with the old document.
  TWinControl* panel = View->PaintPanel();
  PaintControlToBitmap(panel); // the controls in view get their windows
  int before = panel->ControlCount();
  // Each form has one edit, so the panel has two children. After the next load it must have none,
  // since a window left over would point to a control of a document that is gone.
  EXPECT_EQ(before, 2);
  View->LoadFromString("<p>no form</p>");
  EXPECT_EQ(panel->ControlCount(), 0);
}

TEST_F(FormsWindowTest, ImageInputShowsItsPictureAndSubmitsTheClickedPoint) {
  // The request handler hands out the bare pointer, so this owner has to live as long as the view
  // may read the picture.
  auto picture = htmltest::StreamOf(htmltest::SolidBmp(20, 10, 0xFF0000));
  View->SetOnImageRequest([&](TObject*, const std::string&, TMemoryStream*& stream) { stream = picture.get(); });
  View->LoadFromString("<body marginwidth=0 marginheight=0><form action=go.cgi><input name=q value=1>"
                       "<input type=image name=map src=m.bmp style='width:40px'></form>");
  std::vector<std::string> heard;
  View->OnFormSubmit = [&](TObject*, const std::string& action, const std::string&, const std::string&,
                           const std::string&, const std::vector<std::string>& results) {
    heard.push_back(action + " " + Join(results));
  };
  auto* input = dynamic_cast<TImageFormControlObj*>(View->Document().FormControls.at(1));
  ASSERT_NE(input, nullptr);
  TImageObj* image = input->ImageObj;
  ASSERT_NE(image, nullptr);
  // The link goes both ways: the input knows its image, and the image its input, which is how a
  // click on the picture finds the form.
  EXPECT_EQ(image->FormControl, input);
  // The picture takes the input's room, its width from the style.
  EXPECT_EQ(image->BoxWidth, 40);
  // The picture is 20 by 10. The style doubles the width to 40, and the height follows in
  // proportion to 20.
  EXPECT_EQ(image->BoxHeight, 20);
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  testsupport::SaveArtifact(*shot, "form-image-input");
  // The whole box must be filled: 40 by 20 are 800 pixels. The colour is written the other way
  // round than for the bitmap above, because a TColor has red in its lowest byte.
  EXPECT_EQ(testsupport::CountPixels(*shot, TRect(image->PaintX, image->PaintY, image->PaintX + 40, image->PaintY + 20),
                                     0x0000FF),
            800);
  // Shown, so that the input can take the focus.
  TInputLock lock;
  Form->Show();
  SetForegroundWindow(Form->Handle());
  // Twelve and seven pixels into the picture as it was painted. The submission must give the point
  // from the picture's own corner, so 12 and 7, not the panel's coordinates.
  LPARAM at = MAKELPARAM(image->PaintX + 12, image->PaintY + 7);
  HWND panel = View->PaintPanel()->Handle();
  PostMessageW(panel, WM_MOUSEMOVE, 0, at);
  PostMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(panel, WM_LBUTTONUP, 0, at);
  ASSERT_TRUE(PumpUntil([&] { return !heard.empty(); }, 2000));
  EXPECT_EQ(heard, (std::vector<std::string>{"go.cgi q=1&map.x=12&map.y=7"}));
  // The input took the focus: a dotted frame on the picture's edge.
  EXPECT_TRUE(PumpUntil([&] { return input->Focused; }, 2000));
  // The top row of the picture, one pixel high and 40 wide. It was all red before the focus came,
  // so fewer than 40 red pixels mean that the frame is drawn over it.
  TRect top(image->PaintX, image->PaintY, image->PaintX + 40, image->PaintY + 1);
  shot = PaintControlToBitmap(View->PaintPanel());
  EXPECT_LT(testsupport::CountPixels(*shot, top, 0x0000FF), 40);
}

TEST_F(FormsTest, HostileSizesAreHeld) {
  Load("<form><input name=e size=99999999999 maxlength=-3><textarea name=t cols=999999999 rows=-5></textarea>"
       "<select name=s size=2000000000><option>a</select><input name=w style='width:99999999px;height:-4px'>"
       "<input name=x tabindex=99999999></form>");
  auto* edit = Control<TEditFormControlObj>("e");
  // Sizes from a page are brought into a range before anything is measured with them: at most 1000
  // characters, columns or rows, and at least one row even when the page asks for a negative
  // number.
  EXPECT_LE(edit->SizeChars, 1000);
  // The limit on characters bounds the pixels too: no wider than 1000 digits of the edit's font
  // and the usual 20 pixels.
  EXPECT_LE(edit->WindowControl->Width(), 1000 * HtMeasurer().TextWidth(edit->Font, L"0") + 20);
  auto* area = Control<TTextAreaFormControlObj>("t");
  EXPECT_LE(area->ColCount, 1000);
  EXPECT_GE(area->RowCount, 1);
  EXPECT_LE(Control<TListBoxFormControlObj>("s")->VisibleRows, 1000);
  EXPECT_LE(Control<TEditFormControlObj>("w")->WindowControl->Width(), MaxPixels);
  EXPECT_EQ(FDoc->PendingTabOrders.begin()->first.substr(0, 5), "99999");
  // The odd sizes change nothing about what is sent: every control still gives its pair, in
  // document order.
  EXPECT_EQ(Join(Form().CollectAll()), "e=&t=&s=a&w=&x=");
}

TEST_F(FormsWindowTest, EachWindowIsMadeWithItsStyleAndTheSizeLayoutUses) {
  View->LoadFromString(
      "<form><select name=c><option>one<option selected>two</select>"
      "<select name=m multiple size=3><option>a<option selected>b<option selected>c</select>"
      "<textarea name=off wrap=off>x</textarea><textarea name=soft>y</textarea>"
      "<input type=password name=p value=secret><input name=e style='font-size:20pt'>"
      "<input type=checkbox name=k checked><input type=radio name=r checked></form>");
  struct Case {
    const char* name;
    // A zero asks for nothing: those rows only compare the size, such as the edit whose larger
    // font makes it taller.
    LONG style;    // bits the window must have
    LONG notStyle; // bits it must not
  } cases[] = {
      {"c", CBS_DROPDOWNLIST, 0},
      {"m", LBS_EXTENDEDSEL, 0},
      {"off", WS_HSCROLL | WS_VSCROLL, 0},
      {"soft", WS_VSCROLL, WS_HSCROLL},
      {"p", ES_PASSWORD, 0},
      {"e", 0, ES_PASSWORD},
      {"k", 0, 0},
      {"r", 0, 0},
  };
  for (const Case& c : cases) {
    TFormControlObj* control = nullptr;
    for (TFormControlObj* f : View->Document().FormControls)
      if (f->Name == c.name) control = f;
    ASSERT_NE(control, nullptr) << c.name;
    // Layout took the control's size before any window was made.
    EXPECT_FALSE(control->WindowControl->HandleAllocated()) << c.name;
    int w = 0, h = 0;
    // The size has to be read here, while no window exists. Read after ShowControlWindow it could
    // come from the window itself, and the comparison below would prove nothing.
    control->BoxSize(w, h);
    ASSERT_TRUE(View->Document().ShowControlWindow(control)) << c.name;
    HWND wnd = control->WindowControl->Handle();
    LONG style = GetWindowLongW(wnd, GWL_STYLE);
    // Compared with the whole mask, not just tested for being nonzero, because CBS_DROPDOWNLIST is
    // made of two bits and either one alone is another kind of combo box.
    EXPECT_EQ(style & c.style, c.style) << c.name;
    EXPECT_EQ(style & c.notStyle, 0) << c.name;
    // What layout read is what the system made.
    RECT r{};
    GetWindowRect(wnd, &r);
    // If layout and window differed, text would be laid out around a box of the wrong size and the
    // control would cover it or leave a gap.
    EXPECT_EQ(w, r.right - r.left) << c.name;
    EXPECT_EQ(h, r.bottom - r.top) << c.name;
  }
  // The state asked for before the windows existed is in them.
  auto send = [&](int i, UINT msg, WPARAM wp = 0) {
    // Controls are addressed by their place in the page: 0 is the drop-down list, 1 the multiple
    // list, 6 the checkbox and 7 the radio button.
    return SendMessageW(View->Document().FormControls.at(static_cast<size_t>(i))->WindowControl->Handle(), msg, wp, 0);
  };
  // The second option is the selected one in the page. The choice was set on an object without a
  // window and must have been carried into the window when that was made.
  EXPECT_EQ(send(0, CB_GETCURSEL), 1);
  EXPECT_EQ(send(1, LB_GETSELCOUNT), 2);
  EXPECT_EQ(send(1, LB_GETSEL, 0), 0);
  EXPECT_EQ(send(6, BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(send(7, BM_GETCHECK), BST_CHECKED);
}

namespace {

// A form of count edits, one a line, named e0, e1, ... with their numbers
// as values.
std::string EditsOnLines(int count) {
  // With a count of 2 the form holds e0 with value 0 and e1 with value 1, each followed by a line
  // break. The margins are zero so that the first edit starts at the top of the view.
  std::string page = "<body marginwidth=0 marginheight=0><form>";
  for (int i = 0; i < count; ++i) page += "<input name=e" + std::to_string(i) + " value=" + std::to_string(i) + "><br>";
  return page + "</form>";
}

int WindowCount(THtmlView* view) {
  int n = 0;
  // Adds one for each control whose window exists. The pointer is tested first, since a control
  // may have no window object at all.
  for (TFormControlObj* c : view->Document().FormControls) n += c->WindowControl && c->WindowControl->HandleAllocated();
  return n;
}

// Asks the window, not the control object, so it shows what a user would see. At most 63
// characters come back; a longer text would be cut.
std::string WindowText(TFormControlObj* c) {
  wchar_t text[64] = {};
  GetWindowTextW(c->WindowControl->Handle(), text, 64);
  return WideToAnsi(text);
}

} // namespace

TEST_F(FormsWindowTest, OnlyTheControlsNearTheViewHaveWindows) {
  View->LoadFromString(EditsOnLines(300));
  // Windows far from the view go once there are more than 20.
  View->Document().MaxControlWindows = 20;
  Form->Show();
  // It is the painting that gives the controls in view their windows, so the counts below mean
  // something only after it.
  PaintControlToBitmap(View->PaintPanel());
  // 300 edits of 23 pixels a line in a view of 300: the first dozen or so
  // are in view.
  std::vector<TFormControlObj*>& all = View->Document().FormControls;
  ASSERT_EQ(all.size(), 300u);
  int shown = WindowCount(View);
  // Loose bounds: 300 divided by 23 gives about 13 lines, and controls just outside the view may
  // have windows as well.
  EXPECT_GT(shown, 5);
  EXPECT_LT(shown, 40);
  EXPECT_TRUE(all.front()->WindowControl->HandleAllocated());
  EXPECT_FALSE(all.back()->WindowControl->HandleAllocated());
  // Scrolled to the end: the last ones get windows, the first lose theirs.
  View->ScrollTo(View->VScrollRange());
  PaintControlToBitmap(View->PaintPanel());
  EXPECT_TRUE(all.back()->WindowControl->HandleAllocated());
  EXPECT_FALSE(all.front()->WindowControl->HandleAllocated());
  // The cap holds after the jump too: the windows from the top were given up, not kept beside the
  // new ones.
  EXPECT_LE(WindowCount(View), 20);
  // Every control submits its value, window or none.
  std::string expected;
  // The name is put in parentheses so that one side of the first plus is a std::string; two plain
  // character pointers could not be added.
  for (int i = 0; i < 300; ++i) expected += (i ? "&" : "") + ("e" + std::to_string(i)) + "=" + std::to_string(i);
  EXPECT_EQ(Join(View->Document().FormList[0]->CollectAll()), expected);
}

TEST_F(FormsWindowTest, ValuesSurviveScrollingAwayAndBack) {
  std::string page = "<body marginwidth=0 marginheight=0><form><input name=e value=start>"
                     "<input type=checkbox name=c><input type=radio name=r value=1 checked>"
                     "<input type=radio name=r value=2><select name=s><option>a<option>b</select>"
                     "<select name=m multiple size=2><option>x<option>y</select><textarea name=t>old</textarea>";
  // Eighty paragraphs push the last input far below the view, so that scrolling to the end leaves
  // the other controls well out of sight.
  for (int i = 0; i < 80; ++i) page += "<p>line " + std::to_string(i) + "</p>";
  View->LoadFromString(page + "<input name=last value=z></form>");
  View->Document().MaxControlWindows = 2;
  std::vector<std::string> submitted;
  View->OnFormSubmit = [&](TObject*, const std::string&, const std::string&, const std::string&, const std::string&,
                           const std::vector<std::string>& results) { submitted.push_back(Join(results)); };
  Form->Show();
  PaintControlToBitmap(View->PaintPanel());
  // Finds a control by name, nth telling apart the two radio buttons that share one.
  auto named = [&](const std::string& name, int nth = 0) {
    for (TFormControlObj* c : View->Document().FormControls)
      if (c->Name == name && nth-- == 0) return c;
    // The cast gives both return statements the same type, without which the lambda's return type
    // could not be deduced.
    return static_cast<TFormControlObj*>(nullptr);
  };
  for (const char* name : {"e", "c", "r", "s", "m", "t"}) ASSERT_TRUE(named(name)->WindowControl->HandleAllocated()) << name;
  // The user's changes, made in the windows as typing and clicking would.
  HWND edit = named("e")->WindowControl->Handle();
  // The text goes into the window alone, past the control object. The values below are therefore
  // right only if they are read from the window while there is one, and saved before it goes. The
  // handle is kept for comparison later.
  SetWindowTextW(edit, L"typed");
  SendMessageW(named("c")->WindowControl->Handle(), BM_CLICK, 0, 0);
  SendMessageW(named("r", 1)->WindowControl->Handle(), BM_CLICK, 0, 0);
  // Windows sends no notice of a choice made by this message, so the new index cannot be learned
  // from an event; it has to be read from the window.
  SendMessageW(named("s")->WindowControl->Handle(), CB_SETCURSEL, 1, 0);
  SendMessageW(named("m")->WindowControl->Handle(), LB_SETSEL, TRUE, 1);
  SetWindowTextW(named("t")->WindowControl->Handle(), L"new text");
  PumpMessages();
  const std::string changed = "e=typed&c=on&r=2&s=b&m=y&t=new text&last=z";
  // Checked while the windows still exist, so that a difference further down can only come from
  // giving them up.
  EXPECT_EQ(Join(View->Document().FormList[0]->CollectAll()), changed);
  // Away: the windows go, the values stay and are submitted as they were.
  View->ScrollTo(View->VScrollRange());
  PaintControlToBitmap(View->PaintPanel());
  // The clicked radio button keeps the focus, and with it the controls
  // next to it in tab order keep their windows.
  ASSERT_EQ(Screen->ActiveControl(), named("r", 1)->WindowControl);
  for (const char* name : {"e", "c", "m", "t"}) EXPECT_FALSE(named(name)->WindowControl->HandleAllocated()) << name;
  // The drop-down list is the focused radio button's neighbour in tab order. It must keep its
  // window, or Tab would have nothing to go to.
  EXPECT_TRUE(named("s")->WindowControl->HandleAllocated());
  EXPECT_EQ(Join(View->Document().FormList[0]->CollectAll()), changed);
  View->Document().FormList[0]->Submit("");
  ASSERT_TRUE(PumpUntil([&] { return submitted.size() == 1; }));
  // A submission made while most of the windows are gone must carry what the user left in them,
  // not what the page started with.
  EXPECT_EQ(submitted[0], changed);
  // Back: new windows show what the user left.
  View->ScrollTo(0);
  PaintControlToBitmap(View->PaintPanel());
  ASSERT_TRUE(named("e")->WindowControl->HandleAllocated());
  // Another handle shows that this is a new window, so the text found in it was put back and did
  // not simply stay there.
  EXPECT_NE(named("e")->WindowControl->Handle(), edit);
  EXPECT_EQ(WindowText(named("e")), "typed");
  EXPECT_EQ(WindowText(named("t")), "new text");
  EXPECT_EQ(SendMessageW(named("c")->WindowControl->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  // The page has this button checked. It must come back unchecked, since the user's choice counts
  // and not the page's.
  EXPECT_EQ(SendMessageW(named("r", 0)->WindowControl->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(named("r", 1)->WindowControl->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(named("s")->WindowControl->Handle(), CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(named("m")->WindowControl->Handle(), LB_GETSEL, 1, 0), 1);
  EXPECT_EQ(Join(View->Document().FormList[0]->CollectAll()), changed);
}

TEST_F(FormsWindowTest, TabReachesTheNextControlOutOfView) {
  View->LoadFromString(EditsOnLines(100));
  std::vector<TFormControlObj*>& all = View->Document().FormControls;
  TInputLock lock;
  Form->Show();
  SetForegroundWindow(Form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return all[0]->ShownByPaint; }));
  // The last control with a window in view; the one after it has none.
  int last = 0;
  while (last + 1 < 100 && all[static_cast<size_t>(last + 1)]->ShownByPaint) ++last;
  // Keeps last + 3 inside the hundred controls, and would show it if the whole page had been
  // painted at once.
  ASSERT_LT(last, 40);
  all[static_cast<size_t>(last)]->WindowControl->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Screen->ActiveControl() == all[static_cast<size_t>(last)]->WindowControl; }));
  // Gives the place of the focused control in the page, or -1 when the focus is somewhere else,
  // which no expected value equals.
  auto focusedIndex = [&] {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i]->WindowControl == Screen->ActiveControl()) return static_cast<int>(i);
    return -1;
  };
  // Tab goes on in document order, past the view, which follows it.
  for (int step = 1; step <= 3; ++step) {
    TWinControl* before = Screen->ActiveControl();
    PostKey(before, VK_TAB);
    PumpUntil([&] { return Screen->ActiveControl() != before; });
    // The first step already goes to a control that had no window, so it must be given one before
    // the focus can move there.
    EXPECT_EQ(focusedIndex(), last + step);
  }
  // The focus moves before the view is painted at its new place, so the test waits for the paint
  // before asking whether the control is shown.
  PumpUntil([&] { return all[static_cast<size_t>(last + 3)]->ShownByPaint; });
  EXPECT_TRUE(all[static_cast<size_t>(last + 3)]->ShownByPaint);
  EXPECT_GT(View->VScrollPosition(), 0);
  // Shift+Tab comes back the same way.
  TWinControl* before = Screen->ActiveControl();
  BYTE keys[256] = {}, saved[256] = {};
  // A posted key does not change the state of the keyboard, so Shift is put down by hand: the high
  // bit of its entry means pressed. The old state is kept and put back.
  GetKeyboardState(saved);
  std::copy(saved, saved + 256, keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  PostKey(before, VK_TAB);
  // The state may be restored only after the key was handled. Put back earlier, the message would
  // be read as a plain Tab and the focus would go forward.
  PumpUntil([&] { return Screen->ActiveControl() != before; });
  SetKeyboardState(saved);
  EXPECT_EQ(focusedIndex(), last + 2);
}

TEST_F(FormsWindowTest, PercentageWidthsAreSharesOfTheirLinesRoomInCellsAndOnPaper) {
  // Each control's share of the room its own layout gives its line: the
  // section's width, worked out here from the layout's boxes.
  struct Case {
    const char* Name;
    std::string Html;
    int Percent;
    bool WiderOnPaper; // the line's room follows the page's width
  } cases[] = {
      {"body", "<form><input name=c style='width:50%'></form>", 50, true},
      {"sized cell", "<table width=300 cellspacing=0 cellpadding=0><tr><td width=200><input name=c style='width:50%'>"
                     "</td><td>x</td></tr></table>", 50, false},
      {"cell of no width", "<table cellspacing=0 cellpadding=0><tr><td><input name=c style='width:50%'></td>"
                           "<td>xxxx</td></tr></table>", 50, false},
      {"cell of a percentage", "<table width=100% cellspacing=0 cellpadding=0><tr><td width=50%>"
                               "<input name=c style='width:50%'></td><td>xxxx</td></tr></table>", 50, true},
      {"list in a block", "<div style='width:200px'><select name=c style='width:100%'><option>o</select></div>", 100,
       false},
      {"text area in a cell", "<table cellspacing=0 cellpadding=0><tr><td><textarea name=c style='width:25%'>"
                              "</textarea></td></tr></table>", 25, false},
  };
  // Looks for the control among the objects placed in each section, stores its laid-out width in
  // placed and returns the share of that section's width: a box 200 wide at 50 percent gives 100.
  // The division drops the remainder.
  auto share = [](const THtLayout& layout, const TFormControlObj* control, int percent, int& placed) {
    for (const TSection* s : layout.Sections())
      for (const TObjPlace& o : layout.BoxOf(s)->Objects)
        if (o.Control == control) {
          placed = o.W;
          return layout.BoxOf(s)->Width * percent / 100;
        }
    // Not found: placed stays 0 while the result is -1, so the comparison fails instead of passing
    // on two zeros.
    return -1;
  };
  for (const Case& c : cases) {
    View->LoadFromString("<body marginwidth=0 marginheight=0>" + c.Html);
    TFormControlObj* control = View->Document().FormControls.at(0);
    int natural = control->NaturalWidth;
    // The natural width is what the control would have without a percentage. Were it tiny, the
    // lower bounds below would hold for nearly any layout.
    ASSERT_GT(natural, 20) << c.Name;
    int placed = 0;
    int expected = share(View->Layout(), control, c.Percent, placed);
    // A cell makes room for the control's natural width, of which it takes
    // its share; never the ten pixels of a control not yet sized.
    EXPECT_EQ(placed, expected) << c.Name;
    // At 100 percent the control must be no narrower than its natural width; at less, no narrower
    // than that share of it. For a natural width of 160, 25 percent means at least 40.
    EXPECT_GE(placed, c.Percent == 100 ? natural : natural * c.Percent / 100) << c.Name;
    int w = 0, h = 0;
    control->BoxSize(w, h);
    EXPECT_EQ(w, placed) << c.Name;
    // On paper, 800 wide: a share of the paper's room, the screen's left as it is.
    THtLayout paper(View->Document());
    // Set before LayOut, so that the whole layout is worked out as for paper.
    paper.Printing = true;
    int maxWidth = 0;
    paper.LayOut(800, maxWidth);
    int printed = 0;
    int paperExpected = share(paper, control, c.Percent, printed);
    EXPECT_EQ(printed, paperExpected) << c.Name;
    if (c.WiderOnPaper) {
      EXPECT_GT(printed, placed) << c.Name;
    }
    // Read again after the second layout. The printed width belongs to that layout alone; if it
    // were stored in the control, printing would change the page on the screen.
    control->BoxSize(w, h);
    EXPECT_EQ(w, placed) << c.Name;
  }
  View->LoadFromString("<body marginwidth=0 marginheight=0><table width=100% border=1><tr><td width=50%>"
                       "<input name=a style='width:50%'><br><select name=b style='width:100%'><option>one</select>"
                       "</td><td><textarea name=c style='width:90%'>text</textarea></td></tr></table>"
                       "<input name=d style='width:75%'>");
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  testsupport::SaveArtifact(*shot, "form-percentage-widths");
}

namespace {

// A viewer page of more controls than MaxControlWindows: each is drawn on
// the panel until the mouse or the keyboard needs its window.
class DrawnFormsTest : public THtViewTest {
protected:
  void Load(const std::string& page) {
    // Set before the page is loaded, unlike in the tests above. With more than six controls on the
    // page the document then draws them, which the assertion confirms; every page given to Load
    // needs at least seven.
    View->Document().MaxControlWindows = 6;
    View->LoadFromString(page);
    ASSERT_TRUE(View->Document().DrawnControls);
  }
  TFormControlObj* Named(const std::string& name) {
    // Gives the first control of that name, so the second button of a radio group has to be
    // reached by its index.
    for (TFormControlObj* c : View->Document().FormControls)
      if (c->Name == name) return c;
    return nullptr;
  }
  // A click posted to the panel at the middle of the control as the last
  // paint placed it, with no move before it.
  void ClickOn(TFormControlObj* c) {
    // The window object carries the place that the last paint gave the control even when no window
    // exists. The control must therefore have been painted at the present scroll position, or the
    // click lands elsewhere. The messages are only posted; nothing happens until the caller pumps.
    TWinControl* w = c->WindowControl;
    LPARAM at = MAKELPARAM(w->Left() + w->Width() / 2, w->Top() + w->Height() / 2);
    HWND panel = View->PaintPanel()->Handle();
    PostMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(panel, WM_LBUTTONUP, 0, at);
  }
  void Type(TFormControlObj* c, const std::string& text) {
    // The characters go straight to the control's window, one message each, and are inserted where
    // its caret or selection is. They are posted, so the caller has to wait for the text to
    // appear.
    for (char ch : text) PostMessageW(c->WindowControl->Handle(), WM_CHAR, static_cast<WPARAM>(ch), 0);
  }
};

} // namespace

TEST_F(DrawnFormsTest, TheFirstClickOnADrawnControlActs) {
  // The clicked controls stand apart: a focused control's neighbours in tab
  // order get their windows.
  Load("<body marginwidth=0 marginheight=0><form action=go.cgi><input name=e value=ab> <input name=f1> "
       "<input name=f2> <input type=checkbox name=c> <input name=f3> <input name=f4> "
       "<input type=radio name=r value=1 checked> <input type=radio name=r value=2> <input name=f5> <input name=f6> "
       "<input type=submit name=s value=Send> <input name=f7> <input name=h></form>");
  std::vector<std::string> heard;
  View->OnFormSubmit = [&](TObject*, const std::string&, const std::string&, const std::string&,
                           const std::string&, const std::vector<std::string>& results) { heard.push_back(Join(results)); };
  TInputLock lock;
  Form->Show();
  SetForegroundWindow(Form->Handle());
  // Gives each control in view its place, which ClickOn depends on.
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  testsupport::SaveArtifact(*shot, "form-drawn-controls");
  // Drawn: no window, and the panel shows the control's frame where the
  // paint placed it (the page is white elsewhere).
  for (TFormControlObj* c : View->Document().FormControls) {
    EXPECT_TRUE(c->ShownByPaint) << c->Name;
    EXPECT_FALSE(c->WindowControl->HandleAllocated()) << c->Name;
    TWinControl* w = c->WindowControl;
    TRect box(w->Left(), w->Top(), w->Left() + w->Width(), w->Top() + w->Height());
    // If every pixel of the box were white, nothing would have been drawn there.
    EXPECT_LT(testsupport::CountPixels(*shot, box, clWhite), box.Width() * box.Height()) << c->Name;
  }
  // Index 7 counts from 0: e, f1, f2, c, f3, f4 and the first radio button come before it.
  TFormControlObj* second = View->Document().FormControls.at(7);
  ASSERT_EQ(second->Name, "r");
  // The checkbox argument brings its own separator, "" or "&c=on", because an unchecked box leaves
  // no pair at all.
  auto pairs = [](const char* e, const char* c, const char* r) {
    return std::string("e=") + e + "&f1=&f2=" + c + "&f3=&f4=&r=" + r + "&f5=&f6=&f7=&h=";
  };
  struct Case {
    TFormControlObj* control;
    // Tells that the click had its effect. The wait ends on it, so a first click that merely made
    // the window would run out of time.
    std::function<bool()> acted;
    // The rows build on each other: the box checked in the first stays checked in the later ones,
    // and the text typed in the third is still there in the last. Changing their order changes the
    // expected pairs.
    std::string pairs; // the form's pairs after the click
  } cases[] = {
      {Named("c"), [&] { return SendMessageW(Named("c")->WindowControl->Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; },
       pairs("ab", "&c=on", "1")},
      {second, [&] { return dynamic_cast<TCheckBoxFormControlObj*>(second)->IsChecked(); }, pairs("ab", "&c=on", "2")},
      {Named("e"), [&] { return Screen->ActiveControl() == Named("e")->WindowControl; }, pairs("abxy", "&c=on", "2")},
      {Named("s"), [&] { return heard.size() == 1; }, pairs("abxy", "&c=on", "2")},
  };
  for (const Case& c : cases) {
    TFormControlObj* control = c.control;
    // No earlier row may have given this control a window, or the click would go to an ordinary
    // control and not to a drawn one.
    ASSERT_FALSE(control->WindowControl->HandleAllocated()) << control->Name;
    ClickOn(control);
    ASSERT_TRUE(PumpUntil(c.acted)) << control->Name << ": the first click did nothing";
    EXPECT_TRUE(control->WindowControl->HandleAllocated()) << control->Name;
    if (control->Name == "e") {
      // Typing goes into the edit the click made.
      SendMessageW(control->WindowControl->Handle(), EM_SETSEL, 2, 2);
      Type(control, "xy");
      PumpUntil([&] { return WindowText(control) == "abxy"; });
    }
    PumpMessages();
    EXPECT_EQ(Join(View->Document().FormList[0]->CollectAll()), c.pairs) << control->Name;
  }
  // The button's own pair comes last.
  EXPECT_EQ(heard, (std::vector<std::string>{pairs("abxy", "&c=on", "2") + "&s=Send"}));
  // The mouse coming over a drawn control gives it its window before any press.
  TFormControlObj* h = Named("h");
  ASSERT_FALSE(h->WindowControl->HandleAllocated());
  TWinControl* w = h->WindowControl;
  // Three pixels in from the control's corner, a move without a press. The window must come and be
  // visible from that alone.
  PostMessageW(View->PaintPanel()->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(w->Left() + 3, w->Top() + 3));
  EXPECT_TRUE(PumpUntil([&] { return w->HandleAllocated() && IsWindowVisible(w->Handle()); }));
}

TEST_F(DrawnFormsTest, ValuesTypedStayThroughAFastScrollToTheEndAndBack) {
  const int count = 120;
  Load(EditsOnLines(count));
  TInputLock lock;
  Form->Show();
  SetForegroundWindow(Form->Handle());
  PaintControlToBitmap(View->PaintPanel());
  std::vector<TFormControlObj*>& all = View->Document().FormControls;
  // What the user typed, by control: a plain list the pairs are checked against.
  std::vector<std::string> expected;
  for (int i = 0; i < count; ++i) expected.push_back(std::to_string(i));
  // Types into a control as a user would and notes the text as expected. The assertions inside end
  // only this lambda; the test itself goes on after a failure.
  auto typeInto = [&](int i, const std::string& text) {
    TFormControlObj* c = all[static_cast<size_t>(i)];
    ASSERT_TRUE(c->ShownByPaint) << i;
    ClickOn(c);
    ASSERT_TRUE(PumpUntil([&] { return Screen->ActiveControl() == c->WindowControl; })) << i;
    // Selects all the text, so the typing replaces the number that the page put there.
    SendMessageW(c->WindowControl->Handle(), EM_SETSEL, 0, -1);
    Type(c, text);
    ASSERT_TRUE(PumpUntil([&] { return WindowText(c) == text; })) << i << " shows " << WindowText(c);
    expected[static_cast<size_t>(i)] = text;
  };
  typeInto(0, "first");
  typeInto(2, "third");
  // Page after page to the end, each painted, and back.
  int step = View->PaintPanel()->Height() - 10;
  // The bound is one step beyond the range and the position is held to it, so the last round lands
  // exactly at the end. With a step of 290 and a range of 1000 the positions are 290, 580, 870 and
  // 1000.
  for (int y = step; y < View->VScrollRange() + step; y += step) {
    View->ScrollTo(std::min(y, View->VScrollRange()));
    PaintControlToBitmap(View->PaintPanel());
  }
  typeInto(count - 1, "last");
  for (int y = View->VScrollRange(); y > 0; y -= step) {
    // Held at zero on the way back, since the last step is usually shorter than the others.
    View->ScrollTo(std::max(0, y - step));
    PaintControlToBitmap(View->PaintPanel());
  }
  EXPECT_EQ(View->VScrollPosition(), 0);
  // Few windows were ever made, and none left far from the view beyond the cap.
  EXPECT_LE(WindowCount(View), 10);
  std::string pairs;
  for (int i = 0; i < count; ++i) pairs += (i ? "&" : "") + ("e" + std::to_string(i)) + "=" + expected[static_cast<size_t>(i)];
  // Three values typed and 117 from the page, all in order, although most of the controls have no
  // window at this point.
  EXPECT_EQ(Join(View->Document().FormList[0]->CollectAll()), pairs);
  // Drawn again at the top: the typed text is on the panel where the edit stands.
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  testsupport::SaveArtifact(*shot, "form-drawn-after-scrolling");
}

TEST_F(DrawnFormsTest, TabFromTheViewerReachesTheDrawnControlsInOrder) {
  Load(EditsOnLines(40));
  TInputLock lock;
  Form->Show();
  SetForegroundWindow(Form->Handle());
  std::vector<TFormControlObj*>& all = View->Document().FormControls;
  ASSERT_TRUE(PumpUntil([&] { return all[0]->ShownByPaint; }));
  // The focus starts on the viewer itself, not on a control, so the first Tab has to enter the
  // form and give its first control a window.
  View->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return View->Focused(); }));
  auto focusedIndex = [&] {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i]->WindowControl == Screen->ActiveControl()) return static_cast<int>(i);
    return -1;
  };
  // The first Tab reaches control 0, the next ones 1 and 2. Each of them is drawn only until the
  // focus comes near, so a control passed over would show as a wrong number here.
  for (int expected = 0; expected < 3; ++expected) {
    TWinControl* before = Screen->ActiveControl();
    PostKey(before, VK_TAB);
    PumpUntil([&] { return Screen->ActiveControl() != before; });
    EXPECT_EQ(focusedIndex(), expected);
  }
}
