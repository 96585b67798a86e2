// The real GTK window, under Xvfb when there is no display: the view's timers directly, and the
// whole window through the plug-in as qxhost drives it (Qx_Set, typing, clicking, closing).
#include <gtk/gtk.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/event_pump.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/secret_protector.h"
#include "platform/window_toolkit.h"
#include "tests/support/test_support.h"

namespace xlpush {
namespace {

// A private Xvfb when no display is set.
class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    display_ = std::make_unique<test_support::Display>();
    ASSERT_TRUE(display_->ok()) << "Xvfb did not start";
  }
  void TearDown() override { display_.reset(); }

 private:
  std::unique_ptr<test_support::Display> display_;
};

const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// --- The view's timer on the GLib main context -------------------------------------------

struct TickCounter final : ui::WindowEvents {
  void OnClick(std::string_view) override {}
  void OnTimer(std::string_view) override { ++ticks; }
  void OnCloseRequested() override {}
  int ticks = 0;
};

void RunFor(int ms) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      ms,
      [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

TEST(GtkViewTest, TimerTicksRestartsAndStops) {
  TickCounter events;
  ui::FormSpec form;
  form.width = 100;
  form.height = 50;
  auto view = ui::CreateWindowView(form, &events);
  ASSERT_NE(view, nullptr);
  view->StartTimer("t", 40);
  RunFor(230);
  EXPECT_GE(events.ticks, 3);
  EXPECT_LE(events.ticks, 5);
  // Restarting with a long interval: the countdown starts again, so no tick soon.
  view->StartTimer("t", 10000);
  events.ticks = 0;
  RunFor(100);
  EXPECT_EQ(events.ticks, 0);
  view->StartTimer("t", 20);
  view->StopTimer("t");
  view->StopTimer("t");
  RunFor(80);
  EXPECT_EQ(events.ticks, 0);
  // While the view exists the pump handles pending events (here: a due timer).
  view->StartTimer("t", 1);
  usleep(5000);
  PumpPendingEvents();
  EXPECT_GE(events.ticks, 1);
  view.reset();
  events.ticks = 0;
  RunFor(30);
  EXPECT_EQ(events.ticks, 0);  // destroying the view stops its timers
}

// --- The window through the plug-in, driven by qxhost ------------------------------------

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class QxhostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("XLPUSH_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "run through ctest";
    qxhost_ = std::string(build) + "/devhost/qxhost";
    ASSERT_TRUE(std::filesystem::exists(qxhost_)) << qxhost_;
    ASSERT_TRUE(scratch_.ok());
    dir_ = scratch_.path();
    test_support::SetEnv("XLPUSH_KEY_DIR", scratch_.Sub("key"));
  }

  // Runs `qxhost --run-dir DIR run ARGS...` and returns its output (UTF-8).
  // `env`: assignments for qxhost's environment; `beside`: a shell command run beside it.
  std::string Run(const std::vector<std::string>& args, int* status = nullptr,
                  const std::string& env = "", const std::string& beside = "") {
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 " + env + " " + Quote(qxhost_) + " --run-dir " +
                      Quote(dir_) + " run";
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " 2>&1";
    if (!beside.empty()) cmd = "(" + beside + ") & " + cmd + " | tee " + Quote(dir_ + "/out");
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
  }
  std::string Config() const {
    Bytes bytes;
    files::ReadWholeFile(Utf8ToGbk(dir_ + "/配置.ini"), &bytes);
    return GbkToUtf8(bytes);
  }
  // --set arguments for boxes that pass the start-listening checks, then `more`.
  static std::vector<std::string> Listenable(std::vector<std::string> more) {
    std::vector<std::string> args = {"--set", "编辑框_域名=https://forum.test",
                                     "--set", "编辑框_群名=g1",
                                     "--set", "编辑框_机器人ID=wxid_r",
                                     "--set", "编辑框_scret=s",
                                     "--set", "编辑框_时间=60"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  static bool Has(const std::string& out, const std::string& line) {
    return out.find(line) != std::string::npos;
  }

  test_support::ScratchDir scratch_{"xlgtk"};
  std::string qxhost_, dir_;
};

TEST_F(QxhostWindowTest, OpensAtTheFormsPlaceWithCaptionMaskedSecretAndLoadedBoxes) {
  const std::string ini =
      "[溪岚汇配置]\r\n溪岚汇域名=https://forum.test\r\n[小程序配置]\r\n小程序AppSecret=plain1\r\n"
      "[其他配置]\r\n小尾巴=尾巴\\n二\r\n监听时间=30\r\n";
  ASSERT_TRUE(files::RewriteFile(Utf8ToGbk(dir_ + "/配置.ini"), Utf8ToGbk(ini)));
  int status = -1;
  const std::string out = Run({"--dump"}, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(Has(out, "window caption=\"APPID：wx7a0b9e3f8d2c61e0\" x=50 y=50 w=644 h=588\n"))
      << out;
  EXPECT_TRUE(Has(out,
                  "control 编辑框_域名 entry x=82 y=8 w=206 h=32 enabled=1 masked=0 "
                  "text=\"https://forum.test\"\n"))
      << out;
  EXPECT_TRUE(Has(out,
                  "control 编辑框_scret entry x=82 y=204 w=206 h=32 enabled=1 masked=1 "
                  "text=\"plain1\"\n"))
      << out;
  EXPECT_TRUE(Has(out,
                  "control 编辑框_尾巴 textview x=416 y=57 w=206 h=32 enabled=1 "
                  "text=\"尾巴\n二\" tip=\"尾巴\n二\"\n"))  // backslash-n shown as a line break
      << out;
  EXPECT_TRUE(Has(out,
                  "control 编辑框_时间 entry x=416 y=204 w=206 h=32 enabled=1 masked=0 "
                  "text=\"30\"\n"));
  EXPECT_TRUE(Has(out, "control 按钮2 button x=337 y=250 w=88 h=40 enabled=1 text=\"开始监听\""));
  EXPECT_TRUE(Has(out, "control 标签13 label x=320 y=155"));
  // The status line under the buttons, full width, empty in a new window.
  EXPECT_TRUE(Has(out, "control 标签_状态 label x=8 y=292 w=628 h=32 enabled=1 text=\"\"\n"));
  EXPECT_TRUE(Has(out, "Qx_EventDisable() = 10\nwindow closed\n")) << out;
}

TEST_F(QxhostWindowTest, SaveWritesTheFileAndConfirms) {
  const std::string out =
      Run(Listenable({"--set", "编辑框_群名=g1|g2", "--set", "编辑框_scret=s3cret", "--set",
                      "编辑框_尾巴=多行\n尾巴", "--click", "按钮1"}));
  EXPECT_TRUE(Has(out, "message caption=\"信息：\" text=\"保存成功\"\n")) << out;
  const std::string ini = Config();
  EXPECT_TRUE(Has(ini, "[微信群配置]\r\n圈子群ID=g1|g2\r\n")) << ini;
  EXPECT_FALSE(Has(ini, "s3cret"));
  EXPECT_TRUE(Has(ini, "小程序AppSecret={xlpush-protected}sodium:")) << ini;
  // A line break typed into the tail box is stored as backslash and n: one line per key.
  EXPECT_TRUE(Has(ini, "小尾巴=多行\\n尾巴\r\n")) << ini;
  // The next window loads the secret back in plain form, and the tail with its line break.
  const std::string dump = Run({"--dump"});
  EXPECT_TRUE(Has(dump, "masked=1 text=\"s3cret\""));
  EXPECT_TRUE(Has(dump, "编辑框_尾巴 textview x=416 y=57 w=206 h=32 enabled=1 text=\"多行\n尾巴\""))
      << dump;
}

TEST_F(QxhostWindowTest, FailedSaveSaysSo) {
  // Tests run as root, where a read-only directory does not stop a write: a directory in the
  // file's place makes the failure real.
  std::filesystem::create_directory(dir_ + "/配置.ini");
  const std::string out = Run(Listenable({"--click", "按钮1"}));
  EXPECT_TRUE(Has(
      out, "message caption=\"信息：\" text=\"保存失败：" + dir_ + "/配置.ini：Is a directory\"\n"))
      << out;
  EXPECT_FALSE(Has(out, "保存成功"));
}

TEST_F(QxhostWindowTest, ListeningLocksBoxesOutlivesTheWindowAndEndsWithDisable) {
  const std::string out = Run(Listenable({"--set", "编辑框_时间=３０", "--click", "按钮2", "--dump",
                                          "--set", "编辑框_群名=x", "--close", "--dump", "--open",
                                          "--dump", "--disable", "--open", "--dump", "--disable"}));
  std::istringstream lines(out);
  std::vector<std::string> dumps(1);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("window caption=") || line == "window none") dumps.emplace_back();
    dumps.back() += line + "\n";
  }
  ASSERT_EQ(dumps.size(), 5u) << out;
  EXPECT_TRUE(Has(dumps[1], "按钮2 button x=337 y=250 w=88 h=40 enabled=1 text=\"停止监听\""));
  EXPECT_TRUE(Has(dumps[1], "编辑框_群名 entry x=416 y=8 w=206 h=32 enabled=0"));
  // The APPID goes into the token request: locked with the others.
  EXPECT_TRUE(Has(dumps[1], "编辑框_APPID entry x=82 y=155 w=206 h=32 enabled=0"));
  EXPECT_TRUE(Has(dumps[1], "按钮1 button x=217 y=250 w=88 h=40 enabled=1"));
  EXPECT_TRUE(Has(dumps[1], "disabled 编辑框_群名\n"));  // an operator cannot type there
  EXPECT_EQ(dumps[2], "window none\n");                  // closing destroyed it
  // Reopened while listening goes on: the settings that run, locked, the button to stop.
  EXPECT_TRUE(Has(dumps[3], "按钮2 button x=337 y=250 w=88 h=40 enabled=1 text=\"停止监听\""));
  EXPECT_TRUE(Has(dumps[3], "编辑框_群名 entry x=416 y=8 w=206 h=32 enabled=0"));
  EXPECT_TRUE(Has(dumps[3],
                  "编辑框_时间 entry x=416 y=204 w=206 h=32 enabled=0 masked=0 "
                  "text=\"３０\""));
  // Qx_EventDisable stopped listening too: the next window is stopped and unlocked.
  EXPECT_TRUE(Has(dumps[4], "按钮2 button x=337 y=250 w=88 h=40 enabled=1 text=\"开始监听\""));
  EXPECT_TRUE(Has(dumps[4], "编辑框_群名 entry x=416 y=8 w=206 h=32 enabled=1"));
  EXPECT_TRUE(Has(out, "Qx_EventDisable() = 10\nQx_EventDisable() = 10\nwindow closed\n")) << out;
}

TEST_F(QxhostWindowTest, ScreenshotShowsTheWholeForm) {
  const std::string file = dir_ + "/window.png";
  int status = -1;
  const std::string out = Run({"--set", "编辑框_群名=g1", "--screenshot", file}, &status);
  ASSERT_EQ(status, 0) << out;
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), &error);
  ASSERT_NE(image, nullptr) << (error ? error->message : "");
  EXPECT_EQ(gdk_pixbuf_get_width(image), 644);
  EXPECT_EQ(gdk_pixbuf_get_height(image), 588);
  // Not blank: mostly the white background, plus the many shades of text and frames.
  const int w = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
  const int stride = gdk_pixbuf_get_rowstride(image), channels = gdk_pixbuf_get_n_channels(image);
  const guchar* px = gdk_pixbuf_get_pixels(image);
  std::set<uint32_t> colours;
  long white = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const guchar* p = px + y * stride + x * channels;
      const uint32_t rgb = (p[0] << 16) | (p[1] << 8) | p[2];
      colours.insert(rgb);
      white += rgb == 0xFFFFFF;
    }
  }
  EXPECT_GT(colours.size(), 20u);
  EXPECT_GT(white, w * h / 2);
  EXPECT_LT(white, w * h);
  g_object_unref(image);
}

