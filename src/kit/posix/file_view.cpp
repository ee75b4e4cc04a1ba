#include "kit/file_view.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "kit/file.h"

namespace {

// The views the fault handler knows: a fixed table, read by the handler without a lock (it may
// run on any thread, at any moment). A slot is claimed by a compare-and-swap of its start; its
// length is set before the start is published and cleared after the start is withdrawn.
constexpr int kSlots = 32;

struct CViewSlot {
    std::atomic<std::uintptr_t> nStart{0};
    std::atomic<std::uintptr_t> nLength{0};
    std::atomic<bool> bCut{false};
};

CViewSlot g_slots[kSlots];
struct sigaction g_previous;  // the handler before ours, for faults that are not a view's
std::once_flag g_installed;
bool g_bInstalled = false;

void OnBusFault(int nSignal, siginfo_t* pInfo, void* pContext)
{
    const auto nAt = reinterpret_cast<std::uintptr_t>(pInfo->si_addr);
    for (CViewSlot& slot : g_slots) {
        const std::uintptr_t nStart = slot.nStart.load(std::memory_order_acquire);
        if (nStart == 0 || nAt < nStart || nAt - nStart >= slot.nLength.load(std::memory_order_acquire)) continue;
        // The file was cut under the view: the page becomes zeros (the faulting read then goes
        // on with them), and the view says so to its reader.
        slot.bCut.store(true, std::memory_order_seq_cst);
        const auto nPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        void* pPage = reinterpret_cast<void*>(nAt & ~(nPage - 1));
        if (::mmap(pPage, nPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) return;
        break;
    }
    // Not a view's fault (or no page could take its place): whatever was there before handles it.
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(nSignal, pInfo, pContext);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(nSignal);
        return;
    }
    // The default action: the fault happens again on return, now with the default handler.
    ::signal(nSignal, SIG_DFL);
}

void InstallHandler()
{
    struct sigaction action {};
    action.sa_sigaction = OnBusFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    g_bInstalled = ::sigaction(SIGBUS, &action, &g_previous) == 0;
}

}  // namespace

bool CFileView::Map(const CFile& file, std::uint64_t nSize)
{
    Unmap();
    if (file.m_hFile < 0 || nSize == 0 || nSize > SIZE_MAX) return false;
    std::call_once(g_installed, InstallHandler);
    if (!g_bInstalled) return false;
    int nSlot = -1;
    for (int i = 0; i < kSlots && nSlot < 0; ++i) {
        std::uintptr_t nFree = 0;
        // Reserved with 1 until the mapping's address is known.
        if (g_slots[i].nStart.compare_exchange_strong(nFree, 1)) nSlot = i;
    }
    if (nSlot < 0) return false;
    void* p = ::mmap(nullptr, static_cast<std::size_t>(nSize), PROT_READ, MAP_SHARED, file.m_hFile, 0);
    if (p == MAP_FAILED) {
        g_slots[nSlot].nStart.store(0);
        return false;
    }
    ::madvise(p, static_cast<std::size_t>(nSize), MADV_SEQUENTIAL);
    CViewSlot& slot = g_slots[nSlot];
    slot.bCut.store(false);
    slot.nLength.store(static_cast<std::uintptr_t>(nSize), std::memory_order_release);
    slot.nStart.store(reinterpret_cast<std::uintptr_t>(p), std::memory_order_release);
    m_pData = static_cast<const char*>(p);
    m_nSize = nSize;
    m_nSlot = nSlot;
    m_hFile = file.m_hFile;
    return true;
}

void CFileView::Unmap()
{
    if (m_pData == nullptr) return;
    // Withdrawn from the handler first: nothing reads the view any more.
    CViewSlot& slot = g_slots[m_nSlot];
    slot.nStart.store(1, std::memory_order_release);  // still reserved while it is cleared
    slot.nLength.store(0, std::memory_order_release);
    ::munmap(const_cast<char*>(m_pData), static_cast<std::size_t>(m_nSize));
    slot.nStart.store(0, std::memory_order_release);
    m_pData = nullptr;
    m_nSize = 0;
    m_nSlot = -1;
    m_hFile = -1;
}

bool CFileView::Covers(std::uint64_t nEnd) const
{
    if (m_pData == nullptr || nEnd > m_nSize || g_slots[m_nSlot].bCut.load(std::memory_order_seq_cst)) return false;
    struct stat st {};
    return ::fstat(m_hFile, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= nEnd;
}
