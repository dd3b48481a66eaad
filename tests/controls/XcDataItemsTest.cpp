// The data framework without windows: counting and extensions, items and
// their look-ups, the list editor's notifications, contexts, and storing
// extensions and item trees in a stream and reading them back.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/ImageLists.h"
#include "tests/controls/XcDataTesting.h"

namespace {

// Interfaces only these tests' extensions answer.
struct IAlpha : IUnknown {
  virtual int Alpha() = 0;
};
struct IBeta : IUnknown {
  virtual int Beta() = 0;
};
} // namespace
__CRT_UUID_DECL(IAlpha, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01)
__CRT_UUID_DECL(IBeta, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02)

namespace {
int Destroyed = 0;

class TCountedThing : public TExtensibleInterfacedPersistent {
  LEXARO_CLASS(TCountedThing)

public:
  ~TCountedThing() override { ++Destroyed; }
};

class TAlphaExt : public TAggregatedPersistentEx, public IAlpha {
  LEXARO_CLASS(TAlphaExt)

public:
  using TAggregatedPersistentEx::TAggregatedPersistentEx;
  XC_FORWARD_IUNKNOWN(TAggregatedPersistentEx)
  bool LookupInterface(REFIID iid, void** obj) override {
    if (!IsEqualIID(iid, __uuidof(IAlpha))) return false;
    *obj = static_cast<IAlpha*>(this);
    AddRef();
    return true;
  }
  int Alpha() override { return Value; }
  int GetValue() const { return Value; }
  void SetValue(int v) { Value = v; }
  int Value = 1;
};

class TAlphaSubExt : public TAlphaExt {
  LEXARO_CLASS(TAlphaSubExt)

public:
  using TAlphaExt::TAlphaExt;
};

class TBetaExt : public TAggregatedPersistentEx, public IBeta {
  LEXARO_CLASS(TBetaExt)

public:
  using TAggregatedPersistentEx::TAggregatedPersistentEx;
  XC_FORWARD_IUNKNOWN(TAggregatedPersistentEx)
  bool LookupInterface(REFIID iid, void** obj) override {
    if (!IsEqualIID(iid, __uuidof(IBeta))) return false;
    *obj = static_cast<IBeta*>(this);
    AddRef();
    return true;
  }
  int Beta() override { return 2; }
};
} // namespace

LEXARO_CLASS_IMPL(TCountedThing, TExtensibleInterfacedPersistent) {}
LEXARO_CLASS_IMPL(TAlphaExt, TAggregatedPersistentEx) {
  props.Integer("Value", &TAlphaExt::GetValue, &TAlphaExt::SetValue);
}
LEXARO_CLASS_IMPL(TAlphaSubExt, TAlphaExt) {}
LEXARO_CLASS_IMPL(TBetaExt, TAggregatedPersistentEx) {}

