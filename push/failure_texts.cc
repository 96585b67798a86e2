#include "push/failure_texts.h"

#include <initializer_list>
#include <string>

#include "platform/gbk.h"

namespace xlpush {
namespace {

// The tables of texts. "{}" stands for the quoted detail (an errmsg, an IP, a reason); "{1}",
// "{2}", ... for the values handed in, in order.

// One row of a table: a key and its text.
template <typename Key>
struct Row {
  Key key;
  const char16_t* text;
};

// The text of `key` in `table`; nullptr when it has none.
template <typename Key, size_t N>
const char16_t* Lookup(const Row<Key> (&table)[N], Key key) {
  for (const Row<Key>& row : table) {
    if (row.key == key) return row.text;
  }
  return nullptr;
}

constexpr Row<int64_t> kWeChatCodes[] = {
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

// Which part of the failure fills "{}".
enum class Quoted { kDetail, kSubject };

struct ReasonText {
  FailureReason reason;
  const char16_t* text;
  Quoted quoted = Quoted::kDetail;
};

// kWeChatError and kSendRefused are built from more than one row; see FailureText.
constexpr ReasonText kReasons[] = {
    {FailureReason::kWeChatUnreachable, u"连不上微信服务器：请检查本机网络"},
    {FailureReason::kWeChatNotJson, u"微信服务器的回答无法识别：{}"},
    {FailureReason::kWeChatNoResult, u"微信服务器的回答里没有结果：{}"},
    {FailureReason::kForumUnreachable, u"连不上论坛（{}）：请检查溪岚汇域名和网络"},
    {FailureReason::kForumNotBase64, u"论坛的回答不是 base64 编码：请检查溪岚汇域名是否指向论坛"},
    {FailureReason::kForumNotJson, u"论坛的回答解码后不是 JSON：请检查版本号和应用ID"},
    {FailureReason::kForumEmptyList, u"论坛的帖子列表是空的：请检查版本号和应用ID"},
    {FailureReason::kPostWithoutText, u"帖子 {} 的回答里没有正文：请在论坛里查看这个帖子",
     Quoted::kSubject},
    {FailureReason::kPostUnreadable,
     u"帖子 {} 读不到（论坛没有回答或回答无法解码）：先不推送，下一轮再试", Quoted::kSubject},
    {FailureReason::kSendRefused,
     u"主机拒绝发送（{}）：请检查机器人是否在线、机器人ID和群ID是否正确"},
    {FailureReason::kHostLibraryMissing,
     u"找不到主机的接口库 QxWeChatApi.DLL：请在主机程序里运行插件"},
    {FailureReason::kRobotLoggedOut, u"机器人账号未登录"},
    {FailureReason::kLedgerNotWritable, u"无法写入 id.txt（{}）：请检查磁盘空间和文件权限"},
    {FailureReason::kOutboxNotWritable, u"无法写入发件箱（{}）：请检查磁盘空间和文件权限"},
    {FailureReason::kLedgerUnreadable,
     u"无法读取 id.txt（{}）：请检查文件权限，读出之前不推送新帖"},
    {FailureReason::kOutboxUnreadable, u"无法读取发件箱（{}）：请检查文件权限，读出之前不推送新帖"},
    {FailureReason::kNoGroups, u"推送群ID 里没有群ID：没有推送，也没有记录，请填入群ID"},
};
// kOutboxDamaged: "{n}" the number of lines, "{}" the first line numbers, "{copy}" the copy.
constexpr const char16_t* kOutboxDamaged =
    u"发件箱 outbox.txt 有 {n} 行无法识别（第 {} 行），原文件已另存为 {copy}：能读出的消息照常"
    u"发送，读不出的请对照副本处理";
constexpr const char16_t* kOutboxDamagedNoCopy =
    u"发件箱 outbox.txt 有 {n} 行无法识别（第 {} 行），另存副本失败：能读出的消息照常发送";
constexpr const char16_t* kSendRefusedSilently =
    u"主机拒绝发送：请检查机器人是否在线、机器人ID和群ID是否正确";

constexpr Row<FailedStep> kSteps[] = {
    {FailedStep::kToken, u"获取 access_token"}, {FailedStep::kList, u"获取新帖"},
    {FailedStep::kPost, u"读取帖子"},           {FailedStep::kShortLink, u"获取短链接"},
    {FailedStep::kLedger, u"写入 id.txt"},      {FailedStep::kOutboxRead, u"读取发件箱"},
    {FailedStep::kOutbox, u"写入发件箱"},       {FailedStep::kSend, u"发送"},
};

// "{id}", "{snippet}", "{n}", "{ids}", "{g}" and "{}" are filled in by the functions below.
constexpr const char16_t* kHeldPostGivenUp =
    u"帖子 {id}（{snippet}）等了 {n} 小时仍没有短链接，已放弃推送";
constexpr const char16_t* kOutboxFull =
    u"发件箱已满（上限 {n} 条），放弃最早的一条消息（帖子 {ids}），还有 {g} 个群没收到它";
constexpr const char16_t* kStreakDamaged =
    u"告警状态.txt 无法识别，原文件已另存为 {}：连续失败的轮数从头计算";
constexpr const char16_t* kStreakDamagedNoCopy =
    u"告警状态.txt 无法识别，另存副本失败：连续失败的轮数从头计算";

// "{}" is the place of "done/total".
constexpr Row<CycleProgress> kProgress[] = {
    {CycleProgress::kToken, u"正在获取 access_token…"},
    {CycleProgress::kList, u"正在获取新帖…"},
    {CycleProgress::kPost, u"正在读取帖子 {}…"},
    {CycleProgress::kSend, u"正在发送 {}…"},
};

// "{1}" is the administrator box's text between “ ”, "{2}" the number of friends.
constexpr const char16_t* kAdminFriendsUnreadable =
    u"读不到机器人的好友列表，找不到管理员{1}：请检查机器人ID和主机是否在线";
constexpr const char16_t* kAdminNotAFriend =
    u"管理员{1}不在机器人的好友列表中，告警发不出去：请核对管理员微信名称";
constexpr const char16_t* kAdminAmbiguous =
    u"好友列表中有 {2} 个{1}，告警发不出去：请改填管理员的 wxid";

// "{1}" the key, "{2}" the file's text, "{3}" the value taken instead, "{4}" and "{5}" the limits.
constexpr const char16_t* kNumberNotANumber = u"推送设置 {1}={2} 不是数字，按默认值 {3} 执行";
constexpr const char16_t* kNumberOutOfRange = u"推送设置 {1}={2} 超出范围 {4}–{5}，按 {3} 执行";
constexpr const char16_t* kQuietHoursMalformed =
    u"推送设置 免打扰={1} 不是“HH:MM-HH:MM”（例如 23:00-07:00），不设免打扰";
// "{1}" the deliveries waiting, "{2}" a time of day "HH:MM", "{3}" the day's cap.
constexpr const char16_t* kHeldQuiet = u"免打扰中，{1} 条待发（{2} 后发送）";
constexpr const char16_t* kHeldMinuteCap = u"已达每分钟发送上限，{1} 条待发，下一轮继续";
constexpr const char16_t* kHeldDayCap = u"已达今天的发送上限（每日最多 {3}），{1} 条待发，明天继续";
constexpr const char16_t* kHeldTooOften = u"主机说发送过于频繁，暂停向群发送到 {2}，{1} 条待发";
constexpr const char16_t* kNextRetry = u"，下次重发 {1}";
constexpr const char16_t* kTooOftenAlert =
    u"【溪岚汇社群推送】主机说机器人发送过于频繁，暂停向群发送到 {2}，之后自动继续";
constexpr const char16_t* kSnippetCharsUnknown =
    u"推送设置 摘要字符={1} 不是“汉字”或“全部”，按“汉字”执行";
// "{1}" a post's id, "{2}" the word of 屏蔽词 it holds.
constexpr const char16_t* kPassedOverExcluded = u"按规则跳过帖子 {1}：含屏蔽词“{2}”";
constexpr const char16_t* kPassedOverNotRequired = u"按规则跳过帖子 {1}：不含必含词";

constexpr Row<Words> kWords[] = {
    {Words::kPushed, u"已推送 {1} 条新帖到 {2} 个群"},
    {Words::kNothingNew, u"没有新帖"},
    {Words::kRetriedCount, u"，重发 {1} 次"},
    {Words::kWaitingCount, u"，发件箱待发 {1}"},
    {Words::kHeldCount, u"，待链接 {1}"},
    {Words::kSkippedCount, u"，略过较早的帖子 {1} 条"},
    {Words::kDroppedCount, u"，放弃投递 {1} 次"},
    {Words::kPassedOverCount, u"，按规则跳过 {1} 条"},
    {Words::kFailedAt, u"失败（{1}）：{2}"},
    {Words::kDryRunHead, u"试运行（不发送、不记录）："},
    {Words::kDryRunFound, u"{1} 条新帖{2}；第一条：{3}"},
    {Words::kDryRunPassedOver, u"（按规则跳过 {1} 条）"},
    {Words::kAlso, u"；{1}"},
    {Words::kCycleStart, u"一轮开始"},
    {Words::kDryRunStart, u"试运行开始"},
    {Words::kCycleEnd, u"一轮结束"},
    {Words::kDryRunEnd, u"试运行结束"},
    {Words::kEndFailed, u"：失败（{1}）"},
    {Words::kEndOk, u"：成功"},
    {Words::kEndPassedOver, u"，按规则跳过 {1}"},
    {Words::kEndCounts,
     u"，新帖 {1}，群 {2}，发送成功 {3}，重发 {4}，发件箱待发 {5}，待链接 {6}，略过 {7}，"
     u"放弃投递 {8}，用时 {9} 秒"},
    {Words::kSentOk, u"发送到 {1} 成功"},
    {Words::kResentOk, u"重发到 {1} 成功"},
    {Words::kSendFailed, u"发送到 {1} 失败：{2}"},
    {Words::kResendFailed, u"重发到 {1} 失败：{2}"},
    {Words::kHostSilent, u"主机没有回答"},
    {Words::kDryRunMessage, u"试运行消息（未发送）：{1}"},
    {Words::kAlertSent, u"已向管理员发送告警"},
    {Words::kAlertNotSent, u"向管理员发送告警失败，下一轮再试"},
    {Words::kRecoverySent, u"已向管理员发送恢复通知"},
    {Words::kRecoveryNotSent, u"向管理员发送恢复通知失败"},
    {Words::kLateAlertSent, u"已向管理员补发告警；"},
    {Words::kLateAlertNotSent, u"向管理员补发告警失败；"},
    {Words::kReasonInLog, u"（见插件日志）"},
    {Words::kStartedSaved, u"设置已保存，开始监听"},
    {Words::kStartedUnsaved, u"设置未保存（{1}），重启后不会自动恢复监听"},
    {Words::kResumed, u"自动恢复监听"},
    {Words::kNotResumed, u"未自动恢复监听：{1}"},
    {Words::kStopNotRecorded, u"已停止监听，但没能记下（{1}），重启后会自动恢复监听"},
    {Words::kNoThread, u"无法开始监听：系统不能创建线程"},
    {Words::kNoticeMessage, u"【溪岚汇社群推送】{1}"},
    {Words::kNoticeSent, u"已通知管理员"},
    {Words::kNoticeNotSent, u"通知管理员失败"},
    {Words::kAlertMessage, u"【溪岚汇社群推送】自 {1} 起连续 {2} 轮推送失败。最近一次：{3}"},
    {Words::kRecoveryMessage,
     u"【溪岚汇社群推送】推送已恢复正常（{1}）。此前自 {2} 起连续 {3} 轮失败。"},
    {Words::kPreviewHead, u"预览（不发送、不记录）："},
    {Words::kPreviewCounts, u"看了最新 {1} 条帖子，按规则跳过 {2} 条"},
    {Words::kPreviewNoMessage, u"。没有可组成消息的帖子"},
    {Words::kPreviewRunning, u"正在预览…"},
};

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
    // Tested before the copy: with 79 bytes out, a two-byte character would make 81, so it is left
    // out whole.
    if (out.size() + width > kQuoteBytes) break;
    if (width == 2) {
      out.append(detail.substr(i, 2));
    } else {
      out += byte < 0x20 || byte == 0x7F ? ' ' : static_cast<char>(byte);
    }
    i += width;
  }
  // Bytes are left over only after the break above, so a detail of exactly 80 bytes gets no dots
  // and the longest result is 83.
  if (i < detail.size()) out += "...";
  return out;
}

// The text with its marks replaced by the values as they are: "{}" and "{1}" by the first, "{2}"
// by the second, and so on. One pass over the UTF-16 text, so that neither a trail byte of a GBK
// character nor a value that itself holds a mark is taken for one.
Text Numbered(std::u16string_view text, std::initializer_list<std::string_view> values) {
  Text out;
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'{') continue;
    size_t index = 0, length = 0;
    if (i + 1 < text.size() && text[i + 1] == u'}') {
      length = 2;
    } else if (i + 2 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9' &&
               text[i + 2] == u'}') {
      index = text[i + 1] - u'1';
      length = 3;
    }
    if (length == 0 || index >= values.size()) continue;
    out += Gbk(text.substr(plain, i - plain));
    out += values.begin()[index];
    i += length - 1;
    plain = i + 1;
  }
  return out + Gbk(text.substr(plain));
}

