// File system services. Paths are GBK texts, as everywhere in the plug-in; each adapter converts
// them to what its file system wants (UTF-8 names on POSIX, UTF-16 on Windows).
//
// The whole-file functions below are the system's FileSystem (platform/file_system.h) for callers
// that keep no file of the push cycle (the settings, the plug-in's data directory, tests); the
// files the cycle keeps take a FileSystem& so that tests can make them fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"

namespace xlpush::files {

// The directory of the host process's executable, without a trailing separator, determined once.
// For development and tests the environment variable XLPUSH_RUN_DIR (a UTF-8 path) overrides it.
Text RunDirectory();

// The separator between path components: "\" on Windows, "/" on POSIX. The plug-in's own relative
// paths (such as data\plugin\<name>) are written with it.
char Separator();

// dir + separator + name.
Text JoinPath(const Text& dir, const Text& name);

// True when a file or directory of that name exists.
bool Exists(const Text& path);

// Creates that one directory (never its parents). False when it cannot be created.
bool CreateDirectory(const Text& path);

// Reads the whole file. False when it is missing or unreadable (*out is then empty); *error (when
// given) receives the system's reason.
bool ReadWholeFile(const Text& path, Bytes* out, std::string* error = nullptr);

// Replaces the file's content without ever leaving it truncated: the bytes go to a temporary file
// in the same directory, are flushed to the disk, and the temporary file is renamed over the
// target, and the new content survives a power loss once this returns. On failure the old file is
// untouched, the temporary file is removed, false is returned and *error (when given) receives the
// system's reason.
bool RewriteFile(const Text& path, const Bytes& bytes, std::string* error = nullptr);

// Appends the bytes at the end of the file, creating it when missing (never its directory). Not
// atomic: a crash may leave part of the bytes. False on failure, *error (when given) receives the
// system's reason.
bool AppendFile(const Text& path, const Bytes& bytes, std::string* error = nullptr);

// The file's size in bytes; -1 when it is missing or cannot be examined.
int64_t FileSize(const Text& path);

// The names (not paths) of the directory's entries, "." and ".." left out, in no particular
// order; empty when the directory is missing or unreadable.
std::vector<Text> ListDirectory(const Text& dir);

// Removes the file. False when it could not be removed (a missing file included).
bool RemoveFile(const Text& path);

}  // namespace xlpush::files
