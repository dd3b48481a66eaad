// Node records and tree streams: the byte layout against a plain writer in
// the test, round trips, a table of damaged streams (each under a watchdog,
// the tree checked afterwards) and thousands of mutated payloads through the
// clipboard's reading path; and moving nodes inside and between trees.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "platform/rtl/Streams.h"
#include "tests/vtree/VTTesting.h"
#include "vtree/VTClipboard.h"
#include "vtree/VTStringTree.h"

namespace {

// A plain little-endian writer, independent of the tree's.
struct TBytes {
  // The bytes collected so far. Each writer appends and returns the object itself, so a record can
  // be written as one chain in field order.
  std::string S;
  TBytes& I32(int32_t v) { return Raw(&v, 4); }
  TBytes& U32(uint32_t v) { return Raw(&v, 4); }
  TBytes& U16(uint16_t v) { return Raw(&v, 2); }
  TBytes& U8(uint8_t v) { return Raw(&v, 1); }
  // Integers arrive here as the machine holds them in memory, which on Windows is little-endian;
  // no byte order conversion takes place.
  TBytes& Raw(const void* p, size_t n) {
    S.append(static_cast<const char*>(p), n);
    return *this;
  }
  TBytes& Add(const std::string& b) {
    S += b;
    return *this;
  }
};

// Six 16-bit units make 12 bytes, so the 32-bit count that follows sits at offset 12 and the first
// record at 16. The damage table varies the version and the fifth unit; a different fifth unit is
// expected to load all the same.
std::string Magic(uint16_t version, uint16_t fifth = 0x20) {
  TBytes b;
  b.U16(0x2045).U16(0x56).U16(0x54).U16(version).U16(fifth).U16(0x2046);
  return b.S;
}

// The record of a node as the format describes it, from the node's fields.
std::string ExpectedRecord(PVNode node, const std::map<PVNode, int>& userData) {
  // Children are rendered first, because the base chunk that encloses them states its size before
  // its content. A node that is not initialised contributes neither records nor a count, even if
  // it has children.
  std::string children;
  uint32_t count = 0;
  if (node->NodeStates & nsInitialized)
    for (PVNode c = node->FirstChildLink; c; c = c->NextLink, ++count)
      children += ExpectedRecord(c, userData);
  TBytes base;
  // The fixed body is 17 bytes: count 4, height 4, states 2, three single bytes and a closing
  // 32-bit zero. The children's records are part of the same chunk, so with one leaf child of 33
  // bytes the size written is 50.
  base.I32(2).I32(int32_t(17 + children.size())).U32(count).U32(node->OwnHeight);
  base.U16(uint16_t(node->NodeStates & ~0x2216)).U8(node->LineAlign).U8(node->CheckStatus).U8(node->NodeCheckType);
  base.U32(0).Add(children);
  // The owner's data follows the base chunk as a chunk of its own, an 8-byte header and 4 bytes of
  // value. A node missing from the map gets no chunk at all, not an empty one.
  auto user = userData.find(node);
  if (user != userData.end())
    base.I32(4).I32(4).I32(user->second);
  // The anchor encloses the base and the owner's chunk. Its size leaves out its own 8-byte header:
  // 25 for a bare leaf, 37 for a leaf with owner data.
  TBytes anchor;
  anchor.I32(1).I32(int32_t(base.S.size())).Add(base.S);
  return anchor.S;
}

// Turns an outcome into a number the tables can compare: 0 when nothing was thrown, else the
// error's help context. Exceptions of other types are not caught and fail the test.
int HelpContextOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVTreeError& e) {
    return e.HelpContext();
  }
  return 0;
}

struct TStreamKey {
  int Key;
};

// The tree has no owner, so the pointer frees it. The data size is set while the tree is still
// empty, before any node needs room for its key.
std::unique_ptr<TBaseVTree> KeyTree() {
  auto tree = std::make_unique<TBaseVTree>(nullptr);
  tree->SetNodeDataSize(sizeof(TStreamKey));
  return tree;
}

// Root nodes keyed 1..n, node k having children k*10+1 .. when asked.
void Fill(TBaseVTree& tree, int roots, std::map<int, int> children = {}) {
  // A key spells the path to its node: the second child of node 2 is 2 * 10 + 1 + 1 = 22, and its
  // first child 221. This holds for up to nine children per node; after that keys can coincide.
  tree.OnInitNode = [](TBaseVTree* t, PVNode parent, PVNode node, TVTInitialStates& states) {
    int base = parent ? t->GetNodeData<TStreamKey>(parent)->Key * 10 : 0;
    t->GetNodeData<TStreamKey>(node)->Key = base + int(node->IndexInParent) + 1;
  };
  tree.SetRootNodeCount(uint32_t(roots));
  // Children are added to the node the walk stands on, so the walk goes down into them next. That
  // is why one map may name both a node and its later child, as {22, 2} does in the test between
  // two trees.
  for (PVNode n = tree.GetFirstNode(); n; n = tree.GetNextNode(n)) {
    auto it = children.find(tree.GetNodeData<TStreamKey>(n)->Key);
    if (it != children.end())
      tree.SetChildCount(n, uint32_t(it->second));
  }
}

