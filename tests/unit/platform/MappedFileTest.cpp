// Mapped files on real files: the guard against a file cut short while several are mapped
// on several threads, and the refusal of everything that is not a regular file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "SpecialFiles.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "platform/MappedFile.h"

using namespace kelo::platform;
namespace fs = std::filesystem;

namespace {

// The byte at `offset` of every test file: no run of zeros, so a page of zeros put in the
// wrong place is seen.
char PatternAt(size_t offset) {
    return static_cast<char>('a' + offset % 23);
}

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = PatternAt(i);
    }
    return bytes;
}

struct Mapped {
    std::string path;
    MappedFile file;
    uint64_t opened = 0;  // the order of the opens over all threads
};

std::atomic<uint64_t> g_openCount{0};

void OpenInto(Mapped& m) {
    ASSERT_TRUE(m.file.Open(m.path));
    m.opened = g_openCount++;
}

// The first byte of `bytes` that is not what a file cut to `cut` reads as, or npos.
size_t FirstWrongByte(std::string_view bytes, size_t cut) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != (i < cut ? PatternAt(i) : '\0')) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

// Another program cuts files short while they are mapped: every byte past a cut reads as zero
// instead of faulting (a fault would end the test program), for each of many mappings alive
// at once, read on their own threads, mapped in both address orders (the later one above and
// below the earlier), read from the lowest address up and from the highest down, and with more
// mappings at once than the guard's first block of slots holds.
TEST(MappedFileGuard, EveryFileCutWhileManyAreMappedReadsAsZerosPastItsCut) {
    struct Row {
        const char* what;
        int threads;
        int filesPerThread;
        size_t fileBytes;
        size_t cut;
        bool lowestFirst;
    };
    const Row rows[] = {
        {"four threads of four 1 MiB files, cut to a page, read upwards", 4, 4, 1 << 20, 4096,
         true},
        {"the same read downwards", 4, 4, 1 << 20, 4096, false},
        {"cut to nothing", 3, 3, 256 << 10, 0, true},
        {"cut inside a page", 3, 3, 256 << 10, 3 * 4096 + 100, false},
        {"two hundred files at once", 2, 100, 3 * 4096, 4096 + 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const TempDir dir;
        const std::string content = Pattern(row.fileBytes);
        const int count = row.threads * row.filesPerThread;
        std::vector<Mapped> mapped(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            mapped[static_cast<size_t>(k)].path = dir.Write("f" + std::to_string(k), content);
        }
        const std::string spare = dir.Write("spare", content);

        // All open before any is cut, and all cut before any is read.
        std::barrier allOpen(row.threads);
        std::barrier allCut(row.threads);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < row.threads; ++t) {
            threads.emplace_back([&, t] {
                Mapped* mine = &mapped[static_cast<size_t>(t * row.filesPerThread)];
                // A mapping opened first and released before the last open leaves a hole
                // above the others that the last one is likely to take: later mappings then
                // lie both below and above earlier ones.
                MappedFile placeholder;
                EXPECT_TRUE(placeholder.Open(spare));
                for (int k = 0; k + 1 < row.filesPerThread; ++k) {
                    OpenInto(mine[k]);
                }
                placeholder.Release();
                OpenInto(mine[row.filesPerThread - 1]);
                allOpen.arrive_and_wait();
                for (int k = 0; k < row.filesPerThread; ++k) {
                    if (truncate(mine[k].path.c_str(), static_cast<off_t>(row.cut)) != 0) {
                        ++wrong;
                    }
                }
                allCut.arrive_and_wait();
                std::vector<Mapped*> order;
                for (int k = 0; k < row.filesPerThread; ++k) {
                    order.push_back(&mine[k]);
                }
                std::sort(order.begin(), order.end(), [&](const Mapped* a, const Mapped* b) {
                    return (a->file.Bytes().data() < b->file.Bytes().data()) == row.lowestFirst;
                });
                for (Mapped* m : order) {
                    if (FirstWrongByte(m->file.Bytes(), row.cut) != std::string_view::npos ||
                        m->file.Unchanged()) {
                        ++wrong;
                    }
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        EXPECT_EQ(wrong.load(), 0);

        // The premise: some later mapping lies above an earlier one and some below.
        bool laterAbove = false;
        bool laterBelow = false;
        for (const Mapped& a : mapped) {
            for (const Mapped& b : mapped) {
                if (a.opened < b.opened) {
                    (b.file.Bytes().data() > a.file.Bytes().data() ? laterAbove : laterBelow) =
                        true;
                }
            }
        }
        EXPECT_TRUE(laterAbove && laterBelow) << "the mappings lie in one address order only";
        for (Mapped& m : mapped) {
            m.file.Release();
        }
    }
}

// Only a regular file is read; anything else is refused at once, saying what it is, also a
// FIFO that a writer holds open (whose read would wait for ever) and a device without end.
TEST(MappedFile, RefusesWhatIsNotARegularFileNamingWhatItIs) {
    const TempDir dir;
    HeldFifo fifo(dir.File("m-a-HEAD-01.skn"));
    const BoundSocket socket(dir.File("C0.bmp"));
    fs::create_directory(dir.Path() / "Cfolder.tga");
    fs::create_symlink("/dev/zero", dir.Path() / "Czero.bmp");
    struct Row {
        std::string path;
        const char* why;
    };
    const Row rows[] = {
        {fifo.Path(), "a FIFO, not a regular file"},
        {socket.Path(), "a socket, not a regular file"},
        {"/dev/zero", "a character device, not a regular file"},
        {dir.File("Czero.bmp"), "a character device, not a regular file"},
        {"/dev/null", "a character device, not a regular file"},
        {dir.File("Cfolder.tga"), "a directory, not a regular file"},
        {dir.File("missing.skn"), "cannot open the file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // On a thread of its own: should the open wait on the FIFO after all, closing the
        // writer ends that wait and the test fails instead of hanging.
        auto opened = std::async(std::launch::async, [&] {
            MappedFile f;
            const Result result = f.Open(row.path);
            return std::make_pair(result.Ok(), result.Why());
        });
        if (opened.wait_for(kWaitDeadline) != std::future_status::ready) {
            ADD_FAILURE() << "the open waited on " << row.path;
            fifo.Close();
        }
        const auto [open, why] = opened.get();
        EXPECT_FALSE(open);
        EXPECT_EQ(why, row.why);
    }
}
