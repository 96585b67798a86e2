// JsonDocument's operations: paths, read and write resolution, getters, sharing, the container
// operations, merge and sort.
#include "formats/json_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xlpush {
namespace {

// EXPECT_TRUE marks the test as failed but does not stop it, so after a bad text the caller still
// gets the document in whatever state Load left it. Later mismatches can then be mere consequences
// of the load failure, whose message shows the text.
JsonDocument Parsed(const char* text) {
  JsonDocument doc;
  EXPECT_TRUE(doc.Load(text)) << text;
  return doc;
}

TEST(JsonDocument, BuildsCompactTextInInsertionOrder) {
  JsonDocument info;
  ASSERT_TRUE(info.Load());
  // The names are deliberately out of alphabetical order ("name" before "author"), so storage that
  // sorted its members would give a different text.
  for (const char* name : {"name", "author", "description", "version", "skey", "sdk"}) {
    ASSERT_TRUE(info.SetText(name, std::string("v_") + name));
  }
  EXPECT_EQ(info.ToText(), R"({"name":"v_name","author":"v_author","description":"v_description",)"
                           R"("version":"v_version","skey":"v_skey","sdk":"v_sdk"})");

  JsonDocument list;
  ASSERT_TRUE(list.Load());
  ASSERT_TRUE(list.MakeArray());
  for (int i = 0; i < 2; ++i) {
    JsonDocument item;
    item.Load();
    for (const char* name : {"d", "c", "b", "a"}) item.SetText(name, std::to_string(i));
    // An empty path stands for the document's own root, so the item is appended to the top-level
    // array.
    ASSERT_TRUE(list.Append({}, item));
    item.SetText("d", "changed");  // the stored value is a copy
  }
  EXPECT_EQ(list.ToText(),
            R"([{"d":"0","c":"0","b":"0","a":"0"},{"d":"1","c":"1","b":"1","a":"1"}])");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Child({}, 1).GetText("d"), "1");
}

TEST(JsonDocument, PathSyntaxAndReadResolution) {
  JsonDocument doc =
      Parsed(R"({"code":200,"msg":"ok","data":{"list":["a","b"],"x.y":1,"w[1]":2,"k\\":3},)"
             R"("arr":[[10,11],[20,21]]})");
  struct Case {
    const char* path;
    const char* text;
    int type;
  };
  // Containers have empty text just as missing nodes do, so the type column is what tells "data"
  // from "data.x.y". Positions count from 0 in objects too: "[2][0]" takes the root's third
  // member, "arr", then its first element [10,11], hence an array with no text.
  const Case cases[] = {
      {"code", "200", kJsonInteger},
      {"data.list[1]", "b", kJsonString},
      {"data.list[2]", "", kJsonNowhere},
      {"data.list[-1]", "", kJsonNowhere},
      {"data.list[ 1]", "b", kJsonString},
      {"data.list[x]", "a", kJsonString},    // no digits: index 0
      {"data.list['b']", "a", kJsonString},  // brackets always hold numbers
      {"data..list[1]", "b", kJsonString},   // empty names are dropped
      {".data.list[1]", "b", kJsonString},
      {"arr[1][0]", "20", kJsonInteger},
      {"arr[1]1", "", kJsonNowhere},  // a[0]b is a[0].b
      {"[0]", "200", kJsonInteger},   // an object by position
      {"[2][0]", "", kJsonArray},
      {"data.x\\.y", "1", kJsonInteger},
      {"data.w\\[1\\]", "2", kJsonInteger},
      {"data.k\\\\", "3", kJsonInteger},
      {"data.x.y", "", kJsonNowhere},
      {"zz]code", "200", kJsonInteger},  // a stray "]" discards what came before
      {"data.fromWxid", "", kJsonNowhere},
      {"data", "", kJsonObject},
      {"msg.x", "", kJsonNowhere},
      {"CODE", "", kJsonNowhere},  // names match exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(doc.GetText(c.path), c.text);
    EXPECT_EQ(doc.TypeOf(c.path), c.type);
  }
  EXPECT_EQ(doc.GetInt("code"), 200);
  // The empty path does not exist for Exists, even on a loaded document, although Count or Append
  // take it as the root.
  EXPECT_FALSE(doc.Exists(""));
  EXPECT_TRUE(doc.Exists("data.list"));
  EXPECT_FALSE(doc.Exists("data.nope"));
  // A document that was not loaded has no root. Reads on it give kJsonNowhere or empty text
  // instead of failing.
  EXPECT_EQ(JsonDocument().TypeOf(), kJsonNowhere);
  EXPECT_EQ(JsonDocument().GetText("a"), "");
}

