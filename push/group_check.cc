/*
 * Looks up each id of the group box in the list a GroupLister gives, then words the result as GBK
 * text. Both text functions work from the GroupCheck alone and never ask the host again.
 */
#include "push/group_check.h"

#include <algorithm>

#include "base/text_utils.h"
#include "platform/gbk.h"

namespace xlpush {

GroupCheck CheckGroups(std::string_view groupsBox, std::string_view robot,
                       const GroupLister& list) {
  GroupCheck check;
  std::vector<GroupEntry> listed;
  // An empty lister or a failed call leaves known false and both lists empty, so both texts come
  // out empty too.
  if (!list || !list(robot, &listed)) return check;
  check.known = true;
  for (const Text& id : SplitText(groupsBox, "|")) {
    if (id.empty()) continue;
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [&](const GroupEntry& g) { return g.wxid == id; });
    if (found == listed.end()) {
      check.missing.push_back(id);
      // A missing id is entered here as well, without a name, so groups keeps one entry for each
      // non-empty piece of the box, repeats included.
      check.groups.push_back({id, {}});
    } else {
      check.groups.push_back(*found);
    }
  }
  return check;
}

namespace {

Text Joined(const std::vector<Text>& pieces) {
  Text out;
  for (const Text& piece : pieces) {
    if (!out.empty()) out += Gbk(u"、");
    out += piece;
  }
  return out;
}

}  // namespace

Text MissingGroupsText(const GroupCheck& check) {
  if (check.missing.empty()) return {};
  return Gbk(u"机器人不在群：") + Joined(check.missing);
}

Text NamedGroupsText(const GroupCheck& check) {
  std::vector<Text> pieces;
  for (const GroupEntry& g : check.groups) {
    pieces.push_back(g.name.empty() ? g.wxid : g.wxid + Gbk(u"（") + g.name + Gbk(u"）"));
  }
  return Joined(pieces);
}

}  // namespace xlpush
