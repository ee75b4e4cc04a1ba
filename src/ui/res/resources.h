// The program's resources: the two dialog templates and its one string. The icon group
// IDR_MAINFRAME is embedded as Qt resources (icons/) and loaded with LoadIcon; on Windows the
// icon group and the version record are the resource script's (tarnvale.rc).
#pragma once

#include "kit/cstring.h"
#include "kit/types.h"
#include "kit/win/dialog.h"
#include "ui/res/resource.h"

// The template with that identifier (IDD_SEARCH_DIALOG or IDD_ABOUTBOX).
const CDialogTemplate& GetDialogTemplate(UINT nIDTemplate);

// The string with that identifier; empty when the program has none.
CString LoadResourceString(UINT nID);
