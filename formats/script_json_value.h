// The value tree under ScriptJson: one JSON value of the script world (undefined, null, booleans,
// doubles, UTF-16 strings, arrays, objects with members in insertion order). Nothing here recurses
// per nesting level: releasing a value nested a million levels deep walks an explicit stack.
//
// Storage: every string, array and object keeps its units, elements or members in one block that
// comes either from the heap (owned, freed with the value) or from a JsonArena (borrowed: a tree
// read into an arena is a handful of big chunks instead of a block per container). A value that
// borrows arena storage must be released or abandoned before that arena is. Changes never take
// new storage from an arena: an arena container that grows moves its list to the heap, so a
// long-lived tree changed over and over does not grow its arena. Blocks are moved bitwise: no
// value points into itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace xlpush {
class JsonArena;
}

namespace xlpush::scriptjson {

// A UTF-16 string: its units owned on the heap, or borrowed from an arena.
class JsString {
 public:
  JsString() = default;
  explicit JsString(std::u16string_view units);  // a heap copy
  // Units that live in an arena outliving the string: taken as they are, never freed here.
  static JsString Borrowed(const char16_t* units, size_t n);
  // For a reader, on an empty string: units in a block of std::malloc (owned true) taken over,
  // or borrowed from an arena. Written in place: no string is built aside.
  void Assume(char16_t* units, size_t n, bool owned) {
    data_ = units;
    size_ = static_cast<uint32_t>(n);
    heap_ = owned;
  }
  JsString(JsString&& other) noexcept : data_(other.data_), size_(other.size_), heap_(other.heap_) {
    other.Forget();
  }
  JsString& operator=(JsString&& other) noexcept {
    if (this != &other) {
      Free();
      data_ = other.data_;
      size_ = other.size_;
      heap_ = other.heap_;
      other.Forget();
    }
    return *this;
  }
  JsString(const JsString&) = delete;
  JsString& operator=(const JsString&) = delete;
  ~JsString() { Free(); }

  // Makes this a heap string of n units, to be filled through the returned pointer (valid until
  // the string is moved or changed).
  char16_t* Reset(size_t n);

  std::u16string_view view() const { return {data_, size_}; }

 private:
  friend class Value;
  friend class Object;
  void Free() noexcept {
    if (heap_) FreeHeap();
    Forget();
  }
  void FreeHeap() noexcept;
  void Forget() {
    data_ = nullptr;
    size_ = 0;
    heap_ = 0;
  }
  char16_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t heap_ = 0;  // data_ is a heap block of this string's own
};

class Value;
class Array;
class Object;

enum class Kind : uint8_t { kUndefined, kNull, kBoolean, kNumber, kString, kArray, kObject };

// One value; moves are cheap, copies do not exist. A default-constructed Value is undefined ("no
// value"): the value of a missing member, of an array hole and of a blank text read with Load.
class Value {
 public:
  Value() noexcept { p_.number = 0; }
  static Value Null();
  static Value Boolean(bool b);
  static Value Number(double d);
  static Value String(JsString s);
  static Value String(std::u16string_view units) { return String(JsString(units)); }
  static Value NewArray();
  static Value NewObject();
  // Containers whose header block (the Array or Object followed by its list) was made by a reader:
  // owned is true for a heap block, false for one borrowed from an arena.
  static Value OfArray(Array* array, bool owned);
  static Value OfObject(Object* object, bool owned);

  Value(Value&& other) noexcept { TakeFrom(other); }
  Value& operator=(Value&& other) noexcept {
    if (kind_ >= Kind::kString) return MoveOver(other);
    if (this != &other) TakeFrom(other);
    return *this;
  }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  ~Value() {
    if (kind_ >= Kind::kString) Release();
  }

  // Drops the value without visiting it. Only for a tree that owns no heap storage (as read into
  // an arena and not changed since): its memory goes with its arena.
  void Abandon() { kind_ = Kind::kUndefined; }

  // In-place builders for a reader, on an undefined value (nothing is released). A string's
  // units are a block of std::malloc taken over (owned) or borrowed from an arena.
  void BecomeNumber(double d) {
    kind_ = Kind::kNumber;
    p_.number = d;
  }
  void BecomeBoolean(bool b) {
    kind_ = Kind::kBoolean;
    bool_ = b;
  }
  void BecomeNull() { kind_ = Kind::kNull; }
  void BecomeString(char16_t* units, size_t n, bool owned) {
    kind_ = Kind::kString;
    heap_ = owned;
    size_ = static_cast<uint32_t>(n);
    p_.units = units;
  }

  Kind kind() const { return kind_; }
  bool is_container() const { return kind_ == Kind::kArray || kind_ == Kind::kObject; }
  // Null or undefined: what the script world cannot apply an accessor to.
  bool is_nullish() const { return kind_ == Kind::kUndefined || kind_ == Kind::kNull; }
  bool boolean() const { return bool_; }
  double number() const { return p_.number; }
  std::u16string_view string() const { return {p_.units, size_}; }
  // Valid only for the matching kind.
  Array& array() { return *p_.array; }
  const Array& array() const { return *p_.array; }
  Object& object() { return *p_.object; }
  const Object& object() const { return *p_.object; }

