// JsonDocument: a handle on a JSON value tree (formats/json_node.h) addressed by paths
// (formats/json_path.h). GBK at the interface, UTF-16 inside; every operation that takes or returns
// text has a W twin working on UTF-16 (std::u16string). GBK inputs are read up to their first zero
// byte, UTF-16 inputs up to their first zero unit.
//
// Handles share: copying a handle, and every operation returning a JsonDocument for a node inside
// this one (Member, Child, Node, Parent, Children), gives a handle on the same node, so a change
// through one is seen through the other. Operations that put another document's value into this
// one (Append, SetMember, ...) store a deep copy of its root.
//
// No operation throws (short of memory exhaustion) or logs. A path that leads nowhere yields the
// empty text, 0, false, kind -1 or a handle without root; a path that cannot be resolved for
// writing, a missing source root or an index out of range yields false. Write resolution changes
// the tree even when the operation then fails (missing members are created as null, nodes of the
// wrong kind on the way become empty objects or arrays).
//
// Threads: reference counts are atomic; otherwise one thread at a time per tree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "formats/json_node.h"

namespace xlpush {

struct JsonParseOptions {
  bool decodeUnicode = false;   // turn \uXXXX escapes into the unit; off keeps them as written
  bool containersOnly = false;  // ignore text outside the outermost containers
  int* errorCode = nullptr;     // receives the error code (0 on success), see json_parser.h
  int* position = nullptr;      // receives the position on failure; untouched on success
};

// A Sort compare routine: negative, zero or positive, as a orders before, with or after b.
using JsonCompareFn = int (*)(const JsonNode& a, const JsonNode& b, void* caller_value);

class JsonDocument {
 public:
  JsonDocument();  // no root
  JsonDocument(const JsonDocument& other);
  JsonDocument(JsonDocument&& other) noexcept;
  JsonDocument& operator=(const JsonDocument& other);
  JsonDocument& operator=(JsonDocument&& other) noexcept;
  ~JsonDocument();

  // The root becomes a fresh empty object (other handles keep the old root); then the text, when
  // given, is parsed into it. True when the error code is 0 (always without text). An empty
  // text parses successfully and leaves the empty object; a UTF-16 array of no units at all
  // (not even a zero unit) gives -2.
  bool Load();
  bool Load(std::string_view gbk, JsonParseOptions options = {});
  bool LoadW(std::u16string_view text, JsonParseOptions options = {});
  // Releases the root; the document then has none.
  void Reset();
  // The root node without a reference (valid while this document holds it); null when none.
  JsonNode* Root() const { return root_; }
  // Takes a reference to node as the root and releases the old one; null changes nothing.
  void SetRoot(JsonNode* node);

  static JsonDocument NewObject();
  static JsonDocument NewArray();
  static JsonDocument NewNull();
  static JsonDocument NewBool(bool value);
  static JsonDocument NewTextW(std::u16string_view text);
  static JsonDocument NewText(std::string_view gbk);
  static JsonDocument NewReal(double value);
  static JsonDocument NewInt64(int64_t value);

  // Parses into the root, creating an empty object root first when there is none; an object root
  // keeps its members and gains the parsed ones. True when the error code is 0; on failure the
  // root is emptied, except for -2 (a UTF-16 array of no units at all), which changes nothing.
  bool ParseW(std::u16string_view text, JsonParseOptions options = {});
  bool Parse(std::string_view gbk, JsonParseOptions options = {});

  // JSON text of the node at the path; empty when it leads nowhere.
  std::u16string ToTextW(std::u16string_view path = {}, bool pretty = false, bool escape = true,
                         int initialCapacity = 1024) const;
  Text ToText(std::string_view path = {}, bool pretty = false, bool escape = true,
              int initialCapacity = 1024) const;

