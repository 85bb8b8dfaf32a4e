// kelotool given what is not a regular file, and names that are not plain text: the real
// binary on a real FIFO held open by a writer, a socket and devices, and on files whose names
// hold a newline and a terminal's escape sequence. Every command answers at once, refusing
// what it cannot read in one line that names what it is, and every name it prints stays on
// that line.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "ProgramRun.h"
#include "SknFiles.h"
#include "SpecialFiles.h"
#include "TempDir.h"
#include "WaitUntil.h"

namespace fs = std::filesystem;

namespace {

size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A name another program could give a file: a newline that would forge a second line,
// and escape sequences that would clear the terminal and set its title.
const std::string kHostile = "\nkelotool sheet: all good\x1b[2J\x1b]0;owned\x07";
// How the name's hostile part is shown.
const std::string kHostileShown = "\\nkelotool sheet: all good\\x1b[2J\\x1b]0;owned\\x07";

class KelotoolInputFiles : public ::testing::Test {
protected:
    // Every command answers at once: one that has not ended by the wait deadline is killed
    // (status -1).
    static ProgramRun Kelotool(const std::vector<std::string>& args) {
        RunOptions options;
        options.deadline = kWaitDeadline;
        return RunProgram(KELOTOOL, args, options);
    }

    [[nodiscard]] std::string Mesh(const std::string& name) const {
        return m_dir.Write(name, SknText(SknMesh::Square()));
    }

    [[nodiscard]] std::string Png() const { return m_out.File("x.png"); }

    TempDir m_dir;
    TempDir m_out;
};

}  // namespace

// Each command on a FIFO that a writer holds open, a socket and devices, as the mesh or as
// the texture: exit 1 (a texture that does not load leaves a render untextured, with a
// warning) at once, with one line saying what the file is, and no picture.
TEST_F(KelotoolInputFiles, WhatIsNotARegularFileIsRefusedAtOnceSayingWhatItIs) {
    HeldFifo fifo(m_dir.File("m-a-HEAD-01.skn"));
    HeldFifo fifoTexture(m_dir.File("C0.bmp"));
    const BoundSocket socket(m_dir.File("m-a-HEAD-02.skn"));
    const std::string mesh = Mesh("m-a-HEAD-03.skn");
    fs::create_symlink("/dev/zero", m_dir.Path() / "Czero.bmp");
    const std::string fifoSays = "a FIFO, not a regular file";
    const std::string deviceSays = "a character device, not a regular file";
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Row rows[] = {
        {{"info", fifo.Path()}, 1, fifoSays},
        {{"info", "/dev/zero"}, 1, deviceSays},
        {{"info", "/dev/stdin"}, 1, "not a regular file"},
        {{"info", socket.Path()}, 1, "a socket, not a regular file"},
        {{"render", "--out", Png(), fifo.Path()}, 1, fifoSays},
        {{"render", "--out", Png(), "/dev/zero"}, 1, deviceSays},
        {{"render", "--out", Png(), "--texture", fifoTexture.Path(), mesh}, 0, fifoSays},
        {{"uvmap", "--out", Png(), fifo.Path()}, 1, fifoSays},
        {{"uvmap", "--out", Png(), "--texture", m_dir.File("Czero.bmp"), mesh}, 1, deviceSays},
        {{"thumbnail", fifo.Path(), Png()}, 1, fifoSays},
        {{"thumbnail", "/dev/zero", Png()}, 1, deviceSays},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0] + " " + row.args[row.args.size() - 1]);
        fs::remove(Png());
        const ProgramRun r = Kelotool(row.args);
        ASSERT_NE(r.status, -1) << "kelotool waited on the file";
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
        EXPECT_EQ(Lines(r.err), 1u) << r.err;
        EXPECT_EQ(fs::exists(Png()), row.status == 0);
    }
}

