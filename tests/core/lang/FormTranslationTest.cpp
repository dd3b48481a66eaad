#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/lang/CoreLang.h"
#include "core/lang/FormTranslation.h"
#include "core/lang/LangManager.h"
#include "core/lang/LangTranslator.h"
#include "platform/gui/Collection.h"
#include "platform/gui/Component.h"
#include "platform/gui/Properties.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "tests/core/lang/LangTestSupport.h"

// A small form built from the platform's component classes: components
// with published properties of every kind that language files set.

namespace {

// The class information is called "TDataModule", one of the root kinds a
// translator translates.
class TTestDataModule : public TComponent {
public:
  using TComponent::TComponent;
  static const TClassInfo& StaticClass() {
    static const TClassInfo info("TDataModule", &TComponent::StaticClass(), [](std::vector<TPropInfo>&) {});
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClass(); }
};

class TTestFont : public TPersistent {
  LEXARO_CLASS(TTestFont)
public:
  std::string Name = "Tahoma";
  int Size = 8;
};

class TTestLabel : public TComponent {
  LEXARO_CLASS(TTestLabel)
public:
  using TComponent::TComponent;
  std::string Caption = "label";
  TTestFont Font;
  TTestFont* GetFont() const { return const_cast<TTestFont*>(&Font); }
};

class TTestCombo : public TComponent {
  LEXARO_CLASS(TTestCombo)
public:
  using TComponent::TComponent;
  TStringList Items;
  TStringList* GetItems() const { return const_cast<TStringList*>(&Items); }
};

class TTestColumn : public TCollectionItem {
  LEXARO_CLASS(TTestColumn)
public:
  using TCollectionItem::TCollectionItem;
  std::string Caption = "column";
  int Width = 50;
};

class TTestListView : public TComponent {
  LEXARO_CLASS(TTestListView)
public:
  explicit TTestListView(TComponent* owner) : TComponent(owner) {
    for (int i = 0; i < 3; ++i) Columns.Add();
  }
  TCollectionOf<TTestColumn> Columns;
  TCollection* GetColumns() const { return const_cast<TCollectionOf<TTestColumn>*>(&Columns); }
};

enum TTestAlign { alNone, alTop, alClient };
const TEnumInfo AlignInfo{"TAlign", {"alNone", "alTop", "alClient"}};

class TTestCheck : public TComponent {
  LEXARO_CLASS(TTestCheck)
public:
  using TComponent::TComponent;
  bool Visible = true;
  TTestAlign Align = alNone;
  int Width = 10;
  uint8_t Tabs = 1;
  double Ratio = 0;
  std::wstring Hint = L"hint";
  std::string Fixed = "fixed";
  std::function<void()> OnWidth; // called from the setter
  void SetWidth(int value) {
    Width = value;
    if (OnWidth) OnWidth();
  }
};

class TTestForm : public TTestDataModule {
  LEXARO_CLASS(TTestForm)
public:
  explicit TTestForm(TComponent* owner = nullptr) : TTestDataModule(owner) {
    Title = new TTestLabel(this);
    Title->SetName("lblTitle");
    Volumes = new TTestCombo(this);
    Volumes->SetName("cmbVol");
    Volumes->Items.Add("old");
    List = new TTestListView(this);
    List->SetName("lvList");
    Check = new TTestCheck(this);
    Check->SetName("chkGrkKeyb");
    Translator = new TbsLangTranslator(this);
    Translator->SetName("polTr");
  }
  std::string Caption = "form";
  TTestLabel* Title;
  TTestCombo* Volumes;
  TTestListView* List;
  TTestCheck* Check;
  TbsLangTranslator* Translator;
};

// A form of a kind that is not translated.
class TTestPanel : public TComponent {
  LEXARO_CLASS(TTestPanel)
public:
  using TComponent::TComponent;
  std::string Caption = "panel";
};

} // namespace