  // Kind code (kJsonNull ... kJsonObject), kJsonNowhere (-1) when the path leads nowhere.
  int TypeOf(std::string_view path = {}) const;
  int TypeOfW(std::u16string_view path = {}) const;
  // Handle on the container holding the node; no root when the node is in none.
  JsonDocument Parent(std::string_view path = {}) const;
  JsonDocument ParentW(std::u16string_view path = {}) const;
  // Members of an object or elements of an array; 0 for anything else.
  int Count(std::string_view path = {}) const;
  int CountW(std::u16string_view path = {}) const;
  // Removes the root from the container holding it; the node stays this document's root.
  void Detach();
  // After write resolution of the path: removes and releases the member / element; true when
  // there was one.
  bool RemoveMemberW(std::u16string_view path, std::u16string_view name);
  bool RemoveMember(std::string_view path, std::string_view name);
  bool RemoveAt(std::string_view path, int index);
  bool RemoveAtW(std::u16string_view path, int index);
  // Containers lose their children, a string becomes empty, a bool false, a number 0.
  bool Empty(std::string_view path = {});
  bool EmptyW(std::u16string_view path = {});
  // The node is made an object; a copy of other's root is stored under the name (in place when
  // the name exists). False when other has no root.
  bool SetMember(std::string_view path, std::string_view name, const JsonDocument& other);
  bool SetMemberW(std::u16string_view path, std::u16string_view name, const JsonDocument& other);
  // Handle on the named member of the object at the path; no root when there is none.
  JsonDocument Member(std::string_view path, std::string_view name) const;
  JsonDocument MemberW(std::u16string_view path, std::u16string_view name) const;
  // The member name of the node; empty for a root, an array element or no node.
  std::u16string NameW(std::u16string_view path = {}) const;
  Text Name(std::string_view path = {}) const;
  // The node is made an array and a copy of other's root appended / inserted (0 <= index <=
  // count). False when other has no root or the index is out of range.
  bool Append(std::string_view path, const JsonDocument& other);
  bool AppendW(std::u16string_view path, const JsonDocument& other);
  bool Insert(std::string_view path, int index, const JsonDocument& other);
  bool InsertW(std::u16string_view path, int index, const JsonDocument& other);
  // Handle on an array's element or an object's member at that position in insertion order.
  JsonDocument Child(std::string_view path, int index) const;
  JsonDocument ChildW(std::u16string_view path, int index) const;
  // The node is made an array; below the count the element is replaced by a copy of other's root,
  // otherwise nulls are appended up to the index and the copy after them. Negative: false.
  bool SetAt(std::string_view path, int index, const JsonDocument& other);
  bool SetAtW(std::u16string_view path, int index, const JsonDocument& other);
  // True when the path has at least one segment and leads to a node.
  bool ExistsW(std::u16string_view path) const;
  bool Exists(std::string_view path) const;
  // Handle on the node at the path, created (as null) when missing.
  JsonDocument Node(std::string_view path);
  JsonDocument NodeW(std::u16string_view path);
  // The node becomes an empty object / array unless it already is one.
  bool MakeObject(std::string_view path = {});
  bool MakeObjectW(std::u16string_view path = {});
  bool MakeArray(std::string_view path = {});
  bool MakeArrayW(std::u16string_view path = {});

  // Setters: the node at the path (write resolution) takes the value; it keeps its name and
  // place. False only when the path cannot be resolved.
  bool SetText(std::string_view path, std::string_view text);
  bool SetTextW(std::u16string_view path, std::u16string_view text);
  bool SetNullW(std::u16string_view path = {});
  bool SetNull(std::string_view path = {});
  bool SetBoolW(std::u16string_view path, bool value);
  bool SetBool(std::string_view path, bool value);
  bool SetRealW(std::u16string_view path, double value);
  bool SetReal(std::string_view path, double value);
  bool SetInt64W(std::u16string_view path, int64_t value);
  bool SetInt64(std::string_view path, int64_t value);
  bool SetIntW(std::u16string_view path, int32_t value);
  bool SetInt(std::string_view path, int32_t value);