namespace {

std::vector<std::string> Ids(IXcDataItems* list) {
  std::vector<std::string> ids;
  for (int i = 0; i < list->ItemCount(); ++i) ids.push_back(list->ItemAt(i)->ReadId());
  return ids;
}

TEST(XcPersistentTest, CountingAndDestruction) {
  Destroyed = 0;
  TCountedThing* kept = XcNew<TCountedThing>();
  EXPECT_EQ(0, kept->RefCount()); // never taken through an interface
  {
    TXcPtr<IUnknown> once = XcQuery<IUnknown>(XcNew<TCountedThing>());
    EXPECT_EQ(0, Destroyed);
  }
  EXPECT_EQ(1, Destroyed); // the last reference dropped it
  kept->HoldReference();
  EXPECT_EQ("EInvalidPointer: Invalid pointer operation", ErrorOf([&] { TExtensibleInterfacedPersistent::Free(kept); }));
  kept->ReleaseHold();
  TExtensibleInterfacedPersistent::Free(kept);
  EXPECT_EQ(2, Destroyed);
}

TEST(XcPersistentTest, ExtensionsOfOneClassAndInterfacesAcrossThem) {
  TCountedThing* host = XcNew<TCountedThing>();
  host->HoldReference();
  XcNew<TAlphaExt>(host);
  XcNew<TAlphaSubExt>(host); // a subclass after its base: allowed
  EXPECT_EQ("EXcException: Implementation of that class already exists", ErrorOf([&] { XcNew<TAlphaExt>(host); }));
  EXPECT_EQ(2, host->ExtensionCount());
  EXPECT_EQ(1, host->IndexOfExtensionClass(TAlphaExt::StaticClass()));
  EXPECT_EQ(-1, host->IndexOfExtensionClass(TBetaExt::StaticClass()));
  auto* beta = XcNew<TBetaExt>(host);
  // Any extension reaches an interface only another one answers.
  TXcPtr<IAlpha> alpha = XcQuery<IAlpha>(static_cast<IBeta*>(beta));
  ASSERT_TRUE(alpha);
  alpha = nullptr;

  TCountedThing* other = XcNew<TCountedThing>();
  other->HoldReference();
  XcNew<TAlphaSubExt>(other);
  EXPECT_EQ("EXcException: Implementation of that class already exists", ErrorOf([&] { XcNew<TAlphaExt>(other); }));
  other->ReleaseHold();
  TExtensibleInterfacedPersistent::Free(other);

  host->RemoveExtension(beta);
  EXPECT_FALSE(XcQuery<IBeta>(host->Unknown()));
  host->ReleaseHold();
  TExtensibleInterfacedPersistent::Free(host);
}

std::string Write(TPersistent& obj) {
  TStringStream stream;
  THackWriter writer(stream);
  writer.WriteProperties(obj);
  writer.WriteListEnd();
  return stream.DataString();
}

void Read(TPersistent& obj, const std::string& bytes) {
  TStringStream stream(bytes);
  TXcReader reader(stream);
  reader.ReadProperties(obj);
  reader.ReadListEnd();
}

TEST(XcPersistentTest, ExtensionsStoredAndReadBack) {
  TCountedThing* host = XcNew<TCountedThing>();
  host->HoldReference();
  auto* alpha = XcNew<TAlphaExt>(host);
  XcNew<TBetaExt>(host);
  // Unregistered extensions: no "Extensions" at all.
  EXPECT_EQ(std::string(1, '\0'), Write(*host));

  RegisterXcClass(XcExtensionClass<TAlphaExt>());
  alpha->Value = 42;
  std::string stored = Write(*host);
  EXPECT_NE(std::string::npos, stored.find("Extensions"));
  EXPECT_EQ(std::string::npos, stored.find("TBetaExt"));

  // Into an object with no extension: one is made.
  TCountedThing* fresh = XcNew<TCountedThing>();
  fresh->HoldReference();
  Read(*fresh, stored);
  ASSERT_EQ(1, fresh->ExtensionCount());
  EXPECT_EQ(42, dynamic_cast<TAlphaExt*>(fresh->Extensions(0))->Value);
  // Into one that has it: the existing extension is filled.
  alpha->Value = 7;
  Read(*host, stored);
  EXPECT_EQ(2, host->ExtensionCount());
  EXPECT_EQ(42, alpha->Value);

  UnregisterXcClass("TAlphaExt");
  fresh->ReleaseHold();
  TExtensibleInterfacedPersistent::Free(fresh);
  host->ReleaseHold();
  TExtensibleInterfacedPersistent::Free(host);
}

// A stream of "Extensions" as the writer lays it out, with parts replaced.
std::string ExtensionsStream(uint8_t collectionTag, const std::string& nameProp, const std::string& className) {
  TStringStream s;
  THackWriter w(s);
  w.WritePropName("Extensions");
  w.WriteValue(static_cast<TXcValueType>(collectionTag));
  w.WriteListBegin();
  w.WriteStr(nameProp);
  w.WriteString(className);
  w.WriteListEnd();
  w.WriteListEnd();
  w.WriteListEnd();
  return s.DataString();
}

TEST(XcPersistentTest, DamagedExtensionStreams) {
  RegisterXcClass(XcExtensionClass<TAlphaExt>());
  RegisterXcClass({&TCountedThing::StaticClass(), nullptr, nullptr, nullptr});
  struct TCase {
    std::string Bytes;
    std::string Error;
  } cases[] = {
      {ExtensionsStream(vaList, "ClassName", "TAlphaExt"), "EReadError: Expected collection"},
      {ExtensionsStream(vaCollection, "Class", "TAlphaExt"), "EReadError: Missing ClassName property"},
      {ExtensionsStream(vaCollection, "classname", "TCountedThing"), "EReadError: Invalid class type"},
      {ExtensionsStream(vaCollection, "ClassName", "TNoSuchThing"), "EClassNotFound: Class TNoSuchThing not found"},
      {ExtensionsStream(vaCollection, "ClassName", "TAlphaExt").substr(0, 20), "EReadError: Stream read error"},
      {std::string("\x05" "Bogus\x02", 7), "EReadError: Property Bogus does not exist"},
  };
  for (const auto& c : cases) {
    TCountedThing* host = XcNew<TCountedThing>();
    host->HoldReference();
    EXPECT_EQ(c.Error, ErrorOf([&] { Read(*host, c.Bytes); })) << c.Error;
    EXPECT_EQ(1, host->RefCount()); // the reader's hold was given back
    host->ReleaseHold();
    TExtensibleInterfacedPersistent::Free(host);
  }
  UnregisterXcClass("TAlphaExt");
  UnregisterXcClass("TCountedThing");
}

TEST(XcPersistentTest, WriterPathPrefix) {
  TStringStream s;
  THackWriter w(s);
  EXPECT_EQ("", w.GetPropPath());
  SetStrProp(w, "PropPath", "Font.");
  EXPECT_EQ("Font.", w.PropPathField());
  w.WritePropName("Name");
  {
    TXcPropPathScope scope(w);
    EXPECT_EQ("", w.GetPropPath());
  }
  EXPECT_EQ("Font.", w.GetPropPath());
  TStringStream check(s.DataString());
  TXcReader r(check);
  EXPECT_EQ("Font.Name", r.ReadStr());
}

// ---- Items ---------------------------------------------------------------------

TEST(XcDataItemsTest, NewIdsAreGuidsInHex) {
  TTestProvider provider;
  auto* a = XcNew<TXcBaseDataItem>(provider.Root->AsItems());
  auto* b = XcNew<TXcBaseDataItem>(provider.Root->AsItems());
  ASSERT_EQ(32u, a->ID().size());
  for (char c : a->ID()) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << a->ID();
  EXPECT_NE(a->ID(), b->ID());
  TExtensibleInterfacedPersistent::Free(a);
  TExtensibleInterfacedPersistent::Free(b);
}

// root: A(A1, A2(X)), B, C(X, C1)  — "X" twice, at different depths.
struct TDataTree {
  TTestProvider P;
  TXcBaseDataItem *A, *A1, *A2, *A2X, *B, *C, *CX, *C1;
  TDataTree() {
    A = P.Add("A");
    A1 = P.Add(P.Sub(A), "A1");
    A2 = P.Add(P.Sub(A), "A2");
    A2X = P.Add(P.Sub(A2), "X");
    B = P.Add("B");
    C = P.Add("C");
    CX = P.Add(P.Sub(C), "X");
    C1 = P.Add(P.Sub(C), "C1");
    P.Log.clear();
  }
};

TEST(XcDataItemsTest, LookupsByPathIndexAndId) {
  TDataTree t;
  IXcDataItems* root = t.P.Root->AsItems();
  IXcDataItems* subA = t.P.Sub(t.A);
  IXcDataItems* subA2 = t.P.Sub(t.A2);
  struct TCase {
    IXcDataItems* From;
    std::string Path;
    TXcBaseDataItem* Want;
  } cases[] = {
      {root, "a", t.A},
      {root, "A/A2\\x", t.A2X},         // both separators
      {root, "A\\A1", t.A1},
      {root, "A/nothing/A2", t.A2},     // a middle segment naming nothing is passed over
      {root, "A/A2/", t.A2},            // a trailing separator ends the path
      {subA, "../B", t.B},              // beside the parent
      {subA2, "../A1", t.A1},
      {subA2, "/C/C1", t.C1},           // from the top
      {subA2, "/B", t.B},
      {root, "..", nullptr},            // the top has no parent
      {root, "B/x", nullptr},           // B has no sub-items
      {root, "", nullptr},
      {root, "Q", nullptr},
  };
  for (const auto& c : cases) {
    TXcPtr<IXcDataItem> found = c.From->FindItemByPath(c.Path);
    EXPECT_EQ(c.Want ? c.Want->ImplementingObject() : nullptr, found ? found->ImplementingObject() : nullptr)
        << c.Path;
  }
  EXPECT_EQ(t.A2X, root->FindItemByIndexPath({0, 1, 0})->ImplementingObject());
  EXPECT_FALSE(root->FindItemByIndexPath({}));
  EXPECT_FALSE(root->FindItemByIndexPath({1, 0})); // B has no sub-items
  EXPECT_EQ("EListError: List index out of bounds (5)", ErrorOf([&] { root->FindItemByIndexPath({0, 5}); }));

  TXcPtr<IXcDataIdFinder> finder = XcQuery<IXcDataIdFinder>(root);
  EXPECT_FALSE(finder->FindById("C1", false));
  EXPECT_EQ(t.C1, finder->FindById("C1", true)->ImplementingObject());
  // The last top-level item's subtree is searched first.
  EXPECT_EQ(t.CX, finder->FindById("x", true)->ImplementingObject());

  EXPECT_EQ(2, t.C->IndexInOwner());
  EXPECT_TRUE(t.A->IsAncestorOf(t.A2X, false));
  EXPECT_FALSE(t.A->IsAncestorOf(t.A2X, true));
  EXPECT_TRUE(t.A2->IsAncestorOf(t.A2X, true));
  EXPECT_FALSE(t.B->IsAncestorOf(t.A2X, false));
  // An item answers IXcDataItems (and its list's editor) only with sub-items.
  EXPECT_TRUE(XcQuery<IXcDataItemsEditor>(t.A->AsItem()));
  EXPECT_FALSE(XcQuery<IXcDataItems>(t.B->AsItem()));
}

class TUndeletable : public TXcBaseDataItem {
  LEXARO_CLASS(TUndeletable)

public:
  using TXcBaseDataItem::TXcBaseDataItem;
  bool CanDelete() override { return false; }
};

// A list whose items count their references.
class TCountingList : public TXcDataItemsList {
  LEXARO_CLASS(TCountingList)

public:
  using TXcDataItemsList::TXcDataItemsList;
  bool CountsReferences() override { return true; }
};
} // namespace

