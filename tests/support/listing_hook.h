// For test programs that change a folder while it is listed: linking this library replaces the
// program's kit/posix/listing_seam.cpp with one that calls the hook set here, just before a
// listing's first read of its folder (after the listing looked at the folder), on whichever
// thread lists.
#pragma once

#include <functional>

// fd: the folder being listed, open for reading.
using ListingReadHook = std::function<void(int fd)>;

// Set only while no listing runs; an empty hook (the default) for none.
void SetListingReadHookForTest(ListingReadHook hook);
