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
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/member_name_hash.h"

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
struct JsonNode;

// Bulk storage for the nodes of a parsed or copied tree, their texts and child lists: allocation
// is a pointer bump and nothing is freed one by one. The arena lives while any node made in it
// lives (each such node holds a count on it); memory of dead nodes is returned with the arena.
//
// Dropping whole: while its tree is as built — every node of the arena held only by its parent,
// none moved, none given heap storage or children from elsewhere — releasing the tree frees the
// arena at once instead of visiting each node. `holds` counts the references beyond the one of
// the parent (handles on nodes inside); `Touched` marks the arena for good when the tree changes
// in a way that could let a node of it live outside, or own heap storage. Either keeps the
// ordinary node-by-node release, which is always right.
class JsonArena {
 public:
  // Count 1, held by the caller, who drops it with Release once its nodes are made.
  static JsonArena* Create(size_t expected_bytes);
  // Bytes of the chunks of dead arenas the process keeps for the next ones: at most as much as
  // the arena released last held (never less than 8 MiB, never more than 64 MiB, 16 MiB on
  // 32-bit systems), so a process that parses texts of one size reuses its pages, and one large
  // parse holds its memory only until the next arena is released.
  static size_t CachedBytes();
  void Retain() { live_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (live_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  // For a builder making many nodes: counts added in bulk, so no atomic per node.
  void RetainMany(int64_t n) { live_.fetch_add(n, std::memory_order_relaxed); }
  void ReleaseMany(int64_t n) {
    if (live_.fetch_sub(n, std::memory_order_acq_rel) == n) delete this;
  }
  void* Bump(size_t bytes, size_t align) {
    size_t at = (used_ + align - 1) & ~(align - 1);
    if (at + bytes > capacity_) {
      NewChunk(bytes + align);
      at = (used_ + align - 1) & ~(align - 1);
    }
    used_ = at + bytes;
    return chunk_ + at;
  }
  // For writing a run of unknown length: the free room of the current chunk (aligned for
  // `align`); Reserve makes it at least `room` bytes, carrying the `used` bytes already written
  // at the start of the old room over to a new chunk. Claim then takes the bytes written.
  char* Cursor(size_t align) {
    used_ = (used_ + align - 1) & ~(align - 1);
    if (used_ > capacity_) used_ = capacity_;
    return chunk_ + used_;
  }
  size_t Room() const { return capacity_ - used_; }
  char* Reserve(size_t used, size_t room) {
    if (capacity_ - used_ >= room) return chunk_ + used_;
    char* old = chunk_ + used_;
    NewChunk(room);
    if (used != 0) std::memcpy(chunk_ + used_, old, used);
    return chunk_ + used_;
  }
  void Claim(size_t bytes) { used_ += bytes; }
  // Chunks are aligned to their size, 2^shift bytes: what the latest Bump returned lies in a chunk
  // of 2^ChunkShift() bytes, and OfChunk finds the arena from any address in it and that shift.
  uint8_t ChunkShift() const { return shift_; }
  static JsonArena* OfChunk(const void* inside, unsigned shift);

  // The builder is done: nodes are only added now by the ordinary functions (which touch the
  // arena). The tree's nodes are the arena's node `top` and everything below it, or (top null)
  // the children of `holder` (a node of elsewhere, say a parse's root) that live in the arena and
  // everything below them.
  void Built(const JsonNode* top, const JsonNode* holder) {
    top_ = top;
    holder_ = holder;
    building_ = false;
  }
  void Touched() { touched_.store(true, std::memory_order_relaxed); }
  // Holds share the count word with the nodes (high half), so a releaser between its node's
  // count and its Unhold keeps the arena alive.
  void Hold() { live_.fetch_add(kHold, std::memory_order_relaxed); }
  void Unhold() { ReleaseMany(kHold); }
  bool IsTop(const JsonNode* node) const { return top_ == node; }
  bool IsHolder(const JsonNode* node) const { return holder_ == node; }
  // True when the tree is as built and nothing holds a node of it: it may be dropped whole.
  bool Droppable() const {
    return !building_ && !touched_.load(std::memory_order_relaxed) &&
           live_.load(std::memory_order_acquire) < kHold;
  }
  // Frees the arena with every node in it, without running their destructors (a droppable tree
  // owns nothing outside its arena).
  void Drop() { delete this; }
  bool dropping = false;  // used by a release walk that drops the arena at its end
  // Gives back the end of the latest Bump, which took `bytes` at `memory` and needs only `keep`.
  void Shrink(void* memory, size_t bytes, size_t keep) {
    if (static_cast<char*>(memory) + bytes == chunk_ + used_) used_ -= bytes - keep;
  }

 private:
  explicit JsonArena(size_t chunk_bytes) : next_chunk_(chunk_bytes) {}
  ~JsonArena();
  void NewChunk(size_t at_least);

  static constexpr int64_t kHold = int64_t{1} << 32;
  std::atomic<int64_t> live_{1};  // nodes and builders, plus kHold per hold
  std::atomic<bool> touched_{false};
  bool building_ = true;
  const JsonNode* top_ = nullptr;
  const JsonNode* holder_ = nullptr;
  char* chunk_ =
      nullptr;  // current chunk; each starts with a link to the previous one and its size
  size_t used_ = 0;
  size_t capacity_ = 0;
  size_t next_chunk_;
  uint8_t shift_ = 0;  // of the current chunk
};

// Storage of texts, names and child lists: from an arena while a tree is being built (the parser,
// deep copies), from the heap otherwise, so a long-lived tree that is changed over and over does
// not grow its arena. Storage from an arena is never freed on its own. Each is one pointer in
// the node to a block that starts with a header of kJsonBlockHeader bytes (lengths, and the hash
// of a name) and goes on with the units or the child pointers; an empty one has no block.
inline constexpr size_t kJsonBlockHeader = 8;

// What texts and names share: one pointer to a block whose header (H) holds `size` and `heap`,
// the units following it.
template <typename H>
class JsonUnits {
 public:
  JsonUnits() = default;
  JsonUnits(const JsonUnits&) = delete;
  JsonUnits& operator=(const JsonUnits&) = delete;
  ~JsonUnits() { FreeHeap(); }

  const char16_t* data() const { return block_ ? Units(block_) : nullptr; }
  size_t size() const { return block_ ? block_->size : 0; }
  bool empty() const { return size() == 0; }
  std::u16string_view view() const { return {data(), size()}; }
  operator std::u16string_view() const { return view(); }
  bool operator==(std::u16string_view other) const { return view() == other; }

 protected:
  static_assert(sizeof(H) == kJsonBlockHeader);
  static char16_t* Units(H* h) {
    return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(h) + kJsonBlockHeader);
  }
  static H* HeaderOf(char16_t* units) {
    return reinterpret_cast<H*>(reinterpret_cast<char*>(units) - kJsonBlockHeader);
  }
  void FreeHeap() {
    if (block_ != nullptr && block_->heap) std::free(block_);
    block_ = nullptr;
  }
  H* block_ = nullptr;
};

struct JsonTextHeader {
  uint32_t size;
  uint32_t capacity : 31;
  uint32_t heap : 1;
};

class JsonString : public JsonUnits<JsonTextHeader> {
 public:
  // Copies the units in; new storage (when needed) comes from the arena, or the heap when null.
  void Assign(std::u16string_view units, JsonArena* arena = nullptr);
  // Takes units that live in an arena as they are (for a fresh string, no copy): the
  // kJsonBlockHeader bytes before them must be the arena's too, and free for the header.
  void UseArenaUnits(char16_t* units, size_t n) {
    FreeHeap();
    block_ = HeaderOf(units);
    block_->size = static_cast<uint32_t>(n);
    block_->capacity = static_cast<uint32_t>(n);
    block_->heap = 0;
  }
  void Clear() {
    if (block_) block_->size = 0;
  }
};

struct JsonNameHeader {
  uint32_t size : 31;
  uint32_t heap : 1;
  uint32_t hash;
};

// A member name with its hash (JsonNameHash of the name). A block from an arena may be shared by
// the members of one tree that have the same name (the parser does so), so a name is never
// changed in place: Assign always gives the node a block of its own.
class JsonName : public JsonUnits<JsonNameHeader> {
 public:
  // Valid while the node is a member (it has a name then, if only an empty one).
  uint32_t hash() const { return block_ ? block_->hash : 0; }

