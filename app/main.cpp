#include "app/CViewerApp.h"
#include "app/CommandLine.h"

wxIMPLEMENT_APP_NO_MAIN(CViewerApp);

int main(int argc, char** argv) {
    return KeloMain(argc, argv);
}
