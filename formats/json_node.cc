#include "formats/json_node.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(_WIN32)
#include <malloc.h>
#endif

// Kept arena chunks are poisoned under AddressSanitizer (GCC says so with __SANITIZE_ADDRESS__,
// clang through __has_feature), so a node used after its tree died is still reported.
#if defined(__SANITIZE_ADDRESS__)
#define XL_POISON_KEPT_CHUNKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XL_POISON_KEPT_CHUNKS 1
#endif
#endif
#if defined(XL_POISON_KEPT_CHUNKS)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace xlpush {

// Open addressing over member positions. Small objects are searched linearly (comparing the
// stored hashes first), which beats hashing for the few members most objects have.
struct JsonMemberIndex {
  std::vector<uint32_t> slots;  // 0 = empty, otherwise position + 1
  // One less than the number of slots, which is a power of two, so masking replaces a division.
  uint32_t mask = 0;
};

namespace {

constexpr size_t kIndexFrom = 16;
// An object of up to kScanUpTo members is scanned by its stored hashes for its first few lookups:
// a document read once at a few paths (the usual case) never pays for building indexes, and one
// read over and over gets them soon.
constexpr size_t kScanUpTo = 64;
constexpr uint8_t kScansBeforeIndex = 4;

// Arena of a node that changes after its tree was built (see JsonArena): it must not be dropped
// whole any more.
void Touch(const JsonNode* node) {
  if (node->arena() != nullptr) node->arena()->Touched();
}

// The multiplication mixes the hash into the high bits and the shift folds those down, since the
// mask keeps only low bits.
uint32_t SlotOf(uint32_t hash, uint32_t mask) {
  uint32_t h = hash * 0x9E3779B1u;
  return (h ^ (h >> 15)) & mask;
}

void IndexInsert(JsonMemberIndex* index, uint32_t hash, uint32_t position) {
  uint32_t s = SlotOf(hash, index->mask);
  uint64_t passed = 0;
  for (; index->slots[s] != 0; s = (s + 1) & index->mask) ++passed;
  index->slots[s] = position + 1;
  CountMemberNameWork(passed, 0);
}

void BuildIndex(JsonNode* object) {
  Touch(object);  // the index is heap storage
  const size_t n = object->children().size();
  size_t cap = 32;
  while (cap < n * 2) cap *= 2;
  if (object->index == nullptr) object->index = new JsonMemberIndex;
  JsonMemberIndex* index = object->index;
  index->slots.assign(cap, 0);
  index->mask = static_cast<uint32_t>(cap - 1);
  for (size_t i = 0; i < n; ++i) {
    IndexInsert(index, object->children()[i]->name.hash(), static_cast<uint32_t>(i));
  }
}

// Adds the member just appended at the end of the list.
void IndexAppended(JsonNode* object) {
  const size_t n = object->children().size();
  if (n < kIndexFrom) return;
  if (object->index == nullptr || n * 2 > object->index->slots.size()) {
    BuildIndex(object);
    return;
  }
  IndexInsert(object->index, object->children().back()->name.hash(), static_cast<uint32_t>(n - 1));
}

// A builder (`build`) adds a node of its own arena, which stays droppable unless the container is
// of another arena; anything else touches both.
void Adopt(JsonNode* container, JsonNode* child, bool build = false) {
  child->parent = container;
  if (!build) {
    Touch(child);
    Touch(container);
  } else if (child->arena() != container->arena()) {
    Touch(container);
  }
}

// char16_t's traits compare unit by unit; names are compared as bytes.
bool SameName(const JsonName& a, std::u16string_view b) {
  return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size() * 2) == 0);
}

}  // namespace

const JsonString JsonNode::kNoText;
const JsonChildren JsonNode::kNoChildren;

// text_ and children_ are built in place and only one is alive at a time; kind says which, so the
// constructor, the destructor and SetKind must agree on it.
JsonNode::JsonNode(int k) : kind(k) {
  if (IsContainerKind(k)) {
    new (&children_) JsonChildren;
  } else {
    new (&text_) JsonString;
  }
}