TEST(JsonDocument, GetterConversions) {
  JsonDocument doc =
      Parsed(R"({"n":null,"r":-2.75,"tiny":1e-8,"big":5e9,"i":4294967298,"t":true,"f":false,)"
             R"("s":" -42.5xyz","e":"","a":[1],"o":{"k":1}})");
  struct Case {
    const char* path;
    const char* text;
    // Differs from the text in two ways: null has the literal "null" but empty text, while a
    // string has text but an empty literal.
    const char* literal;
    // Being nonzero is not enough for true: 1e-8 gives false, and so does the string that reads as
    // -42.5.
    bool b;
    // A string is read as a number from its start: the leading blank is skipped and reading stops
    // at the first character that does not fit, so " -42.5xyz" gives -42.5.
    double real;
    // Fractions are cut off toward zero, not rounded: -2.75 gives -2 and -42.5 gives -42.
    int64_t i64;
    // Holds the low 32 bits of the 64-bit value, without clamping: 5000000000 - 4294967296 =
    // 705032704, and 4294967298 - 4294967296 = 2.
    int32_t i32;
  };
  const Case cases[] = {
      {"n", "", "null", false, 0, 0, 0},
      {"r", "-2.75", "-2.75", true, -2.75, -2, -2},
      {"tiny", "1e-8", "1e-8", false, 1e-8, 0, 0},
      {"big", "5e9", "5e9", true, 5e9, 5000000000, 705032704},
      {"i", "4294967298", "4294967298", true, 4294967298.0, 4294967298, 2},
      {"t", "true", "true", true, 1, 1, 1},
      {"f", "false", "false", false, 0, 0, 0},
      {"s", " -42.5xyz", "", false, -42.5, -42, -42},
      {"e", "", "", false, 0, 0, 0},
      {"a", "", "", false, 0, 0, 0},
      {"o", "", "", false, 0, 0, 0},
      {"missing", "", "", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(doc.GetText(c.path), c.text);
    EXPECT_EQ(doc.GetLiteral(c.path), c.literal);
    EXPECT_EQ(doc.GetBool(c.path), c.b);
    EXPECT_DOUBLE_EQ(doc.GetReal(c.path), c.real);
    EXPECT_EQ(doc.GetInt64(c.path), c.i64);
    EXPECT_EQ(doc.GetInt(c.path), c.i32);
  }
  std::u16string path = u"r";
  EXPECT_EQ(doc.GetTextW(path), u"-2.75");
  EXPECT_EQ(doc.GetIntW(u"t"), 1);
}

TEST(JsonDocument, WriteResolutionCreatesAndConverts) {
  JsonDocument doc;
  doc.Load();
  EXPECT_TRUE(doc.SetText("a.b", "v"));
  EXPECT_EQ(doc.ToText(), R"({"a":{"b":"v"}})");
  // The missing "x" becomes an array because an index follows it, and positions 0 and 1 are filled
  // with nulls so that the value can stand at 2.
  EXPECT_TRUE(doc.SetText("x[2]", "v"));
  EXPECT_EQ(doc.ToText(), R"({"a":{"b":"v"},"x":[null,null,"v"]})");
  EXPECT_FALSE(doc.SetText("x[-1]", "v"));
  // A scalar on the way becomes an object; the node keeps its place and name.
  EXPECT_TRUE(doc.SetInt("a.b.c", 7));
  EXPECT_EQ(doc.ToText(), R"({"a":{"b":{"c":7}},"x":[null,null,"v"]})");
  // Setting a scalar on a container drops everything below it, here {"b":{"c":7}}, while "a" stays
  // ahead of "x".
  EXPECT_TRUE(doc.SetBool("a", true));
  EXPECT_EQ(doc.ToText(), R"({"a":true,"x":[null,null,"v"]})");
  // Removal resolves for writing too, so it leaves the path behind.
  JsonDocument empty;
  empty.Load();
  // The false result says that no member "any" was found; it does not mean that the document is
  // unchanged.
  EXPECT_FALSE(empty.RemoveMember("a.b", "any"));
  EXPECT_EQ(empty.ToText(), R"({"a":{"b":null}})");
  EXPECT_FALSE(JsonDocument().SetText("a", "v"));  // no root

  JsonDocument values;
  values.Load();
  values.SetReal("r", 0.1);
  values.SetReal("r2", -2.5e-3);
  // The smallest 64-bit value has no positive counterpart, so writing it by negating first would
  // overflow.
  values.SetInt64("i", INT64_MIN);
  values.SetNull("n");
  values.SetBool("f", false);
  // JSON has no form for infinity, so it is written as null.
  values.SetReal("inf", 1.0 / 0.0);
  EXPECT_EQ(values.ToText(),
            R"({"r":0.1,"r2":-0.0025,"i":-9223372036854775808,"n":null,"f":false,"inf":null})");
  EXPECT_DOUBLE_EQ(values.GetReal("r2"), -2.5e-3);
  // Empty is an action here, not a question: it clears the value but keeps the node and its type.
  // The real becomes 0 and is still kJsonReal, and the root object loses its members but remains
  // an object.
  EXPECT_TRUE(values.Empty("r"));
  EXPECT_TRUE(values.Empty("f"));
  EXPECT_TRUE(values.Empty("n"));
  EXPECT_EQ(values.ToText("r"), "0");
  EXPECT_EQ(values.TypeOf("r"), kJsonReal);
  EXPECT_TRUE(values.Empty());
  EXPECT_EQ(values.ToText(), "{}");
}

TEST(JsonDocument, HandlesShareNodes) {
  JsonDocument doc = Parsed(R"({"a":{"b":1},"list":[1,2,3]})");
  JsonDocument a = doc.Member({}, "a");
  EXPECT_EQ(a.ToText(), R"({"b":1})");
  a.SetText("c", "new");
  EXPECT_EQ(doc.ToText(), R"({"a":{"b":1,"c":"new"},"list":[1,2,3]})");
  EXPECT_EQ(a.Name(), "a");
  EXPECT_EQ(doc.Name("list[0]"), "");
  EXPECT_EQ(doc.Name(), "");
  EXPECT_EQ(a.Parent().ToText(), doc.ToText());
  // A failed lookup yields a document whose Root() is null. Such a handle can still be read, as
  // GetText() on the missing member shows below.
  EXPECT_EQ(doc.Parent().Root(), nullptr);
  EXPECT_EQ(doc.Parent("nope").Root(), nullptr);
  EXPECT_EQ(doc.Member({}, "nope").Root(), nullptr);
  EXPECT_EQ(doc.Member({}, "nope").GetText(), "");

  // A removed member still held through a handle lives on as that handle's root.
  EXPECT_TRUE(doc.RemoveMember({}, "a"));
  EXPECT_EQ(a.ToText(), R"({"b":1,"c":"new"})");
  EXPECT_EQ(a.Parent().Root(), nullptr);
  // Detach takes the node out of the list but leaves it with this handle, so the value 2 survives
  // while the list closes up to [1,3].
  JsonDocument second = doc.Child("list", 1);
  second.Detach();
  EXPECT_EQ(doc.ToText(), R"({"list":[1,3]})");
  EXPECT_EQ(second.ToText(), "2");
  EXPECT_TRUE(doc.RemoveAt("list", 0));
  // The list has one element left after the removal above, so index 1 is now past its end.
  EXPECT_FALSE(doc.RemoveAt("list", 1));
  EXPECT_EQ(doc.ToText(), R"({"list":[3]})");

  // Node resolves for writing: both "made" and "here" exist in the document as soon as it returns.
  // Setting with an empty path then changes the node "here" itself.
  JsonDocument node = doc.Node("made.here");
  node.SetInt({}, 5);
  EXPECT_EQ(doc.ToText(), R"({"list":[3],"made":{"here":5}})");
  JsonDocument copy = doc.CopyOf("made");
  copy.SetInt("here", 6);
  EXPECT_EQ(doc.GetInt("made.here"), 5);
  // CopyOf creates a missing path as well. The copy is null, and the source document gains an
  // "absent" member, which the later counts of 3 include.
  EXPECT_EQ(doc.CopyOf("absent").ToText(), "null");
  EXPECT_EQ(doc.ToText(), R"({"list":[3],"made":{"here":5},"absent":null})");

  std::vector<JsonDocument> kids;
  EXPECT_EQ(doc.Children({}, &kids), 3);
  kids[1].SetBool("flag", true);
  EXPECT_EQ(doc.GetText("made.flag"), "true");
  EXPECT_EQ(doc.Children("list[0]", &kids), 0);
  EXPECT_EQ(kids.size(), 3u);  // untouched
  // A call on the wrong kind of node returns 0 and leaves the vector as it was. A successful one
  // replaces the old contents, so "old" is gone after the second call.
  std::vector<Text> names{"old"};
  EXPECT_EQ(doc.MemberNames("list", &names), 0);
  EXPECT_EQ(names, std::vector<Text>{"old"});
  EXPECT_EQ(doc.MemberNames({}, &names), 3);
  EXPECT_EQ(names, (std::vector<Text>{"list", "made", "absent"}));

  JsonDocument root;
  // SetRoot shares the tree rather than copying the text, so resetting doc below takes away its
  // own hold and the nodes live on through root.
  root.SetRoot(doc.Root());
  root.SetRoot(nullptr);  // changes nothing
  EXPECT_EQ(root.ToText(), doc.ToText());
  doc.Reset();
  EXPECT_EQ(doc.ToText(), "");
  EXPECT_EQ(root.GetInt("made.here"), 5);
}

// A released tree may be freed whole only while nothing of it lives elsewhere: each way a node
// can outlive its document, on trees read by both readers and on a copy (ASan checks the rest).
TEST(JsonDocument, NodesHeldElsewhereOutliveTheirDocument) {
  const char* plain = R"({"a":{"b":[1,2]},"c":"x"})";
  // The fast parser accepts a member name only in double quotes and returns false at the single
  // quote, which leaves this text to the lenient reader.
  const char* lenient = R"({'a':{"b":[1,2]},"c":'x'})";
  // 0 reads the plain text, 1 the lenient one, and 2 takes a copy of the plain tree.
  for (const int source : {0, 1, 2}) {
    SCOPED_TRACE(source);
    auto make = [&] {
      JsonDocument doc = Parsed(source == 1 ? lenient : plain);
      // For source 2 the original document ends with this lambda, so the copy has to stand without
      // any node of it.
      return source == 2 ? doc.CopyOf() : doc;
    };
    {  // a handle on a node inside
      JsonDocument doc = make();
      JsonDocument b = doc.Member("a", "b");
      doc.Reset();
      EXPECT_EQ(b.ToText(), "[1,2]");
      EXPECT_EQ(b.Parent().Root(), nullptr);
    }
    {  // a node taken out of the tree, then held by its handle alone
      JsonDocument doc = make();
      JsonDocument b = doc.Member("a", "b");
      b.Detach();
      doc.Reset();
      EXPECT_EQ(b.ToText(), "[1,2]");
    }
    {  // a handle given up before the document: the tree is as built again
      JsonDocument doc = make();
      // Both handles are temporaries that end with their statements, so doc alone holds the tree
      // when Reset runs.
      doc.Member("a", "b").SetInt("[0]", 7);
      (void)doc.Child("a", 0);
      doc.Reset();
    }
    {  // a text parsed into a node inside, which then outlives the document
      JsonDocument doc = make();
      JsonDocument a = doc.Member({}, "a");
      JsonDocument inner = a.Node("inner");
      inner.MakeObject();
      // Parses into a node that already belongs to a tree. When the fast parser takes the text,
      // the new nodes get an arena of their own while inner stays where it was made, so one tree
      // spans two arenas and releasing doc must not free either too early.
      EXPECT_TRUE(inner.Parse(R"({"k":[1,{"l":2}]})"));
      doc.Reset();
      EXPECT_EQ(inner.GetInt("k[1].l"), 2);
      EXPECT_EQ(a.ToText(), R"({"b":[1,2],"inner":{"k":[1,{"l":2}]}})");
    }
    {  // members moved by a merge into another document
      JsonDocument doc = make();
      JsonDocument target = Parsed(R"({"a":{}})");
      // The last argument lets the merge add names the target lacks; without it "c" would be
      // skipped.
      EXPECT_TRUE(target.MergeText({}, doc.ToText(), false, true));
      doc.Reset();
      EXPECT_EQ(target.GetText("c"), "x");
    }
  }
}

// The records of a parsed array share their member names: changing, removing or moving the
// members of one leaves the others as they were, and a record held alone keeps its names.
TEST(JsonDocument, FreedMemoryIsKeptForTheNextParseOfItsSizeOnly) {
  constexpr size_t kFloor = size_t{8} << 20;
  std::string large = "[";
  for (int i = 0; i < 400000; ++i) large += "123456.75,";
  large.back() = ']';
  {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(large));
  }
  const size_t after_large = JsonArena::CachedBytes();
  EXPECT_GT(after_large, kFloor);  // the large tree's chunks wait for the next large parse
  {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(large));
  }
  EXPECT_GE(JsonArena::CachedBytes(), after_large * 3 / 4);
  {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(R"({"small":[1,2,3]})"));
  }
  EXPECT_LE(JsonArena::CachedBytes(), kFloor);  // a small parse gives the excess back
}

