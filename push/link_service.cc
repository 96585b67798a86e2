#include "push/link_service.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <string>

#include "base/text_utils.h"
#include "formats/script_json.h"
#include "platform/gbk.h"
#include "push/push_services.h"
#include "push/secret_mask.h"
#include "web/encodings.h"

namespace xlpush {
namespace {

// Six lines, each ending in CR LF. The APPID of the template is replaced by the setting's.
constexpr std::string_view kTokenTemplate =
    "{\r\n"
    "    \"grant_type\": \"client_credential\",\r\n"
    "    \"appid\": \"wx7a0b9e3f8d2c61e0\",\r\n"
    "    \"secret\": \"APPSECRET\",\r\n"
    "    \"force_refresh\": false\r\n"
    "}\r\n";
constexpr std::string_view kTemplateAppid = "wx7a0b9e3f8d2c61e0";

// Five lines joined by CR LF, none after the last; the page_title line ends in ", ".
constexpr std::string_view kShortLinkTemplate =
    "{\r\n"
    "    \"page_url\": \"/pages/publishHomework/publishHomework?query1=q1\",\r\n"
    "    \"page_title\": \"Homework title\", \r\n"
    "    \"is_permanent\":false\r\n"
    "}";
constexpr std::string_view kPagePath = "mq_lintra/pages/packageA/article/index?id=";
// The page title the links are asked with; the code follows it in the link ("…/tovaldrin/CODE").
constexpr std::string_view kPageTitle = "tovaldrin";

// The most of an errmsg quoted to the operator.
constexpr size_t kErrmsgBytes = 120;

// The head of a GBK text of at most `bytes` bytes, never cutting a double-byte character.
Text HeadOf(std::string_view text, size_t bytes) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t width = static_cast<unsigned char>(text[end]) >= 0x80 ? 2 : 1;
    if (end + width > bytes || end + width > text.size()) break;
    end += width;
  }
  return Text(text.substr(0, end));
}

// What the operator is told of an answer that is not the API's JSON: its kind and size, never
// its text (a proxy's page may quote the request, credentials and all).
Text AnswerKind(std::string_view answer) {
  const Text bytes = std::to_string(answer.size()) + Gbk(u" 字节");
  Text head(answer.substr(0, 512));
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (head.find("<html") != Text::npos || head.find("<!doctype") != Text::npos) {
    return Gbk(u"HTML 页面，") + bytes;
  }
  return bytes;
}

// errcode as WeChat writes it, a number or a string of digits; 0 when it is neither.
int64_t Errcode(std::string_view text) {
  int64_t code = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
  return error == std::errc() && end == text.data() + text.size() ? code : 0;
}

}  // namespace

Failure WeChatLinkService::Diagnose(std::string_view answer, std::string_view secret,
                                    std::string_view token) {
  if (answer.empty()) return {.reason = FailureReason::kWeChatUnreachable};
  constexpr int kObject = 4;
  if (!json_->Load(answer) || json_->TypeOf() != kObject) {
    json_->Clear();
    return {.reason = FailureReason::kWeChatNotJson, .detail = AnswerKind(answer)};
  }
  const int64_t code = Errcode(json_->GetText("errcode"));
  if (code == 0) {
    return {.reason = FailureReason::kWeChatNoResult,
            .detail = Gbk(u"JSON，") + AnswerKind(answer)};
  }
  // errmsg is the one text of the answer that reaches the operator: masked first, then cut, so
  // that no cut leaves a piece of a credential behind.
  return {.reason = FailureReason::kWeChatError,
          .errcode = code,
          .errmsg = HeadOf(RedactSecrets(json_->GetText("errmsg"), {secret, token}), kErrmsgBytes)};
}

bool TokenRefused(const Failure& failure) {
  return failure.reason == FailureReason::kWeChatError &&
         (failure.errcode == 40001 || failure.errcode == 40014 || failure.errcode == 42001);
}

int64_t WeChatLinkService::Now() const {
  if (now_) return now_();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TokenResult WeChatLinkService::Token(const Text& appid, const Text& secret) {
  const int64_t now = Now();
  if (Text kept = kept_.Get(appid, secret, now); !kept.empty()) return {std::move(kept), {}};
  HttpObjectArgs args;
  args.url = apiBase_ + "/cgi-bin/stable_token";
  args.method = 1;
  args.body = ReplacePairs(kTokenTemplate, {}, {{"APPSECRET", secret}});
  // The APPID comes before the secret in the template, so its place is the template's.
  args.body.replace(kTokenTemplate.find(kTemplateAppid), kTemplateAppid.size(),
                    JsonStringContent(appid));
  const Text answer = TextOf(requests_->ObjectRequest(args));
  TokenResult result;
  if (json_->Load(answer)) {
    result.token = json_->GetText("['access_token']");
    // Seconds of validity, as a number (a text of digits too); -1 when missing or anything else.
    const Text expiresIn = json_->GetText("['expires_in']");
    int64_t seconds = -1;
    const auto [end, error] =
        std::from_chars(expiresIn.data(), expiresIn.data() + expiresIn.size(), seconds);
    if (error != std::errc() || end != expiresIn.data() + expiresIn.size()) seconds = -1;
    kept_.Keep(result.token, seconds, appid, secret, now);
  } else {
    json_->Clear();
  }
  if (result.token.empty()) {
    result.failure = Diagnose(answer, secret, Text());
  }
  return result;
}

ShortLinkResult WeChatLinkService::ShortLink(const Text& token, const Text& postId) {
  HttpSimpleArgs args;
  args.url = apiBase_ + "/wxa/genwxashortlink?access_token=" + QueryValue(token);
  args.method = 1;
  args.body = ReplacePairs(kShortLinkTemplate, {},
                           {{"/pages/publishHomework/publishHomework?query1=q1",
                             JsonStringContent(Text(kPagePath) + postId)},
                            {"Homework title", Text(kPageTitle)}});
  const Text answer = TextOf(TranscodeBytes(requests_->SimpleRequest(args)));
  ShortLinkResult result;
  result.code = TextBetween(UnescapeText(answer), Text(kPageTitle) + "/", "\"");
  if (result.code.empty()) result.failure = Diagnose(answer, Text(), token);
  return result;
}

}  // namespace xlpush