Text Put(const char16_t* text, std::string_view filling) { return Numbered(text, {filling}); }

Text Fill(const char16_t* text, std::string_view detail = {}) { return Put(text, Quote(detail)); }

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

Text AdminQuoted(std::string_view box) { return Gbk(u"“") + Text(box) + Gbk(u"”"); }

}  // namespace

Text WeChatCodeText(int64_t code, std::string_view errmsg) {
  if (const char16_t* text = Lookup(kWeChatCodes, code)) {
    return code == 40164 ? Fill(text, WhitelistIp(errmsg)) : Fill(text);
  }
  Text detail = std::to_string(code);
  if (!errmsg.empty()) detail += "\xA3\xBA" + Quote(errmsg);  // "："
  return Put(kWeChatUnknownCode, detail);
}

std::vector<int64_t> KnownWeChatCodes() {
  std::vector<int64_t> codes;
  for (const Row<int64_t>& row : kWeChatCodes) codes.push_back(row.key);
  return codes;
}

Text FailureText(const Failure& failure) {
  switch (failure.reason) {
    case FailureReason::kNone:
      return Text();
    case FailureReason::kWeChatError:
      return WeChatCodeText(failure.errcode, failure.errmsg);
    case FailureReason::kSendRefused:
      if (failure.detail.empty()) return Fill(kSendRefusedSilently);
      break;
    case FailureReason::kOutboxDamaged: {
      Text out =
          Fill(failure.subject.empty() ? kOutboxDamagedNoCopy : kOutboxDamaged, failure.detail);
      out.replace(out.find("{n}"), 3, std::to_string(failure.errcode));
      if (const size_t at = out.find("{copy}"); at != Text::npos) {
        out.replace(at, 6, failure.subject);
      }
      return out;
    }
    default:
      break;
  }
  for (const ReasonText& row : kReasons) {
    if (row.reason != failure.reason) continue;
    return Fill(row.text, row.quoted == Quoted::kSubject ? failure.subject : failure.detail);
  }
  return Text();
}

