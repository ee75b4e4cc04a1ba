// Not a test: shows the main window and the About box under the system's dialog manager and
// writes each, frame included, as a PNG file for the documentation. scripts/screenshots.sh runs
// it under Wine on a virtual X display.
// Usage: win32_screenshots OUTPUT_FOLDER
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "index/folder_index.h"
#include "kit/thread.h"
#include "kit/win/winapp.h"
#include "ui/about_dlg.h"
#include "ui/folder_search_dlg.h"
#include "win_test_support.h"

using namespace win_test;

namespace {

// Works bit by bit on the reflected CRC-32 that PNG uses. The inversion on entry and on exit turns
// the default 0 into the all-ones start value, and lets an earlier result be passed as crc to go
// on with further bytes.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // The subtraction gives all ones when the low bit is set and 0 otherwise, so the
        // polynomial is mixed in only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG and the zlib checksum need: 0x01020304 goes out as 01 02 03
// 04.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// The length counts the data alone, while the CRC covers the type and the data but not the length.
// pszType must have at least four characters.
void Chunk(std::vector<std::uint8_t>& png, const char* pszType, const std::vector<std::uint8_t>& data)
{
    Put32(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(pszType, pszType + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    Put32(png, Crc32(body.data(), body.size()));
}

// RGB rows as a PNG with stored (uncompressed) deflate blocks: no compression library needed.
bool WritePng(const std::filesystem::path& path, int cx, int cy, const std::vector<std::uint8_t>& rgb)
{
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < cy; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + static_cast<std::ptrdiff_t>(y) * cx * 3,
                   rgb.begin() + static_cast<std::ptrdiff_t>(y + 1) * cx * 3);
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        if (n == 0) break;
    }
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(cx));
    Put32(header, static_cast<std::uint32_t>(cy));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return out.good();
}

// The window as the screen shows it, its frame and title bar included (Wine draws them itself when
// its X11 driver is told not to leave them to a window manager, as scripts/screenshots.sh does).
bool Capture(HWND hWnd, const std::filesystem::path& path)
{
    // The X server shows a new window, and what is drawn into it, some time after the system made
    // it.
    ::RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ::GdiFlush();
    ::Sleep(500);
    RECT rc;
    ::GetWindowRect(hWnd, &rc);
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    const HDC hScreen = ::GetDC(nullptr);
    const HDC hDC = ::CreateCompatibleDC(hScreen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = -cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* pBits = nullptr;
    const HBITMAP hBmp = ::CreateDIBSection(hScreen, &bi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    const HGDIOBJ hOld = ::SelectObject(hDC, hBmp);
    ::BitBlt(hDC, 0, 0, cx, cy, hScreen, rc.left, rc.top, SRCCOPY);
    ::GdiFlush();
    std::vector<std::uint8_t> rgb;
    const auto* p = static_cast<const std::uint8_t*>(pBits);
    for (int i = 0; i < cx * cy; ++i) rgb.insert(rgb.end(), {p[i * 4 + 2], p[i * 4 + 1], p[i * 4]});
    ::SelectObject(hDC, hOld);
    ::DeleteObject(hBmp);
    ::DeleteDC(hDC);
    ::ReleaseDC(nullptr, hScreen);
    return WritePng(path, cx, cy, rgb);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    const auto state = std::filesystem::temp_directory_path() / "tv-screenshots";
    std::filesystem::create_directories(state);
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", state.wstring().c_str());
    CWinApp app;
    g_folderIndex.RemoveAll();
    SaveFolderIndex();  // an empty store: the window opens idle

    bool bOk = true;
    CFolderSearchDlg dlg;
    AfxGetThread()->m_pMainWnd = &dlg;
    RunModalWithSteps(dlg, {
                               [&] { ::SetWindowTextW(::GetDlgItem(dlg.GetSafeHwnd(), IDC_SEARCH_EDIT), L"fonts"); },
                               [&] { bOk &= Capture(dlg.GetSafeHwnd(), out / "main-window-wine.png"); },
                               [&] { ::PostMessageW(dlg.GetSafeHwnd(), WM_COMMAND, IDC_ABOUT, 0); },
                               // The dialog manager shows the About box once its loop has found nothing to do, which a
                               // step's timer may come before.
                               [] {},
                               [&] {
                                   const HWND hAbout = ::GetLastActivePopup(dlg.GetSafeHwnd());
                                   bOk &= hAbout != dlg.GetSafeHwnd() && ::IsWindowVisible(hAbout) &&
                                          Capture(hAbout, out / "about-box-wine.png");
                                   ::PostMessageW(hAbout, WM_COMMAND, IDOK, 0);
                               },
                               [] {},
                           });
    std::filesystem::remove_all(state);
    std::printf("%s\n", bOk ? "written" : "failed");
    return bOk ? 0 : 1;
}
