#include "bench/bench_inputs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/charset.h"

namespace xlpush::bench {
namespace {

// A fixed pseudo-random sequence, so that every run measures the same input.
class Sequence {
 public:
  uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }

 private:
  uint64_t state_ = 20260701;
};

// Common characters of names, signatures and posts (all of them in GBK).
constexpr char16_t kHanzi[] =
    u"张王李赵刘陈杨黄周吴徐孙马朱胡郭何林罗高郑梁谢宋唐许韩冯邓曹彭曾肖田董潘袁蔡蒋余于杜叶程"
    u"春夏秋冬花草树木山水风云雨雪日月星辰天地人和家国城市小区邻居活动报名联系管理员周末爬山"
    u"火锅价格元左右今日分享学习心得坚持打卡第天失物招领图书馆钥匙蓝色二手自行车转让九成新非诚"
    u"勿扰停水通知明上午八点到十二全楼请提前储好的快来看吧美丽幸福快乐平安健康工作生活朋友";

std::u16string Hanzi(Sequence& seq, int count) {
  std::u16string s;
  constexpr uint32_t kCount = sizeof kHanzi / sizeof kHanzi[0] - 1;
  for (int i = 0; i < count; ++i) s += kHanzi[seq.Below(kCount)];
  return s;
}

std::string Utf8(const std::u16string& s) { return charset::Utf16ToUtf8(s); }

// \uXXXX for every non-ASCII unit, "\/" for slashes, as the forum writes its answers.
std::string EscapedForForum(const std::u16string& s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char16_t u : s) {
    if (u < 0x80) {
      if (u == '"' || u == '\\') out += '\\';
      if (u == '/') out += '\\';
      out += static_cast<char>(u);
    } else {
      out += "\\u";
      out += kHex[(u >> 12) & 15];
      out += kHex[(u >> 8) & 15];
      out += kHex[(u >> 4) & 15];
      out += kHex[u & 15];
    }
  }
  return out;
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

JsonInput FromUtf8(std::string name, const std::string& utf8) {
  JsonInput in;
  in.name = std::move(name);
  in.gbk = charset::Utf16ToGbk(charset::Utf8ToUtf16(utf8));
  // The peers get exactly the characters our side sees, so both parse the same content.
  in.utf8 = charset::Utf16ToUtf8(charset::GbkToUtf16(in.gbk));
  return in;
}

}  // namespace

std::string BenchDataDir() {
  if (const char* env = std::getenv("XLPUSH_SHARED_DIR"); env != nullptr && *env != '\0') {
    return std::string(env) + "/bench-data";
  }
  return XL_BENCH_SHARED_DIR "/bench-data";
}

std::string FriendListReply(int contacts) {
  Sequence seq;
  std::string out = R"({"code":200,"msg":"操作成功","result":{"total":)" +
                    std::to_string(contacts) + R"(,"list":[)";
  for (int i = 0; i < contacts; ++i) {
    if (i > 0) out += ',';
    const std::string id = std::to_string(100000000 + i * 7919);
    const std::string nick = Utf8(Hanzi(seq, 2 + static_cast<int>(seq.Below(3))));
    const std::string remark = seq.Below(3) == 0 ? Utf8(Hanzi(seq, 3)) : "";
    out +=
        R"({"wxid":"wxid_)" + id + R"(","wxNum":"wx)" + id + R"(","nick":")" + nick +
        R"(","remark":")" + remark +
        R"(","nickBrief":"ZS","nickWhole":"zhangsan","remarkBrief":"","remarkWhole":"","enBrief":"","enWhole":"","v3":"v3_020b3826fd03010000000000)" +
        id + R"(@stranger","v4":"","sign":")" + Utf8(Hanzi(seq, static_cast<int>(seq.Below(16)))) +
        R"(","country":"CN","province":"Guangdong","city":"Shenzhen","momentsBackgroudImgUrl":"","avatarMinUrl":"http://wx.qlogo.cn/mmhead/ver_1/)" +
        id + R"(/132","avatarMaxUrl":"http://wx.qlogo.cn/mmhead/ver_1/)" + id + R"(/0","sex":")" +
        std::to_string(seq.Below(3)) + R"("})";
  }
  out += "]}}";
  return out;
}

std::string ForumListAnswer(int posts) {
  Sequence seq;
  std::string out = R"({"status":"success","info":[)";
  for (int i = 0; i < posts; ++i) {
    if (i > 0) out += ',';
    const int id = 90000 - i;
    out += R"({"id":)" + std::to_string(id) + R"(,"user_id":)" +
           std::to_string(1000 + seq.Below(5000)) + R"(,"study_title":")" +
           EscapedForForum(Hanzi(seq, 8)) + R"(","chun_text":")" +
           EscapedForForum(Hanzi(seq, 60) + u"，ABC123 https://example.org/p/" +
                           std::u16string(1, u'0' + static_cast<char16_t>(i % 10))) +
           R"(","user_nick_name":")" + EscapedForForum(Hanzi(seq, 3)) +
           R"(","user_head_sculpture":"https:\/\/img.example.org\/head\/)" + std::to_string(id) +
           R"(.jpg","image_part":[],"study_laud":)" + std::to_string(seq.Below(100)) +
           R"(,"study_repount":)" + std::to_string(seq.Below(30)) +
           R"(,"adapter_time":"2026-07-01 12:00:00","is_buy":0})";
  }
  out += "]}";
  return out;
}

std::string LedgerText(int ids) {
  std::string out;
  out.reserve(static_cast<size_t>(ids) * 9);
  for (int i = 0; i < ids; ++i) {
    if (i > 0) out += "\r\n";
    out += std::to_string(1000000 + i);
  }
  return out;
}

const std::vector<JsonInput>& JsonInputs() {
  static const std::vector<JsonInput> inputs = [] {
    std::vector<JsonInput> v;
    const std::string dir = BenchDataDir();
    for (const char* name : {"twitter", "citm_catalog", "canada", "forum_zh"}) {
      std::string utf8;
      if (!ReadFile(dir + "/" + name + ".json", &utf8)) {
        // A table without a corpus would look complete and compare less: no table at all.
        std::fprintf(stderr,
                     "bench: %s/%s.json is missing. The corpora twitter.json, citm_catalog.json, "
                     "canada.json and forum_zh.json are expected in %s (the bench-data folder of "
                     "the shared folder beside the checkout, or of $XLPUSH_SHARED_DIR); README's "
                     "Performance section says where to get them.\n",
                     dir.c_str(), name, dir.c_str());
        std::exit(2);
      }
      v.push_back(FromUtf8(name, utf8));
    }
    v.push_back(FromUtf8("friends", FriendListReply(10000)));
    v.push_back(FromUtf8("forum_list", ForumListAnswer(20)));
    return v;
  }();
  return inputs;
}

}  // namespace xlpush::bench
