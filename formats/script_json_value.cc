#include "formats/script_json_value.h"

#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "formats/member_name_hash.h"

namespace xlpush::scriptjson {

char16_t* StringData::Allocate(size_t n) {
  if (n <= kInline) {
    units[kInline] = static_cast<char16_t>(n);
    return units;
  }
  Rep* r = static_cast<Rep*>(::operator new(sizeof(Rep) + n * sizeof(char16_t)));
  r->size = n;
  std::memcpy(units, &r, sizeof r);
  units[kInline] = kHeapTag;
  return reinterpret_cast<char16_t*>(r + 1);
}

void StringData::Assign(std::u16string_view s) {
  char16_t* to = Allocate(s.size());
  if (!s.empty()) std::memcpy(to, s.data(), s.size() * sizeof(char16_t));
}

void StringData::Free() noexcept {
  if (on_heap()) ::operator delete(rep());
  Clear();
}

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
  v.p_.string = s.d_;
  s.d_.Clear();
  return v;
}

Value Value::NewArray() {
  Value v;
  v.p_.array = new Array();
  v.kind_ = Kind::kArray;
  return v;
}

Value Value::ArrayOf(Value* first, Value* last) {
  Value v;
  v.p_.array = new Array(std::make_move_iterator(first), std::make_move_iterator(last));
  v.kind_ = Kind::kArray;
  return v;
}

Value Value::NewObject() {
  Value v;
  v.p_.object = new Object();
  v.kind_ = Kind::kObject;
  return v;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // Take the other payload first: it may live inside this value's tree.
    Value old;
    old.kind_ = kind_;
    old.bool_ = bool_;
    old.p_ = p_;
    kind_ = other.kind_;
    bool_ = other.bool_;
    p_ = other.p_;
    other.kind_ = Kind::kUndefined;
    // old is released here, after the move
  }
  return *this;
}

void Value::FreeShallow() noexcept {
  switch (kind_) {
    case Kind::kString:
      p_.string.Free();
      break;
    case Kind::kArray:
      delete p_.array;
      break;
    case Kind::kObject:
      delete p_.object;
      break;
    default:
      break;
  }
  kind_ = Kind::kUndefined;
}

void Value::Release() noexcept {
  // Containers nested in this one are moved onto an explicit stack before their parent is freed,
  // so every delete sees only flat children and nothing recurses.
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
    current.kind_ = pending.back().kind_;
    current.p_ = pending.back().p_;
    pending.back().kind_ = Kind::kUndefined;
    pending.pop_back();
  }
}

namespace {

size_t HashOf(std::u16string_view s) { return MemberNameHash(s); }

constexpr size_t kNpos = static_cast<size_t>(-1);

}  // namespace

void Object::AddToIndex(uint32_t member) const {
  const size_t mask = index_.size() - 1;
  size_t slot = HashOf(members_[member].name.view()) & mask;
  uint64_t passed = 0;
  for (; index_[slot] != 0; slot = (slot + 1) & mask) ++passed;
  index_[slot] = member + 1;
  CountMemberNameWork(passed, 0);
}

size_t Object::IndexCapacity(size_t members) {
  size_t capacity = 32;
  while (capacity < members * 2) capacity *= 2;
  return capacity;
}

void Object::Rebuild() const {
  index_.assign(IndexCapacity(members_.size()), 0);
  for (size_t i = 0; i < members_.size(); ++i) AddToIndex(static_cast<uint32_t>(i));
}

size_t Object::FindIndex(std::u16string_view name) const {
  if (members_.size() <= kLinearLimit) {
    for (size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].name.view() == name) return i;
    }
    return kNpos;
  }
  if (index_.empty()) Rebuild();
  const size_t mask = index_.size() - 1;
  uint64_t passed = 0;
  size_t found = kNpos;
  for (size_t slot = HashOf(name) & mask; index_[slot] != 0; slot = (slot + 1) & mask) {
    const uint32_t i = index_[slot] - 1;
    if (members_[i].name.view() == name) {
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
  return i == kNpos ? nullptr : &members_[i].value;
}

Value* Object::Set(JsString name, Value value) {
  const size_t i = FindIndex(name.view());
  if (i != kNpos) {
    members_[i].value = std::move(value);
    return &members_[i].value;
  }
  members_.push_back(Member{std::move(name), std::move(value)});
  if (members_.size() > kLinearLimit) {
    if (index_.empty() || members_.size() * 2 > index_.size()) {
      Rebuild();
    } else {
      AddToIndex(static_cast<uint32_t>(members_.size() - 1));
    }
  }
  return &members_.back().value;
}

Value* Object::Set(std::u16string_view name, Value value) {
  const size_t i = FindIndex(name);
  if (i != kNpos) {
    members_[i].value = std::move(value);
    return &members_[i].value;
  }
  return Set(JsString(name), std::move(value));
}

bool Object::AdoptUnique(Member* first, Member* last, std::vector<uint32_t>* scratch) {
  const size_t n = static_cast<size_t>(last - first);
  if (n <= kLinearLimit) {
    for (size_t i = 1; i < n; ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (first[i].name.view() == first[j].name.view()) return false;
      }
    }
  } else {
    std::vector<uint32_t>& table = *scratch;
    table.assign(IndexCapacity(n), 0);
    const size_t mask = table.size() - 1;
    uint64_t passed = 0;
    bool unique = true;
    for (size_t i = 0; i < n && unique; ++i) {
      const std::u16string_view name = first[i].name.view();
      size_t slot = HashOf(name) & mask;
      for (; table[slot] != 0; slot = (slot + 1) & mask) {
        if (first[table[slot] - 1].name.view() == name) {
          unique = false;
          break;
        }
        ++passed;
      }
      table[slot] = static_cast<uint32_t>(i + 1);
    }
    CountMemberNameWork(passed, 0);
    if (!unique) return false;
  }
  members_.reserve(n);
  for (Member* m = first; m != last; ++m) members_.push_back(std::move(*m));
  return true;
}

bool Object::Remove(std::u16string_view name) {
  const size_t i = FindIndex(name);
  if (i == kNpos) return false;
  Value gone = std::move(members_[i].value);  // released after the member list is consistent
  members_.erase(members_.begin() + static_cast<ptrdiff_t>(i));
  index_.clear();
  return true;
}

}  // namespace xlpush::scriptjson
