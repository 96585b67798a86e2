// Win32 implementation of tests/support/test_support.h. Paths and texts are UTF-8 at the
// interface and UTF-16 towards the system.
#include <winsock2.h>
#include <ws2tcpip.h>
//
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/support/test_support.h"

namespace xlpush::test_support {
namespace {

// Carries the same test helpers out with Win32 calls, converting UTF-8 to UTF-16 on the way in and
// back on the way out. Process::Start joins the quoted arguments into one command line, lends its
// variables to this process while the child is created, and keeps the process handle and the read
// end of the pipe. ReadLine uses that pipe until Wait closes it. Exited and Stop both finish
// through Wait, the one place that closes the process handle and sets reaped_.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  // The length is passed explicitly, so n counts no terminator and the result has exactly the
  // converted bytes.
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// One argument quoted as CommandLineToArgvW and the C runtime read it back.
std::wstring Quoted(const std::wstring& arg) {
  // An empty argument must still be quoted, or it would vanish from the command line and shift
  // those after it.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote. One backslash followed by a quote becomes three
    // backslashes and the quote: two stand for the backslash, the third escapes the quote.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

char PathSeparator() { return '\\'; }

std::string JoinPath(const std::string& dir, const std::string& relative) {
  std::string out = dir + "\\" + relative;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

ScratchDir::ScratchDir(const std::string& prefix) {
  wchar_t base[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, base);
  if (n == 0 || n > MAX_PATH) return;
  std::wstring root(base, n);
  while (!root.empty() && (root.back() == L'\\' || root.back() == L'/')) root.pop_back();
  // The attempt number changes the name on each try, so a directory that already exists leads to
  // the next candidate. Any other error ends the search with path_ empty.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate =
        root + L"\\" + Wide(prefix) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
        std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(attempt);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = Utf8(candidate);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Read-only files would stop the removal.
  for (auto it = std::filesystem::recursive_directory_iterator(Wide(path_), ignored);
       !ignored && it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(Wide(path_), ignored);
}

std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The C runtime's _putenv_s also sets the variable in the process environment block, where
// GetEnvironmentVariable and child processes find it.
void SetEnv(const std::string& name, const std::string& value) {
  if (value.empty()) {
    // _putenv_s with an empty value removes the variable; the system keeps it set but empty.
    _putenv_s(name.c_str(), "");
    // This must follow _putenv_s, which removes the system's copy as well; the call puts it back
    // as an empty value.
    SetEnvironmentVariableA(name.c_str(), "");
    return;
  }
  _putenv_s(name.c_str(), value.c_str());
}

void UnsetEnv(const std::string& name) {
  _putenv_s(name.c_str(), "");
  SetEnvironmentVariableA(name.c_str(), nullptr);
}

int RefusedPort() {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 0;
  int port = 0;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s != INVALID_SOCKET) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    // Port 0 in the zeroed address asks the system for a free port, which getsockname then
    // reports.
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port = ntohs(addr.sin_port);
    }
    closesocket(s);
  }
  // Balances the WSAStartup above. Winsock counts these calls, so a startup made elsewhere in the
  // process stays in force.
  WSACleanup();
  return port;
}

int CurrentProcessId() { return static_cast<int>(GetCurrentProcessId()); }

Process::~Process() { Stop(); }

bool Process::Start(const std::vector<std::string>& argv, const Options& options) {
  Stop();
  if (argv.empty()) return false;
  std::wstring command;
  for (const std::string& a : argv) {
    if (!command.empty()) command += L' ';
    command += Quoted(Wide(a));
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
  // CreatePipe made both ends inheritable. The child must not get the read end, or closing ours
  // would not break the pipe for its writes.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE null = INVALID_HANDLE_VALUE;
  if (options.quiet_stderr || options.quiet_stdout) {
    null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, 0, nullptr);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = options.quiet_stdout ? null : write_end;
  startup.hStdError = options.quiet_stderr ? null : GetStdHandle(STD_ERROR_HANDLE);
  // The child's variables are set here for the moment of its creation, then restored.
  std::vector<std::unique_ptr<ScopedEnv>> env;
  for (const auto& [name, value] : options.env) {
    env.push_back(std::make_unique<ScopedEnv>(name, value));
  }
  PROCESS_INFORMATION info{};
  // The null application name makes the system take the program from the command line and search
  // for it. The command is passed as a writable buffer because CreateProcessW may modify it.
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &info);
  env.clear();
  // While this process held a write end, ReadLine would never see the end of the child's output.
  CloseHandle(write_end);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) {
    CloseHandle(read_end);
    return false;
  }
  CloseHandle(info.hThread);
  id_ = static_cast<int>(info.dwProcessId);
  // The open handle also keeps the system from giving the process id to another process before
  // Wait closes it.
  handle_ = reinterpret_cast<std::intptr_t>(info.hProcess);
  output_ = reinterpret_cast<std::intptr_t>(read_end);
  reaped_ = false;
  return true;
}

std::string Process::ReadLine() {
  std::string line;
  if (output_ == -1) return line;
  char c;
  DWORD got = 0;
  while (ReadFile(reinterpret_cast<HANDLE>(output_), &c, 1, &got, nullptr) && got == 1 &&
         c != '\n') {
    line += c;
  }
  // Programs writing in text mode end lines with CR LF, so "ready\r\n" is returned as "ready".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void Process::CloseOutput() {
  if (output_ != -1) CloseHandle(reinterpret_cast<HANDLE>(output_));
  output_ = -1;
}

bool Process::Exited() {
  if (reaped_) return true;
  // A timeout of zero only polls.
  if (WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), 0) != WAIT_OBJECT_0) return false;
  // The child has already ended, so this returns at once and releases the handle. The exit code is
  // dropped here, and a later Wait gives -1.
  Wait();
  return true;
}

int Process::Wait() {
  if (reaped_) return -1;
  // Closing the pipe first makes a child stuck on a full pipe fail its write, so the endless wait
  // below can finish. Lines still wanted must be read before this.
  CloseOutput();
  const HANDLE process = reinterpret_cast<HANDLE>(handle_);
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  const bool got = GetExitCodeProcess(process, &code);
  CloseHandle(process);
  handle_ = 0;
  reaped_ = true;
  return got ? static_cast<int>(code) : -1;
}

void Process::Stop() {
  if (!reaped_) {
    // Termination is only requested here and completes later, hence the Wait. The child's exit
    // code becomes 1.
    TerminateProcess(reinterpret_cast<HANDLE>(handle_), 1);
    Wait();
  }
  CloseOutput();
}

// Nothing is started: ok_ keeps its initial true and server_ stays idle.
Display::Display() = default;

// Windows keeps no POSIX permission bits that an administrator would bypass; the file
// permissions the tests set are the system's own.
bool AsUnprivilegedUser(const std::string&, const std::function<bool()>& body) { return body(); }

}  // namespace xlpush::test_support
