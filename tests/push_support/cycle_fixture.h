// A push cycle wired to the fakes of fake_push_services.h beside it, with a real ledger in a
// scratch directory. Posts get ids counting down from the newest and texts of Chinese digits, so
// that each post's snippet tells which post it is.
#pragma once

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gbk.h"
#include "push/ledger.h"
#include "push/outbox.h"
#include "push/pacer.h"
#include "push/push_cycle.h"
#include "tests/push_support/fake_push_services.h"

namespace xlpush {

class CycleFixture : public ::testing::Test {
 public:
  void SetUp() override {
    // A fresh directory of its own under the system's temporary directory.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
      const auto candidate = std::filesystem::temp_directory_path() /
                             ("xlcycle-" + std::to_string(random()) + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) dir_ = candidate.string();
    }
    ASSERT_FALSE(dir_.empty());
    ledger_ = std::make_unique<IdLedger>(SystemFileSystem(), Utf8ToGbk(Sub("id.txt")));
    outbox_ = std::make_unique<OutboxFile>(SystemFileSystem(), Utf8ToGbk(Sub("outbox.txt")));
    settings_.values = {{Setting::kForumDomain, "http://forum.test"},
                        {Setting::kForumVersion, "1.2.9"},
                        {Setting::kForumAppId, "3"},
                        {Setting::kAppid, "wx7a0b9e3f8d2c61e0"},
                        {Setting::kSecret, "SECRET"},
                        {Setting::kGroups, "g1|g2"},
                        {Setting::kRobot, "wxid_robot"},
                        {Setting::kTail, ""}};
    services_.forum = &forum_;
    services_.links = &forum_;
    services_.sender = &sender_;
    services_.ledger = ledger_.get();
    services_.outbox = outbox_.get();
    services_.settings = &settings_;
    services_.clock = &clock_;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Posts `newest`, newest-1, ... down to `oldest`, listed newest first.
  void Publish(int newest, int oldest) {
    forum_.posts.clear();
    for (int id = newest; id >= oldest; --id)
      forum_.posts.push_back({std::to_string(id), Hanzi(id)});
  }
  // The post's text: its id in Chinese digits.
  static Text Hanzi(int id) {
    static const char16_t kDigits[] = u"零一二三四五六七八九";
    std::u16string text;
    for (const char c : std::to_string(id)) text += kDigits[c - '0'];
    return Gbk(text);
  }
  // Snippet, CR, link of a post whose requests all succeed.
  static Text Part(int id) { return Hanzi(id) + "\r" + "mp://C" + std::to_string(id); }
  static Text Message(std::initializer_list<int> ids) {
    Text m;
    for (const int id : ids) m += (m.empty() ? "" : "\r\r") + Part(id);
    return m;
  }

  // One cycle as the runner runs it: the numbers read from the settings, a new run of the pacer.
  CycleReport Run() {
    const PushNumbers numbers = ReadPushNumbers(settings_);
    pacer_.BeginRun(numbers, [this] { return settings_.Alive() && settings_.Listening(); });
    return PushCycle(services_, numbers, pacer_);
  }

  std::string LedgerText() const {
    Bytes content;
    files::ReadWholeFile(ledger_->Path(), &content);
    return content;
  }
  void WriteLedger(const std::string& text) const { files::RewriteFile(ledger_->Path(), text); }

  // The messages sent (attempts that succeeded included or not), as "group: message".
  std::vector<std::string> Sends() const {
    std::vector<std::string> out;
    for (const auto& s : sender_.sent) out.push_back(s.group + ": " + s.message);
    return out;
  }

  // A file of the scratch directory (the directory's name is ASCII).
  std::string Sub(const std::string& name) const {
    return (std::filesystem::path(dir_) / name).string();
  }
  std::string dir_;
  fakes::FakeRemote forum_;
  fakes::FakeSender sender_;
  fakes::FakeSettings settings_;
  fakes::FakeClock clock_;
  std::unique_ptr<IdLedger> ledger_;
  std::unique_ptr<OutboxFile> outbox_;
  PushServices services_;
  // The random part of the pauses between sends; empty: none.
  std::function<int64_t(int64_t)> randomBelow_;
  Pacer pacer_{&clock_, [this](int64_t bound) { return randomBelow_ ? randomBelow_(bound) : 0; },
               [this] { return fakes::UtcOf(clock_.now); }};
};

}  // namespace xlpush
