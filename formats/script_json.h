// ScriptJson: one JSON value, addressed by member-access paths written as in ECMAScript, such as
// "['access_token']", "info['chun_text']" or "info[0].id". Results take ECMAScript's forms:
// numbers are doubles written as ECMAScript writes them, objects read as "[object Object]", JSON
// text is written in the form of JSON.stringify. ScriptJson keeps the value in its own tree
// (formats/script_json_value.h); paths are parsed, never evaluated.
//
// Texts in and out are GBK (text arguments end at their first zero byte); characters GBK cannot
// hold come out as "?". Backslashes of texts set with SetValue (asJson off) are kept as U+2400 and
// every text result turns U+2400 back into a backslash.
//
// Paths, read relative to the value:
//   ""            the value itself
//   "name"        a path not starting with "[" starts with a member name (letters, digits, "_",
//                 "$"; any non-ASCII unit counts as a letter)
//   ".name"       member access
//   "['name']", "[\"name\"]"  member access by a quoted name (JSON string escapes, and \')
//   "[digits]"    an array element; on an object the member named by the digits as written
// A missing member or element, and any accessor applied to a string, number or boolean, gives no
// value; an accessor applied to null or to no value cannot be followed. A path that does not fit
// this syntax cannot be followed either. Reads of a path that leads nowhere give the empty text, 0
// or false; changes through it do nothing (and return false).
//
// Handles: copies share the value; the last handle releases it. One thread at a time per value.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "formats/script_json_value.h"

namespace xlpush {

// Details of a failed Load. Column and Line are 1-based and count UTF-16 units of the text (of
// the string's content when a string value was re-read); Text_ is the line of text where reading
// stopped (at most 200 characters).
struct ScriptError {
  int Number = 0;  // 1002 (syntax error) for every reading failure
  Text Source;     // "JSON.parse"
  Text Description;
  Text HelpFile;
  int HelpContext = 0;
  Text Text_;
  int Line = 0;
  int Column = 0;
};

class ScriptJson {
 public:
  // The value starts as an empty object (Init).
  ScriptJson();
  ~ScriptJson();
  ScriptJson(const ScriptJson&) = default;             // shares the value
  ScriptJson& operator=(const ScriptJson&) = default;  // shares the value

  // The value becomes an empty object.
  void Init();

  // Replaces the value by the text read as JSON (blanks around it allowed). A text that is no
  // JSON leaves null and fills *error when given (error is written only then). With direct off a
  // string value is read once more as JSON: its value when it reads, no value when it is empty or
  // blank, null otherwise (the error record then describes the string's content). An empty or
  // blank text gives no value with direct off, null with direct on. True when the result is
  // neither null nor no value.
  bool Load(std::string_view text, bool direct = false, ScriptError* error = nullptr);

  // The value becomes an empty object.
  void Clear();

  // JSON text of the whole value; the empty text when it holds no value.
  Text ToJson() const;

  // asJson on: the text (empty meaning "{}") is read as Load reads it; when the path holds an
  // object the read value is merged into it (below), otherwise the path is set to it.
  // asJson off: the path is set to the text as a string, its backslashes held as U+2400.
  // Merge of a source into a target object: for each member of the source (each element, named by
  // its index, of a source array) a target member that is missing, a string, a boolean, a number
  // or null takes the source's value; a target member that is an object is merged with it by the
  // same rules; a target member that is an array gains the elements of a source array at its end.
  // Sources that are neither objects nor arrays merge nothing. False when nothing could be set.
  bool SetValue(std::string_view path, std::string_view value, bool asJson = false);

  // Sets the path to the text read as Load reads it (no merge). False when nothing could be set.
  bool Assign(std::string_view path, std::string_view value);

  // Checks that the path can be resolved to a value; true as for Has.
  bool ResolvePath(std::string_view path) const;

  // True when the path leads to a value that is neither null nor no value.
  bool Has(std::string_view path = {}) const;

  // 0 null or no value, 1 boolean, 2 number, 4 object, 5 array, 6 string; 255 when the path
  // cannot be followed.
  int TypeOf(std::string_view path = {}) const;

