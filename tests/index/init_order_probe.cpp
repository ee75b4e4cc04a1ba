// An ordinarily initialised global in a translation unit of its own, as the application object
// is: whatever the link order, the folder index must already exist when it is constructed.
#include "index/folder_index.h"

#include "init_order_probe.h"

namespace {

struct CProbe {
    CProbe()
    {
        g_folderIndex.Append("probe entry");
        g_nProbeCountSeen = g_folderIndex.GetCount();
    }
};

CProbe g_probe;

}  // namespace

int g_nProbeCountSeen = -1;
