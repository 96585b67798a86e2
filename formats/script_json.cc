#include "formats/script_json.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "formats/json_node.h"
#include "formats/script_json_read.h"
#include "formats/script_json_write.h"
#include "platform/charset.h"

namespace xlpush {

using scriptjson::Array;
using scriptjson::Kind;
using scriptjson::Object;
using scriptjson::Value;

namespace {

constexpr char16_t kBackslashPlaceholder = 0x2400;
// Setting an element far past the end of an array would allocate the holes in between; the
// script world's arrays are sparse there, ours are not, so such an index sets nothing.
constexpr size_t kMaxArrayGrowth = size_t{1} << 24;
// Counted in UTF-16 units, before the conversion to GBK, so the quoted line can take more bytes
// than this.
constexpr size_t kMaxErrorLine = 200;

std::u16string Units(std::string_view text) { return charset::GbkToUtf16(TextOf(text)); }

Text GbkOf(std::u16string_view units) { return charset::Utf16ToGbk(units); }

// ---- paths ----

struct Accessor {
  std::u16string name;  // member name; for [digits] the digits as written
  bool digits = false;  // written as [digits]
};

using Accessors = std::vector<Accessor>;

// Units from 0x80 up all pass, so Chinese member names need no brackets. Digits pass in first
// place too, which makes a.0 a valid path.
bool IsNameUnit(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c >= 0x80;
}

// -1 marks a unit that is no hex digit; it has to be checked before the value is shifted in.
int Hex(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// False when the path does not fit the accessor syntax.
bool ParsePath(std::u16string_view path, Accessors* out) {
  size_t i = 0;
  const size_t n = path.size();
  // Takes the longest run of name units at i and fails on an empty run, which is what refuses
  // "a..b" and "a.".
  auto read_name = [&]() -> bool {
    const size_t start = i;
    while (i < n && IsNameUnit(path[i])) ++i;
    if (i == start) return false;
    out->push_back({std::u16string(path.substr(start, i - start)), false});
    return true;
  };
  // The first name has no dot before it, so ".a" fails here. An empty path skips this and the loop
  // and is valid with no accessors: it names the root.
  if (n > 0 && path[0] != '[' && !read_name()) return false;
  while (i < n) {
    if (path[i] == '.') {
      ++i;
      if (!read_name()) return false;
    } else if (path[i] == '[') {
      ++i;
      if (i >= n) return false;
      if (path[i] == '\'' || path[i] == '"') {
        const char16_t quote = path[i++];
        std::u16string name;
        for (;;) {
          if (i >= n) return false;
          char16_t c = path[i++];
          // Tested on the raw unit. An escaped quote is consumed in the branch below and so cannot
          // close the name.
          if (c == quote) break;
          if (c == '\\') {
            if (i >= n) return false;
            c = path[i++];
            switch (c) {
              case '"':
              case '\'':
              case '\\':
              case '/':
                break;
              case 'b':
                c = '\b';
                break;
              case 'f':
                c = '\f';
                break;
              case 'n':
                c = '\n';
                break;
              case 'r':
                c = '\r';
                break;
              case 't':
                c = '\t';
                break;
              case 'u': {
                // Checked for all four digits at once, so the loop can advance i without testing
                // the end again.
                if (i + 4 > n) return false;
                unsigned unit = 0;
                for (int k = 0; k < 4; ++k) {
                  const int h = Hex(path[i++]);
                  if (h < 0) return false;
                  unit = unit << 4 | static_cast<unsigned>(h);
                }
                c = static_cast<char16_t>(unit);
                break;
              }
              default:
                return false;
            }
          }
          name.push_back(c);
        }
        out->push_back({std::move(name), false});
      } else {
        const size_t start = i;
        while (i < n && path[i] >= '0' && path[i] <= '9') ++i;
        if (i == start) return false;
        // The digits are kept as written because the node they meet decides their meaning: [007]
        // is element 7 of an array but the member "007" of an object.
        out->push_back({std::u16string(path.substr(start, i - start)), true});
      }
      // Common to both bracket forms: i stands behind the closing quote or the last digit.
      if (i >= n || path[i] != ']') return false;
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

// The array index an accessor names: any [digits]; a quoted name only in canonical form ("0",
// "12", not "012"). Indices from 2^32 - 1 on are no array indices.
bool ArrayIndexOf(const Accessor& a, size_t* index) {
  const std::u16string& s = a.name;
  // The largest index, 4294967294, has ten digits, so a longer text can be an index only through
  // leading zeros, and those are allowed only for [digits].
  if (s.empty() || s.size() > 10) {
    if (!a.digits || s.empty()) return false;
    // Leading zeros of [digits] do not count.
    const size_t first = s.find_first_not_of(u'0');
    if (first == std::u16string::npos) {
      *index = 0;
      return true;
    }
    // 000000000012 has twelve characters but two that count, so it goes on and gives 12.
    if (s.size() - first > 10) return false;
  }
  if (!a.digits && s.size() > 1 && s[0] == '0') return false;
  uint64_t value = 0;
  for (char16_t c : s) {
    // Names such as "length" or "-1" end here.
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Lets 4294967295 itself through; the test after the loop refuses that one.
    if (value > 0xFFFFFFFFull) return false;
  }
  if (value >= 0xFFFFFFFFull) return false;
  *index = static_cast<size_t>(value);
  return true;
}

// The child an accessor names, or nullptr (no value). Scalars have no children.
Value* Child(Value* v, const Accessor& a) {
  // An array answers to indices alone, so a name such as length finds no value here.
  if (v->kind() == Kind::kArray) {
    size_t index;
    if (!ArrayIndexOf(a, &index) || index >= v->array().size()) return nullptr;
    return &v->array()[index];
  }
  if (v->kind() == Kind::kObject) return v->object().Find(a.name);
  return nullptr;
}

// Tells two kinds of nothing apart. In {"a":1} the path b is followable without a value, since
// only the last step is missing, while b.c is not followable, since it asks a missing value for a
// child. TypeOf returns 0 for the first and 255 for the second.
struct Found {
  bool followable = false;
  Value* value = nullptr;  // nullptr: no value
};

Found Walk(Value* root, std::span<const Accessor> path) {
  Value* current = root;
  for (const Accessor& a : path) {
    // Tested before each step and not after the last one, so a path may end at null or at a
    // missing value. An empty path gives the root.
    if (current == nullptr || current->is_nullish()) return {};
    current = Child(current, a);
  }
  return {true, current};
}

// The place a change at the path writes to, creating a missing member or extending an array with
// holes when create is on; nullptr when the change cannot be made.
Value* Slot(Value* root, std::span<const Accessor> path, bool create) {
  if (path.empty()) return root;
  const Found parent = Walk(root, path.first(path.size() - 1));
  if (!parent.followable || parent.value == nullptr || parent.value->is_nullish()) return nullptr;
  Value* p = parent.value;
  const Accessor& last = path.back();
  if (p->kind() == Kind::kArray) {
    size_t index;
    if (!ArrayIndexOf(last, &index)) return nullptr;
    Array& a = p->array();
    if (index >= a.size()) {
      if (!create || index - a.size() >= kMaxArrayGrowth) return nullptr;
      a.Resize(index + 1);
    }
    return &a[index];
  }
  if (p->kind() == Kind::kObject) {
    if (Value* existing = p->object().Find(last.name)) return existing;
    if (!create) return nullptr;
    return p->object().Set(std::u16string_view(last.name), Value());
  }
  return nullptr;
}

// A parsed path, or nothing when its syntax is wrong.
struct ParsedPath {
  // Must be checked before accessors is used: a path that fails halfway leaves the segments read
  // so far in the list.
  bool valid;
  Accessors accessors;
};

ParsedPath Parse(std::string_view path) {
  ParsedPath p;
  p.valid = ParsePath(Units(path), &p.accessors);
  return p;
}

Accessor IndexAccessor(int index) {
  std::string digits = std::to_string(index);
  // A negative index is marked as a name, not digits: "-1" is then refused by an array but is an
  // ordinary member name for an object.
  return {std::u16string(digits.begin(), digits.end()), index >= 0};
}

ParsedPath ParseWithIndex(std::string_view path, int index) {
  ParsedPath p = Parse(path);
  // Added even when the path is invalid, which does no harm as valid stays false. With an empty
  // path the index applies to the root.
  p.accessors.push_back(IndexAccessor(index));
  return p;
}

// ---- reading ----

void FillError(std::u16string_view text, const scriptjson::ReadError& e, const char* context,
               ScriptError* error) {
  size_t line_start = 0;
  int line = 1;
  const size_t offset = std::min(e.offset, text.size());
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      line_start = i + 1;
    }
  }
  size_t line_end = line_start;
  while (line_end < text.size() && text[line_end] != '\n' && text[line_end] != '\r') ++line_end;
  const int column = static_cast<int>(offset - line_start) + 1;
  *error = ScriptError();
  error->Number = 1002;
  error->Source = "JSON.parse";
  error->Description = std::string(context) + e.message + " at line " + std::to_string(line) +
                       ", column " + std::to_string(column);
  // The quoted line is cut from its start, so in a long line the column can lie beyond the quoted
  // part.
  error->Text_ = GbkOf(text.substr(line_start, std::min(line_end - line_start, kMaxErrorLine)));
  error->Line = line;
  error->Column = column;
}

// The string step of Load: with direct off a string value is read once more. Storage of what is
// read comes from the arena, or the heap when it is null (so for every function below).
Value RereadString(Value value, bool direct, ScriptError* error, JsonArena* arena) {
  if (direct || value.kind() != Kind::kString) return value;
  const std::u16string_view content = value.string();
  if (scriptjson::IsBlank(content)) return Value();
  Value inner;
  scriptjson::ReadError e;
  if (!scriptjson::ReadJson(content, &inner, &e, arena)) {
    if (error) FillError(content, e, "String content is no JSON: ", error);
    return Value::Null();
  }
  return inner;
}

// Reads the text as Load does.
Value LoadValue(std::u16string_view text, bool direct, ScriptError* error, JsonArena* arena) {
  if (!direct && scriptjson::IsBlank(text)) return Value();
  Value value;
  scriptjson::ReadError e;
  if (!scriptjson::ReadJson(text, &value, &e, arena)) {
    if (error) FillError(text, e, "", error);
    return Value::Null();
  }
  return RereadString(std::move(value), direct, error, arena);
}

// The same for GBK text (up to its first zero byte), read without converting it first. A text
// that fails to read and holds bytes from 0x80 up is read again converted, so that the error
// counts UTF-16 units.
Value LoadGbk(std::string_view text, bool direct, ScriptError* error, JsonArena* arena) {
  Value value;
  scriptjson::ReadError e;
  // No JSON text holds a zero byte (not even as the trail byte of a character), so a text that
  // reads whole has none: the search for one and the cut are only needed after a failure.
  if (text.find_first_not_of(" \t\r\n") != std::string_view::npos &&
      scriptjson::ReadGbkJson(text, &value, &e, arena)) {
    return RereadString(std::move(value), direct, error, arena);
  }
  text = text.substr(0, text.find('\0'));
  if (!direct && text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Value();
  if (!scriptjson::ReadGbkJson(text, &value, &e, arena)) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return LoadValue(charset::GbkToUtf16(text), direct, error, arena);
    if (error) FillError(std::u16string(text.begin(), text.end()), e, "", error);
    return Value::Null();
  }
  return RereadString(std::move(value), direct, error, arena);
}

// Reads a value given to Push or SetAt: JSON as it is with asJson, else the text as a string.
bool ValueArgument(std::string_view text, bool asJson, Value* out) {
  // Has neither the blank step nor the string step of LoadGbk: with asJson a JSON string stays a
  // string. On false the callers return before they touch the tree.
  std::u16string units = Units(text);
  if (!asJson) {
    *out = Value::String(units);
    return true;
  }
  return scriptjson::ReadJson(units, out);
}

// ---- merging ----

bool TakesNewValue(const Value* target) { return target == nullptr || !target->is_container(); }

void Merge(Value* target, Value source) {
  struct Job {
    Value* target;  // an object or array; no job before it changes the list holding it
    Value source;
  };
  std::vector<Job> jobs;
  jobs.push_back({target, std::move(source)});
  while (!jobs.empty()) {
    Job job = std::move(jobs.back());
    jobs.pop_back();
    Value& t = *job.target;
    Value& s = job.source;
    if (t.kind() == Kind::kArray) {
      if (s.kind() == Kind::kArray) {
        Array& from = s.array();
        Array& to = t.array();
        to.Reserve(to.size() + from.size());
        for (Value& v : from) to.PushBack(std::move(v));
      }
      continue;
    }
    Object& to = t.object();
    // Jobs for this object's members point into its member list, so they are queued only once
    // every new member is in.
    std::vector<std::pair<std::u16string, Value>> nested;
    if (s.kind() == Kind::kObject) {
      for (scriptjson::Member& m : s.object().members()) {
        Value* existing = to.Find(m.name.view());
        if (TakesNewValue(existing)) {
          to.Set(m.name.view(), std::move(m.value));
        } else {
          nested.emplace_back(std::u16string(m.name.view()), std::move(m.value));
        }
      }
    } else if (s.kind() == Kind::kArray) {
      Array& from = s.array();
      for (size_t i = 0; i < from.size(); ++i) {
        if (from[i].kind() == Kind::kUndefined) continue;
        const std::string digits = std::to_string(i);
        const std::u16string name(digits.begin(), digits.end());
        Value* existing = to.Find(name);
        if (TakesNewValue(existing)) {
          to.Set(std::u16string_view(name), std::move(from[i]));
        } else {
          nested.emplace_back(name, std::move(from[i]));
        }
      }
    }
    for (auto& [name, v] : nested) jobs.push_back({to.Find(name), std::move(v)});
  }
}

}  // namespace

// ---- ScriptJson ----

ScriptJson::State::~State() { Reset(); }

void ScriptJson::State::Reset() {
  if (owns_heap) {
    root = Value();
  } else {
    root.Abandon();
  }
  if (arena != nullptr) arena->Release();
  arena = nullptr;
  owns_heap = false;
}

void ScriptJson::State::LoadUnits(std::u16string_view units) {
  Reset();
  arena = JsonArena::Create(2 * units.size() * sizeof(char16_t));
  root = LoadValue(units, false, nullptr, arena);
}

ScriptJson::ScriptJson() : state_(std::make_shared<State>()) { Init(); }

ScriptJson::~ScriptJson() = default;

void ScriptJson::Init() {
  state_->Reset();
  state_->root = Value::NewObject();
  state_->owns_heap = true;
}

bool ScriptJson::Load(std::string_view text, bool direct, ScriptError* error) {
  State& s = *state_;
  s.Reset();
  // Strings take two bytes a character and every value a slot of its container's list: about
  // twice the text.
  s.arena = JsonArena::Create(2 * text.size());
  s.root = LoadGbk(text, direct, error, s.arena);
  return !s.root.is_nullish();
}

void ScriptJson::Clear() { Init(); }

Text ScriptJson::ToJson() const { return ToJsonAt({}); }

bool ScriptJson::SetValue(std::string_view path, std::string_view value, bool asJson) {
  const ParsedPath p = Parse(path);
  if (!p.valid) return false;
  state_->owns_heap = true;
  Value v;
  if (asJson) {
    v = TextOf(value).empty() ? LoadGbk("{}", false, nullptr, nullptr)
                              : LoadGbk(value, false, nullptr, nullptr);
    const Found f = Walk(&state_->root, p.accessors);
    if (f.value != nullptr && f.value->kind() == Kind::kObject) {
      Merge(f.value, std::move(v));
      return true;
    }
  } else {
    std::u16string units = Units(value);
    std::replace(units.begin(), units.end(), u'\\', kBackslashPlaceholder);
    v = Value::String(units);
  }
  Value* slot = Slot(&state_->root, p.accessors, true);
  if (slot == nullptr) return false;
  *slot = std::move(v);
  return true;
}

bool ScriptJson::Assign(std::string_view path, std::string_view value) {
  const ParsedPath p = Parse(path);
  if (!p.valid) return false;
  state_->owns_heap = true;
  Value v = LoadGbk(value, false, nullptr, nullptr);
  Value* slot = Slot(&state_->root, p.accessors, true);
  if (slot == nullptr) return false;
  *slot = std::move(v);
  return true;
}

bool ScriptJson::ResolvePath(std::string_view path) const { return Has(path); }

bool ScriptJson::Has(std::string_view path) const {
  const ParsedPath p = Parse(path);
  if (!p.valid) return false;
  const Found f = Walk(&state_->root, p.accessors);
  // A member that exists but holds null counts as absent; TypeOf does not tell these two apart
  // either.
  return f.value != nullptr && !f.value->is_nullish();
}

int ScriptJson::TypeOf(std::string_view path) const {
  const ParsedPath p = Parse(path);
  if (!p.valid) return 255;
  const Found f = Walk(&state_->root, p.accessors);
  // For {"a":null} the path a gives 0 and a.b gives 255, the same answer as for a malformed path.
  if (!f.followable) return 255;
  if (f.value == nullptr) return 0;
  switch (f.value->kind()) {
    case Kind::kUndefined:
    case Kind::kNull:
      return 0;
    case Kind::kBoolean:
      return 1;
    case Kind::kNumber:
      return 2;
    case Kind::kObject:
      return 4;
    case Kind::kArray:
      return 5;
    case Kind::kString:
      return 6;
  }
  return 0;
}

namespace {

const Value* ReadAt(Value* root, const ParsedPath& p) {
  if (!p.valid) return nullptr;
  const Found f = Walk(root, p.accessors);
  // Missing and undefined both become a null pointer, while a JSON null is still returned as a
  // value.
  if (f.value == nullptr || f.value->kind() == Kind::kUndefined) return nullptr;
  return f.value;
}

Text TextAt(const Value* v, bool asJson) {
  if (v == nullptr) return Text();
  if (asJson) {
    return scriptjson::WriteJsonGbk(*v);
  }
  std::u16string out;
  scriptjson::AppendTextForm(*v, &out);
  return GbkOf(out);
}

std::u16string JsonUnitsAt(const Value* v) {
  std::u16string out;
  // A null pointer gives empty text, which LoadValue takes as blank, so a path without a value
  // gives Sub an empty root and no error.
  if (v != nullptr) scriptjson::WriteJson(*v, &out);
  return out;
}

}  // namespace

Text ScriptJson::GetText(std::string_view path, bool asJson) const {
  return TextAt(ReadAt(&state_->root, Parse(path)), asJson);
}

int ScriptJson::MemberNames(std::vector<Text>* names, std::string_view path) const {
  // Cleared before the path is looked up, so a path that names no object leaves no earlier entries
  // behind.
  if (names) names->clear();
  const Value* v = ReadAt(&state_->root, Parse(path));
  if (v == nullptr || v->kind() != Kind::kObject) return 0;
  const auto& members = v->object().members();
  if (names) {
    names->reserve(members.size());
    for (const scriptjson::Member& m : members) names->push_back(GbkOf(m.name.view()));
  }
  return static_cast<int>(members.size());
}

int ScriptJson::Count(std::string_view path) const {
  const Value* v = ReadAt(&state_->root, Parse(path));
  if (v == nullptr || v->kind() != Kind::kArray) return 0;
  // Capped at the largest int before the cast, which could otherwise turn a huge size negative.
  return static_cast<int>(std::min<size_t>(v->array().size(), 0x7FFFFFFF));
}

ScriptJson ScriptJson::Sub(std::string_view path) const {
  ScriptJson sub;
  sub.state_->LoadUnits(JsonUnitsAt(ReadAt(&state_->root, Parse(path))));
  return sub;
}

bool ScriptJson::Push(std::string_view value, std::string_view path, bool asJson, bool atFront) {
  const ParsedPath p = Parse(path);
  if (!p.valid) return false;
  state_->owns_heap = true;
  Value v;
  if (!ValueArgument(value, asJson, &v)) return false;
  Value* slot = Slot(&state_->root, p.accessors, true);
  if (slot == nullptr) return false;
  if (slot->kind() != Kind::kArray) *slot = Value::NewArray();
  Array& a = slot->array();
  if (atFront) {
    a.Insert(0, std::move(v));
  } else {
    a.PushBack(std::move(v));
  }
  return true;
}

ScriptJson ScriptJson::SubAt(int index, std::string_view path) const {
  ScriptJson sub;
  sub.state_->LoadUnits(JsonUnitsAt(ReadAt(&state_->root, ParseWithIndex(path, index))));
  return sub;
}

Text ScriptJson::GetTextAt(int index, std::string_view path, bool asJson) const {
  return TextAt(ReadAt(&state_->root, ParseWithIndex(path, index)), asJson);
}

bool ScriptJson::SetAt(int index, std::string_view path, std::string_view value, bool asJson) {
  const ParsedPath p = ParseWithIndex(path, index);
  if (!p.valid) return false;
  state_->owns_heap = true;
  Value v;
  if (!ValueArgument(value, asJson, &v)) return false;
  Value* slot = Slot(&state_->root, p.accessors, true);
  if (slot == nullptr) return false;
  *slot = std::move(v);
  return true;
}

bool ScriptJson::RemoveAt(int index, std::string_view path) {
  const ParsedPath p = Parse(path);
  if (!p.valid || index < 0) return false;
  const Found f = Walk(&state_->root, p.accessors);
  if (f.value == nullptr || f.value->kind() != Kind::kArray) return false;
  Array& a = f.value->array();
  if (static_cast<size_t>(index) >= a.size()) return false;
  state_->owns_heap = true;
  a.Erase(static_cast<size_t>(index));
  return true;
}

bool ScriptJson::Delete(std::string_view path) {
  const ParsedPath p = Parse(path);
  if (!p.valid || p.accessors.empty()) return false;
  state_->owns_heap = true;
  const std::span<const Accessor> all(p.accessors);
  const Found parent = Walk(&state_->root, all.first(all.size() - 1));
  if (parent.value == nullptr || parent.value->is_nullish()) return false;
  const Accessor& last = p.accessors.back();
  if (parent.value->kind() == Kind::kArray) {
    size_t index;
    Array& a = parent.value->array();
    if (!ArrayIndexOf(last, &index) || index >= a.size()) return false;
    a[index] = Value();
    return true;
  }
  if (parent.value->kind() == Kind::kObject) return parent.value->object().Remove(last.name);
  return false;
}

bool ScriptJson::SetNumber(std::string_view path, double value) {
  const ParsedPath p = Parse(path);
  if (!p.valid) return false;
  state_->owns_heap = true;
  Value* slot = Slot(&state_->root, p.accessors, true);
  if (slot == nullptr) return false;
  *slot = Value::Number(value);
  return true;
}

double ScriptJson::GetNumber(std::string_view path) const {
  const Value* v = ReadAt(&state_->root, Parse(path));
  // Strings are not converted, so "5" gives 0 just like a missing value.
  return v != nullptr && v->kind() == Kind::kNumber ? v->number() : 0;
}

Text ScriptJson::ToJsonAt(std::string_view path) const {
  return TextAt(ReadAt(&state_->root, Parse(path)), true);
}

scriptjson::Value* ScriptJson::Engine() const {
  state_->owns_heap = true;  // the caller may change the tree in any way
  return &state_->root;
}

// Walks the container depth first in order, joins the text forms of its strings, numbers and
// booleans with kSeparator and splits the result there again. {"a":1,"b":[2,3]} gives 1, 2, 3 with
// recurse and just 1 without. The count is the number of pieces, so a string that contains the
// separator counts more than once.
int ScriptJson::Values(std::vector<Text>* values, std::string_view path, bool recurse) const {
  static constexpr std::u16string_view kSeparator = u"[2020年7月20日20时0分0秒]";
  if (values) values->clear();
  const Value* start = ReadAt(&state_->root, Parse(path));
  if (start == nullptr || !start->is_container()) return 0;
  std::u16string joined;
  bool first = true;
  struct Frame {
    const Value* container;
    size_t next;
  };
  std::vector<Frame> stack{{start, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    const Value* v = nullptr;
    if (top.container->kind() == Kind::kArray) {
      const Array& a = top.container->array();
      if (top.next < a.size()) v = &a[top.next++];
    } else {
      const auto& members = top.container->object().members();
      if (top.next < members.size()) v = &members[top.next++].value;
    }
    if (v == nullptr) {
      stack.pop_back();
      continue;
    }
    switch (v->kind()) {
      case Kind::kString:
      case Kind::kNumber:
      case Kind::kBoolean:
        // Decided by a flag and not by joined being empty, because the first value may be an empty
        // string.
        if (!first) joined.append(kSeparator);
        first = false;
        scriptjson::AppendTextForm(*v, &joined);
        break;
      case Kind::kArray:
      case Kind::kObject:
        // May move the frames, so top must not be used after this. Its next was already advanced,
        // and the walk resumes behind this child later.
        if (recurse) stack.push_back({v, 0});
        break;
      default:
        break;
    }
  }
  // True for no values at all and also for a single empty string, so both give 0; two empty
  // strings leave a separator in joined and give 2.
  if (joined.empty()) return 0;
  int count = 0;
  size_t from = 0;
  for (;;) {
    const size_t at = joined.find(kSeparator, from);
    // For the last piece at is npos, which substr takes as the rest of the text.
    const std::u16string_view piece =
        std::u16string_view(joined).substr(from, at == std::u16string::npos ? at : at - from);
    if (values) values->push_back(GbkOf(piece));
    ++count;
    if (at == std::u16string::npos) break;
    from = at + kSeparator.size();
  }
  return count;
}

}  // namespace xlpush
