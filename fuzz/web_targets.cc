// Fuzz targets of header blocks, cookie texts and URLs as responses and settings bring them.
#include "fuzz/fuzz_targets.h"
#include "web/header_text.h"
#include "web/url_parts.h"

namespace xlpush::fuzz {

// Parts: a header block, a name or delimiter, a cookie text. Flags byte: start positions and
// letter case.
void HeaderTextTarget(std::string_view data) {
  FuzzInput in(data);
  const unsigned flags = in.Byte();
  const std::string_view block = in.Next();
  const std::string_view name = in.Next();
  const std::string_view cookies = in.Next();
  const int start = static_cast<int>(flags >> 1) - 64;
  const bool ignore_case = (flags & 1) != 0;
  (void)NormalizeHeaderNames(block);
  (void)HeaderLineName(block);
  (void)HeaderLineValue(block);
  (void)TextBefore(block, name, start, ignore_case);
  (void)TextAfter(block, name, start, ignore_case);
  (void)HeaderValueOf(block, name);
  const Text returned = CollectSetCookies(block);
  Text sent(cookies);
  (void)MergeCookies(&sent, returned);
  (void)MergeCookies(nullptr, cookies);
  (void)CookieItemName(cookies);
  (void)RemoveDuplicates(cookies, name);
  (void)TrimBlanks(block);
}

void UrlPartsTarget(std::string_view data) {
  (void)UrlHost(data);
  (void)UrlPort(data);
  (void)UrlPath(data);
  UrlPieces pieces;
  if (SplitUrl(data, &pieces)) {
    XL_FUZZ_REQUIRE(pieces.port >= 1 && pieces.port <= 65535, data, std::to_string(pieces.port));
  }
}

}  // namespace xlpush::fuzz
