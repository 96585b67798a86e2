// INI files through the system's profile functions. The A forms are used on purpose: they take
// and give the bytes of the ANSI code page, which is GBK on the Chinese systems the host runs on,
// so values pass through unconverted, as on POSIX. A UTF-8 file would be misread by them (its
// byte order mark glued to the first section's name, every Chinese name unmatched): it is read
// through platform/profile_text.h instead, and turned into GBK before the first write.
#include <windows.h>
// windows.h maps this name to the win.ini function; the adapter defines the plug-in's own.
#undef WriteProfileString

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/profile_file.h"
#include "platform/profile_text.h"
#include "platform/win32/win32_util.h"

namespace xlpush::profile {
namespace {

// The file's bytes when it is UTF-8; false for GBK files and files that cannot be read.
bool ReadUtf8File(const Text& path, Bytes* content) {
  return files::ReadWholeFile(path, content) && IsUtf8Content(*content);
}

}  // namespace

Text ReadProfileString(const Text& path, std::string_view section, std::string_view key) {
  if (Bytes content; ReadUtf8File(path, &content)) {
    return ValueIn(ContentAsGbk(content), section, key);
  }
  const std::string s(section), k(key);
  std::vector<char> buf(kMaxValueBytes + 1, '\0');
  const DWORD n = GetPrivateProfileStringA(s.c_str(), k.c_str(), "", buf.data(),
                                           static_cast<DWORD>(buf.size()), path.c_str());
  return Text(buf.data(), n < buf.size() ? n : buf.size() - 1);
}

bool WriteProfileString(const Text& path, std::string_view section, std::string_view key,
                        std::string_view value, std::string* error) {
  if (Bytes content; ReadUtf8File(path, &content)) {
    if (!files::RewriteFile(path, ContentAsGbk(content), error)) return false;
  }
  const std::string s(section), k(key), v(value);
  if (WritePrivateProfileStringA(s.c_str(), k.c_str(), v.c_str(), path.c_str())) return true;
  if (error) *error = win32::SystemReason(GetLastError());
  return false;
}

bool IsUtf8File(const Text& path) {
  Bytes content;
  return ReadUtf8File(path, &content);
}

}  // namespace xlpush::profile
