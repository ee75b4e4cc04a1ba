#include "kit/helper_process.h"

#include <utility>

// Windows has no fork, and a listing there is not held beyond the reach of the process's end:
// no helper is ever started, and callers do their work themselves.
struct CHelperProcess::CState {};

CHelperProcess::CHelperProcess(std::unique_ptr<CState> pState) : m_pState(std::move(pState)) {}

std::unique_ptr<CHelperProcess> CHelperProcess::Start(const CServe&)
{
    return nullptr;
}

CHelperProcess::~CHelperProcess() = default;

CHelperProcess::CCall CHelperProcess::Call(std::string_view, std::string&, const std::stop_token&)
{
    return CCall::failed;
}
