#include "devhost/qxhost_timed.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace xlpush::devhost {
namespace {

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The logged-in accounts of the stand-in: one wxid a line.
std::vector<std::string> ReadAccounts(const std::string& file) {
  std::vector<std::string> accounts;
  std::ifstream in(PathOf(file));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) accounts.push_back(line);
  }
  return accounts;
}

void WriteAccounts(const std::string& file, const std::vector<std::string>& accounts) {
  std::ofstream out(PathOf(file), std::ios::binary | std::ios::trunc);
  for (const std::string& a : accounts) out << a << "\n";
}

}  // namespace

void PerformTimedAction(const Host& host, const TimedAction& a) {
  std::string kind = a.event, payload;
  if (a.kind == "event") {
    if (!ReadInput(a.file, &payload)) {
      std::fprintf(stderr, "qxhost: cannot read %s\n", a.file.c_str());
      return;
    }
  } else {
    const char* file = std::getenv("QXHOST_WECHAT_ACCOUNTS");
    if (file != nullptr && *file != '\0') {
      std::vector<std::string> accounts = ReadAccounts(file);
      std::erase(accounts, a.wxid);
      if (a.kind == "login") accounts.push_back(a.wxid);
      WriteAccounts(file, accounts);
    }
    kind = "WeChat";
    payload = "{\"type\":" + std::string(a.kind == "login" ? "1" : "0") + ",\"wxid\":\"" + a.wxid +
              "\",\"port\":0}";
  }
  const std::string name = "Qx_Event" + kind;
  const auto fn = host.Export<EventFn>(name.c_str());
  if (fn == nullptr) {
    std::printf("%s missing\n", name.c_str());
    return;
  }
  const auto before = std::chrono::steady_clock::now();
  const int32_t answer = fn(kEventFirstArgument, payload.c_str());
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  std::printf("%s(%s) = %d in %.3f s\n", name.c_str(),
              a.kind == "event" ? a.file.c_str() : a.wxid.c_str(), answer, took);
  std::fflush(stdout);
}

bool ParseTimedAction(int argc, char** argv, int* i, std::vector<TimedAction>* actions) {
  const std::string_view arg = argv[*i];
  const int left = argc - *i - 1;
  TimedAction a;
  if ((arg == "--login-at" || arg == "--logout-at") && left >= 2) {
    a.kind = arg == "--login-at" ? "login" : "logout";
    a.at = std::atof(argv[++*i]);
    a.wxid = argv[++*i];
  } else if (arg == "--event-at" && left >= 3) {
    a.kind = "event";
    a.at = std::atof(argv[++*i]);
    a.event = argv[++*i];
    a.file = argv[++*i];
  } else {
    return false;
  }
  actions->push_back(a);
  return true;
}

void SortTimedActions(std::vector<TimedAction>* actions) {
  std::stable_sort(actions->begin(), actions->end(),
                   [](const TimedAction& a, const TimedAction& b) { return a.at < b.at; });
}

}  // namespace xlpush::devhost
