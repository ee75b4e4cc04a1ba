#include "cli/presence_runs.h"

#include <algorithm>
#include <system_error>
#include <utility>

CPresenceRuns::CPresenceRuns(TakeFn pfnTake, RoomFn pfnRoom)
    : m_pfnTake(std::move(pfnTake)), m_pfnRoom(std::move(pfnRoom))
{
}

std::size_t CPresenceRuns::RunWanted() const
{
    // The run being tested may fill what room is left: then one more match waits for it.
    const std::uint64_t nRoom = m_pfnRoom();
    const std::uint64_t nAhead = m_testing.size();
    if (nRoom <= nAhead) return 1;
    return static_cast<std::size_t>(std::min<std::uint64_t>(m_nRun, nRoom - nAhead));
}

bool CPresenceRuns::Add(std::string strEntry)
{
    if (m_bStopped) return false;
    m_gathering.push_back(std::move(strEntry));
    if (m_gathering.size() < RunWanted()) return true;
    if (!TakeTested()) return false;
    TestGathered();
    // A run that may fill the rest of the room is waited for: the answer may end with it, and
    // then no match after it is read.
    if (m_testing.size() >= m_pfnRoom()) return TakeTested();
    return true;
}

void CPresenceRuns::Finish()
{
    if (m_bStopped || !TakeTested() || m_gathering.empty()) return;
    TestGathered();
    TakeTested();
}

bool CPresenceRuns::TakeTested()
{
    if (!m_tested.valid()) return true;
    m_tested.get();  // the tester's error, raised here
    bool bMore = true;
    for (std::size_t i = 0; i < m_testing.size() && bMore; ++i)
        bMore = m_pfnTake(std::move(m_testing[i]), m_presence[i]);
    m_testing.clear();
    m_bStopped = !bMore;
    return bMore;
}

void CPresenceRuns::TestGathered()
{
    m_testing.swap(m_gathering);
    try {
        m_tested = std::async(std::launch::async, [this] { GetFolderPresences(m_testing, m_presence); });
    } catch (const std::system_error&) {
        // No thread to be had: tested here, before matching goes on.
        std::promise<void> done;
        GetFolderPresences(m_testing, m_presence);
        done.set_value();
        m_tested = done.get_future();
    }
    m_nRun = std::min(2 * m_nRun, kLongestRun);
}
