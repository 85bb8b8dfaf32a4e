#pragma once
// The p-th quantile (0..1) of `values`, the sample at rank p (n - 1) rounded: over 100 values
// 0.99 is the second largest, not the largest, so one stall does not make the whole figure.

#include <algorithm>
#include <vector>

inline double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}
