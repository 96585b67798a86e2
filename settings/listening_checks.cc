/*
 * Judges the five box texts without touching the window or a file. CheckListening puts each text
 * through its own test and collects findings; AnyBlocking then tells whether the start is refused,
 * and JoinFindings and RefusedStartText turn the same list into status text. The tests work on GBK
 * bytes, while the messages are UTF-16 literals that pass through Gbk before they leave. Nothing
 * is kept between calls.
 */
#include "settings/listening_checks.h"

#include "base/text_utils.h"
#include "platform/gbk.h"
#include "settings/control_names.h"

namespace xlpush::settings {
namespace {

constexpr const char16_t* kDomainText =
    u"溪岚汇域名要以 http:// 或 https:// 开头，后面是论坛的主机名（例如 https://bbs.example.com）";
constexpr const char16_t* kGroupsText = u"推送群ID 里没有群ID（多个群用 | 隔开）";
constexpr const char16_t* kRobotText = u"机器人VXID 是空的";
constexpr const char16_t* kSecretText = u"AppSecret 是空的";
constexpr const char16_t* kIntervalText = u"时间（秒）要填 1 到 86400 之间的整数";
constexpr const char16_t* kBriskText = u"时间（秒）小于 30，论坛会被很频繁地请求";
constexpr const char16_t* kRefused = u"未开始监听：";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const char c = (s[i] >= 'A' && s[i] <= 'Z') ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

// "http://" or "https://", then a host of printable ASCII or GBK characters (a port may follow).
bool LooksLikeForumAddress(std::string_view text) {
  std::string_view rest;
  if (StartsWithNoCase(text, "http://")) {
    rest = text.substr(7);
  } else if (StartsWithNoCase(text, "https://")) {
    rest = text.substr(8);
  } else {
    return false;
  }
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const std::string_view host = authority.substr(0, authority.rfind(':'));
  if (host.empty()) return false;
  // The cast matters where char is signed: GBK bytes above 0x7F would be negative there and be
  // refused as control characters.
  for (const char c : authority) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
  }
  return true;
}

// Blank pieces do not count, so a box with nothing but separators and blanks has no group.
bool HasGroupId(std::string_view groups) {
  for (const Text& piece : SplitText(groups, "|")) {
    if (!TrimBlanks(piece).empty()) return true;
  }
  return false;
}

Finding Found(Text box, const char16_t* text, bool blocking = true) {
  return {std::move(box), Gbk(text), blocking};
}

}  // namespace

int IntervalSeconds(std::string_view gbk) {
  // Full-width digits read as the input method typed them, as the listener reads the interval.
  const Text halfWidth = HalfWidthAscii(gbk);
  // `text` is a view into `halfWidth`, which therefore has to stay a named variable that outlives
  // it.
  const std::string_view text = TrimBlanks(halfWidth);
  if (text.empty()) return -1;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    // Checked after each digit, so `value` never passes 864009 (86400 * 10 + 9) and a digit string
    // of any length cannot overflow.
    if (value > kMaxIntervalSeconds) return -1;
  }
  return value < kMinIntervalSeconds ? -1 : static_cast<int>(value);
}

std::vector<Finding> CheckListening(const ListeningTexts& texts) {
  std::vector<Finding> findings;
  if (!LooksLikeForumAddress(TrimBlanks(texts.forumDomain))) {
    findings.push_back(Found(controls::DomainBox(), kDomainText));
  }
  if (!HasGroupId(texts.groups)) findings.push_back(Found(controls::GroupBox(), kGroupsText));
  if (TrimBlanks(texts.robot).empty()) findings.push_back(Found(controls::RobotBox(), kRobotText));
  if (texts.secret.empty()) findings.push_back(Found(controls::SecretBox(), kSecretText));
  const int seconds = IntervalSeconds(texts.interval);
  // The interval gives at most one finding: "abc" blocks, 29 is only advice, 30 gives none.
  if (seconds < 0) {
    findings.push_back(Found(controls::IntervalBox(), kIntervalText));
  } else if (seconds < kBriskIntervalSeconds) {
    findings.push_back(Found(controls::IntervalBox(), kBriskText, false));
  }
  return findings;
}

bool AnyBlocking(const std::vector<Finding>& findings) {
  for (const Finding& f : findings) {
    if (f.blocking) return true;
  }
  return false;
}

Text JoinFindings(const std::vector<Finding>& findings) {
  Text out;
  // Two passes over the list put the blocking findings first and keep the given order within each
  // group.
  for (const bool blocking : {true, false}) {
    for (const Finding& f : findings) {
      if (f.blocking != blocking) continue;
      if (!out.empty()) out += Gbk(u"；");
      out += f.text;
    }
  }
  return out;
}

Text RefusedStartText(const std::vector<Finding>& findings) {
  return Gbk(kRefused) + JoinFindings(findings);
}

// The list is kept by hand: a new message constant shows up here only when it is added.
std::vector<Text> AllFindingTexts() {
  std::vector<Text> out;
  for (const char16_t* t :
       {kRefused, kDomainText, kGroupsText, kRobotText, kSecretText, kIntervalText, kBriskText}) {
    out.push_back(Gbk(t));
  }
  return out;
}

}  // namespace xlpush::settings
