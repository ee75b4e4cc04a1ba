/*
 * Keeps one process-wide hook and calls it with the folder's descriptor when set.
 */
#include "support/listing_hook.h"

#include <utility>

#include "kit/dirlist.h"

namespace {

ListingReadHook g_hook;

}  // namespace

void SetListingReadHookForTest(ListingReadHook hook)
{
    g_hook = std::move(hook);
}

void BeforeFirstListingRead(int fd)
{
    if (g_hook) g_hook(fd);
}
