#pragma once
// The compare's split: a vertical line across the view with one picture of the mesh left of
// it and another right of it. Either the current texture as it was before its last reload
// (left) against it as it is (right), or the current texture (left) against another texture
// of the list (right). A value: the scene holds the images it names.

#include <string>

#include "framework/RenderDevice.h"

namespace kelo {

enum class CompareKind {
    Off,
    LastSave,
    OtherTexture,
};

class TextureCompare {
public:
    [[nodiscard]] CompareKind Kind() const { return m_kind; }
    [[nodiscard]] bool Active() const { return m_kind != CompareKind::Off; }
    // The texture shown right of the line while comparing with another texture; else empty.
    [[nodiscard]] const std::string& Other() const { return m_other; }

    // Each compare starts with the line in the middle.
    void StartLastSave();
    void StartOther(std::string path);
    void End();

    // Where the line is, as a share of the width from the left edge, within 0..1; it keeps
    // that share when the view's size changes.
    [[nodiscard]] float Split() const { return m_split; }
    void SetSplit(float share);

    // The first column right of the line on a back buffer `width` pixels wide: the left
    // picture takes the columns before it.
    [[nodiscard]] int SplitColumn(int width) const;
    // The line itself on a `width` x `height` back buffer, and the handle a drag takes, at
    // `scale` pixels of that buffer per logical pixel of the window: their sizes below are
    // logical, so that they look the same on a scaled desktop.
    [[nodiscard]] DeviceRect LineRect(int width, int height, float scale = 1.0f) const;
    [[nodiscard]] DeviceRect HandleRect(int width, int height, float scale = 1.0f) const;

    static constexpr int kLineWidth = 2;
    static constexpr int kHandleWidth = 12;
    static constexpr int kHandleHeight = 32;

    friend bool operator==(const TextureCompare&, const TextureCompare&) = default;

private:
    CompareKind m_kind = CompareKind::Off;
    std::string m_other;
    float m_split = 0.5f;
};

}  // namespace kelo