TEST(JsonDocument, RecordsOfOneTextKeepTheirNamesApart) {
  JsonDocument doc = Parsed(R"([{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":3,"name":"c"}])");
  EXPECT_TRUE(doc.RemoveMember("[0]", "id"));
  EXPECT_TRUE(doc.SetMember("[1]", "id", Parsed(R"({"x":0})")));
  EXPECT_TRUE(doc.InsertMember("[1]", 0, "id2", Parsed("[9]")));
  JsonDocument last = doc.Child({}, 2);
  JsonDocument moved = Parsed("{}");
  EXPECT_TRUE(moved.AddMembers({}, doc.Child({}, 0)));
  EXPECT_EQ(doc.ToText(),
            R"([{"name":"a"},{"id2":[9],"id":{"x":0},"name":"b"},{"id":3,"name":"c"}])");
  doc.Reset();
  EXPECT_EQ(last.ToText(), R"({"id":3,"name":"c"})");
  EXPECT_EQ(last.GetInt("id"), 3);
  EXPECT_EQ(moved.ToText(), R"({"name":"a"})");
}

TEST(JsonDocument, ContainerOperations) {
  JsonDocument doc;
  doc.Load();
  const JsonDocument none;
  // The path is resolved before the value is looked at, so the failed call still leaves an empty
  // array behind.
  EXPECT_FALSE(doc.Append("arr", none));
  EXPECT_EQ(doc.ToText(), R"({"arr":[]})");
  EXPECT_TRUE(doc.Append("arr", JsonDocument::NewInt64(1)));
  EXPECT_TRUE(doc.Insert("arr", 0, JsonDocument::NewText("zero")));
  // An index equal to the count appends. Insert does not go beyond that: 4 is refused with three
  // elements present, whereas SetAt at 5 pads positions 3 and 4 with nulls.
  EXPECT_TRUE(doc.Insert("arr", 2, JsonDocument::NewBool(true)));
  EXPECT_FALSE(doc.Insert("arr", 4, JsonDocument::NewNull()));
  EXPECT_FALSE(doc.Insert("arr", -1, JsonDocument::NewNull()));
  EXPECT_TRUE(doc.SetAt("arr", 1, JsonDocument::NewReal(2.5)));
  EXPECT_TRUE(doc.SetAt("arr", 5, JsonDocument::NewArray()));
  EXPECT_FALSE(doc.SetAt("arr", -1, JsonDocument::NewArray()));
  EXPECT_EQ(doc.ToText("arr"), R"(["zero",2.5,true,null,null,[]])");

  EXPECT_TRUE(doc.SetMember("obj", "b", JsonDocument::NewInt64(2)));
  EXPECT_TRUE(doc.SetMember("obj", "a", JsonDocument::NewInt64(1)));
  EXPECT_TRUE(doc.SetMember("obj", "b", JsonDocument::NewObject()));  // in place
  EXPECT_FALSE(doc.SetMember("obj", "c", none));
  EXPECT_TRUE(doc.InsertMember("obj", 0, "first", JsonDocument::NewNull()));
  // The position counts only for a new name. "a" exists, so 9 is ignored, while the new name below
  // is refused because 9 lies past the three members.
  EXPECT_TRUE(doc.InsertMember("obj", 9, "a", JsonDocument::NewText("A")));  // exists: in place
  EXPECT_FALSE(doc.InsertMember("obj", 9, "new", JsonDocument::NewNull()));
  EXPECT_EQ(doc.ToText("obj"), R"({"first":null,"b":{},"a":"A"})");

  JsonDocument more = Parsed(R"({"a":"again","z":26})");
  EXPECT_TRUE(doc.AddMembers("obj", more));
  EXPECT_FALSE(doc.AddMembers("obj", JsonDocument::NewArray()));
  EXPECT_EQ(doc.ToText("obj"), R"({"first":null,"b":{},"a":"again","z":26})");
  EXPECT_TRUE(doc.AddElements("arr", Parsed("[7,8]")));
  EXPECT_FALSE(doc.AddElements("arr", more));
  EXPECT_EQ(doc.Count("arr"), 8);
  // Source and target are the same array. The eight elements to copy have to be settled before
  // appending starts, or the loop would run after its own additions.
  EXPECT_TRUE(doc.AddElements("arr", doc.Node("arr")));  // from itself
  EXPECT_EQ(doc.Count("arr"), 16);

  // Changing the kind discards the contents: sixteen elements become an empty object.
  EXPECT_TRUE(doc.MakeObject("arr"));
  EXPECT_EQ(doc.ToText("arr"), "{}");
  EXPECT_TRUE(doc.MakeObject("obj"));  // already one: kept
  EXPECT_EQ(doc.Count("obj"), 4);
  EXPECT_TRUE(doc.MakeArray("obj"));
  EXPECT_EQ(doc.ToText("obj"), "[]");
}

