#include "formats/json_merge.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/collation.h"

namespace xlpush {
namespace {

// Takes the source member at index out of its (private) source object, leaving a hole that the
// final release skips.
JsonNode* TakeSourceChild(JsonNode* source, size_t index) {
  JsonNode* child = source->children()[index];
  source->children()[index] = nullptr;
  child->parent = nullptr;
  if (child->arena() != nullptr) child->arena()->Touched();  // the node leaves its tree
  return child;
}

// Three-way quicksort over any random-access sequence of T with a compare returning int.
template <typename Vector, typename Compare>
void QuickSort(Vector& v, const Compare& cmp) {
  using T = typename Vector::value_type;
  if (v.size() < 2) return;
  std::vector<std::pair<size_t, size_t>> ranges;  // inclusive bounds
  ranges.emplace_back(0, v.size() - 1);
  while (!ranges.empty()) {
    auto [lo, hi] = ranges.back();
    ranges.pop_back();
    if (hi - lo < 12) {
      for (size_t i = lo + 1; i <= hi; ++i) {
        for (size_t j = i; j > lo && cmp(v[j], v[j - 1]) < 0; --j) std::swap(v[j], v[j - 1]);
      }
      continue;
    }
    // Median of first, middle and last.
    const size_t mid = lo + (hi - lo) / 2;
    size_t p = mid;
    const bool a_lt_b = cmp(v[lo], v[mid]) < 0;
    const bool b_lt_c = cmp(v[mid], v[hi]) < 0;
    const bool a_lt_c = cmp(v[lo], v[hi]) < 0;
    // For 5, 9, 7 the flags are true, false, true, so p is hi and the pivot is 7; when the first
    // two flags agree, the middle element is already the median.
    if (a_lt_b != b_lt_c) p = (a_lt_b == a_lt_c) ? hi : lo;
    // Partition around the pivot, which stays inside the equal run, so both sides shrink.
    std::swap(v[lo], v[p]);
    const T pivot = v[lo];
    size_t lt = lo, i = lo + 1, gt = hi;
    // Throughout, [lo, lt) is below the pivot, [lt, i) equals it and (gt, hi] is above. After a
    // swap with gt, i stays put because the element brought in has not been compared yet.
    while (i <= gt) {
      const int c = cmp(v[i], pivot);
      if (c < 0) {
        std::swap(v[lt++], v[i++]);
      } else if (c > 0) {
        std::swap(v[i], v[gt]);
        if (gt == 0) break;
        --gt;
      } else {
        ++i;
      }
    }
    // Only ranges of two or more elements go back on the stack; the test also keeps lt - 1 from
    // wrapping when lt is 0.
    if (lt > lo + 1) ranges.emplace_back(lo, lt - 1);
    if (gt + 1 < hi) ranges.emplace_back(gt + 1, hi);
  }
}

}  // namespace

bool MergeJsonNodes(JsonNode* target, JsonNode* source, bool add_missing) {
  struct Frame {
    JsonNode* target;
    JsonNode* source;
    size_t next;
    bool result;
  };
  bool result = false;
  std::vector<Frame> stack;
  if (target->kind == kJsonObject && source->kind == kJsonObject) {
    if (!source->children().empty()) stack.push_back({target, source, 0, false});
  } else if (target->parent != nullptr && target->parent->kind == kJsonObject) {
    const size_t pos = JsonChildPosition(target);
    if (pos != SIZE_MAX) {
      ReplaceJsonChild(target->parent, pos, source);  // takes our reference
      return true;
    }
  }
  bool failed = false;
  while (!stack.empty()) {
    Frame& f = stack.back();
    auto& members = f.source->children();
    if (f.next == members.size()) {
      const bool r = f.result;
      stack.pop_back();
      if (stack.empty()) {
        result = r;
      } else if (!r) {
        failed = true;  // a member whose merge failed stops every level above it
        break;
      } else {
        stack.back().result = true;
      }
      continue;
    }
    const size_t index = f.next++;
    JsonNode* sm = members[index];
    size_t pos = 0;
    JsonNode* tm = FindJsonMember(f.target, sm->name, sm->name.hash(), &pos);
    if (tm != nullptr) {
      if (tm->kind == kJsonObject && sm->kind == kJsonObject) {
        if (sm->children().empty()) {
          failed = true;
          break;
        }
        stack.push_back({tm, sm, 0, false});  // invalidates f
        continue;
      }
      ReplaceJsonChild(f.target, pos, TakeSourceChild(f.source, index));
      f.result = true;
    } else if (add_missing) {
      JsonNode* child = TakeSourceChild(f.source, index);
      StoreJsonMember(f.target, child->name, child->name.hash(), child);
      f.result = true;
    }
  }
  ReleaseJsonNode(source);
  return failed ? false : result;
}

void SortJsonChildren(JsonNode* container,
                      const std::function<int(const JsonNode&, const JsonNode&)>& compare) {
  QuickSort(container->children(),
            [&](const JsonNode* a, const JsonNode* b) { return compare(*a, *b); });
  InvalidateJsonIndex(container);
}

void SortJsonMembersByName(JsonNode* object, bool descending, bool ignore_case) {
  struct Entry {
    std::string key;
    JsonNode* node;
  };
  std::vector<Entry> entries;
  entries.reserve(object->children().size());
  for (JsonNode* c : object->children()) {
    entries.push_back({collation::SortKey(c->name, ignore_case), c});
  }
  QuickSort(entries, [descending](const Entry& a, const Entry& b) {
    const int c = a.key.compare(b.key);
    return descending ? -c : c;
  });
  for (size_t i = 0; i < entries.size(); ++i) object->children()[i] = entries[i].node;
  InvalidateJsonIndex(object);
}

}  // namespace xlpush
