// The program file's resources as the system reads them (the version record, the icon group) and
// the application's names from its own file name: the caption of its message boxes and its help
// file. Built into two copies, TARNVALE.EXE and APP.EXE, run with TV_EXPECTED_TITLE set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/win/msgbox.h"
#include "kit/win/winapp.h"
#include "ui/folder_search_dlg.h"
#include "ui/res/resources.h"
#include "win_test_support.h"

#undef LoadIcon  // the kit's, not the system's macro

using namespace win_test;

namespace {

CWinApp g_testApp;

// The version record the program file must carry.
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

constexpr CVersionRecord kVersion = {
    0xFEEF04BD,  // signature
    0x00010000,  // structure version 1.0
    0x00010000,
    0x00000001,  // file version 1.0.0.1
    0x00010000,
    0x00000001,  // product version 1.0.0.1
    0x3F,        // flags mask
    0,           // flags
    0x00000004,  // VOS__WINDOWS32
    0x00000001,  // VFT_APP
    0,           // subtype
    0,
    0,  // date
    "040904B0",
    {
        {"CompanyName", ""},
        {"FileDescription", "TARNVALE MFC Application"},
        {"FileVersion", "1, 0, 0, 1"},
        {"InternalName", "TARNVALE"},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "TARNVALE.EXE"},
        {"ProductName", "TARNVALE Application"},
        {"ProductVersion", "1, 0, 0, 1"},
    },
    0x0409,
    1200,
};

std::wstring ModulePath()
{
    wchar_t sz[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, sz, MAX_PATH);
    return sz;
}

std::vector<BYTE> VersionBlock()
{
    const std::wstring strPath = ModulePath();
    DWORD dwHandle = 0;
    const DWORD n = ::GetFileVersionInfoSizeW(strPath.c_str(), &dwHandle);
    std::vector<BYTE> block(n);
    if (n == 0 || !::GetFileVersionInfoW(strPath.c_str(), 0, n, block.data())) block.clear();
    return block;
}

TEST(Resources, TheVersionRecordIsTheProgramsOwn)
{
    std::vector<BYTE> block = VersionBlock();
    ASSERT_FALSE(block.empty());
    const CVersionRecord& want = kVersion;
    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT n = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&pFixed), &n));
    EXPECT_EQ(pFixed->dwSignature, want.dwSignature);
    EXPECT_EQ(pFixed->dwStrucVersion, want.dwStrucVersion);
    EXPECT_EQ(pFixed->dwFileVersionMS, want.dwFileVersionMS);
    EXPECT_EQ(pFixed->dwFileVersionLS, want.dwFileVersionLS);
    EXPECT_EQ(pFixed->dwProductVersionMS, want.dwProductVersionMS);
    EXPECT_EQ(pFixed->dwProductVersionLS, want.dwProductVersionLS);
    EXPECT_EQ(pFixed->dwFileFlagsMask, want.dwFileFlagsMask);
    EXPECT_EQ(pFixed->dwFileFlags, want.dwFileFlags);
    EXPECT_EQ(pFixed->dwFileOS, want.dwFileOS);
    EXPECT_EQ(pFixed->dwFileType, want.dwFileType);
    EXPECT_EQ(pFixed->dwFileSubtype, want.dwFileSubtype);
    for (const CVersionRecord::CEntry& entry : want.entries) {
        SCOPED_TRACE(entry.pszKey);
        const std::wstring strKey = L"\\StringFileInfo\\" + Wide(want.pszBlock) + L"\\" + Wide(entry.pszKey);
        wchar_t* pszValue = nullptr;
        UINT nChars = 0;
        ASSERT_TRUE(::VerQueryValueW(block.data(), strKey.c_str(), reinterpret_cast<void**>(&pszValue), &nChars));
        EXPECT_EQ(Utf8(std::wstring(pszValue)), entry.pszValue);
    }
    WORD* pTranslation = nullptr;
    ASSERT_TRUE(
        ::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pTranslation), &n));
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(pTranslation[0], want.wLanguage);
    EXPECT_EQ(pTranslation[1], want.wCodePage);
}

TEST(Resources, TheIconGroupHoldsA32And16PixelImageOf16ColoursInEnglishUk)
{
    const HMODULE hModule = ::GetModuleHandleW(nullptr);
    const HRSRC hGroup =
        ::FindResourceExW(hModule, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(IDR_MAINFRAME),
                          MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK));
    ASSERT_NE(hGroup, nullptr);
    const auto* p = static_cast<const BYTE*>(::LockResource(::LoadResource(hModule, hGroup)));
    ASSERT_NE(p, nullptr);
    const WORD nImages = static_cast<WORD>(p[4] | (p[5] << 8));
    ASSERT_EQ(nImages, 2);
    // Each entry: width, height, colours, reserved, planes (2), bits (2), bytes (4), identifier (2).
    const int sizes[] = {32, 16};
    for (int i = 0; i < 2; ++i) {
        const BYTE* e = p + 6 + 14 * i;
        EXPECT_EQ(e[0], sizes[i]);
        EXPECT_EQ(e[1], sizes[i]);
        EXPECT_EQ(e[2], 16);
        EXPECT_EQ(e[6] | (e[7] << 8), 4);  // bits per pixel
    }
    EXPECT_NE(LoadIcon(IDR_MAINFRAME), nullptr);
}

TEST(Names, TheTitleAndTheHelpFileComeFromTheProgramsFileName)
{
    CString strTitle, strHelp;
    AfxGetModuleNames("C:\\APPS\\TARNVALE.EXE", &strTitle, &strHelp);
    EXPECT_EQ(strTitle.Str(), "TARNVALE");
    EXPECT_EQ(strHelp.Str(), "C:\\APPS\\TARNVALE.HLP");
    AfxGetModuleNames("C:\\My.Apps\\app", &strTitle, &strHelp);
    EXPECT_EQ(strTitle.Str(), "app");
    EXPECT_EQ(strHelp.Str(), "C:\\My.Apps\\app.HLP");

    const char* pszExpected = std::getenv("TV_EXPECTED_TITLE");
    if (pszExpected == nullptr) GTEST_SKIP() << "run as one of the named copies";
    EXPECT_EQ(g_testApp.m_strAppName.Str(), pszExpected);
    std::string strPath = Utf8(ModulePath());
    EXPECT_EQ(g_testApp.m_strHelpFilePath.Str(), strPath.substr(0, strPath.rfind('.')) + ".HLP");
    CBoxWatcher boxes;
    AfxMessageBox("zzzq not found.", MB_OK);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].strCaption, pszExpected);
}

}  // namespace
