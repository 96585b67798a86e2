// The whole-file functions of files.h over the system's FileSystem of this build.
#include "platform/files.h"

#include "platform/file_system.h"

namespace xlpush::files {
namespace {

bool Reported(const FileStatus& status, std::string* error) {
  if (!status && error) *error = status.reason();
  return status.ok();
}

}  // namespace

bool ReadWholeFile(const Text& path, Bytes* out, std::string* error) {
  return Reported(SystemFileSystem().ReadWholeFile(path, out), error);
}

bool RewriteFile(const Text& path, const Bytes& bytes, std::string* error) {
  // The settings a user saved stay saved across a power loss from the moment the save says so.
  FileSystem& fs = SystemFileSystem();
  if (!Reported(fs.RewriteFile(path, bytes), error)) return false;
  fs.Persist(path);
  return true;
}

bool AppendFile(const Text& path, const Bytes& bytes, std::string* error) {
  return Reported(SystemFileSystem().AppendFile(path, bytes), error);
}

std::vector<Text> ListDirectory(const Text& dir) {
  std::vector<Text> names;
  SystemFileSystem().ListDirectory(dir, &names);
  return names;
}

bool RemoveFile(const Text& path) { return SystemFileSystem().RemoveFile(path).ok(); }

}  // namespace xlpush::files
