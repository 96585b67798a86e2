// The built plug-in loaded the way the host loads it: through qxhost, or with dlopen in this
// process, with the stand-in API library beside the host executable (this test binary and qxhost
// both live in <build>/devhost/).
#include <dlfcn.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/api_functions.h"
#include "host/host_api.h"
#include "platform/gbk.h"
#include "tests/support/test_support.h"

namespace xlpush {
namespace {

namespace fs = std::filesystem;

const char kQxhost[] = XL_QXHOST_PATH;
const char kPlugin[] = XL_PLUGIN_PATH;
const char kStandIn[] = XL_STANDIN_PATH;

// Makes one shell word of s. Inside single quotes nothing can be escaped, so a quote in the text
// closes the word, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// status stays -1 when popen fails, which no expected exit status matches.
struct RunResult {
  int status = -1;
  std::string out;
};

// Runs a shell command and collects its standard output; standard error is not captured and goes
// where the test's own does. The pipe is drained before pclose, so a command with much output is
// not cut off. Death by signal n becomes 128 + n, as shells report it: a segmentation fault (11)
// gives 139.
RunResult RunCommand(const std::string& command) {
  RunResult r;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  return r;
}

// args is pasted in unquoted, so a caller can add redirections such as "< file" but must put paths
// through Quote itself. env goes in front of the program, where the shell takes NAME=value
// assignments.
RunResult Qxhost(const std::string& args, const std::string& env = "") {
  return RunCommand(env + " " + Quote(kQxhost) + " --plugin " + Quote(kPlugin) + " " + args);
}

// The expected answer in GBK, as the plug-in hands it out; convert it before comparing with output
// printed without --raw. XL_PLUGIN_SKEY has to be a string literal, because it is joined to its
// neighbours at compile time.
Text ExpectedInfo() {
  const Text title = Gbk(u"溪岚汇社群推送");
  return R"({"name":")" + title + R"(","author":")" + title + R"(","description":")" + title +
         R"(","version":"2.0.1","skey":")" XL_PLUGIN_SKEY R"(","sdk":"S1"})";
}

class TempDir {
 public:
  const fs::path& path() const { return path_; }

 private:
  // Must stay declared before path_, whose initializer reads it: members are initialized in the
  // order of their declaration.
  test_support::ScratchDir scratch_{"xlpush_host"};
  fs::path path_ = test_support::FsPath(scratch_.path());
};

// The data directory's name on this file system (GBK name shown as UTF-8).
fs::path DataDir(const fs::path& run_dir) {
  return run_dir / "data" / "plugin" / fs::u8path(GbkToUtf8(Gbk(u"溪岚汇社群推送")));
}

// Compares whole sets, so a lost export fails as well as an additional one. A new export of the
// plug-in has to be added to this list.
TEST(PluginExports, ExactlyTheQxFunctionsAreExported) {
  const std::set<std::string> expected = {
      "Qx_Info",          "Qx_Set",           "Qx_EventPluginIns",
      "Qx_EventEnable",   "Qx_EventDisable",  "Qx_EventUninstall",
      "Qx_EventGroupMsg", "Qx_EventSendMsg",  "Qx_EventFriendReq",
      "Qx_EventWeChat",   "Qx_EventTransfer", "Qx_EventQrcPay",
      "Qx_EventGroupReq", "Qx_EventRecall"};
  // -D reads the dynamic symbol table, the one dlsym searches, and --defined-only leaves out what
  // the plug-in merely imports.
  const RunResult nm = RunCommand("nm -D --defined-only " + Quote(kPlugin));
  ASSERT_EQ(nm.status, 0);
  std::set<std::string> found;
  std::istringstream lines(nm.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    // With two fields on the line the reads above land one place early, the type in address and
    // the name in type, so they are moved along.
    if (name.empty()) {  // symbols without an address: "type name"
      name = type;
      type = address;
    }
    // "T" is a global function in the code section; exported data or weak symbols have other
    // letters and fail here.
    EXPECT_TRUE(type == "T") << "unexpected dynamic symbol: " << line;
    found.insert(name);
  }
  EXPECT_EQ(found, expected);
}

