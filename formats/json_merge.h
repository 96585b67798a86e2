// Merging one tree into another, and reordering a container's children.
#pragma once

#include <functional>

#include "formats/json_node.h"

namespace xlpush {

// Merges `source` (a tree the caller owns; its nodes are moved into the target, so it is left
// partly emptied and is only fit for release) into `target`:
//  - both objects: each source member in order; a name the target has is merged by these rules
//    (depth-first), a name it lacks is stored when add_missing and skipped otherwise. The result
//    is that of the last member handled (skipped ones leave it as it was), false when the source
//    has no members; the first member whose merge fails stops the work with false.
//  - otherwise, when the target is a member of an object, the source takes its place there under
//    the same name: true.
//  - otherwise (a root or an array element): false.
// Uses a heap stack: merging trees nested a million levels deep is fine.
bool MergeJsonNodes(JsonNode* target, JsonNode* source, bool add_missing);

// Reorders the children of a container: quicksort, median of first, middle and last as pivot,
// with an explicit stack; safe with any compare routine (an inconsistent one gives some order).
void SortJsonChildren(JsonNode* container,
                      const std::function<int(const JsonNode&, const JsonNode&)>& compare);

// Reorders an object's members by name with the user locale's collation (see JsonDocument).
void SortJsonMembersByName(JsonNode* object, bool descending, bool ignore_case);

}  // namespace xlpush