// Lists direct children, read from the links alone, so looking at the order changes nothing in the
// tree. A null parent stands for the hidden root, that is, the top level.
std::vector<int> Keys(TBaseVTree& tree, PVNode parent = nullptr) {
  std::vector<int> keys;
  PVNode p = parent ? parent : tree.RootNode();
  for (PVNode c = p->FirstChildLink; c; c = c->NextLink)
    keys.push_back(tree.GetNodeData<TStreamKey>(c)->Key);
  return keys;
}

// The two handlers must agree on four bytes per node, since the loader reads exactly what the
// saver wrote. When a move crosses trees, the source needs the first and the target the second.
void KeepKeysInStreams(TBaseVTree& tree) {
  tree.OnSaveNode = [](TBaseVTree* t, PVNode node, TStream& s) { s.WriteI32(t->GetNodeData<TStreamKey>(node)->Key); };
  tree.OnLoadNode = [](TBaseVTree* t, PVNode node, TStream& s) { t->GetNodeData<TStreamKey>(node)->Key = s.ReadI32(); };
}

} // namespace

TEST(VTStreams, RecordsAreLaidOutAsTheFormatSays) {
  auto tree = KeyTree();
  Fill(*tree, 3, {{2, 2}});
  PVNode a = tree->RootNode()->FirstChildLink, b = a->NextLink, c = b->NextLink;
  tree->SetExpanded(b, true);
  tree->SetCheckType(a, ncCheckBox);
  tree->SetCheckState(a, csCheckedNormal);
  tree->SetRowHeight(c, 31);
  tree->TreeOptions()->SetMiscOptions(tree->TreeOptions()->MiscOptions() & ~toInitOnSave);
  // Owner data for odd keys only: the others have no user chunk.
  std::map<PVNode, int> userData;
  // Of the keys 1, 2, 3, 21 and 22 this picks 1, 3 and 21, so records with and without the owner's
  // chunk occur at the top level as well as among the children.
  for (PVNode n : AllNodes(*tree))
    if (tree->GetNodeData<TStreamKey>(n)->Key % 2)
      userData[n] = tree->GetNodeData<TStreamKey>(n)->Key;
  tree->OnSaveNode = [&](TBaseVTree* t, PVNode node, TStream& s) {
    if (userData.count(node))
      s.WriteI32(userData[node]);
  };
  TStringStream out;
  tree->SaveTreeToStream(out);
  std::string expected = Magic(2) + TBytes().U32(3).S;
  // Just the top-level nodes are listed here; ExpectedRecord puts the records of 21 and 22 inside
  // that of node 2, and the count before them is likewise 3, not 5.
  for (PVNode n = tree->RootNode()->FirstChildLink; n; n = n->NextLink)
    expected += ExpectedRecord(n, userData);
  EXPECT_EQ(out.DataString(), expected);

  // A leaf without owner data is 33 bytes: anchor size 25, base size 17.
  TStringStream leaf;
  // The save handler looks into this map by reference, so emptying it also stops the chunks the
  // tree writes from here on.
  userData.clear();
  tree->StoreNode(leaf, b->FirstChildLink);
  ASSERT_EQ(leaf.DataString().size(), 33u);
  // These four values are the headers of the anchor and the base chunk, type and size each. With
  // the 17-byte body they make up the 33.
  int32_t sizes[4];
  std::memcpy(sizes, leaf.DataString().data(), 16);
  EXPECT_EQ(sizes[0], 1);
  EXPECT_EQ(sizes[1], 25);
  EXPECT_EQ(sizes[2], 2);
  EXPECT_EQ(sizes[3], 17);

  // One node: count 1 and its record.
  TStringStream one;
  tree->SaveTreeToStream(one, b);
  EXPECT_EQ(one.DataString(), Magic(2) + TBytes().U32(1).S + ExpectedRecord(b, userData));
}

// Saved into a memory stream at any position, the records land there, what
// was before and after them stays, and the size is what was written; a tree
// of more than a megabyte of records comes out whole.
TEST(VTStreams, SavingIntoAMemoryStreamKeepsWhatIsAroundTheRecords) {
  auto small = KeyTree();
  Fill(*small, 3, {{2, 2}});
  auto large = KeyTree();
  // 40 top-level nodes with 1000 children each give 40040 records of 33 bytes, 1321320 bytes,
  // which is above the 1048576 asserted below.
  large->SetRootNodeCount(40);
  for (PVNode n = large->RootNode()->FirstChildLink; n; n = n->NextLink)
    large->SetChildCount(n, 1000);
  // The loop has no body because the walk itself is what is wanted: it initialises the nodes.
  // ExpectedRecord runs before the save and leaves out the children of uninitialised nodes, so
  // without the walk the expected bytes would come out short.
  for (PVNode n = large->GetFirstNode(); n; n = large->GetNextNode(n)) {
  }
  auto expectedStream = [](TBaseVTree& tree) {
    std::string s = Magic(2) + TBytes().U32(tree.RootNode()->NumChildren).S;
    for (PVNode n = tree.RootNode()->FirstChildLink; n; n = n->NextLink)
      s += ExpectedRecord(n, {});
    return s;
  };
  const std::string smallBytes = expectedStream(*small), largeBytes = expectedStream(*large);
  ASSERT_GT(largeBytes.size(), size_t(1) << 20);
  struct TCase {
    const char* Name;
    TBaseVTree* Tree;
    const std::string* Records;
    std::string Before;
    size_t At;
  } cases[] = {
      {"empty", small.get(), &smallBytes, "", 0},
      {"after a prefix", small.get(), &smallBytes, std::string(100, 'p'), 100},
      {"over longer data", small.get(), &smallBytes, std::string(2000, 'o'), 10},
      {"over shorter data", small.get(), &smallBytes, std::string(50, 'o'), 10},
      {"large", large.get(), &largeBytes, "", 0},
      {"large after a prefix", large.get(), &largeBytes, std::string(7, 'p'), 7},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream m;
    m.WriteBytes(c.Before);
    m.Seek(int64_t(c.At), soFromBeginning);
    c.Tree->SaveTreeToStream(m);
    // The small tree has 5 nodes, so it writes 16 + 5 * 33 = 181 bytes. Started at 10 they end at
    // 191: of 2000 old bytes the last 1809 must still be there, while a stream of 50 grows to 191.
    std::string expected = c.Before.substr(0, c.At) + *c.Records;
    if (expected.size() < c.Before.size())
      expected += c.Before.substr(expected.size());
    // The position is left right behind the records, not at the stream's end, which differs when
    // longer data was there before.
    EXPECT_EQ(m.Position(), int64_t(c.At + c.Records->size()));
    ASSERT_EQ(m.Size(), int64_t(expected.size()));
    // Comparing inside EXPECT_TRUE keeps a failure from printing more than a megabyte of bytes.
    EXPECT_TRUE(std::string(static_cast<const char*>(m.Memory()), size_t(m.Size())) == expected);
  }
}

