// Test doubles of the push cycle's services: a forum and a link service answering by type, a host
// that records sends and fails the ones it is told to, settings kept in a map and a clock that
// only moves when the cycle waits.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "push/cycle_log.h"
#include "push/forum_client.h"
#include "push/link_service.h"
#include "push/push_numbers.h"
#include "push/push_services.h"

namespace xlpush::fakes {

struct Post {
  Text id;    // as the forum client gives it
  Text text;  // GBK
};

// The forum and WeChat's server API in one: both see the same posts and keep one call log.
class FakeRemote final : public ForumClient, public LinkService {
 public:
  // The forum's posts, newest first (list order).
  std::vector<fakes::Post> posts;
  int pageSize = 10;
  // Calls that fail: "token" (no token), "link" (no code), "link:<id>" (no code for that post),
  // "list:<page>" (a page whose answer is no JSON), "empty:<page>" (a page with an empty list),
  // "post:<id>" (no text), "unreadable:<id>" (no answer that decodes), "stale-token" (every short
  // link answers that the token is no longer valid).
  std::set<std::string> failing;
  // Short links that answer 40001 (the token no longer valid) until the token is asked anew.
  bool tokenExpired = false;
  // Every call in order: "token", "list <page>", "post <id>", "link <id>".
  std::vector<std::string> requests;
  // Runs while a list page is asked for (the real one lets the window's events through then).
  std::function<void()> duringListPage;
  // The forum site of the last call.
  ForumSite site;

  ForumPage ListPage(const ForumSite& forum, int page) override {
    site = forum;
    requests.push_back("list " + std::to_string(page));
    if (duringListPage) duringListPage();
    ForumPage result;
    if (failing.count("list:" + std::to_string(page))) {
      result.failure.reason = FailureReason::kForumNotJson;
      return result;
    }
    if (!failing.count("empty:" + std::to_string(page))) {
      const size_t first = static_cast<size_t>((page - 1) * pageSize);
      for (size_t i = first; i < posts.size() && i < first + static_cast<size_t>(pageSize); ++i) {
        result.ids.push_back(posts[i].id);
      }
    }
    if (result.ids.empty()) result.failure.reason = FailureReason::kForumEmptyList;
    return result;
  }

  ForumPost Post(const ForumSite& forum, const Text& id) override {
    site = forum;
    requests.push_back("post " + id);
    ForumPost result;
    if (failing.count("unreadable:" + id)) {
      result.failure = {.reason = FailureReason::kPostUnreadable, .subject = id};
      return result;
    }
    for (const fakes::Post& post : posts) {
      if (post.id == id && !failing.count("post:" + id)) result.text = post.text;
    }
    if (result.text.empty()) {
      result.failure = {.reason = FailureReason::kPostWithoutText, .subject = id};
    }
    return result;
  }

  TokenResult Token(const Text& appid, const Text& secret) override {
    requests.push_back("token");
    lastAppid = appid;
    lastSecret = secret;
    if (failing.count("token")) return {{}, Refused(40125)};
    tokenExpired = false;
    return {"TOKEN_" + std::to_string(++tokens), {}};
  }

  ShortLinkResult ShortLink(const Text& token, const Text& postId) override {
    requests.push_back("link " + postId);
    if (tokenExpired || token.empty() || failing.count("stale-token")) return {{}, Refused(40001)};
    if (failing.count("link") || failing.count("link:" + postId)) return {{}, Refused(45009)};
    return {"C" + postId, {}};
  }

  void DropToken() override { requests.push_back("drop token"); }

  // How many calls begin with `prefix`.
  int Count(std::string_view prefix) const {
    int n = 0;
    for (const std::string& r : requests) n += r.starts_with(prefix) ? 1 : 0;
    return n;
  }

  Text lastAppid, lastSecret;
  int tokens = 0;  // tokens handed out

 private:
  static Failure Refused(int64_t errcode) {
    return {.reason = FailureReason::kWeChatError, .errcode = errcode, .errmsg = "refused"};
  }
};

// Request operations for the tests of the real forum client and link service, against answers
// as the services write them. Every request as "<url> <body>"; each answer in turn, the empty text
// once they run out.
class RecordedAnswers final : public RequestOperations {
 public:
  std::deque<Text> answers;
  std::vector<std::string> requests;
  Text status = "200 OK";