// Help needs no window and no plug-in: DISPLAY is unset, and the plug-in named does not exist.
TEST(QxhostHelp, PrintsOptionsWithoutOpeningAWindow) {
  const std::string env = "env -u DISPLAY";
  const RunResult all = RunCommand(env + " " + Quote(kQxhost) + " --plugin /nonexistent --help");
  EXPECT_EQ(all.status, 0);
  for (const char* expected : {"usage: qxhost [--plugin FILE]", "--run-dir DIR",
                               "usage: qxhost run [ACTION]...", "usage: qxhost event"}) {
    EXPECT_NE(all.out.find(expected), std::string::npos) << expected << "\n" << all.out;
  }
  const RunResult run =
      RunCommand(env + " " + Quote(kQxhost) + " --plugin /nonexistent run --help");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("usage: qxhost run [ACTION]...", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("--answer yes|no|cancel"), std::string::npos) << run.out;
}

TEST(PluginInfo, QxhostPrintsTheInfoTextByteForByte) {
  TempDir run;
  // With --raw the output has no line break added, so it can be compared whole; the second run
  // expects the "\n" that PrintText appends to UTF-8.
  const RunResult raw = Qxhost("--run-dir " + Quote(run.path()) + " --raw info");
  EXPECT_EQ(raw.status, 0);
  EXPECT_EQ(raw.out, ExpectedInfo());
  const RunResult utf8 = Qxhost("--run-dir " + Quote(run.path()) + " info");
  EXPECT_EQ(utf8.status, 0);
  EXPECT_EQ(utf8.out, GbkToUtf8(ExpectedInfo()) + "\n");
}

// Each qxhost call is a fresh process that has ended before the directory is looked at, so the
// result does not depend on whether loading or Qx_Info does the work.
TEST(PluginInfo, DataDirectoryIsCreatedOnlyBelowAnExistingParent) {
  TempDir bare;
  ASSERT_EQ(Qxhost("--run-dir " + Quote(bare.path()) + " --raw info").out, ExpectedInfo());
  EXPECT_FALSE(fs::exists(bare.path() / "data"));

  TempDir ready;
  fs::create_directories(ready.path() / "data" / "plugin");
  ASSERT_EQ(Qxhost("--run-dir " + Quote(ready.path()) + " --raw info").out, ExpectedInfo());
  EXPECT_TRUE(fs::is_directory(DataDir(ready.path())));

  // An existing data directory is left as it is.
  std::ofstream(DataDir(ready.path()) / "kept.txt") << "x";
  ASSERT_EQ(Qxhost("--run-dir " + Quote(ready.path()) + " --raw info").out, ExpectedInfo());
  EXPECT_TRUE(fs::exists(DataDir(ready.path()) / "kept.txt"));

  // A file in its place is not replaced, and Qx_Info still answers.
  TempDir blocked;
  fs::create_directories(blocked.path() / "data" / "plugin");
  std::ofstream(DataDir(blocked.path())) << "file";
  ASSERT_EQ(Qxhost("--run-dir " + Quote(blocked.path()) + " --raw info").out, ExpectedInfo());
  EXPECT_TRUE(fs::is_regular_file(DataDir(blocked.path())));
}

