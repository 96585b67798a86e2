// The stand-in forum service and WeChat server API (standins/*.py) run as child processes on
// 127.0.0.1 for the cycle benchmarks, with a run directory of their own.
#pragma once

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace xlpush::bench {

inline constexpr const char* kSecret = "3f9c2e7a51d04b68a2c1e0f7b9d8a6c4";
inline constexpr const char* kVersion = "1.2.9";
inline constexpr const char* kMuchId = "3";

class StandIns {
 public:
  // Starts both services with `posts` posts (ids 101...); the WeChat stand-in speaks plain HTTP
  // with `plain`, HTTPS with a test CA otherwise; the forum's list answers in `list_mode`
  // (standins/forum.py). ok() tells whether both came up.
  explicit StandIns(int posts, bool plain = false, const char* list_mode = "ok");
  ~StandIns();
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  bool ok() const { return !forum_.empty() && !wechat_.empty(); }
  const std::string& forum() const { return forum_; }    // http://127.0.0.1:PORT
  const std::string& wechat() const { return wechat_; }  // https://127.0.0.1:PORT
  const std::string& ca() const { return ca_; }          // the test CA's certificate (PEM)
  const std::string& dir() const { return dir_; }        // scratch directory, removed at the end
  const std::vector<int>& post_ids() const { return ids_; }

 private:
  test_support::ScratchDir scratch_{"xl-bench-standins"};
  std::string dir_, ca_, forum_, wechat_;
  std::vector<int> ids_;
  // Declared after scratch_: they stop before it goes.
  test_support::Process forum_process_, wechat_process_;
};

// Starts the program (searched on PATH) with its stderr quiet, and returns the first line it
// prints (empty when it printed none).
std::string StartReadingLine(const std::vector<std::string>& args, test_support::Process* child);

}  // namespace xlpush::bench
