/*
 * Exercises published properties, component ownership and collections through a small form built
 * from test-only classes. Each class registers its properties in a LEXARO_CLASS_IMPL body, and the
 * tests read and write them by name or by dotted path, so those registrations decide which
 * accessor a call ends in. TTestForm builds its named controls and grid columns in its
 * constructor, and the counts, indexes and paths expected below follow from that.
 * ControlsDestroyed is shared by the whole program, so a test that counts frees must set it to
 * zero first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Collection.h"
#include "platform/gui/Component.h"
#include "platform/gui/Properties.h"
#include "platform/rtl/StringList.h"

namespace {

// ---- A small form of named components ------------------------------------------

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
// A name's position is its ordinal, so this list must keep the order of TAlign: alRight is 4 in
// both, and 6 is the first ordinal out of range.
const TEnumInfo AlignInfo{"TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}};

class TFont : public TPersistent {
  LEXARO_CLASS(TFont)
  std::string Name = "Tahoma";
  int Size = 8;
  // Copies from a TFont or a descendant; any other source goes to the base, which refuses it with
  // EConvertError, as the Persistent test shows for a TColumnItem.
  void Assign(const TPersistent& source) override {
    if (auto* f = dynamic_cast<const TFont*>(&source)) {
      Name = f->Name;
      Size = f->Size;
    } else {
      TPersistent::Assign(source);
    }
  }
};
LEXARO_CLASS_IMPL(TFont, TPersistent) {
  props.String("Name", &TFont::Name, &TFont::Name);
  props.Integer("Size", &TFont::Size, &TFont::Size);
}

// Counts the TTestControl destructor and so every class derived from it. The form is not counted,
// since it derives from TComponent directly.
int ControlsDestroyed = 0;

class TTestControl : public TComponent {
  LEXARO_CLASS(TTestControl)
  explicit TTestControl(TComponent* owner, const std::string& name = {}) : TComponent(owner) { SetName(name); }
  ~TTestControl() override { ++ControlsDestroyed; }

  TAlign Align = alNone;
  bool Visible = true;
  // Kept at 16 bits on purpose: 40000 is above 32767, so SetOrdProp has a value to refuse.
  int16_t Width = 75;
  double Opacity = 1.0;
  std::wstring Hint;
  TFont* Font() const { return FFont.get(); }
  // Copies the values into the control's own font and does not keep the pointer, so a caller may
  // pass a font on the stack. The argument is dereferenced and must not be null.
  void SetFont(TFont* font) { FFont->Assign(*font); }
  int LoadedCalls = 0;
  // Optional and not owned; the vector has to outlive any call to Loaded.
  std::vector<std::string>* LoadLog = nullptr;

protected:
  // Logs the name as well as counting, so that the order of the calls across several components
  // can be compared, not just their number.
  void Loaded() override {
    TComponent::Loaded();
    ++LoadedCalls;
    if (LoadLog) LoadLog->push_back(Name());
  }

private:
  std::unique_ptr<TFont> FFont = std::make_unique<TFont>();
};
// The order of registration is visible: GetPropList returns these properties in this order, after
// the inherited Name and Tag.
LEXARO_CLASS_IMPL(TTestControl, TComponent) {
  props.Enum("Align", AlignInfo, &TTestControl::Align, &TTestControl::Align);
  props.Boolean("Visible", &TTestControl::Visible, &TTestControl::Visible);
  props.Integer("Width", &TTestControl::Width, &TTestControl::Width);
  props.Float("Opacity", &TTestControl::Opacity, &TTestControl::Opacity);
  props.WideString("Hint", &TTestControl::Hint, &TTestControl::Hint);
  props.Object("Font", &TTestControl::Font, &TTestControl::SetFont);
  // Only a getter is passed, so reading gives 0 while SetOrdProp raises EPropertyError.
  props.Integer("ControlCount", [](const TTestControl&) { return 0; }); // read-only
}

class TTestLabel : public TTestControl {
  LEXARO_CLASS(TTestLabel)
  using TTestControl::TTestControl;
  std::string Caption;
};
LEXARO_CLASS_IMPL(TTestLabel, TTestControl) {
  props.String("Caption", &TTestLabel::Caption, &TTestLabel::Caption);
}

class TTestCheckBox : public TTestControl {
  LEXARO_CLASS(TTestCheckBox)
  using TTestControl::TTestControl;
  bool Checked = false;
};
LEXARO_CLASS_IMPL(TTestCheckBox, TTestControl) {
  props.Boolean("Checked", &TTestCheckBox::Checked, &TTestCheckBox::Checked);
}

class TTestListBox : public TTestControl {
  LEXARO_CLASS(TTestListBox)
  using TTestControl::TTestControl;
  TStrings* Items() const { return FItems.get(); }

private:
  std::unique_ptr<TStringList> FItems = std::make_unique<TStringList>();
};
LEXARO_CLASS_IMPL(TTestListBox, TTestControl) {
  // Without a setter the list can be changed in place through the pointer but not replaced;
  // SetObjectProp on it is refused.
  props.Object("Items", &TTestListBox::Items);
}

class TColumnItem : public TCollectionItem {
  LEXARO_CLASS(TColumnItem)
  using TCollectionItem::TCollectionItem;
  std::string Title;
  void Assign(const TPersistent& source) override {
    if (auto* c = dynamic_cast<const TColumnItem*>(&source))
      Title = c->Title;
    else
      TCollectionItem::Assign(source);
  }
};
LEXARO_CLASS_IMPL(TColumnItem, TCollectionItem) {
  props.String("Title", &TColumnItem::Title, &TColumnItem::Title);
}

class TTestGrid : public TTestControl {
  LEXARO_CLASS(TTestGrid)
  using TTestControl::TTestControl;
  TCollectionOf<TColumnItem>* Columns() const { return FColumns.get(); }

private:
  // This initializer runs after the TTestControl base is built but before the grid's constructor
  // has finished, so only the base part is complete when the collection receives the grid.
  std::unique_ptr<TCollectionOf<TColumnItem>> FColumns = std::make_unique<TCollectionOf<TColumnItem>>(this);
};
LEXARO_CLASS_IMPL(TTestGrid, TTestControl) {
  props.Object("Columns", &TTestGrid::Columns);
}

// The root. FocusControl is a reference that must be dropped when the
// component it names goes away.
class TTestForm : public TComponent {
  LEXARO_CLASS(TTestForm)
  explicit TTestForm(TComponent* owner = nullptr) : TComponent(owner) {
    SetName("frmTest");
    // The form is passed as owner, so it frees these controls and no delete is needed here.
    // Creation order gives the component indexes: lblCaption 0, chkOption 1, lstItems 2,
    // grdColumns 3.
    lblCaption = new TTestLabel(this, "lblCaption");
    chkOption = new TTestCheckBox(this, "chkOption");
    lstItems = new TTestListBox(this, "lstItems");
    grdColumns = new TTestGrid(this, "grdColumns");
    // Makes the column indexes 0 to 2, so Columns(2) is "Verse" and Columns(3) is the first path
    // out of range.
    for (const char* title : {"Book", "Chapter", "Verse"}) grdColumns->Columns()->Add()->Title = title;
  }
  std::string Caption = "Test";
  // Plain pointers to components the form owns. They are not reset when a control is deleted, so a
  // test must not use one after that.
  TTestLabel* lblCaption;
  TTestCheckBox* chkOption;
  TTestListBox* lstItems;
  TTestGrid* grdColumns;

  TComponent* FocusControl() const { return FFocusControl; }
  // Leaves the old component before registering with the new one, so the form is told only about
  // the one it currently refers to. Null just clears the reference.
  void SetFocusControl(TComponent* c) {
    if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
    FFocusControl = c;
    if (c) c->FreeNotification(this);
  }
  std::vector<std::string> Removed;

protected:
  // Logs each removal it hears of, whether or not the component is the focus control. Clearing the
  // pointer also matters for the next SetFocusControl, which would otherwise call
  // RemoveFreeNotification on a freed object.
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove) {
      Removed.push_back(component->Name());
      if (component == FFocusControl) FFocusControl = nullptr;
    }
  }

private:
  TComponent* FFocusControl = nullptr;
};
LEXARO_CLASS_IMPL(TTestForm, TComponent) {
  props.String("Caption", &TTestForm::Caption, &TTestForm::Caption);
}

// ---- Class information ---------------------------------------------------------

TEST(ClassInfo, NamesParentsAndInheritance) {
  TTestForm form;
  EXPECT_STREQ(form.lblCaption->ClassName(), "TTestLabel");
  EXPECT_STREQ(form.lblCaption->ClassType().Parent()->Name(), "TTestControl");
  EXPECT_TRUE(form.lblCaption->InheritsFrom(TComponent::StaticClass()));
  EXPECT_TRUE(form.lblCaption->InheritsFrom(TTestLabel::StaticClass()));
  EXPECT_FALSE(form.lblCaption->InheritsFrom(TTestCheckBox::StaticClass()));
  EXPECT_FALSE(form.InheritsFrom(TTestControl::StaticClass()));
  // The lookup by class name ignores case, unlike the EXPECT_STREQ checks above, which want the
  // declared spelling.
  EXPECT_TRUE(form.lblCaption->ClassType().InheritsFromName("ttestcontrol"));
  EXPECT_TRUE(form.ClassType().InheritsFromName("TPersistent"));
  EXPECT_FALSE(form.ClassType().InheritsFromName("TIWForm"));
  EXPECT_STREQ(form.grdColumns->Columns()->Items(0)->ClassName(), "TColumnItem");
}

TEST(ClassInfo, PropertiesAreFoundByNameAlongTheClassChain) {
  TTestForm form;
  // The search ignores case, but the descriptor found keeps the spelling it was registered with.
  const TPropInfo* caption = GetPropInfo(form.lblCaption, "CAPTION");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->Name, "Caption");
  EXPECT_EQ(caption->Kind, tkString);
  ASSERT_NE(GetPropInfo(form.lblCaption, "align"), nullptr); // from TTestControl
  // Compares addresses, not contents: the property must refer to the AlignInfo table itself and
  // not to a copy of it.
  EXPECT_EQ(GetPropInfo(form.lblCaption, "align")->EnumType, &AlignInfo);
  ASSERT_NE(GetPropInfo(form.lblCaption, "Name"), nullptr); // from TComponent
  EXPECT_EQ(GetPropInfo(form.lblCaption, "Checked"), nullptr);
  EXPECT_EQ(GetPropInfo(&form, "Caption")->Kind, tkString);
  // The cast picks the overload, since a bare nullptr carries no class. A null instance has to
  // give a null result.
  EXPECT_EQ(GetPropInfo(static_cast<TPersistent*>(nullptr), "Caption"), nullptr);
  // A string list is no persistent: it has no published properties.
  EXPECT_EQ(GetPropInfo(static_cast<TObject*>(form.lstItems->Items()), "Text"), nullptr);

  std::vector<std::string> names;
  // Base classes come first: Name and Tag from TComponent, then the properties of TTestControl,
  // then Checked.
  for (const TPropInfo* p : GetPropList(TTestCheckBox::StaticClass())) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Align", "Visible", "Width", "Opacity", "Hint", "Font",
                                             "ControlCount", "Checked"}));
}

// ---- Paths ------------------------------------------------------------------------

TEST(PropPath, ResolvesComponentsObjectsAndCollectionItems) {
  TTestForm form;
  TPersistent* column1 = form.grdColumns->Columns()->Items(1);
  // A null instance marks a path that must not resolve, and then prop and rest are not compared.
  // Rest is the tail that is handed back unresolved, such as "Strings" after the string list in
  // lstItems.Items.Strings.
  struct Case {
    const char* path;
    TPersistent* instance;
    const char* prop;
    const char* rest;
  } cases[] = {
      {"Caption", &form, "Caption", ""},
      {"lblCaption.Caption", form.lblCaption, "Caption", ""},
      {"LBLCAPTION.caption", form.lblCaption, "Caption", ""},
      {"chkOption.Checked", form.chkOption, "Checked", ""},
      {"lstItems.Items", form.lstItems, "Items", ""},
      {"lstItems.Items.Strings", form.lstItems, "Items", "Strings"},
      {"lblCaption.Font.Name", form.lblCaption->Font(), "Name", ""},
      {"grdColumns.Columns(1).Title", column1, "Title", ""},
      {"grdColumns.Columns.TColumnItem(1).Title", column1, "Title", ""},
      {"grdColumns.Columns.anything(1).Title", column1, "Title", ""},
      // Names nothing:
      {"", nullptr, "", ""},
      {"lblMissing.Caption", nullptr, "", ""},
      {"lblCaption", nullptr, "", ""},              // a component, not a property
      {"lblCaption.Caption.Length", nullptr, "", ""}, // past a string
      {"lblCaption..Caption", nullptr, "", ""},
      {"grdColumns.Columns(3).Title", nullptr, "", ""}, // index out of range
      {"grdColumns.Columns(-1).Title", nullptr, "", ""},
      {"grdColumns.Columns(x).Title", nullptr, "", ""},
      {"grdColumns.Columns(1)", nullptr, "", ""}, // an item, not a property
      {"grdColumns.Columns(1).Width", nullptr, "", ""},
      {"lblCaption.Caption(1).Title", nullptr, "", ""}, // not an object
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TPropPath found = FindPropPath(form, c.path);
    EXPECT_EQ(found.Instance, c.instance);
    if (c.instance) {
      // Has to be an ASSERT because the next line dereferences Prop. A failure here ends the whole
      // test, so later cases are not tried.
      ASSERT_NE(found.Prop, nullptr);
      EXPECT_EQ(found.Prop->Name, c.prop);
      EXPECT_EQ(found.Rest, c.rest);
    }
  }
}

TEST(PropPath, SetsAndGetsEachKindThroughPaths) {
  TTestForm form;
  // Uses EXPECT because a GoogleTest ASSERT returns without a value and cannot stand in a lambda
  // that returns one. A path that fails is reported here, but the caller still goes on with the
  // null instance.
  auto at = [&form](const char* path) {
    TPropPath p = FindPropPath(form, path);
    EXPECT_NE(p.Instance, nullptr) << path;
    return p;
  };

  TPropPath caption = at("lblCaption.Caption");
  SetStrProp(*caption.Instance, *caption.Prop, "Show &Bible text");
  EXPECT_EQ(form.lblCaption->Caption, "Show &Bible text");
  EXPECT_EQ(GetStrProp(*form.lblCaption, "caption"), "Show &Bible text");

  TPropPath checked = at("chkOption.Checked");
  // Booleans are handled as enumerations: "true" is accepted in any case, reads back as "True",
  // and has the ordinals 0 and 1.
  SetEnumProp(*checked.Instance, *checked.Prop, "true");
  EXPECT_TRUE(form.chkOption->Checked);
  EXPECT_EQ(GetEnumProp(*checked.Instance, *checked.Prop), "True");
  SetEnumProp(*form.chkOption, "Visible", "FALSE");
  EXPECT_FALSE(form.chkOption->Visible);
  EXPECT_EQ(GetOrdProp(*form.chkOption, "Visible"), 0);

  SetEnumProp(*form.grdColumns, "Align", "alClient");
  EXPECT_EQ(form.grdColumns->Align, alClient);
  SetOrdProp(*form.grdColumns, "Align", alTop);
  EXPECT_EQ(GetEnumProp(*form.grdColumns, "Align"), "alTop");
  EXPECT_EQ(GetEnumName(AlignInfo, alRight), "alRight");
  EXPECT_EQ(GetEnumValue(AlignInfo, "ALLEFT"), alLeft);
  // An unknown name gives -1, which no enumerator has, instead of an exception.
  EXPECT_EQ(GetEnumValue(AlignInfo, "alMiddle"), -1);

  SetOrdProp(*form.lstItems, "Width", -120);
  EXPECT_EQ(form.lstItems->Width, -120);
  SetFloatProp(*form.lstItems, "Opacity", 0.25);
  EXPECT_EQ(GetFloatProp(*form.lstItems, "Opacity"), 0.25);

  // UTF-16 text keeps what the system code page cannot hold; 8-bit access
  // converts through the system code page (1252 here).
  SetWideStrProp(*form.lblCaption, "Hint", L"\x05D0\x05D1 \x00E9");
  EXPECT_EQ(form.lblCaption->Hint, L"\x05D0\x05D1 \x00E9");
  // The byte E9 in code page 1252 is the letter U+00E9, so one byte goes in, one UTF-16 unit is
  // stored and the same byte comes back. Under another system code page these checks could fail.
  SetStrProp(*form.lblCaption, "Hint", "caf\xE9");
  EXPECT_EQ(form.lblCaption->Hint, L"caf\x00E9");
  EXPECT_EQ(GetStrProp(*form.lblCaption, "Hint"), "caf\xE9");
  SetWideStrProp(*form.lblCaption, "Caption", L"na\x00EFve");
  EXPECT_EQ(form.lblCaption->Caption, "na\xEFve");

  // The path stops at the Items property and leaves "Strings" over, so the caller fetches the
  // object and casts it to TStrings itself.
  TPropPath items = at("lstItems.Items.Strings");
  auto* list = dynamic_cast<TStrings*>(GetObjectProp(*items.Instance, *items.Prop));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list, form.lstItems->Items());
  // The quotes keep the text with spaces together, which makes two entries and not four.
  list->SetCommaText("Default,\"Current Bible text\"");
  EXPECT_EQ(form.lstItems->Items()->Count(), 2);
  EXPECT_EQ(form.lstItems->Items()->Strings(1), "Current Bible text");

  TPropPath title = at("grdColumns.Columns(2).Title");
  SetStrProp(*title.Instance, *title.Prop, "Vers");
  EXPECT_EQ(form.grdColumns->Columns()->Items(2)->Title, "Vers");

  TPropPath fontName = at("lblCaption.Font.Name");
  SetStrProp(*fontName.Instance, *fontName.Prop, "Arial");
  EXPECT_EQ(form.lblCaption->Font()->Name, "Arial");
  TFont big;
  big.Size = 20;
  SetObjectProp(*form.chkOption, "Font", &big); // the setter assigns
  EXPECT_EQ(form.chkOption->Font()->Size, 20);

  // Name is published by TComponent, so writing it as a property renames the component.
  SetStrProp(form, "Name", "frmRenamed");
  EXPECT_EQ(form.Name(), "frmRenamed");
}

TEST(PropPath, WrongKindsAndBadValuesAreRefused) {
  TTestForm form;
  TTestLabel& l = *form.lblCaption;
  // A persistent object of the wrong class, used to show that SetObjectProp checks the class
  // before the setter runs. It belongs to no collection.
  TColumnItem notAFont(nullptr);
  // Each accessor takes only its own kinds and converts nothing silently: even 1.5 into an integer
  // property, or "True" as a string into a boolean, is refused.
  EXPECT_THROW(SetOrdProp(l, "Caption", 1), EPropertyConvertError);
  EXPECT_THROW(GetOrdProp(l, "Caption"), EPropertyConvertError);
  EXPECT_THROW(SetStrProp(l, "Visible", "True"), EPropertyConvertError);
  EXPECT_THROW(SetFloatProp(l, "Width", 1.5), EPropertyConvertError);
  EXPECT_THROW(GetFloatProp(l, "Width"), EPropertyConvertError);
  EXPECT_THROW(SetEnumProp(l, "Width", "alTop"), EPropertyConvertError);
  EXPECT_THROW(GetEnumProp(l, "Width"), EPropertyConvertError);
  EXPECT_THROW(GetObjectProp(l, "Caption"), EPropertyConvertError);
  EXPECT_THROW(SetWideStrProp(l, "Font", L"Arial"), EPropertyConvertError);
  EXPECT_THROW(SetObjectProp(l, "Font", &notAFont), EPropertyConvertError);
  // Values the property's type cannot hold.
  EXPECT_THROW(SetEnumProp(l, "Visible", "maybe"), EPropertyConvertError);
  EXPECT_THROW(SetEnumProp(l, "Align", "alMiddle"), EPropertyConvertError);
  EXPECT_THROW(SetOrdProp(l, "Visible", 2), EPropertyConvertError);
  // The six names have the ordinals 0 to 5, so 6 and -1 are the nearest values on either side of
  // the range.
  EXPECT_THROW(SetOrdProp(l, "Align", 6), EPropertyConvertError);
  EXPECT_THROW(SetOrdProp(l, "Align", -1), EPropertyConvertError);
  EXPECT_THROW(SetOrdProp(l, "Width", 40000), EPropertyConvertError); // a 16-bit width
  // Unknown and read-only properties.
  EXPECT_THROW(SetStrProp(l, "Text", "x"), EPropertyError);
  EXPECT_THROW(SetOrdProp(l, "ControlCount", 1), EPropertyError);
  EXPECT_THROW(SetObjectProp(*form.lstItems, "Items", nullptr), EPropertyError);
  EXPECT_EQ(GetOrdProp(l, "ControlCount"), 0);
  // Nothing was changed by the refused calls.
  EXPECT_EQ(l.Caption, "");
  // These are the defaults from the class declarations, so they show a partial write as well as a
  // complete one.
  EXPECT_TRUE(l.Visible);
  EXPECT_EQ(l.Align, alNone);
  EXPECT_EQ(l.Width, 75);
  EXPECT_EQ(l.Font()->Name, "Tahoma");
}

// ---- Components -------------------------------------------------------------------

TEST(Component, OwnsFindsAndNamesItsComponents) {
  TTestForm form;
  ASSERT_EQ(form.ComponentCount(), 4);
  EXPECT_EQ(form.Components(0), form.lblCaption);
  EXPECT_EQ(form.Components(3), form.grdColumns);
  EXPECT_EQ(form.grdColumns->ComponentIndex(), 3);
  // The form has no owner, and so has no place in a component list.
  EXPECT_EQ(form.ComponentIndex(), -1);
  EXPECT_THROW(form.Components(4), EListError);
  EXPECT_THROW(form.Components(-1), EListError);
  EXPECT_EQ(form.FindComponent("CHKOPTION"), form.chkOption);
  EXPECT_EQ(form.FindComponent("nothing"), nullptr);
  EXPECT_EQ(form.FindComponent(""), nullptr);
  EXPECT_EQ(form.lblCaption->Owner(), &form);

  // Names are identifiers, unique among siblings without regard to case.
  EXPECT_THROW(form.chkOption->SetName("LBLcaption"), EComponentError);
  EXPECT_THROW(form.chkOption->SetName("2nd"), EComponentError);
  EXPECT_THROW(form.chkOption->SetName("chk Option"), EComponentError);
  // A refused rename must leave the old name in place.
  EXPECT_EQ(form.chkOption->Name(), "chkOption");
  form.chkOption->SetName("CHKOPTION"); // its own name in other case
  form.chkOption->SetName("_chk2");
  EXPECT_EQ(form.FindComponent("_chk2"), form.chkOption);
  form.chkOption->SetName("");
  form.lstItems->SetName("");
  EXPECT_EQ(form.FindComponent(""), nullptr); // unnamed siblings may coexist

  // The same name under another owner is fine; moving it in is not.
  TTestForm other;
  // The form already has an lblCaption, so the move is refused, and the label must still belong to
  // its first owner afterwards.
  EXPECT_THROW(form.InsertComponent(other.lblCaption), EComponentError);
  EXPECT_EQ(other.lblCaption->Owner(), &other);
  other.lblCaption->SetName("lblMoved");
  // The move takes the label out of the other form's list, 4 to 3, and adds it here, 4 to 5. From
  // now on this form frees it.
  form.InsertComponent(other.lblCaption);
  EXPECT_EQ(other.ComponentCount(), 3);
  EXPECT_EQ(form.ComponentCount(), 5);
  EXPECT_EQ(form.FindComponent("lblMoved")->Owner(), &form);
  EXPECT_THROW(form.lblCaption->InsertComponent(&form), EComponentError); // no ownership cycles
}

TEST(Component, FreeingTheOwnerFreesWhatItOwns) {
  ControlsDestroyed = 0;
  auto* form = new TTestForm;
  auto* nested = new TTestControl(form->grdColumns, "edtInner"); // owned two levels down
  (void)nested;
  delete form->chkOption; // leaves its owner
  EXPECT_EQ(ControlsDestroyed, 1);
  EXPECT_EQ(form->ComponentCount(), 3);
  EXPECT_EQ(form->FindComponent("chkOption"), nullptr);
  delete form;
  // The check box deleted earlier makes 1; the label, list box, grid and the control inside the
  // grid make the other 4.
  EXPECT_EQ(ControlsDestroyed, 5);

  ControlsDestroyed = 0;
  TTestForm kept;
  kept.DestroyComponents();
  // Only the four controls count. The form itself stays alive and can still be asked for its
  // count.
  EXPECT_EQ(ControlsDestroyed, 4);
  EXPECT_EQ(kept.ComponentCount(), 0);
}

TEST(Component, HoldersAreToldWhenAReferencedComponentGoes) {
  TTestForm form;
  // A component of another owner: only free notification tells the form.
  auto* elsewhere = new TTestForm;
  // The check box belongs to the other form and is freed along with it, so the notice arrives
  // through the registration made here.
  form.SetFocusControl(elsewhere->chkOption);
  delete elsewhere;
  EXPECT_EQ(form.FocusControl(), nullptr);

  // A sibling the form owns: it hears of the removal as the owner.
  form.SetFocusControl(form.chkOption);
  delete form.chkOption;
  EXPECT_EQ(form.FocusControl(), nullptr);

  // A holder that goes first leaves no dangling link behind.
  auto* target = new TTestLabel(nullptr, "lblTarget");
  {
    // The inner scope destroys the holder while the target is still alive, which must undo the
    // registration on the target's side.
    TTestForm holder;
    holder.SetFocusControl(target);
  }
  delete target; // must not notify the freed holder

  // After RemoveFreeNotification nothing is said any more.
  auto* quiet = new TTestLabel(nullptr, "lblQuiet");
  quiet->FreeNotification(&form);
  quiet->RemoveFreeNotification(&form);
  // The check boxes freed above have already been logged, so without this the final check would
  // fail whatever the quiet label did.
  form.Removed.clear();
  delete quiet;
  EXPECT_TRUE(form.Removed.empty());
}

TEST(Component, LoadingStateAndLoaded) {
  // Declared before root so that it is destroyed after the components that point to it.
  std::vector<std::string> log;
  TTestControl root(nullptr, "root");
  root.LoadLog = &log;
  auto* a = new TTestControl(&root, "a");
  a->LoadLog = &log;
  // Control a exists before loading starts and b is created after, so both ways of entering the
  // loading state are covered.
  root.BeginLoading();
  auto* b = new TTestControl(a, "b"); // created while its owner loads
  b->LoadLog = &log;
  EXPECT_TRUE(root.ComponentState() & csLoading);
  EXPECT_TRUE(b->ComponentState() & csLoading);
  root.EndLoading();
  // Owned components are finished before their owners: b belongs to a, and a to root.
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "root"}));
  for (TTestControl* c : {&root, a, b}) {
    EXPECT_EQ(c->ComponentState() & (csLoading | csDesigning), 0u);
    EXPECT_EQ(c->LoadedCalls, 1);
  }
  root.EndLoading(); // nothing is loading any more
  EXPECT_EQ(log.size(), 3u);
}

TEST(Persistent, AssignBetweenUnrelatedClassesIsRefused) {
  TFont font;
  TColumnItem column(nullptr);
  EXPECT_THROW(font.Assign(column), EConvertError);
  TFont other;
  other.Name = "Arial";
  font.Assign(other);
  EXPECT_EQ(font.Name, "Arial");
}

// ---- Collections ------------------------------------------------------------------

class TCountingCollection : public TCollectionOf<TColumnItem> {
public:
  // Counts calls to the Update hook, which the batching test uses to see how often the collection
  // reports a change.
  int Updates = 0;

protected:
  void Update(TCollectionItem*) override { ++Updates; }
};

TEST(Collection, AddDeleteMoveAndFind) {
  TCollectionOf<TColumnItem> c;
  for (const char* t : {"a", "b", "c"}) c.Add()->Title = t;
  ASSERT_EQ(c.Count(), 3);
  EXPECT_EQ(c.Items(1)->Title, "b");
  EXPECT_EQ(c.Items(1)->Index(), 1);
  EXPECT_EQ(c.Items(1)->Collection(), &c);
  EXPECT_THROW(c.Items(3), EListError);
  EXPECT_THROW(c.Items(-1), EListError);
  // The ID stays with the item while its index changes: b goes from 1 to 0, back to 1 and then to
  // 2, and is still found by this number.
  int idOfB = c.Items(1)->ID();

  c.Delete(0); // b, c
  EXPECT_EQ(c.Items(0)->Title, "b");
  EXPECT_EQ(c.Items(0)->Index(), 0);
  EXPECT_THROW(c.Delete(2), EListError);
  c.Insert(0)->Title = "z"; // z, b, c
  EXPECT_THROW(c.Insert(5), EListError);
  c.Items(2)->SetIndex(0); // c, z, b
  EXPECT_EQ(c.Items(0)->Title + c.Items(1)->Title + c.Items(2)->Title, "czb");
  EXPECT_EQ(c.FindItemID(idOfB), c.Items(2));
  EXPECT_EQ(c.FindItemID(999), nullptr);

  delete c.Items(1); // an item freed directly leaves its collection
  EXPECT_EQ(c.Count(), 2);
  TColumnItem* moved = c.Items(0);
  TCollectionOf<TColumnItem> other;
  // The collection it joins takes over ownership, so the moved item is freed with other and not by
  // c.Clear below.
  moved->SetCollection(&other);
  EXPECT_EQ(c.Count(), 1);
  EXPECT_EQ(other.Items(0), moved);

  c.Clear();
  EXPECT_EQ(c.Count(), 0);
}

TEST(Collection, AssignCopiesItemsAndUpdatesAreBatched) {
  TCollectionOf<TColumnItem> source;
  for (const char* t : {"Book", "Chapter"}) source.Add()->Title = t;
  TCountingCollection c;
  c.Add()->Title = "old";
  // Drops whatever the setup counted, so that the figure below belongs to Assign alone.
  c.Updates = 0;
  // Replaces the old item with new copies of the two in the source, and reports one change rather
  // than one per item.
  c.Assign(source);
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(c.Items(1)->Title, "Chapter");
  EXPECT_NE(c.Items(1), source.Items(1));
  EXPECT_EQ(c.Updates, 1);

  c.Updates = 0;
  // Changes made between BeginUpdate and EndUpdate stay silent, and the closing call reports them
  // once.
  c.BeginUpdate();
  c.Add();
  c.Delete(0);
  EXPECT_EQ(c.Updates, 0);
  c.EndUpdate();
  EXPECT_EQ(c.Updates, 1);

  TFont font;
  EXPECT_THROW(c.Assign(font), EConvertError);
}

} // namespace