LEXARO_CLASS_IMPL(TTestFont, TPersistent) {
  props.String("Name", &TTestFont::Name, &TTestFont::Name);
  props.Integer("Size", &TTestFont::Size, &TTestFont::Size);
}
LEXARO_CLASS_IMPL(TTestLabel, TComponent) {
  props.String("Caption", &TTestLabel::Caption, &TTestLabel::Caption);
  props.Object("Font", &TTestLabel::GetFont);
}
LEXARO_CLASS_IMPL(TTestCombo, TComponent) { props.Object("Items", &TTestCombo::GetItems); }
LEXARO_CLASS_IMPL(TTestColumn, TCollectionItem) {
  props.String("Caption", &TTestColumn::Caption, &TTestColumn::Caption);
  props.Integer("Width", &TTestColumn::Width, &TTestColumn::Width);
}
LEXARO_CLASS_IMPL(TTestListView, TComponent) { props.Object("Columns", &TTestListView::GetColumns); }
LEXARO_CLASS_IMPL(TTestCheck, TComponent) {
  props.Boolean("Visible", &TTestCheck::Visible, &TTestCheck::Visible);
  props.Enum("Align", AlignInfo, &TTestCheck::Align, &TTestCheck::Align);
  props.Integer("Width", &TTestCheck::Width, &TTestCheck::SetWidth);
  props.Integer("Tabs", &TTestCheck::Tabs, &TTestCheck::Tabs);
  props.Float("Ratio", &TTestCheck::Ratio, &TTestCheck::Ratio);
  props.WideString("Hint", &TTestCheck::Hint, &TTestCheck::Hint);
  props.String("Fixed", &TTestCheck::Fixed);
}
LEXARO_CLASS_IMPL(TTestForm, TTestDataModule) { props.String("Caption", &TTestForm::Caption, &TTestForm::Caption); }
LEXARO_CLASS_IMPL(TTestPanel, TComponent) { props.String("Caption", &TTestPanel::Caption, &TTestPanel::Caption); }