LEXARO_CLASS_IMPL(TUndeletable, TXcBaseDataItem) {}
LEXARO_CLASS_IMPL(TCountingList, TXcDataItemsList) {}

namespace {

TEST(XcDataItemsTest, EditorTellsTheProviderInOrder) {
  TDataTree t;
  IXcDataItemsEditor* rootEditor = TTestProvider::Editor(t.P.Root->AsItems());
  auto* keep = XcNew<TUndeletable>(t.P.Root->AsItems());
  keep->SetID("K");
  rootEditor->AddItem(keep->AsItem());
  rootEditor->DeleteItem(1); // B
  EXPECT_EQ("EXcDataItems: Item cannot be deleted", ErrorOf([&] { rootEditor->DeleteItem(2); }));
  EXPECT_EQ("EListError: List index out of bounds (9)", ErrorOf([&] { rootEditor->DeleteItem(9); }));
  TTestProvider::Editor(t.P.Sub(t.C))->ClearItems();
  TXcPtr<IXcDataItem> a1(t.A1->AsItem());
  TTestProvider::Editor(t.P.Sub(t.A))->RemoveItem(a1);
  EXPECT_FALSE(a1);
  EXPECT_EQ((std::vector<std::string>{"A", "C", "K"}), Ids(t.P.Root->AsItems()));
  EXPECT_EQ((std::vector<std::string>{"A2"}), Ids(t.P.Sub(t.A)));
  EXPECT_EQ(0, t.P.Sub(t.C)->ItemCount());
  EXPECT_EQ((std::vector<std::string>{"before 0 list:root", "after 0 K", "before 1 B", "after 1 none",
                                      "before 3 list:C", "after 3 list:C", "before 1 A1", "after 1 none"}),
            t.P.Log);
  // Taking and dropping references never destroys an item of such a list.
  for (int i = 0; i < 3; ++i) TXcPtr<IXcDataItem> again(t.A2->AsItem());
  EXPECT_EQ("A2", t.P.Sub(t.A)->ItemAt(0)->ReadId());
}

TEST(XcDataItemsTest, RemovingAnItemStillReferencedElsewhereFails) {
  TTestProvider p;
  auto* list = XcNew<TCountingList>(static_cast<IXcDataProvider*>(&p));
  TXcPtr<IXcDataItems> hold(list->AsItems());
  XcNew<TXcBaseDataItemsListManagement>(list);
  // A counted item lives while a reference holds it: the caller holds one
  // before handing it over.
  TXcPtr<IXcDataItem> item(XcNew<TXcBaseDataItem>(list->AsItems())->AsItem());
  p.Editor(list)->AddItem(item.Get());
  TXcPtr<IXcDataItem> other = item;
  p.Log.clear();
  EXPECT_EQ("EXcDataItems: Item is still in use", ErrorOf([&] { p.Editor(list)->RemoveItem(item); }));
  EXPECT_TRUE(item); // the caller keeps its reference
  EXPECT_EQ(1, list->ItemCount());
  EXPECT_TRUE(p.Log.empty());
  other = nullptr;
  p.Editor(list)->RemoveItem(item);
  EXPECT_FALSE(item);
  EXPECT_EQ(0, list->ItemCount());
  EXPECT_EQ(2u, p.Log.size());
}

TEST(XcDataItemsTest, TreeStoredAndReadBack) {
  TDataTree t;
  XcNew<TXcDataItemTextImpl>(t.A2)->WriteCaption("Second");
  XcNew<TXcDataItemImageImpl>(t.C1)->SetImageIndex(5);
  std::string stored = Write(*t.P.Root);

  TTestProvider copy;
  TTestProvider::Editor(copy.Root->AsItems())->ClearItems();
  Read(*copy.Root, stored);
  IXcDataItems* root = copy.Root->AsItems();
  EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Ids(root));
  TXcPtr<IXcDataItem> a2 = root->FindItemByPath("A/A2");
  ASSERT_TRUE(a2);
  EXPECT_EQ("Second", XcQuery<IXcDataItemText>(a2)->ReadCaption());
  EXPECT_EQ("X", root->FindItemByPath("A/A2/X")->ReadId());
  EXPECT_EQ(5, XcQuery<IXcDataItemGlyph>(root->FindItemByPath("C/C1"))->ImageIndex());
  EXPECT_TRUE(XcQuery<IXcDataItemsEditor>(root->FindItemByPath("C"))); // the sub-list's editor came back
  EXPECT_FALSE(XcQuery<IXcDataItems>(root->FindItemByPath("B")));
  // Writing the copy gives the same bytes.
  EXPECT_EQ(stored, Write(*copy.Root));
  // Cut anywhere, the stream raises a read error and leaves the list whole.
  for (size_t cut : {size_t(3), stored.size() / 2, stored.size() - 2}) {
    TTestProvider damaged;
    std::string error = ErrorOf([&] { Read(*damaged.Root, stored.substr(0, cut)); });
    EXPECT_EQ(0u, error.rfind("EReadError", 0)) << error;
  }
}