TEST(PluginInfo, TwoCallsInOneProcessGiveIdenticalTexts) {
  TempDir run;
  // Set before dlopen so that start-up code in the plug-in can see it, and removed right after,
  // ahead of the assertion, so that a failed load does not leave it behind for later tests.
  test_support::SetEnv("XLPUSH_RUN_DIR", run.path().string());
  // Kept mapped after dlclose: the libraries the plug-in pulls in (the window toolkit) keep
  // start-up allocations of their own that would show as leaks once unmapped. Unload itself is
  // exercised by every qxhost run.
  void* plugin = ::dlopen(kPlugin, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  test_support::UnsetEnv("XLPUSH_RUN_DIR");
  ASSERT_NE(plugin, nullptr) << ::dlerror();
  using InfoFn = const char* (*)();
  const auto info = reinterpret_cast<InfoFn>(::dlsym(plugin, "Qx_Info"));
  ASSERT_NE(info, nullptr);
  // Both answers are copied at once. The second call may reuse the buffer of the first, and
  // comparing the pointers would then say nothing about the text.
  const std::string first = info();
  const std::string second = info();
  EXPECT_EQ(first, ExpectedInfo());
  EXPECT_EQ(second, first);
  ::dlclose(plugin);
}

TEST(PluginLifecycle, EveryLifecycleExportAnswersTen) {
  TempDir run;
  const RunResult r = Qxhost("--run-dir " + Quote(run.path()) + " lifecycle");
  std::istringstream lines(r.out);
  std::string line;
  int answers = 0;
  while (std::getline(lines, line)) {
    // A missing export prints "<name> missing", which fails this check too.
    EXPECT_TRUE(line.ends_with(") = 10")) << line;
    ++answers;
  }
  // The count also catches a run that printed nothing, where the loop above checks no line. The
  // two exports without an argument add one line each: 2 * 6 + 2 = 14.
  EXPECT_EQ(answers, 14) << r.out;  // six values for each of the two exports with an argument
}

// Gives every payload to every event kind, fitting or not, and expects the same answer. Each call
// has its own process, so a crash shows as a wrong status for that one pair and the remaining
// pairs still run.
TEST(PluginEvents, EveryEventExportAnswersOne) {
  TempDir dir;
  const Text group_msg =
      Gbk(uR"({"event":"EventGroupMsg","data":{"timeStamp":"1700000000","fromType":1,"msgType":1,)"
          uR"("msgSource":0,"fromWxid":"123@chatroom","finalFromWxid":"wxid_a",)"
          uR"("atWxidList":["wxid_b"],"silence":0,"membercount":3,"signature":"","msg":"你好"}})");
  const std::vector<std::pair<std::string, std::string>> payloads = {
      {"real", group_msg},
      {"friend", R"({"data":{"wxid":"w","v3":"v3","v4":"v4","scene":"30"}})"},
      {"account", R"({"type":1,"wxid":"w","port":8888})"},
      {"transfer", R"({"data":{"fromWxid":"w","transType":1,"money":"0.01"}})"},
      {"recall", R"({"data":{"fromType":1,"msg":"x"}})"},
      {"garbage", "\xff\xfe{[\"\\u12"},
      {"empty", ""},
      {"deep", std::string(100000, '[')},
  };
  for (const auto& [name, bytes] : payloads) {
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
  }
  for (const char* kind :
       {"GroupMsg", "SendMsg", "FriendReq", "WeChat", "Transfer", "QrcPay", "GroupReq", "Recall"}) {
    SCOPED_TRACE(kind);
    for (const auto& [name, bytes] : payloads) {
      const RunResult r = Qxhost(std::string("event ") + kind + " " + Quote(dir.path() / name));
      EXPECT_EQ(r.status, 0) << name;
      EXPECT_EQ(r.out, "1\n") << name;
    }
    const RunResult stdin_run =
        Qxhost(std::string("event ") + kind + " - < " + Quote(dir.path() / "real"));
    EXPECT_EQ(stdin_run.out, "1\n");
    // With --null the file argument may be left out, since no payload is read.
    const RunResult null_run = Qxhost(std::string("event --null ") + kind);
    EXPECT_EQ(null_run.status, 0);
    EXPECT_EQ(null_run.out, "1\n");
  }
}

// ---- The stand-in API library. ----

// The log's lines without their "t" (the time of the call).
std::vector<std::string> ReadLines(const fs::path& path) {
  // A log that does not exist yet reads as no lines.
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(R"(,"t":)");
    // Cuts from the comma before "t" up to the next one: {"fn":"F","t":0.5,"args":[]} becomes
    // {"fn":"F","args":[]}. This needs another member after "t"; were it the last, the closing
    // brace would go as well.
    if (at != std::string::npos) line.erase(at, line.find(',', at + 1) - at);
    lines.push_back(line);
  }
  return lines;
}