// The status line wraps within the window and its tooltip holds the whole text, however long:
// here the failure of a cycle whose services refuse the connection.
TEST_F(QxhostWindowTest, StatusLineWrapsAndItsTooltipHoldsTheWholeText) {
  const std::string out = Run(Listenable({"--set", "编辑框_域名=http://127.0.0.1:9", "--click",
                                          "按钮2", "--wait", "1", "--dump"}),
                              nullptr, "XLPUSH_WECHAT_API_BASE=http://127.0.0.1:9");
  const size_t at = out.find("control 标签_状态 label x=8 y=292 w=628 h=32 enabled=1 text=\"");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string line = out.substr(at, out.find('\n', at) - at);
  const size_t text = line.find("text=\"") + 6, tip = line.find("\" tip=\"");
  ASSERT_NE(tip, std::string::npos) << line;
  const std::string shown = line.substr(text, tip - text);
  EXPECT_NE(shown.find("失败（"), std::string::npos) << line;
  // The tooltip is the text itself: nothing of it is lost to the cut.
  EXPECT_EQ(line.substr(tip + 7, line.size() - tip - 8), shown) << line;
  EXPECT_TRUE(Has(out, "window caption=\"APPID：wx7a0b9e3f8d2c61e0\" x=50 y=50 w=644 h=588\n"));
}

