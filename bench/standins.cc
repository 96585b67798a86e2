#include "bench/standins.h"

#include <fstream>

namespace xlpush::bench {

StandIns::StandIns(int posts, bool plain, const char* list_mode) {
  if (!scratch_.ok()) return;
  dir_ = scratch_.path();
  ca_ = dir_ + "/ca.pem";
  const std::string posts_path = dir_ + "/posts.jsonl";
  {
    std::ofstream out(posts_path);
    for (int i = 0; i < posts; ++i) {
      ids_.push_back(101 + i);
      out << R"({"id": )" << 101 + i
          << R"(, "text": "春天来了，小区的花都开了，快来看看吧ABC123 第)" << i
          << R"(条", "title": "帖子)" << i << "\"}\n";
    }
  }
  const std::string standins = XL_BENCH_SOURCE_DIR "/standins/";
  forum_ = StartReadingLine({"python3", standins + "forum.py", "--posts", posts_path, "--version",
                             kVersion, "--much-id", kMuchId, "--list", list_mode},
                            &forum_process_);
  std::vector<std::string> wechat = {"python3", standins + "wechat.py", "--secret", kSecret};
  if (plain) {
    wechat.push_back("--plain");
  } else {
    wechat.insert(wechat.end(), {"--ca-out", ca_});
  }
  wechat_ = StartReadingLine(wechat, &wechat_process_);
}

// The services stop before the scratch directory goes (member order).
StandIns::~StandIns() = default;

std::string StartReadingLine(const std::vector<std::string>& args, test_support::Process* child) {
  // A client the benchmark stops mid-request makes the services print tracebacks; quiet them.
  if (!child->Start(args, {.quiet_stderr = true})) return {};
  // The first line the service prints is its base address.
  return child->ReadLine();
}

}  // namespace xlpush::bench
