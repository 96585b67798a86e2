/*
 * Gives path-based access to a tree of JSON nodes through a handle that holds one counted
 * reference to its root. Paths are resolved by Read for looking and sorting and by Write for most
 * changes, and the node functions do the rest. Methods ending in W take UTF-16; their GBK twins
 * convert the arguments, and usually call the W method. Handles made by copying, or got from Node,
 * Child, Member or Parent, share nodes, so a change through one shows in the others, while
 * documents passed in to be stored are copied. Parsing tries a fast reader before a lenient one.
 */
#include "formats/json_document.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "formats/json_fast_parser.h"
#include "formats/json_gbk.h"
#include "formats/json_merge.h"
#include "formats/json_number.h"
#include "formats/json_parser.h"
#include "formats/json_path.h"
#include "formats/json_writer.h"
#include "platform/charset.h"

namespace xlpush {
namespace {

// Text ends at its first zero byte as a C string does, even when the view is longer: "ab\0cd" is
// read as "ab".
std::string_view CutAtZero(std::string_view gbk) {
  const size_t zero = gbk.find('\0');
  return zero == std::string_view::npos ? gbk : gbk.substr(0, zero);
}

// GBK in: up to the first zero byte (the converter widens runs of ASCII a word at a time).
std::u16string In(std::string_view gbk) { return charset::GbkToUtf16(CutAtZero(gbk)); }

// A GBK path in (up to its first zero byte), converted on the stack when it is short: reads at a
// path are frequent and cheap, so the conversion should not cost an allocation.
class PathUnits {
 public:
  explicit PathUnits(std::string_view gbk) {
    gbk = CutAtZero(gbk);
    // A GBK byte never needs more than one unit here, so up to 128 bytes fit the inline array; a
    // longer path goes to the heap string.
    if (gbk.size() > kInline) {
      heap_ = charset::GbkToUtf16(gbk);
      view_ = heap_;
      return;
    }
    const charset::GbkTables& t = gbk::Tables();
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const size_t n = gbk.size();
    size_t k = 0, i = 0;
    while (i < n) {
      if (p[i] < 0x80) {
        inline_[k++] = p[i++];
      } else {
        // Writes one unit and returns how many bytes it took. It is given the n - i bytes left, so
        // that a lead byte at the very end is not read past.
        i += gbk::DecodeHigh(t, p + i, n - i, &inline_[k++]);
      }
    }
    view_ = std::u16string_view(inline_, k);
  }
  // Not copyable, because view_ can point into the object's own inline_ array and a copy would
  // still refer to the original. A temporary passed to a W method lives until that call is over,
  // so the callee must not keep the view.
  PathUnits(const PathUnits&) = delete;
  PathUnits& operator=(const PathUnits&) = delete;
  operator std::u16string_view() const { return view_; }