// The directory, replies and environment are shared by the whole suite, while the log starts anew
// for each test. Replies that depend on the turn or number of a call are used by one test each, so
// the order of the tests does not matter; keep that when adding calls.
class StandInTest : public ::testing::Test {
 protected:
  // The stand-in reads its replies once per process, so the one replies file is written before
  // anything calls it.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    // Covers the forms of a reply: a list used in turn, null for a null pointer, a plain text, an
    // object, "#2" for the second call and "@g2" for calls to that target. The temporary stream
    // closes at the end of the statement, so the file is complete before it is read.
    std::ofstream(dir_->path() / "replies.json")
        << R"({"Api_GetSelfInfo": ["{\"code\":200,\"result\":{\"nick\":\"甲\"}}",)"
           R"( null, "{\"code\":500}"],)"
           R"( "Api_GetWeChatList": {"code":"200","result":[{"wxid":"w1"}]},)"
           R"( "Api_GetVer": "9.9",)"
           R"( "Api_SendImage#2": "{\"code\":500}",)"
           R"( "Api_SendFile@g2": ["{\"code\":501}", "{\"code\":200}"]})";
    test_support::SetEnv("QXHOST_API_REPLIES", (dir_->path() / "replies.json").string());
    test_support::SetEnv("QXHOST_API_LOG", (dir_->path() / "api.log").string());
  }
  static void TearDownTestSuite() {
    test_support::UnsetEnv("QXHOST_API_REPLIES");
    test_support::UnsetEnv("QXHOST_API_LOG");
    delete dir_;
  }
  // Makes the line counts in the tests cover their own calls only; removing a file that is not
  // there is no error.
  void SetUp() override { fs::remove(dir_->path() / "api.log"); }
  std::vector<std::string> Log() const { return ReadLines(dir_->path() / "api.log"); }

  static TempDir* dir_;
};

TempDir* StandInTest::dir_ = nullptr;

TEST_F(StandInTest, HostApiReachesTheStandInBesideTheExecutable) {
  // HostApi with the system's library: found beside this test binary.
  HostApi api;
  bool success = false;
  Text msg;
  // Mixes what conversion and escaping could spoil. In GBK the euro sign is the single byte 80,
  // followed here by backslash and quote, 5c22, as the "hex" member below shows.
  const Text message = Gbk(u"新帖 €") + "\\\"";
  EXPECT_EQ(api.SendTextMsg("wxid_robot", "123@chatroom", message, &success, &msg),
            R"({"code":200,"msg":"ok","result":{}})");
  EXPECT_TRUE(success);
  EXPECT_EQ(msg, "ok");
  // The empty text must be logged as "" and the negative number as a bare -2, in "args" and "hex"
  // alike.
  api.AddFriendByV3("v3", "", "hi", "6", -2);
  std::vector<WeChatAccount> accounts;
  api.GetWeChatList(&accounts);
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], R"({"fn":"Api_SendTextMsg","args":["wxid_robot","123@chatroom","新帖 €\\\""],)"
                    R"("hex":["777869645f726f626f74","3132334063686174726f6f6d","d0c2ccfb2080)"
                    R"(5c22"],"reply":"{\"code\":200,\"msg\":\"ok\",\"result\":{}}"})");
  EXPECT_EQ(log[1], R"({"fn":"Api_AddFriendByV3","args":["v3","","hi","6",-2],)"
                    R"("hex":["7633","","6869","36",-2],)"
                    R"("reply":"{\"code\":200,\"msg\":\"ok\",\"result\":{}}"})");
  EXPECT_EQ(log[2], R"({"fn":"Api_GetWeChatList","args":[],"hex":[],)"
                    R"("reply":"{\"code\":\"200\",\"result\":[{\"wxid\":\"w1\"}]}"})");
}