  // Copies the name in, with its hash; storage from the arena, or the heap when null.
  void Assign(std::u16string_view units, uint32_t hash, JsonArena* arena = nullptr);
  // For a name written in an arena (with room before it, as for JsonString::UseArenaUnits):
  // writes the header and returns the block, which ShareArenaBlock gives to each member of that
  // name.
  static const void* MakeArenaBlock(char16_t* units, size_t n, uint32_t hash) {
    JsonNameHeader* h = HeaderOf(units);
    h->size = static_cast<uint32_t>(n);
    h->heap = 0;
    h->hash = hash;
    return h;
  }
  // The block must be of the arena of the node's own tree, which outlives the node.
  void ShareArenaBlock(const void* block) {
    FreeHeap();
    block_ = static_cast<JsonNameHeader*>(const_cast<void*>(block));
  }
};

class JsonChildren {
 public:
  using value_type = JsonNode*;
  JsonChildren() = default;
  JsonChildren(const JsonChildren&) = delete;
  JsonChildren& operator=(const JsonChildren&) = delete;
  JsonChildren(JsonChildren&& other) noexcept { Swap(other); }
  ~JsonChildren() { FreeHeap(); }

  JsonNode** begin() { return block_ ? Items(block_) : nullptr; }
  JsonNode** end() { return begin() + size(); }
  JsonNode* const* begin() const { return block_ ? Items(block_) : nullptr; }
  JsonNode* const* end() const { return begin() + size(); }
  size_t size() const { return block_ ? block_->size : 0; }
  bool empty() const { return size() == 0; }
  JsonNode*& operator[](size_t i) { return Items(block_)[i]; }
  JsonNode* operator[](size_t i) const { return Items(block_)[i]; }
  JsonNode* back() const { return Items(block_)[block_->size - 1]; }