// An item list as the writer lays it out: levels items, each the only item
// of the sub-item list of the one before.
std::string NestedItemsStream(int levels) {
  TStringStream s;
  THackWriter w(s);
  for (int i = 0; i < levels; ++i) {
    w.WritePropName(i == 0 ? "Items" : "SubItems");
    if (i > 0) {
      w.WriteCollection();
      w.WriteListBegin();
      w.WriteStr("ClassName");
      w.WriteString("TXcDataItemsList");
      w.WritePropName("Items");
    }
    w.WriteCollection();
    w.WriteListBegin();
    w.WriteStr("ClassName");
    w.WriteString("TXcBaseDataItem");
  }
  for (int i = 0; i < levels; ++i) {
    w.WriteListEnd(); // the item's properties
    w.WriteListEnd(); // its list's items
    if (i + 1 < levels) {
      w.WriteListEnd(); // the sub-item list's properties
      w.WriteListEnd(); // the sub-item collection
    }
  }
  w.WriteListEnd();
  return s.DataString();
}

int Depth(IXcDataItems* list) {
  int depth = 0;
  while (list && list->ItemCount() > 0) {
    ++depth;
    list = XcQuery<IXcDataItems>(list->ItemAt(0)).Get();
  }
  return depth;
}

// Sub-item lists are read inside one another: a damaged or hostile stream
// nesting them without end raises a read error long before the stack runs
// out, and the items already there stay.
TEST(XcDataItemsTest, NestingIsBounded) {
  constexpr int Deepest = TXcReader::MaxCollectionNesting / 2; // two collections a level
  {
    TTestProvider deep;
    Read(*deep.Root, NestedItemsStream(Deepest));
    EXPECT_EQ(Deepest, Depth(deep.Root->AsItems()));
  }
  for (int levels : {Deepest + 1, 200000}) {
    TTestProvider hostile;
    hostile.Add("Kept");
    EXPECT_EQ("EReadError: Collections nested too deeply",
              ErrorOf([&] { Read(*hostile.Root, NestedItemsStream(levels)); }))
        << levels;
    EXPECT_EQ("Kept", hostile.Root->AsItems()->ItemAt(0)->ReadId());
  }
}

