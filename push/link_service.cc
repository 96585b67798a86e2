#include "push/link_service.h"

#include <charconv>

#include "base/text_utils.h"
#include "formats/script_json.h"
#include "push/cycle_log.h"
#include "push/push_services.h"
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

// The most of an answer kept for the log.
constexpr int kShownBytes = 200;

// errcode as WeChat writes it, a number or a string of digits; 0 when it is neither.
int64_t Errcode(std::string_view text) {
  int64_t code = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
  return error == std::errc() && end == text.data() + text.size() ? code : 0;
}

}  // namespace

Failure WeChatLinkService::Diagnose(std::string_view parsed, const Text& shown,
                                    std::string_view secret, std::string_view token) {
  if (parsed.empty()) return {.reason = FailureReason::kWeChatUnreachable};
  const Text detail = LeftBytes(shown, kShownBytes);
  constexpr int kObject = 4;
  if (!json_->Load(parsed) || json_->TypeOf() != kObject) {
    json_->Clear();
    return {.reason = FailureReason::kWeChatNotJson, .detail = detail};
  }
  const int64_t code = Errcode(json_->GetText("errcode"));
  if (code == 0) return {.reason = FailureReason::kWeChatNoResult, .detail = detail};
  return {.reason = FailureReason::kWeChatError,
          .detail = detail,
          .errcode = code,
          .errmsg = MaskSecrets(json_->GetText("errmsg"), secret, token)};
}

TokenResult WeChatLinkService::Token(const Text& appid, const Text& secret) {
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
  } else {
    json_->Clear();
  }
  if (result.token.empty()) {
    // An answer may echo the request body, secret and all (an error page of a proxy, say): it
    // is masked before any piece of it is kept.
    result.failure = Diagnose(answer, MaskSecrets(answer, secret, Text()), secret, Text());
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
  const Text unescaped = UnescapeText(answer);
  ShortLinkResult result;
  result.code = TextBetween(unescaped, Text(kPageTitle) + "/", "\"");
  if (result.code.empty()) {
    // In case it echoes the URL.
    result.failure = Diagnose(answer, MaskSecrets(unescaped, Text(), token), Text(), token);
  }
  return result;
}

}  // namespace xlpush