namespace {

using FormTranslationTest = LangFixture;

std::vector<std::string> Items(const TStrings& list) {
  std::vector<std::string> v;
  for (int i = 0; i < list.Count(); ++i) v.push_back(list.Strings(i));
  return v;
}

const std::vector<std::string> EnglishForm = {
    "[tTestForm]", // sections match without regard to case
    "# translated texts of the test form",
    "Caption='Main window'",
    "lblTitle.Caption=Show'&Bible text'",
    "lblTitle.Font.Name='Arial'",
    "lblTitle.Font.Size=12",
    "cmbVol.Items.Strings=Default,'Current Bible text'",
    "lvList.Columns.Item(1).Caption='Second'",
    "lvList.Columns.Items(2).Width=77", // the text before "(" is not examined
    "chkGrkKeyb.Visible=false",
    "chkGrkKeyb.Align=alClient",
    "chkGrkKeyb.Width=42",
    "chkGrkKeyb.Ratio=1.5",
    "chkGrkKeyb.Hint='Greek keyboard'",
    // keys that name nothing are skipped
    "btnMissing.Caption='x'",
    "lblTitle.Missing='x'",
    "lblTitle.Caption.More='x'",
    "cmbVol.Items.Text='x'",
    "lvList.Columns.Item(3).Caption='out of range'",
    "lvList.Columns.Item(-1).Caption='negative'",
    "lvList.Columns.Item(x).Caption='no number'",
    "lvList.Columns.Caption='no index'",
    "lvList.Columns(0).Caption='index on the property'",
    "chkGrkKeyb.Fixed='read-only'",
    "chkGrkKeyb='no property'",
    "lblTitle.Font='object itself'",
};

TEST_F(FormTranslationTest, EveryKindOfPropertyIsSetByPath) {
  WriteLng("english", EnglishForm);
  Manager->SetLangsDir(Dir.Path());
  ASSERT_EQ(Manager->CurrentLang(), "english");

  TTestForm form;
  form.Translator->SetManager(Manager.get());
  form.Translator->Translate();

  EXPECT_EQ(form.Caption, "Main window");
  EXPECT_EQ(form.Title->Caption, "Show&Bible text");
  EXPECT_EQ(form.Title->Font.Name, "Arial");
  EXPECT_EQ(form.Title->Font.Size, 12);
  EXPECT_EQ(Items(form.Volumes->Items), (std::vector<std::string>{"Default", "Current Bible text"}));
  EXPECT_EQ(form.Volumes->Items.QuoteChar, '"'); // the list keeps its own settings
  EXPECT_EQ(form.List->Columns.Items(0)->Caption, "column");
  EXPECT_EQ(form.List->Columns.Items(1)->Caption, "Second");
  EXPECT_EQ(form.List->Columns.Items(2)->Caption, "column");
  EXPECT_EQ(form.List->Columns.Items(2)->Width, 77);
  EXPECT_FALSE(form.Check->Visible);
  EXPECT_EQ(form.Check->Align, alClient);
  EXPECT_EQ(form.Check->Width, 42);
  EXPECT_DOUBLE_EQ(form.Check->Ratio, 1.5);
  EXPECT_EQ(form.Check->Hint, L"Greek keyboard");
  EXPECT_EQ(form.Check->Fixed, "fixed");
}

TEST_F(FormTranslationTest, NumbersThatAreNoNumbersGiveZero) {
  WriteLng("english", {"[TTestForm]", "chkGrkKeyb.Width=wide", "chkGrkKeyb.Ratio=", "lblTitle.Font.Size='12'"});
  Manager->SetLangsDir(Dir.Path());
  TTestForm form;
  form.Translator->SetManager(Manager.get());
  form.Translator->Translate();
  EXPECT_EQ(form.Check->Width, 0);
  EXPECT_EQ(form.Check->Ratio, 0);
  EXPECT_EQ(form.Title->Font.Size, 0);
}

// Language files are edited by users: a value that fits no property (an
// unknown enumeration name, a number out of range, a name another component
// has) must not stop the form from being built or the other keys from
// being applied.
TEST_F(FormTranslationTest, AValueThePropertyCannotTakeIsPassedOver) {
  const char* const lines[] = {
      "chkGrkKeyb.Visible=maybe", "chkGrkKeyb.Align=alBottom", "chkGrkKeyb.Tabs=300",
      "chkGrkKeyb.Name=lblTitle", "chkGrkKeyb.Name='not an identifier'",
  };
  for (const char* line : lines) {
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.File("english.lng"), std::string("[TTestForm]\r\nCaption='Before'\r\n") + line +
                                                             "\r\nlblTitle.Caption='After'\r\n");
    Manager->SetLangsDir(dir.Path());
    TTestForm form;
    form.Translator->SetManager(Manager.get());
    EXPECT_NO_THROW(form.Translator->Translate()) << line;
    EXPECT_EQ(form.Caption, "Before") << line;
    EXPECT_EQ(form.Title->Caption, "After") << line;
    EXPECT_TRUE(form.Check->Visible) << line;
    EXPECT_EQ(form.Check->Align, alNone) << line;
    EXPECT_EQ(form.Check->Tabs, 1) << line;
    EXPECT_EQ(form.Check->Name(), "chkGrkKeyb") << line;
    Manager->SetCurrentLang(""); // let go of the file before its folder goes
  }
}

