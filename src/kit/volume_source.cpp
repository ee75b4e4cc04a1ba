// The program's volume table is the system's. Nothing else may live in this file (a test program
// replaces all of it).
#include "kit/volumes.h"

std::shared_ptr<const CVolumeTable> BuildVolumeTable()
{
    return BuildSystemVolumeTable();
}
