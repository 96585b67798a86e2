// The value tree under ScriptJson: one JSON value of the script world (undefined, null, booleans,
// doubles, UTF-16 strings, arrays, objects with members in insertion order). Nothing here recurses
// per nesting level: releasing a value nested a million levels deep walks an explicit stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace xlpush::scriptjson {

// An owned UTF-16 string in a single allocation; the empty string allocates nothing.
class JsString {
 public:
  JsString() = default;
  explicit JsString(std::u16string_view units);
  JsString(JsString&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
  JsString& operator=(JsString&& other) noexcept;
  JsString(const JsString&) = delete;
  JsString& operator=(const JsString&) = delete;
  ~JsString() { Free(); }

  std::u16string_view view() const {
    return rep_ ? std::u16string_view(Units(rep_), rep_->size) : std::u16string_view();
  }

 private:
  friend class Value;
  struct Rep {
    size_t size;
  };
  static char16_t* Units(Rep* rep) { return reinterpret_cast<char16_t*>(rep + 1); }
  static const char16_t* Units(const Rep* rep) {
    return reinterpret_cast<const char16_t*>(rep + 1);
  }
  void Free() noexcept;

  Rep* rep_ = nullptr;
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
  std::u16string_view string() const {
    return p_.string ? std::u16string_view(JsString::Units(p_.string), p_.string->size)
                     : std::u16string_view();
  }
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
    JsString::Rep* string;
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

 private:
  static constexpr size_t kLinearLimit = 8;
  size_t FindIndex(std::u16string_view name) const;  // npos when missing
  void Rebuild() const;
  void AddToIndex(uint32_t member) const;

  std::vector<Member> members_;
  // Open addressing over members_ (slot holds member index + 1; 0 is empty). Empty while the
  // object is small or after a removal; rebuilt on demand.
  mutable std::vector<uint32_t> index_;
};

}  // namespace xlpush::scriptjson