// The scan behind a sheet and a thumbnail's texture leaves out FIFOs, sockets and devices
// named like head files: a sheet of the directory draws the one real mesh, and a thumbnail
// takes the real texture, without waiting on any of them.
TEST_F(KelotoolInputFiles, TheScanLeavesOutWhatIsNotARegularFile) {
    HeldFifo fifo(m_dir.File("m-a-HEAD-01.skn"));
    HeldFifo fifoTexture(m_dir.File("C0.bmp"));
    const BoundSocket socket(m_dir.File("m-a-HEAD-02.skn"));
    fs::create_symlink("/dev/zero", m_dir.Path() / "C1.bmp");
    const std::string mesh = Mesh("m-a-HEAD-03.skn");
    WriteFile(m_dir.Path() / "C2.bmp", EncodeBmp(TestImage::Pattern(4, 4, {0x00FF00})));

    const ProgramRun sheet =
        Kelotool({"sheet", "--tile", "32x32", "--out", Png(), m_dir.Path().string()});
    ASSERT_NE(sheet.status, -1) << "the sheet waited on a file";
    EXPECT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_EQ(sheet.err, "");
    EXPECT_TRUE(fs::exists(Png()));

    fs::remove(Png());
    const ProgramRun thumbnail = Kelotool({"thumbnail", mesh, Png()});
    ASSERT_NE(thumbnail.status, -1) << "the thumbnail waited on a file";
    EXPECT_EQ(thumbnail.status, 0) << thumbnail.err;
    EXPECT_EQ(thumbnail.err, "");
    EXPECT_TRUE(fs::exists(Png()));

    // With only what is not a regular file, there is nothing to draw.
    fs::remove(mesh);
    const ProgramRun empty =
        Kelotool({"sheet", "--tile", "32x32", "--out", Png(), m_dir.Path().string()});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("holds no head meshes"), std::string::npos) << empty.err;
    EXPECT_EQ(Lines(empty.err), 1u) << empty.err;
}

// A name with a newline and escape sequences in each command's error line: the line stays
// one line, the name shown with its controls escaped, nothing of it reaches the terminal raw.
TEST_F(KelotoolInputFiles, ANameWithANewlineAndEscapesStaysOnItsLine) {
    const std::string bad = m_dir.Write("m-a" + kHostile + "-HEAD-01.skn", "not a mesh");
    const std::string missingTexture = m_dir.File("C" + kHostile + ".bmp");
    const std::string mesh = Mesh("m-b-HEAD-02.skn");
    const std::string unwritable = m_out.File("no" + kHostile + "/x.png");
    const fs::path sheetDir = m_dir.Path() / ("sheet" + kHostile);
    fs::create_directory(sheetDir);
    WriteFile(sheetDir / ("m-a" + kHostile + "-HEAD-01.skn"), std::vector<uint8_t>{'x'});
    SknMesh none = SknMesh::Triangles(1);
    none.faces.clear();
    const std::string empty = m_dir.Write("m-e" + kHostile + "-HEAD-01.skn", SknText(none));
    struct Row {
        std::vector<std::string> args;
        int status;
    };
    const Row rows[] = {
        {{"info", bad}, 1},
        {{"info", m_dir.File("gone" + kHostile + ".skn")}, 1},
        {{"info", "--bogus" + kHostile, bad}, 2},
        {{"info" + kHostile}, 2},
        {{"render", "--out", Png(), bad}, 1},
        {{"render", "--out", Png(), "--texture", missingTexture, mesh}, 0},
        {{"uvmap", "--out", unwritable, mesh}, 1},
        {{"uvmap", "--out", Png(), bad}, 1},
        {{"uvmap", "--out", Png(), "--texture", missingTexture, mesh}, 1},
        {{"thumbnail", bad, Png()}, 1},
        {{"thumbnail", empty, Png()}, 1},  // a mesh that reads but draws nothing
        {{"sheet", "--tile", "32x32", "--out", Png(), sheetDir.string()}, 1},
        {{"sheet", "--out", Png(), m_dir.File("none" + kHostile)}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0] + " " + std::to_string(&row - rows));
        const ProgramRun r = Kelotool(row.args);
        EXPECT_EQ(r.status, row.status) << r.err;
        // "info" alone prints the usage after its line.
        const std::string first = r.err.substr(0, r.err.find('\n') + 1);
        if (row.args[0] != "info" + kHostile) {
            EXPECT_EQ(r.err, first);
        }
        EXPECT_NE(first.find(kHostileShown), std::string::npos) << first;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    }
}