Text StepName(FailedStep step) {
  const char16_t* text = Lookup(kSteps, step);
  return text ? Gbk(text) : Text();
}

Text ProgressText(CycleProgress progress, int done, int total) {
  const char16_t* text = Lookup(kProgress, progress);
  return text ? Put(text, std::to_string(done) + "/" + std::to_string(total)) : Text();
}

namespace {

// The text with each "{name}" of `fillings` replaced as it is.
Text PutAll(const char16_t* text,
            std::initializer_list<std::pair<std::string_view, std::string_view>> fillings) {
  Text out = Gbk(text);
  for (const auto& [name, filling] : fillings) {
    if (const size_t at = out.find(name); at != Text::npos) out.replace(at, name.size(), filling);
  }
  return out;
}

}  // namespace

Text HeldPostGivenUpText(std::string_view id, std::string_view snippet, int hours) {
  return PutAll(
      kHeldPostGivenUp,
      {{"{id}", Quote(id)}, {"{snippet}", Quote(snippet)}, {"{n}", std::to_string(hours)}});
}

Text OutboxFullText(int limit, std::string_view ids, int groups) {
  return PutAll(
      kOutboxFull,
      {{"{n}", std::to_string(limit)}, {"{ids}", Quote(ids)}, {"{g}", std::to_string(groups)}});
}