JsonNode::~JsonNode() {
  if (kind == kJsonObject) delete index;
  if (IsContainer()) {
    children_.~JsonChildren();
  } else {
    text_.~JsonString();
  }
}

void JsonNode::SetKind(int k) {
  if ((kind == kJsonObject) != (k == kJsonObject)) {
    if (kind == kJsonObject) delete index;
    integer = 0;
  }
  if (IsContainer() != IsContainerKind(k)) {
    if (IsContainer()) {
      children_.~JsonChildren();
      new (&text_) JsonString;
    } else {
      text_.~JsonString();
      new (&children_) JsonChildren;
    }
  }
  // Written last, because the tests above need the old kind to know what to destroy. A change
  // between object and array keeps the child list.
  kind = k;
}

std::u16string_view JsonNode::Literal() const {
  switch (kind) {
    case kJsonNull:
      return u"null";
    case kJsonBool:
      return integer ? u"true" : u"false";
    case kJsonReal:
    case kJsonInteger:
      return text_.view();
    default:
      return {};
  }
}

namespace {

constexpr size_t kMinChunk = 4096;
constexpr size_t kMaxChunk = 1 << 20;

// Each chunk starts with a header: the link to the previous chunk, the chunk's size, and the
// arena it belongs to (see JsonArena::OfChunk).
constexpr size_t kChunkArenaAt = sizeof(char*) + sizeof(size_t);
constexpr size_t kChunkHeader = 2 * alignof(std::max_align_t);
static_assert(kChunkArenaAt + sizeof(JsonArena*) <= kChunkHeader);

// Chunks are aligned to their size, a power of two, so that the start of a chunk (and the arena
// written there) is found from the address of anything in it.
char* AllocChunk(size_t size) {
#if defined(_WIN32)
  void* chunk = _aligned_malloc(size, size);
#else
  void* chunk = std::aligned_alloc(size, size);
#endif
  if (chunk == nullptr) throw std::bad_alloc();
  return static_cast<char*>(chunk);
}

void FreeChunk(char* chunk) {
#if defined(_WIN32)
  _aligned_free(chunk);
#else
  std::free(chunk);
#endif
}

// Chunks of dead arenas, kept for the next parse. Chunks are powers of two from 4 KiB to 1 MiB;
// those of kKeptFrom bytes and more are above the C library's mmap threshold, or big enough to be
// trimmed off the top of its heap, in a process whose allocator has not adapted, so without the
// cache every parse of a large text would get fresh pages from the system and fault each one in
// again. Shared by all threads under a spin lock (taken once per chunk of 64 KiB or more).
//
// How much it keeps follows the arenas it is given: as much as the arena released last held
// (so a process that parses texts of one size over and over reuses every page), never less than
// kFloor and never more than kCeiling. A small arena released after a large one brings the limit
// back down and frees the rest at once, so one large parse does not leave its memory held for
// good. On 32-bit systems the ceiling is lower: aligned chunks reserve about twice their size of
// address space there.
class ChunkCache {
 public:
  static constexpr size_t kKeptFrom = size_t{64} << 10;

  constexpr ChunkCache() = default;
  ChunkCache(const ChunkCache&) = delete;
  ChunkCache& operator=(const ChunkCache&) = delete;
  ~ChunkCache() {
    for (size_t i = 0; i < count_; ++i) FreeChunk(kept_[i].chunk);
  }

