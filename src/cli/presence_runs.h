// The existence tests of an answer of many matches, run ahead of it: the matches are tested in
// runs on a helper thread while the caller goes on matching, and handed back in the order they
// came. Each match is tested once, before it is handed back, and nothing after the match at
// which the caller stops is handed back, so the caller sees what testing each match just before
// taking it would have shown it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "kit/fs.h"

class CPresenceRuns {
public:
    // Takes each match with its presence, in order; false once it wants no more.
    using TakeFn = std::function<bool(std::string, CPresence)>;
    // How many more matches the caller could still take (a limit's remainder; UINT64_MAX when
    // there is none): no run is made longer than that.
    using RoomFn = std::function<std::uint64_t()>;

    CPresenceRuns(TakeFn pfnTake, RoomFn pfnRoom);

    // The next match; false once pfnTake has wanted no more (the match is then dropped).
    bool Add(std::string strEntry);
    // After the last match: the rest tested and handed over.
    void Finish();

private:
    // Waits for the run being tested and hands it over; false when pfnTake stopped.
    bool TakeTested();
    // Starts testing the matches gathered.
    void TestGathered();
    std::size_t RunWanted() const;

    // The first run is short, so that testing starts early; each next is twice as long, up to
    // the longest, whose threads (started for each run) cost little beside their work.
    static constexpr std::size_t kFirstRun = 4096;
    static constexpr std::size_t kLongestRun = 65536;

    TakeFn m_pfnTake;
    RoomFn m_pfnRoom;
    std::size_t m_nRun = kFirstRun;
    bool m_bStopped = false;               // pfnTake wanted no more
    std::vector<std::string> m_gathering;  // matches not yet given to the tester
    std::vector<std::string> m_testing;    // the run being tested (or tested, not yet handed over)
    std::vector<CPresence> m_presence;     // the tester's results for m_testing
    // The tester's end; declared last, so that it is waited for before the runs it reads go.
    std::future<void> m_tested;
};
