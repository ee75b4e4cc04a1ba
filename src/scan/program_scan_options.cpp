// The program's scans run with the default options. Kept apart from the worker so that a test
// program can link its own definition instead (tests/support/).
#include "scan/worker.h"

const CScanOptions& GetProgramScanOptions()
{
    static const CScanOptions options;
    return options;
}
