// Windows file adapter. Paths arrive as GBK and are converted with the plug-in's own GBK table to
// UTF-16 for the W functions, so a Chinese name lands as the same name whatever the system's ANSI
// code page is (on a Chinese system this is exactly what the A functions would do).
#include <windows.h>
// windows.h maps these names to their A/W forms; the adapter defines the plug-in's own.
#undef CreateDirectory

#include <algorithm>
#include <string>

#include "platform/charset.h"
#include "platform/dev_switches.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/win32/win32_util.h"

namespace xlpush::files {
namespace {

using win32::FromWide;
using win32::SystemReason;

std::wstring Native(const Text& path) { return win32::Wide(path); }

// True when the text's last character (not merely its last byte: 0x5C is also a GBK trail byte,
// as in "\x81\x5c") is a path separator.
bool EndsWithSeparator(const Text& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  bool last_is_separator = false;
  for (size_t i = 0; i < n;) {
    const bool pair = p[i] >= 0x81 && p[i] <= 0xFE && i + 1 < n && p[i + 1] >= 0x40 &&
                      p[i + 1] <= 0xFE && p[i + 1] != 0x7F;
    last_is_separator = !pair && (p[i] == '\\' || p[i] == '/');
    i += pair ? 2 : 1;
  }
  return last_is_separator;
}

Text DetermineRunDirectory() {
  if (std::string dir = dev::RunDir(); !dir.empty()) {
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return charset::Utf16ToGbk(charset::Utf8ToUtf16(dir));
  }
  // The host process's executable, not this DLL: the configuration lies beside the host.
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) return Text(".");
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  const auto slash = exe.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return Text(".");
  return FromWide(exe.substr(0, slash));
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h_; }
  bool Close() {
    if (!Valid()) return true;
    const bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

// Writes every byte, a megabyte at a time; false (GetLastError() telling why) when a write fails.
bool WriteAll(HANDLE file, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD n = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &n, nullptr)) return false;
    if (n == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace

Text RunDirectory() {
  static const Text dir = DetermineRunDirectory();
  return dir;
}

char Separator() { return '\\'; }

Text JoinPath(const Text& dir, const Text& name) {
  if (dir.empty()) return name;
  if (EndsWithSeparator(dir)) return dir + name;
  return dir + '\\' + name;
}

bool Exists(const Text& path) {
  return GetFileAttributesW(Native(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CreateDirectory(const Text& path) { return CreateDirectoryW(Native(path).c_str(), nullptr); }

int64_t FileSize(const Text& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Native(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace xlpush::files

namespace xlpush {
namespace {

using files::Handle;
using files::Native;
using files::WriteAll;
using win32::FromWide;
using win32::SystemReason;

FileStatus SystemError(DWORD code) {
  std::string reason = SystemReason(code);
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
             ? FileStatus::Missing(std::move(reason))
             : FileStatus::Failed(std::move(reason));
}

FileStatus LastError() { return SystemError(GetLastError()); }

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Where the components of a path begin that may have to be created: after a drive ("C:\"), after
// the server and share of a UNC path ("\\server\share\"), else at the start.
size_t FirstCreatable(const std::wstring& path) {
  auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (path.size() >= 2 && path[1] == L':') return path.size() > 2 && separator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
    size_t at = path.find_first_of(L"\\/", 2);                              // after the server
    if (at != std::wstring::npos) at = path.find_first_of(L"\\/", at + 1);  // after the share
    return at == std::wstring::npos ? path.size() : at + 1;
  }
  return separator(path[0]) ? 1 : 0;
}

class Win32FileSystem final : public FileSystem {
 public:
  FileStatus ReadWholeFile(const Text& path, Bytes* out) override {
    out->clear();
    Handle file(CreateFileW(Native(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return LastError();
    LARGE_INTEGER size;
    if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0 && size.QuadPart < (1LL << 30)) {
      out->reserve(static_cast<size_t>(size.QuadPart));
    }
    char buf[65536];
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(file.Get(), buf, sizeof buf, &n, nullptr)) {
        out->clear();
        return FileStatus::Failed(SystemReason(GetLastError()));
      }
      if (n == 0) break;
      out->append(buf, n);
    }
    return {};
  }

  // The data is flushed (FlushFileBuffers) before the rename, so that no name points at a cut
  // file; the rename is written through (MoveFileEx returns once the move is on the disk), so
  // every rewrite, over an existing name or a new one, is durable when this returns and Persist
  // has nothing left to flush.
  FileStatus RewriteFile(const Text& path, const Bytes& bytes) override {
    const std::wstring target = Native(path);
    const std::wstring temp = target + L".tmp-" + std::to_wstring(GetCurrentProcessId());
    auto fail = [&](DWORD code) {
      DeleteFileW(temp.c_str());
      return SystemError(code);
    };
    Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return LastError();
    if (!WriteAll(file.Get(), bytes) || !FlushFileBuffers(file.Get())) {
      const DWORD code = GetLastError();
      file.Close();
      return fail(code);
    }
    if (!file.Close()) return fail(GetLastError());
    if (!MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return fail(GetLastError());
    }
    return {};
  }

  FileStatus Persist(const Text&) override { return {}; }

  FileStatus AppendFile(const Text& path, const Bytes& bytes) override {
    Handle file(CreateFileW(Native(path).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return LastError();
    if (!WriteAll(file.Get(), bytes)) return LastError();
    if (!file.Close()) return LastError();
    return {};
  }

  FileStatus ListDirectory(const Text& dir, std::vector<Text>* names) override {
    names->clear();
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(Native(files::JoinPath(dir, "*")).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return LastError();
    do {
      const std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      names->push_back(FromWide(name));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return {};
  }

  FileStatus RemoveFile(const Text& path) override {
    if (!DeleteFileW(Native(path).c_str())) return LastError();
    return {};
  }

  FileStatus CreateDirectories(const Text& path) override {
    const std::wstring native = Native(path);
    if (native.empty()) return SystemError(ERROR_PATH_NOT_FOUND);
    const size_t first = FirstCreatable(native);
    for (size_t at = native.find_first_of(L"\\/", first);;
         at = native.find_first_of(L"\\/", at + 1)) {
      const std::wstring prefix = native.substr(0, at);
      if (prefix.size() > first && !IsDirectory(prefix) &&
          !CreateDirectoryW(prefix.c_str(), nullptr)) {
        const DWORD code = GetLastError();
        if (!IsDirectory(prefix)) return SystemError(code);  // not made by another process
      }
      if (at == std::wstring::npos) break;
    }
    if (!IsDirectory(native)) return SystemError(ERROR_DIRECTORY);
    return {};
  }

  bool Exists(const Text& path) override { return files::Exists(path); }

  int64_t FileSize(const Text& path) override { return files::FileSize(path); }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static Win32FileSystem system;
  return system;
}

}  // namespace xlpush
