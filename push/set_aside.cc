#include "push/set_aside.h"

#include <cstdio>

#include "platform/files.h"

namespace xlpush {
namespace {

// The position just after the last separator of `path` (0 when there is none). GBK trail bytes
// can equal "\" (0x5C), so the path is walked character by character.
size_t NameStart(const Text& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (byte >= 0x81 && byte <= 0xFE && i + 1 < path.size()) {
      ++i;  // a double-byte character
    } else if (path[i] == '/' || path[i] == files::Separator()) {
      start = i + 1;
    }
  }
  return start;
}

}  // namespace

Text FileName(const Text& path) { return path.substr(NameStart(path)); }

Text AsidePath(FileSystem& files, const Text& path, const LocalTime& now) {
  const size_t name = NameStart(path);
  size_t dot = path.rfind('.');
  if (dot == Text::npos || dot <= name) dot = path.size();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, ".damaged-%04d%02d%02d-%02d%02d%02d", now.year, now.month,
                now.day, now.hour, now.minute, now.second);
  for (int n = 1;; ++n) {
    const Text candidate =
        path.substr(0, dot) + stamp + (n == 1 ? "" : "-" + std::to_string(n)) + path.substr(dot);
    if (!files.Exists(candidate)) return candidate;
  }
}

Text SetAside(FileSystem& files, const Text& path, const Bytes& bytes, const LocalTime& now,
              std::string* error) {
  const Text copy = AsidePath(files, path, now);
  if (const FileStatus written = files.RewriteFile(copy, bytes); !written) {
    if (error) *error = written.reason();
    return Text();
  }
  return copy;
}

}  // namespace xlpush