// A path reaches the form's own components and the objects they hold, not
// components they merely refer to: a language file must not change the
// language, or its folder, while it is being applied (two files that switch
// to each other would recurse without end).
TEST_F(FormTranslationTest, ReferencedComponentsOutsideTheFormAreNotReached) {
  WriteLng("english", {"[TTestForm]", "polTr.Manager.CurrentLang='greek'", "polTr.Manager.LangsDir='C:\\'",
                       "polTr.Manager.TranslateResourceStrings=true", "Caption='E'"});
  WriteLng("greek", {"[TTestForm]", "polTr.Manager.CurrentLang='english'", "Caption='G'"});
  Manager->SetLangsDir(Dir.Path());
  Manager->SetCurrentLang("english");
  const bool savedHook = Manager->GetTranslateResourceStrings();
  Manager->SetTranslateResourceStrings(false);
  TTestForm form;
  form.Translator->SetManager(Manager.get());
  form.Translator->Translate();
  EXPECT_EQ(form.Caption, "E");
  EXPECT_EQ(Manager->CurrentLang(), "english");
  EXPECT_EQ(Manager->LangsDir(), Dir.Path());
  EXPECT_FALSE(Manager->GetTranslateResourceStrings());
  Manager->SetTranslateResourceStrings(savedHook);
  Manager->SetCurrentLang("greek");
  EXPECT_EQ(form.Caption, "G");
  EXPECT_EQ(Manager->CurrentLang(), "greek");
}

TEST_F(FormTranslationTest, OnlyRootsOfTheTranslatedKindsAreTranslated) {
  WriteLng("english", {"[TTestPanel]", "Caption='Translated'"});
  Manager->SetLangsDir(Dir.Path());
  TTestPanel panel(nullptr);
  TbsLangTranslator* translator = new TbsLangTranslator(&panel);
  translator->SetManager(Manager.get());
  int events = 0;
  translator->BeforeTranslate = [&](TObject*) { ++events; };
  translator->AfterTranslate = [&](TObject*) { ++events; };
  translator->Translate();
  EXPECT_EQ(panel.Caption, "panel");
  EXPECT_EQ(events, 2); // the events come all the same
  EXPECT_FALSE(IsTranslatableRoot(panel));
}

TEST_F(FormTranslationTest, LanguageChangeRetranslatesRegisteredForms) {
  WriteLng("english", {"[TTestForm]", "Caption='Main window'"});
  WriteLng("greek", {"[TTestForm]", "Caption='Kyrio parathyro'"});
  Manager->SetLangsDir(Dir.Path());
  Manager->SetCurrentLang("english");
  TTestForm form;
  form.Translator->SetManager(Manager.get());
  form.Translator->Translate();
  EXPECT_EQ(form.Caption, "Main window");

  Manager->SetCurrentLang("greek");
  EXPECT_EQ(form.Caption, "Kyrio parathyro");
  form.Caption = "changed";
  Manager->SetCurrentLang("french"); // no such language: nothing is translated
  EXPECT_EQ(form.Caption, "changed");
}

TEST_F(FormTranslationTest, FormIsTranslatedWhenItFinishesLoading) {
  WriteLng("english", {"[TTestForm]", "Caption='Loaded'"});
  Manager->SetLangsDir(Dir.Path());
  TTestForm form;
  form.BeginLoading();
  form.Translator->SetManager(Manager.get());
  EXPECT_EQ(form.Caption, "form");
  form.EndLoading();
  EXPECT_EQ(form.Caption, "Loaded");
}

TEST_F(FormTranslationTest, TranslatorsRegisterOnceAndLeaveCleanly) {
  WriteLng("english", {});
  Manager->SetLangsDir(Dir.Path());
  TTestForm form;
  auto* second = new TbsLangTranslator(&form);
  std::vector<std::string> order;
  form.Translator->BeforeTranslate = [&](TObject*) { order.push_back("first"); };
  second->BeforeTranslate = [&](TObject*) { order.push_back("second"); };
  form.Translator->SetManager(Manager.get());
  second->SetManager(Manager.get());
  form.Translator->SetManager(Manager.get()); // twice: still one entry
  EXPECT_EQ(Manager->TranslatorCount(), 2);
  Manager->RetranslateAll();
  EXPECT_EQ(order.size(), 2u);

  delete second;
  EXPECT_EQ(Manager->TranslatorCount(), 1);
  {
    TbsLangManager other;
    form.Translator->SetManager(&other);
    EXPECT_EQ(Manager->TranslatorCount(), 0);
    EXPECT_EQ(other.TranslatorCount(), 1);
  }
  EXPECT_EQ(form.Translator->Manager(), nullptr); // detached by the freed manager
  form.Translator->Translate();                   // without manager: nothing, no crash
}

