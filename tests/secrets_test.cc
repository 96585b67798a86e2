// The AppSecret after a save through the settings window: no file the save writes (配置.ini, the
// key file, anything else in the run or key directory) and nothing printed or shown holds the
// secret or a piece of it; the key file is readable by its owner only.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/script_json.h"
#include "platform/gbk.h"
#include "platform/profile_file.h"
#include "platform/secret_protector.h"
#include "push/cycle_watch.h"
#include "push/fake_push_services.h"
#include "push/forum_client.h"
#include "push/ledger.h"
#include "push/link_service.h"
#include "push/outbox.h"
#include "push/push_cycle.h"
#include "settings/config_file.h"
#include "settings/control_names.h"
#include "settings/fake_window_view.h"
#include "settings/settings_window.h"
#include "tests/support/test_support.h"
#include "web/encodings.h"

namespace xlpush {
namespace {

namespace fs = std::filesystem;

// The run directory is fixed once per process, so it is set before any test runs.
// It goes, key included, when the program ends.
const std::string& RunDir() {
  static const test_support::ScratchDir scratch("xlsecrets");
  static const std::string dir = [] {
    test_support::SetEnv("XLPUSH_RUN_DIR", scratch.path());
    test_support::SetEnv("XLPUSH_KEY_DIR", scratch.Sub("key"));
    return scratch.path();
  }();
  return dir;
}
const bool kRunDirSet = !RunDir().empty();

constexpr std::string_view kSecret = "9f86d081884c7d659a2feaa0c55ad015";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The forms in which a secret could leak: itself, in upper case, base64 and hex of its bytes, and
// every 16-byte piece of it (a chance match of 16 hex digits in base64 or random bytes is out of
// reach).
std::vector<std::string> LeakForms() {
  std::vector<std::string> forms{std::string(kSecret), Base64Encode(kSecret)};
  std::string upper(kSecret), hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char c : kSecret) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 15];
  }
  forms.push_back(upper);
  forms.push_back(hex);
  for (size_t at = 0; at + 16 <= kSecret.size(); ++at) forms.emplace_back(kSecret.substr(at, 16));
  return forms;
}

void ExpectNoLeak(std::string_view where, std::string_view bytes) {
  for (const std::string& form : LeakForms()) {
    EXPECT_EQ(bytes.find(form), std::string_view::npos) << where << " holds \"" << form << "\"";
  }
}

class SecretsTest : public ::testing::Test {
 protected:
  void TearDown() override { DestroySettingsWindow(); }

  void Open() {
    settings::OpenSettingsWindowWith(
        ListenerLink{}, [this](const ui::FormSpec& form, ui::WindowEvents* events) {
          auto view = std::make_unique<ui::FakeWindowView>(form, events, &record_);
          view_ = view.get();
          return view;
        });
    ASSERT_NE(view_, nullptr);
  }

  // Clicks the save button with stdout and stderr captured; returns what was printed.
  std::string Save() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    view_->events()->OnClick(controls::SaveButton());
    std::string printed = testing::internal::GetCapturedStdout();
    printed += testing::internal::GetCapturedStderr();
    return printed;
  }

  // Every file under the run directory (the key directory lies inside it).
  void ExpectNoFileLeaks() {
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(RunDir())) {
      if (!entry.is_regular_file()) continue;
      ++files;
      ExpectNoLeak(entry.path().string(), ReadFile(entry.path()));
    }
    EXPECT_GE(files, 2);  // 配置.ini and the key file at least
  }

  ui::FakeWindowView::Record record_;
  ui::FakeWindowView* view_ = nullptr;
};

TEST_F(SecretsTest, SavedFilesAndOutputHoldNoPieceOfTheSecret) {
  Open();
  view_->SetText(controls::SecretBox(), Text(kSecret));
  view_->SetText(controls::DomainBox(), "https://forum.example");
  const std::string printed = Save();
  ASSERT_FALSE(record_.messages.empty());
  EXPECT_EQ(record_.messages.back().text, Gbk(u"保存成功"));
  ExpectNoLeak("printed output", printed);
  for (const auto& message : record_.messages) ExpectNoLeak("message box", message.text);

  // Saved in protected form, and it still loads.
  const Text stored = profile::ReadProfileString(settings::ConfigPath(), Gbk(u"小程序配置"),
                                                 Gbk(u"小程序AppSecret"));
  EXPECT_TRUE(secrets::IsProtected(stored)) << stored;
  EXPECT_EQ(settings::ReadConfig(settings::ConfigPath())[settings::kSecretKeyIndex], kSecret);

  // A second save (a fresh nonce) leaks nothing either.
  ExpectNoLeak("second save output", Save());
  ExpectNoFileLeaks();

  struct stat key {};
  ASSERT_EQ(stat((RunDir() + "/key/secret.key").c_str(), &key), 0);
  EXPECT_EQ(key.st_mode & 0777, 0600u);
  struct stat dir {};
  ASSERT_EQ(stat((RunDir() + "/key").c_str(), &dir), 0);
  EXPECT_EQ(dir.st_mode & 0777, 0700u);
}

// A file from before protection existed holds the secret in plain form: the window loads it, and
// the next save leaves no trace of the plain value.
TEST_F(SecretsTest, PlainSecretOfAnOlderFileIsGoneAfterTheNextSave) {
  ASSERT_TRUE(profile::WriteProfileString(settings::ConfigPath(), Gbk(u"小程序配置"),
                                          Gbk(u"小程序AppSecret"), kSecret));
  Open();
  EXPECT_EQ(view_->GetText(controls::SecretBox()), kSecret);
  ExpectNoLeak("printed output", Save());
  ExpectNoFileLeaks();
}