  // asJson on: the JSON text of the value at the path ("null" for null). Off: its text form
  // (strings as they are, numbers in ECMAScript form, "true"/"false", "[object Object]", arrays
  // as their elements' text forms joined by ","), empty for null. Empty when the path leads to no
  // value or cannot be followed.
  Text GetText(std::string_view path = {}, bool asJson = false) const;

  // Writes the member names of the object at the path, in insertion order, to *names (cleared
  // first) and returns their number; none and 0 for anything else.
  int MemberNames(std::vector<Text>* names, std::string_view path = {}) const;

  // Number of elements of the array at the path (holes included); 0 for anything else.
  int Count(std::string_view path = {}) const;

  // A new, independent object loaded (Load defaults) from the JSON text of the value at the path:
  // a string holding a number reads as that number, one holding other text as null, an empty
  // string and a path that leads nowhere as no value.
  ScriptJson Sub(std::string_view path = {}) const;

  // Appends the value (read as JSON with asJson, else taken as a string exactly as given) to the
  // array at the path, or puts it first with atFront; a value at the path that is not an array is
  // first replaced by an empty array. False (and no change) when the path cannot be set or the
  // text is no JSON.
  bool Push(std::string_view value, std::string_view path = {}, bool asJson = false,
            bool atFront = false);

  // Sub for the element at the index of the array at the path (on an object: the member named by
  // the index's digits).
  ScriptJson SubAt(int index, std::string_view path = {}) const;

  // asJson on: the JSON text of that element; off: its text form (a string element as it is).
  Text GetTextAt(int index, std::string_view path = {}, bool asJson = false) const;

  // Sets that element (on an object the member named by the index's digits) to the value (read as
  // JSON with asJson, else taken as a string exactly as given). An index past the end of an array
  // extends it with holes. False (and no change) when nothing could be set.
  bool SetAt(int index, std::string_view path, std::string_view value, bool asJson = false);

  // Removes the element at the index from the array at the path, later elements moving up. False
  // when there is no such element.
  bool RemoveAt(int index, std::string_view path = {});

  // Removes the member the path's last accessor names; an array element becomes a hole (written
  // as null in JSON text). False when there was nothing to remove.
  bool Delete(std::string_view path);

  // Sets the value at the path to the number. False when nothing could be set.
  bool SetNumber(std::string_view path, double value);

  // The number at the path; 0 for anything that is not a number.
  double GetNumber(std::string_view path = {}) const;

  // JSON text of the value at the path; empty when it leads to no value or cannot be followed.
  Text ToJsonAt(std::string_view path = {}) const;

  // The value tree itself, for code that reads or writes it directly (the fuzz targets, the
  // tests). Valid while a handle sharing it lives; Load, Clear and the changes work on it in
  // place. Values put into it must own their storage (not borrow an arena's).
  scriptjson::Value* Engine() const;

  // The string, number and boolean values under the value at the path as text forms, walked in
  // order (nested objects and arrays in place with recurse, skipped without; null skipped). The
  // list travels joined by "[2020年7月20日20时0分0秒]" and is split at it again, so a value
  // holding that separator comes back as several entries, and a list whose joined text is empty
  // gives none. Writes the entries to *values (cleared first) and returns their number.
  int Values(std::vector<Text>* values, std::string_view path = {}, bool recurse = false) const;

 private:
  // The tree read by Load (or Sub) lives in an arena, dropped whole with the tree while nothing
  // has changed it; once changed, the tree may also own heap storage and is released value by
  // value (then the arena).
  struct State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State();
    // Root undefined, arena released.
    void Reset();
    // Root read from the units as Sub reads them, into a new arena.
    void LoadUnits(std::u16string_view units);

    scriptjson::Value root;
    JsonArena* arena = nullptr;  // the storage root borrows, if any
    bool owns_heap = false;      // root may own heap storage (set before any change)
  };
  std::shared_ptr<State> state_;
};

}  // namespace xlpush