TEST(JsonDocument, LargeObjectsFindAndReplaceMembersByName) {
  JsonDocument doc;
  doc.Load();
  for (int i = 0; i < 1000; ++i) doc.SetInt("m" + std::to_string(i), i);
  // Setting an existing name replaces its value in place, so the count stays at 1000 and the
  // positions do not move.
  for (int i = 0; i < 1000; i += 2) doc.SetInt("m" + std::to_string(i), -i);
  EXPECT_EQ(doc.Count(), 1000);
  EXPECT_EQ(doc.GetInt("m998"), -998);
  EXPECT_EQ(doc.GetInt("m999"), 999);
  EXPECT_EQ(doc.Name("[10]"), "m10");
  // Removal moves each later member down one place, so a lookup by name that relied on old
  // positions would now return a neighbour. Inserting at the front shifts them again, which the
  // checks on "m10" and "m500" cover.
  EXPECT_TRUE(doc.RemoveMember({}, "m10"));
  EXPECT_EQ(doc.Name("[10]"), "m11");
  EXPECT_EQ(doc.GetInt("m11"), 11);
  EXPECT_EQ(doc.TypeOf("m10"), kJsonNowhere);
  EXPECT_TRUE(doc.InsertMember({}, 0, "m10", JsonDocument::NewInt64(10)));
  EXPECT_EQ(doc.GetInt("[0]"), 10);
  EXPECT_EQ(doc.GetInt("m10"), 10);
  EXPECT_EQ(doc.GetInt("m500"), -500);
}

