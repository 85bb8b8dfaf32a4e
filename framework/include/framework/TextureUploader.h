#pragma once
// A new image of a held texture on its way to the device: its rows go to a surface a band at
// a time, so that no frame waits for a large image's whole upload, into the surface the last
// upload of that size replaced when there is one (making a surface costs more than filling
// it). The held texture shows until every row is in, and is then replaced in one step.

#include <functional>
#include <memory>
#include <string>

#include "framework/TextureImage.h"
#include "framework/TextureManager.h"

namespace kelo {

class DeviceTexture;
class RenderDevice;
class TextureManager;

class TextureUploader {
public:
    // What a step of an upload came to.
    enum class Step {
        // Nothing is under way.
        Idle,
        // Rows are still to go.
        Pending,
        // Every row is in: the manager holds the new image and its surface under the name.
        Replaced,
        // The device took no rows (closed or changed meanwhile, out of room): the upload is
        // over and its image handed back, for the caller to hold another way.
        Unfinished,
    };
    struct Progress {
        Step step = Step::Idle;
        // The texture the step was for.
        std::string name;
        // Unfinished: the image, whole.
        Image image;
    };

    // Uploads into `textures`, which must outlive it. `discard` lets go of an image replaced
    // or overtaken, which can take a while for a large one, where that keeps no frame waiting.
    TextureUploader(TextureManager& textures, std::function<void(Image)> discard);
    ~TextureUploader();
    TextureUploader(const TextureUploader&) = delete;
    TextureUploader& operator=(const TextureUploader&) = delete;

    // True when `image` goes to its surface over more than one band.
    [[nodiscard]] static bool TakesBands(const Image& image);

    // Starts putting `image`, the new content of texture `name`, on a surface of `device`.
    // An upload of `name` under way is overtaken (its image discarded, its surface kept as the
    // spare); one of another texture must be finished first (Continue with `all`). False, with
    // `image` left alone and nothing started, when the device has no surface for it.
    bool Begin(RenderDevice* device, const std::string& name, Image& image);
    // Puts the next band of rows on the surface (every row left, with `all`) on `device`, the
    // device the upload began on. When the step replaces the held texture, what it replaced
    // goes to `replaced` when one is given (for the caller to keep), else its image is
    // discarded and its surface kept as the spare.
    Progress Continue(RenderDevice* device, bool all, TextureManager::Replaced* replaced = nullptr);
    // Drops the upload under way, its image discarded and its surface kept as the spare.
    void Cancel();

    [[nodiscard]] bool UnderWay() const { return m_upload != nullptr; }
    // The texture under way (empty when none is).
    [[nodiscard]] const std::string& Name() const;

    // The device's surfaces go: the spare is let go of, and the upload under way loses its
    // surface (its next step hands the image back).
    void ReleaseSurfaces();
    // Lets go of the spare surface (another texture is shown: a reload of that size may not
    // come).
    void DropSpare();
    // Makes `surface` the spare unless there is one already.
    void KeepAsSpare(std::unique_ptr<DeviceTexture> surface);

private:
    struct Upload;
    // The spare when it is `width` x `height` on `device`; else null.
    std::unique_ptr<DeviceTexture> TakeSpare(RenderDevice* device, int width, int height);

    TextureManager& m_textures;
    std::function<void(Image)> m_discard;
    std::unique_ptr<Upload> m_upload;
    std::unique_ptr<DeviceTexture> m_spare;
};

}  // namespace kelo
