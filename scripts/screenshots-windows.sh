#!/usr/bin/env bash
# Redraws docs/main-window-wine.png and docs/about-box-wine.png: the Windows build's windows under
# Wine on a virtual X server, drawn by the system's dialog manager (Wine draws the frames itself
# here, as there is no window manager). Needs the packages of scripts/deps.sh test.
# Usage: scripts/screenshots-windows.sh [BUILD_DIR]   (default build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
scripts/deps.sh test
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build "$build" --target win32_screenshots
export TV_WINEPREFIX=$PWD/$build/wineprefix-shots WINEPREFIX=$PWD/$build/wineprefix-shots WINEDEBUG=-all
cmake/wine-run.sh reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null
wineserver -w
# The title bars' buttons are glyphs of the Marlett font, which the prefix lacks: without it Wine
# draws the letters that stand for them ("r" for the close button). Wine's own copy (Debian's
# fonts-wine) goes into the prefix's Fonts folder, where Wine looks.
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
mkdir -p docs
xvfb-run -a -s "-screen 0 1024x768x24" cmake/wine-run.sh "$build/tests/win32/win32_screenshots.exe" docs
wineserver -k 2>/dev/null || true
# The program writes its pictures uncompressed; compress them.
python3 - docs/main-window-wine.png docs/about-box-wine.png <<'PY'
import struct, sys, zlib
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    out, pos, idat = data[:8], 8, b""
    chunks = []
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IDAT":
            idat += body
        else:
            chunks.append((kind, body))
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    for kind, body in chunks:
        if kind == b"IEND":
            out += chunk(b"IDAT", zlib.compress(zlib.decompress(idat), 9))
        out += chunk(kind, body)
    open(path, "wb").write(out)
PY
