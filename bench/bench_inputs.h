// Inputs of the benchmarks: the standard corpora beside the source tree (when present) and the
// inputs the benchmarks generate themselves. Every JSON input comes in two forms holding the same
// characters: GBK for our interfaces and UTF-8 for the peers.
#pragma once

#include <string>
#include <vector>

namespace xlpush::bench {

struct JsonInput {
  std::string name;
  std::string gbk;   // what our GBK interfaces take
  std::string utf8;  // the same characters as UTF-8 (characters GBK lacks are "?" in both)
};

// The corpora of the bench-data folder (twitter, citm_catalog, canada, forum_zh; a missing one
// ends the program with a message saying where they are expected), then the generated friend-list
// reply ("friends") and forum list answer
// ("forum_list").
const std::vector<JsonInput>& JsonInputs();

// The folder the corpora are read from: XLPUSH_SHARED_DIR/bench-data when that variable is set,
// else the shared folder beside the source tree.
std::string BenchDataDir();

// A host friend-list reply envelope of `contacts` contacts, as UTF-8.
std::string FriendListReply(int contacts);

// What the forum's newest-posts call decodes to: {"info":[...]} of `posts` posts, non-ASCII
// written as \uXXXX escapes, slashes as "\/" (the forum's encoder).
std::string ForumListAnswer(int posts);

// A ledger text of `ids` ids (7-digit numbers from 1000000 up) separated by CR LF.
std::string LedgerText(int ids);

}  // namespace xlpush::bench
