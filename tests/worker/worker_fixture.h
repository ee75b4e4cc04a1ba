// What the scan worker's tests share: two roots on temporary trees behind a fixture volume table,
// a per-test state folder for the store, a main window that records what the worker does to it,
// and a hook that holds the worker at exact steps.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gate.h"
#include "index/folder_index.h"
#include "index/folder_list.h"
#include "kit/thread.h"
#include "kit/volumes.h"
#include "kit/wnd.h"
#include "scan/walk.h"
#include "scan/worker.h"
#include "support/fault.h"
#include "support/volume_fixture.h"

namespace worker_test {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Long enough never to run out on a loaded machine; only reached if a worker fails to end.
constexpr auto kForever = std::chrono::seconds(60);

inline Strings Items(const CFolderList& list)
{
    Strings out;
    for (const std::string_view entry : list) out.emplace_back(entry);
    return out;
}

inline Strings Concat(Strings a, const Strings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The index a stop leaves: the folders gathered, then the stored entries not among them, each
// once, in store order.
inline Strings BehindStop(Strings gathered, const Strings& stored)
{
    std::set<std::string> present(gathered.begin(), gathered.end());
    for (const std::string& s : stored)
        if (present.insert(s).second) gathered.push_back(s);
    return gathered;
}

inline std::optional<std::string> ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& strPath, const std::string& strBytes)
{
    std::ofstream(strPath, std::ios::binary | std::ios::trunc) << strBytes;
}

// The folders of a tree breadth-first, each folder's subfolders in the order the file system
// lists them (readdir gives the same order as any other listing of an unchanged folder); names
// that begin with a dot and anything that is not a real folder are left out.
inline Strings BreadthFirst(const std::string& strRoot)
{
    Strings out;
    std::deque<std::string> pending{strRoot};
    while (!pending.empty()) {
        const std::string strFolder = pending.front();
        pending.pop_front();
        out.push_back(strFolder);
        DIR* pDir = opendir(strFolder.c_str());
        if (pDir == nullptr) continue;
        while (const dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] == '.') continue;
            const std::string strPath = strFolder + "/" + pEntry->d_name;
            struct stat st {};
            if (lstat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) pending.push_back(strPath);
        }
        closedir(pDir);
    }
    return out;
}

// A control of the fake main window; every change is written to the window's log.
class CFakeControl : public CWnd {
public:
    CFakeControl(int nID, Strings* pLog, BOOL bEnabled) : m_nID(nID), m_pLog(pLog), m_bEnabled(bEnabled) {}
    void SetWindowText(LPCTSTR psz) override
    {
        m_strText = psz;
        m_pLog->push_back(std::to_string(m_nID) + " text \"" + psz + "\"");
    }
    CString GetWindowText() const override { return m_strText; }
    BOOL EnableWindow(BOOL b) override
    {
        const BOOL bWasDisabled = !m_bEnabled;
        m_bEnabled = b;
        m_pLog->push_back(std::to_string(m_nID) + (b ? " enabled" : " disabled"));
        return bWasDisabled;
    }
    BOOL IsWindowEnabled() const override { return m_bEnabled; }
    void SetEnabledQuietly(BOOL b) { m_bEnabled = b; }

private:
    int m_nID;
    Strings* m_pLog;
    BOOL m_bEnabled;
    CString m_strText;
};

// Carries the worker's changes to the test's thread, which applies them when it drains the queue.
// After Close (the window is gone) changes are dropped, as the real window's poster does.
class CQueuePoster : public CWndPoster {
public:
    void Post(std::function<void(CWnd&)> fn) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bClosed) m_queue.push_back(std::move(fn));
    }
    void Drain(CWnd& wnd)
    {
        std::deque<std::function<void(CWnd&)>> work;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            work.swap(m_queue);
        }
        for (auto& fn : work) fn(wnd);
    }
    void Close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosed = true;
        m_queue.clear();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void(CWnd&)>> m_queue;
    bool m_bClosed = false;
};

// The main window as OnReload leaves it: Find and Reload disabled, Stop enabled, the status line
// empty. Only the test's thread touches it; the worker reaches it through the poster.
class CFakeMain : public CWnd {
public:
    CFakeMain()
    {
        m_controls.try_emplace(1001, 1001, &m_log, FALSE);
        m_controls.try_emplace(1002, 1002, &m_log, FALSE);
        m_controls.try_emplace(1003, 1003, &m_log, TRUE);
        m_controls.try_emplace(1006, 1006, &m_log, TRUE);
    }
    CWnd* GetDlgItem(int nID) const override
    {
        auto it = m_controls.find(nID);
        return it == m_controls.end() ? nullptr : const_cast<CFakeControl*>(&it->second);
    }
    std::unique_ptr<CWnd> CreateRemote() override { return std::make_unique<CRemoteWnd>(m_pPoster); }
    void ReportWorkerFailure(const CString& strText) override { m_log.push_back("failure \"" + strText.Str() + "\""); }

