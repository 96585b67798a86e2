// Test doubles of the push cycle's services: a forum and WeChat server API answering in process,
// a host that records sends and fails the ones it is told to, settings kept in a map and a clock
// that only moves when the cycle waits. Answers are built the way the real services build them
// (the forum: base64 of a percent-encoded JSON text; WeChat: UTF-8 JSON).
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "push/delivery_numbers.h"
#include "push/push_services.h"
#include "web/encodings.h"

namespace xlpush::fakes {

struct Post {
  Text id;    // the JSON literal of the id as listed: 123 or "123"
  Text text;  // GBK
};

class FakeServices final : public RequestOperations {
 public:
  // The forum's posts, newest first (list order).
  std::vector<Post> posts;
  int pageSize = 10;
  // Answers that fail: "token" (no token), "link" (no code), "list:<page>" (a page whose answer
  // is no JSON), "empty:<page>" (a page with an empty list), "post:<id>" (no text).
  std::set<std::string> failing;
  // Every request as "<url> <body>", in order.
  std::vector<std::string> requests;
  // Runs while a text request lets the window's events through (as the real one does).
  std::function<void()> duringTextRequest;

  Bytes ObjectRequest(const HttpObjectArgs& args) override {
    requests.push_back(args.url + " " + args.body);
    if (args.url.find("/cgi-bin/stable_token") != Text::npos) {
      if (failing.count("token")) return R"({"errcode":40001,"errmsg":"invalid credential"})";
      return R"({"access_token":"TOKEN_1","expires_in":7200})";
    }
    const Text id = Between(args.url, "&id=", "&");
    if (failing.count("post:" + id)) return Forum(R"({"status":"error","msg":"gone"})");
    for (const Post& post : posts) {
      if (Unquoted(post.id) == id) return Forum(R"({"info":{"chun_text":")" + post.text + "\"}}");
    }
    return Forum(R"({"status":"error","msg":"no such post"})");
  }

  Text TextRequest(const HttpTextArgs& args) override {
    requests.push_back(args.url + " " + args.body);
    if (duringTextRequest) duringTextRequest();
    const int page = std::stoi("0" + Between(args.body, "index_page=", "&"));
    if (failing.count("list:" + std::to_string(page))) return "<html>500</html>";
    std::string info;
    if (!failing.count("empty:" + std::to_string(page))) {
      const size_t first = static_cast<size_t>((page - 1) * pageSize);
      for (size_t i = first; i < posts.size() && i < first + static_cast<size_t>(pageSize); ++i) {
        info += (info.empty() ? "" : ",") + std::string(R"({"id":)") + posts[i].id + "}";
      }
    }
    return Forum(R"({"status":"success","info":[)" + info + "]}");
  }

  Bytes SimpleRequest(const HttpSimpleArgs& args) override {
    requests.push_back(args.url + " " + args.body);
    const Text token = Between(args.url + "&", "access_token=", "&");
    if (failing.count("link") || token.empty()) return R"({"errcode":40001,"errmsg":"bad"})";
    const Text id = Between(args.body, "index?id=", "\"");
    return R"({"errcode":0,"errmsg":"ok","link":"#mp://forum/tovaldrin/C)" + id + "\"}";
  }

  // How many requests went to a URL holding `part`.
  int Count(std::string_view part) const {
    int n = 0;
    for (const std::string& r : requests) n += r.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  static Text Unquoted(const Text& id) {
    return id.size() >= 2 && id.front() == '"' ? id.substr(1, id.size() - 2) : id;
  }

 private:
  static Text Between(const Text& text, std::string_view from, std::string_view to) {
    const size_t at = text.find(from);
    if (at == Text::npos) return {};
    const size_t begin = at + from.size();
    return text.substr(begin, text.find(to, begin) - begin);
  }
  // base64 of the JSON with every byte percent-encoded, as the forum's PHP writes it.
  static Bytes Forum(const std::string& json) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : json) {
      const auto b = static_cast<unsigned char>(c);
      encoded += '%';
      encoded += kHex[b >> 4];
      encoded += kHex[b & 15];
    }
    return Base64Encode(encoded);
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
  std::function<void()> duringSend;

  bool SendText(std::string_view robot, std::string_view target, std::string_view message,
                Text* reply) override {
    const int call = static_cast<int>(sent.size()) + 1;
    const bool ok = !failingCalls.count(call) && !failingGroups.count(Text(target));
    sent.push_back({Text(robot), Text(target), Text(message), ok});
    if (reply) *reply = ok ? "ok" : "robot offline";
    if (duringSend) duringSend();
    return ok;
  }
};

class FakeSettings final : public SettingsReader {
 public:
  // Texts by setting; the numbers of delivery, when not given here, come from `numbers`.
  std::map<Setting, Text> values;
  DeliveryNumbers numbers;
  bool alive = true;
  bool listening = true;
  bool Alive() const override { return alive; }
  bool Listening() const override { return alive && listening; }
  Text Get(Setting setting) const override {
    if (!alive) return {};
    if (const auto it = values.find(setting); it != values.end()) return it->second;
    switch (setting) {
      case Setting::kCatchUpLimit:
        return std::to_string(numbers.catchUpLimit);
      case Setting::kPostsPerMessage:
        return std::to_string(numbers.postsPerMessage);
      case Setting::kSendInterval:
        return std::to_string(numbers.sendInterval);
      case Setting::kRandomInterval:
        return std::to_string(numbers.randomInterval);
      case Setting::kRetryAttempts:
        return std::to_string(numbers.retryAttempts);
      case Setting::kRetryHours:
        return std::to_string(numbers.retryHours);
      default:
        return {};
    }
  }
};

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