// A list's image lists are stored by name: those of the root by their own
// name, another owner's as "Owner.Name"; reading finds the same objects.
TEST(XcDataItemsTest, ImageListsStoredByName) {
  TComponent form(nullptr);
  form.SetName("frmMain");
  auto* main = new TCustomImageList(&form);
  main->SetName("ilMain");
  auto* hot = new TCustomImageList(&form);
  hot->SetName("ilHot");
  auto* shared = new TComponent(Application);
  shared->SetName("dmShared");
  auto* disabled = new TCustomImageList(shared);
  disabled->SetName("ilDisabled");
  TCustomImageList unnamed(&form);

  auto write = [&](TPersistent& obj, TComponent* root) {
    TStringStream stream;
    THackWriter writer(stream);
    writer.SetRoot(root);
    writer.WriteProperties(obj);
    writer.WriteListEnd();
    return stream.DataString();
  };
  auto read = [](TPersistent& obj, const std::string& bytes, TComponent* root) {
    TStringStream stream(bytes);
    TXcReader reader(stream);
    reader.SetRoot(root);
    reader.ReadProperties(obj);
    reader.ReadListEnd();
  };
  auto listsOf = [](TTestProvider& p) {
    TXcPtr<IXcDataItemsImageLists> lists = XcQuery<IXcDataItemsImageLists>(p.Root->AsItems());
    return std::vector<TCustomImageList*>{lists->Images(), lists->HotImages(), lists->DisabledImages()};
  };

  TTestProvider p;
  auto* images = XcNew<TXcCustomDataItemsImages>(p.Root);
  images->SetImages(main);
  images->SetHotImages(hot);
  images->SetDisabledImages(disabled);
  const std::string stored = write(*p.Root, &form);
  // The names as they stand in the stream: a tag byte, a length byte, the name.
  EXPECT_NE(std::string::npos, stored.find(std::string("\x08\x06") + "ilMain"));
  EXPECT_NE(std::string::npos, stored.find(std::string("\x08\x13") + "dmShared.ilDisabled"));

  TTestProvider copy;
  read(*copy.Root, stored, &form);
  EXPECT_EQ((std::vector<TCustomImageList*>{main, hot, disabled}), listsOf(copy));
  EXPECT_EQ(stored, write(*copy.Root, &form));

  // Without a root the form's own lists carry their owner's name.
  const std::string qualified = write(*p.Root, nullptr);
  EXPECT_NE(std::string::npos, qualified.find("frmMain.ilMain"));

  // An unnamed list cannot be found again: it is not stored, and reading
  // leaves the list that is there.
  images->SetHotImages(&unnamed);
  const std::string withoutHot = write(*p.Root, &form);
  EXPECT_EQ(std::string::npos, withoutHot.find("HotImages"));
  TTestProvider partial;
  auto* partialImages = XcNew<TXcCustomDataItemsImages>(partial.Root);
  partialImages->SetHotImages(hot);
  read(*partial.Root, withoutHot, &form);
  EXPECT_EQ((std::vector<TCustomImageList*>{main, hot, disabled}), listsOf(partial));

  // A name that finds nothing, or finds something that is not an image list.
  hot->SetName("ilHotRenamed");
  TTestProvider missing;
  EXPECT_EQ("EReadError: Error reading HotImages: component ilHot not found",
            ErrorOf([&] { read(*missing.Root, stored, &form); }));
  auto* impostor = new TComponent(&form);
  impostor->SetName("ilHot");
  TTestProvider wrong;
  EXPECT_EQ("EReadError: Error reading HotImages: A TComponent cannot be assigned to property HotImages",
            ErrorOf([&] { read(*wrong.Root, stored, &form); }));
  delete shared;
}