    // Applies what the worker has posted so far; returns the whole log.
    const Strings& Drain()
    {
        m_pPoster->Drain(*this);
        return m_log;
    }
    void Close() { m_pPoster->Close(); }

    // What OnReload does to the buttons before it starts a worker (not written to the log).
    void EnterScanning()
    {
        m_controls.at(1001).SetEnabledQuietly(FALSE);
        m_controls.at(1002).SetEnabledQuietly(FALSE);
        m_controls.at(1006).SetEnabledQuietly(TRUE);
    }

    std::string Status() const { return m_controls.at(1003).GetWindowText().Str(); }
    // "FRS": Find, Reload, Stop; upper case enabled, lower case disabled.
    std::string Buttons() const
    {
        std::string s;
        s += m_controls.at(1001).IsWindowEnabled() ? 'F' : 'f';
        s += m_controls.at(1002).IsWindowEnabled() ? 'R' : 'r';
        s += m_controls.at(1006).IsWindowEnabled() ? 'S' : 's';
        return s;
    }

private:
    Strings m_log;
    std::map<int, CFakeControl> m_controls;
    std::shared_ptr<CQueuePoster> m_pPoster = std::make_shared<CQueuePoster>();
};

// The window's side of the scan, as the window's layer implements it: each change goes through
// the worker thread's main window (a remote of CFakeMain) to the control by its identifier.
class CFakeScanView : public CScanView {
public:
    void SetStatusText(std::string_view strText) override
    {
        Change(1003, [text = CString(strText)](CWnd& c) { c.SetWindowText(text); });
    }
    void EnableIdleButtons() override
    {
        Change(1001, [](CWnd& c) { c.EnableWindow(TRUE); });
        Change(1002, [](CWnd& c) { c.EnableWindow(TRUE); });
        Change(1006, [](CWnd& c) { c.EnableWindow(FALSE); });
    }
    void ReportScanFailure(std::string_view strText) override
    {
        if (CWnd* pMain = AfxGetMainWnd()) pMain->ReportWorkerFailure(CString(strText));
    }

private:
    template <class Fn>
    static void Change(int nID, Fn fn)
    {
        if (CWnd* pMain = AfxGetMainWnd())
            if (CWnd* pControl = pMain->GetDlgItem(nID)) fn(*pControl);
    }
};

// One place where the hook holds the worker, the first time it gets there.
struct CHold {
    CScanStep step;
    std::string strFolder;  // for beforeStopRead and afterFolderListed
    CGate reached;
    CGate release;
    std::function<void()> onReach;  // runs on the worker instead of waiting, when set
    std::atomic<bool> bHit{false};
};

