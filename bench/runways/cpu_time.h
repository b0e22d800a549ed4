// The runway benchmarks' clock: processor time, as the median of several runs.
#pragma once

#include <algorithm>
#include <ctime>
#include <vector>

// The processor time this thread spends, in milliseconds: on a busy machine the time other
// programs run in between would count in a wall clock's reading, more on longer work.
inline double ThreadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The median processor time of `runs` runs of `work`, in milliseconds.
template <typename Work>
double MedianMs(int runs, Work work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = ThreadMs();
        work();
        times.push_back(ThreadMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
