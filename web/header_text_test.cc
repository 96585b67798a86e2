#include "web/header_text.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace xlpush {
namespace {

const Text kFullWidthSpace = "\xa1\xa1";

TEST(NormalizeHeaderNames, CapitalisesNamesAndDropsLinesWithoutColon) {
  EXPECT_EQ(NormalizeHeaderNames("accept:*/*\r\njunk\r\nuser-agent: x"),
            "Accept:*/*\r\nUser-Agent: x");
  EXPECT_EQ(NormalizeHeaderNames("x-REQUESTED-with: y-z\r\n\r\ncontent-type: text/plain\r\n"),
            "X-REQUESTED-With: y-z\r\nContent-Type: text/plain");
  EXPECT_EQ(NormalizeHeaderNames("referer: http://a-b.c/"), "Referer: http://a-b.c/");
  EXPECT_EQ(NormalizeHeaderNames(""), "");
  EXPECT_EQ(NormalizeHeaderNames("no colon\r\nat all"), "");
}

TEST(HeaderLine, NameAndValueAreTrimmed) {
  EXPECT_EQ(HeaderLineName(" Host : a:b "), "Host");
  EXPECT_EQ(HeaderLineValue(" Host : a:b "), "a:b");
  EXPECT_EQ(HeaderLineName(kFullWidthSpace + "X:" + kFullWidthSpace + "1 " + kFullWidthSpace), "X");
  EXPECT_EQ(HeaderLineValue(kFullWidthSpace + "X:" + kFullWidthSpace + "1 " + kFullWidthSpace),
            "1");
  EXPECT_EQ(HeaderLineValue("X:\t1\t"), "\t1\t");  // tabs are no blanks
  EXPECT_EQ(HeaderLineName("no colon"), "");
  EXPECT_EQ(HeaderLineValue("no colon"), "");
}

TEST(TrimBlanks, FullWidthSpaceOnlyAtCharacterBoundary) {
  // "\xb0\xa1" is a character followed by a lone "\xa1": the trailing pair "\xa1\xa1"
  // straddles a character and must not be taken for a full-width space.
  EXPECT_EQ(TrimBlanks("\xb0\xa1\xa1"), "\xb0\xa1\xa1");
  EXPECT_EQ(TrimBlanks("\xb0\xa1\xa1\xa1"), "\xb0\xa1");
  EXPECT_EQ(TrimBlanks("  a b " + kFullWidthSpace + " "), "a b");
  EXPECT_EQ(TrimBlanks(kFullWidthSpace), "");
}

TEST(TextBeforeAfter, ForwardAndBackwardStarts) {
  struct Case {
    Text text, delim;
    int start;
    Text before, after;
  } cases[] = {
      // text "a:b:c" (length 5), delimiter ":" at bytes 2 and 4
      {"a:b:c", ":", 1, "a", "c"},      // after: start 1 = backwards from the end
      {"a:b:c", ":", 3, "a:b", "b:c"},  // before: forwards from 3; after: backwards from 3
      {"a:b:c", ":", 5, "", ""},        // after: backwards from 1
      {"a:b:c", ":", 0, "a", "c"},
      {"a:b:c", ":", -1, "a:b", "b:c"},  // before: backwards from the end; after: forwards
      {"a:b:c", ":", -3, "a", "c"},      // before: backwards from 3; after: forwards from 3
      {"a:b:c", ":", -4, "a", "c"},      // after: forwards from 4
      {"a:b:c", ":", -5, "", ""},
      {"abc", ":", 1, "", ""},
      {"Host: a: b", ": ", 1, "Host", "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextBefore(c.text, c.delim, c.start), c.before) << c.text << " " << c.start;
    EXPECT_EQ(TextAfter(c.text, c.delim, c.start), c.after) << c.text << " " << c.start;
  }
  EXPECT_EQ(TextBefore("aXbxc", "x", 1, true), "a");
  EXPECT_EQ(TextAfter("aXbxc", "X", 0, true), "c");
}

// A start that falls on the second byte of a double-byte character does not make that byte the
// first of a character: the characters are counted from the start of the text.
TEST(TextBeforeAfter, AStartInsideADoubleByteCharacterKeepsCharacterBoundaries) {
  struct Case {
    bool after;  // TextAfter (a negative start searches forwards), else TextBefore
    Text text;
    int start;
    Text expected;
  } cases[] = {
      // byte 2 is the trail byte of the full-width space; the ";" at byte 3 is found from it
      {true, "\xa1\xa1;=Ab;", -2, "=Ab;"},
      {false, "\xa1\xa1;=Ab;", 2, "\xa1\xa1"},
      // the trail byte 0x3B (";") of a character is no delimiter, even where the search starts
      {true, "\x81;x;y", -2, "y"},
      {false, "\x81;x;y", 2, "\x81;x"},
      {true, "\xb0\xa1\xb0\xa1;z", -4, "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(c.after ? TextAfter(c.text, ";", c.start) : TextBefore(c.text, ";", c.start),
              c.expected);
  }
}

TEST(HeaderValueOf, FirstLineStartingWithName) {
  const Text block = "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3";
  EXPECT_EQ(HeaderValueOf(block, "Connection"), "keep-alive");
  EXPECT_EQ(HeaderValueOf(block, "Content-Length"), "3");
  EXPECT_EQ(HeaderValueOf(block, "connection"), "");  // exact case
  EXPECT_EQ(HeaderValueOf(block, "Server"), "");
  // The last "name: " in the first line that starts with the name.
  EXPECT_EQ(HeaderValueOf("Location: /a?Location: b\r\nLocation: c", "Location"), "b");
}

TEST(CollectSetCookies, ItemsWithoutAttributes) {
  EXPECT_EQ(CollectSetCookies("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nContent-Type: x\r\n"
                              "Set-Cookie: b=2\r\nset-cookie: c=3\r\n\r\n"),
            "a=1; b=2");
  EXPECT_EQ(CollectSetCookies("Set-Cookie: sid=42; Path=/; HttpOnly"), "sid=42");
  EXPECT_EQ(CollectSetCookies("Content-Type: x"), "");
  EXPECT_EQ(CollectSetCookies(""), "");
}

TEST(MergeCookies, Cases) {
  struct Case {
    Text sent, returned, want;
  } cases[] = {
      {"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1"},
      {"a=1; b=2", "b=deleted", "a=1"},
      {"", "x=1", "x=1"},
      {"a=1;", "", "a=1"},
      {"a=1; a=2", "", "a=1"},
      {" a=1; ", "b=2;", "b=2; a=1"},
      {"a=1", "a=1; a=1", "a=1"},  // duplicates removed
      {"a=1", "a=deleted", ""},
      {"", "", ""},
      {"k = v; k=w", "", "k = v"},  // names are trimmed before comparing
  };
  for (const auto& c : cases) {
    Text sent = c.sent;
    EXPECT_EQ(MergeCookies(&sent, c.returned), c.want) << c.sent << " + " << c.returned;
    EXPECT_EQ(sent, c.want);
  }
  EXPECT_EQ(MergeCookies(nullptr, "x=1"), "x=1");
}

TEST(CookieItemName, AndRemoveDuplicates) {
  EXPECT_EQ(CookieItemName(" sid =42=x"), "sid");
  EXPECT_EQ(CookieItemName(" flag "), "flag");
  EXPECT_EQ(RemoveDuplicates("a; b; a; ; ; c", "; "), "a; b; ; c");
  EXPECT_EQ(RemoveDuplicates("", "; "), "");
}

}  // namespace
}  // namespace xlpush
