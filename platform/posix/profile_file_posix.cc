// INI files on POSIX, read and written the way the Windows profile functions treat them
// (platform/profile_text.h does the parsing and editing). A file an editor saved as UTF-8 is
// read as such, and the first write turns the whole of it into GBK.
#include <string>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile_file.h"
#include "platform/profile_text.h"

namespace xlpush::profile {
namespace {

// Reads the file. A missing file reads as empty; other failures give false and the reason.
bool ReadFile(const Text& path, std::string* out, std::string* error) {
  const FileStatus read = SystemFileSystem().ReadWholeFile(path, out);
  if (read || read.missing()) return true;
  if (error) *error = read.reason();
  return false;
}

}  // namespace

Text ReadProfileString(const Text& path, std::string_view section, std::string_view key) {
  std::string content;
  if (!ReadFile(path, &content, nullptr)) return Text();
  return ValueIn(ContentAsGbk(content), section, key);
}

bool WriteProfileString(const Text& path, std::string_view section, std::string_view key,
                        std::string_view value, std::string* error) {
  std::string content;
  if (!ReadFile(path, &content, error)) return false;
  const std::string out = WithValue(ContentAsGbk(content), section, key, value);
  std::string reason;
  if (files::RewriteFile(path, out, &reason)) return true;
  if (error) *error = Utf8ToGbk(reason);
  return false;
}

bool IsUtf8File(const Text& path) {
  std::string content;
  return ReadFile(path, &content, nullptr) && IsUtf8Content(content);
}

}  // namespace xlpush::profile
