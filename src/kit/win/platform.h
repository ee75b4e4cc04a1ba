// For the window layer's own files: what its shared part and each platform's part give each
// other.
#pragma once

#include "kit/cstring.h"
#include "kit/types.h"
#include "kit/win/msgbox.h"

// The full path of the running executable (platform).
CString AfxGetModulePath();

// The message box type with the exclamation icon added where the rules add it (shared).
UINT AfxApplyIconRule(UINT nType);
