/*
 * Counts the calls of each kind and picks the one to fail, to precede with a hook or to cut short.
 * The setters fill a kind's slot and raise one shared armed flag; Hit and ShortWriteHit, which the
 * file calls run, add to a count and compare it with the armed number. Counts reach 1 at the first
 * call, so an armed number of 0 matches nothing.
 */
#include "support/fault_count.h"

#include <atomic>
#include <utility>

namespace {

// Rests on writeback being the last enumerator: a kind added after it would index past the end of
// g_slots.
constexpr int kKinds = static_cast<int>(CFaultCall::writeback) + 1;

struct CFaultSlot {
    std::atomic<int> nCalls{0};   // calls since the last arming or clearing
    std::atomic<int> nFailAt{0};  // 0: disarmed
    std::atomic<int> nError{0};
    std::atomic<int> nHookAt{0};  // 0: no hook
    std::function<void()> hook;   // set while no call of the kind runs
};

CFaultSlot g_slots[kKinds];
std::atomic<int> g_nWrites{0};  // writes counted for the short-write fault
std::atomic<int> g_nShortAt{0};
std::atomic<bool> g_bArmed{false};  // lets the unarmed path stay one relaxed load

CFaultSlot& Slot(CFaultCall call)
{
    return g_slots[static_cast<int>(call)];
}

}  // namespace

void SetFault(CFaultCall call, int nCall, int nError)
{
    CFaultSlot& slot = Slot(call);
    slot.nCalls.store(0);
    slot.nError.store(nError);
    slot.nFailAt.store(nCall);
    g_bArmed.store(true);
}

void SetBeforeCall(CFaultCall call, int nCall, std::function<void()> fn)
{
    CFaultSlot& slot = Slot(call);
    slot.nCalls.store(0);
    slot.nFailAt.store(0);
    slot.hook = std::move(fn);
    slot.nHookAt.store(nCall);
    g_bArmed.store(true);
}

void SetShortWrite(int nCall)
{
    g_nWrites.store(0);
    g_nShortAt.store(nCall);
    g_bArmed.store(true);
}

void ClearFaults()
{
    g_bArmed.store(false);
    for (CFaultSlot& slot : g_slots) {
        slot.nFailAt.store(0);
        slot.nError.store(0);
        slot.nCalls.store(0);
        slot.nHookAt.store(0);
        slot.hook = nullptr;
    }
    g_nWrites.store(0);
    g_nShortAt.store(0);
}

int GetFaultCalls(CFaultCall call)
{
    return Slot(call).nCalls.load();
}

namespace fault_count {

// The count goes up before the armed test, so GetFaultCalls also counts with nothing armed. After
// SetFault(write, 3, e), calls 1 and 2 return false, call 3 returns true with e, and call 4 goes
// through again.
bool Hit(CFaultCall call, int* pnError)
{
    CFaultSlot& slot = Slot(call);
    const int n = slot.nCalls.fetch_add(1, std::memory_order_relaxed) + 1;
    if (!g_bArmed.load(std::memory_order_relaxed)) return false;
    if (slot.nHookAt.load(std::memory_order_relaxed) == n) slot.hook();
    if (slot.nFailAt.load(std::memory_order_relaxed) != n) return false;
    *pnError = slot.nError.load(std::memory_order_relaxed);
    return true;
}

bool ShortWriteHit()
{
    if (!g_bArmed.load(std::memory_order_relaxed)) return false;
    const int n = g_nWrites.fetch_add(1, std::memory_order_relaxed) + 1;
    return g_nShortAt.load(std::memory_order_relaxed) == n;
}

}  // namespace fault_count
