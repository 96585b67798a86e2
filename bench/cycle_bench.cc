// One push cycle with five new posts against the stand-in services, against the same requests
// made by libcurl alone: each on a new connection, and all over connections kept open (the least
// the requests take). The figures are the wall time of a cycle and the CPU time of the client
// process.
#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <cstdlib>
#include <map>
#include <memory>

#include "bench/bench_registry.h"
#include "bench/standins.h"
#include "host/fake_host_library.h"
#include "host/process_objects.h"
#include "push/cycle_runner.h"

// Every fsync of this process goes through here and is counted: the executable's definition
// comes before the C library's for the code linked into it (the plug-in's file writes included).
namespace {
std::atomic<long> fsync_calls{0};
}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  fsync_calls.fetch_add(1, std::memory_order_relaxed);
  return real(fd);
}

namespace xlpush::bench {
namespace {

constexpr int kNewPosts = 5;
constexpr int kCycles = 20;
constexpr const char* kFigure = "Push cycle, 5 new posts";

class Boxes final : public SettingsReader {
 public:
  bool Alive() const override { return true; }
  Text Get(Setting setting) const override {
    const auto it = texts_.find(setting);
    return it == texts_.end() ? Text() : it->second;
  }
  void Set(Setting setting, Text value) { texts_[setting] = std::move(value); }

 private:
  std::map<Setting, Text> texts_;
};

struct CycleWorld {
  StandIns standins{kNewPosts};
  FakeHostLibrary host;
  Boxes boxes;
  std::string ledger;

  CycleWorld() {
    if (!standins.ok()) return;
    const std::string run_dir = standins.dir() + "/run";
    mkdir(run_dir.c_str(), 0755);
    ledger = run_dir + "/id.txt";
    setenv("XLPUSH_RUN_DIR", run_dir.c_str(), 1);
    setenv("XLPUSH_WECHAT_API_BASE", standins.wechat().c_str(), 1);
    setenv("XLPUSH_CA_BUNDLE", standins.ca().c_str(), 1);
    host.Reply("Api_SendTextMsg", R"({"code":200,"msg":"ok","result":""})");
    CreateProcessObjects(&host);
    boxes.Set(Setting::kForumDomain, standins.forum());
    boxes.Set(Setting::kForumVersion, kVersion);
    boxes.Set(Setting::kForumAppId, kMuchId);
    boxes.Set(Setting::kAppid, "wx7a0b9e3f8d2c61e0");  // the window's built-in APPID
    boxes.Set(Setting::kSecret, kSecret);
    boxes.Set(Setting::kGroups, "20001@chatroom|20002@chatroom");
    boxes.Set(Setting::kRobot, "wxid_robot01");
    boxes.Set(Setting::kTail, "");
    // No pause between the two sends: the figure is the cycle's own work.
    boxes.Set(Setting::kSendInterval, "0");
    boxes.Set(Setting::kRandomInterval, "0");
    // Sixty cycles of two sends each come within a minute: no cap may hold them back.
    boxes.Set(Setting::kPerMinute, "0");
  }

  void Cycle() const { ProcessCycleRunner().Run(boxes); }

  // Makes the same five posts new again: the ledger holds one older id only. It stays a file
  // that exists, as it is for every cycle after a plug-in's first (a new file costs the flush of
  // its directory once), and this write is no flush of the cycle's.
  void ForgetPosts() const {
    const int fd = open(ledger.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, "1", 1) != 1) unlink(ledger.c_str());
    close(fd);
  }
  ~CycleWorld() {
    if (standins.ok()) ReleaseProcessObjects();
  }

  // True when the cycle sent one message with five links to each of the two groups.
  bool CycleSent() const {
    int sends = 0;
    for (const auto& call : host.calls()) {
      if (call.fn != "Api_SendTextMsg" || call.args.size() < 3) continue;
      size_t links = 0;
      for (size_t at = 0; (at = call.args[2].find("mp://", at)) != std::string::npos; ++at) {
        if (at + 5 < call.args[2].size() && call.args[2][at + 5] != '\r') ++links;
      }
      if (links == kNewPosts) ++sends;
    }
    return sends == 2;
  }
};

std::unique_ptr<CycleWorld>& TheWorld() {
  static std::unique_ptr<CycleWorld> world;
  return world;
}

CycleWorld& World() {
  if (!TheWorld()) TheWorld() = std::make_unique<CycleWorld>();
  return *TheWorld();
}

struct CurlCleanup {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// The requests of one cycle made by libcurl alone. With a handle per request each opens its own
// connection (and TLS session); with one handle kept, all of them go over the connections it
// keeps open (one per service): the least the requests can cost.
class CurlRequests {
 public:
  CurlRequests(const StandIns& s, bool keepConnections) : s_(s), keep_(keepConnections) {
    if (keep_) kept_.reset(curl_easy_init());
  }

