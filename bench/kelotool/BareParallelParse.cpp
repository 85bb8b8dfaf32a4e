// The floor of reading an SKN file on every core, as a process of its own: the file mapped,
// cut at white space into one part a thread, every token of each part converted with
// std::from_chars, nothing built. Its time holds what any such process pays besides the
// parse (starting, mapping, ending), so `kelotool info` is measured against it whole.
//
//   kelo_bare_parse FILE [THREADS]   threads 0 or left out: as many as the SKN reader takes

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The sum of every number in [p, end): a word that is not one is stepped over.
double SumNumbers(const char* p, const char* end) {
    double sum = 0;
    while (true) {
        while (p != end && IsSpace(*p)) {
            ++p;
        }
        if (p == end) {
            return sum;
        }
        float v = 0;
        const auto [last, ec] = std::from_chars(p, end, v);
        if (ec == std::errc()) {
            sum += v;
            p = last;
        } else {
            while (p != end && !IsSpace(*p)) {
                ++p;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelo_bare_parse FILE [THREADS]\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) {
        std::fprintf(stderr, "kelo_bare_parse: cannot read %s\n", argv[1]);
        return 1;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) {
        return 1;
    }
    const char* const begin = static_cast<const char*>(mapped);
    const char* const end = begin + size;
    // The reader's own rule: one thread a core, and none for less than a quarter megabyte.
    size_t threads = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
    if (threads == 0) {
        threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()),
                                   size / (size_t{256} << 10) + 1);
    }
    std::vector<const char*> cuts(threads + 1, end);
    cuts[0] = begin;
    for (size_t k = 1; k < threads; ++k) {
        const char* at = begin + size / threads * k;
        while (at != end && !IsSpace(*at)) {
            ++at;
        }
        cuts[k] = at;
    }
    std::vector<double> sums(threads, 0.0);
    std::vector<std::thread> workers;
    for (size_t k = 1; k < threads; ++k) {
        workers.emplace_back([&, k] { sums[k] = SumNumbers(cuts[k], cuts[k + 1]); });
    }
    sums[0] = SumNumbers(cuts[0], cuts[1]);
    for (std::thread& worker : workers) {
        worker.join();
    }
    double total = 0;
    for (const double s : sums) {
        total += s;
    }
    std::printf("%zu threads, sum %.6g\n", threads, total);
    return 0;
}
