// The tool's reloads run with the default options. A test seam (cli/reload.h): kept apart from
// the reload so that a test variant of the tool can link its own definition instead
// (tests/cli/test_hooks.cpp).
#include "cli/reload.h"

const CReloadOptions& GetReloadOptions()
{
    static const CReloadOptions options;
    return options;
}
