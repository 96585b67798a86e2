// docs/使用说明.md, the operators' guide, has every text the plug-in shows in its table: each
// text is built here through the functions the plug-in builds it with, its variable parts (an
// errmsg, a count, a time, a name) are marked, and every fixed piece between them must be in the
// guide. A text added or reworded without the guide fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "push/admin_alert.h"
#include "push/cycle_report.h"
#include "push/failure_texts.h"
#include "push/status_text.h"
#include "settings/listening_checks.h"

namespace xlpush {
namespace {

constexpr std::string_view kMark = "{}";

std::string Guide() {
  const char* source = std::getenv("XLPUSH_SOURCE_DIR");
  EXPECT_NE(source, nullptr) << "run through ctest";
  std::ifstream in(std::string(source ? source : ".") + "/docs/使用说明.md", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string guide = text.str();
  // A "|" inside a table cell is written "\|".
  for (size_t at; (at = guide.find("\\|")) != std::string::npos;) guide.erase(at, 1);
  return guide;
}

// One text as the plug-in shows it (GBK) and the variable parts (UTF-8) that may be in it, each
// replaced by kMark.
struct Shown {
  Text text;
  std::vector<std::string> parts = {};
};

std::vector<Shown> EveryText() {
  std::vector<Shown> out;
  for (const int64_t code : KnownWeChatCodes()) {
    out.push_back(code == 40164 ? Shown{WeChatCodeText(
                                            code, "invalid ip 203.0.113.7 ipv6 ::ffff:203.0.113.7"),
                                        {"203.0.113.7"}}
                                : Shown{WeChatCodeText(code, "")});
  }
  out.push_back({WeChatCodeText(424242, "some errmsg"), {"424242：some errmsg"}});
  // Every reason of the table, with its detail and subject marked.
  // (The reasons are numbered from kNone on; past the last one the table has no text.)
  for (int r = static_cast<int>(FailureReason::kNone) + 1;; ++r) {
    const auto reason = static_cast<FailureReason>(r);
    if (reason == FailureReason::kWeChatError) continue;    // the codes above
    if (reason == FailureReason::kOutboxDamaged) continue;  // with its count, below
    const Text text = FailureText({.reason = reason, .detail = "D3tail", .subject = "4711"});
    if (text.empty()) break;
    out.push_back({text, {"D3tail", "4711"}});
  }
  out.push_back({FailureText({.reason = FailureReason::kSendRefused})});
  for (const Text copy : {"4711", ""}) {
    out.push_back({FailureText({.reason = FailureReason::kOutboxDamaged,
                                .detail = "D3tail",
                                .errcode = 37,
                                .subject = copy}),
                   {"37", "D3tail", "4711"}});
  }
  out.push_back({HeldPostGivenUpText("4711", Gbk(u"摘要"), 37), {"4711", "摘要", "37"}});
  out.push_back({OutboxFullText(37, "4711,4712", 41), {"37", "4711,4712", "41"}});
  out.push_back({StreakDamagedText("copy.txt"), {"copy.txt"}});
  out.push_back({StreakDamagedText("")});
  for (int s = static_cast<int>(FailedStep::kToken); s <= static_cast<int>(FailedStep::kSend);
       ++s) {
    out.push_back({StepName(static_cast<FailedStep>(s))});
  }
  for (const CycleProgress p :
       {CycleProgress::kToken, CycleProgress::kList, CycleProgress::kPost, CycleProgress::kSend}) {
    out.push_back({ProgressText(p, 2, 5)});
  }
  out.push_back({PushNumberNotANumberText(Gbk(u"追赶上限"), "abc", 20), {"追赶上限", "abc", "20"}});
  out.push_back({PushNumberOutOfRangeText(Gbk(u"追赶上限"), "99999", 0, 10000, 10000),
                 {"追赶上限", "99999", "0–10000", "10000"}});
  out.push_back({AdminFriendsUnreadableText("boss"), {"boss"}});
  out.push_back({AdminNotAFriendText("boss"), {"boss"}});
  out.push_back({AdminAmbiguousText(37, "boss"), {"37", "boss"}});

  const LocalTime at{2026, 12, 24, 9, 30, 0};
  CycleReport pushed{.newPosts = 37,
                     .groups = 41,
                     .retried = 43,
                     .waiting = 47,
                     .skipped = 53,
                     .dropped = 59,
                     .waitingPosts = 61};
  out.push_back(
      {StatusLine(at, pushed, Text()), {"09:30 ", "37", "41", "43", "47", "53", "59", "61"}});
  out.push_back({StatusLine(at, CycleReport{}, Text()), {"09:30 "}});
  CycleReport failed{.failedStep = FailedStep::kList};
  out.push_back({StatusLine(at, failed, "why"), {"09:30 ", "获取新帖", "why"}});
  CycleReport dry{.newPosts = 37, .dryRun = true, .firstMessage = Gbk(u"摘要")};
  out.push_back({StatusLine(at, dry, Text()), {"09:30 ", "37"}});
  out.back().text = out.back().text.substr(0, out.back().text.find(Gbk(u"摘要")));

  out.push_back({AlertMessage(31, "2026-12-24 09:01:00", "why"), {"12-24 09:01", "31", "why"}});
  out.push_back(
      {RecoveryMessage(31, "2026-12-24 09:01:00", at), {"12-24 09:30", "12-24 09:01", "31"}});

  // Every fixed wording of the table (numbered from 0 on; past the last one it has no text).
  for (int w = 0;; ++w) {
    const Text text =
        Say(static_cast<Words>(w), {"V@1", "V@2", "V@3", "V@4", "V@5", "V@6", "V@7", "V@8", "V@9"});
    if (text.empty()) break;
    out.push_back({text, {"V@1", "V@2", "V@3", "V@4", "V@5", "V@6", "V@7", "V@8", "V@9"}});
  }
  for (const Text& text : settings::AllFindingTexts()) out.push_back({text});
  // Listening outside the window.
  out.push_back({Say(Words::kStartedSaved)});
  out.push_back({Say(Words::kStartedUnsaved, {"why"}), {"why"}});
  out.push_back({Say(Words::kResumed)});
  out.push_back({Say(Words::kNotResumed, {"why"}), {"why"}});
  out.push_back({Say(Words::kStopNotRecorded, {"why"}), {"why"}});
  out.push_back({Say(Words::kNoThread)});
  CycleReport rules{.newPosts = 37, .groups = 41, .passedOver = 61};
  out.push_back({StatusLine(at, rules, Text()), {"09:30 ", "37", "41", "61"}});
  CycleReport dryRules{.passedOver = 61, .dryRun = true};
  out.push_back({StatusLine(at, dryRules, Text()), {"09:30 ", "61"}});
  out.push_back({PassedOverText("4711", "D3tail"), {"4711", "D3tail"}});
  out.push_back({PassedOverText("4711", ""), {"4711"}});
  out.push_back({SnippetCharsUnknownText("D3tail"), {"D3tail"}});
  for (const HoldReason reason : {HoldReason::kQuietHours, HoldReason::kMinuteCap,
                                  HoldReason::kDayCap, HoldReason::kTooOften}) {
    out.push_back({HeldText(reason, 61, "07:00", 67), {"61", "07:00", "67"}});
  }
  out.push_back({TooOftenAlertText("07:00"), {"07:00"}});
  out.push_back({NextRetryText("07:00"), {"07:00"}});
  out.push_back({QuietHoursMalformedText("D3tail"), {"D3tail"}});
  return out;
}

TEST(OperatorGuideTest, HasEveryTextThePluginShows) {
  const std::string guide = Guide();
  ASSERT_FALSE(guide.empty());
  for (const Shown& shown : EveryText()) {
    std::string text = GbkToUtf8(shown.text);
    SCOPED_TRACE(text);
    ASSERT_FALSE(text.empty());
    for (const std::string& part : shown.parts) {  // a text without a detail has no place for one
      if (const size_t at = text.find(part); at != std::string::npos) {
        text.replace(at, part.size(), kMark);
      }
    }
    // The fixed pieces between the variable parts, as the guide writes them ("…" for a part).
    std::string pattern = text;
    for (size_t at; (at = pattern.find(kMark)) != std::string::npos;) {
      pattern.replace(at, kMark.size(), "…");
    }
    for (size_t begin = 0; begin <= pattern.size();) {
      const size_t end = std::min(pattern.find("…", begin), pattern.size());
      // A status line joins clauses with "，": the guide lists each clause in its own row.
      const std::string piece = pattern.substr(begin, end - begin);
      for (size_t from = 0; from < piece.size();) {
        const size_t comma = piece.find("，", from + 1);
        const std::string clause = piece.substr(from, comma - from);
        if (clause != " ") {
          EXPECT_NE(guide.find(clause), std::string::npos) << "not in the guide: " << clause;
        }
        from = comma == std::string::npos ? piece.size() : comma;
      }
      begin = end + std::string_view("…").size();
    }
  }
}

}  // namespace
}  // namespace xlpush
