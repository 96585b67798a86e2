#include "formats/script_json_value.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "formats/json_node.h"
#include "formats/member_name_hash.h"

namespace xlpush::scriptjson {

// The sizes the tree's memory figures rest on (64-bit builds).
static_assert(sizeof(void*) != 8 || (sizeof(Value) == 16 && sizeof(Member) == 32 &&
                                     sizeof(Array) == 16 && sizeof(Object) == 32));

namespace {

void* HeapBlock(size_t bytes) {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Values and members are moved bitwise: none points into itself, and the source is then treated
// as raw memory (never destroyed).
template <typename T>
void MoveBits(T* to, const T* from, size_t n) {
  if (n != 0) std::memmove(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(T));
}

// List capacity for at least `at_least` entries when `capacity` are not enough.
size_t GrownCapacity(size_t capacity, size_t at_least) {
  const size_t grown = std::max<size_t>({at_least, capacity * 2, 4});
  if (grown > 0x7FFFFFFF) throw std::bad_alloc();
  return grown;
}

constexpr size_t kNpos = static_cast<size_t>(-1);

}  // namespace

// ---- JsString ----

JsString::JsString(std::u16string_view units) {
  char16_t* to = Reset(units.size());
  if (!units.empty()) std::memcpy(to, units.data(), units.size() * sizeof(char16_t));
}

JsString JsString::Borrowed(const char16_t* units, size_t n) {
  JsString s;
  s.data_ = const_cast<char16_t*>(units);
  s.size_ = static_cast<uint32_t>(n);
  return s;
}

char16_t* JsString::Reset(size_t n) {
  Free();
  if (n > UINT32_MAX) throw std::bad_alloc();
  data_ = static_cast<char16_t*>(HeapBlock(n * sizeof(char16_t)));
  size_ = static_cast<uint32_t>(n);
  heap_ = 1;
  return data_;
}

void JsString::FreeHeap() noexcept { std::free(data_); }

// ---- Value ----

Value Value::Null() {
  Value v;
  v.kind_ = Kind::kNull;
  return v;
}

Value Value::Boolean(bool b) {
  Value v;
  v.kind_ = Kind::kBoolean;
  v.bool_ = b;
  return v;
}

Value Value::Number(double d) {
  Value v;
  v.kind_ = Kind::kNumber;
  v.p_.number = d;
  return v;
}

Value Value::String(JsString s) {
  Value v;
  v.kind_ = Kind::kString;
  v.heap_ = s.heap_ != 0;
  v.size_ = s.size_;
  v.p_.units = s.data_;
  s.Forget();
  return v;
}

Value Value::NewArray() { return OfArray(new (HeapBlock(sizeof(Array))) Array(), true); }

Value Value::NewObject() { return OfObject(new (HeapBlock(sizeof(Object))) Object(), true); }

Value Value::OfArray(Array* array, bool owned) {
  Value v;
  v.kind_ = Kind::kArray;
  v.heap_ = owned;
  v.p_.array = array;
  return v;
}

Value Value::OfObject(Object* object, bool owned) {
  Value v;
  v.kind_ = Kind::kObject;
  v.heap_ = owned;
  v.p_.object = object;
  return v;
}

Value& Value::MoveOver(Value& other) noexcept {
  if (this != &other) {
    // Take the other payload first: it may live inside this value's tree.
    Value old(std::move(*this));
    TakeFrom(other);
    // old is released here, after the move
  }
  return *this;
}

void Value::FreeShallow() noexcept {
  switch (kind_) {
    case Kind::kString:
      if (heap_) std::free(p_.units);
      break;
    case Kind::kArray: {
      Array* a = p_.array;
      for (Value& element : *a) {
        if (element.kind_ == Kind::kString) element.FreeShallow();
      }
      if (a->heap_data_) std::free(a->data_);
      if (heap_) std::free(a);
      break;
    }
    case Kind::kObject: {
      Object* o = p_.object;
      for (Member& m : o->members()) {
        m.name.Free();
        if (m.value.kind_ == Kind::kString) m.value.FreeShallow();
      }
      o->DropIndex();
      if (o->heap_data_) std::free(o->data_);
      if (heap_) std::free(o);
      break;
    }
    default:
      break;
  }
  kind_ = Kind::kUndefined;
}

void Value::Release() noexcept {
  if (kind_ == Kind::kString) {
    FreeShallow();
    return;
  }
  // Containers nested in this one are moved onto an explicit stack before their parent is freed,
  // so every free sees only flat children and nothing recurses.
  std::vector<Value> pending;
  Value current(std::move(*this));
  for (;;) {
    if (current.kind_ == Kind::kArray) {
      for (Value& child : *current.p_.array) {
        if (child.is_container()) pending.push_back(std::move(child));
      }
    } else if (current.kind_ == Kind::kObject) {
      for (Member& m : current.p_.object->members()) {
        if (m.value.is_container()) pending.push_back(std::move(m.value));
      }
    }
    current.FreeShallow();
    if (pending.empty()) break;
    current = std::move(pending.back());
    pending.pop_back();
  }
}

// ---- Array ----

template <typename T>
void EntryList<T>::Grow(size_t at_least) {
  const size_t capacity = GrownCapacity(capacity_, at_least);
  auto* moved = static_cast<T*>(HeapBlock(capacity * sizeof(T)));
  MoveBits(moved, data_, size_);
  if (heap_data_) std::free(data_);
  data_ = moved;
  capacity_ = static_cast<uint32_t>(capacity);
  heap_data_ = 1;
}

template class EntryList<Value>;
template class EntryList<Member>;

void Array::Resize(size_t n) {
  if (n <= size_) return;
  Reserve(n);
  for (size_t i = size_; i < n; ++i) new (data_ + i) Value();
  size_ = static_cast<uint32_t>(n);
}

void Array::PushBack(Value v) {
  if (size_ == capacity_) Grow(size_ + 1);
  new (data_ + size_) Value(std::move(v));
  ++size_;
}

void Array::Insert(size_t index, Value v) {
  if (size_ == capacity_) Grow(size_ + 1);
  MoveBits(data_ + index + 1, data_ + index, size_ - index);
  new (data_ + index) Value(std::move(v));
  ++size_;
}

void Array::Erase(size_t index) {
  Value gone(std::move(data_[index]));  // released after the list is consistent
  MoveBits(data_ + index, data_ + index + 1, size_ - index - 1);
  --size_;
}

// ---- Object ----

namespace {

size_t HashOf(std::u16string_view s) { return MemberNameHash(s); }

// True when a name repeats among the n members. Small lists compare pairwise; larger ones go
// through a table of positions keyed by the name hash (in *scratch), so the check stays linear.
bool HasRepeatedName(const Member* members, size_t n, size_t slots,
                     std::vector<uint32_t>* scratch) {
  // Up to 32 members: a 64-bit filter over length, first and last unit; a name is compared in
  // full only with earlier ones that share its filter bit (at most 31 each, so still linear).
  constexpr size_t kFiltered = 32;
  if (n <= kFiltered) {
    uint8_t keys[kFiltered];
    uint64_t seen = 0;
    for (size_t i = 0; i < n; ++i) {
      const std::u16string_view name = members[i].name.view();
      const unsigned key =
          name.empty() ? 0
                       : static_cast<unsigned>(name.size() * 37 + name[0] * 7 + name.back()) & 63;
      if ((seen >> key & 1) != 0) {
        for (size_t j = 0; j < i; ++j) {
          if (keys[j] == key && members[j].name.view() == name) return true;
        }
      }
      seen |= uint64_t{1} << key;
      keys[i] = static_cast<uint8_t>(key);
    }
    return false;
  }
  std::vector<uint32_t>& table = *scratch;
  table.assign(slots, 0);
  const size_t mask = slots - 1;
  uint64_t passed = 0;
  bool repeated = false;
  for (size_t i = 0; i < n && !repeated; ++i) {
    const std::u16string_view name = members[i].name.view();
    size_t slot = HashOf(name) & mask;
    for (; table[slot] != 0; slot = (slot + 1) & mask) {
      if (members[table[slot] - 1].name.view() == name) {
        repeated = true;
        break;
      }
      ++passed;
    }
    table[slot] = static_cast<uint32_t>(i + 1);
  }
  CountMemberNameWork(passed, 0);
  return repeated;
}

}  // namespace

void Object::AddToIndex(uint32_t member) const {
  const size_t mask = index_slots_ - 1;
  size_t slot = HashOf(data_[member].name.view()) & mask;
  uint64_t passed = 0;
  for (; index_[slot] != 0; slot = (slot + 1) & mask) ++passed;
  index_[slot] = member + 1;
  CountMemberNameWork(passed, 0);
}

// A power of two, so that size - 1 works as a mask, and at least twice the member count, so probes
// meet an empty slot. 16 members get 32 slots, 17 get 64.
size_t Object::IndexCapacity(size_t members) {
  size_t capacity = 32;
  while (capacity < members * 2) capacity *= 2;
  return capacity;
}

void Object::DropIndex() const {
  if (index_slots_ != 0 && heap_index_) std::free(index_);
  arena_ = nullptr;
  index_slots_ = 0;
  heap_index_ = 0;
}

void Object::Rebuild() const {
  JsonArena* const arena = index_slots_ == 0 && !heap_data_ ? arena_ : nullptr;
  DropIndex();
  const size_t slots = IndexCapacity(size_);
  const size_t bytes = slots * sizeof(uint32_t);
  if (arena != nullptr) {
    index_ = static_cast<uint32_t*>(arena->Bump(bytes, alignof(uint32_t)));
  } else {
    index_ = static_cast<uint32_t*>(HeapBlock(bytes));
    heap_index_ = 1;
  }
  std::memset(index_, 0, bytes);
  index_slots_ = static_cast<uint32_t>(slots);
  for (size_t i = 0; i < size_; ++i) AddToIndex(static_cast<uint32_t>(i));
}

size_t Object::FindIndex(std::u16string_view name) const {
  if (size_ <= kLinearLimit) {
    for (size_t i = 0; i < size_; ++i) {
      if (data_[i].name.view() == name) return i;
    }
    return kNpos;
  }
  if (index_slots_ == 0) Rebuild();
  const size_t mask = index_slots_ - 1;
  uint64_t passed = 0;
  size_t found = kNpos;
  for (size_t slot = HashOf(name) & mask; index_[slot] != 0; slot = (slot + 1) & mask) {
    const uint32_t i = index_[slot] - 1;
    if (data_[i].name.view() == name) {
      found = i;
      break;
    }
    ++passed;
  }
  CountMemberNameWork(passed, 0);
  return found;
}

Value* Object::Find(std::u16string_view name) {
  const size_t i = FindIndex(name);
  return i == kNpos ? nullptr : &data_[i].value;
}

Value* Object::Set(JsString name, Value value) {
  const size_t i = FindIndex(name.view());
  if (i != kNpos) {
    data_[i].value = std::move(value);
    return &data_[i].value;
  }
  if (size_ == capacity_) Grow(size_ + 1);
  new (data_ + size_) Member{std::move(name), std::move(value)};
  ++size_;
  if (size_ > kLinearLimit) {
    if (index_slots_ == 0 || size_ * 2 > index_slots_) {
      Rebuild();
    } else {
      AddToIndex(size_ - 1);
    }
  }
  return &data_[size_ - 1].value;
}

Value* Object::Set(std::u16string_view name, Value value) {
  const size_t i = FindIndex(name);
  if (i != kNpos) {
    data_[i].value = std::move(value);
    return &data_[i].value;
  }
  return Set(JsString(name), std::move(value));
}

bool Object::Remove(std::u16string_view name) {
  const size_t i = FindIndex(name);
  if (i == kNpos) return false;
  Value gone = std::move(data_[i].value);  // released after the member list is consistent
  data_[i].name.Free();
  MoveBits(data_ + i, data_ + i + 1, size_ - i - 1);
  --size_;
  DropIndex();
  return true;
}

void Object::Adopt(Member* members, size_t n, std::vector<uint32_t>* scratch) {
  Borrow(members, n);
  if (!HasRepeatedName(members, n, IndexCapacity(n), scratch)) return;
  // Rare: set the members one by one, in place (a member is written only where one was already
  // taken out). The index this needs lives on the heap and goes at the end, so the object still
  // owns nothing but what it owned before.
  JsonArena* const arena = arena_;
  arena_ = nullptr;  // the working index goes to the heap
  size_ = 0;
  for (size_t i = 0; i < n; ++i) {
    Member m{std::move(members[i].name), std::move(members[i].value)};
    Set(std::move(m.name), std::move(m.value));
  }
  DropIndex();
  arena_ = arena;
}

}  // namespace xlpush::scriptjson
