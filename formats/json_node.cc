#include "formats/json_node.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace xlpush {

// Open addressing over member positions. Small objects are searched linearly (comparing the
// stored hashes first), which beats hashing for the few members most objects have.
struct JsonMemberIndex {
  std::vector<uint32_t> slots;  // 0 = empty, otherwise position + 1
  uint32_t mask = 0;
};

namespace {

constexpr size_t kIndexFrom = 16;

uint32_t SlotOf(uint32_t hash, uint32_t mask) {
  uint32_t h = hash * 0x9E3779B1u;
  return (h ^ (h >> 15)) & mask;
}

void IndexInsert(JsonMemberIndex* index, uint32_t hash, uint32_t position) {
  uint32_t s = SlotOf(hash, index->mask);
  while (index->slots[s] != 0) s = (s + 1) & index->mask;
  index->slots[s] = position + 1;
}

void BuildIndex(JsonNode* object) {
  const size_t n = object->children.size();
  size_t cap = 32;
  while (cap < n * 2) cap *= 2;
  if (object->index == nullptr) object->index = new JsonMemberIndex;
  JsonMemberIndex* index = object->index;
  index->slots.assign(cap, 0);
  index->mask = static_cast<uint32_t>(cap - 1);
  for (size_t i = 0; i < n; ++i) {
    IndexInsert(index, object->children[i]->name_hash, static_cast<uint32_t>(i));
  }
}

// Adds the member just appended at the end of the list.
void IndexAppended(JsonNode* object) {
  const size_t n = object->children.size();
  if (n < kIndexFrom) return;
  if (object->index == nullptr || n * 2 > object->index->slots.size()) {
    BuildIndex(object);
    return;
  }
  IndexInsert(object->index, object->children.back()->name_hash, static_cast<uint32_t>(n - 1));
}

void Adopt(JsonNode* container, JsonNode* child) { child->parent = container; }

}  // namespace

JsonNode::~JsonNode() { delete index; }

std::u16string_view JsonNode::Literal() const {
  switch (kind) {
    case kJsonNull:
      return u"null";
    case kJsonBool:
      return integer ? u"true" : u"false";
    case kJsonReal:
    case kJsonInteger:
      return text;
    default:
      return {};
  }
}

JsonNode* NewJsonNode(int kind) {
  JsonNode* node = new JsonNode;
  node->kind = kind;
  return node;
}

void RetainJsonNode(JsonNode* node) {
  if (node) node->refs.fetch_add(1, std::memory_order_relaxed);
}

namespace {

bool DropRef(JsonNode* node) { return node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1; }

// Frees a node whose count reached zero, and every descendant whose count reaches zero with it.
void Destroy(JsonNode* node) {
  if (node->children.empty()) {
    delete node;
    return;
  }
  std::vector<JsonNode*> work;
  work.push_back(node);
  while (!work.empty()) {
    JsonNode* n = work.back();
    work.pop_back();
    for (JsonNode* c : n->children) {
      if (c == nullptr) continue;
      if (c->parent == n) c->parent = nullptr;
      if (!DropRef(c)) continue;
      if (c->children.empty()) {
        delete c;
      } else {
        work.push_back(c);
      }
    }
    delete n;
  }
}

}  // namespace

void ReleaseJsonNode(JsonNode* node) {
  if (node == nullptr || !DropRef(node)) return;
  Destroy(node);
}

JsonNode* CopyJsonNode(const JsonNode& source) {
  auto shallow = [](const JsonNode& s) {
    JsonNode* d = NewJsonNode(s.kind);
    d->integer = s.integer;
    d->real = s.real;
    d->text = s.text;
    return d;
  };
  JsonNode* root = shallow(source);
  if (source.children.empty()) return root;
  try {
    std::vector<std::pair<const JsonNode*, JsonNode*>> work;
    work.emplace_back(&source, root);
    while (!work.empty()) {
      auto [s, d] = work.back();
      work.pop_back();
      d->children.reserve(s->children.size());
      for (const JsonNode* c : s->children) {
        JsonNode* cc = shallow(*c);
        cc->name = c->name;
        cc->name_hash = c->name_hash;
        cc->parent = d;
        d->children.push_back(cc);
        if (!c->children.empty()) work.emplace_back(c, cc);
      }
    }
  } catch (...) {
    ReleaseJsonNode(root);
    throw;
  }
  return root;
}

void ClearJsonValue(JsonNode* node) {
  std::vector<JsonNode*> children;
  children.swap(node->children);
  delete node->index;
  node->index = nullptr;
  node->text.clear();
  node->integer = 0;
  node->real = 0;
  for (JsonNode* c : children) {
    if (c->parent == node) c->parent = nullptr;
    ReleaseJsonNode(c);
  }
}

void SetJsonNull(JsonNode* node) {
  ClearJsonValue(node);
  node->kind = kJsonNull;
}

void SetJsonBool(JsonNode* node, bool value) {
  ClearJsonValue(node);
  node->kind = kJsonBool;
  node->integer = value ? 1 : 0;
}

