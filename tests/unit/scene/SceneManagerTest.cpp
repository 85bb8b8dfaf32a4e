/*
 * Exercises a scene manager and the view, camera and settings it owns, by loading small mesh and
 * bitmap files and reading the resulting state back. A test builds a TextureManager first and
 * hands it to the scene, which refers to it and does not copy it; where file watching matters, a
 * LiveReload is attached to the scene before any path is registered. Files come from a temporary
 * directory, failures are read through a message box capture or the scene's last notice, and
 * decoded images are looked up in the TextureManager. Reloaded files reach the scene in
 * ProcessFileChanges, so tests call it before checking the outcome. The last tests use the view,
 * settings, camera and matrix functions alone, without files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ImageFiles.h"
#include "ProcessThreads.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "framework/TextureManager.h"
#include "platform/MessageBox.h"
#include "reload/LiveReload.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace fs = std::filesystem;

namespace {

// Compares the stored path character for character, so the path must be spelled as it was given to
// the scene. An empty watch list gives false.
bool Registered(const CFileWatcher& watcher, const std::string& path) {
    for (const CWatchedFile& file : watcher.Files()) {
        if (file.m_strPath == path) {
            return true;
        }
    }
    return false;
}

// A valid mesh of one triangle. The face names vertices 0, 1 and 2; six words and the count 3 come
// next, then three pairs of numbers, then one row of six numbers for each of the 3 positions. The
// refused texts in FailedLoadSaysWhy are broken forms of this layout.
const char* kTriangleSkn =
    "skin mesh 1 faces 1\n0 1 2\n"
    "a b c d e f 3\n0 0 1 0 0 1\n"
    "positions 3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n";

// gtest builds a new fixture object for each test, so one test's files are not seen by the next.
// Both writers return the path as a string, the form the scene takes and the watcher lookup
// compares.
class SceneFixture : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        return m_dir.Write(name, text);
    }
    // A 2 x 2 24-bit bitmap.
    std::string WriteBmp(const std::string& name) {
        WriteFile(dir / name, EncodeBmp(TestImage::Pattern(2, 2, {0x302010, 0x605040})));
        return (dir / name).string();
    }

    TempDir m_dir;
    // Must stay below m_dir: members are initialised in the order they are declared, and this one
    // calls m_dir.Path().
    const fs::path& dir = m_dir.Path();
};

}  // namespace

TEST(SceneManager, FreshSceneHasItsStartValues) {
    TextureManager textures;
    CSceneManager scene(textures);
    EXPECT_TRUE(scene.Settings().Gouraud());
    EXPECT_TRUE(scene.Settings().Texturing());
    EXPECT_FALSE(scene.Settings().Flat());
    EXPECT_FALSE(scene.Settings().WireOverlay());
    EXPECT_FALSE(scene.MeshLoaded());
    EXPECT_FALSE(scene.View().Dragging());
    EXPECT_TRUE(scene.View().AppActive());
    EXPECT_FLOAT_EQ(scene.Camera().Distance(), 2.0f);
    EXPECT_EQ(scene.Settings().Background(), 0x00009FFAu);
    // Before a first load there is no mesh list at all, which differs from the list of zero meshes
    // a failed load leaves. Callers have to test for null before asking for the count.
    EXPECT_EQ(scene.Meshes(), nullptr);
    EXPECT_EQ(scene.Device(), nullptr);
    // The addresses are compared, so this proves that the scene works on its owner's manager
    // itself.
    EXPECT_EQ(&scene.Textures(), &textures);
}

// A scene alone (as kelotool's) shows what it loads and never looks at the files again: no
// watch thread, no inotify descriptor. With a live reload attached, the first load starts
// the watching of the files it shows.
TEST_F(SceneFixture, OnlyAnAttachedLiveReloadWatchesTheScenesFiles) {
    platform::MessageBoxCapture boxes;
    const std::string mesh = Write("m-a-HEAD-01.skn", kTriangleSkn);
    const std::string texture = WriteBmp("Ca.bmp");
    const std::vector<std::string> textures = {texture};
    // Taken before any scene exists, so the later checks compare with this count and do not depend
    // on descriptors the process already had open.
    const int inotifyBefore = InotifyDescriptors();
    {
        // The inner block destroys the scene without a live reload before the second half builds
        // its own, so what is counted below comes from the second scene.
        TextureManager held;
        CSceneManager scene(held);
        scene.RegisterTextures(&textures);
        scene.SelectTexture(texture);
        ASSERT_TRUE(scene.LoadSkn(mesh));
        // With no live reload attached this call has to be harmless, and it must not start the
        // watching either.
        scene.ProcessFileChanges();
        EXPECT_EQ(ThreadsNamed(CFileWatcher::kThreadName), 0);
        EXPECT_EQ(InotifyDescriptors(), inotifyBefore);
    }
    TextureManager held;
    CSceneManager scene(held);
    // Attached before the textures are registered and the mesh is loaded, so that both paths reach
    // its watcher.
    LiveReload live(scene);
    ASSERT_NE(live.FileChangedEvent(), nullptr);
    EXPECT_EQ(live.Watcher().m_hChangedEvent, live.FileChangedEvent());
    scene.RegisterTextures(&textures);
    scene.SelectTexture(texture);
    // Choosing the texture puts its path on the watch list although no watch thread runs yet; the
    // list can be filled ahead of the thread.
    EXPECT_TRUE(Registered(live.Watcher(), texture));
    EXPECT_FALSE(live.Watcher().IsRunning()) << "watching starts with the first mesh";
    ASSERT_TRUE(scene.LoadSkn(mesh));
    EXPECT_TRUE(Registered(live.Watcher(), mesh));
    // The thread comes up on its own time, so its name is polled for. Checking once straight after
    // the load could fail by chance.
    EXPECT_TRUE(WaitUntil([] { return ThreadsNamed(CFileWatcher::kThreadName) == 1; }));
    EXPECT_GT(InotifyDescriptors(), inotifyBefore);
}

// A good load comes first because the point is what a failure does to a scene that already shows a
// mesh. The capture is in place before both loads, so a count of 0 and then 1 pins the box to the
// failed one.
TEST_F(SceneFixture, FailedLoadShowsTheBoxEmptiesTheListAndKeepsTheLoadedFlag) {
    TextureManager textures;
    CSceneManager scene(textures);
    const LiveReload live(scene);
    platform::MessageBoxCapture boxes;
    const platform::Result loaded = scene.LoadSkn(Write("m-a-HEAD-01.skn", kTriangleSkn));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded.Why(), "");
    ASSERT_TRUE(scene.MeshLoaded());
    ASSERT_EQ(scene.Meshes()->Count(), 1u);
    EXPECT_EQ(boxes.Count(), 0u);

    const std::string missing = (dir / "gone.skn").string();
    EXPECT_FALSE(scene.LoadSkn(missing));
    ASSERT_EQ(boxes.Count(), 1u);
    const platform::MessageBoxRequest box = boxes.Boxes()[0];
    // The reason goes on the box's second line.
    EXPECT_EQ(box.text, "Error\ncannot open the file");
    EXPECT_EQ(box.caption, "Error loading SKN file");
    EXPECT_EQ(box.style, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_TRUE(box.ownedByMainWindow);
    // The old mesh is gone but the list itself remains, and the loaded flag stays set from the
    // first load. MeshLoaded() being true therefore does not mean there is a mesh to draw; the
    // count has to be looked at too.
    EXPECT_EQ(scene.Meshes()->Count(), 0u);
    EXPECT_TRUE(scene.MeshLoaded());
    // The path is watched even though nothing could be opened there.
    EXPECT_TRUE(Registered(live.Watcher(), missing));
}

// Each bad file is refused with the box and a reason that names what is wrong with it.
TEST_F(SceneFixture, FailedLoadSaysWhy) {
    // A null text leads to a path that was never written, while an empty text writes a file of
    // zero bytes; the two give different reasons. The reason is only a part of the message to look
    // for.
    struct Row {
        const char* what;
        const char* text;  // null: no file at all
        const char* reason;
    };
    // The counts are what make these rows fail. "faces 2" needs 6 indices and finds 4; index 5 is
    // past a mesh of 3 vertices, whose indices run from 0 to 2; "positions 3" needs 3 rows of six
    // numbers and finds one.
    const Row rows[] = {
        {"missing file", nullptr, "cannot open"},
        {"empty file", "", "ends early"},
        {"face count not a number", "a b 1 faces many", "face count"},
        {"negative face index", "a b 1 faces 1 0 -1 2", "negative index"},
        {"more faces than the file holds", "a b 1 faces 2 0 1 2 0", "face count 2"},
        {"index past the vertices", "a b 1 faces 1 0 1 5 w w w w w w 3 0 0 1 0 0 1", "index 5"},
        {"positions cut short",
         "a b 1 faces 1 0 1 2 w w w w w w 3 0 0 1 0 0 1 positions 3 0 0 0 0 0 1", "position"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new scene and capture for each row keep the box count at 1 and let the loaded flag
        // show this row's result alone.
        TextureManager textures;
        CSceneManager scene(textures);
        platform::MessageBoxCapture boxes;
        const std::string path =
            row.text != nullptr ? Write("bad.skn", row.text) : (dir / "none.skn").string();
        const platform::Result result = scene.LoadSkn(path);
        EXPECT_FALSE(result);
        EXPECT_NE(result.Why().find(row.reason), std::string::npos) << result.Why();
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "Error\n" + result.Why());
        // Nothing was loaded before, so the flag stays false. A failure leaves the flag as it was;
        // it does not clear it.
        EXPECT_FALSE(scene.MeshLoaded());
    }
}

// The camera belongs to the user's view, not to the mesh, so changing the mesh must not move it.
// The count of 1 shows that the second load replaces the first mesh and does not add to it.
TEST_F(SceneFixture, SecondLoadKeepsRotationAndDistance) {
    TextureManager textures;
    CSceneManager scene(textures);
    ASSERT_TRUE(scene.LoadSkn(Write("a.skn", kTriangleSkn)));
    scene.Camera().SetDistance(3.5f);
    scene.Camera().SetAngles(1.25f, -0.5f);
    ASSERT_TRUE(scene.LoadSkn(Write("b.skn", kTriangleSkn)));
    EXPECT_EQ(scene.Meshes()->Count(), 1u);
    EXPECT_FLOAT_EQ(scene.Camera().Distance(), 3.5f);
    EXPECT_FLOAT_EQ(scene.Camera().AngleX(), 1.25f);
    EXPECT_FLOAT_EQ(scene.Camera().BaseAngleY(), -0.5f);
}

TEST_F(SceneFixture, UnloadedMeshIsNeitherDrawnNorDragged) {
    TextureManager textures;
    CSceneManager scene(textures);
    ASSERT_TRUE(scene.LoadSkn(Write("a.skn", kTriangleSkn)));
    // Unloading goes further than a failed load: it clears the flag and takes the list away, so
    // Meshes() is null again.
    scene.UnloadMesh();
    EXPECT_FALSE(scene.MeshLoaded());
    EXPECT_EQ(scene.Meshes(), nullptr);
}

// The path was not given to RegisterTextures, and that is why choosing it decodes nothing here. It
// still becomes the current texture and is watched.
TEST_F(SceneFixture, SelectTextureRegistersWithoutLoading) {
    TextureManager textures;
    CSceneManager scene(textures);
    const LiveReload live(scene);
    const std::string path = WriteBmp("Cnew.bmp");
    scene.SelectTexture(path);
    EXPECT_EQ(scene.CurrentTexture(), path);
    EXPECT_TRUE(Registered(live.Watcher(), path));
    EXPECT_FALSE(textures.HasTexture(path));
}

// A texture that cannot be decoded when it is chosen, stepped to or first shown says why in
// the notices, as a reload that fails does; one that decodes, or one chosen again while it
// is held, adds no notice.
TEST_F(SceneFixture, AChosenTextureThatCannotBeDecodedSaysWhy) {
    TextureManager textures;
    CSceneManager scene(textures);
    std::vector<uint8_t> rle = EncodeBmp(TestImage::Pattern(2, 2, {0x302010}));
    // The file header takes 14 bytes and the compression field lies 16 bytes into the header after
    // it, so 14 + 16 = 30. The field is little-endian, so setting its lowest byte is enough.
    rle[30] = 1;  // the header's compression: 8-bit run-length
    WriteFile(dir / "C10_rle8.bmp", rle);
    std::vector<uint8_t> header = EncodeBmp(TestImage::Pattern(2, 2, {0x302010}));
    // The two headers of an ordinary bitmap take 14 + 40 = 54 bytes, so 30 bytes end inside the
    // second one.
    header.resize(30);  // a save cut short in its header
    WriteFile(dir / "Ccut.bmp", header);
    const std::string cut = (dir / "Ccut.bmp").string();
    const std::string good = WriteBmp("Cgood.bmp");
    const std::vector<std::string> paths = {(dir / "C10_rle8.bmp").string(), cut, good};
    scene.RegisterTextures(&paths);
    // The order matters: the first texture comes back after others to show that a failed decode is
    // reported again, and the good one comes back to show that a held texture stays silent.
    // Notices name the file without its directory.
    const struct {
        std::string path;
        std::string notice;  // empty: none
    } rows[] = {
        {paths[0], "C10_rle8.bmp: RLE-compressed BMP (8-bit run-length) is not supported"},
        {cut, "Ccut.bmp: truncated BMP header"},
        {good, ""},
        {paths[0], "C10_rle8.bmp: RLE-compressed BMP (8-bit run-length) is not supported"},
        {good, ""},
    };
    for (const auto& row : rows) {
        // Kept as a copy, so that it still holds the old serial after the selection. The serial
        // tells a new notice from an old one even where the text would be the same.
        const SceneNotice before = scene.LastNotice();
        scene.SelectTexture(row.path);
        // Holds for the failing rows too: a texture that cannot be decoded still becomes the
        // current one.
        EXPECT_EQ(scene.CurrentTexture(), row.path);
        if (row.notice.empty()) {
            EXPECT_EQ(scene.LastNotice().serial, before.serial) << row.path;
            EXPECT_TRUE(textures.HasTexture(row.path));
        } else {
            EXPECT_NE(scene.LastNotice().serial, before.serial) << row.path;
            EXPECT_EQ(scene.LastNotice().text, row.notice);
        }
    }
}

TEST_F(SceneFixture, RegisterTexturesDecodesNoneAndLaterCallsReplaceTheSet) {
    TextureManager textures;
    CSceneManager scene(textures);
    // A null list and an empty one are both accepted and leave no textures registered.
    scene.RegisterTextures(nullptr);
    EXPECT_TRUE(scene.RegisteredTextures().empty());

    const std::vector<std::string> none;
    scene.RegisterTextures(&none);
    EXPECT_TRUE(scene.RegisteredTextures().empty());

    // Written in the order Cb, Ca on purpose: the list must come back as given, not sorted.
    const std::vector<std::string> first = {WriteBmp("Cb.bmp"), WriteBmp("Ca.bmp")};
    scene.RegisterTextures(&first);
    EXPECT_EQ(scene.RegisteredTextures(), first);
    // Decoded when chosen, not before.
    EXPECT_FALSE(textures.HasTexture(first[0]));
    EXPECT_FALSE(textures.HasTexture(first[1]));
    scene.SelectTexture(first[0]);
    EXPECT_TRUE(textures.HasTexture(first[0]));

    // The second directory's textures show as soon as they are chosen.
    scene.SelectTexture(first[1]);
    // At this point first[1] is current and first[0] is only held. Replacing the list drops the
    // image of first[0], while first[1] can still be chosen and is held although the new list does
    // not name it.
    const std::vector<std::string> second = {WriteBmp("Cz.bmp")};
    scene.RegisterTextures(&second);
    EXPECT_EQ(scene.RegisteredTextures(), second);
    EXPECT_FALSE(textures.HasTexture(first[0]));
    scene.SelectTexture(second[0]);
    EXPECT_TRUE(textures.HasTexture(second[0]));
    scene.SelectTexture(first[1]);
    EXPECT_TRUE(textures.HasTexture(first[1]))
        << "the current texture stays until a selection replaces it";
}

// The scanned directory's textures change one at a time: one that left is forgotten with
// what was decoded of it, so the file that takes its name later shows its own pixels.
TEST_F(SceneFixture, TexturesThatComeAndGoOneAtATime) {
    TextureManager textures;
    CSceneManager scene(textures);
    const std::vector<std::string> scanned = {WriteBmp("Ca.bmp"), WriteBmp("Cb.bmp")};
    scene.RegisterTextures(&scanned);
    // Both are chosen so that both are decoded, and scanned[0] is chosen last so that scanned[1]
    // is held without being current.
    scene.SelectTexture(scanned[1]);
    scene.SelectTexture(scanned[0]);
    ASSERT_TRUE(textures.HasTexture(scanned[1]));

    const std::string added = WriteBmp("Cc.bmp");
    scene.RegisterTexture(added);
    // Registering the same path twice must leave one entry, as the list of three below shows.
    scene.RegisterTexture(added);
    EXPECT_EQ(scene.RegisteredTextures(),
              (std::vector<std::string>{scanned[0], scanned[1], added}));
    scene.SelectTexture(added);
    EXPECT_TRUE(textures.HasTexture(added));
    scene.SelectTexture(scanned[0]);

    // Gone, then made again with other pixels.
    fs::remove(scanned[1]);
    scene.ForgetTexture(scanned[1]);
    EXPECT_FALSE(textures.HasTexture(scanned[1]));
    EXPECT_EQ(scene.RegisteredTextures(), (std::vector<std::string>{scanned[0], added}));
    // The new image is 3 x 1 where the old one was 2 x 2, so a width of 3 proves that the new file
    // was decoded and no earlier image was reused.
    WriteFile(scanned[1], EncodeBmp(TestImage::Pattern(3, 1, {0xFF0000})));
    scene.RegisterTexture(scanned[1]);
    scene.SelectTexture(scanned[1]);
    const Image* image = textures.HeldTextureImage(scanned[1]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);

    // The current texture stays shown when its file goes.
    scene.ForgetTexture(scanned[1]);
    EXPECT_EQ(scene.CurrentTexture(), scanned[1]);
    EXPECT_TRUE(textures.HasTexture(scanned[1]));
    EXPECT_EQ(scene.RegisteredTextures(), (std::vector<std::string>{scanned[0], added}));
}

// Two scenes in one process share nothing but what their owner gives both.
TEST_F(SceneFixture, ScenesAreIndependent) {
    TextureManager texturesA;
    TextureManager texturesB;
    CSceneManager a(texturesA);
    CSceneManager b(texturesB);
    const LiveReload liveA(a);
    const LiveReload liveB(b);
    platform::MessageBoxCapture boxes;
    ASSERT_TRUE(a.LoadSkn(Write("a.skn", kTriangleSkn)));
    a.Settings().SetShading(Shading::Flat);
    a.Settings().SetBackground(0x00123456);
    a.Camera().SetAngles(0.5f, 0.25f);
    a.View().SetDragging(true, false);
    a.View().SetAppActive(false);
    const std::vector<std::string> paths = {WriteBmp("Ca.bmp")};
    a.RegisterTextures(&paths);
    a.SelectTexture(paths[0]);

    EXPECT_FALSE(b.MeshLoaded());
    EXPECT_EQ(b.Meshes(), nullptr);
    // Compared with freshly built objects, so any setting or camera value leaking over from the
    // first scene shows here without being named.
    EXPECT_EQ(b.Settings(), ViewSettings{});
    EXPECT_EQ(b.Camera(), SceneCamera{});
    EXPECT_FALSE(b.View().Dragging());
    EXPECT_TRUE(b.View().AppActive());
    EXPECT_TRUE(b.RegisteredTextures().empty());
    EXPECT_EQ(b.CurrentTexture(), "");
    EXPECT_TRUE(liveB.Watcher().Files().empty());
    EXPECT_TRUE(texturesA.HasTexture(paths[0]));
    EXPECT_FALSE(texturesB.HasTexture(paths[0]));
    EXPECT_NE(liveA.FileChangedEvent(), liveB.FileChangedEvent());

    // The second scene's failure leaves the first scene's mesh alone.
    EXPECT_FALSE(b.LoadSkn((dir / "gone.skn").string()));
    EXPECT_EQ(a.Meshes()->Count(), 1u);
}

TEST(SceneManager, DraggingKeepsTheAnglesOnlyWhenAsked) {
    TextureManager textures;
    CSceneManager scene(textures);
    scene.View().SetDragging(true, false);
    EXPECT_TRUE(scene.View().Dragging());
    scene.Camera().SetDragAngles(0.75f, -0.25f);
    // Ends the drag without keeping its turn, so the base angle stays at 0. The drag angles
    // themselves survive, and the next call can still store 0.75 and -0.25 as the base although no
    // drag is running.
    scene.View().SetDragging(false, false);
    EXPECT_FLOAT_EQ(scene.Camera().BaseAngleX(), 0.0f);
    scene.View().SetDragging(false, true);
    EXPECT_FALSE(scene.View().Dragging());
    EXPECT_FLOAT_EQ(scene.Camera().BaseAngleX(), 0.75f);
    EXPECT_FLOAT_EQ(scene.Camera().BaseAngleY(), -0.25f);
}

// Home puts the camera back where a scene starts, not the switches the user set: the
// settings and the mesh's near limit stay, the drag and the turn go.
TEST(SceneView, AResetMovesTheCameraAndKeepsTheSettings) {
    SceneView view;
    view.Settings().SetShading(Shading::Flat);
    view.Settings().SetTexturing(false);
    view.Settings().SetWireOverlay(true);
    view.Settings().SetSeams(true);
    view.Settings().SetBackground(0x00123456);
    // A copy taken before the reset; a reference would be compared with itself.
    const ViewSettings settings = view.Settings();
    view.Camera().SetNearLimit(3.0f);
    view.Camera().SetDistance(10.0f);
    view.Camera().SetAngles(0.5f, -1.0f);
    view.SetDragging(true, false);
    view.SetWorldMatrix(BuildSceneWorldMatrix(0.5f, -1.0f));

    view.Reset(nullptr);
    EXPECT_EQ(view.Settings(), settings);
    // The expected camera is a new one given the same near limit. That limit pushes the starting
    // distance of 2 out to 3, which is why the distance below is 3 and neither 2 nor the 10 set
    // above.
    SceneCamera start;
    start.SetNearLimit(3.0f);
    EXPECT_EQ(view.Camera(), start);
    EXPECT_FLOAT_EQ(view.Camera().Distance(), 3.0f);
    EXPECT_FALSE(view.Dragging());
    const Matrix identity = IdentityMatrix();
    // Compares the bytes, which is stricter than comparing floats: a -0 in place of a 0 would
    // fail.
    EXPECT_EQ(std::memcmp(&view.WorldMatrix(), &identity, sizeof identity), 0);
}

// What the overlays made of a mesh is known stale by the generation alone, so every change
// of the mesh shown must move it: a load (also one that fails), a reload, an unload.
TEST_F(SceneFixture, EveryChangeOfTheMeshShownMovesItsGeneration) {
    TextureManager textures;
    CSceneManager scene(textures);
    LiveReload live(scene);
    platform::MessageBoxCapture boxes;
    const std::string mesh = Write("a.skn", kTriangleSkn);
    MeshGeneration last = scene.ShownMeshGeneration();
    // Each call also takes the present generation as the new mark, so it answers for the time
    // since the previous call. Call it once after each step; a second call for the same change
    // would give false.
    const auto moved = [&] {
        const MeshGeneration now = scene.ShownMeshGeneration();
        const bool did = now != last;
        last = now;
        return did;
    };
    ASSERT_TRUE(scene.LoadSkn(mesh));
    EXPECT_TRUE(moved());
    // The same unchanged file is loaded again, and the generation must move all the same.
    ASSERT_TRUE(scene.LoadSkn(mesh));
    EXPECT_TRUE(moved());
    // The other side of the rule: with no reload waiting, processing must leave the generation
    // alone.
    scene.ProcessFileChanges();
    EXPECT_FALSE(moved());

    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reload is asked for.
    std::ofstream(mesh, std::ios::app) << "\n";
    live.ReloadFile(mesh);
    // The reload runs apart from this call, so the test waits for it to finish and then lets
    // ProcessFileChanges hand the result to the scene. Checking the generation before that step
    // would be too early.
    ASSERT_TRUE(live.WaitForReloads(kWaitDeadlineMs));
    scene.ProcessFileChanges();
    EXPECT_TRUE(moved());

    EXPECT_FALSE(scene.LoadSkn((dir / "gone.skn").string()));
    EXPECT_TRUE(moved());
    scene.UnloadMesh();
    EXPECT_TRUE(moved());
}

// Flat and Gouraud shading exclude each other whatever the order they are chosen in; the
// other settings do not touch the shading.
TEST(ViewSettings, OneShadingAtATime) {
    ViewSettings settings;
    EXPECT_EQ(settings.GetShading(), Shading::Gouraud);
    // Starting from Gouraud, the sequence goes through all four steps: to the other shading both
    // ways, and from each shading to itself.
    const Shading sequence[] = {Shading::Flat, Shading::Flat,    Shading::Gouraud,
                                Shading::Flat, Shading::Gouraud, Shading::Gouraud};
    for (const Shading shading : sequence) {
        settings.SetShading(shading);
        EXPECT_EQ(settings.GetShading(), shading);
        EXPECT_NE(settings.Flat(), settings.Gouraud());
        EXPECT_EQ(settings.Flat(), shading == Shading::Flat);
        // Changing the other three settings between two checks of the shading shows that none of
        // them disturbs it.
        settings.SetTexturing(!settings.Texturing());
        settings.SetWireOverlay(!settings.WireOverlay());
        settings.SetBackground(settings.Background() + 1);
        EXPECT_EQ(settings.GetShading(), shading);
    }
}

TEST(SceneCamera, TurnsOutsideADragKeepTheBaseAnglesInStep) {
    SceneCamera camera;
    camera.SetAngles(0.5f, -0.75f);
    EXPECT_FLOAT_EQ(camera.AngleX(), 0.5f);
    EXPECT_FLOAT_EQ(camera.AngleY(), -0.75f);
    EXPECT_FLOAT_EQ(camera.BaseAngleX(), 0.5f);
    EXPECT_FLOAT_EQ(camera.BaseAngleY(), -0.75f);

    // A drag measures from the base; the base moves only when the drag keeps its turn.
    camera.DragBy(256, -128);
    EXPECT_NEAR(camera.AngleX(), 0.5f - 3.1415927f, 1e-5f);
    EXPECT_NEAR(camera.AngleY(), -0.75f + 3.1415927f / 2, 1e-5f);
    EXPECT_FLOAT_EQ(camera.BaseAngleX(), 0.5f);
    // The arguments are the whole distance from where the drag began, not a step since the last
    // call, so 0, 0 brings the angle back to the base of 0.5.
    camera.DragBy(0, 0);
    EXPECT_FLOAT_EQ(camera.AngleX(), 0.5f);
    camera.DragBy(-256, 0);
    camera.KeepAngles();
    EXPECT_FLOAT_EQ(camera.BaseAngleX(), camera.AngleX());
    EXPECT_NEAR(camera.BaseAngleX(), 0.5f + 3.1415927f, 1e-5f);

    const Matrix world = camera.WorldMatrix();
    const Matrix expected = BuildSceneWorldMatrix(camera.AngleX(), camera.AngleY());
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(world.m[r][c], expected.m[r][c]);
        }
    }

    // One step out and two steps in leave one step in: 2.0 becomes 1.9, so a step is 0.1. The
    // tolerance allows for the rounding of the repeated additions.
    camera.SetDistance(2.0f);
    camera.MoveBy(kZoomStep);
    camera.MoveBy(-kZoomStep);
    camera.MoveBy(-kZoomStep);
    EXPECT_NEAR(camera.Distance(), 1.9f, 1e-6f);
}

TEST(SceneMatrices, WorldAppliesTheYRotationFirstAndViewRefusesDistanceZero) {
    const float a = 0.3f;
    const float b = -1.1f;
    const Matrix world = BuildSceneWorldMatrix(a, b);
    // Vectors are rows multiplied from the left, so the matrix written first acts first. Turns
    // about two axes do not commute, and both angles are nonzero so that swapping the factors
    // would show.
    const Matrix expected = MultiplyMatrix(BuildRotationY(b), BuildRotationX(a));
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(world.m[r][c], expected.m[r][c]);
        }
    }
    Matrix view = IdentityMatrix();
    // A value the identity does not have in this place, so the check below can tell that a refused
    // call left the output untouched.
    view.m[3][3] = 7.0f;
    EXPECT_EQ(BuildSceneViewMatrix(0.0f, view), E_INVALIDARG);
    EXPECT_FLOAT_EQ(view.m[3][3], 7.0f);
    ASSERT_EQ(BuildSceneViewMatrix(2.0f, view), S_OK);
    // Eye on +Z at 2 looking at the origin: the origin lands 2 units along the view axis.
    EXPECT_NEAR(view.m[3][2], 2.0f, 1e-6f);
}
