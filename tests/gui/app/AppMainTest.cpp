// The application as started with no arguments, on a display of its own since its tests
// drive the pointer and the keyboard.

#include "GuiHarness.h"

int main(int argc, char** argv) {
    return RunGuiTests(argc, argv, {});
}
