// Timing for the report: medians over repeated trials, and two candidates
// measured in alternating trials so that whatever the machine does meanwhile
// falls on both alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace report {

using Clock = std::chrono::steady_clock;

inline double elapsedNs(Clock::time_point since) {
    return std::chrono::duration<double, std::nano>(Clock::now() - since).count();
}

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Nanoseconds per call of `f`, as the median of `trials` trials of `calls` calls.
template <class F> double nsPerCall(F&& f, int calls, int trials) {
    std::vector<double> perCall;
    for (int t = 0; t < trials; ++t) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            f();
        perCall.push_back(elapsedNs(start) / calls);
    }
    return median(perCall);
}

// Both candidates' nanoseconds per call, trials alternating between them.
template <class A, class B> std::pair<double, double> sideBySide(A&& a, B&& b, int calls, int trials) {
    std::vector<double> first, second;
    for (int t = 0; t < trials; ++t) {
        first.push_back(nsPerCall(a, calls, 1));
        second.push_back(nsPerCall(b, calls, 1));
    }
    return {median(first), median(second)};
}

// Milliseconds of one run of `f`, as the median of `runs` runs.
template <class F> double medianMs(F&& f, int runs) {
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        f();
        ms.push_back(elapsedNs(start) / 1e6);
    }
    return median(ms);
}

} // namespace report
