#include "push/failure_texts.h"

#include <string>

#include "formats/json_document.h"
#include "formats/json_node.h"
#include "platform/gbk.h"
#include "web/encodings.h"

namespace xlpush {
namespace {

// The table of texts. "{}" stands for the quoted detail (an errmsg, an IP, a reason).
struct CodeText {
  int64_t code;
  const char16_t* text;
};

constexpr CodeText kWeChatCodes[] = {
    {40001, u"AppSecret 不正确（40001）：请从小程序管理后台重新复制 AppSecret"},
    {40125, u"AppSecret 无效（40125）：请从小程序管理后台重新复制 AppSecret"},
    {40013, u"APPID 不正确（40013）：请核对小程序的 APPID"},
    {40164, u"本机 IP {} 不在小程序的接口 IP 白名单中（40164）：请在小程序管理后台把它加入白名单"},
    {42001, u"access_token 已过期（42001）：下一轮会重新获取"},
    {45009, u"今天的短链接调用次数已用完（45009）：请明天再试"},
    {40066, u"页面路径不是小程序已发布的页面（40066）：请确认小程序已发布帖子页面"},
    {85400, u"永久短链接的数量已用完（85400）：请改用短期链接"},
    {48001, u"小程序没有这个接口的权限（48001）：请在小程序管理后台开通"},
    {-1, u"微信服务器繁忙（-1）：下一轮会自动重试"},
};
constexpr const char16_t* kWeChatUnknownCode = u"微信返回错误 {}";
constexpr const char16_t* kWeChatUnreachable = u"连不上微信服务器：请检查本机网络";
constexpr const char16_t* kWeChatNotJson = u"微信服务器的回答无法识别：{}";
constexpr const char16_t* kWeChatNoCode = u"微信服务器的回答里没有结果：{}";

constexpr const char16_t* kForumUnreachable = u"连不上论坛（{}）：请检查溪岚汇域名和网络";
constexpr const char16_t* kForumNotBase64 =
    u"论坛的回答不是 base64 编码：请检查溪岚汇域名是否指向论坛";
constexpr const char16_t* kForumNotJson = u"论坛的回答解码后不是 JSON：请检查版本号和应用ID";
constexpr const char16_t* kForumEmptyList = u"论坛的帖子列表是空的：请检查版本号和应用ID";
constexpr const char16_t* kPostWithoutText = u"帖子 {} 的回答里没有正文：请在论坛里查看这个帖子";

constexpr const char16_t* kSendRefused =
    u"主机拒绝发送（{}）：请检查机器人是否在线、机器人ID和群ID是否正确";
constexpr const char16_t* kSendRefusedSilently =
    u"主机拒绝发送：请检查机器人是否在线、机器人ID和群ID是否正确";
constexpr const char16_t* kHostLibraryMissing =
    u"找不到主机的接口库 QxWeChatApi.DLL：请在主机程序里运行插件";

constexpr const char16_t* kRobotLoggedOut = u"机器人账号未登录";

constexpr const char16_t* kLedgerNotWritable = u"无法写入 id.txt（{}）：请检查磁盘空间和文件权限";
constexpr const char16_t* kOutboxNotWritable = u"无法写入发件箱（{}）：请检查磁盘空间和文件权限";

// Quoted details stay on one line and short: control bytes become blanks, and the text is cut
// after kQuoteBytes bytes without splitting a double-byte character.
constexpr size_t kQuoteBytes = 80;

Text Quote(std::string_view detail) {
  detail = detail.substr(0, detail.find('\0'));
  Text out;
  size_t i = 0;
  while (i < detail.size()) {
    const auto byte = static_cast<unsigned char>(detail[i]);
    const size_t width = byte >= 0x81 && byte <= 0xFE && i + 1 < detail.size() ? 2 : 1;
    if (out.size() + width > kQuoteBytes) break;
    if (width == 2) {
      out.append(detail.substr(i, 2));
    } else {
      out += byte < 0x20 || byte == 0x7F ? ' ' : static_cast<char>(byte);
    }
    i += width;
  }
  if (i < detail.size()) out += "...";
  return out;
}

Text Fill(const char16_t* text, std::string_view detail = {}) {
  Text out = Gbk(text);
  if (const size_t at = out.find("{}"); at != Text::npos) out.replace(at, 2, Quote(detail));
  return out;
}

// The IP that a 40164 errmsg names: "invalid ip 1.2.3.4 ipv6 ::ffff:1.2.3.4, not in whitelist".
Text WhitelistIp(std::string_view errmsg) {
  constexpr std::string_view kMarker = "invalid ip ";
  const size_t at = errmsg.find(kMarker);
  if (at == std::string_view::npos) return Text("?");
  const size_t begin = at + kMarker.size();
  const size_t end = errmsg.find_first_of(" ,", begin);
  const std::string_view ip =
      errmsg.substr(begin, end == std::string_view::npos ? end : end - begin);
  return ip.empty() ? Text("?") : Text(ip);
}

}  // namespace

Text WeChatCodeText(int64_t code, std::string_view errmsg) {
  for (const CodeText& row : kWeChatCodes) {
    if (row.code != code) continue;
    return code == 40164 ? Fill(row.text, WhitelistIp(errmsg)) : Fill(row.text);
  }
  Text detail = std::to_string(code);
  if (!errmsg.empty()) detail += "\xA3\xBA" + Quote(errmsg);  // "："
  Text out = Gbk(kWeChatUnknownCode);
  out.replace(out.find("{}"), 2, detail);
  return out;
}

Text WeChatAnswerText(std::string_view answer) {
  if (answer.empty()) return Fill(kWeChatUnreachable);
  JsonDocument doc;
  if (!doc.Parse(answer) || doc.TypeOf() != kJsonObject) return Fill(kWeChatNotJson, answer);
  const int64_t code = doc.Exists("errcode") ? doc.GetInt64("errcode") : 0;
  if (code == 0) return Fill(kWeChatNoCode, answer);
  return WeChatCodeText(code, doc.GetText("errmsg"));
}

Text ForumUnreachableText(std::string_view status) { return Fill(kForumUnreachable, status); }
Text ForumNotBase64Text() { return Fill(kForumNotBase64); }
Text ForumNotJsonText() { return Fill(kForumNotJson); }
Text ForumEmptyListText() { return Fill(kForumEmptyList); }
Text ForumAnswerText(std::string_view answer, std::string_view status) {
  if (answer.empty()) return ForumUnreachableText(status);
  const Bytes decoded = Base64Decode(answer);
  if (decoded.empty()) return ForumNotBase64Text();
  JsonDocument doc;
  if (!doc.Parse(PercentDecode(TextOf(decoded)))) return ForumNotJsonText();
  return ForumEmptyListText();
}

Text PostWithoutTextText(std::string_view id) { return Fill(kPostWithoutText, id); }

Text SendRefusedText(std::string_view msg) {
  return msg.empty() ? Fill(kSendRefusedSilently) : Fill(kSendRefused, msg);
}
Text HostLibraryMissingText() { return Fill(kHostLibraryMissing); }
Text RobotLoggedOutText() { return Fill(kRobotLoggedOut); }

Text LedgerNotWritableText(std::string_view reason) { return Fill(kLedgerNotWritable, reason); }
Text OutboxNotWritableText(std::string_view reason) { return Fill(kOutboxNotWritable, reason); }

}  // namespace xlpush