// The group box's whole text is its tooltip, kept current while typing.
TEST_F(QxhostWindowTest, GroupBoxTooltipIsItsText) {
  const std::string groups = "20001@chatroom|20002@chatroom|20003@chatroom|20004@chatroom";
  const std::string out = Run({"--set", "编辑框_群名=" + groups, "--dump"});
  EXPECT_TRUE(Has(out, "text=\"" + groups + "\" tip=\"" + groups + "\"\n")) << out;
}

// A hand edit of 配置.ini while the window is open: 保存 asks, and 否 reads the file back.
TEST_F(QxhostWindowTest, SaveAsksWhenTheFileChangedMeanwhile) {
  const std::string file = dir_ + "/配置.ini", edited = dir_ + "/edited.ini";
  ASSERT_TRUE(files::RewriteFile(Utf8ToGbk(file), Utf8ToGbk("[微信群配置]\r\n圈子群ID=old\r\n")));
  ASSERT_TRUE(
      files::RewriteFile(Utf8ToGbk(edited), Utf8ToGbk("[微信群配置]\r\n圈子群ID=hand\r\n")));
  // Once the window is open (its first dump printed), the file is edited by hand.
  const std::string beside = "until grep -q '^window caption' " + Quote(dir_ + "/out") +
                             " 2>/dev/null; do sleep 0.05; done; cp " + Quote(edited) + " " +
                             Quote(file) + "; touch " + Quote(dir_ + "/go");
  const std::string out = Run({"--set", "编辑框_群名=typed", "--dump", "--until", dir_ + "/go",
                               "--answer", "no", "--click", "按钮1", "--dump"},
                              nullptr, "", beside);
  EXPECT_TRUE(Has(out, "question caption=\"信息：\" text=\"配置.ini 在窗口打开后被改动过")) << out;
  EXPECT_TRUE(Has(out, "answer=否\n")) << out;
  EXPECT_TRUE(Has(out, "已重新读取 配置.ini")) << out;
  EXPECT_TRUE(Has(out,
                  "control 编辑框_群名 entry x=416 y=8 w=206 h=32 enabled=1 masked=0 "
                  "text=\"hand\""))
      << out;
  EXPECT_TRUE(Has(Config(), "圈子群ID=hand\r\n"));
}

}  // namespace
}  // namespace xlpush