  Bytes ObjectRequest(const HttpObjectArgs& args) override { return Next(args.url, args.body); }
  Text TextRequest(const HttpTextArgs& args) override {
    if (args.statusText) *args.statusText = status;
    return Next(args.url, args.body);
  }
  Bytes SimpleRequest(const HttpSimpleArgs& args) override { return Next(args.url, args.body); }

 private:
  Text Next(const Text& url, const Text& body) {
    requests.push_back(url + " " + body);
    if (answers.empty()) return {};
    Text answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

class FakeSender final : public MessageSender {
 public:
  struct Sent {
    Text robot, group, message;
    bool ok;
  };
  std::vector<Sent> sent;        // every attempt, in order
  std::set<int> failingCalls;    // 1-based numbers of the calls that fail
  std::set<Text> failingGroups;  // groups whose sends fail
  std::set<int> tooOftenCalls;   // 1-based numbers of the calls the host refuses as too often
  std::function<void()> duringSend;

  bool SendText(std::string_view robot, std::string_view target, std::string_view message,
                Text* reply) override {
    const int call = static_cast<int>(sent.size()) + 1;
    const bool tooOften = tooOftenCalls.count(call) != 0;
    const bool ok = !tooOften && !failingCalls.count(call) && !failingGroups.count(Text(target));
    sent.push_back({Text(robot), Text(target), Text(message), ok});
    if (reply)
      *reply = tooOften ? Gbk(u"发送消息过于频繁，可稍后再试") : ok ? "ok" : "robot offline";
    if (duringSend) duringSend();
    return ok;
  }
};

class FakeSettings final : public SettingsReader {
 public:
  // Texts by setting; the numbers of 推送设置, when not given here, come from `numbers`.
  std::map<Setting, Text> values;
  PushNumbers numbers;
  int listeningStarts = 0;
  bool alive = true;
  bool listening = true;
  bool Alive() const override { return alive; }
  bool Listening() const override { return alive && listening; }
  int ListeningStarts() const override { return listeningStarts; }
  Text Get(Setting setting) const override {
    if (!alive) return {};
    if (const auto it = values.find(setting); it != values.end()) return it->second;
    for (const PushNumberKey& key : PushNumberKeys()) {
      if (key.setting == setting) return std::to_string(numbers.*key.member);
    }
    return {};
  }
};

// The local time of a moment on a machine whose time zone is UTC: the fake clock's seconds as the
// pacer's quiet hours and day caps see them.
inline LocalTime UtcOf(int64_t seconds) {
  const auto days = std::chrono::floor<std::chrono::days>(
      std::chrono::sys_seconds{std::chrono::seconds{seconds}});
  const std::chrono::year_month_day date{days};
  const int64_t second = seconds - days.time_since_epoch().count() * 86400;
  return {.year = static_cast<int>(date.year()),
          .month = static_cast<int>(static_cast<unsigned>(date.month())),
          .day = static_cast<int>(static_cast<unsigned>(date.day())),
          .hour = static_cast<int>(second / 3600),
          .minute = static_cast<int>(second / 60 % 60),
          .second = static_cast<int>(second % 60)};
}

class FakeClock final : public Clock {
 public:
  int64_t now = 1'800'000'000;
  std::vector<int64_t> waits;  // milliseconds asked for, in order
  std::function<void()> duringWait;

  int64_t NowSeconds() override { return now; }
  bool Wait(std::chrono::milliseconds duration, const std::function<bool()>& keepWaiting) override {
    waits.push_back(duration.count());
    if (duringWait) duringWait();
    if (keepWaiting && !keepWaiting()) return false;
    elapsedMs_ += duration.count();
    now += elapsedMs_ / 1000;
    elapsedMs_ %= 1000;
    return true;
  }

 private:
  int64_t elapsedMs_ = 0;
};

}  // namespace xlpush::fakes
