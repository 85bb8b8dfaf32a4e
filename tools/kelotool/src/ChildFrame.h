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
// A child that ends before its whole frame is sent gives Failure::Renderer with a line saying
// how it ended. One that sent it is left to end on its own: WaitForChildFrame waits for that.
[[nodiscard]] SceneFrame RenderSceneFrameInChild(const SceneFrameRequest& request);
void WaitForChildFrame();

// Ends the child drawing now, if there is one. Safe in a signal handler.
void KillChildFrame() noexcept;