// Services that echo what they were sent: the token answer is an error quoting the secret of the
// request body, the short-link answer one quoting the token of the URL. Neither
// may leave a piece of the secret or the whole token in a file, on the status line or in the
// administrator's alert.
class EchoingServices final : public RequestOperations {
 public:
  static constexpr std::string_view kToken = "86_AbCdEfGhIjKlMnOpQrStUvWxYz0123456789";
  bool tokenOk = false;

  Bytes ObjectRequest(const HttpObjectArgs& args) override {
    if (args.url.find("stable_token") != Text::npos) {
      if (tokenOk) return R"({"access_token":")" + Text(kToken) + R"(","expires_in":7200})";
      const size_t at = args.body.find(R"("secret": ")") + 11;
      return R"({"errcode":40999,"errmsg":"echo )" + args.body.substr(at, 32) + R"("})";
    }
    return Base64Encode("%7B%22info%22%3A%7B%22chun_text%22%3A%22%E4%B8%AD%22%7D%7D");
  }
  Text TextRequest(const HttpTextArgs&) override {
    return Base64Encode("%7B%22info%22%3A%5B%7B%22id%22%3A7%7D%5D%7D");
  }
  Bytes SimpleRequest(const HttpSimpleArgs& args) override {
    const Text token = args.url.substr(args.url.find("access_token=") + 13);
    return R"({"errcode":40999,"errmsg":"echo )" + token + R"("})";
  }
};

class StatusShown final : public SettingsReader {
 public:
  std::map<Setting, Text> values;
  mutable std::vector<Text> shown;
  bool Alive() const override { return true; }
  Text Get(Setting setting) const override {
    const auto it = values.find(setting);
    return it == values.end() ? Text() : it->second;
  }
  void ShowStatus(std::string_view text) const override { shown.emplace_back(text); }
};

TEST(CycleSecretsTest, LogOutboxStatusAndAlertHoldNoPieceOfTheSecretNorTheWholeToken) {
  ASSERT_TRUE(fs::create_directories(RunDir() + "/data/plugin"));
  EchoingServices requests;
  fakes::FakeSender sender;
  fakes::FakeClock clock;
  ScriptJson json;
  IdLedger ledger(SystemFileSystem(), Utf8ToGbk(RunDir() + "/id.txt"));
  // g2 refuses every send, so the outbox keeps a delivery.
  sender.failingGroups = {"g2"};
  const OutboxFile outbox(SystemFileSystem(), Utf8ToGbk(RunDir() + "/outbox.txt"));
  StatusShown settings;
  settings.values = {{Setting::kForumDomain, "http://forum.test"},
                     {Setting::kSecret, Text(kSecret)},
                     {Setting::kGroups, "g1|g2"},
                     {Setting::kRobot, "wxid_robot"},
                     {Setting::kAdmin, "wxid_admin"},
                     {Setting::kAlertCount, "1"}};
  CycleWatch watch(SystemFileSystem(), {.runDirectory = Utf8ToGbk(RunDir()), .sender = &sender});
  WebForumClient forum(&requests, &json);
  WeChatLinkService links(&requests, &json, "https://wx.test");
  PushServices services{.forum = &forum,
                        .links = &links,
                        .sender = &sender,
                        .ledger = &ledger,
                        .outbox = &outbox,
                        .settings = &settings,
                        .clock = &clock,
                        .observer = &watch};
  std::vector<Text> finalLines;
  for (const bool tokenOk : {false, true}) {
    requests.tokenOk = tokenOk;
    // The post is new in both cycles (an id waiting in the outbox is never new).
    fs::remove(RunDir() + "/id.txt");
    fs::remove(RunDir() + "/outbox.txt");
    ASSERT_TRUE(watch.Begin(settings));
    EXPECT_NE(PushCycle(services).failedStep, FailedStep::kNone);
    watch.End();
    finalLines.push_back(settings.shown.back());
  }
  EXPECT_NE(finalLines[0].find("echo ******"), Text::npos) << finalLines[0];
  for (const Text& line : settings.shown) {
    ExpectNoLeak("status line", line);
    EXPECT_EQ(line.find(EchoingServices::kToken), Text::npos) << line;
  }
  int alerts = 0;
  for (const auto& sent : sender.sent) {
    if (sent.group != "wxid_admin") continue;
    ++alerts;
    ExpectNoLeak("alert", sent.message);
  }
  EXPECT_EQ(alerts, 1);
  Outbox kept;
  ASSERT_TRUE(outbox.Read(&kept));
  EXPECT_FALSE(kept.messages.empty()) << "the refused deliveries stay in the outbox";
  int files = 0;
  bool tokenHintLogged = false;
  for (const auto& entry : fs::recursive_directory_iterator(RunDir())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string content = ReadFile(entry.path());
    ExpectNoLeak(entry.path().string(), content);
    // The second cycle's short link echoed the token: its failure went to the log, cut.
    if (content.find("echo 86_A") != std::string::npos) tokenHintLogged = true;
    EXPECT_EQ(content.find(EchoingServices::kToken), std::string::npos) << entry.path();
  }
  EXPECT_TRUE(tokenHintLogged);
  EXPECT_GE(files, 4);  // id.txt, the outbox, the log, the alert streak
}

}  // namespace
}  // namespace xlpush
