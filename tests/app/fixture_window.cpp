// The window program with the mount table a test gives in TV_TEST_MOUNTINFO (as
// /proc/self/mountinfo spells it) instead of the system's, so that a test driving it from outside
// the process (over AT-SPI) can have it scan a small tree; otherwise the program itself.
#include <sys/types.h>

#include <cstdlib>

#include "app/folder_search_app.h"
#include "support/volume_fixture.h"

int main(int argc, char** argv)
{
    if (const char* pszTable = std::getenv("TV_TEST_MOUNTINFO"))
        SetVolumeTableForTesting(pszTable, [](dev_t, const std::string&) { return false; });
    return TarnvaleMain(argc, argv);
}