TEST(VTStreams, AnUninitialisedNodeWithChildrenIsSavedSoThatItReadsBack) {
  // Without toInitOnSave a node that was given children but never
  // initialised writes no child records, and says so in its count.
  auto tree = KeyTree();
  tree->TreeOptions()->SetMiscOptions(tree->TreeOptions()->MiscOptions() & ~toInitOnSave);
  tree->SetRootNodeCount(2);
  tree->SetChildCount(tree->RootNode()->FirstChildLink, 4);
  // Guards the premise: if giving children had initialised the node, the saved count would be 4
  // and the test would show nothing.
  ASSERT_FALSE(tree->RootNode()->FirstChildLink->NodeStates & nsInitialized);
  TStringStream out;
  tree->SaveTreeToStream(out);
  uint32_t childCount;
  // Skips the 16 bytes of magic and count, then the two 8-byte headers of the first record, and
  // lands on the child count that opens the base body.
  std::memcpy(&childCount, out.DataString().data() + 16 + 16, 4);
  EXPECT_EQ(childCount, 0u);
  auto copy = KeyTree();
  // Saving leaves the position behind the last byte, so the stream has to be rewound before it is
  // read.
  out.Seek(0, soFromBeginning);
  copy->LoadTreeFromStream(out);
  EXPECT_EQ(copy->RootNode()->NumChildren, 2u);
  ExpectConsistent(*copy);
}

TEST(VTStreams, ARoundTripKeepsStructureStatesAndCaptions) {
  // One map serves the source and both copies. Node addresses are distinct while the trees live
  // together, so their captions do not mix, and the map is declared first because the handlers
  // refer to it.
  std::map<PVNode, std::wstring> captions;
  auto makeTree = [&] {
    auto tree = std::make_unique<TVStringTree>(nullptr);
    tree->TreeOptions()->SetSelectionOptions(toMultiSelect);
    tree->OnGetText = [&](TBaseVTree*, PVNode node, TColumnIndex, TVSTTextType, std::wstring& text) {
      auto it = captions.find(node);
      if (it != captions.end())
        text = it->second;
    };
    // Loading hands each stored caption to this handler, which is how the copy's captions get into
    // the map. A tree without it would load the structure and lose the texts.
    tree->OnNewText = [&](TBaseVTree*, PVNode node, TColumnIndex, const std::wstring& text) { captions[node] = text; };
    return tree;
  };
  auto source = makeTree();
  source->SetRootNodeCount(4);
  int k = 0;
  const wchar_t* words[] = {L"\u0391\u03b2\u03b3", L"\u05e9\u05dc\u05d5\u05dd", L"a<b&c", L"\U0001D11E clef", L""};
  for (PVNode n = source->GetFirstNode(); n; n = source->GetNextNode(n)) {
    captions[n] = words[k++ % 5];
    if (n->ParentLink == source->RootNode() && n->IndexInParent == 1)
      source->SetChildCount(n, 3);
  }
  PVNode second = source->RootNode()->FirstChildLink->NextLink;
  for (PVNode n = second->FirstChildLink; n; n = n->NextLink)
    captions[n] = L"child " + std::to_wstring(n->IndexInParent);
  source->SetExpanded(second, true);
  source->SetVisibleFlag(second->FirstChildLink, false);
  source->SetRowHeight(second->LastChildLink, 40);
  source->SetCheckType(source->RootNode()->LastChildLink, ncTriStateCheckBox);
  source->SetCheckState(source->RootNode()->LastChildLink, csCheckedNormal);
  source->SelectNode(second->LastChildLink, true);
  source->SelectNode(source->RootNode()->FirstChildLink, true);

  TStringStream stream;
  source->SaveTreeToStream(stream);
  auto copy = makeTree();
  int copiedWithNil = 0;
  // Counts just the calls without a node: loading a whole stream reports itself once in that form.
  copy->OnNodeCopied = [&](TBaseVTree*, PVNode node) { copiedWithNil += node == nullptr; };
  stream.Seek(0, soFromBeginning);
  copy->LoadTreeFromStream(stream);
  EXPECT_EQ(copiedWithNil, 1);
  ExpectConsistent(*copy);
  // Both lists are in tree order, so equal indexes mean corresponding nodes. The sizes are
  // asserted first, since the loop indexes both by the source's size.
  std::vector<PVNode> a = AllNodes(*source), b = AllNodes(*copy);
  ASSERT_EQ(a.size(), b.size());
  // Two state bits are left out of the comparison. The others, such as expanded, selected and
  // visible, must arrive unchanged, so a bit lost in the stream fails here.
  const uint16_t kept = uint16_t(~(nsHeightMeasured | nsFreeCallRequired));
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i]->NodeStates & kept, b[i]->NodeStates & kept);
    EXPECT_EQ(a[i]->OwnHeight, b[i]->OwnHeight);
    EXPECT_EQ(a[i]->CheckStatus, b[i]->CheckStatus);
    EXPECT_EQ(a[i]->NodeCheckType, b[i]->NodeCheckType);
    EXPECT_EQ(a[i]->NumChildren, b[i]->NumChildren);
    EXPECT_EQ(source->FetchCellText(a[i], -1), copy->FetchCellText(b[i], -1));
  }
  // An empty caption writes no caption chunk: the copy shows the default.
  EXPECT_EQ(copy->SelectionCount(), 2);
  EXPECT_EQ(copy->FullyVisibleCount(), source->FullyVisibleCount());

  // Without multi-selection the stored selection is dropped.
  auto single = makeTree();
  single->TreeOptions()->SetSelectionOptions(0);
  stream.Seek(0, soFromBeginning);
  single->LoadTreeFromStream(stream);
  EXPECT_EQ(single->SelectionCount(), 0);
  ExpectConsistent(*single);
}

