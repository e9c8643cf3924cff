#pragma once

#include <cstdio>

namespace velora::bench {

// One row of the benchmark table that scripts/bench gathers from every program: the
// figure, its unit, its budget (0: none) and, where the same run measured one, the
// baseline it is held against (what the bare library or tool takes for the same work).
inline void tableRow(const char *figure, double value, const char *unit, double budget, const char *baseline = "", double baselineValue = 0)
{
    std::printf("TABLE\t%s\t%.3f\t%s\t%.3f\t%s\t%.3f\n", figure, value, unit, budget, baseline, baselineValue);
    std::fflush(stdout);
}

} // namespace velora::bench
