#pragma once
// One frame drawn in a child process. The software rasteriser cannot be told to stop, and at
// a process's memory or time limit it dies inside the driver (a segmentation fault, or the
// kernel's kill at the hard CPU limit); drawn in a child, such an end is reported as one line
// by the parent, which alone writes the output.

#include <sys/types.h>
#include <string>
#include <vector>

#include "SceneFrame.h"

// The frame RenderSceneFrame draws, drawn in a child that inherits this process's limits.
// A child that does not end well gives Failure::Renderer with a line saying how it ended.
[[nodiscard]] SceneFrame RenderSceneFrameInChild(const SceneFrameRequest& request);

// Ends the child drawing now, if there is one. Safe in a signal handler.
void KillChildFrame() noexcept;

// A SceneFrameRenderer in a child process of its own, kept for many frames as the sheet's
// renderers are. A child that ends part-way (a fault inside the driver) fails the frames it
// owed, as the mesh's failure with a line saying how it ended, and the next request starts
// a new child. The caller's thread is the child's parent: the child ends with it.
class ChildRenderer {
public:
    ChildRenderer(int width, int height);
    ~ChildRenderer();
    ChildRenderer(const ChildRenderer&) = delete;
    ChildRenderer& operator=(const ChildRenderer&) = delete;

    // As SceneFrameRenderer::RenderEach.
    [[nodiscard]] std::vector<SceneFrame> RenderEach(const SceneFrameRequest& request,
                                                     const std::vector<std::string>& textures);

private:
    bool Start(std::string& why);
    void Stop();

    int m_width;
    int m_height;
    pid_t m_pid = -1;
    int m_socket = -1;
};