namespace {

// A chain of levels nodes below the root, each the only child of the one
// above, keyed by its level (1 at the top); answers the top.
PVNode BuildChain(TBaseVTree& tree, int levels) {
  // The first insertion has no parent yet and therefore lands at the top level; after that, each
  // new node becomes the parent of the next.
  PVNode top = nullptr, last = nullptr;
  for (int level = 1; level <= levels; ++level) {
    last = tree.InsertNode(last, amAddChildLast);
    tree.InitializeNode(last);
    tree.GetNodeData<TStreamKey>(last)->Key = level;
    if (!top)
      top = last;
  }
  return top;
}

// The keys down the first-child links of parent, by the links alone.
std::vector<int> ChainKeys(TBaseVTree& tree, PVNode parent = nullptr) {
  // A loop along the links rather than a recursion, so its own stack use does not grow with the
  // 1500 levels of the deepest case. Siblings are not seen, which is enough for a chain.
  std::vector<int> keys;
  for (PVNode n = (parent ? parent : tree.RootNode())->FirstChildLink; n; n = n->FirstChildLink)
    keys.push_back(tree.GetNodeData<TStreamKey>(n)->Key);
  return keys;
}

std::vector<int> OneToN(int n) {
  std::vector<int> v;
  for (int i = 1; i <= n; ++i)
    v.push_back(i);
  return v;
}

} // namespace

// The limit lies at 1000 levels, and three ways of writing records are held to it: the whole tree,
// one branch and plain node records. The saver has to refuse what the loader would reject, or a
// tree could be saved that cannot be read back.
TEST(VTStreams, SaveAndLoadAgreeOnHowDeepRecordsNest) {
  struct TCase {
    int Levels;
    bool Saves;
  } const cases[] = {{999, true}, {1000, true}, {1001, false}, {1500, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Levels) + " levels");
    auto tree = KeyTree();
    KeepKeysInStreams(*tree);
    PVNode top = BuildChain(*tree, c.Levels);
    TStringStream stream;
    // This save and the next one write to the same stream, one behind the other. Refused cases
    // must leave it at size 0 after both attempts; the others read the two back in that order.
    int whole = HelpContextOf([&] { tree->SaveTreeToStream(stream); });
    int branch = HelpContextOf([&] { tree->SaveTreeToStream(stream, top); });
    int records = HelpContextOf([&] { tree->NodeRecords({top}); });
    if (!c.Saves) {
      // Refused before anything is written; the tree is as it was.
      EXPECT_EQ(whole, hcTFTreeTooDeep);
      EXPECT_EQ(branch, hcTFTreeTooDeep);
      EXPECT_EQ(records, hcTFTreeTooDeep);
      EXPECT_EQ(stream.Size(), 0);
      EXPECT_EQ(ChainKeys(*tree), OneToN(c.Levels));
      ExpectConsistent(*tree);
      if (c.Levels == 1001) {
        // The branch below the top is shallow enough.
        TStringStream lower;
        // Starting at level 2 of 1001 leaves exactly 1000 levels, so depth is counted from the
        // node being saved and not from the root.
        EXPECT_EQ(HelpContextOf([&] { tree->SaveTreeToStream(lower, top->FirstChildLink); }), 0);
        EXPECT_GT(lower.Size(), 0);
      }
      continue;
    }
    ASSERT_EQ(whole, 0);
    ASSERT_EQ(branch, 0);
    ASSERT_EQ(records, 0);
    // Both saved streams read back whole.
    auto copy = KeyTree();
    KeepKeysInStreams(*copy);
    stream.Seek(0, soFromBeginning);
    ASSERT_EQ(HelpContextOf([&] { copy->LoadTreeFromStream(stream); }), 0);
    EXPECT_EQ(ChainKeys(*copy), OneToN(c.Levels));
    ExpectConsistent(*copy);
    // There is no rewinding in between: the first load must have stopped exactly at the end of its
    // own records, or this one would not find the magic.
    ASSERT_EQ(HelpContextOf([&] { copy->LoadTreeFromStream(stream); }), 0) << "the branch's own stream";
    EXPECT_EQ(ChainKeys(*copy), OneToN(c.Levels));
  }
  // A stream nested one level deeper than any save writes, made by hand, is
  // still taken for damage.
  std::string record;
  // Built from the inside out, because each record wraps the one made before it. Level 1001 is the
  // innermost and has no child; each level above it counts one.
  for (int level = 1001; level >= 1; --level) {
    TBytes base;
    // The children's records lie inside the base chunk.
    base.I32(2).I32(int32_t(17 + record.size())).U32(level == 1001 ? 0 : 1).U32(18);
    base.U16(nsVisible | nsInitialized).U8(50).U8(0).U8(0).U32(0).Add(record);
    TBytes anchor;
    anchor.I32(1).I32(int32_t(base.S.size())).Add(base.S);
    record = anchor.S;
  }
  TStringStream deep(Magic(2) + TBytes().U32(1).S + record);
  auto reader = KeyTree();
  EXPECT_EQ(HelpContextOf([&] { reader->LoadTreeFromStream(deep); }), hcTFCorruptStream2);
  ExpectConsistent(*reader);
}