  // A kept chunk of exactly `size` bytes, or null.
  char* Take(size_t size) {
    char* chunk = nullptr;
    Lock();
    for (size_t i = count_; i-- > 0;) {
      if (kept_[i].size != size) continue;
      chunk = kept_[i].chunk;
      kept_[i] = kept_[--count_];
      bytes_ -= size;
      break;
    }
    Unlock();
    if (chunk != nullptr) ASAN_UNPOISON_MEMORY_REGION(chunk, size);
    return chunk;
  }
  // An arena holding `bytes` in chunks of kKeptFrom and more (maybe none) is about to give them:
  // the limit
  // becomes that much (within the floor and the ceiling), and kept chunks beyond it are freed.
  void Resize(size_t bytes) {
    Kept freed[kSlots];
    size_t n = 0;
    Lock();
    limit_ = std::clamp(bytes, kFloor, kCeiling);
    while (bytes_ > limit_ && count_ > 0) {
      freed[n++] = kept_[--count_];
      bytes_ -= freed[n - 1].size;
    }
    Unlock();
    for (size_t i = 0; i < n; ++i) {
      ASAN_UNPOISON_MEMORY_REGION(freed[i].chunk, freed[i].size);
      FreeChunk(freed[i].chunk);
    }
  }
  size_t bytes() {
    Lock();
    const size_t kept = bytes_;
    Unlock();
    return kept;
  }
  // Keeps the chunk of `size` bytes, or frees it when the cache is full.
  void Give(char* chunk, size_t size) {
    ASAN_POISON_MEMORY_REGION(chunk, size);
    Lock();
    const bool kept = count_ < kSlots && bytes_ + size <= limit_;
    if (kept) {
      kept_[count_++] = {chunk, size};
      bytes_ += size;
    }
    Unlock();
    if (!kept) {
      ASAN_UNPOISON_MEMORY_REGION(chunk, size);
      FreeChunk(chunk);
    }
  }