  std::string Request(const std::string& url, const std::string* body) {
    std::unique_ptr<CURL, CurlCleanup> fresh;
    CURL* h = kept_.get();
    if (!keep_) {
      fresh.reset(curl_easy_init());
      h = fresh.get();
    }
    curl_easy_reset(h);
    std::string answer;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    if (body != nullptr) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    }
    curl_easy_setopt(h, CURLOPT_CAINFO, s_.ca().c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    if (curl_easy_perform(h) != CURLE_OK) answer.clear();
    return answer;
  }

  // The requests of one cycle with five new posts: token, newest posts (two pages), then per post
  // the post and its short link.
  bool Cycle() {
    const std::string token_body =
        std::string(
            R"({"grant_type":"client_credential","appid":"wx7a0b9e3f8d2c61e0","secret":")") +
        kSecret + R"(","force_refresh":false})";
    const std::string token_answer = Request(s_.wechat() + "/cgi-bin/stable_token", &token_body);
    const auto at = token_answer.find(R"("access_token":")");
    if (at == std::string::npos) return false;
    const auto begin = at + 16;
    const std::string token = token_answer.substr(begin, token_answer.find('"', begin) - begin);
    const std::string script = s_.forum() + "/addons/mq_lintra/web/index.php?s=/api/User/";
    // The newest posts, and the next page as the cycle's catch-up asks for it when all of the
    // first page is new.
    for (const char* page : {"1", "2"}) {
      const std::string form = std::string("order_time=fatie&index_page=") + page +
                               "&account_info=release&version=" + kVersion + "&much_id=" + kMuchId +
                               "&user_open_type=0";
      if (Request(script + "get_index_list", &form).empty()) return false;
    }
    for (int i = 0; i < kNewPosts; ++i) {
      const std::string id = std::to_string(s_.post_ids()[static_cast<size_t>(i)]);
      const std::string post = Request(script + "get_article_info&id=" + id +
                                           "&account_info=release&version=" + kVersion +
                                           "&much_id=" + kMuchId + "&user_open_type=0",
                                       nullptr);
      const std::string link_body = R"({"page_url":"mq_lintra/pages/packageA/article/index?id=)" +
                                    id + R"(","page_title":"tovaldrin","is_permanent":false})";
      const std::string link =
          Request(s_.wechat() + "/wxa/genwxashortlink?access_token=" + token, &link_body);
      if (post.empty() || link.find("link") == std::string::npos) return false;
    }
    return true;
  }

 private:
  const StandIns& s_;
  bool keep_;
  std::unique_ptr<CURL, CurlCleanup> kept_;
};

void AddCurlCase(const char* impl, bool keepConnections) {
  AddCase(kFigure, "stand-ins", impl, Metric::kCycle, 0,
          [keepConnections](benchmark::State& state) {
            CycleWorld& w = World();
            CurlRequests requests(w.standins, keepConnections);
            if (!w.standins.ok() || !requests.Cycle()) {
              state.SkipWithError("the requests failed");
              return;
            }
            for (auto _ : state) requests.Cycle();
          })
      ->MeasureProcessCPUTime()
      ->Iterations(kCycles)
      ->Repetitions(3)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

void EndCycleCases() { TheWorld().reset(); }

void AddCycleCases() {
  // Ours: the wall time of a cycle and the CPU time of the whole client process (every thread;
  // the stand-ins run in processes of their own). The first cycle opens the connections; the
  // timed ones find them open, as every cycle after a plug-in's first does.
  AddCase(kFigure, "stand-ins", kOurs, Metric::kCycle, 0,
          [](benchmark::State& state) {
            CycleWorld& w = World();
            if (!w.standins.ok()) {
              state.SkipWithError("the stand-in services did not start");
              return;
            }
            w.ForgetPosts();
            w.host.ClearCalls();
            w.Cycle();
            if (!w.CycleSent()) {
              state.SkipWithError("the cycle did not send five links to both groups");
              return;
            }
            long fsyncs = 0;
            for (auto _ : state) {
              state.PauseTiming();
              w.ForgetPosts();
              w.host.ClearCalls();
              const long before = fsync_calls.load();
              state.ResumeTiming();
              w.Cycle();
              fsyncs += fsync_calls.load() - before;
            }
            state.counters["fsyncs"] =
                static_cast<double>(fsyncs) / static_cast<double>(state.iterations());
          })
      ->MeasureProcessCPUTime()
      ->Iterations(kCycles)
      ->Repetitions(3)
      ->Unit(benchmark::kMillisecond);
  AddCurlCase("libcurl, new each", false);
  AddCurlCase("libcurl, kept open", true);
}

}  // namespace xlpush::bench