// Public throughout, so that the child processes of death tests can drive it too.
class ScanWorkerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // One name per run of the program, which the child processes of death tests inherit, so
        // that they work on their parent's tree and store.
        if (std::getenv("TARNVALE_WORKER_TEST_RUN") == nullptr)
            ::setenv("TARNVALE_WORKER_TEST_RUN", std::to_string(::getpid()).c_str(), 1);
        std::string strName = std::string("tarnvale-worker-") + std::getenv("TARNVALE_WORKER_TEST_RUN") + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& ch : strName)
            if (ch == '/') ch = '_';
        m_base = std::filesystem::temp_directory_path() / strName;
        std::filesystem::remove_all(m_base);
        std::filesystem::create_directories(m_base / "state");
        ::setenv("XDG_STATE_HOME", (m_base / "state").c_str(), 1);
        m_strStore = (m_base / "state" / "tarnvale" / "folders.dat").string();

        m_strRootA = (m_base / "alpha").string();
        m_strRootB = (m_base / "beta").string();
        for (const char* psz : {"alpha/one/deep/deeper", "alpha/two/sub", "alpha/three", "alpha/.hidden/inside",
                                "beta/x", "beta/y/z", "beta/Mixed Case"})
            std::filesystem::create_directories(m_base / psz);
        WriteFile((m_base / "alpha/notes").string(), "a file, not a folder");
        std::filesystem::create_directory_symlink(m_base / "alpha/one", m_base / "alpha/link");
        // Something that is not a fixed or network filesystem, which no scan walks.
        std::filesystem::create_directories(m_base / "scratch/tmpdir");
        UseRoots({m_strRootA, m_strRootB});

        m_ui.m_pMainWnd = &m_main;
        AfxSetThread(&m_ui);
        g_folderIndex.RemoveAll();
        ClearFaults();
    }

    void TearDown() override
    {
        ReleaseAll();
        EXPECT_EQ(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);
        m_options = CScanOptions{};
        ClearFaults();
        ResetVolumeTableForTesting();
        AfxSetThread(nullptr);
        g_folderIndex.RemoveAll();
        std::error_code ec;
        std::filesystem::remove_all(m_base, ec);
    }

    // The volume table: each root an ext4 filesystem of its own disk, plus a tmpfs beside them.
    void UseRoots(const Strings& roots)
    {
        std::string strInfo = "20 1 0:21 / /proc rw - proc proc rw\n";
        int nDisk = 1;
        for (const std::string& strRoot : roots) {
            strInfo += std::to_string(20 + nDisk) + " 1 8:" + std::to_string(16 * nDisk) + " / " + strRoot +
                       " rw,relatime - ext4 /dev/sd" + static_cast<char>('a' + nDisk) + " rw\n";
            ++nDisk;
        }
        strInfo += "40 1 0:30 / " + (m_base / "scratch").string() + " rw - tmpfs tmpfs rw\n";
        SetVolumeTableForTesting(strInfo, [](dev_t, const std::string&) { return false; });
    }

    // The folder index a completed scan of both roots gives.
    Strings FullWalk() const { return Concat(BreadthFirst(m_strRootA), BreadthFirst(m_strRootB)); }

    CHold& Hold(CScanStep step, const std::string& strFolder = {})
    {
        m_holds.push_back(std::make_unique<CHold>());
        m_holds.back()->step = step;
        m_holds.back()->strFolder = strFolder;
        return *m_holds.back();
    }

    // The worker's entry with the fixture's options: ScanThreadProc's, with options passed in.
    void ScanProc()
    {
        CFakeScanView view;
        ScanAllDrives(m_bStop.get_token(), &view, m_options);
    }

    // Starts the worker as OnReload does, with m_options, and a step hook that watches for the
    // holds (and, when onStep is set, calls it first).
    void StartScan()
    {
        m_main.EnterScanning();
        m_options.onStep = [this](CScanStep step, std::string_view strFolder, const CFolderWalk&) {
            if (onStep) onStep(step, strFolder);
            for (auto& pHold : m_holds) {
                if (pHold->step != step || pHold->strFolder != strFolder) continue;
                if (pHold->bHit.exchange(true)) continue;
                if (pHold->onReach) {
                    pHold->onReach();
                } else {
                    pHold->reached.Open();
                    pHold->release.Wait();
                }
            }
        };
        StartWorkerThread([this](std::stop_token) { ScanProc(); });
    }

    // Waits for the worker to end and applies its window changes.
    void FinishScan()
    {
        ReleaseAll();
        ASSERT_EQ(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);
        m_options.onStep = nullptr;
        onStep = nullptr;
        for (auto& pHold : m_holds) EXPECT_TRUE(pHold->bHit.load()) << "the worker never reached a hold";
        m_holds.clear();
        m_main.Drain();
    }

    void RunScan()
    {
        StartScan();
        FinishScan();
    }

    void ReleaseAll()
    {
        for (auto& pHold : m_holds) pHold->release.Open();
    }

    // The store's entries, read into a list of their own (the folder index is left alone).
    Strings StoredEntries()
    {
        Strings saved = Items(g_folderIndex);
        g_folderIndex.RemoveAll();
        LoadFolderIndex();
        Strings stored = Items(g_folderIndex);
        g_folderIndex.RemoveAll();
        for (const std::string& s : saved) g_folderIndex.Append(s);
        return stored;
    }

    Strings ScanningLog(const Strings& roots) const
    {
        Strings log;
        for (const std::string& strRoot : roots) log.push_back("1003 text \"Scanning " + strRoot + "\"");
        return log;
    }
    static Strings EndLog() { return {"1003 text \"\"", "1001 enabled", "1002 enabled", "1006 disabled"}; }

    std::filesystem::path m_base;
    std::string m_strStore;
    std::string m_strRootA;
    std::string m_strRootB;
    // The window's stop source, whose token the worker gets; replaced as OnReload does.
    std::stop_source m_bStop;
    CScanOptions m_options;  // the worker's: set while no worker runs
    // Runs on the worker at every step, before the holds are looked at; set while no worker runs.
    std::function<void(CScanStep step, std::string_view strFolder)> onStep;
    CFakeMain m_main;
    CWinThread m_ui;
    std::vector<std::unique_ptr<CHold>> m_holds;
};

}  // namespace worker_test