  void PushBack(JsonNode* child, JsonArena* arena = nullptr) {
    if (block_ == nullptr || block_->size == block_->capacity) Grow(size() + 1, arena);
    Items(block_)[block_->size++] = child;
  }
  void Reserve(size_t n, JsonArena* arena = nullptr) {
    if (n > (block_ ? block_->capacity : 0)) Grow(n, arena);
  }
  // Takes a list of n children that lives in an arena as it is (for an empty list, no copy): the
  // kJsonBlockHeader bytes before it must be the arena's too, and free for the header.
  void UseArenaList(JsonNode** list, size_t n) {
    FreeHeap();
    block_ = reinterpret_cast<Header*>(reinterpret_cast<char*>(list) - kJsonBlockHeader);
    block_->size = static_cast<uint32_t>(n);
    block_->capacity = static_cast<uint32_t>(n);
    block_->heap = 0;
  }
  void Insert(size_t index, JsonNode* child);
  void Erase(size_t index);
  void Clear() {
    if (block_) block_->size = 0;
  }
  void Swap(JsonChildren& other) noexcept { std::swap(block_, other.block_); }

 private:
  struct Header {
    uint32_t size;
    uint32_t capacity : 31;
    uint32_t heap : 1;
  };
  static_assert(sizeof(Header) == kJsonBlockHeader);
  static JsonNode** Items(Header* h) {
    return reinterpret_cast<JsonNode**>(reinterpret_cast<char*>(h) + kJsonBlockHeader);
  }
  void Grow(size_t at_least, JsonArena* arena);
  void FreeHeap();
  Header* block_ = nullptr;
};

// One value. Read the fields freely (a Sort compare routine receives nodes); change them only
// through the functions below, which keep the parent links and the member index right.
// A node holds either a text (strings, reals, integers; empty for null and bool) or a child list
// (arrays, objects) in the same place: text() of a container and children() of anything else
// are the shared empty ones, which must never be written (every writer makes the node a
// container, or a scalar, first). Change the kind only through SetKind.
struct JsonNode {
  explicit JsonNode(int kind = kJsonNull);
  JsonNode(const JsonNode&) = delete;
  JsonNode& operator=(const JsonNode&) = delete;
  ~JsonNode();

  std::atomic<int32_t> refs{1};
  int8_t kind = kJsonNull;
  // Lookups of an object of middling size answered by scanning its members so far; after a few
  // the object gets its index (see FindJsonMember). Lives in what would be padding.
  uint8_t scans = 0;
  // log2 of the size of the arena chunk holding the node (see JsonArena::OfChunk), 0 for a node
  // on the heap.
  uint8_t chunk_shift = 0;
  JsonNode* parent = nullptr;  // the container holding it, or none
  // Where the node lives, or none (the heap).
  JsonArena* arena() const {
    return chunk_shift == 0 ? nullptr : JsonArena::OfChunk(this, chunk_shift);
  }
  // The number of a real or integer read from text is computed by the parser, so the tree is
  // never written by a reader (handles on one tree may read it from several threads).
  // One word for the value of each kind: `integer` for integers and bools, `real` for reals,
  // `index` for objects (containers have no number; read numbers only of number nodes).
  union {
    int64_t integer = 0;     // integer value; also the bool (0 or 1)
    double real;             // real value
    JsonMemberIndex* index;  // hash index of a large object's members (built lazily), or null
  };
  JsonName name;  // member name and its hash while the node is a member of an object