Text StreakDamagedText(std::string_view copyName) {
  return copyName.empty() ? Gbk(kStreakDamagedNoCopy) : Put(kStreakDamaged, copyName);
}

Text AdminFriendsUnreadableText(std::string_view box) {
  return Numbered(kAdminFriendsUnreadable, {AdminQuoted(box)});
}

Text AdminNotAFriendText(std::string_view box) {
  return Numbered(kAdminNotAFriend, {AdminQuoted(box)});
}

Text AdminAmbiguousText(size_t count, std::string_view box) {
  return Numbered(kAdminAmbiguous, {AdminQuoted(box), std::to_string(count)});
}

Text Say(Words words, std::initializer_list<std::string_view> values) {
  const char16_t* text = Lookup(kWords, words);
  return text ? Numbered(text, values) : Text();
}

Text PushNumberNotANumberText(std::string_view name, std::string_view text, int defaultValue) {
  return Numbered(kNumberNotANumber, {name, Quote(text), std::to_string(defaultValue)});
}

Text QuietHoursMalformedText(std::string_view text) {
  return Numbered(kQuietHoursMalformed, {Quote(text)});
}

Text HeldText(HoldReason reason, int waiting, std::string_view until, int dayCap) {
  const char16_t* text = reason == HoldReason::kQuietHours  ? kHeldQuiet
                         : reason == HoldReason::kMinuteCap ? kHeldMinuteCap
                         : reason == HoldReason::kDayCap    ? kHeldDayCap
                         : reason == HoldReason::kTooOften  ? kHeldTooOften
                                                            : nullptr;
  if (text == nullptr) return {};
  return Numbered(text, {std::to_string(waiting), until, std::to_string(dayCap)});
}

Text NextRetryText(std::string_view clock) { return Numbered(kNextRetry, {clock}); }

Text TooOftenAlertText(std::string_view until) { return Numbered(kTooOftenAlert, {"", until}); }

Text SnippetCharsUnknownText(std::string_view text) {
  return Numbered(kSnippetCharsUnknown, {Quote(text)});
}

Text PassedOverText(std::string_view id, std::string_view excludedWord) {
  if (excludedWord.empty()) return Numbered(kPassedOverNotRequired, {Quote(id)});
  return Numbered(kPassedOverExcluded, {Quote(id), Quote(excludedWord)});
}

Text PushNumberOutOfRangeText(std::string_view name, std::string_view text, int least, int most,
                              int kept) {
  return Numbered(kNumberOutOfRange, {name, Quote(text), std::to_string(kept),
                                      std::to_string(least), std::to_string(most)});
}

}  // namespace xlpush
