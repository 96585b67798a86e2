// GBK <-> UTF-16 against ICU's windows-936 converter on the same bytes.
#include <unicode/ucnv.h>

#include <memory>

#include "bench/bench_inputs.h"
#include "bench/bench_registry.h"
#include "platform/charset.h"

namespace xlpush::bench {
namespace {

struct CloseConverter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

Converter Open936() {
  UErrorCode err = U_ZERO_ERROR;
  Converter c(ucnv_open("windows-936", &err));
  return U_FAILURE(err) ? nullptr : std::move(c);
}

void Cases(const JsonInput& in) {
  AddCase("GBK -> UTF-16", in.name, kOurs, Metric::kThroughput, in.gbk.size(),
          [&in](benchmark::State& state) {
            for (auto _ : state) {
              std::u16string units = charset::GbkToUtf16(in.gbk);
              benchmark::DoNotOptimize(units.data());
            }
          });
  AddCase("GBK -> UTF-16", in.name, "ICU ucnv windows-936", Metric::kThroughput, in.gbk.size(),
          [&in](benchmark::State& state) {
            Converter conv = Open936();
            if (!conv) {
              state.SkipWithError("no windows-936 converter");
              return;
            }
            for (auto _ : state) {
              std::u16string units(in.gbk.size(), u'\0');
              UErrorCode err = U_ZERO_ERROR;
              const int32_t n =
                  ucnv_toUChars(conv.get(), units.data(), static_cast<int32_t>(units.size()),
                                in.gbk.data(), static_cast<int32_t>(in.gbk.size()), &err);
              units.resize(static_cast<size_t>(n));
              benchmark::DoNotOptimize(units.data());
            }
          });
  const std::u16string utf16 = charset::GbkToUtf16(in.gbk);
  AddCase("UTF-16 -> GBK", in.name, kOurs, Metric::kThroughput, in.gbk.size(),
          [utf16](benchmark::State& state) {
            for (auto _ : state) {
              std::string gbk = charset::Utf16ToGbk(utf16);
              benchmark::DoNotOptimize(gbk.data());
            }
          });
  AddCase("UTF-16 -> GBK", in.name, "ICU ucnv windows-936", Metric::kThroughput, in.gbk.size(),
          [utf16](benchmark::State& state) {
            Converter conv = Open936();
            if (!conv) {
              state.SkipWithError("no windows-936 converter");
              return;
            }
            for (auto _ : state) {
              std::string gbk(utf16.size() * 2, '\0');
              UErrorCode err = U_ZERO_ERROR;
              const int32_t n =
                  ucnv_fromUChars(conv.get(), gbk.data(), static_cast<int32_t>(gbk.size()),
                                  utf16.data(), static_cast<int32_t>(utf16.size()), &err);
              gbk.resize(static_cast<size_t>(n));
              benchmark::DoNotOptimize(gbk.data());
            }
          });
}

}  // namespace

void AddCharsetCases() {
  for (const JsonInput& in : JsonInputs()) Cases(in);
}

}  // namespace xlpush::bench