  static bool IsContainerKind(int k) { return k == kJsonArray || k == kJsonObject; }
  bool IsContainer() const { return IsContainerKind(kind); }
  // String value, or the literal text of a real or integer; empty for the other kinds.
  const JsonString& text() const { return IsContainer() ? kNoText : text_; }
  JsonString& text() { return IsContainer() ? const_cast<JsonString&>(kNoText) : text_; }
  // Elements, or members in insertion order; empty for scalars.
  const JsonChildren& children() const { return IsContainer() ? children_ : kNoChildren; }
  JsonChildren& children() {
    return IsContainer() ? children_ : const_cast<JsonChildren&>(kNoChildren);
  }
  // Sets the kind; between scalar and container the node must be empty (see ClearJsonValue).
  // Leaving or becoming an object resets the value word (an object's index is dropped).
  void SetKind(int k);
  // The literal text of null, bool, real and integer; empty for the other kinds.
  std::u16string_view Literal() const;

 private:
  static const JsonString kNoText;
  static const JsonChildren kNoChildren;
  union {
    JsonString text_;
    JsonChildren children_;
  };
};
// Nodes are made by the hundred thousand: their size is what a parsed tree weighs.
static_assert(sizeof(void*) != 8 || sizeof(JsonNode) <= 40);

// A new node of the given kind with no value (numbers 0 with an empty literal, see SetJson*),
// reference count 1. Throws std::bad_alloc like new.
JsonNode* NewJsonNode(int kind);
// The same, made in the arena, or on the heap when arena is null. The arena gains a count unless
// counted is false (the caller then adds the counts in bulk).
JsonNode* NewJsonNode(int kind, JsonArena* arena, bool counted = true);

void RetainJsonNode(JsonNode* node);

// Drops one reference; the last one frees the node and releases its children (a child still
// shared through another reference lives on with no parent). Null is ignored.
void ReleaseJsonNode(JsonNode* node);

// A deep copy with reference count 1 and no parent; member names of the children are copied,
// the node's own name is not.
JsonNode* CopyJsonNode(const JsonNode& source);

// Releases the node's children, text and index; the kind stays and numbers become 0.
// (Numbers: `integer` is valid for integers and bools, `real` for reals.)
void ClearJsonValue(JsonNode* node);

// Value setters: release the previous contents, set kind, value and literal text.
void SetJsonNull(JsonNode* node);
void SetJsonBool(JsonNode* node, bool value);
void SetJsonInteger(JsonNode* node, int64_t value);
void SetJsonReal(JsonNode* node, double value);
void SetJsonString(JsonNode* node, std::u16string_view value);
// Makes the node an empty container of the kind unless it already is one of that kind.
void MakeJsonContainer(JsonNode* node, int kind);
// Empties in place: containers lose their children, a string becomes empty, a bool false, a number
// 0 (literal "0"); null stays null.
void EmptyJsonNode(JsonNode* node);

// The literal texts of values set by value. A real gets the shortest plain decimal (no exponent)
// that reads back as the same double; a non-finite real gets "null" so the output stays JSON.
std::u16string IntegerLiteral(int64_t value);
std::u16string RealLiteral(double value);

// The hash of a member name (the whole name; see member_name_hash.h). Equal names have equal
// hashes; names with equal hashes are told apart by comparing.
inline uint32_t JsonNameHash(std::u16string_view name) { return MemberNameHash(name); }

// Containers. Functions taking `child` take over the caller's reference to it; the child must
// have no parent.
// With `build`, new storage comes from the owning node's arena (for builders of fresh trees; the
// node keeps its arena alive, so this is always safe); otherwise from the heap.
void AppendJsonChild(JsonNode* container, JsonNode* child, bool build = false);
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
void StoreJsonMember(JsonNode* object, std::u16string_view name, uint32_t hash, JsonNode* child,
                     bool build = false);
inline void StoreJsonMember(JsonNode* object, std::u16string_view name, JsonNode* child) {
  StoreJsonMember(object, name, JsonNameHash(name), child);
}
// Call after reordering an object's children directly.
void InvalidateJsonIndex(JsonNode* object);

}  // namespace xlpush
