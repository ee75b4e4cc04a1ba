// The program's listings are not watched between their look at a folder and their first read.
// Nothing else may live in this file (a test program replaces all of it).
#include "kit/dirlist.h"

void BeforeFirstListingRead(int) {}
