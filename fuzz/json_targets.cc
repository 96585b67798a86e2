// Fuzz targets of the two JSON readers and what is built on them.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formats/json_document.h"
#include "formats/json_node.h"
#include "formats/json_parser.h"
#include "formats/json_writer.h"
#include "formats/member_name_hash.h"
#include "formats/script_json.h"
#include "formats/script_json_read.h"
#include "formats/script_json_write.h"
#include "fuzz/fuzz_targets.h"
#include "platform/charset.h"
#include "push/forum_client.h"
#include "web/encodings.h"

namespace xlpush::fuzz {
namespace {

std::u16string Units(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  std::memcpy(units.data(), bytes.data(), units.size() * 2);
  return units;
}

std::string AsBytes(std::u16string_view units) {
  return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

// Trees that the writer and the reader do not carry through unchanged by design:
//  - a number literal holding a blank: the lenient reader tolerates missing commas by counting
//    only the token's non-blank units from its start, so "[1 2 3]" gives one number written
//    "1 2", which reads back as "1 " and then as "1" (literals are written as they were read);
//  - a line feed not preceded by CR in a text or name: it is written "\n", and the reader turns
//    "\n" after any unit but CR (the opening quote included) into CR LF, once.
enum class RoundTrip { kSame, kSettlesAfterOne, kShrinks };

RoundTrip ExpectedRoundTrip(const JsonNode* root) {
  auto lone_line_feed = [](std::u16string_view units) {
    for (size_t k = 0; k < units.size(); ++k) {
      if (units[k] == u'\n' && (k == 0 || units[k - 1] != u'\r')) return true;
    }
    return false;
  };
  RoundTrip expected = RoundTrip::kSame;
  std::vector<const JsonNode*> work{root};
  while (!work.empty()) {
    const JsonNode* node = work.back();
    work.pop_back();
    const std::u16string_view text(node->text());
    if (node->kind == kJsonReal || node->kind == kJsonInteger) {
      if (text.find_first_of(u" \t\n\r") != std::u16string_view::npos) return RoundTrip::kShrinks;
    } else if (node->kind == kJsonString && lone_line_feed(text)) {
      expected = RoundTrip::kSettlesAfterOne;
    }
    if (lone_line_feed(std::u16string_view(node->name))) expected = RoundTrip::kSettlesAfterOne;
    for (const JsonNode* child : node->children()) work.push_back(child);
  }
  return expected;
}

}  // namespace

// Flags byte: 1 decodeUnicode, 2 containersOnly, 4 the rest is UTF-16LE for ParseW, 8 pretty.
// What parses is written out, read again and written again: both texts must be equal, except for
// the trees of ExpectedRoundTrip. The round trip goes through UTF-16 so that no character is lost
// to GBK on the way; texts holding a zero unit are left out, since the reader stops at the first.
void JsonDocumentTarget(std::string_view data) {
  FuzzInput in(data);
  const unsigned flags = in.Byte();
  const std::string_view text = in.Rest();
  int error = 0;
  int position = 0;
  const JsonParseOptions options{.decodeUnicode = (flags & 1) != 0,
                                 .containersOnly = (flags & 2) != 0,
                                 .errorCode = &error,
                                 .position = &position};
  JsonDocument doc;
  const bool ok = (flags & 4) != 0 ? doc.ParseW(Units(text), options) : doc.Parse(text, options);
  const bool pretty = (flags & 8) != 0;

  // Plain texts take the fast road, the rest the lenient reader: both must give the same tree,
  // code and position as the lenient reader alone.
  const std::u16string units =
      (flags & 4) != 0 ? Units(text) : charset::GbkToUtf16(text.substr(0, text.find('\0')));
  if ((flags & 4) == 0 || !units.empty()) {
    JsonNode* alone = NewJsonNode(kJsonObject);
    int alone_position = 0;
    const int alone_error =
        ParseJsonInto(units, alone, options.decodeUnicode, options.containersOnly, &alone_position);
    std::u16string alone_text, doc_text;
    WriteJson(*alone, pretty, true, 0, &alone_text);
    WriteJson(*doc.Root(), pretty, true, 0, &doc_text);
    ReleaseJsonNode(alone);
    XL_FUZZ_REQUIRE(alone_error == error, std::to_string(alone_error), std::to_string(error));
    if (error != 0) {
      XL_FUZZ_REQUIRE(alone_position == position, std::to_string(alone_position),
                      std::to_string(position));
    }
    XL_FUZZ_REQUIRE(alone_text == doc_text, AsBytes(alone_text), AsBytes(doc_text));
  }
  (void)doc.ToText({}, pretty, false);
  const std::u16string first = doc.ToTextW({}, pretty, true);
  if (!ok || first.find(u'\0') != std::u16string::npos) return;

  const RoundTrip expected = ExpectedRoundTrip(doc.Root());
  auto read_and_write = [pretty, expected](const std::u16string& text) {
    JsonDocument again;
    int again_error = 0;
    const bool again_ok = again.ParseW(text, {.errorCode = &again_error});
    // A shrinking literal may lose its last digits and then read as no number at all.
    if (expected != RoundTrip::kShrinks) {
      XL_FUZZ_REQUIRE(again_ok, AsBytes(text), std::to_string(again_error));
    }
    return again.ToTextW({}, pretty, true);
  };
  const std::u16string second = read_and_write(first);
  switch (expected) {
    case RoundTrip::kSame:
      XL_FUZZ_REQUIRE(first == second, AsBytes(first), AsBytes(second));
      break;
    case RoundTrip::kSettlesAfterOne: {
      const std::u16string third = read_and_write(second);
      XL_FUZZ_REQUIRE(second == third, AsBytes(second), AsBytes(third));
      break;
    }
    case RoundTrip::kShrinks:
      break;
  }

  // Copies, merges and sorts walk the tree too.
  JsonDocument copy = doc.CopyOf();
  (void)copy.MergeTextW({}, first, false, true);
  (void)copy.SortByName();
  std::vector<JsonDocument> children;
  copy.Children({}, &children);
  for (const JsonDocument& child : children) (void)child.GetText();
}

// Parts: JSON text, a path, a name, a second JSON text. Reads and writes at the path.
void JsonPathsTarget(std::string_view data) {
  FuzzInput in(data);
  const unsigned flags = in.Byte();
  const std::string_view text = in.Next();
  const std::string_view path = in.Next();
  const std::string_view name = in.Next();
  const std::string_view other_text = in.Next();
  JsonDocument doc;
  (void)doc.Parse(text, {.decodeUnicode = (flags & 1) != 0});
  (void)doc.TypeOf(path);
  (void)doc.GetText(path);
  (void)doc.GetLiteral(path);
  (void)doc.GetInt(path);
  (void)doc.GetInt64(path);
  (void)doc.GetReal(path);
  (void)doc.GetBool(path);
  (void)doc.Count(path);
  (void)doc.Exists(path);
  (void)doc.Name(path);
  (void)doc.Member(path, name).ToText();
  (void)doc.Child(path, static_cast<int>(flags >> 4) - 2).ToText();
  (void)doc.Parent(path).TypeOf();
  std::vector<Text> names;
  (void)doc.MemberNames(path, &names);

  // Write resolution fills an array with nulls up to the index a path names, so "[99999999]"
  // takes memory in proportion: writes are left to paths with small indices.
  size_t digits = 0;
  for (const char ch : path) {
    digits = ch >= '0' && ch <= '9' ? digits + 1 : 0;
    if (digits > 4) return;
  }
  JsonDocument other;
  (void)other.Parse(other_text);
  const int index = static_cast<int>(flags >> 2) - 8;
  switch (flags & 7) {
    case 0:
      (void)doc.SetText(path, name);
      break;
    case 1:
      (void)doc.Append(path, other);
      break;
    case 2:
      (void)doc.SetAt(path, index, other);
      break;
    case 3:
      (void)doc.InsertMember(path, index, name, other);
      break;
    case 4:
      (void)doc.RemoveMember(path, name);
      (void)doc.RemoveAt(path, index);
      break;
    case 5:
      (void)doc.MergeText(path, other_text, (flags & 8) != 0, (flags & 16) != 0);
      break;
    case 6:
      (void)doc.AddMembers(path, other);
      (void)doc.AddElements(path, other);
      break;
    case 7: {
      JsonDocument node = doc.Node(path);
      (void)node.MakeArray();
      (void)node.Insert({}, index, other);
      node.Detach();
      (void)node.ToText();
      break;
    }
  }
  (void)doc.ToText({}, (flags & 32) != 0);
}

// Flags byte: 1 direct. What loads is written out, read again and written again: both texts must
// be equal (the written numbers are the shortest that read back the same double). In UTF-16
// through the value tree always; in GBK through Load and ToJson unless the GBK text holds control
// bytes: the code page's best-fit mappings turn U+FFE9-U+FFEC and U+FFEE into ESC, CAN, SUB, EM
// and TAB, which then stand raw inside a string.
void ScriptJsonTarget(std::string_view data) {
  FuzzInput in(data);
  const unsigned flags = in.Byte();
  const std::string_view text = in.Rest();
  ScriptJson json;
  ScriptError error;
  const bool ok = json.Load(text, (flags & 1) != 0, &error);
  const Text first = json.ToJson();
  (void)json.GetText({}, false);

  // GBK read directly gives the tree of the converted text (and, for ASCII, the same error);
  // GBK written directly is the converted JSON text.
  {
    const Text cut = TextOf(text);
    scriptjson::Value direct;
    scriptjson::Value converted;
    scriptjson::ReadError direct_error;
    scriptjson::ReadError converted_error;
    const bool direct_ok = scriptjson::ReadGbkJson(cut, &direct, &direct_error);
    const bool converted_ok =
        scriptjson::ReadJson(charset::GbkToUtf16(cut), &converted, &converted_error);
    XL_FUZZ_REQUIRE(direct_ok == converted_ok, cut, std::string_view());
    std::u16string direct_units;
    std::u16string converted_units;
    scriptjson::WriteJson(direct, &direct_units);
    scriptjson::WriteJson(converted, &converted_units);
    XL_FUZZ_REQUIRE(direct_units == converted_units, AsBytes(direct_units),
                    AsBytes(converted_units));
    if (!direct_ok && std::all_of(cut.begin(), cut.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      XL_FUZZ_REQUIRE(direct_error.offset == converted_error.offset &&
                          std::strcmp(direct_error.message, converted_error.message) == 0,
                      cut, std::string_view());
    }
    // Read into an arena: the same tree and the same error as read onto the heap.
    JsonArena* arena = JsonArena::Create(cut.size());
    {
      scriptjson::Value in_arena;
      scriptjson::ReadError arena_error;
      const bool arena_ok = scriptjson::ReadGbkJson(cut, &in_arena, &arena_error, arena);
      std::u16string arena_units;
      scriptjson::WriteJson(in_arena, &arena_units);
      XL_FUZZ_REQUIRE(arena_ok == direct_ok && arena_units == direct_units, AsBytes(arena_units),
                      AsBytes(direct_units));
      if (!arena_ok) {
        XL_FUZZ_REQUIRE(arena_error.offset == direct_error.offset &&
                            std::strcmp(arena_error.message, direct_error.message) == 0,
                        cut, std::string_view());
      }
    }
    arena->Release();
    std::u16string all;
    scriptjson::WriteJson(*json.Engine(), &all);
    XL_FUZZ_REQUIRE(first == charset::Utf16ToGbk(all), first, charset::Utf16ToGbk(all));
  }
  if (!ok) return;

  std::u16string units;
  scriptjson::WriteJson(*json.Engine(), &units);
  scriptjson::Value value;
  const bool read_ok = scriptjson::ReadJson(units, &value);
  XL_FUZZ_REQUIRE(read_ok, AsBytes(units), std::string_view());
  std::u16string units_again;
  scriptjson::WriteJson(value, &units_again);
  XL_FUZZ_REQUIRE(units == units_again, AsBytes(units), AsBytes(units_again));

  if (std::any_of(first.begin(), first.end(), [](char c) { return c >= 0 && c < 0x20; })) return;
  // Infinities are written as null, which then loads as no success: only the texts compare.
  ScriptJson again;
  (void)again.Load(first, true);
  const Text second = again.ToJson();
  XL_FUZZ_REQUIRE(first == second, first, second);
}

// Parts: JSON text, a path, a value text. Reads and changes at the path.
void ScriptJsonPathsTarget(std::string_view data) {
  FuzzInput in(data);
  const unsigned flags = in.Byte();
  const std::string_view text = in.Next();
  const std::string_view path = in.Next();
  const std::string_view value = in.Next();
  ScriptJson json;
  (void)json.Load(text, (flags & 1) != 0);
  (void)json.GetText(path, false);
  (void)json.GetText(path, true);
  (void)json.TypeOf(path);
  (void)json.Has(path);
  (void)json.ResolvePath(path);
  (void)json.Count(path);
  (void)json.GetNumber(path);
  (void)json.ToJsonAt(path);
  (void)json.Sub(path).ToJson();
  const int index = static_cast<int>(flags >> 4) - 2;
  (void)json.SubAt(index, path).ToJson();
  (void)json.GetTextAt(index, path, (flags & 2) != 0);
  std::vector<Text> texts;
  (void)json.MemberNames(&texts, path);
  (void)json.Values(&texts, path, (flags & 2) != 0);

  const bool as_json = (flags & 8) != 0;
  switch ((flags >> 1) & 3) {
    case 0:
      (void)json.SetValue(path, value, as_json);
      break;
    case 1:
      (void)json.Assign(path, value);
      (void)json.Delete(path);
      break;
    case 2:
      (void)json.Push(value, path, as_json, (flags & 4) != 0);
      (void)json.RemoveAt(index, path);
      break;
    case 3:
      (void)json.SetAt(index, path, value, as_json);
      (void)json.SetNumber(path, static_cast<double>(index) / 3);
      break;
  }
  (void)json.ToJson();
  (void)json.GetText({}, false);
}

// The road of a forum answer: base64, percent decoding, ScriptJson, and the reads the push cycle
// makes. Flags byte: 1 the rest is base64-encoded first, so that the decoders after base64 see
// arbitrary bytes.
void ForumChainTarget(std::string_view data) {
  FuzzInput in(data);
  const unsigned flags = in.Byte();
  const std::string_view rest = in.Rest();
  const Text answer = (flags & 1) != 0 ? Base64Encode(rest) : Text(rest);
  ScriptJson shared;
  if (!shared.Load(ForumDecode(answer))) shared.Clear();
  for (int k = 0; k < 5; ++k) (void)shared.Sub("info[" + std::to_string(k) + "].id").ToJson();
  (void)shared.GetText("info['chun_text']");
  (void)shared.GetText("['access_token']");
}

// Objects far wider than an input: byte 0 and 1 give the member count (up to 131,071), byte 2
// folds the numbers (above 0: the number mod that byte, so names repeat; 1 makes them all equal),
// the rest is a name pattern (at most 48 characters, mapped to letters, digits, "_" and "-") where
// a run of "#" becomes the member's number padded to the run's width (the number goes at the end
// when there is no "#"). Property: parsing with both readers and reading every member back takes
// work linear in the member count, whatever the names.
void WideObjectTarget(std::string_view data) {
  FuzzInput in(data);
  const size_t members = 1 + (in.Byte() << 9 | in.Byte() << 1);
  const unsigned fold = in.Byte();
  std::string pattern(in.Rest().substr(0, 48));
  static constexpr char kNameChars[] = "abcdefghijklmnopqrstuvwxyz0123456789_-";
  for (char& c : pattern) {
    if (c != '#') c = kNameChars[static_cast<unsigned char>(c) % (sizeof kNameChars - 1)];
  }
  const size_t hash_at = pattern.find('#');
  const size_t width =
      hash_at == std::string::npos
          ? 0
          : std::min(pattern.find_first_not_of('#', hash_at), pattern.size()) - hash_at;
  std::vector<std::string> names;
  names.reserve(members);
  std::string text = "{";
  for (size_t i = 0; i < members; ++i) {
    std::string number = std::to_string(fold ? i % fold : i);
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    std::string name = pattern;
    if (hash_at == std::string::npos) {
      name += number;
    } else {
      name.replace(hash_at, width, number);
    }
    if (i) text += ',';
    text += '"' + name + "\":" + std::to_string(i);
    names.push_back(std::move(name));
  }
  text += '}';
  const uint64_t bound = 16 * members + 4096;
  auto check = [&](const char* step, uint64_t before) {
    const uint64_t work = MemberNameWorkSoFar().total() - before;
    if (work > bound) {
      PropertyFailed(step, std::to_string(work) + " units of work",
                     std::to_string(members) + " members named like " + names.back());
    }
  };
  uint64_t before = MemberNameWorkSoFar().total();
  JsonDocument doc;
  if (!doc.Parse(text)) PropertyFailed("a wide object did not parse", text.substr(0, 200), "");
  check("JsonDocument parse", before);
  before = MemberNameWorkSoFar().total();
  for (const std::string& name : names) {
    if (doc.Member({}, name).Root() == nullptr) PropertyFailed("a member went missing", name, "");
  }
  check("JsonDocument member reads", before);
  before = MemberNameWorkSoFar().total();
  ScriptJson script;
  script.Load(text);
  check("ScriptJson load", before);
  before = MemberNameWorkSoFar().total();
  const scriptjson::Object& object = script.Engine()->object();
  for (const std::string& name : names) {
    if (object.Find(std::u16string(name.begin(), name.end())) == nullptr) {
      PropertyFailed("a ScriptJson member went missing", name, "");
    }
  }
  check("ScriptJson member reads", before);
}

}  // namespace xlpush::fuzz
