// The text of an INI file, parsed and edited the way the profile functions do
// (platform/profile_file.h states the rules), independent of where the bytes come from. The POSIX
// adapter works on nothing else; the Win32 adapter uses it for files the system's functions
// would misread (UTF-8 ones).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace xlpush::profile {

// Whether the file's bytes are UTF-8 rather than GBK: they begin with the UTF-8 byte order mark,
// or they hold bytes of 0x80 or more and all of them form well-made UTF-8 sequences. (GBK text
// of any length practically never does: its lead bytes 0x81..0xFE are followed by trail bytes
// that UTF-8 would need as lead bytes in turn.)
bool IsUtf8Content(std::string_view bytes);

// The content as GBK: UTF-8 content loses its byte order mark and is converted (a character GBK
// lacks becomes "?"); other content comes back as it is.
std::string ContentAsGbk(std::string_view bytes);

// The value of the key in the section (GBK content), cut to kMaxValueBytes; empty when missing.
Text ValueIn(std::string_view content, std::string_view section, std::string_view key);

// The content with key=value written into the section: an existing key's line replaced in place,
// a missing key added after the section's last non-blank line, a missing section added at the
// end. Lines the writer adds end with CR LF; all others are kept byte for byte.
std::string WithValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value);

// The lines right after the key's line in its section that are neither key lines, section
// headers nor comments (blank lines count only between two such lines): what a value holding
// line breaks leaves behind when a profile function wrote it. Empty when there are none.
std::vector<std::string> LinesAfterKey(std::string_view content, std::string_view section,
                                       std::string_view key);

// The content without those lines.
std::string WithoutLinesAfterKey(std::string_view content, std::string_view section,
                                 std::string_view key);

}  // namespace xlpush::profile
