// The regular-expression engine on the one pattern the plug-in runs, the charset sniffing of every
// text answer ("<meta.+?charset=[^\w]?([-\w]+)", case ignored, over the answer's first 1024
// units), against PCRE2 (16-bit units, the interpreter, no JIT), which the Linux build used before
// it had an engine of its own. Each call compiles the pattern and collects every match, as the
// plug-in does. PCRE2 gets the pattern with "." spelt as ECMAScript's "." (no line terminator).
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <string>

#include "bench/bench_registry.h"
#include "platform/regex_engine.h"

namespace xlpush::bench {
namespace {

constexpr std::u16string_view kPattern = u"<meta.+?charset=[^\\w]?([-\\w]+)";
constexpr std::u16string_view kPcrePattern =
    u"<meta[^\\n\\r\\x{2028}\\x{2029}]+?charset=[^\\w]?([-\\w]+)";

// A page head that declares its charset in its third <meta>, and a JSON answer with no <meta> at
// all (what most of the cycle's answers are), both cut at 1024 units.
std::u16string PageHead() {
  std::u16string head =
      u"<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n"
      u"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n"
      u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\n<title>";
  while (head.size() < 1024) head += u"\u8bba\u575b forum <b>text</b> ";
  head.resize(1024);
  return head;
}
std::u16string JsonAnswer() {
  std::u16string json = u"{\"status\":0,\"data\":[";
  while (json.size() < 1024) json += u"{\"tid\":123456,\"subject\":\"\u6807\u9898\",\"a\":\"x\"},";
  json.resize(1024);
  return json;
}

// Every match, as the plug-in's search collects them; the number found.
size_t PcreSearch(std::u16string_view subject) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPcrePattern.data()),
                                   kPcrePattern.size(), PCRE2_CASELESS, &error, &offset, nullptr);
  if (code == nullptr) return SIZE_MAX;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  size_t found = 0;
  PCRE2_SIZE at = 0;
  const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
  while (at <= subject.size() &&
         pcre2_match(code, units, subject.size(), at, 0, data, nullptr) >= 0) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    ++found;
    at = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
  }
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  return found;
}

void Cases(const std::string& input, std::u16string subject) {
  static const std::string kFigure = "Regex search, charset pattern";
  AddCase(kFigure, input, kOurs, Metric::kLatency, 0, [subject](benchmark::State& state) {
    regex::SearchResult result;
    if (!regex::Search(kPattern, subject, {}, &result)) state.SkipWithError("refused");
    for (auto _ : state) {
      regex::Search(kPattern, subject, {}, &result);
      benchmark::DoNotOptimize(result.matches.data());
    }
  });
  AddCase(kFigure, input, "PCRE2 16-bit, no JIT", Metric::kLatency, 0,
          [subject](benchmark::State& state) {
            if (PcreSearch(subject) == SIZE_MAX) state.SkipWithError("PCRE2 refused the pattern");
            for (auto _ : state) benchmark::DoNotOptimize(PcreSearch(subject));
          });
}

}  // namespace

void AddRegexCases() {
  Cases("page head", PageHead());
  Cases("JSON answer", JsonAnswer());
}

}  // namespace xlpush::bench
