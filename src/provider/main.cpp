// tarnvale-search-provider: answers GNOME Shell's and KRunner's searches from the folder index's
// store. D-Bus starts it on the first call (its service file) and it ends after a minute without
// calls.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "kit/exceptions.h"
#include "kit/fs.h"
#include "provider/bus_objects.h"

namespace {

constexpr int kIdleMs = 60 * 1000;

constexpr const char* kHelp = R"(Usage: tarnvale-search-provider [--idle-seconds N]
Answers the desktop's search (GNOME Shell, KRunner) with the folders of the
Tarnvale index, on the session bus as org.tarnvale.SearchProvider. D-Bus starts
it when the desktop first asks; it ends after a minute without calls.

      --idle-seconds N  End after N seconds without calls instead
  -h, --help            Print this help and exit
      --version         Print the version and exit
)";

struct COptions {
    int nIdleMs = kIdleMs;
};

// The options, or the exit status for a command line answered without serving.
std::optional<int> ReadOptions(int argc, char** argv, COptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view strArg = argv[i];
        if (strArg == "--help" || strArg == "-h") return std::fputs(kHelp, stdout) >= 0 ? 0 : 2;
        if (strArg == "--version") return std::puts("tarnvale-search-provider " TARNVALE_VERSION) >= 0 ? 0 : 2;
        if (strArg == "--idle-seconds" && i + 1 < argc) {
            char* pEnd = nullptr;
            const long nSeconds = std::strtol(argv[++i], &pEnd, 10);
            if (*pEnd == '\0' && nSeconds > 0 && nSeconds <= 24L * 3600) {
                options.nIdleMs = static_cast<int>(nSeconds * 1000);
                continue;
            }
        }
        std::fprintf(stderr, "tarnvale-search-provider: unknown argument: %s\n", argv[i]);
        return 2;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    COptions options;
    if (const std::optional<int> nStatus = ReadOptions(argc, argv, options)) return *nStatus;

    // Qt is given the program's name alone: its own options change nothing here.
    int nQtArgc = 1;
    QCoreApplication app(nQtArgc, argv);

    std::string strStore;
    try {
        strStore = GetStoreReadPath();
    } catch (const CError&) {
        // No home folder, so no store: the service answers with nothing.
    }

    RegisterProviderTypes();
    CIdleExit idle(options.nIdleMs);
    CProviderState state{CFolderQuery(strStore), idle};
    CShellSearchProvider shell(state);
    CRunner runner(state);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fputs("tarnvale-search-provider: no session bus\n", stderr);
        return 1;
    }
    const auto exports = QDBusConnection::ExportAllSlots;
    if (!bus.registerObject(kShellObjectPath, &shell, exports) ||
        !bus.registerObject(kRunnerObjectPath, &runner, exports)) {
        std::fputs("tarnvale-search-provider: cannot export the search objects\n", stderr);
        return 1;
    }
    // The name last, so that a call queued during activation finds the objects in place.
    if (!bus.registerService(kServiceName)) {
        std::fprintf(stderr, "tarnvale-search-provider: %s is already served\n", kServiceName);
        return 1;
    }
    return app.exec();
}
