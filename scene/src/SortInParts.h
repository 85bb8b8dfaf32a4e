#pragma once
// A sort of a large vector on the part threads: runs sorted side by side, then merged pair
// by pair, each merge cut into pieces that are merged side by side too, so that no step is
// left to one thread. Elements that compare equal may end in any order among themselves.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "platform/ParallelFor.h"

namespace kelo::scene_detail {

// Below this many elements a run is sorted, or a piece merged, by one thread: the parts'
// hand-over would cost more than they share.
inline constexpr size_t kSortPieceFrom = 1 << 15;

// Where the first `outputs` elements of the merge of a and b split between them: the count
// taken from a (the rest from b), as std::merge takes them (a first among equals).
template <class T, class Less>
size_t MergeSplit(const T* a, size_t na, const T* b, size_t nb, size_t outputs, Less less) {
    size_t lo = outputs > nb ? outputs - nb : 0;
    size_t hi = std::min(outputs, na);
    while (lo < hi) {
        const size_t i = lo + (hi - lo) / 2;
        const size_t j = outputs - i - 1;
        // a[i] comes before b[j] in the merge unless b[j] is less: then fewer of a are taken.
        if (less(b[j], a[i])) {
            hi = i;
        } else {
            lo = i + 1;
        }
    }
    return lo;
}

template <class T, class Less>
void SortInParts(std::vector<T>& values, Less less) {
    const size_t n = values.size();
    if (n < 2 * kSortPieceFrom) {
        std::sort(values.begin(), values.end(), less);
        return;
    }
    // A fixed number of runs whatever the cores, so that the result never depends on them.
    const size_t runs = std::min<size_t>(64, n / kSortPieceFrom);
    std::vector<size_t> bounds(runs + 1);
    for (size_t r = 0; r <= runs; ++r) {
        bounds[r] = n * r / runs;
    }
    platform::ParallelFor(static_cast<unsigned>(runs), [&](unsigned r) {
        std::sort(values.begin() + static_cast<std::ptrdiff_t>(bounds[r]),
                  values.begin() + static_cast<std::ptrdiff_t>(bounds[r + 1]), less);
    });
    std::vector<T> other(n);
    T* from = values.data();
    T* to = other.data();
    while (bounds.size() > 2) {
        // Each pair of runs [bounds[2p], bounds[2p + 1]) and [bounds[2p + 1], bounds[2p + 2])
        // merges into the same place of `to`, in pieces of about kSortPieceFrom outputs.
        struct Piece {
            size_t aBegin, aEnd, bBegin, bEnd, out;
        };
        std::vector<Piece> pieces;
        std::vector<size_t> merged;
        for (size_t p = 0; p + 1 < bounds.size(); p += 2) {
            merged.push_back(bounds[p]);
            if (p + 2 >= bounds.size()) {
                // An odd run out: copied over as one piece with nothing to merge it with.
                pieces.push_back(
                    {bounds[p], bounds[p + 1], bounds[p + 1], bounds[p + 1], bounds[p]});
                continue;
            }
            const T* a = from + bounds[p];
            const T* b = from + bounds[p + 1];
            const size_t na = bounds[p + 1] - bounds[p];
            const size_t nb = bounds[p + 2] - bounds[p + 1];
            const size_t count = (na + nb + kSortPieceFrom - 1) / kSortPieceFrom;
            size_t lastI = 0;
            size_t lastOut = 0;
            for (size_t k = 1; k <= count; ++k) {
                const size_t out = k == count ? na + nb : (na + nb) * k / count;
                const size_t i = k == count ? na : MergeSplit(a, na, b, nb, out, less);
                pieces.push_back({bounds[p] + lastI, bounds[p] + i,
                                  bounds[p + 1] + (lastOut - lastI), bounds[p + 1] + (out - i),
                                  bounds[p] + lastOut});
                lastI = i;
                lastOut = out;
            }
        }
        merged.push_back(n);
        platform::ParallelFor(static_cast<unsigned>(pieces.size()), [&](unsigned k) {
            const Piece& piece = pieces[k];
            std::merge(from + piece.aBegin, from + piece.aEnd, from + piece.bBegin,
                       from + piece.bEnd, to + piece.out, less);
        });
        std::swap(from, to);
        bounds = std::move(merged);
    }
    if (from != values.data()) {
        values.swap(other);
    }
}

}  // namespace kelo::scene_detail
