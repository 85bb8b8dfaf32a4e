#pragma once
// What is process-wide in the program, and why; everything else is owned by an object that a
// program or a test makes (the application object owns the scene, the textures and the
// devices; kelotool and each test build their own).
//
// Services platform/ installs, because the thing they serve is itself one per process:
// - the SIGBUS guard (MappedFile.cpp): a signal handler is the process's, so the table of
//   live mappings it reads is too; installed at the first mapping, never removed (a mapping
//   may be read on any thread until the end).
// - the stop-signal guard of outputs under way (OutputFile.cpp): SIGINT, SIGTERM and the
//   like end the whole process, so its handlers and the table of files they remove are the
//   process's; installed at the first output.
// - the part threads (ParallelFor.cpp): one pool shared by every caller, so that the calls
//   of several threads do not each make threads; made at the first call that has parts to
//   share, joined at exit.
// - the message-box handler and the input source (MessageBox.h, Input.h): the program has
//   one user interface; the application installs its toolkit's and removes them at its end,
//   tests install captures. The viewer's handler lives to the end of the process
//   (CViewerApp.cpp), because a worker the shutdown did not wait for may still return
//   through it.
// - the trace sink (Trace.h): one standard error; whether traces reach it is set once at
//   start from the program's options, and a test's capture takes them while alive.
//
// Elsewhere, each documented where it lives:
// - the EGL display of the software devices (framework GlContext.cpp): EGL's displays are
//   one per process; initialised with the first software context, terminated with the last.
// - the classic C locale of the SKN scanner (mesh SknScanner.cpp): made once before main,
//   freed at exit, because the toolkit may switch the process's own locale.
//
// The environment is read once, at start, into each program's options (the viewer's
// CommandLineInfo, kelotool's ToolOptions, both holding the EnvironmentOptions of the layers
// below), which are passed down; nothing below the programs reads it.
