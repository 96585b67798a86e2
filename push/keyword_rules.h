// Which posts the operator's keyword rules let through: 屏蔽词 (any word passes the post over) and
// 必含词 (when set, a post must hold at least one word). Both are lists of words separated by "|".
#pragma once

#include <string_view>
#include <vector>

#include "base/text.h"

namespace xlpush {

class KeywordRules {
 public:
  KeywordRules() = default;
  // GBK lists as the settings hold them; empty words (from "a||b" or a trailing "|") are ignored.
  KeywordRules(std::string_view excluded, std::string_view required);

  enum class Verdict {
    kPush,
    kExcluded,     // holds a word of 屏蔽词 (`word` says which)
    kNotRequired,  // 必含词 is set and the text holds none of its words
  };
  struct Decision {
    Verdict verdict = Verdict::kPush;
    Text word;  // GBK: the excluding word, as the operator wrote it
  };

  // Decides on a post's GBK text (its first zero byte ends it). Letters match without case and
  // full-width ASCII forms as their half-width letters; a word matches only at character
  // boundaries, never across the two bytes of one character.
  Decision Decide(std::string_view text) const;

  bool Empty() const { return excluded_.empty() && required_.empty(); }

 private:
  struct Word {
    Text written;     // as the operator wrote it
    Text normalized;  // its full-width ASCII forms made half width, as it is compared
  };
  static std::vector<Word> Parse(std::string_view list);

  std::vector<Word> excluded_, required_;
};

}  // namespace xlpush
