/*
 * Turns posts into message texts: ComposeMessages walks the list in steps of `per` and joins the
 * PartText of each post.
 */
#include "push/compose.h"

#include <algorithm>

#include "base/text_utils.h"

namespace xlpush {
Text PartText(const PostPart& part) { return part.snippet + "\r" + "mp://" + part.code; }

std::vector<ComposedMessage> ComposeMessages(const std::vector<PostPart>& parts,
                                             std::string_view tail, int perMessage) {
  const Text tailText = tail.empty() ? Text() : "\r\r" + ReplacePairs(tail, {}, {{"\\n", "\r"}});
  // At least 1, since a step of 0 would keep the loop below from ending.
  const size_t per = static_cast<size_t>(std::max(1, perMessage));
  std::vector<ComposedMessage> messages;
  for (size_t begin = 0; begin < parts.size(); begin += per) {
    ComposedMessage m;
    for (size_t i = begin; i < parts.size() && i < begin + per; ++i) {
      m.ids.push_back(parts[i].id);
      m.text += (m.text.empty() ? "" : "\r\r") + PartText(parts[i]);
    }
    m.text += tailText;
    messages.push_back(std::move(m));
  }
  return messages;
}

}  // namespace xlpush