TEST(VTStreams, StoredRowHeightsAreKeptBetweenOnePixelAndTheFieldsTop) {
  // The height is stored in 32 bits but kept in 16. Cutting off the upper half would turn 65536
  // into 0 and 70000 into 4464; both are expected at 65535, and 0 is raised to 1 so that no row is
  // without a pixel.
  struct TCase {
    uint32_t Stored;
    uint16_t Kept;
  } const cases[] = {{0, 1}, {1, 1}, {18, 18}, {65535, 65535}, {65536, 65535}, {70000, 65535}, {0xFFFFFFFFu, 65535}};
  // One root record per case, then 5000 of no height.
  const uint32_t zeros = 5000;
  auto record = [](uint32_t height) {
    TBytes base;
    base.I32(2).I32(17).U32(0).U32(height).U16(nsVisible | nsInitialized).U8(50).U8(0).U8(0).U32(0);
    return TBytes().I32(1).I32(int32_t(base.S.size())).Add(base.S).S;
  };
  std::string stream = Magic(2) + TBytes().U32(uint32_t(std::size(cases)) + zeros).S;
  for (const TCase& c : cases)
    stream += record(c.Stored);
  for (uint32_t i = 0; i < zeros; ++i)
    stream += record(0);
  TStringStream in(stream);
  auto tree = KeyTree();
  tree->LoadTreeFromStream(in);
  ExpectConsistent(*tree);
  std::vector<PVNode> rows = AllNodes(*tree);
  ASSERT_EQ(rows.size(), std::size(cases) + zeros);
  // The sum is 1 + 1 + 18 + 4 * 65535 + 5000 = 267160, far beyond 16 bits.
  uint64_t content = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    uint16_t want = i < std::size(cases) ? cases[i].Kept : 1;
    EXPECT_EQ(rows[i]->OwnHeight, want) << "record " << i;
    content += want;
  }
  // The root's subtree height includes the root's own, which belongs to no row and is taken off
  // before comparing.
  EXPECT_EQ(tree->RootNode()->SubtreeHeight - tree->RootNode()->OwnHeight, content);
  // Each of the thin rows is found at its own pixel.
  int top = int(content - zeros);
  // The thin rows begin at pixel 262160 and are one pixel high each, so row i sits at 262160 + i.
  // Steps of 97 probe 52 of the 5000 rows.
  for (uint32_t i = 0; i < zeros; i += 97)
    EXPECT_EQ(tree->GetNodeAtPosition(top + int(i), false), rows[std::size(cases) + i]) << "row " << i;
  // Heights set or measured keep the same bounds.
  struct TSet {
    uint32_t Asked;
    uint16_t Kept;
  } const sets[] = {{0, 1}, {7, 7}, {65536, 65535}, {0x10012, 65535}};
  // The value 0x10012 tells a limit from a cut: its lower 16 bits are 18, a plausible height, yet
  // 65535 is expected.
  for (const TSet& s : sets) {
    tree->SetRowHeight(rows[2], s.Asked);
    EXPECT_EQ(rows[2]->OwnHeight, s.Kept) << "set to " << s.Asked;
  }
  ExpectConsistent(*tree);
  auto measured = KeyTree();
  measured->TreeOptions()->SetMiscOptions(measured->TreeOptions()->MiscOptions() | toVariableNodeHeight);
  // Asks for heights 0, 1 and 2 in turn, so the first node meets the lower bound and the other two
  // get what they ask for.
  measured->OnMeasureItem = [](TBaseVTree*, TCanvas*, PVNode node, int& height) { height = int(node->IndexInParent); };
  measured->SetRootNodeCount(3);
  std::vector<PVNode> m = AllNodes(*measured);
  EXPECT_EQ(m[0]->OwnHeight, 1);
  EXPECT_EQ(m[1]->OwnHeight, 1);
  EXPECT_EQ(m[2]->OwnHeight, 2);
  ExpectConsistent(*measured);
}