TEST(JsonDocument, ParsedObjectsOfEverySizeFindTheirMembers) {
  // Around the sizes where lookups change from a scan to an index, and read often enough that
  // mid-sized objects change over from one to the other while being read.
  for (int size : {15, 16, 17, 40, 64, 65, 300}) {
    SCOPED_TRACE(size);
    std::string text = "{";
    for (int i = 0; i < size; ++i)
      text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
    JsonDocument doc = Parsed((text + "}").c_str());
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < size; ++i) ASSERT_EQ(doc.GetInt("m" + std::to_string(i)), i);
      EXPECT_EQ(doc.TypeOf("m" + std::to_string(size)), kJsonNowhere);
    }
    ASSERT_TRUE(doc.RemoveMember({}, "m3"));
    ASSERT_TRUE(doc.SetInt("new", -1));
    EXPECT_EQ(doc.TypeOf("m3"), kJsonNowhere);
    EXPECT_EQ(doc.GetInt("new"), -1);
    EXPECT_EQ(doc.GetInt("m" + std::to_string(size - 1)), size - 1);
    EXPECT_EQ(doc.Count(), size);
  }
}

TEST(JsonDocument, MergeText) {
  struct Case {
    const char* target;
    const char* path;
    const char* merge;
    // When false, names the target lacks are skipped at every depth: the first case drops both "e"
    // inside "b" and the outer "x".
    bool add_missing;
    // False also when nothing was merged, as with "{}". That is why merging an empty object into
    // "a" counts as a failed nested merge and "b" keeps its 1.
    bool result;
    const char* after;
  };
  const Case cases[] = {
      {R"({"a":1,"b":{"c":1,"d":2}})", "", R"({"a":2,"b":{"d":3,"e":4},"x":9})", false, true,
       R"({"a":2,"b":{"c":1,"d":3}})"},
      {R"({"a":1,"b":{"c":1,"d":2}})", "", R"({"b":{"e":4},"x":9})", true, true,
       R"({"a":1,"b":{"c":1,"d":2,"e":4},"x":9})"},
      // Arrays and scalars replace, never combine.
      {R"({"a":[1,2]})", "", R"({"a":[3]})", false, true, R"({"a":[3]})"},
      {R"({"a":[1,2]})", "a", R"({"z":1})", false, true, R"({"a":{"z":1}})"},
      // Only skipped members: the result stays false.
      {R"({"a":1})", "", R"({"b":2})", false, false, R"({"a":1})"},
      {R"({"a":1})", "", "{}", false, false, R"({"a":1})"},
      // A root cannot be replaced; nor can an array element.
      {R"({"a":1})", "", "[1]", false, false, R"({"a":1})"},
      {R"({"a":[1,2]})", "a[0]", "5", false, false, R"({"a":[1,2]})"},
      // A nested merge that fails stops the rest.
      {R"({"a":{"x":1},"b":1})", "", R"({"a":{},"b":2})", false, false, R"({"a":{"x":1},"b":1})"},
      {R"({"a":1})", "", R"({"a":)", false, false, R"({"a":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " <- " + c.merge);
    JsonDocument doc = Parsed(c.target);
    EXPECT_EQ(doc.MergeText(c.path, c.merge, false, c.add_missing), c.result);
    EXPECT_EQ(doc.ToText(), c.after);
  }
}

// A positive result puts a after b, so larger numbers come first. The fast parser stores numbers
// as text with number_pending set, so the integer fields must be filled in before a routine like
// this reads them. The last parameter is the pointer given to Sort, here a call counter.
int ByIntDescending(const JsonNode& a, const JsonNode& b, void* calls) {
  ++*static_cast<int*>(calls);
  return a.integer < b.integer ? 1 : a.integer > b.integer ? -1 : 0;
}

TEST(JsonDocument, Sorting) {
  JsonDocument doc = Parsed(R"({"b":2,"B":5,"a":1,"c":3,"A":4})");
  EXPECT_TRUE(doc.SortByName());
  const std::string ascending = doc.ToText();
  // Case-sensitive order depends on the user's collation; in every locale "a" precedes "b" and
  // "b" precedes "c", and upper and lower case of one letter stay apart or adjacent.
  EXPECT_LT(ascending.find("\"a\""), ascending.find("\"b\""));
  EXPECT_LT(ascending.find("\"b\""), ascending.find("\"c\""));
  EXPECT_TRUE(doc.SortByName({}, true, true));
  std::vector<Text> names;
  doc.MemberNames({}, &names);
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "c");
  // Names that differ just in case may come in either order, so both "bB" and "Bb" pass.
  EXPECT_EQ(std::string(names[1]) + names[2] == "bB" || std::string(names[1]) + names[2] == "Bb",
            true);
  EXPECT_EQ(doc.GetInt("B"), 5);  // lookups still work after reordering
  // "a" is a number, and sorting by name needs an object.
  EXPECT_FALSE(doc.SortByName("a"));

  JsonDocument arr = Parsed("[3,1,4,1,5,9,2,6,5,3,5,8,9,7,9,3,2,3,8,4,6,2,6,4,3,3]");
  int calls = 0;
  EXPECT_TRUE(arr.Sort({}, &ByIntDescending, &calls));
  EXPECT_GT(calls, 0);
  EXPECT_EQ(arr.ToText(), "[9,9,9,8,8,7,6,6,6,5,5,5,4,4,4,3,3,3,3,3,3,2,2,2,1,1]");
  // The values lie between 1 and 9, so the difference fits an int and its sign can serve as the
  // answer.
  EXPECT_TRUE(arr.Sort({}, [](const JsonNode& a, const JsonNode& b) {
    return static_cast<int>(a.integer - b.integer);
  }));
  EXPECT_EQ(arr.ToText(), "[1,1,2,2,2,3,3,3,3,3,3,4,4,4,5,5,5,6,6,6,7,8,8,9,9,9]");
  // A routine that answers at random still leaves every element in place exactly once.
  unsigned seed = 1;
  // The answers are -1, 0 or 1 without any consistent order, which std::sort would not tolerate:
  // it requires a strict weak ordering. The fixed seed repeats the same answers on each run.
  EXPECT_TRUE(arr.Sort({}, [&seed](const JsonNode&, const JsonNode&) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % 3) - 1;
  }));
  // Sorting again with a proper routine makes a lost or doubled element visible as a difference in
  // the text.
  EXPECT_TRUE(arr.Sort({}, [](const JsonNode& a, const JsonNode& b) {
    return static_cast<int>(a.integer - b.integer);
  }));
  EXPECT_EQ(arr.ToText(), "[1,1,2,2,2,3,3,3,3,3,3,4,4,4,5,5,5,6,6,6,7,8,8,9,9,9]");
  EXPECT_FALSE(arr.Sort("[0]", &ByIntDescending, &calls));
  EXPECT_FALSE(arr.Sort({}, nullptr, nullptr));
}

