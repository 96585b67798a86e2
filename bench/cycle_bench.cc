// The push cycle against the stand-in services (not measured yet).
#include "bench/bench_registry.h"

namespace xlpush::bench {

void AddCycleCases() {}

}  // namespace xlpush::bench
