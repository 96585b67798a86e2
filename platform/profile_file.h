// INI ("private profile") files: sections in square brackets, each followed by key=value lines.
// On Windows the adapter is the system's profile functions; the POSIX adapter reads and writes
// the same files the same way, so one file serves both systems:
//   - section and key names match regardless of ASCII letter case (GBK double-byte characters are
//     compared exactly, so their trail bytes are never case-folded);
//   - blanks around names and values are ignored on reading, and a value enclosed in one pair of
//     matching single or double quotes loses the quotes;
//   - lines beginning with ";" are comments;
//   - writing replaces the value of an existing key in place, appends a missing key at the end of
//     its section and a missing section at the end of the file, and creates a missing file; lines
//     the writer adds end with CR LF, the other lines are kept byte for byte.
//   - a file in UTF-8 (with or without a byte order mark; platform/profile_text.h says how it is
//     told from GBK) is read as the same text in GBK, and the first write rewrites the whole file
//     in GBK: editors save UTF-8 by default, and the system's functions would misread it.
// Paths, section and key names and values are GBK texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/text.h"

namespace xlpush::profile {

// The longest value a read returns; longer values are cut to this many bytes.
inline constexpr size_t kMaxValueBytes = 10239;

// The value of the key in the section. A missing or unreadable file, a missing section or key
// gives the empty text.
Text ReadProfileString(const Text& path, std::string_view section, std::string_view key);

// Writes key=value in the section. Returns false when the file cannot be read or written; *error
// (when given) then receives the system's reason (GBK) and the file is unchanged.
bool WriteProfileString(const Text& path, std::string_view section, std::string_view key,
                        std::string_view value, std::string* error = nullptr);

// Whether the file exists and is UTF-8 (so that the next write will turn it into GBK).
bool IsUtf8File(const Text& path);

}  // namespace xlpush::profile
