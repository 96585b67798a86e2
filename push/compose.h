// The messages of a cycle from its new posts: pure text work, no service, no setting read here.
#pragma once

#include <string_view>
#include <vector>

#include "base/text.h"

namespace xlpush {

// One new post as it goes into a message.
struct PostPart {
  Text id;       // as the list gave it
  Text snippet;  // GBK, see push/snippet.h
  Text code;     // the short link's code; empty when there is none (the link reads "mp://")
};

struct ComposedMessage {
  std::vector<Text> ids;  // the posts it holds, in list order
  Text text;              // GBK, lines broken by CR
};

// Snippet, CR, link of one post.
Text PartText(const PostPart& part);

// The parts in list order as messages of at most `perMessage` parts each (less than 1 counts as
// 1), parts separated by an empty line. A non-empty `tail` (the tail box's text, in which the two
// characters "\n" stand for a line break) ends every message after an empty line. No parts, no
// messages.
std::vector<ComposedMessage> ComposeMessages(const std::vector<PostPart>& parts,
                                             std::string_view tail, int perMessage);

}  // namespace xlpush
