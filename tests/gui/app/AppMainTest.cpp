// The application as started with no arguments.

#include "GuiHarness.h"

int main(int argc, char** argv) {
    return RunGuiTests(argc, argv, {});
}