TEST(VTStreams, DamagedStreamsGiveTheirErrorAndLeaveAConsistentTree) {
  // A valid record to start from: a root with one child, in version 2.
  TBytes childBase;
  childBase.I32(2).I32(17).U32(0).U32(18).U16(nsVisible | nsInitialized).U8(50).U8(0).U8(0).U32(0);
  TBytes child;
  child.I32(1).I32(int32_t(childBase.S.size())).Add(childBase.S);
  // Children go inside the base chunk and count in both sizes; the extra chunk goes behind it and
  // counts in the anchor's alone. The child count is passed separately, so a case can claim more
  // children than it supplies.
  auto record = [&](uint32_t childCount, const std::string& children, const std::string& extra) {
    TBytes base;
    base.I32(2).I32(int32_t(17 + children.size())).U32(childCount).U32(18);
    base.U16(nsVisible | nsInitialized | nsHasChildren | nsExpanded).U8(50).U8(0).U8(0).U32(0).Add(children);
    TBytes anchor;
    anchor.I32(1).I32(int32_t(base.S.size() + extra.size())).Add(base.S).Add(extra);
    return anchor.S;
  };
  // The size is taken as given and not from the body, which lets a case state a negative, odd or
  // oversized one.
  auto chunk = [](int32_t type, int32_t size, const std::string& body) {
    return TBytes().I32(type).I32(size).Add(body).S;
  };
  std::string good = record(1, child.S, "");
  // Three 16-bit characters in 6 bytes. The length is given explicitly because the literal
  // contains zero bytes, at the first of which the string would otherwise end.
  std::string caption = chunk(3, 6, std::string("a\0b\0c\0", 6));
  // Where the error is found decides what remains. Faults in the header, the count or the anchor
  // leave the tree empty; faults inside a record leave its top-level node behind, hence one root.
  // A top-level count above the records present is no error and loads what there is, whereas a
  // child count too high fails at the first missing child.
  struct TCase {
    const char* What;
    std::string Stream;
    int Error;      // 0: loads
    int RootsAfter; // top-level nodes afterwards
  } cases[] = {
      {"short", Magic(2).substr(0, 7), 2004, 0},
      {"bad magic", "X" + Magic(2).substr(1) + TBytes().U32(1).S + good, 2002, 0},
      {"version 3", Magic(3) + TBytes().U32(1).S + good, 2003, 0},
      {"no count", Magic(2) + "ab", 2004, 0},
      {"other fifth unit", Magic(2, 0x41) + TBytes().U32(1).S + good, 0, 1},
      {"version 1 to the end", Magic(1) + TBytes().I32(1).I32(20).I32(2).I32(12).U32(0).U32(18).U8(0x81).U8(50).U8(0).U8(0).S +
                                   TBytes().I32(1).I32(20).I32(2).I32(12).U32(0).U32(18).U8(0x01).U8(50).U8(0).U8(0).S,
       0, 2},
      {"anchor missing", Magic(2) + TBytes().U32(1).S + chunk(7, 0, ""), 2005, 0},
      {"negative anchor size", Magic(2) + TBytes().U32(1).S + TBytes().I32(1).I32(-8).S + good, 2006, 0},
      {"anchor past the end", Magic(2) + TBytes().U32(1).S + TBytes().I32(1).I32(1 << 30).S, 2006, 0},
      {"chunk stepping back", Magic(2) + TBytes().U32(1).S + record(1, child.S, chunk(99, -8, "")), 2006, 1},
      {"chunk past its record", Magic(2) + TBytes().U32(1).S + record(1, child.S, chunk(99, 1000, "")), 2006, 1},
      {"more children than present", Magic(2) + TBytes().U32(1).S + record(3, child.S, ""), 2005, 1},
      {"huge child count", Magic(2) + TBytes().U32(1).S + record(0xFFFFFFFFu, child.S, ""), 2005, 1},
      {"base body too short", Magic(2) + TBytes().U32(1).S + TBytes().I32(1).I32(18).I32(2).I32(10).Add(std::string(10, '\0')).S,
       2006, 1},
      {"unknown chunk skipped", Magic(2) + TBytes().U32(1).S + record(1, child.S, chunk(42, 3, "xyz")), 0, 1},
      {"count above the records", Magic(2) + TBytes().U32(7).S + good, 0, 1},
      {"caption", Magic(2) + TBytes().U32(1).S + record(1, child.S, caption), 0, 1},
      {"odd caption", Magic(2) + TBytes().U32(1).S + record(1, child.S, chunk(3, 5, "abcde")), 2006, 1},
      {"negative caption", Magic(2) + TBytes().U32(1).S + record(1, child.S, chunk(3, -2, "")), 2006, 1},
      {"caption past the stream", Magic(2) + TBytes().U32(1).S + record(1, child.S, chunk(3, 0x7FFFFFF0, "ab")), 2006, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Declared before the tree and so destroyed after it: the guard covers the load, the checks
    // and the freeing of whatever a damaged stream left behind.
    TWatchdog watchdog(c.What, 10);
    TVStringTree tree(nullptr);
    std::wstring last;
    tree.OnNewText = [&](TBaseVTree*, PVNode, TColumnIndex, const std::wstring& text) { last = text; };
    TStringStream stream(c.Stream);
    EXPECT_EQ(HelpContextOf([&] { tree.LoadTreeFromStream(stream); }), c.Error);
    EXPECT_EQ(tree.RootNode()->NumChildren, uint32_t(c.RootsAfter));
    // Checked after failures as well: a load that gives up halfway must still leave links, counts
    // and heights that agree.
    ExpectConsistent(tree, c.What);
    if (std::string(c.What) == "caption") {
      EXPECT_EQ(last, L"abc");
    }
    if (std::string(c.What) == "version 1 to the end") {
      // The old 8-bit state: visible always, bit 7 also meant selected.
      PVNode first = tree.RootNode()->FirstChildLink;
      ASSERT_TRUE(first);
      EXPECT_TRUE(first->NodeStates & nsVisible);
      EXPECT_TRUE(first->NextLink->NodeStates & nsVisible);
      EXPECT_EQ(tree.SelectionCount(), 0);
    }
  }
}

TEST(VTStreams, MutatedPayloadsThroughTheClipboardPathNeverCrashOrHang) {
  // Paired with the call at the end of the test. The data objects and both trees are gone by then,
  // the trees by an explicit reset.
  ASSERT_TRUE(OleInitializeMainThread());
  ClipboardFormatList();
  auto source = KeyTree();
  // Eleven nodes on three levels: four at the top, 11 to 13, 31 and 32, and 121 and 122. With the
  // 4-byte key each has a record of 45 bytes, so the edits can hit headers, bodies and owner data
  // at several depths.
  Fill(*source, 4, {{1, 3}, {3, 2}, {12, 2}});
  KeepKeysInStreams(*source);
  TNodeArray top;
  for (PVNode n = source->RootNode()->FirstChildLink; n; n = n->NextLink)
    top.push_back(n);
  std::string payload = source->NodeRecords(top);
  ASSERT_GT(payload.size(), 200u);
  auto target = KeyTree();
  target->TreeOptions()->SetSelectionOptions(toMultiSelect);
  // Stands in for the load handler of KeepKeysInStreams, which reads four bytes without asking. An
  // altered chunk may hold fewer, and here the key is then left as it is.
  target->OnLoadNode = [](TBaseVTree* t, PVNode node, TStream& s) {
    if (s.Size() - s.Position() >= 4)
      t->GetNodeData<TStreamKey>(node)->Key = s.ReadI32();
  };
  // With a fixed seed the generator gives the same numbers in each run, so a failing payload can
  // be met again by its index.
  std::mt19937 rng(38);
  int loaded = 0, refused = 0;
  TWatchdog watchdog("mutated payloads", 120);
  for (int i = 0; i < 3000; ++i) {
    std::string bytes = payload;
    int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = rng() % bytes.size();
      // One edit overwrites a byte, cuts the tail off, inserts a byte, which shifts all fields
      // behind it, or replaces four bytes with an extreme value.
      switch (rng() % 4) {
      case 0: bytes[at] = char(rng()); break;
      case 1: bytes.resize(at); break;
      case 2: bytes.insert(at, 1, char(rng())); break;
      default: {
        // A whole 32-bit field replaced by an extreme value.
        const int32_t extremes[] = {-1, -8, 0x7FFFFFFF, int32_t(0x80000000), 0, 3, 1000000};
        int32_t v = extremes[rng() % 7];
        // Within the last three bytes a 32-bit value would not fit, so the edit is dropped there
        // rather than written past the end.
        if (at + 4 <= bytes.size())
          std::memcpy(bytes.data() + at, &v, 4);
      }
      }
      // A cut at position 0 leaves nothing. The payload is then restored, because the next edit
      // takes a remainder by the size and must not divide by zero.
      if (bytes.empty())
        bytes = payload;
    }
    uint32_t count = uint32_t(bytes.size());
    if (i % 7 == 0)
      count = 0xFFFFFFF0u; // a count that claims more than the block holds
    // The block is a 32-bit byte count followed by the records. The count matches the altered
    // bytes except in each seventh payload, where it claims far more than is there.
    std::string block(reinterpret_cast<const char*>(&count), 4);
    block += bytes;
    TComPtr<TDataObject> data(new TDataObject);
    data->SetFormat(CLIPFORMAT(TreeDataFormat), block);
    try {
      target->ProcessTreeData(nullptr, data.Get(), nullptr, amAddChildLast, false);
      ++loaded;
    } catch (const EVTreeError&) {
      ++refused;
    }
    // Payloads pile up in the target between checks, so later ones are added to a tree that
    // earlier damaged ones have shaped. Clearing it after each check keeps it from growing over
    // the 3000 rounds.
    if (i % 50 == 0) {
      ExpectConsistent(*target, "after payload " + std::to_string(i));
      if (HasFatalFailure())
        break;
      target->Clear();
    }
  }
  ExpectConsistent(*target, "at the end");
  // Both outcomes must be frequent: if nearly everything were refused, or nearly everything
  // accepted, the edits would exercise just one of the two paths.
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 100);
  // The trees are freed before OLE is shut down, so nothing they may still hold from it is
  // released too late.
  target.reset();
  source.reset();
  OleUninitializeMainThread();
}

