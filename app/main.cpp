/*
 * Program entry: hands the command line to KeloMain and returns its result.
 */
#include "app/CViewerApp.h"
#include "app/CommandLine.h"

wxIMPLEMENT_APP_NO_MAIN(kelo::CViewerApp);

int main(int argc, char** argv) {
    return kelo::KeloMain(argc, argv);
}
