// The program's resources: the two dialog templates, its one string and its version record.
// The icon group IDR_MAINFRAME is embedded as Qt resources (icons/) and loaded with LoadIcon.
#pragma once

#include <cstdint>

#include "kit/cstring.h"
#include "kit/types.h"
#include "kit/win/dialog.h"
#include "ui/res/resource.h"

// The template with that identifier (IDD_SEARCH_DIALOG or IDD_ABOUTBOX).
const CDialogTemplate& GetDialogTemplate(UINT nIDTemplate);

// The string with that identifier; empty when the program has none.
CString LoadResourceString(UINT nID);

// The version record of the program file.
struct CVersionRecord {
    // The fixed part.
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;

    // The string block 040904B0 (English (US), Unicode), its entries in this order.
    struct CEntry {
        LPCTSTR pszKey;
        LPCTSTR pszValue;
    };
    LPCTSTR pszBlock;
    CEntry entries[8];

    // The translation list: one language and code page pair.
    std::uint16_t wLanguage;
    std::uint16_t wCodePage;
};

const CVersionRecord& GetVersionRecord();
