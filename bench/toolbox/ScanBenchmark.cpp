// A directory of 10,000 entries, half of them head meshes and head textures: the scan's own
// work (enumerate, classify, fill both sorted lists of a real Tool Box) against the least any
// scan must do (readdir and sort the names). Without a display only the part before the
// lists runs.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listbox.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/CHeadPage.h"
#include "app/CToolBoxDlg.h"
#include "app/DirectoryScan.h"
#include "framework/TextureManager.h"
#include "scan/HeadEntries.h"
#include "scene/CSceneManager.h"

using namespace kelo;

using namespace kelo::scan;

namespace {

// The file index i cycles through four name shapes, so each shape gets 2,500 of these entries.
constexpr int kEntries = 10000;

// Set once in main before the benchmarks run, then read by all three of them, so they work on the
// same files.
std::string g_strDirectory;
// Stays null when DISPLAY is unset or the toolkit fails to start, which makes the list benchmark
// skip itself.
CToolBoxDlg* g_pToolBox = nullptr;

std::string MakeDirectory() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/kelo-scan-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    for (int i = 0; i < kEntries; ++i) {
        char name[64];
        // Multiplying by 7919, which shares no factor with 10,000, scatters the numbers without
        // repeating one: i = 4 gives C01676.bmp and i = 8 gives C03352.bmp, while i = 5 gives
        // m-k-HEAD-09595.skn. The other two shapes use i itself.
        switch (i % 4) {
            case 0:
                std::snprintf(name, sizeof name, "C%05d.bmp", (i * 7919) % kEntries);
                break;
            case 1:
                std::snprintf(name, sizeof name, "m-k-HEAD-%05d.skn", (i * 7919) % kEntries);
                break;
            case 2:
                std::snprintf(name, sizeof name, "m-k-BODY-%05d.skn", i);
                break;
            default:
                std::snprintf(name, sizeof name, "face%05d.bmp", i);
        }
        // The unnamed stream creates an empty file and closes it at the end of the statement, so
        // no descriptors pile up over the loop.
        std::ofstream(dir + "/" + name);
    }
    return dir;
}

void BM_BareReaddirAndSort(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::string> names;
        DIR* dir = opendir(g_strDirectory.c_str());
        while (const dirent* entry = readdir(dir)) {
            // The name is copied because a later readdir may overwrite the entry. The "." and ".."
            // entries are counted too.
            names.emplace_back(entry->d_name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(BM_BareReaddirAndSort)->Unit(benchmark::kMillisecond);

// Needs no display: it collects and sorts both kinds of entry but touches no list control.
void BM_CollectAndSortHeadEntries(benchmark::State& state) {
    for (auto _ : state) {
        HeadEntries found = CollectHeadEntries(g_strDirectory);
        std::stable_sort(found.textures.begin(), found.textures.end(), ListOrderLess);
        std::stable_sort(found.meshes.begin(), found.meshes.end(), ListOrderLess);
        benchmark::DoNotOptimize(found.meshes.data());
    }
}
BENCHMARK(BM_CollectAndSortHeadEntries)->Unit(benchmark::kMillisecond);

void BM_ScanIntoToolBoxLists(benchmark::State& state) {
    if (g_pToolBox == nullptr) {
        state.SkipWithError("no display: the Tool Box cannot be made");
        return;
    }
    CHeadPage* page = g_pToolBox->HeadPage();
    for (auto _ : state) {
        // Emptying is part of the timed pass; it keeps entries of one pass from adding to the
        // next.
        page->EmptyLists();
        HeadEntries found = CollectHeadEntries(g_strDirectory);
        CHeadPage::FillList(page->TextureList(), std::move(found.textures));
        CHeadPage::FillList(page->MeshList(), std::move(found.meshes));
        page->TextureList()->SetSelection(0);
        page->MeshList()->SetSelection(0);
    }
    // Read after the loop, so it shows what the last pass left in both lists.
    state.counters["listed"] = page->TextureList()->GetCount() + page->MeshList()->GetCount();
}
BENCHMARK(BM_ScanIntoToolBoxLists)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Runs first so that the benchmark flags are taken out of argv before the toolkit parses it.
    benchmark::Initialize(&argc, argv);
    g_strDirectory = MakeDirectory();
    // The Tool Box's page loads into a scene; the benchmark selects from code, which loads
    // nothing.
    TextureManager textures;
    // Declared after the textures it refers to, so it is destroyed before them.
    CSceneManager scene(textures);
    bool toolkit = false;
    if (std::getenv("DISPLAY") != nullptr) {
        // The instance must be set before wxEntryStart, which then uses it; wxEntryCleanup deletes
        // it.
        wxApp::SetInstance(new wxApp);
        toolkit = wxEntryStart(argc, argv);
    }
    if (toolkit) {
        auto* main = new wxFrame(nullptr, wxID_ANY, "main");
        main->Show();
        g_pToolBox = CreateToolBox(main, scene);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (toolkit) {
        // The windows go while the scene given to the Tool Box still exists.
        wxTheApp->GetTopWindow()->Destroy();
        wxEntryCleanup();
    }
    const std::string command = "rm -rf '" + g_strDirectory + "'";
    // The exit code tells whether the directory was removed, not how the benchmarks went.
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
