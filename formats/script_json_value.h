// The value tree under ScriptJson: one JSON value of the script world (undefined, null, booleans,
// doubles, UTF-16 strings, arrays, objects with members in insertion order). Nothing here recurses
// per nesting level: releasing a value nested a million levels deep walks an explicit stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace xlpush::scriptjson {

// Storage of a UTF-16 string: up to seven units inline, longer ones in one heap block. Trivially
// copyable; JsString and Value own it.
struct StringData {
  static constexpr size_t kInline = 7;
  static constexpr char16_t kHeapTag = 0xFFFF;
  struct Rep {
    size_t size;
  };

  // The empty string.
  void Clear() { units[kInline] = 0; }
  // Allocates room for n units (left unset) and returns it.
  char16_t* Allocate(size_t n);
  void Assign(std::u16string_view s);
  void Free() noexcept;
  bool on_heap() const { return units[kInline] == kHeapTag; }
  Rep* rep() const {
    Rep* r;
    std::memcpy(&r, units, sizeof r);
    return r;
  }
  std::u16string_view view() const {
    if (!on_heap()) return std::u16string_view(units, units[kInline]);
    const Rep* r = rep();
    return std::u16string_view(reinterpret_cast<const char16_t*>(r + 1), r->size);
  }

  alignas(8) char16_t units[kInline + 1];
};

// An owned UTF-16 string.
class JsString {
 public:
  JsString() { d_.Clear(); }
  explicit JsString(std::u16string_view units) { d_.Assign(units); }
  JsString(JsString&& other) noexcept : d_(other.d_) { other.d_.Clear(); }
  JsString& operator=(JsString&& other) noexcept {
    if (this != &other) {
      d_.Free();
      d_ = other.d_;
      other.d_.Clear();
    }
    return *this;
  }
  JsString(const JsString&) = delete;
  JsString& operator=(const JsString&) = delete;
  ~JsString() { d_.Free(); }

  // Makes this a string of n units, to be filled through the returned pointer (valid until the
  // string is moved or changed).
  char16_t* Reset(size_t n) {
    d_.Free();
    return d_.Allocate(n);
  }

  std::u16string_view view() const { return d_.view(); }

 private:
  friend class Value;
  StringData d_;
};

class Value;
class Object;
using Array = std::vector<Value>;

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
  // An array holding the given elements, moved out of [first, last).
  static Value ArrayOf(Value* first, Value* last);
  static Value NewObject();

  Value(Value&& other) noexcept : kind_(other.kind_), bool_(other.bool_), p_(other.p_) {
    other.kind_ = Kind::kUndefined;
  }
  Value& operator=(Value&& other) noexcept;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  ~Value() {
    if (kind_ >= Kind::kString) Release();
  }

  Kind kind() const { return kind_; }
  bool is_container() const { return kind_ == Kind::kArray || kind_ == Kind::kObject; }
  // Null or undefined: what the script world cannot apply an accessor to.
  bool is_nullish() const { return kind_ == Kind::kUndefined || kind_ == Kind::kNull; }
  bool boolean() const { return bool_; }
  double number() const { return p_.number; }
  std::u16string_view string() const { return p_.string.view(); }
  // Valid only for the matching kind.
  Array& array() { return *p_.array; }
  const Array& array() const { return *p_.array; }
  Object& object() { return *p_.object; }
  const Object& object() const { return *p_.object; }

 private:
  void Release() noexcept;
  // Frees this value's own payload; a container must hold no containers any more.
  void FreeShallow() noexcept;

  Kind kind_ = Kind::kUndefined;
  bool bool_ = false;
  union Payload {
    double number;
    StringData string;
    Array* array;
    Object* object;
  };
  Payload p_;
};

struct Member {
  JsString name;
  Value value;
};

// Members in insertion order with unique names. Large objects keep a hash index so that reading a
// wide object stays linear.
class Object {
 public:
  size_t size() const { return members_.size(); }
  std::vector<Member>& members() { return members_; }
  const std::vector<Member>& members() const { return members_; }

  void Reserve(size_t n) { members_.reserve(n); }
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
  // For an empty object: takes the members of [first, last), in that order, when no name repeats
  // and returns true; returns false and leaves them as they are when one does. *scratch is
  // working room, kept by the caller across calls; the hash index is built on the first lookup.
  bool AdoptUnique(Member* first, Member* last, std::vector<uint32_t>* scratch);

 private:
  static constexpr size_t kLinearLimit = 8;
  size_t FindIndex(std::u16string_view name) const;  // npos when missing
  static size_t IndexCapacity(size_t members);
  void Rebuild() const;
  void AddToIndex(uint32_t member) const;

  std::vector<Member> members_;
  // Open addressing over members_ (slot holds member index + 1; 0 is empty). Empty while the
  // object is small or after a removal; rebuilt on demand.
  mutable std::vector<uint32_t> index_;
};

}  // namespace xlpush::scriptjson