 private:
  static constexpr size_t kInline = 128;
  char16_t inline_[kInline];
  std::u16string heap_;
  std::u16string_view view_;
};

std::u16string_view InW(std::u16string_view units) {
  const size_t zero = units.find(u'\0');
  return zero == std::u16string_view::npos ? units : units.substr(0, zero);
}

Text Out(std::u16string_view units) { return charset::Utf16ToGbk(units); }

// Cuts toward zero and clamps, since casting a double outside the range is undefined: 2.9 gives 2,
// -2.9 gives -2, 1e19 gives INT64_MAX and NaN gives 0.
int64_t TruncateReal(double v) {
  if (std::isnan(v)) return 0;
  // As a double this constant rounds up to 2^63, the first value that does not fit, so >= catches
  // just the values that are too large.
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// Null nodes, JSON null, arrays and objects all give empty text, so callers cannot tell them from
// an empty string by this alone; TypeOf can.
std::u16string TextOfNode(const JsonNode* n) {
  if (n == nullptr) return {};
  switch (n->kind) {
    case kJsonString:
    case kJsonReal:
    case kJsonInteger:
      return std::u16string(n->text().view());
    case kJsonBool:
      return n->integer ? u"true" : u"false";
    default:
      return {};
  }
}

std::u16string LiteralOfNode(const JsonNode* n) {
  if (n == nullptr) return {};
  // Asks a node of any kind for its literal, containers and JSON null included, where TextOfNode
  // would give nothing.
  return std::u16string(n->Literal());
}

// Strings are false whatever they say, "true" included, as are null and containers.
bool BoolOfNode(const JsonNode* n) {
  if (n == nullptr) return false;
  switch (n->kind) {
    case kJsonReal:
      // Reals within 1e-7 of zero count as false: 0.00000005 is false, -0.5 is true.
      return std::fabs(n->real) > 1e-7;
    case kJsonInteger:
    case kJsonBool:
      return n->integer != 0;
    default:
      return false;
  }
}

double RealOfNode(const JsonNode* n) {
  if (n == nullptr) return 0;
  switch (n->kind) {
    case kJsonReal:
      return n->real;
    case kJsonInteger:
    case kJsonBool:
      // Integers beyond 2^53 in magnitude may be rounded here; Int64OfNode returns them exactly.
      return static_cast<double>(n->integer);
    case kJsonString:
      return ReadJsonReal(n->text());
    default:
      return 0;
  }
}

int64_t Int64OfNode(const JsonNode* n) {
  if (n == nullptr) return 0;
  switch (n->kind) {
    case kJsonReal:
      return TruncateReal(n->real);
    case kJsonInteger:
    case kJsonBool:
      return n->integer;
    case kJsonString:
      return ReadJsonInteger(n->text());
    default:
      return 0;
  }
}

// Keeps the low 32 bits instead of clamping: 4294967297 gives 1 and 2147483648 gives -2147483648.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

JsonDocument::JsonDocument() = default;

// Shares the tree instead of copying it; CopyOf gives an independent one.
JsonDocument::JsonDocument(const JsonDocument& other) : root_(other.root_) {
  RetainJsonNode(root_);
}

JsonDocument::JsonDocument(JsonDocument&& other) noexcept : root_(other.root_) {
  other.root_ = nullptr;
}

JsonDocument& JsonDocument::operator=(const JsonDocument& other) {
  if (this != &other) {
    // Two different handles may hold the same node, so the new reference is taken before the old
    // one is dropped.
    RetainJsonNode(other.root_);
    ReleaseJsonNode(root_);
    root_ = other.root_;
  }
  return *this;
}

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
  if (this != &other) {
    ReleaseJsonNode(root_);
    root_ = other.root_;
    other.root_ = nullptr;
  }
  return *this;
}

JsonDocument::~JsonDocument() { ReleaseJsonNode(root_); }

// Adds a reference of its own, so the node outlives the handle it was found through. A null node
// gives an empty document, which relies on RetainJsonNode accepting null, as copying an empty
// document does too.
JsonDocument JsonDocument::Sharing(JsonNode* node) {
  JsonDocument d;
  RetainJsonNode(node);
  d.root_ = node;
  return d;
}

JsonNode* JsonDocument::Read(std::u16string_view path) const {
  return ResolveJsonRead(root_, InW(path));
}

JsonNode* JsonDocument::ReadGbk(std::string_view path) const {
  return ResolveJsonRead(root_, PathUnits(path));  // cut at its first zero already
}

// Resolves a path for a change. The result can be null, and callers test it before they touch the
// node.
JsonNode* JsonDocument::Write(std::u16string_view path) {
  return ResolveJsonWrite(root_, InW(path));
}

namespace {

// Fast, else lenient: the fast road takes a container root without children and plain JSON
// text; everything else, and every error with its position, is the lenient reader's.
bool FastRoad(std::string_view gbk, JsonNode* root, bool decode) {
  return FastParseJsonGbk(gbk, root, decode);
}
bool FastRoad(std::u16string_view units, JsonNode* root, bool decode) {
  return FastParseJsonUnits(units, root, decode);
}
std::u16string LenientUnits(std::string_view gbk) { return charset::GbkToUtf16(gbk); }
std::u16string_view LenientUnits(std::u16string_view units) { return units; }

// Text is the template's own parameter here, a GBK or a UTF-16 view, and not the Text type that
// the GBK getters return.
template <typename Text>
int ParseInto(Text text, JsonNode* root, const JsonParseOptions& options) {
  // The fast reader is tried only on an empty container, so a root that already has children goes
  // straight to the lenient one. containersOnly and position are passed to the lenient reader
  // alone.
  if (root->IsContainer() && root->children().empty() &&
      FastRoad(text, root, options.decodeUnicode)) {
    return 0;
  }
  // For GBK input LenientUnits makes a temporary string, which lives until this call returns.
  return ParseJsonInto(LenientUnits(text), root, options.decodeUnicode, options.containersOnly,
                       options.position);
}

int ParseGbkInto(std::string_view gbk, JsonNode* root, const JsonParseOptions& options) {
  return ParseInto(CutAtZero(gbk), root, options);
}

int ParseUnitsInto(std::u16string_view units, JsonNode* root, const JsonParseOptions& options) {
  // An array of no units at all is no text (one holding only its zero unit is the empty text).
  if (units.empty()) return kJsonNoRoot;
  return ParseInto(InW(units), root, options);
}

bool Reported(int code, const JsonParseOptions& options) {
  // Written on success too, as 0, so a caller may read it without looking at the result first. A
  // null pointer means the code is not wanted.
  if (options.errorCode) *options.errorCode = code;
  return code == 0;
}

}  // namespace

// Swaps in a new empty object. Other handles on the old tree keep it, since only this document's
// reference is released. A node from NewJsonNode comes with one reference that the holder owns,
// hence no retain here.
void JsonDocument::Fresh() {
  JsonNode* fresh = NewJsonNode(kJsonObject);
  ReleaseJsonNode(root_);
  root_ = fresh;
}

bool JsonDocument::Load() {
  Fresh();
  return true;
}

bool JsonDocument::Load(std::string_view gbk, JsonParseOptions options) {
  // The old content is gone before parsing starts, so a failed load does not bring it back. For
  // the same reason the text must not be a view into this document's own nodes.
  Fresh();
  return Reported(ParseGbkInto(gbk, root_, options), options);
}

bool JsonDocument::LoadW(std::u16string_view text, JsonParseOptions options) {
  Fresh();
  return Reported(ParseUnitsInto(text, root_, options), options);
}

void JsonDocument::Reset() {
  ReleaseJsonNode(root_);
  root_ = nullptr;
}

void JsonDocument::SetRoot(JsonNode* node) {
  // Null is ignored and leaves the document as it was; Reset is the way to empty it.
  if (node == nullptr) return;
  // Retained first because node may be the present root or lie beneath it, and releasing the old
  // root first could free it.
  RetainJsonNode(node);
  ReleaseJsonNode(root_);
  root_ = node;
}

JsonDocument JsonDocument::NewObject() {
  JsonDocument d;
  d.root_ = NewJsonNode(kJsonObject);
  return d;
}

JsonDocument JsonDocument::NewArray() {
  JsonDocument d;
  d.root_ = NewJsonNode(kJsonArray);
  return d;
}

JsonDocument JsonDocument::NewNull() {
  JsonDocument d;
  d.root_ = NewJsonNode(kJsonNull);
  return d;
}

JsonDocument JsonDocument::NewBool(bool value) {
  // The typed constructors start from a null node and let the setter give it its kind and value,
  // so a new document and a Set call build values in the same way.
  JsonDocument d = NewNull();
  SetJsonBool(d.root_, value);
  return d;
}

JsonDocument JsonDocument::NewTextW(std::u16string_view text) {
  JsonDocument d = NewNull();
  SetJsonString(d.root_, std::u16string(InW(text)));
  return d;
}

JsonDocument JsonDocument::NewText(std::string_view gbk) {
  JsonDocument d = NewNull();
  SetJsonString(d.root_, In(gbk));
  return d;
}

JsonDocument JsonDocument::NewReal(double value) {
  JsonDocument d = NewNull();
  SetJsonReal(d.root_, value);
  return d;
}

JsonDocument JsonDocument::NewInt64(int64_t value) {
  JsonDocument d = NewNull();
  SetJsonInteger(d.root_, value);
  return d;
}

bool JsonDocument::ParseW(std::u16string_view text, JsonParseOptions options) {
  // Unlike Load, this parses into the root that is there and makes an object only when there is
  // none. Handles that share the root therefore see the result.
  if (root_ == nullptr) root_ = NewJsonNode(kJsonObject);
  return Reported(ParseUnitsInto(text, root_, options), options);
}

bool JsonDocument::Parse(std::string_view gbk, JsonParseOptions options) {
  if (root_ == nullptr) root_ = NewJsonNode(kJsonObject);
  return Reported(ParseGbkInto(gbk, root_, options), options);
}

std::u16string JsonDocument::ToTextW(std::u16string_view path, bool pretty, bool escape,
                                     int initialCapacity) const {
  std::u16string out;
  const JsonNode* n = Read(path);
  // A path that leads nowhere leaves the text empty, which no written value would be.
  if (n != nullptr) WriteJson(*n, pretty, escape, initialCapacity, &out);
  return out;
}

Text JsonDocument::ToText(std::string_view path, bool pretty, bool escape,
                          int initialCapacity) const {
  // Goes to WriteJsonGbk directly instead of converting the result of ToTextW, so the output is
  // not built in UTF-16 first.
  const JsonNode* n = ReadGbk(path);
  if (n == nullptr) return {};
  Text out;
  WriteJsonGbk(*n, pretty, escape, initialCapacity, &out);
  return out;
}

int JsonDocument::TypeOf(std::string_view path) const { return TypeOfW(PathUnits(path)); }

int JsonDocument::TypeOfW(std::u16string_view path) const {
  const JsonNode* n = Read(path);
  // kJsonNowhere stands for a missing node, which keeps it apart from a JSON null that is present.
  return n ? n->kind : kJsonNowhere;
}

JsonDocument JsonDocument::Parent(std::string_view path) const { return ParentW(PathUnits(path)); }

JsonDocument JsonDocument::ParentW(std::u16string_view path) const {
  const JsonNode* n = Read(path);
  // A root has no parent and a missing node none to ask, so both give an empty document.
  return Sharing(n ? n->parent : nullptr);
}

int JsonDocument::Count(std::string_view path) const { return CountW(PathUnits(path)); }

int JsonDocument::CountW(std::u16string_view path) const {
  const JsonNode* n = Read(path);
  // A missing node and a plain value both count 0, the same as an empty container.
  if (n == nullptr || !n->IsContainer()) return 0;
  return static_cast<int>(std::min<size_t>(n->children().size(), INT_MAX));
}

void JsonDocument::Detach() {
  // Matters for a handle got from Node, Child or Member, whose root_ may still sit inside a larger
  // tree.
  if (root_ != nullptr) DetachJsonNode(root_);
}

bool JsonDocument::RemoveMemberW(std::u16string_view path, std::u16string_view name) {
  JsonNode* n = Write(path);
  if (n == nullptr || n->kind != kJsonObject) return false;
  size_t pos = 0;
  const std::u16string_view key = InW(name);
  // The search reports the member's position in pos, which the removal needs; pos means nothing
  // when the result is null.
  if (FindJsonMember(n, key, JsonNameHash(key), &pos) == nullptr) return false;
  RemoveJsonChild(n, pos);
  return true;
}

bool JsonDocument::RemoveMember(std::string_view path, std::string_view name) {
  return RemoveMemberW(PathUnits(path), In(name));
}

bool JsonDocument::RemoveAt(std::string_view path, int index) {
  return RemoveAtW(PathUnits(path), index);
}

bool JsonDocument::RemoveAtW(std::u16string_view path, int index) {
  JsonNode* n = Write(path);
  // The index is checked for its sign before the cast, since a negative one would turn into a huge
  // size_t.
  if (n == nullptr || n->kind != kJsonArray || index < 0 ||
      static_cast<size_t>(index) >= n->children().size()) {
    return false;
  }
  RemoveJsonChild(n, static_cast<size_t>(index));
  return true;
}

bool JsonDocument::Empty(std::string_view path) { return EmptyW(PathUnits(path)); }

bool JsonDocument::EmptyW(std::u16string_view path) {
  JsonNode* n = Write(path);
  if (n == nullptr) return false;
  EmptyJsonNode(n);
  return true;
}

bool JsonDocument::SetMember(std::string_view path, std::string_view name,
                             const JsonDocument& other) {
  return SetMemberW(PathUnits(path), In(name), other);
}

// Stores a copy of other under the name, turning the node at the path into an object. With an
// empty other the node is still made an object, but the result is false.
bool JsonDocument::SetMemberW(std::u16string_view path, std::u16string_view name,
                              const JsonDocument& other) {
  JsonNode* n = Write(path);
  if (n == nullptr) return false;
  if (other.root_ == nullptr) {
    MakeJsonContainer(n, kJsonObject);
    return false;
  }
  // Copied before the target is converted, because other may share the target node or one inside
  // it, and the conversion could change what is copied.
  JsonNode* copy = CopyJsonNode(*other.root_);
  MakeJsonContainer(n, kJsonObject);
  StoreJsonMember(n, std::u16string(InW(name)), copy);
  return true;
}

JsonDocument JsonDocument::Member(std::string_view path, std::string_view name) const {
  return MemberW(PathUnits(path), In(name));
}

JsonDocument JsonDocument::MemberW(std::u16string_view path, std::u16string_view name) const {
  const JsonNode* n = Read(path);
  if (n == nullptr || n->kind != kJsonObject) return {};
  // Shares the member rather than copying it, so changes made through the result reach this tree
  // even though the method is const.
  return Sharing(FindJsonMember(n, InW(name)));
}

std::u16string JsonDocument::NameW(std::u16string_view path) const {
  const JsonNode* n = Read(path);
  // Only a child of an object has a name to give; array elements and roots give empty text.
  if (n == nullptr || n->parent == nullptr || n->parent->kind != kJsonObject) return {};
  return std::u16string(n->name.view());
}

Text JsonDocument::Name(std::string_view path) const { return Out(NameW(PathUnits(path))); }

bool JsonDocument::Append(std::string_view path, const JsonDocument& other) {
  return AppendW(PathUnits(path), other);
}

// As in SetMemberW, an empty other gives false although the node at the path has been made an
// array.
bool JsonDocument::AppendW(std::u16string_view path, const JsonDocument& other) {
  JsonNode* n = Write(path);
  if (n == nullptr) return false;
  MakeJsonContainer(n, kJsonArray);
  if (other.root_ == nullptr) return false;
  AppendJsonChild(n, CopyJsonNode(*other.root_));
  return true;
}

bool JsonDocument::Insert(std::string_view path, int index, const JsonDocument& other) {
  return InsertW(PathUnits(path), index, other);
}

bool JsonDocument::InsertW(std::u16string_view path, int index, const JsonDocument& other) {
  JsonNode* n = Write(path);
  if (n == nullptr) return false;
  MakeJsonContainer(n, kJsonArray);
  // An index equal to the count is allowed and appends: with 3 elements, 0 to 3 are valid and 4
  // fails. The node has become an array by then, whatever the result.
  if (other.root_ == nullptr || index < 0 || static_cast<size_t>(index) > n->children().size()) {
    return false;
  }
  InsertJsonChild(n, static_cast<size_t>(index), CopyJsonNode(*other.root_));
  return true;
}

JsonDocument JsonDocument::Child(std::string_view path, int index) const {
  return ChildW(PathUnits(path), index);
}

JsonDocument JsonDocument::ChildW(std::u16string_view path, int index) const {
  const JsonNode* n = Read(path);
  // Works on objects as well as arrays; for an object the index counts members in their present
  // order.
  if (n == nullptr || !n->IsContainer() || index < 0 ||
      static_cast<size_t>(index) >= n->children().size()) {
    return {};
  }
  return Sharing(n->children()[static_cast<size_t>(index)]);
}

bool JsonDocument::SetAt(std::string_view path, int index, const JsonDocument& other) {
  return SetAtW(PathUnits(path), index, other);
}

bool JsonDocument::SetAtW(std::u16string_view path, int index, const JsonDocument& other) {
  JsonNode* n = Write(path);
  if (n == nullptr) return false;
  MakeJsonContainer(n, kJsonArray);
  if (other.root_ == nullptr || index < 0) return false;
  // Copied before the array grows, so that if other is this same array, the padding nulls do not
  // end up in the copy.
  JsonNode* copy = CopyJsonNode(*other.root_);
  const size_t at = static_cast<size_t>(index);
  // An index inside the array replaces that element. Beyond the end the gap is filled with nulls:
  // with 2 elements and index 5, nulls go in at 2, 3 and 4 and the copy lands at 5.
  if (at < n->children().size()) {
    ReplaceJsonChild(n, at, copy);
    return true;
  }
  while (n->children().size() < at) AppendJsonChild(n, NewJsonNode(kJsonNull));
  AppendJsonChild(n, copy);
  return true;
}

bool JsonDocument::ExistsW(std::u16string_view path) const {
  const std::u16string_view p = InW(path);
  // A path without segments does not count as existing, even when the document has a root that
  // Read would return for it.
  return JsonPathHasSegments(p) && ResolveJsonRead(root_, p) != nullptr;
}

bool JsonDocument::Exists(std::string_view path) const { return ExistsW(PathUnits(path)); }

JsonDocument JsonDocument::Node(std::string_view path) { return NodeW(PathUnits(path)); }

// Resolves by Write and hands out the node itself, so the result can be used to change this
// document in place.
JsonDocument JsonDocument::NodeW(std::u16string_view path) { return Sharing(Write(path)); }

bool JsonDocument::MakeObject(std::string_view path) { return MakeObjectW(PathUnits(path)); }

bool JsonDocument::MakeObjectW(std::u16string_view path) {
  JsonNode* n = Write(path);
  if (n == nullptr) return false;
  MakeJsonContainer(n, kJsonObject);
  return true;
}

bool JsonDocument::MakeArray(std::string_view path) { return MakeArrayW(PathUnits(path)); }

bool JsonDocument::MakeArrayW(std::u16string_view path) {
  JsonNode* n = Write(path);
  if (n == nullptr) return false;
  MakeJsonContainer(n, kJsonArray);
  return true;
}

bool JsonDocument::SetText(std::string_view path, std::string_view text) {
  JsonNode* n = Write(PathUnits(path));
  if (n == nullptr) return false;
  SetJsonString(n, In(text));
  return true;
}

bool JsonDocument::SetTextW(std::u16string_view path, std::u16string_view text) {
  JsonNode* n = Write(path);
  if (n == nullptr) return false;
  SetJsonString(n, std::u16string(InW(text)));
  return true;
}

bool JsonDocument::SetNullW(std::u16string_view path) {
  JsonNode* n = Write(path);
  if (n == nullptr) return false;
  SetJsonNull(n);
  return true;
}

bool JsonDocument::SetNull(std::string_view path) { return SetNullW(PathUnits(path)); }

bool JsonDocument::SetBoolW(std::u16string_view path, bool value) {
  JsonNode* n = Write(path);
  if (n == nullptr) return false;
  SetJsonBool(n, value);
  return true;
}

bool JsonDocument::SetBool(std::string_view path, bool value) {
  return SetBoolW(PathUnits(path), value);
}

bool JsonDocument::SetRealW(std::u16string_view path, double value) {
  JsonNode* n = Write(path);
  if (n == nullptr) return false;
  SetJsonReal(n, value);
  return true;
}

bool JsonDocument::SetReal(std::string_view path, double value) {
  return SetRealW(PathUnits(path), value);
}

bool JsonDocument::SetInt64W(std::u16string_view path, int64_t value) {
  JsonNode* n = Write(path);
  if (n == nullptr) return false;
  SetJsonInteger(n, value);
  return true;
}

bool JsonDocument::SetInt64(std::string_view path, int64_t value) {
  return SetInt64W(PathUnits(path), value);
}

bool JsonDocument::SetIntW(std::u16string_view path, int32_t value) {
  // Widened to 64 bits, so both integer setters store the same kind of node.
  return SetInt64W(path, value);
}

bool JsonDocument::SetInt(std::string_view path, int32_t value) {
  return SetInt64W(PathUnits(path), value);
}

Text JsonDocument::GetLiteral(std::string_view path) const {
  return Out(LiteralOfNode(ReadGbk(path)));
}

std::u16string JsonDocument::GetLiteralW(std::u16string_view path) const {
  return LiteralOfNode(Read(path));
}

Text JsonDocument::GetText(std::string_view path) const {
  const JsonNode* n = ReadGbk(path);
  if (n == nullptr) return {};
  if (n->kind == kJsonString || n->kind == kJsonReal || n->kind == kJsonInteger) {
    // Converts straight from the node's own text and saves the UTF-16 copy TextOfNode would make.
    // Booleans and the kinds without text take the general way below.
    return Out(n->text());
  }
  return Out(TextOfNode(n));
}

std::u16string JsonDocument::GetTextW(std::u16string_view path) const {
  return TextOfNode(Read(path));
}

bool JsonDocument::GetBoolW(std::u16string_view path) const { return BoolOfNode(Read(path)); }

bool JsonDocument::GetBool(std::string_view path) const { return BoolOfNode(ReadGbk(path)); }

double JsonDocument::GetRealW(std::u16string_view path) const { return RealOfNode(Read(path)); }

double JsonDocument::GetReal(std::string_view path) const { return RealOfNode(ReadGbk(path)); }

int64_t JsonDocument::GetInt64W(std::u16string_view path) const { return Int64OfNode(Read(path)); }

int64_t JsonDocument::GetInt64(std::string_view path) const { return Int64OfNode(ReadGbk(path)); }

int32_t JsonDocument::GetIntW(std::u16string_view path) const {
  // Numbers outside 32 bits wrap as described at Low32, also when they come from a real or a
  // string.
  return Low32(Int64OfNode(Read(path)));
}

int32_t JsonDocument::GetInt(std::string_view path) const {
  return Low32(Int64OfNode(ReadGbk(path)));
}

int JsonDocument::MemberNamesW(std::u16string_view path, std::vector<std::u16string>* names) const {
  const JsonNode* n = Read(path);
  // For anything but an object *names is left untouched; an empty object also returns 0 but clears
  // it.
  if (n == nullptr || n->kind != kJsonObject) return 0;
  names->clear();
  names->reserve(n->children().size());
  for (const JsonNode* c : n->children()) names->emplace_back(c->name.view());
  return static_cast<int>(names->size());
}

int JsonDocument::MemberNames(std::string_view path, std::vector<Text>* names) const {
  const JsonNode* n = ReadGbk(path);
  if (n == nullptr || n->kind != kJsonObject) return 0;
  names->clear();
  names->reserve(n->children().size());
  for (const JsonNode* c : n->children()) names->push_back(Out(c->name));
  return static_cast<int>(names->size());
}

int JsonDocument::ChildrenW(std::u16string_view path, std::vector<JsonDocument>* children) const {
  const JsonNode* n = Read(path);
  // With no children *children keeps its old content, so go by the returned count and not by the
  // vector's size.
  if (n == nullptr || n->children().empty()) return 0;
  children->clear();
  children->reserve(n->children().size());
  // Each entry holds its own reference to a node still in the tree, so edits through it show up
  // here.
  for (JsonNode* c : n->children()) children->push_back(Sharing(c));
  return static_cast<int>(children->size());
}

int JsonDocument::Children(std::string_view path, std::vector<JsonDocument>* children) const {
  return ChildrenW(PathUnits(path), children);
}

JsonDocument JsonDocument::CopyOfW(std::u16string_view path) {
  const JsonNode* n = Write(path);
  JsonDocument d;
  // The new copy's first reference passes to d, so it is not retained again.
  if (n != nullptr) d.root_ = CopyJsonNode(*n);
  return d;
}

JsonDocument JsonDocument::CopyOf(std::string_view path) { return CopyOfW(PathUnits(path)); }

bool JsonDocument::SortByNameW(std::u16string_view path, bool descending, bool ignoreCase) {
  JsonNode* n = Read(path);
  // Array elements have no names to sort by, so only objects are taken; SortW orders both kinds of
  // container.
  if (n == nullptr || n->kind != kJsonObject) return false;
  SortJsonMembersByName(n, descending, ignoreCase);
  return true;
}

bool JsonDocument::SortByName(std::string_view path, bool descending, bool ignoreCase) {
  return SortByNameW(PathUnits(path), descending, ignoreCase);
}

bool JsonDocument::SortW(std::u16string_view path, JsonCompareFn compare, void* caller_value) {
  JsonNode* n = Read(path);
  if (n == nullptr || !n->IsContainer() || compare == nullptr) return false;
  // The lambda adapts the function pointer and its caller_value to the two-argument comparison. It
  // captures by reference, which is fine because it is used only during this call.
  SortJsonChildren(
      n, [&](const JsonNode& a, const JsonNode& b) { return compare(a, b, caller_value); });
  return true;
}

bool JsonDocument::Sort(std::string_view path, JsonCompareFn compare, void* caller_value) {
  return SortW(PathUnits(path), compare, caller_value);
}

bool JsonDocument::Sort(std::string_view path,
                        const std::function<int(const JsonNode& a, const JsonNode& b)>& compare) {
  JsonNode* n = ReadGbk(path);
  // An empty std::function is refused here, since calling it would throw.
  if (n == nullptr || !n->IsContainer() || !compare) return false;
  SortJsonChildren(n, compare);
  return true;
}

bool JsonDocument::MergeTextW(std::u16string_view path, std::u16string_view text,
                              bool decodeUnicode, bool addMissing) {
  // The target is resolved first, so a path that fails costs no parse.
  JsonNode* target = Write(path);
  if (target == nullptr) return false;
  JsonNode* source = NewJsonNode(kJsonObject);
  // Calls ParseInto directly, so a view of no units is parsed as empty text here and not answered
  // with kJsonNoRoot as in ParseUnitsInto.
  if (ParseInto(InW(text), source, {.decodeUnicode = decodeUnicode}) != 0) {
    ReleaseJsonNode(source);
    return false;
  }
  // source is released here only when the parse fails; after a good parse it is handed over to
  // MergeJsonNodes, so it must not be used or released afterwards.
  return MergeJsonNodes(target, source, addMissing);
}

bool JsonDocument::MergeText(std::string_view path, std::string_view text, bool decodeUnicode,
                             bool addMissing) {
  JsonNode* target = Write(PathUnits(path));
  if (target == nullptr) return false;
  JsonNode* source = NewJsonNode(kJsonObject);
  // A fresh, childless object meets the fast reader's condition, so plain JSON can take the fast
  // road even when the target is full.
  if (ParseGbkInto(text, source, {.decodeUnicode = decodeUnicode}) != 0) {
    ReleaseJsonNode(source);
    return false;
  }
  return MergeJsonNodes(target, source, addMissing);
}

bool JsonDocument::AddMembers(std::string_view path, const JsonDocument& other) {
  JsonNode* n = Write(PathUnits(path));
  if (n == nullptr) return false;
  MakeJsonContainer(n, kJsonObject);
  if (other.root_ == nullptr || other.root_->kind != kJsonObject) return false;
  // Copy first: other may be this very tree.
  JsonNode* copy = CopyJsonNode(*other.root_);
  // Moves the children out of the copy instead of copying them a second time. Each slot is set to
  // null and the child's parent cleared before it is stored, so that releasing the copy afterwards
  // cannot take the moved child with it.
  for (JsonNode*& c : copy->children()) {
    JsonNode* child = c;
    c = nullptr;
    child->parent = nullptr;
    if (child->arena() != nullptr) child->arena()->Touched();  // the node leaves its tree
    // The name's stored hash is passed along, which saves working it out again.
    StoreJsonMember(n, child->name, child->name.hash(), child);
  }
  ReleaseJsonNode(copy);
  return true;
}

bool JsonDocument::AddElements(std::string_view path, const JsonDocument& other) {
  JsonNode* n = Write(PathUnits(path));
  if (n == nullptr) return false;
  MakeJsonContainer(n, kJsonArray);
  if (other.root_ == nullptr || other.root_->kind != kJsonArray) return false;
  JsonNode* copy = CopyJsonNode(*other.root_);
  // The same hand-over as in AddMembers, but the elements are appended in order after those
  // already there. When other is this very array, its elements are doubled: [1,2] becomes
  // [1,2,1,2].
  for (JsonNode*& c : copy->children()) {
    JsonNode* child = c;
    c = nullptr;
    child->parent = nullptr;
    if (child->arena() != nullptr) child->arena()->Touched();  // the node leaves its tree
    AppendJsonChild(n, child);
  }
  ReleaseJsonNode(copy);
  return true;
}

bool JsonDocument::InsertMemberW(std::u16string_view path, int index, std::u16string_view name,
                                 const JsonDocument& other) {
  JsonNode* n = Write(path);
  if (n == nullptr) return false;
  MakeJsonContainer(n, kJsonObject);
  if (other.root_ == nullptr) return false;
  const std::u16string_view key = InW(name);
  const uint32_t hash = JsonNameHash(key);
  size_t pos = 0;
  // A name that is already there is replaced where it stands and the index is ignored, even one
  // out of range. On an object with 2 members, index 99 succeeds for an existing name and fails
  // for a new one.
  if (FindJsonMember(n, key, hash, &pos) != nullptr) {
    ReplaceJsonChild(n, pos, CopyJsonNode(*other.root_));
    return true;
  }
  if (index < 0 || static_cast<size_t>(index) > n->children().size()) return false;
  JsonNode* copy = CopyJsonNode(*other.root_);
  // The name is set before the insertion, so the node enters the object under its final key, with
  // the hash already worked out for the search.
  copy->name.Assign(key, hash);
  InsertJsonChild(n, static_cast<size_t>(index), copy);
  return true;
}

bool JsonDocument::InsertMember(std::string_view path, int index, std::string_view name,
                                const JsonDocument& other) {
  return InsertMemberW(PathUnits(path), index, In(name), other);
}

}  // namespace xlpush