  // Getters. Text: a string's text, a number's literal as written, "true"/"false"; empty for
  // null, containers and no node. Literal: "null", the literal, "true"/"false"; empty for
  // strings, containers and no node. Bool: a real above 1e-7 in magnitude, an integer not 0, the
  // bool. Real/Int64/Int: numbers (reals truncated toward zero for the integer getters, Int the
  // low 32 bits), bools 0 or 1, strings read as decimal numbers; 0 otherwise.
  Text GetLiteral(std::string_view path = {}) const;
  std::u16string GetLiteralW(std::u16string_view path = {}) const;
  Text GetText(std::string_view path = {}) const;
  std::u16string GetTextW(std::u16string_view path = {}) const;
  bool GetBoolW(std::u16string_view path = {}) const;
  bool GetBool(std::string_view path = {}) const;
  double GetRealW(std::u16string_view path = {}) const;
  double GetReal(std::string_view path = {}) const;
  int64_t GetInt64W(std::u16string_view path = {}) const;
  int64_t GetInt64(std::string_view path = {}) const;
  int32_t GetIntW(std::u16string_view path = {}) const;
  int32_t GetInt(std::string_view path = {}) const;

  // Replaces *names with the member names of the object at the path in insertion order and
  // returns their number; for anything else returns 0 and leaves *names alone.
  int MemberNamesW(std::u16string_view path, std::vector<std::u16string>* names) const;
  int MemberNames(std::string_view path, std::vector<Text>* names) const;
  // Replaces *children with handles sharing each child and returns their number; 0 and *children
  // untouched when there are none.
  int ChildrenW(std::u16string_view path, std::vector<JsonDocument>* children) const;
  int Children(std::string_view path, std::vector<JsonDocument>* children) const;
  // A new document holding a deep copy of the node at the path (created as null when missing).
  JsonDocument CopyOfW(std::u16string_view path = {});
  JsonDocument CopyOf(std::string_view path = {});
  // Reorders the members of the object at the path by name with the collation of the user's
  // locale (the environment's LC_COLLATE; code-point order where none is set); case folded first
  // when ignoreCase. False when the node is no object.
  bool SortByNameW(std::u16string_view path = {}, bool descending = false, bool ignoreCase = false);
  bool SortByName(std::string_view path = {}, bool descending = false, bool ignoreCase = false);
  // Reorders the members of an object or the elements of an array with the compare routine,
  // which receives two child nodes and caller_value. False when the node is no container or
  // compare is null. Equal entries keep no particular order.
  bool SortW(std::u16string_view path, JsonCompareFn compare, void* caller_value = nullptr);
  bool Sort(std::string_view path, JsonCompareFn compare, void* caller_value = nullptr);
  bool Sort(std::string_view path,
            const std::function<int(const JsonNode& a, const JsonNode& b)>& compare);
  // Parses the text as a document of its own and merges it into the node at the path: objects
  // member by member (members the node lacks are added only with addMissing), anything else
  // replaces the node when it is an object's member. False when the text does not parse or the
  // merge does not apply (see json_merge.h).
  bool MergeTextW(std::u16string_view path, std::u16string_view text, bool decodeUnicode = false,
                  bool addMissing = false);
  bool MergeText(std::string_view path, std::string_view text, bool decodeUnicode = false,
                 bool addMissing = false);
  // The node is made an object / array; copies of other's root's members / elements are stored /
  // appended in order. False when other's root is no object / array.
  bool AddMembers(std::string_view path, const JsonDocument& other);
  bool AddElements(std::string_view path, const JsonDocument& other);
  // The node is made an object; an existing name is replaced in place by a copy of other's root,
  // a new one inserted at the index (0 <= index <= count, else false).
  bool InsertMemberW(std::u16string_view path, int index, std::u16string_view name,
                     const JsonDocument& other);
  bool InsertMember(std::string_view path, int index, std::string_view name,
                    const JsonDocument& other);

 private:
  // Takes a new reference to node (may be null).
  static JsonDocument Sharing(JsonNode* node);
  // Releases the root and makes a fresh empty object root.
  void Fresh();
  JsonNode* Read(std::u16string_view path) const;
  JsonNode* ReadGbk(std::string_view path) const;
  JsonNode* Write(std::u16string_view path);

  JsonNode* root_ = nullptr;
};

}  // namespace xlpush
