// A host API library for tests: it records every call with its arguments and answers with
// scripted replies. Only one fake may be alive at a time (the functions it hands out are plain
// C functions that reach the live fake through a process-wide pointer).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_library.h"

namespace xlpush {

class FakeHostLibrary final : public HostLibrary {
 public:
  struct Call {
    std::string fn;  // exported name, e.g. "Api_SendTextMsg"
    // Every argument in order: texts as their bytes, numbers as decimal digits. A null text
    // pointer is recorded as "<null>".
    std::vector<std::string> args;
  };

  FakeHostLibrary();
  ~FakeHostLibrary() override;
  FakeHostLibrary(const FakeHostLibrary&) = delete;
  FakeHostLibrary& operator=(const FakeHostLibrary&) = delete;

  void* Find(const char* exported_name) override;

  // The reply of a function (exported name). Without one, or after ReplyNull, the function
  // returns a null pointer. The buffer handed out stays valid until the function's next call.
  void Reply(const std::string& fn, const std::string& text) { replies_[fn] = text; }
  void ReplyNull(const std::string& fn) { replies_[fn] = std::nullopt; }

  // Makes Find answer nullptr for that function, as if the library lacked it.
  void Remove(const std::string& fn) { removed_[fn] = true; }

  const std::vector<Call>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

  // Used by the recording functions.
  const char* Record(Call call);

 private:
  std::map<std::string, std::optional<std::string>> replies_;
  std::map<std::string, bool> removed_;
  std::map<std::string, std::string> handed_out_;
  std::vector<Call> calls_;
};

}  // namespace xlpush