void SetJsonInteger(JsonNode* node, int64_t value) {
  ClearJsonValue(node);
  node->kind = kJsonInteger;
  node->integer = value;
  node->real = static_cast<double>(value);
  node->text = IntegerLiteral(value);
}

void SetJsonReal(JsonNode* node, double value) {
  ClearJsonValue(node);
  node->kind = kJsonReal;
  node->real = value;
  node->text = RealLiteral(value);
}

void SetJsonString(JsonNode* node, std::u16string value) {
  ClearJsonValue(node);
  node->kind = kJsonString;
  node->text = std::move(value);
}

void MakeJsonContainer(JsonNode* node, int kind) {
  if (node->kind == kind) return;
  ClearJsonValue(node);
  node->kind = kind;
}

void EmptyJsonNode(JsonNode* node) {
  const int kind = node->kind;
  ClearJsonValue(node);
  if (kind == kJsonReal || kind == kJsonInteger) node->text = u"0";
}

std::u16string IntegerLiteral(int64_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::u16string(buf, r.ptr);
}

std::u16string RealLiteral(double value) {
  if (!std::isfinite(value)) return u"null";
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::u16string(buf, r.ptr);
}

uint32_t JsonNameHash(std::u16string_view name) {
  uint32_t h = 2166136261u;
  for (char16_t u : name) h = (h ^ u) * 16777619u;
  return h;
}

void AppendJsonChild(JsonNode* container, JsonNode* child) {
  container->children.push_back(child);
  Adopt(container, child);
  if (container->kind == kJsonObject) IndexAppended(container);
}

void InsertJsonChild(JsonNode* container, size_t index, JsonNode* child) {
  container->children.insert(container->children.begin() + static_cast<ptrdiff_t>(index), child);
  Adopt(container, child);
  InvalidateJsonIndex(container);
}

void ReplaceJsonChild(JsonNode* container, size_t index, JsonNode* child) {
  JsonNode* old = container->children[index];
  if (old == child) {
    ReleaseJsonNode(child);  // the container already holds a reference
    return;
  }
  if (container->kind == kJsonObject) {
    child->name = old->name;
    child->name_hash = old->name_hash;
  }
  container->children[index] = child;
  Adopt(container, child);
  if (old->parent == container) old->parent = nullptr;
  ReleaseJsonNode(old);
}

void RemoveJsonChild(JsonNode* container, size_t index) {
  JsonNode* old = container->children[index];
  container->children.erase(container->children.begin() + static_cast<ptrdiff_t>(index));
  InvalidateJsonIndex(container);
  if (old->parent == container) old->parent = nullptr;
  ReleaseJsonNode(old);
}

size_t JsonChildPosition(const JsonNode* child) {
  const JsonNode* p = child->parent;
  if (p == nullptr) return SIZE_MAX;
  if (p->kind == kJsonObject && p->children.size() >= kIndexFrom) {
    // Find by name through the index rather than scanning a large object.
    size_t pos = SIZE_MAX;
    if (FindJsonMember(p, child->name, child->name_hash, &pos) == child) return pos;
  }
  const auto& ch = p->children;
  for (size_t i = ch.size(); i-- > 0;) {
    if (ch[i] == child) return i;
  }
  return SIZE_MAX;
}

void DetachJsonNode(JsonNode* node) {
  JsonNode* p = node->parent;
  if (p == nullptr) return;
  const size_t pos = JsonChildPosition(node);
  if (pos == SIZE_MAX) {
    node->parent = nullptr;
    return;
  }
  RemoveJsonChild(p, pos);
}

JsonNode* FindJsonMember(const JsonNode* object, std::u16string_view name, uint32_t hash,
                         size_t* position) {
  const auto& ch = object->children;
  const size_t n = ch.size();
  if (n < kIndexFrom) {
    for (size_t i = 0; i < n; ++i) {
      JsonNode* c = ch[i];
      if (c->name_hash == hash && c->name == name) {
        if (position) *position = i;
        return c;
      }
    }
    return nullptr;
  }
  JsonNode* mutable_object = const_cast<JsonNode*>(object);
  if (object->index == nullptr) BuildIndex(mutable_object);
  const JsonMemberIndex* index = object->index;
  for (uint32_t s = SlotOf(hash, index->mask);; s = (s + 1) & index->mask) {
    const uint32_t v = index->slots[s];
    if (v == 0) return nullptr;
    JsonNode* c = ch[v - 1];
    if (c->name_hash == hash && c->name == name) {
      if (position) *position = v - 1;
      return c;
    }
  }
}

void StoreJsonMember(JsonNode* object, std::u16string name, uint32_t hash, JsonNode* child) {
  size_t pos = 0;
  if (FindJsonMember(object, name, hash, &pos) != nullptr) {
    ReplaceJsonChild(object, pos, child);
    return;
  }
  child->name = std::move(name);
  child->name_hash = hash;
  AppendJsonChild(object, child);
}

void InvalidateJsonIndex(JsonNode* object) {
  delete object->index;
  object->index = nullptr;
}

}  // namespace xlpush