// ---- Contexts --------------------------------------------------------------------

TEST(XcDataContextsTest, NamesPathsAndNotifications) {
  TTestProvider p(true);
  TXcDataContexts* top = p.Contexts;
  auto* one = XcNew<TXcManagedDataContext>(top, "One");
  top->AppendContext(one->AsContext());
  top->AppendContext(one->AsContext()); // once only
  auto* fixed = XcNew<TXcFixedDataContext>(top, "Fixed");
  top->AppendContext(fixed->AsContext());
  auto* inner = XcNew<TXcDataContexts>(static_cast<IXcDataProvider*>(&p), one->AsContext(), nullptr);
  TXcPtr<IXcDataContextList> innerRef(inner->AsList());
  auto* deep = XcNew<TXcDataContext>(inner, "Deep");
  inner->AppendContext(deep->AsContext());
  EXPECT_EQ((std::vector<std::string>{"before 5 none", "after 5 ctx:One", "before 5 none", "after 5 ctx:Fixed",
                                      "before 5 ctx:One", "after 5 ctx:Deep"}),
            p.Log);

  EXPECT_EQ("EXcDataContexts: Cannot create a context without a context list owner",
            ErrorOf([] { XcNew<TXcDataContext>(nullptr, "x"); }));
  auto* twin = XcNew<TXcDataContext>(top, "Other");
  TXcPtr<IXcDataContext> twinRef(twin->AsContext());
  EXPECT_EQ("EXcDataContexts: A context with that name already exists", ErrorOf([&] { twin->ChangeName("ONE"); }));
  one->Rename("ONE"); // its own name in another case: a change
  EXPECT_EQ("ONE", one->ContextName());

  struct TCase {
    TXcBaseDataContexts* From;
    std::string Path;
    std::string Want;
  } cases[] = {
      {top, "one", "ONE"}, {top, "fixed", "Fixed"}, {top, "..", ""},        {top, "../One", ""},
      {inner, "deep", "Deep"}, {inner, "../fixed", "Fixed"}, {inner, "/One", "ONE"}, {inner, "nope", ""},
      {top, "One/Fixed", "Fixed"}, // the rest continues at the match's own level
  };
  for (const auto& c : cases) {
    TXcPtr<IXcDataContext> found = c.From->FindContext(c.Path);
    EXPECT_EQ(c.Want, found ? found->ContextName() : std::string()) << c.Path;
  }
  p.Log.clear();
  top->DeleteContextAt(1); // fixed: stays, nothing said
  EXPECT_EQ(2, top->ContextCount());
  EXPECT_TRUE(p.Log.empty());
  EXPECT_EQ("EListError: List index out of bounds (7)", ErrorOf([&] { top->DeleteContextAt(7); }));
  inner->RemoveContextEntry(deep->AsContext());
  EXPECT_EQ((std::vector<std::string>{"before 6 ctx:Deep", "after 6 ctx:ONE"}), p.Log);
  EXPECT_EQ(0, inner->ContextCount());
}

} // namespace