TEST(VTMoveNode, InsideOneTree) {
  auto tree = KeyTree();
  Fill(*tree, 3, {{1, 4}});
  PVNode first = tree->RootNode()->FirstChildLink;
  PVNode third = first->NextLink->NextLink;
  // Onto one of its own descendants: refused with the move error once the
  // handler allowed it.
  int asked = 0;
  // The handler just counts and leaves the answer as it finds it. One call shows that the question
  // comes before the check for a descendant.
  tree->OnNodeMoving = [&](TBaseVTree*, PVNode, PVNode, bool& allowed) { ++asked; };
  EXPECT_EQ(HelpContextOf([&] { tree->MoveNode(first, first->FirstChildLink->NextLink, amAddChildLast, false); }),
            2001);
  EXPECT_EQ(asked, 1);
  ExpectConsistent(*tree, "refused");
  // To nil: the first top-level node.
  tree->MoveNode(third, nullptr, amAddChildLast, false);
  EXPECT_EQ(Keys(*tree), (std::vector<int>{3, 1, 2}));
  ExpectConsistent(*tree, "to the top");

  // Children moved one by one, last to first.
  struct TCase {
    // The children leave in the order 14, 13, 12, 11. Adding each as first child, or inserting it
    // right after node 2, turns that order round to 11 to 14; adding as last child, or inserting
    // right before node 2, keeps it.
    TVTNodeAttachMode Mode;
    std::vector<int> ExpectedUnderTarget; // or the top level for the insert modes
  } cases[] = {
      {amAddChildFirst, {11, 12, 13, 14}},
      {amAddChildLast, {14, 13, 12, 11}},
      {amInsertBefore, {3, 1, 14, 13, 12, 11, 2}},
      {amInsertAfter, {3, 1, 2, 11, 12, 13, 14}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Mode));
    auto t = KeyTree();
    Fill(*t, 3, {{1, 4}});
    PVNode one = t->RootNode()->FirstChildLink;
    PVNode two = one->NextLink;
    // Put the third top-level node first, so insert modes show their place.
    t->MoveNode(two->NextLink, nullptr, amAddChildFirst, false);
    std::vector<int> moved;
    t->OnNodeMoved = [&](TBaseVTree* tr, PVNode n) { moved.push_back(tr->GetNodeData<TStreamKey>(n)->Key); };
    // The last argument moves the children without the node itself, so node 1 stays where it was,
    // which the count of 0 below confirms.
    t->MoveNode(one, two, c.Mode, true);
    EXPECT_EQ(moved, (std::vector<int>{14, 13, 12, 11}));
    if (c.Mode == amAddChildFirst || c.Mode == amAddChildLast)
      EXPECT_EQ(Keys(*t, two), c.ExpectedUnderTarget);
    else
      EXPECT_EQ(Keys(*t), c.ExpectedUnderTarget);
    EXPECT_EQ(one->NumChildren, 0u);
    ExpectConsistent(*t);
  }
}