TEST_F(StandInTest, RepliesAreUsedInTurnAndHandedOutAsGbk) {
  HostApi api;
  SelfInfo info;
  bool success = false;
  api.GetSelfInfo("r", &info, &success);
  EXPECT_TRUE(success);
  EXPECT_EQ(info.nick, Gbk(u"甲"));
  EXPECT_EQ(api.GetSelfInfo("r", &info, &success), "");  // null: a null pointer
  EXPECT_FALSE(success);
  // The nick filled by the first call must not survive a failed one.
  EXPECT_EQ(info.nick, "");
  EXPECT_EQ(api.GetSelfInfo("r", &info, &success), R"({"code":500})");
  EXPECT_EQ(api.GetSelfInfo("r", &info, &success), R"({"code":500})");  // the last one repeats
  std::vector<WeChatAccount> accounts;
  api.GetWeChatList(&accounts, &success);  // an object in the file is handed out as its text
  EXPECT_TRUE(success);
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].wxid, "w1");
  EXPECT_EQ(api.GetVer(), "9.9");
  // Four GetSelfInfo calls, one GetWeChatList and one GetVer; the call answered with a null
  // pointer is logged too.
  EXPECT_EQ(Log().size(), 6u);
}

TEST_F(StandInTest, NullTextsAreLoggedAsNull) {
  // Loads the library directly, because null pointers have to reach the export itself.
  void* lib = ::dlopen(kStandIn, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  const auto send = reinterpret_cast<host_api::Api_SendTextMsgFn>(::dlsym(lib, "Api_SendTextMsg"));
  ASSERT_NE(send, nullptr);
  // The reply is compared before dlclose, as its memory may belong to the library.
  const char* reply = send(nullptr, "t", nullptr);
  EXPECT_STREQ(reply, R"({"code":200,"msg":"ok","result":{}})");
  ::dlclose(lib);
  EXPECT_THAT(Log(), ::testing::ElementsAre(R"({"fn":"Api_SendTextMsg","args":[null,"t",null],)"
                                            R"("hex":[null,"74",null],)"
                                            R"("reply":"{\"code\":200,\"msg\":\"ok\",)"
                                            R"(\"result\":{}}"})"));
}

TEST_F(StandInTest, SingleCallsAreScriptedByNumberOrByTarget) {
  HostApi api;
  // Keeps the first 11 characters, {"code":200, enough to tell the replies apart.
  auto code = [](const Text& reply) { return reply.substr(0, 11); };
  EXPECT_EQ(code(api.SendImage("r", "g1", "p")), R"({"code":200)");
  EXPECT_EQ(code(api.SendImage("r", "g1", "p")), R"({"code":500)");  // the second call
  EXPECT_EQ(code(api.SendImage("r", "g1", "p")), R"({"code":200)");
  EXPECT_EQ(code(api.SendFile("r", "g1", "p")), R"({"code":200)");
  // The call to g1 in between does not advance g2's list: g2 gets 501, then 200.
  EXPECT_EQ(code(api.SendFile("r", "g2", "p")), R"({"code":501)");  // g2's list, in turn
  EXPECT_EQ(code(api.SendFile("r", "g1", "p")), R"({"code":200)");
  EXPECT_EQ(code(api.SendFile("r", "g2", "p")), R"({"code":200)");
  // Every line carries the time of its call, in seconds since the library was loaded.
  std::ifstream in(dir_->path() / "api.log");
  double last = 0;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(R"(,"t":)");
    ASSERT_NE(at, std::string::npos) << line;
    // The key ,"t": is five characters long; stod stops at the comma after the number.
    const double t = std::stod(line.substr(at + 5));
    // Equal times are accepted, since two calls can fall within the precision of the log.
    EXPECT_GE(t, last);
    last = t;
  }
}

}  // namespace
}  // namespace xlpush
