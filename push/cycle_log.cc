#include "push/cycle_log.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/files.h"
#include "platform/gbk.h"
#include "push/secret_mask.h"

namespace xlpush {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Room kept at the end of a day's file for the note that it is full; the note is shorter.
constexpr int64_t kNoteRoom = 256;
constexpr std::u16string_view kFullNote = u"今天的日志已满，今天不再记录，明天继续";
constexpr std::u16string_view kEllipsis = u"…";

// A GBK lead byte starts a two-byte character.
bool IsLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// Cuts at the first NUL and turns each CR and LF into its own blank, so CR LF leaves two.
Text OneLine(std::string_view text) {
  Text out(text.substr(0, text.find('\0')));
  for (char& ch : out) {
    if (ch == '\r' || ch == '\n') ch = ' ';
  }
  return out;
}

// "YYYY-MM-DD.log" → its date; false for any other name.
bool ParseDayFile(std::string_view name, LocalTime* t) {
  int y = 0, m = 0, d = 0;
  char tail[8] = {};
  // Ten characters of date and four of ".log"; the length check also rejects names with anything
  // after the extension.
  if (name.size() != 14) return false;
  const std::string copy(name);
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2d.%3s", &y, &m, &d, tail) != 4) return false;
  // The day is checked against 31 for every month. What fails here, such as "2026-13-01.log", is
  // not taken for a day file and so is not removed.
  if (std::string_view(tail) != "log" || m < 1 || m > 12 || d < 1 || d > 31) return false;
  *t = LocalTime{y, m, d};
  return true;
}

}  // namespace

LocalTime LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  const std::tm* tm = std::localtime(&now);  // the window thread is the only caller
  if (tm == nullptr) return {};
  return {tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec};
}

Text DateTimeText(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

Text ClockText(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
  return buf;
}

int64_t DayNumber(const LocalTime& t) {
  // Days from the civil date (H. Hinnant's algorithm, valid for every Gregorian date).
  const int64_t y = t.year - (t.month <= 2 ? 1 : 0);
  // Rounds down for negative years too: y = -1 gives -400 / 400 = -1, where plain division would
  // give 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Counts months from March (0) to February (11), which puts the leap day at the end of the year.
  const int64_t mp = (t.month + 9) % 12;
  // (153 * mp + 2) / 5 is the number of days before the month: April has mp = 1 and gives 155 / 5
  // = 31.
  const int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days. 1970-01-01 gives era 4 and doe 135080, so 584388 + 135080 - 719468
  // = 0.
  return era * 146097 + doe - 719468;
}

Text MessageHint(std::string_view message) {
  const Text line = OneLine(message);
  size_t at = 0;
  for (int chars = 0; chars < 20 && at < line.size(); ++chars) {
    // Steps over whole characters so that the cut cannot split one. A lead byte at the very end
    // counts as one byte, which keeps `at` within the line.
    at += IsLead(static_cast<unsigned char>(line[at])) && at + 1 < line.size() ? 2 : 1;
  }
  return at < line.size() ? line.substr(0, at) + Gbk(kEllipsis) : line;
}

CycleLog::CycleLog(FileSystem& files, Options options)
    : files_(&files), options_(std::move(options)) {}

void CycleLog::SetSecrets(Text appSecret, Text token) {
  appSecret_ = std::move(appSecret);
  token_ = std::move(token);
}

Text CycleLog::FileFor(const LocalTime& t) const {
  char name[32];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d.log", t.year, t.month, t.day);
  return files::JoinPath(options_.directory, name);
}

Text CycleLog::Masked(std::string_view text) const {
  return RedactSecrets(text, {appSecret_, token_});
}

void CycleLog::StartDay(const LocalTime& now) {
  day_ = DayNumber(now);
  const int64_t size = files_->FileSize(FileFor(now));
  size_ = size < 0 ? 0 : size;
  // A file already filled to its cap (before a restart, say) said so already.
  full_ = size_ > options_.maxBytesPerDay - kNoteRoom;
  std::vector<Text> names;
  files_->ListDirectory(options_.directory, &names);  // nothing to clear up when unreadable
  for (const Text& name : names) {
    LocalTime date;
    if (ParseDayFile(name, &date) && DayNumber(date) <= day_ - options_.keepDays) {
      files_->RemoveFile(files::JoinPath(options_.directory, name));
    }
  }
}

void CycleLog::Line(std::string_view text) {
  if (!enabled_) return;
  const LocalTime now = options_.clock();
  if (DayNumber(now) != day_) StartDay(now);
  if (full_) return;
  Bytes bytes = size_ == 0 ? Text(kBom) : Text();
  Text line = DateTimeText(now).substr(11) + "  " + Masked(OneLine(text));
  bytes += GbkToUtf8(line) + "\r\n";
  if (size_ + static_cast<int64_t>(bytes.size()) > options_.maxBytesPerDay - kNoteRoom) {
    full_ = true;
    bytes = (size_ == 0 ? Text(kBom) : Text()) +
            GbkToUtf8(DateTimeText(now).substr(11) + "  " + Gbk(kFullNote)) + "\r\n";
  }
  if (files_->AppendFile(FileFor(now), bytes)) {
    size_ += static_cast<int64_t>(bytes.size());
  } else {
    // A failed append (a full disk) may have left part of the bytes: measure again, so that the
    // cap holds and the byte order mark is not written a second time.
    size_ = std::max<int64_t>(0, files_->FileSize(FileFor(now)));
  }
}

Text LogDirectoryFor(FileSystem& files, const Text& runDirectory) {
  const Text plugins = files::JoinPath(files::JoinPath(runDirectory, "data"), "plugin");
  const Text own = files::JoinPath(plugins, Gbk(u"溪岚汇社群推送"));
  if (files.Exists(own)) return own;
  if (files.Exists(plugins) && files.CreateDirectories(own)) return own;
  return runDirectory;
}

}  // namespace xlpush
