// The plug-in's own log: what each push cycle did and every failure or retry, for an operator who
// wants to know why no posts arrive. One file per day, named YYYY-MM-DD.log; the files of the
// last seven days are kept, older ones are removed when a new day's file is started. A day's file
// holds at most a set number of bytes (1 MiB): the line that would pass it is replaced by one note
// that the day's log is full, and nothing more is written that day.
//
// Files are UTF-8 with a byte order mark and CR LF line ends: every Notepad opens them correctly,
// whatever the system's code page (the forum's texts are not limited to what GBK can show on a
// system set to another language, and GBK files open as mojibake there).
//
// Nothing secret goes in: callers never pass the AppSecret, and texts registered as secrets are
// masked in every line as a last line of defence (push/secret_mask.h: any run of six of their
// characters, in any case or encoding). Write failures are swallowed: the log never stops a cycle.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/file_system.h"

namespace xlpush {

// A moment in local time, as the log shows it.
struct LocalTime {
  int year = 1970, month = 1, day = 1;  // month and day 1-based
  int hour = 0, minute = 0, second = 0;
};

// The system's local time now.
LocalTime LocalTimeNow();

// "YYYY-MM-DD HH:MM:SS" / "HH:MM" of a moment.
Text DateTimeText(const LocalTime& t);
Text ClockText(const LocalTime& t);

// Days since 1970-01-01 of the moment's date (proleptic Gregorian calendar).
int64_t DayNumber(const LocalTime& t);

// What a log may show of a message: its first 20 characters (GBK characters, not bytes), with "…"
// when there are more; line breaks become blanks.
Text MessageHint(std::string_view message);

class CycleLog {
 public:
  struct Options {
    Text directory;  // where the day files go; must exist
    std::function<LocalTime()> clock = LocalTimeNow;
    int64_t maxBytesPerDay = 1 << 20;  // the BOM and the closing note included
    int keepDays = 7;                  // today and the six days before it
  };

  // A log of day files in `files`, which must outlive it.
  CycleLog(FileSystem& files, Options options);

  // A disabled log writes nothing (setting 日志 = 0). Enabled by default.
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }

  // Texts that must never appear in a line, in any form (push/secret_mask.h): the AppSecret and
  // the access token. Empty texts are ignored. Replaces the previous set.
  void SetSecrets(Text appSecret, Text token);

  // Writes one line: the time, two blanks and `text` (GBK; line breaks in it become blanks).
  void Line(std::string_view text);

  // The directory and today's file (for tests and the demo).
  const Text& Directory() const { return options_.directory; }
  Text FileFor(const LocalTime& t) const;

 private:
  void StartDay(const LocalTime& now);
  Text Masked(std::string_view text) const;

  FileSystem* files_;
  Options options_;
  bool enabled_ = true;
  Text appSecret_, token_;
  int64_t day_ = -1;   // the day of the file being written
  int64_t size_ = 0;   // its size as far as we know
  bool full_ = false;  // the day's cap was reached and the note written
};

// The plug-in's data directory below the run directory, data/plugin/溪岚汇社群推送: used when it
// exists, created when data/plugin exists; otherwise the run directory itself (beside id.txt).
Text LogDirectoryFor(FileSystem& files, const Text& runDirectory);

}  // namespace xlpush
