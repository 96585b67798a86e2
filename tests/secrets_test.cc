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
#include "push/cycle_runner.h"
#include "push/forum_client.h"
#include "push/ledger.h"
#include "push/link_service.h"
#include "push/outbox.h"
#include "settings/config_file.h"
#include "settings/control_names.h"
#include "settings/fake_window_view.h"
#include "settings/settings_window.h"
#include "tests/push_support/fake_push_services.h"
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
  // Boxes that listening could start with: the message is the plain confirmation.
  view_->SetText(controls::GroupBox(), "g1");
  view_->SetText(controls::RobotBox(), "wxid_r");
  view_->SetText(controls::IntervalBox(), "60");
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

// How an answer may echo a credential it was sent: whole, in pieces, upper case, as \u or
// percent escapes, in base64, or the token without its head.
std::string Echo(std::string_view value, int form) {
  if (value.size() < 24) return std::string(value);  // an empty token, say
  std::string out;
  char buf[8];
  switch (form) {
    case 0:
      return std::string(value);
    case 1:  // pieces of 10, 10 and the rest
      return std::string(value.substr(0, 10)) + " " + std::string(value.substr(10, 10)) + " " +
             std::string(value.substr(20));
    case 2:
      for (const char c : value)
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return out;
    case 3:
      for (const char c : value) {
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
        out += buf;
      }
      return out;
    case 4:
      for (const char c : value) {
        std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
        out += buf;
      }
      return out;
    case 5:
      return Base64Encode(value);
    default:
      return std::string(value.substr(4));
  }
}
constexpr int kEchoForms = 7;

// Services that echo what they were sent in one of the forms above: the token answer quotes the
// secret of the request body (in errmsg, or in an HTML page), the short-link answer the token of
// the URL.
class EchoingServices final : public RequestOperations {
 public:
  static constexpr std::string_view kToken = "86_AbCdEfGhIjKlMnOpQrStUvWxYz0123456789";
  bool tokenOk = false;
  int form = 0;

  Bytes ObjectRequest(const HttpObjectArgs& args) override {
    if (args.url.find("stable_token") != Text::npos) {
      if (tokenOk) return R"({"access_token":")" + Text(kToken) + R"(","expires_in":7200})";
      const size_t at = args.body.find(R"("secret": ")") + 11;
      const std::string echo = Echo(args.body.substr(at, 32), form);
      if (form % 2 == 1) return "<html><body>bad request: " + echo + "</body></html>";
      return R"({"errcode":40999,"errmsg":"echo )" + echo + R"("})";
    }
    return Base64Encode("%7B%22info%22%3A%7B%22chun_text%22%3A%22%E4%B8%AD%22%7D%7D");
  }
  Text TextRequest(const HttpTextArgs&) override {
    return Base64Encode("%7B%22info%22%3A%5B%7B%22id%22%3A7%7D%5D%7D");
  }
  Bytes SimpleRequest(const HttpSimpleArgs& args) override {
    const Text token = args.url.substr(args.url.find("access_token=") + 13);
    return R"({"errcode":40999,"errmsg":"echo )" + Echo(token, form) + R"("})";
  }
};

// True when `text` holds six characters in a row of `secret` in any echo form: the check reads
// the text in lower case, with \u and percent escapes decoded, and looks for every 6-character
// piece of the secret and of its base64 at each byte alignment.
bool HoldsPiece(std::string_view text, std::string_view secret) {
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 5 < text.size() && text[i + 1] == 'u') {
      decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 4)), nullptr, 16));
      i += 5;
    } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(text[i + 1]) &&
               std::isxdigit(text[i + 2])) {
      decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  const std::string haystacks[] = {lower(std::string(text)), lower(decoded)};
  std::vector<std::string> forms = {lower(std::string(secret))};
  for (size_t shift = 0; shift < 3; ++shift) {
    std::string b64 = Base64Encode(secret.substr(shift));
    b64 = b64.substr(0, b64.size() - 4);  // the last group depends on what follows
    forms.push_back(lower(b64));
  }
  for (const std::string& form : forms) {
    for (size_t at = 0; at + 6 <= form.size(); ++at) {
      for (const std::string& h : haystacks) {
        if (h.find(form.substr(at, 6)) != std::string::npos) return true;
      }
    }
  }
  return false;
}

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

TEST(CycleSecretsTest, NoPieceOfTheSecretOrTheTokenInAnyEchoFormLeavesThePlugin) {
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
  WebForumClient forum(&requests, &json);
  WeChatLinkService links(&requests, &json, "https://wx.test");
  PushServices services{.forum = &forum,
                        .links = &links,
                        .sender = &sender,
                        .ledger = &ledger,
                        .outbox = &outbox,
                        .clock = &clock};
  CycleRunner runner(
      {.services = services, .files = &SystemFileSystem(), .runDirectory = Utf8ToGbk(RunDir())});
  for (int form = 0; form < kEchoForms; ++form) {
    // The token refused (its answer echoing the secret), then given and its short link refused
    // (echoing the token); and once more as a dry run, whose message goes to the log.
    for (const int run : {0, 1, 2}) {
      SCOPED_TRACE("form " + std::to_string(form) + " run " + std::to_string(run));
      requests.form = form;
      requests.tokenOk = run != 0;
      settings.values[Setting::kDryRun] = run == 2 ? "1" : "0";
      // The post is new in every cycle (an id waiting in the outbox is never new).
      fs::remove(RunDir() + "/id.txt");
      fs::remove(RunDir() + "/outbox.txt");
      EXPECT_NE(runner.Run(settings).failedStep, FailedStep::kNone);
    }
  }
  ASSERT_FALSE(settings.shown.empty());
  for (const Text& line : settings.shown) {
    EXPECT_FALSE(HoldsPiece(line, kSecret)) << "status line: " << line;
    EXPECT_FALSE(HoldsPiece(line, EchoingServices::kToken)) << "status line: " << line;
  }
  int alerts = 0;
  for (const auto& sent : sender.sent) {
    EXPECT_FALSE(HoldsPiece(sent.message, kSecret)) << sent.group << ": " << sent.message;
    EXPECT_FALSE(HoldsPiece(sent.message, EchoingServices::kToken)) << sent.group;
    alerts += sent.group == "wxid_admin";
  }
  EXPECT_GE(alerts, 1);
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(RunDir())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string content = ReadFile(entry.path());
    EXPECT_FALSE(HoldsPiece(content, kSecret)) << entry.path();
    EXPECT_FALSE(HoldsPiece(content, EchoingServices::kToken)) << entry.path();
  }
  EXPECT_GE(files, 4);  // id.txt, the outbox, the log, the alert streak
}

}  // namespace
}  // namespace xlpush
