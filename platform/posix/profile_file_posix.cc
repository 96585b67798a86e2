// INI files on POSIX, read and written the way the Windows profile functions treat them
// (platform/profile_text.h does the parsing and editing). A file an editor saved as UTF-8 is
// read as such, and the first write turns the whole of it into GBK.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile_file.h"
#include "platform/profile_text.h"

namespace xlpush::profile {
namespace {

// Reads the file. A missing file reads as empty; other failures give false and the reason.
bool ReadFile(const std::string& native, std::string* out, std::string* error) {
  out->clear();
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    if (error) *error = Utf8ToGbk(std::strerror(errno));
    return false;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out->append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      if (error) *error = Utf8ToGbk(std::strerror(errno));
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

}  // namespace

Text ReadProfileString(const Text& path, std::string_view section, std::string_view key) {
  std::string content;
  if (!ReadFile(GbkToUtf8(path), &content, nullptr)) return Text();
  return ValueIn(ContentAsGbk(content), section, key);
}

bool WriteProfileString(const Text& path, std::string_view section, std::string_view key,
                        std::string_view value, std::string* error) {
  std::string content;
  if (!ReadFile(GbkToUtf8(path), &content, error)) return false;
  const std::string out = WithValue(ContentAsGbk(content), section, key, value);
  std::string reason;
  if (files::RewriteFile(path, out, &reason)) return true;
  if (error) *error = Utf8ToGbk(reason);
  return false;
}

bool IsUtf8File(const Text& path) {
  std::string content;
  return ReadFile(GbkToUtf8(path), &content, nullptr) && IsUtf8Content(content);
}

}  // namespace xlpush::profile