TEST(JsonDocument, WideTwinsMatchTheGbkForms) {
  JsonDocument doc;
  ASSERT_TRUE(doc.LoadW(u"{\"名\":[\"值\",1]}"));
  EXPECT_EQ(doc.ToTextW(), u"{\"名\":[\"值\",1]}");
  EXPECT_EQ(doc.CountW(u"名"), 2);
  EXPECT_EQ(doc.GetTextW(u"名[0]"), u"值");
  EXPECT_TRUE(doc.SetTextW(u"新", u"文本"));
  EXPECT_EQ(doc.MemberW({}, u"新").GetTextW(), u"文本");
  EXPECT_EQ(doc.ChildW(u"名", 1).GetInt64W(), 1);
  std::vector<std::u16string> names;
  EXPECT_EQ(doc.MemberNamesW({}, &names), 2);
  EXPECT_EQ(names[1], u"新");
  // A UTF-16 input ends at its first zero unit.
  EXPECT_TRUE(doc.SetTextW(std::u16string(u"k\0tail", 6), u"v"));
  EXPECT_EQ(doc.GetTextW(u"k"), u"v");
  EXPECT_EQ(doc.TypeOfW(u"k\u0000tail"), kJsonString);
  EXPECT_TRUE(doc.ExistsW(u"新"));
  EXPECT_EQ(JsonDocument::NewTextW(u"x").ToTextW(), u"\"x\"");
}

}  // namespace
}  // namespace xlpush