// A manager taken out of the form that owns it and the translator drops it;
// the manager must drop the translator too, or it would later translate
// through a freed one.
TEST_F(FormTranslationTest, ManagerLeavingTheFormLetsGoOfItsTranslator) {
  WriteLng("english", {"[TTestForm]", "Caption='Main window'"});
  Manager->SetLangsDir(Dir.Path());
  auto form = std::make_unique<TTestForm>();
  auto* owned = new TbsLangManager(form.get());
  form->Translator->SetManager(owned);
  ASSERT_EQ(owned->TranslatorCount(), 1);
  std::unique_ptr<TbsLangManager> manager(owned);
  form->RemoveComponent(owned);
  EXPECT_EQ(form->Translator->Manager(), nullptr);
  EXPECT_EQ(manager->TranslatorCount(), 0);
  form.reset();
  manager->RetranslateAll(); // nothing left to translate
}

TEST_F(FormTranslationTest, RetranslateAllFiresItsEventsAroundTheTranslators) {
  WriteLng("english", {"[TTestForm]", "Caption='Main window'"});
  Manager->SetLangsDir(Dir.Path());
  TTestForm form;
  form.Translator->SetManager(Manager.get());
  std::vector<std::string> events;
  Manager->BeforeAllTranslate = [&](TObject*) { events.push_back("before:" + form.Caption); };
  Manager->AfterAllTranslate = [&](TObject*) { events.push_back("after:" + form.Caption); };
  Manager->RetranslateAll();
  EXPECT_EQ(events, (std::vector<std::string>{"before:form", "after:Main window"}));
}

// A handler that frees another form's translator while all forms are being
// retranslated must not leave a dangling entry to be called.
TEST_F(FormTranslationTest, TranslatorFreedDuringRetranslationIsSkipped) {
  WriteLng("english", {});
  Manager->SetLangsDir(Dir.Path());
  auto first = std::make_unique<TTestForm>();
  auto second = std::make_unique<TTestForm>();
  first->Translator->SetManager(Manager.get());
  second->Translator->SetManager(Manager.get());
  int secondCalls = 0;
  first->Translator->AfterTranslate = [&](TObject*) { second.reset(); };
  second->Translator->BeforeTranslate = [&](TObject*) { ++secondCalls; };
  Manager->RetranslateAll();
  EXPECT_EQ(secondCalls, 0);
  EXPECT_EQ(Manager->TranslatorCount(), 1);
}

// The manager lock is the outer one: a language change leaves the
// language-data lock before it retranslates, and each translation takes it
// again inside.
TEST_F(FormTranslationTest, ManagerLockIsTakenBeforeTheLanguageDataLock) {
  WriteLng("english", {"[TTestForm]", "chkGrkKeyb.Width=5"});
  WriteLng("greek", {"[TTestForm]", "chkGrkKeyb.Width=6"});
  Manager->SetLangsDir(Dir.Path());
  Manager->SetCurrentLang("english");
  TTestForm form;
  form.Translator->SetManager(Manager.get());
  std::vector<std::pair<int, int>> depths; // (manager lock, data lock)
  auto record = [&] { depths.emplace_back(TbsCoreLang::ManagersLockDepth(), TbsCoreLang::LangDataLockDepth()); };
  Manager->BeforeAllTranslate = [&](TObject*) { record(); };
  form.Check->OnWidth = record;
  Manager->SetCurrentLang("greek");
  ASSERT_EQ(depths.size(), 2u);
  EXPECT_GT(depths[0].first, 0);
  EXPECT_EQ(depths[0].second, 0);
  EXPECT_GT(depths[1].first, 0);
  EXPECT_GT(depths[1].second, 0);
  EXPECT_EQ(TbsCoreLang::ManagersLockDepth(), 0);
  EXPECT_EQ(TbsCoreLang::LangDataLockDepth(), 0);
}

