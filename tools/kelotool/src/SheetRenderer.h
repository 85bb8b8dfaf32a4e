#pragma once
// A renderer of sheet tiles (or of a turntable's frames) in a process of its own: this very
// program started again with the hidden `sheet-renderer` command (or `turntable-renderer`),
// which draws what it is asked over a socket. A fault
// inside the driver then ends that child, never the sheet's own process, which says in one
// line which mesh was being drawn and leaves its output as it was.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Commands.h"
#include "SceneFrame.h"

class SheetRenderer {
public:
    SheetRenderer() = default;
    // Closes the channel, and waits for the child, which ends when it reads no more.
    ~SheetRenderer();
    SheetRenderer(const SheetRenderer&) = delete;
    SheetRenderer& operator=(const SheetRenderer&) = delete;

    // Starts the child, drawing frames of `width` x `height` on `background` (0x00RRGGBB).
    // False, with `why`, when it cannot be started.
    bool Start(int width, int height, uint32_t background, std::string& why);
    // Starts another renderer child of this program: the hidden `command` with `args`, whose
    // frames hold at most `frameBytes` pixels. False, with `why`, when it cannot be started.
    bool StartCommand(const char* command, const std::vector<std::string>& args, size_t frameBytes,
                      std::string& why);

    // Asks for `mesh` drawn with each of `textures` (an empty name: none), one frame each,
    // as SceneFrameRenderer::RenderEach gives them; Receive gives them, in the order asked.
    // A renderer asked for the next mesh before it has sent this one's frames reads that
    // mesh while it draws. False, with `why`, when the child cannot be asked.
    bool Ask(const std::string& mesh, const std::vector<std::string>& textures, std::string& why);
    // The `count` frames of the oldest mesh asked for and not yet received. False, with `why`
    // saying how the child ended, when it did not answer whole; it is not used again.
    bool Receive(size_t count, std::vector<SceneFrame>& frames, std::string& why);

private:
    // Closes the channel and reaps the child; its wait status.
    int End();
    // End, with `why` saying how the child ended; false.
    bool Ended(std::string& why);

    pid_t m_child = -1;
    int m_channel = -1;
    size_t m_frameBytes = 0;
};

// The child's side: `kelotool sheet-renderer WIDTH HEIGHT RRGGBB` with its channel on
// descriptor 3. Draws each list (a mesh, then its textures) it reads and sends the frames
// back, until the channel ends; a list that is already there when a mesh's frames begin has
// its mesh read meanwhile.
int RunSheetRenderer(const std::vector<std::string>& args, const ToolOptions& options);