 private:
  static constexpr size_t kFloor = size_t{8} << 20;
  static constexpr size_t kCeiling = sizeof(void*) >= 8 ? size_t{64} << 20 : size_t{16} << 20;
  static constexpr size_t kSlots = kCeiling / kMaxChunk;
  struct Kept {
    char* chunk;
    size_t size;
  };
  void Lock() {
    while (busy_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void Unlock() { busy_.clear(std::memory_order_release); }

  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  size_t count_ = 0;
  size_t bytes_ = 0;
  size_t limit_ = kFloor;
  Kept kept_[kSlots] = {};
};

constinit ChunkCache kept_chunks;

size_t ChunkSize(const char* chunk) {
  size_t size;
  std::memcpy(&size, chunk + sizeof(char*), sizeof size);
  return size;
}

}  // namespace

size_t JsonArena::CachedBytes() { return kept_chunks.bytes(); }

JsonArena* JsonArena::Create(size_t expected_bytes) {
  return new JsonArena(std::bit_ceil(std::clamp(expected_bytes, kMinChunk, kMaxChunk)));
}

JsonArena::~JsonArena() {
  size_t kept_bytes = 0;
  for (char* chunk = chunk_; chunk != nullptr;) {
    const size_t size = ChunkSize(chunk);
    if (size >= ChunkCache::kKeptFrom) kept_bytes += size;
    std::memcpy(&chunk, chunk, sizeof chunk);
  }
  kept_chunks.Resize(kept_bytes);
  while (chunk_ != nullptr) {
    char* previous;
    std::memcpy(&previous, chunk_, sizeof previous);
    const size_t size = ChunkSize(chunk_);
    if (size >= ChunkCache::kKeptFrom) {
      kept_chunks.Give(chunk_, size);
    } else {
      FreeChunk(chunk_);
    }
    chunk_ = previous;
  }
}

void JsonArena::NewChunk(size_t at_least) {
  if (at_least > (size_t{1} << 30)) throw std::bad_alloc();
  const size_t size = std::bit_ceil(std::max(next_chunk_, at_least + kChunkHeader));
  next_chunk_ = std::min(next_chunk_ * 2, kMaxChunk);
  char* chunk = size >= ChunkCache::kKeptFrom ? kept_chunks.Take(size) : nullptr;
  if (chunk == nullptr) chunk = AllocChunk(size);
  std::memcpy(chunk, &chunk_, sizeof chunk_);
  std::memcpy(chunk + sizeof chunk_, &size, sizeof size);
  JsonArena* self = this;
  std::memcpy(chunk + kChunkArenaAt, &self, sizeof self);
  chunk_ = chunk;
  used_ = kChunkHeader;
  capacity_ = size;
  shift_ = static_cast<uint8_t>(std::countr_zero(size));
}

JsonArena* JsonArena::OfChunk(const void* inside, unsigned shift) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(inside) & ~((uintptr_t{1} << shift) - 1);
  JsonArena* arena;
  std::memcpy(&arena, reinterpret_cast<const char*>(start) + kChunkArenaAt, sizeof arena);
  return arena;
}

namespace {

// A block of kJsonBlockHeader bytes and `bytes` more, from the arena or (arena null) the heap.
void* NewBlock(size_t bytes, size_t align, JsonArena* arena) {
  if (arena != nullptr) return arena->Bump(kJsonBlockHeader + bytes, align);
  void* block = std::malloc(kJsonBlockHeader + bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void JsonString::Assign(std::u16string_view units, JsonArena* arena) {
  const size_t n = units.size();
  if (n > (block_ ? block_->capacity : 0)) {
    if (n > 0x7FFFFFFFu) throw std::bad_alloc();
    auto* fresh = static_cast<JsonTextHeader*>(
        NewBlock(n * sizeof(char16_t), alignof(JsonTextHeader), arena));
    if (n) std::memcpy(Units(fresh), units.data(), n * sizeof(char16_t));  // units may be ours
    FreeHeap();
    block_ = fresh;
    block_->capacity = static_cast<uint32_t>(n);
    block_->heap = arena == nullptr;
  } else if (n) {
    std::memmove(Units(block_), units.data(), n * sizeof(char16_t));
  }
  if (block_) block_->size = static_cast<uint32_t>(n);
}

void JsonName::Assign(std::u16string_view units, uint32_t hash, JsonArena* arena) {
  const size_t n = units.size();
  if (n > 0x7FFFFFFFu) throw std::bad_alloc();
  auto* fresh =
      static_cast<JsonNameHeader*>(NewBlock(n * sizeof(char16_t), alignof(JsonNameHeader), arena));
  if (n) std::memcpy(Units(fresh), units.data(), n * sizeof(char16_t));  // units may be ours
  FreeHeap();
  block_ = fresh;
  block_->size = static_cast<uint32_t>(n);
  block_->heap = arena == nullptr;
  block_->hash = hash;
}

void JsonChildren::FreeHeap() {
  if (block_ != nullptr && block_->heap) std::free(block_);
  block_ = nullptr;
}

void JsonChildren::Grow(size_t at_least, JsonArena* arena) {
  const size_t capacity = block_ ? block_->capacity : 0;
  const size_t n = size();
  size_t cap = capacity ? capacity * 2 : 4;
  if (cap < at_least) cap = at_least;
  if (cap > 0x7FFFFFFFu) throw std::bad_alloc();
  auto* fresh = static_cast<Header*>(NewBlock(cap * sizeof(JsonNode*), alignof(JsonNode*), arena));
  if (n) std::memcpy(Items(fresh), Items(block_), n * sizeof(JsonNode*));
  FreeHeap();
  block_ = fresh;
  block_->size = static_cast<uint32_t>(n);
  block_->capacity = static_cast<uint32_t>(cap);
  block_->heap = arena == nullptr;
}

void JsonChildren::Insert(size_t index, JsonNode* child) {
  if (block_ == nullptr || block_->size == block_->capacity) Grow(size() + 1, nullptr);
  JsonNode** items = Items(block_);
  std::memmove(items + index + 1, items + index, (block_->size - index) * sizeof(JsonNode*));
  items[index] = child;
  ++block_->size;
}

void JsonChildren::Erase(size_t index) {
  JsonNode** items = Items(block_);
  std::memmove(items + index, items + index + 1, (block_->size - index - 1) * sizeof(JsonNode*));
  --block_->size;
}

JsonNode* NewJsonNode(int kind) { return new JsonNode(kind); }

JsonNode* NewJsonNode(int kind, JsonArena* arena, bool counted) {
  if (arena == nullptr) return NewJsonNode(kind);
  void* memory = arena->Bump(sizeof(JsonNode), alignof(JsonNode));
  JsonNode* node = new (memory) JsonNode(kind);
  node->chunk_shift = arena->ChunkShift();
  if (counted) arena->Retain();
  return node;
}

void RetainJsonNode(JsonNode* node) {
  if (node == nullptr) return;
  if (node->arena() != nullptr) node->arena()->Hold();
  node->refs.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// True when this was the last reference. Holding the only reference, nobody else can add one,
// so the common case needs no read-modify-write.
bool DropRef(JsonNode* node) {
  if (node->refs.load(std::memory_order_acquire) == 1) return true;
  return node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// Frees dead nodes, handing their counts back to their arenas in batches.
class Freer {
 public:
  Freer() = default;
  Freer(const Freer&) = delete;
  Freer& operator=(const Freer&) = delete;
  ~Freer() { Flush(); }
  void Free(JsonNode* node) {
    JsonArena* arena = node->arena();
    if (arena == nullptr) {
      delete node;
      return;
    }
    node->~JsonNode();
    if (arena != arena_) {
      Flush();
      arena_ = arena;
    }
    ++pending_;
  }

 private:
  void Flush() {
    if (arena_ != nullptr) arena_->ReleaseMany(pending_);
    arena_ = nullptr;
    pending_ = 0;
  }
  JsonArena* arena_ = nullptr;
  int64_t pending_ = 0;
};

// A reference dropped that was not the last: the node lives on, held from outside its tree.
void Unheld(JsonArena* arena) {
  if (arena == nullptr) return;
  arena->Touched();
  arena->Unhold();
}

// Frees a node whose count reached zero, and every descendant whose count reaches zero with it.
// An arena whose tree is as built is dropped whole instead of visiting its nodes.
void Destroy(JsonNode* node) {
  if (node->arena() != nullptr && node->arena()->IsTop(node) && node->arena()->Droppable()) {
    node->arena()->Drop();
    return;
  }
  Freer freer;
  if (node->children().empty()) {
    freer.Free(node);
    return;
  }
  std::vector<JsonNode*> work;
  std::vector<JsonArena*> dropped;
  work.push_back(node);
  while (!work.empty()) {
    JsonNode* n = work.back();
    work.pop_back();
    for (JsonNode* c : n->children()) {
      if (c == nullptr) continue;
      JsonArena* arena = c->arena();
      if (arena != nullptr) {
        if (arena->dropping) continue;
        if (arena->IsHolder(n) && arena->Droppable()) {
          arena->dropping = true;
          dropped.push_back(arena);
          continue;
        }
      }
      if (c->parent == n) c->parent = nullptr;
      if (!DropRef(c)) {
        Unheld(arena);
        continue;
      }
      if (c->children().empty()) {
        freer.Free(c);
      } else {
        work.push_back(c);
      }
    }
    freer.Free(n);
  }
  for (JsonArena* arena : dropped) arena->Drop();
}

}  // namespace

void ReleaseJsonNode(JsonNode* node) {
  if (node == nullptr) return;
  JsonArena* arena = node->arena();  // read first: once the count is dropped the node may be gone
  if (!DropRef(node)) {
    // Whoever drops a parent's reference touches the arena itself (the node left its tree).
    if (arena != nullptr) arena->Unhold();
    return;
  }
  Destroy(node);
}

JsonNode* CopyJsonNode(const JsonNode& source) {
  // Containers are copied into an arena of their own; a lone scalar goes to the heap.
  JsonArena* arena = source.children().empty() ? nullptr : JsonArena::Create(64 * 1024);
  auto shallow = [arena](const JsonNode& s) {
    JsonNode* d = NewJsonNode(s.kind, arena);
    if (s.kind == kJsonReal) {
      d->real = s.real;
    } else if (!s.IsContainer()) {
      d->integer = s.integer;
    }
    if (!s.IsContainer()) d->text().Assign(s.text(), arena);
    return d;
  };
  JsonNode* root = nullptr;
  try {
    root = shallow(source);
    std::vector<std::pair<const JsonNode*, JsonNode*>> work;
    if (!source.children().empty()) work.emplace_back(&source, root);
    while (!work.empty()) {
      auto [s, d] = work.back();
      work.pop_back();
      d->children().Reserve(s->children().size(), arena);
      for (const JsonNode* c : s->children()) {
        JsonNode* cc = shallow(*c);
        cc->name.Assign(c->name, c->name.hash(), arena);
        cc->parent = d;
        d->children().PushBack(cc, arena);
        if (!c->children().empty()) work.emplace_back(c, cc);
      }
    }
  } catch (...) {
    ReleaseJsonNode(root);
    if (arena) arena->Release();
    throw;
  }
  if (arena) {
    arena->Built(root, nullptr);
    arena->Release();
  }
  return root;
}

void ClearJsonValue(JsonNode* node) {
  JsonChildren children;
  if (node->IsContainer()) {
    children.Swap(node->children());
  } else {
    node->text().Clear();
  }
  if (node->kind == kJsonObject) delete node->index;
  node->integer = 0;
  for (JsonNode* c : children) {
    if (c->parent == node) c->parent = nullptr;
    Touch(c);
    ReleaseJsonNode(c);
  }
}

void SetJsonNull(JsonNode* node) {
  ClearJsonValue(node);
  node->SetKind(kJsonNull);
}

void SetJsonBool(JsonNode* node, bool value) {
  ClearJsonValue(node);
  node->SetKind(kJsonBool);
  node->integer = value ? 1 : 0;
}

void SetJsonInteger(JsonNode* node, int64_t value) {
  ClearJsonValue(node);
  node->SetKind(kJsonInteger);
  node->integer = value;
  Touch(node);  // heap storage
  node->text().Assign(IntegerLiteral(value));
}

void SetJsonReal(JsonNode* node, double value) {
  ClearJsonValue(node);
  node->SetKind(kJsonReal);
  node->real = value;
  Touch(node);  // heap storage
  node->text().Assign(RealLiteral(value));
}

void SetJsonString(JsonNode* node, std::u16string_view value) {
  ClearJsonValue(node);
  node->SetKind(kJsonString);
  Touch(node);  // heap storage
  node->text().Assign(value);
}

void MakeJsonContainer(JsonNode* node, int kind) {
  // A container already of this kind keeps its children.
  if (node->kind == kind) return;
  ClearJsonValue(node);
  node->SetKind(kind);
}

// Keeps the kind and resets the value: false for a bool, 0 with the literal "0" for numbers, no
// text for a string and no children for a container.
void EmptyJsonNode(JsonNode* node) {
  const int kind = node->kind;
  ClearJsonValue(node);
  if (kind == kJsonReal) node->real = 0;
  if (kind == kJsonReal || kind == kJsonInteger) {
    Touch(node);  // heap storage
    node->text().Assign(u"0");
  }
}

std::u16string IntegerLiteral(int64_t value) {
  // The longest result, -9223372036854775808, takes 20 characters.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::u16string(buf, r.ptr);
}

std::u16string RealLiteral(double value) {
  if (!std::isfinite(value)) return u"null";
  char buf[400];
  // Fixed form never uses an exponent: 1e21 becomes 22 digits, and 5e-324 needs 326 characters,
  // hence the large buffer.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::u16string(buf, r.ptr);
}

void AppendJsonChild(JsonNode* container, JsonNode* child, bool build) {
  container->children().PushBack(child, build ? container->arena() : nullptr);
  Adopt(container, child, build);
  if (container->kind == kJsonObject) IndexAppended(container);
}

void InsertJsonChild(JsonNode* container, size_t index, JsonNode* child) {
  container->children().Insert(index, child);
  Adopt(container, child);
  InvalidateJsonIndex(container);
}

void ReplaceJsonChild(JsonNode* container, size_t index, JsonNode* child) {
  JsonNode* old = container->children()[index];
  if (old == child) {
    ReleaseJsonNode(child);  // the container already holds a reference
    return;
  }
  if (container->kind == kJsonObject) {
    child->name.Assign(old->name, old->name.hash());
  }
  container->children()[index] = child;
  Adopt(container, child);
  if (old->parent == container) old->parent = nullptr;
  Touch(old);
  ReleaseJsonNode(old);
}

void RemoveJsonChild(JsonNode* container, size_t index) {
  JsonNode* old = container->children()[index];
  container->children().Erase(index);
  InvalidateJsonIndex(container);
  if (old->parent == container) old->parent = nullptr;
  Touch(old);
  ReleaseJsonNode(old);
}

size_t JsonChildPosition(const JsonNode* child) {
  const JsonNode* p = child->parent;
  if (p == nullptr) return SIZE_MAX;
  if (p->kind == kJsonObject && p->children().size() >= kIndexFrom) {
    // Find by name through the index rather than scanning a large object.
    size_t pos = SIZE_MAX;
    if (FindJsonMember(p, child->name, child->name.hash(), &pos) == child) return pos;
  }
  const auto& ch = p->children();
  for (size_t i = ch.size(); i-- > 0;) {
    if (ch[i] == child) return i;
  }
  return SIZE_MAX;
}

void DetachJsonNode(JsonNode* node) {
  JsonNode* p = node->parent;
  if (p == nullptr) return;
  const size_t pos = JsonChildPosition(node);
  // The parent does not list this node, so only the link is cleared and no reference is released.
  if (pos == SIZE_MAX) {
    node->parent = nullptr;
    Touch(node);
    return;
  }
  // Releases the parent's reference, so the node is destroyed unless someone else holds one.
  RemoveJsonChild(p, pos);
}

JsonNode* FindJsonMember(const JsonNode* object, std::u16string_view name, uint32_t hash,
                         size_t* position) {
  const auto& ch = object->children();
  const size_t n = ch.size();
  JsonNode* mutable_object = const_cast<JsonNode*>(object);
  const bool scan = n < kIndexFrom || (object->index == nullptr && n <= kScanUpTo &&
                                       object->scans < kScansBeforeIndex);
  if (scan) {
    if (n >= kIndexFrom) ++mutable_object->scans;
    for (size_t i = 0; i < n; ++i) {
      JsonNode* c = ch[i];
      if (c->name.hash() == hash && SameName(c->name, name)) {
        if (position) *position = i;
        return c;
      }
    }
    return nullptr;
  }
  if (object->index == nullptr) BuildIndex(mutable_object);
  const JsonMemberIndex* index = object->index;
  uint64_t passed = 0, false_matches = 0;
  JsonNode* found = nullptr;
  for (uint32_t s = SlotOf(hash, index->mask);; s = (s + 1) & index->mask) {
    const uint32_t v = index->slots[s];
    if (v == 0) break;
    JsonNode* c = ch[v - 1];
    if (c->name.hash() == hash) {
      if (SameName(c->name, name)) {
        if (position) *position = v - 1;
        found = c;
        break;
      }
      ++false_matches;
    }
    ++passed;
  }
  CountMemberNameWork(passed, false_matches);
  return found;
}

void StoreJsonMember(JsonNode* object, std::u16string_view name, uint32_t hash, JsonNode* child,
                     bool build) {
  size_t pos = 0;
  if (FindJsonMember(object, name, hash, &pos) != nullptr) {
    ReplaceJsonChild(object, pos, child);
    return;
  }
  child->name.Assign(name, hash, build ? child->arena() : nullptr);
  AppendJsonChild(object, child, build);
}

void InvalidateJsonIndex(JsonNode* object) {
  if (object->kind != kJsonObject) return;
  delete object->index;
  // The next lookup in an object with enough members builds a fresh index.
  object->index = nullptr;
}

}  // namespace xlpush
