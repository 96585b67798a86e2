/*
 * Checks the outbox's writer and reader against each other, then the reader alone against files
 * damaged in one place. Good() gives a sound file of fourteen lines, and With, Without and
 * Repeated alter it by 1-based line number, the same numbering as damagedLines. Joined adds the
 * line ends and GbkFile encodes the result. ReadOutboxText reads those bytes, and Summary flattens
 * the reading into one UTF-8 string that a table compares with what is expected. What Summary
 * leaves out (times, attempts, message texts, the utf8 flag) is checked field by field in the
 * first and last tests.
 */
#include "push/outbox_text.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace xlpush {
namespace {

// What a reading amounts to, on one line: the messages kept with their groups, the held posts,
// the ids that must stay recorded, the damaged lines.
std::string Summary(const OutboxReading& r) {
  std::string out;
  for (const OutboxMessage& m : r.outbox.messages) {
    out += "m";
    for (const Text& id : m.ids) out += " " + id;
    out += ":";
    for (const Delivery& d : m.pending) out += " " + d.group;
    out += "; ";
  }
  // The reading holds GBK while the expected strings are UTF-8 literals, so the snippet is
  // converted. An empty snippet still leaves its space: "h 109 ; ".
  for (const HeldPost& h : r.outbox.held) out += "h " + h.id + " " + GbkToUtf8(h.snippet) + "; ";
  out += "lost";
  for (const Text& id : r.ids) out += " " + id;
  out += "; bad";
  for (const int line : r.damagedLines) out += " " + std::to_string(line);
  return out;
}

// The lines of a file the writer wrote (Chinese in UTF-8 here, GBK in the file), numbered from 1;
// line 1 is the header.
std::vector<std::string> Good() {
  return {
      GbkToUtf8(OutboxHeader()),  // 1
      "message 1800000000",       // 2
      "id 107",                   // 3
      "id 106",                   // 4
      "text 春天\\r#小程序://x",  // 5
      "group 0 0 g1",             // 6
      "group 2 1800000100 g2",    // 7
      "message 1800000200",       // 8
      "id 108",                   // 9
      "text 夏天",                // 10
      "group 0 0 g1",             // 11
      "group 0 0 g2",             // 12
      "held 1800000300 1 109",    // 13
      "snippet 秋天",             // 14
  };
}

// Each line gets `end`, the last one too, so a joined file is never cut short unless a case cuts
// it.
std::string Joined(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string out;
  for (const std::string& line : lines) out += line + end;
  return out;
}

// The lines are edited as UTF-8 and converted once at the end, so the cases can be written as
// plain literals.
std::string GbkFile(const std::vector<std::string>& lines) { return Utf8ToGbk(Joined(lines)); }

std::vector<std::string> With(int line, const std::string& text) {
  auto lines = Good();
  lines[line - 1] = text;
  return lines;
}
std::vector<std::string> Without(int line) {
  auto lines = Good();
  lines.erase(lines.begin() + line - 1);
  return lines;
}
std::vector<std::string> Repeated(int from, int to) {
  auto lines = Good();
  // The copy is needed because a vector must not be given iterators into itself as the range to
  // insert.
  const std::vector<std::string> copy(lines.begin() + from - 1, lines.begin() + to);
  lines.insert(lines.begin() + to, copy.begin(), copy.end());
  return lines;
}

constexpr const char* kIntact = "m 107 106: g1 g2; m 108: g1 g2; h 109 秋天; lost; bad";

TEST(OutboxTextTest, ReadsBackWhatItWrites) {
  Outbox outbox;
  // The values are chosen to strain the escaping: a CR, a backslash followed by the letter n (not
  // a line feed), two CRs in a row, and group ids with a leading space, with a trailing backslash,
  // and with no characters at all.
  outbox.messages.push_back({1800000000,
                             {"107", "106"},
                             "a\rb\\n\r\r" + Gbk(u"尾巴"),
                             {{"g1", 0, 0}, {" g 2\\", 3, 1800000100}, {"", 1, 1800000000}}});
  outbox.messages.push_back({1800000200, {"9"}, "x", {}});  // delivered: left out
  // The id contains a space, which survives only if the reader takes everything after the attempts
  // as the id.
  outbox.held.push_back({"12 3", 1800000300, 2, Gbk(u"秋天")});
  outbox.held.push_back({"124", 1800000400, 1, ""});
  const Text text = OutboxText(outbox);
  // The backslash is doubled in the file, so the letter n after it cannot come back as part of an
  // escaped line feed.
  EXPECT_NE(text.find("\r\ntext a\\rb\\\\n\\r\\r" + Gbk(u"尾巴") + "\r\n"), Text::npos) << text;
  // Two spaces follow the time: the first separates the fields, the second belongs to the group
  // id.
  EXPECT_NE(text.find("\r\ngroup 3 1800000100  g 2\\\\\r\n"), Text::npos) << text;

  const OutboxReading back = ReadOutboxText(text);
  EXPECT_FALSE(back.damaged()) << Summary(back);
  EXPECT_FALSE(back.utf8);
  ASSERT_EQ(back.outbox.messages.size(), 1u);
  const OutboxMessage& m = back.outbox.messages[0];
  EXPECT_EQ(m.composed, 1800000000);
  EXPECT_EQ(m.ids, (std::vector<Text>{"107", "106"}));
  EXPECT_EQ(m.text, outbox.messages[0].text);
  ASSERT_EQ(m.pending.size(), 3u);
  EXPECT_EQ(m.pending[1].group, " g 2\\");
  EXPECT_EQ(m.pending[1].attempts, 3);
  EXPECT_EQ(m.pending[1].firstAttempt, 1800000100);
  EXPECT_EQ(m.pending[2].group, "");
  ASSERT_EQ(back.outbox.held.size(), 2u);
  EXPECT_EQ(back.outbox.held[0].id, "12 3");
  EXPECT_EQ(back.outbox.held[0].firstHeld, 1800000300);
  EXPECT_EQ(back.outbox.held[0].attempts, 2);
  EXPECT_EQ(back.outbox.held[0].snippet, Gbk(u"秋天"));
  EXPECT_EQ(back.outbox.held[1].snippet, "");
  // Writing the reading again must give the same bytes, which also covers the fields not compared
  // above.
  EXPECT_EQ(OutboxText(back.outbox), text);

  // An empty outbox is its header alone, and reads back as no damage.
  EXPECT_FALSE(ReadOutboxText(OutboxText(Outbox())).damaged());
}

TEST(OutboxTextTest, DamageIsNamedAndNeverReadAsSomethingElse) {
  const std::string utf8 = Joined(Good());
  // `file` holds raw bytes, which may contain a NUL or end inside a character. The NUL case passes
  // its length, 5 + 3 + 1 + 3 = 12 bytes, because a plain literal would end at the NUL. Cutting 5
  // bytes off the last line leaves one of the snippet's four GBK bytes, so the held post stays
  // with an empty snippet.
  struct Case {
    const char* name;
    std::string file;
    const char* expected;
  };
  // A bad value in a known "message" line counts that line alone, though the whole message is
  // dropped: 253402300800, the first second of the year 10000, gives "bad 2". A misspelled keyword
  // opens no message, so the lines that depended on it count too: 8 to 12. Likewise, groups
  // without a text before them are damage, while one bad group line costs only that group. In the
  // LF case the added "\n" is followed by the usual CR LF, which makes an extra empty line, hence
  // 6 and 7.
  const Case cases[] = {
      {"intact", GbkFile(Good()), kIntact},
      // The second message's first line misspelled: its ids stay recorded, nothing of it is sent,
      // and the first message keeps its own text and groups.
      {"misspelled keyword", GbkFile(With(8, "mesage 1800000200")),
       "m 107 106: g1 g2; h 109 秋天; lost 108; bad 8 9 10 11 12"},
      {"group line cut", GbkFile(With(6, "group 0 0")),
       "m 107 106: g2; m 108: g1 g2; h 109 秋天; lost; bad 6"},
      {"text line cut", GbkFile(With(5, "tex")),
       "m 108: g1 g2; h 109 秋天; lost 107 106; bad 5 6 7"},
      {"text line missing", GbkFile(Without(5)), "m 108: g1 g2; h 109 秋天; lost 107 106; bad 5 6"},
      {"group with a bad number", GbkFile(With(7, "group 2 18000x0100 g2")),
       "m 107 106: g1; m 108: g1 g2; h 109 秋天; lost; bad 7"},
      {"negative attempts", GbkFile(With(7, "group -2 1800000100 g2")),
       "m 107 106: g1; m 108: g1 g2; h 109 秋天; lost; bad 7"},
      {"attempts without a time", GbkFile(With(7, "group 2 0 g2")),
       "m 107 106: g1; m 108: g1 g2; h 109 秋天; lost; bad 7"},
      {"time beyond the year 9999", GbkFile(With(2, "message 253402300800")),
       "m 108: g1 g2; h 109 秋天; lost 107 106; bad 2"},
      {"leading zero", GbkFile(With(2, "message 01800000000")),
       "m 108: g1 g2; h 109 秋天; lost 107 106; bad 2"},
      {"a NUL byte in a text", GbkFile(With(5, std::string("text 春\0天", 12))),
       "m 108: g1 g2; h 109 秋天; lost 107 106; bad 5"},
      {"unknown escape", GbkFile(With(10, "text 夏\\t天")),
       "m 107 106: g1 g2; h 109 秋天; lost 108; bad 10"},
      {"message listed twice", GbkFile(Repeated(8, 12)),
       "m 107 106: g1 g2; m 108: g1 g2; h 109 秋天; lost; bad 13"},
      {"group listed twice", GbkFile(Repeated(7, 7)),
       "m 107 106: g1 g2; m 108: g1 g2; h 109 秋天; lost; bad 8"},
      {"id listed twice in a message", GbkFile(Repeated(3, 3)),
       "m 107 106: g1 g2; m 108: g1 g2; h 109 秋天; lost; bad 4"},
      {"an id of another message", GbkFile(With(9, "id 106")),
       "m 107 106: g1 g2; h 109 秋天; lost; bad 8"},
      {"held post also in a message", GbkFile(With(13, "held 1800000300 1 108")),
       "m 107 106: g1 g2; m 108: g1 g2; lost; bad 13"},
      {"held post with a bad number", GbkFile(With(13, "held 1800000300 x 109")),
       "m 107 106: g1 g2; m 108: g1 g2; lost 109; bad 13 14"},
      {"group before its text", GbkFile([] {
         auto l = Good();
         std::swap(l[9], l[10]);
         return l;
       }()),
       "m 107 106: g1 g2; h 109 秋天; lost 108; bad 10"},
      {"a comment line", GbkFile(With(12, "# 备注")),
       "m 107 106: g1 g2; m 108: g1; h 109 秋天; lost; bad 12"},
      {"header missing", GbkFile(Without(1)),
       "m 107 106: g1 g2; m 108: g1 g2; h 109 秋天; lost; bad 1"},
      {"empty file", "", "lost; bad 1"},
      // Cut short at the end: a group cut inside its id is not a group to send to.
      {"cut in the last line", GbkFile(Good()).substr(0, GbkFile(Good()).size() - 5),
       "m 107 106: g1 g2; m 108: g1 g2; h 109 ; lost; bad 14"},
      {"cut inside a group id",
       Utf8ToGbk(Joined(Good()).substr(0, Joined(Good()).find("g2\r\nheld") + 1)),
       "m 107 106: g1 g2; m 108: g1; lost; bad 12"},
      {"one line with LF alone", GbkFile(With(6, "group 0 0 g1\n")),
       "m 107 106: g2; m 108: g1 g2; h 109 秋天; lost; bad 6 7"},
      // An editor's re-saves read as what they are.
      {"UTF-8 without BOM", utf8, kIntact},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8, kIntact},
      {"LF line ends", Utf8ToGbk(Joined(Good(), "\n")), kIntact},
      {"UTF-8 and LF", Joined(Good(), "\n"), kIntact},
      {"UTF-8 with a character GBK lacks", Joined(With(10, "text 夏\xF0\x9F\x98\x80")),
       "m 107 106: g1 g2; h 109 秋天; lost 108; bad 10"},
      {"UTF-8 header, GBK line",
       Joined(Good()) + Utf8ToGbk("held 1800000400 1 110\r\nsnippet 冬天\r\n"),
       "m 107 106: g1 g2; m 108: g1 g2; h 109 秋天; h 110 ; lost; bad 16"},
  };
  for (const Case& c : cases) {
    // All cases share one EXPECT_EQ, so only this trace tells which of them failed.
    SCOPED_TRACE(c.name);
    const OutboxReading r = ReadOutboxText(c.file);
    EXPECT_EQ(Summary(r), c.expected);
  }
}

// Summary does not show the encoding, so a re-save read by the wrong route could go unnoticed in
// the table above; the flag is checked here.
TEST(OutboxTextTest, ReSavesAreRecognisedAsUtf8) {
  EXPECT_FALSE(ReadOutboxText(GbkFile(Good())).utf8);
  EXPECT_TRUE(ReadOutboxText(Joined(Good())).utf8);
  EXPECT_TRUE(ReadOutboxText("\xEF\xBB\xBF" + Joined(Good())).utf8);
  // Without a header, UTF-8 text beyond ASCII still reads as UTF-8 (damaged line 1 aside).
  const OutboxReading headless = ReadOutboxText(Joined(Without(1)));
  EXPECT_TRUE(headless.utf8);
  ASSERT_EQ(headless.outbox.messages.size(), 2u);
  // Texts are held in GBK whatever the encoding of the file, so the one read from UTF-8 equals the
  // GBK literal.
  EXPECT_EQ(headless.outbox.messages[1].text, Gbk(u"夏天"));
}

}  // namespace
}  // namespace xlpush