TEST(VTMoveNode, IntoAnotherTreeAsRecords) {
  // Made before the trees: the handlers that fill them still run while the
  // trees are freed, after the test's last line.
  std::vector<int> moved;
  std::vector<PVNode> reported;
  auto a = KeyTree(), b = KeyTree();
  Fill(*a, 3, {{2, 3}, {22, 2}});
  Fill(*b, 2);
  KeepKeysInStreams(*a);
  KeepKeysInStreams(*b);
  PVNode two = a->RootNode()->FirstChildLink->NextLink;
  a->SetExpanded(two, true);
  // The handler belongs to the source, but the node it is told about is the copy in the other
  // tree. Its key is therefore read through b.
  a->OnNodeMoved = [&](TBaseVTree*, PVNode n) { moved.push_back(b->GetNodeData<TStreamKey>(n)->Key); };
  a->OnStructureChange = [&](TBaseVTree*, PVNode n, TChangeReason) { reported.push_back(n); };
  // Puts b's top level in the order 2, 1, so the target of the next move, b's first node, is the
  // one keyed 2.
  b->MoveNode(b->RootNode()->FirstChildLink, b->RootNode()->LastChildLink, amInsertAfter, false);
  a->MoveNode(two, b->RootNode()->FirstChildLink, amAddChildLast, false);
  EXPECT_EQ(moved, (std::vector<int>{2}));
  EXPECT_EQ(Keys(*a), (std::vector<int>{1, 3}));
  PVNode copy = b->RootNode()->FirstChildLink->FirstChildLink;
  ASSERT_TRUE(copy);
  EXPECT_EQ(b->GetNodeData<TStreamKey>(copy)->Key, 2);
  EXPECT_EQ(Keys(*b, copy), (std::vector<int>{21, 22, 23}));
  // The second child is 22, whose own children show that the move carries the branch over in full
  // depth, not just one level.
  EXPECT_EQ(Keys(*b, copy->FirstChildLink->NextLink), (std::vector<int>{221, 222}));
  EXPECT_TRUE(copy->NodeStates & nsExpanded);
  // Every report names a node that is still alive.
  for (PVNode n : reported)
    EXPECT_TRUE(IsLive(*a, n));
  ExpectConsistent(*a, "source");
  ExpectConsistent(*b, "target");

  // Only the children: the source node stays, empty.
  PVNode three = a->RootNode()->LastChildLink;
  // Gives node 3 something to lose: without children the check for 0 after the move would hold by
  // itself.
  a->SetChildCount(three, 2);
  a->MoveNode(three, nullptr, amAddChildLast, true);
  EXPECT_EQ(three->NumChildren, 0u);
  ExpectConsistent(*a, "children only");
  // The trees outlive the lists the handlers fill: their last reports, as
  // they are freed, must not reach those lists.
  a->OnNodeMoved = nullptr;
  a->OnStructureChange = nullptr;
}
