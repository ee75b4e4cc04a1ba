// The old per-machine store's place. Nothing else may live in this file (a test program replaces
// all of it).
#include "kit/win32/store_place.h"

CString GetLegacyStorePath() { return CString("C:\\folders.dat"); }