 private:
  friend class Array;
  friend class Object;
  void Release() noexcept;
  // Takes the other's payload over this one's (which owns nothing by now).
  // One copy of the whole value (fields copied one by one would be read back in pieces).
  void TakeFrom(Value& other) {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Value));
    other.kind_ = Kind::kUndefined;
  }
  // Move assignment over a value with a payload to release.
  Value& MoveOver(Value& other) noexcept;
  // Frees this value's own payload; a container must hold no containers any more.
  void FreeShallow() noexcept;

  Kind kind_ = Kind::kUndefined;
  bool heap_ = false;  // the payload block (units, or container header) is owned
  bool bool_ = false;
  uint32_t size_ = 0;  // units of a string
  union Payload {
    double number;
    char16_t* units;
    Array* array;
    Object* object;
  };
  Payload p_;
};

struct Member {
  JsString name;
  Value value;
};

// The list under an array or object: entries in one block, owned on the heap or borrowed.
template <typename T>
class EntryList {
 public:
  void Reserve(size_t n) {
    if (n > capacity_) Grow(n);
  }

 protected:
  // Moves the entries to a heap block of at least `at_least` entries.
  void Grow(size_t at_least);
  void Borrow(T* entries, size_t n) {
    data_ = entries;
    size_ = capacity_ = static_cast<uint32_t>(n);
    heap_data_ = 0;
  }

  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ : 31 = 0;
  uint32_t heap_data_ : 1 = 0;  // data_ is a heap block of the list's own
};

// Elements of an array, holes (undefined values) included.
class Array : private EntryList<Value> {
 public:
  // An empty list; Adopt gives it elements in place.
  Array() = default;
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Value& operator[](size_t i) { return data_[i]; }
  const Value& operator[](size_t i) const { return data_[i]; }
  Value* begin() { return data_; }
  Value* end() { return data_ + size_; }
  const Value* begin() const { return data_; }
  const Value* end() const { return data_ + size_; }

  using EntryList<Value>::Reserve;
  // Extends the list with holes (never shrinks it).
  void Resize(size_t n);
  void PushBack(Value v);
  // Puts v at 0 <= index <= size, later elements moving up.
  void Insert(size_t index, Value v);
  // Removes (and releases) the element at index < size, later elements moving down.
  void Erase(size_t index);

  // For a reader: n elements that live elsewhere (right after this header, or in an arena) and
  // now belong to the list, which does not own their block.
  void Adopt(Value* elements, size_t n) { Borrow(elements, n); }

 private:
  friend class Value;
};

// Members in insertion order with unique names. Large objects keep a hash index so that reading a
// wide object stays linear.
class Object : private EntryList<Member> {
 public:
  // An empty object. arena: where the object's member list lives, if it was read into one; the
  // index of a large object that is only read goes there too, so reading it owns no heap storage.
  explicit Object(JsonArena* arena = nullptr) : heap_index_(0), arena_(arena) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  size_t size() const { return size_; }
  std::span<Member> members() { return {data_, size_}; }
  std::span<const Member> members() const { return {data_, size_}; }

  using EntryList<Member>::Reserve;
  // The member's value, or nullptr when there is no member of that name.
  Value* Find(std::u16string_view name);
  const Value* Find(std::u16string_view name) const {
    return const_cast<Object*>(this)->Find(name);
  }
  // A new name is appended; a repeated one keeps its place and takes the new value.
  // Returns the member's value.
  Value* Set(JsString name, Value value);
  Value* Set(std::u16string_view name, Value value);
  // False when there is no such member.
  bool Remove(std::u16string_view name);

  // For a reader: n members (names not checked) that live elsewhere and now belong to the object,
  // which does not own their block. A repeated name then keeps the place of its first member and
  // takes the value of its last, as setting them one by one would. *scratch is working room kept
  // by the caller across calls.
  void Adopt(Member* members, size_t n, std::vector<uint32_t>* scratch);

 private:
  friend class Value;
  static constexpr size_t kLinearLimit = 8;
  size_t FindIndex(std::u16string_view name) const;  // npos when missing
  static size_t IndexCapacity(size_t members);
  void Rebuild() const;
  void AddToIndex(uint32_t member) const;
  void DropIndex() const;

  // Open addressing over the members (slot holds member index + 1; 0 is empty), index_slots_ a
  // power of two. None (0 slots) while the object is small or after a removal; built on demand.
  // The first index of a member list still in its arena goes to that arena (reading a tree owns
  // no heap storage); any other lives on the heap (heap_index_), so changes cannot grow the arena.
  mutable uint32_t index_slots_ : 31 = 0;
  mutable uint32_t heap_index_ : 1;
  union {
    mutable uint32_t* index_;   // with index slots
    mutable JsonArena* arena_;  // without: the arena for the first index, or none
  };
};

}  // namespace xlpush::scriptjson