// A form translated on its own, outside any language change, still takes
// the manager lock first: a setter that builds another form (whose
// translator registers with the manager) must not take the two locks in the
// other order.
TEST_F(FormTranslationTest, ASingleFormsTranslationKeepsTheLockOrder) {
  WriteLng("english", {"[TTestForm]", "chkGrkKeyb.Width=5"});
  Manager->SetLangsDir(Dir.Path());
  TTestForm form;
  std::unique_ptr<TTestForm> built;
  std::pair<int, int> depths;
  form.Check->OnWidth = [&] {
    depths = {TbsCoreLang::ManagersLockDepth(), TbsCoreLang::LangDataLockDepth()};
    built = std::make_unique<TTestForm>();
    built->Translator->SetManager(Manager.get());
  };
  form.Translator->SetManager(Manager.get());
  form.Translator->Translate();
  EXPECT_EQ(form.Check->Width, 5);
  EXPECT_GT(depths.first, 0);
  EXPECT_GT(depths.second, 0);
  ASSERT_TRUE(built);
  EXPECT_EQ(Manager->TranslatorCount(), 2);
  EXPECT_EQ(TbsCoreLang::ManagersLockDepth(), 0);
  EXPECT_EQ(TbsCoreLang::LangDataLockDepth(), 0);
}

// Handlers run inside both locks may read texts and even change the
// language again: the locks are re-entrant.
TEST_F(FormTranslationTest, HandlersMayReadAndChangeTheLanguageInsideATranslation) {
  WriteLng("english", {"[Messages]", "rc_x='English'", "[TTestForm]", "chkGrkKeyb.Width=5"});
  WriteLng("greek", {"[Messages]", "rc_x='Greek'", "[TTestForm]", "chkGrkKeyb.Width=6"});
  Manager->SetLangsDir(Dir.Path());
  Manager->SetCurrentLang("english");
  TTestForm form;
  form.Translator->SetManager(Manager.get());
  std::vector<std::string> read;
  form.Check->OnWidth = [&] { read.push_back(Manager->ReadString("Messages", "rc_x", "...")); };
  form.Translator->AfterTranslate = [&](TObject*) {
    if (Manager->CurrentLang() == "greek") Manager->SetCurrentLang("english");
  };
  Manager->SetCurrentLang("greek");
  EXPECT_EQ(Manager->CurrentLang(), "english");
  EXPECT_EQ(read, (std::vector<std::string>{"Greek", "English"}));
  EXPECT_EQ(form.Check->Width, 5);
}

// Another thread reading texts and adding managers while the main thread
// switches languages: with one lock order the two always finish.
TEST_F(FormTranslationTest, ReadersOnAnotherThreadMeetLanguageChanges) {
  WriteLng("english", {"[Messages]", "rc_x='English'", "[TTestForm]", "Caption='E'"});
  WriteLng("greek", {"[Messages]", "rc_x='Greek'", "[TTestForm]", "Caption='G'"});
  Manager->SetLangsDir(Dir.Path());
  TTestForm form;
  form.Translator->SetManager(Manager.get());
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  std::thread reader([&] {
    while (!done) {
      TbsLangManager local;
      std::string s = local.ReadString("Messages", "rc_x", "...");
      if (s != "English" && s != "Greek") ++badReads;
    }
  });
  for (int i = 0; i < 200; ++i) Manager->SetCurrentLang(i % 2 ? "english" : "greek");
  done = true;
  reader.join();
  EXPECT_EQ(badReads, 0);
  EXPECT_EQ(form.Caption, "E");
}

} // namespace
