#pragma once
// The renderers of a turntable's frames: children of this program (SheetRenderer's), each
// drawing the frames of the turns it is given with the mesh read once, so that a turntable's
// frames are drawn side by side as a sheet's tiles are, and a fault inside the driver ends
// a child rather than the command, which then leaves no output behind.

#include <string>
#include <vector>

#include "Commands.h"
#include "SceneFrame.h"
#include "SheetRenderer.h"

// Starts `renderer` drawing frames as `request` asks (its mesh, texture, size, background,
// switches and view; its angle about X is the one the turns start from). False, with `why`,
// when it cannot be started.
bool StartTurntableRenderer(SheetRenderer& renderer, const SceneFrameRequest& request,
                            std::string& why);

// Asks the renderer for the frames at `anglesX`, in that order; Receive gives them. False,
// with `why`, when it cannot be asked.
bool AskTurns(SheetRenderer& renderer, const SceneFrameRequest& request,
              const std::vector<float>& anglesX, std::string& why);

// The child's side: `kelotool turntable-renderer ...` with its channel on descriptor 3.
int RunTurntableRenderer(const std::vector<std::string>& args, const ToolOptions& options);
