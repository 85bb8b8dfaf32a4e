#include "app/DirectoryScan.h"

DirectoryScanState& ScanState() {
    static DirectoryScanState state;
    return state;
}
