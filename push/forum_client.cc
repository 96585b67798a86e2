/*
 * Fetches list pages and posts from the forum through the shared script object json_. ListPage
 * undoes the base64 and percent layers one at a time and Post undoes both through ForumDecode;
 * both then pass the text to Load and read fields from json_. Since each answer replaces the one
 * before, fields must be copied out before the next request.
 */
#include "push/forum_client.h"

#include <string>

#include "formats/script_json.h"
#include "push/push_services.h"
#include "web/encodings.h"

namespace xlpush {
namespace {

constexpr std::string_view kForumScript = "/addons/mq_lintra/web/index.php?s=/api/User/";

// What every request of the forum carries after its own fields.
Text Tail(const ForumSite& site) {
  // Starts with "&", so it can follow the form body in ListPage as well as the query string in
  // Post.
  return "&account_info=release&version=" + site.version + "&much_id=" + site.appId +
         "&user_open_type=0";
}

}  // namespace

Text ForumDecode(std::string_view answer) { return PercentDecode(TextOf(Base64Decode(answer))); }

bool WebForumClient::Load(std::string_view text) {
  if (json_->Load(text)) return true;
  json_->Clear();
  return false;
}

ForumPage WebForumClient::ListPage(const ForumSite& site, int page) {
  Text status;
  HttpTextArgs args;
  args.url = site.domain + Text(kForumScript) + "get_index_list";
  args.method = 1;
  args.body = "order_time=fatie&index_page=" + std::to_string(page) + Tail(site);
  args.statusText = &status;  // an out-argument only: the request is unchanged
  const Text answer = requests_->TextRequest(args);

  ForumPage result;
  // Decoded apart from the percent step, unlike in ForumDecode, so that a bad base64 answer and
  // bad JSON get different reasons. An empty answer also decodes to nothing, which is why it is
  // tested first.
  const Bytes decoded = Base64Decode(answer);
  if (answer.empty()) {
    result.failure = {.reason = FailureReason::kForumUnreachable, .detail = status};
  } else if (decoded.empty()) {
    json_->Clear();
    result.failure = {.reason = FailureReason::kForumNotBase64, .detail = status};
  } else if (!Load(PercentDecode(TextOf(decoded)))) {
    result.failure = {.reason = FailureReason::kForumNotJson, .detail = status};
  }
  if (result.failure.failed()) {
    json_->Clear();
    return result;
  }
  // The list ends at the first index with no entry. With entries 108, 107 and {"x":1}, k = 3 stops
  // the loop and the third id is empty.
  for (int k = 0;; ++k) {
    const Text entry = "info[" + std::to_string(k) + "]";
    if (json_->Sub(entry).ToJson().empty()) break;
    result.ids.push_back(json_->Sub(entry + ".id").ToJson());
  }
  if (result.ids.empty()) {
    result.failure = {.reason = FailureReason::kForumEmptyList, .detail = status};
  }
  return result;
}

ForumPost WebForumClient::Post(const ForumSite& site, const Text& id) {
  HttpObjectArgs args;
  // The id is escaped so that it stays one parameter: "1&x=2" is sent as 1%26x%3D2.
  args.url =
      site.domain + Text(kForumScript) + "get_article_info&id=" + QueryValue(id) + Tail(site);
  const Bytes answer = requests_->ObjectRequest(args);
  ForumPost result;
  if (!Load(ForumDecode(TextOf(answer)))) {
    result.failure = {.reason = FailureReason::kPostUnreadable, .subject = id};
    return result;
  }
  result.text = json_->GetText("info['chun_text']");
  if (result.text.empty()) {
    result.failure = {.reason = FailureReason::kPostWithoutText, .subject = id};
  }
  return result;
}

}  // namespace xlpush
