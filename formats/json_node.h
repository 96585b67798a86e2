// The value tree behind JsonDocument: one JsonNode per value, UTF-16 inside.
//
// Ownership: every node carries an atomic reference count that starts at 1. A container holds one
// reference to each child and is the child's `parent`; a JsonDocument holds one reference to its
// root. Nodes are made with NewJsonNode and given up with ReleaseJsonNode, never deleted directly.
// Every walk over a tree here (release, copy) uses an explicit work list, so a tree nested a
// million levels deep costs heap, not stack.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xlpush {

// Kind codes, visible to callers through JsonDocument::TypeOf.
inline constexpr int kJsonNowhere = -1;  // a path that leads nowhere
inline constexpr int kJsonNull = 0;
inline constexpr int kJsonReal = 1;
inline constexpr int kJsonInteger = 2;
inline constexpr int kJsonBool = 3;
inline constexpr int kJsonString = 4;
inline constexpr int kJsonArray = 5;
inline constexpr int kJsonObject = 6;

struct JsonMemberIndex;

// One value. Read the fields freely (a Sort compare routine receives nodes); change them only
// through the functions below, which keep the parent links and the member index right.
struct JsonNode {
  JsonNode() = default;
  JsonNode(const JsonNode&) = delete;
  JsonNode& operator=(const JsonNode&) = delete;
  ~JsonNode();

  std::atomic<int32_t> refs{1};
  int kind = kJsonNull;
  uint32_t name_hash = 0;            // JsonNameHash(name), valid while the node is a member
  JsonNode* parent = nullptr;        // the container holding it, or none
  int64_t integer = 0;               // integer value; also the bool (0 or 1)
  double real = 0;                   // real value
  std::u16string name;               // member name while the node is a member of an object
  std::u16string text;               // string value, or the literal text of a real or integer
  std::vector<JsonNode*> children;   // elements, or members in insertion order
  JsonMemberIndex* index = nullptr;  // hash index of a large object's members (built lazily)

  bool IsContainer() const { return kind == kJsonArray || kind == kJsonObject; }
  // The literal text of null, bool, real and integer; empty for the other kinds.
  std::u16string_view Literal() const;
};

// A new node of the given kind with no value (numbers 0 with an empty literal, see SetJson*),
// reference count 1. Throws std::bad_alloc like new.
JsonNode* NewJsonNode(int kind);

void RetainJsonNode(JsonNode* node);

// Drops one reference; the last one frees the node and releases its children (a child still
// shared through another reference lives on with no parent). Null is ignored.
void ReleaseJsonNode(JsonNode* node);

// A deep copy with reference count 1 and no parent; member names of the children are copied,
// the node's own name is not.
JsonNode* CopyJsonNode(const JsonNode& source);

// Releases the node's children, text and index; the kind stays and numbers become 0.
void ClearJsonValue(JsonNode* node);

// Value setters: release the previous contents, set kind, value and literal text.
void SetJsonNull(JsonNode* node);
void SetJsonBool(JsonNode* node, bool value);
void SetJsonInteger(JsonNode* node, int64_t value);
void SetJsonReal(JsonNode* node, double value);
void SetJsonString(JsonNode* node, std::u16string value);
// Makes the node an empty container of the kind unless it already is one of that kind.
void MakeJsonContainer(JsonNode* node, int kind);
// Empties in place: containers lose their children, a string becomes empty, a bool false, a number
// 0 (literal "0"); null stays null.
void EmptyJsonNode(JsonNode* node);

// The literal texts of values set by value. A real gets the shortest plain decimal (no exponent)
// that reads back as the same double; a non-finite real gets "null" so the output stays JSON.
std::u16string IntegerLiteral(int64_t value);
std::u16string RealLiteral(double value);

uint32_t JsonNameHash(std::u16string_view name);

// Containers. Functions taking `child` take over the caller's reference to it; the child must
// have no parent.
void AppendJsonChild(JsonNode* container, JsonNode* child);
// Inserts at 0 <= index <= count (not checked here).
void InsertJsonChild(JsonNode* container, size_t index, JsonNode* child);
// Puts child in place of the element or member at index; the old one is released. In an object
// the child takes the old member's name.
void ReplaceJsonChild(JsonNode* container, size_t index, JsonNode* child);
// Unlinks the child at index and releases the container's reference to it.
void RemoveJsonChild(JsonNode* container, size_t index);
// Removes the node from the container holding it (if any) and releases that container's
// reference; the caller must hold a reference of its own to keep the node.
void DetachJsonNode(JsonNode* node);
// Position of child in its parent's list, or SIZE_MAX.
size_t JsonChildPosition(const JsonNode* child);

// Objects. The member of exactly that name, or null; *position gets its place when found.
JsonNode* FindJsonMember(const JsonNode* object, std::u16string_view name, uint32_t hash,
                         size_t* position = nullptr);
inline JsonNode* FindJsonMember(const JsonNode* object, std::u16string_view name) {
  return FindJsonMember(object, name, JsonNameHash(name));
}
// Stores child under the name: an existing member of that name is replaced in place (the new
// node takes its place in the order), otherwise the child is appended.
void StoreJsonMember(JsonNode* object, std::u16string name, uint32_t hash, JsonNode* child);
inline void StoreJsonMember(JsonNode* object, std::u16string name, JsonNode* child) {
  const uint32_t hash = JsonNameHash(name);
  StoreJsonMember(object, std::move(name), hash, child);
}
// Call after reordering an object's children directly.
void InvalidateJsonIndex(JsonNode* object);

}  // namespace xlpush
