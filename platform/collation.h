// Ordering texts by the user's locale: the collation the system applies when it sorts names for
// people (accents and case weigh less than letters; "a" comes before "B").
#pragma once

#include <string>
#include <string_view>

namespace xlpush::collation {

// A sort key for `text`: two keys compare (as bytes, std::string's operator<) as the texts compare
// in the user's locale. With ignoreCase, texts that differ only in the case of their letters get
// equal keys. A locale the system cannot provide falls back to the order of the code units. Keys
// are only comparable with keys made by the same process.
std::string SortKey(std::u16string_view text, bool ignoreCase);

}  // namespace xlpush::collation
