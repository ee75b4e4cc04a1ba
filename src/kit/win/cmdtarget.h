// Message maps: each class that handles messages or commands keeps a table from message (and,
// for WM_COMMAND, command identifier) to handler, and points to its base class's table. A
// lookup walks the class's table first and then its bases', so the first match wins and a
// derived class can take over any message of its base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kit/types.h"

#if defined(_WIN32) && !defined(_WIN64)
using WPARAM = unsigned int;  // as the system's own headers spell them
using LPARAM = long;
using LRESULT = long;
#else
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
#endif

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ICONERASEBKGND = 0x0027;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;

// Commands of the toolkit's own.
inline constexpr UINT IDOK = 1;
inline constexpr UINT IDCANCEL = 2;
inline constexpr UINT IDYES = 6;
inline constexpr UINT IDNO = 7;
inline constexpr UINT ID_HELP = 0xE146;  // F1

class CCmdTarget;

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nID;  // for WM_COMMAND the command; 0 for every other message
    LRESULT (*pfnHandler)(CCmdTarget& target, WPARAM wParam, LPARAM lParam);
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* pBaseMap;  // looked up after this one; nullptr ends the chain
    const AFX_MSGMAP_ENTRY* pEntries;
    std::size_t nEntries;
};

class CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // The first entry for the message along this object's chain of maps; nullptr when none.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nID = 0) const;

    // Runs the command's handler when this object's maps have one; TRUE when one ran.
    BOOL OnCmdMsg(UINT nID);

protected:
    virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
    static const AFX_MSGMAP* GetThisMessageMap();
};

namespace afx_detail {

template <class T>
struct MemberOf;
template <class R, class C, class... A>
struct MemberOf<R (C::*)(A...)> {
    using Class = C;
};

// Calls a handler of one of the shapes the program uses: void(), void(UINT, LPARAM) and a
// handler that returns a handle.
template <auto pfn>
LRESULT CallHandler(CCmdTarget& target, WPARAM wParam, LPARAM lParam)
{
    using Class = typename MemberOf<decltype(pfn)>::Class;
    Class& obj = static_cast<Class&>(target);
    if constexpr (std::is_invocable_v<decltype(pfn), Class&, UINT, LPARAM>) {
        (obj.*pfn)(static_cast<UINT>(wParam), lParam);
        return 0;
    } else {
        using Result = std::invoke_result_t<decltype(pfn), Class&>;
        if constexpr (std::is_void_v<Result>) {
            (obj.*pfn)();
            return 0;
        } else {
            static_assert(std::is_pointer_v<Result>, "a handler returns nothing or a handle");
            return reinterpret_cast<LRESULT>((obj.*pfn)());
        }
    }
}

}  // namespace afx_detail

// Map entries: AfxOnCommand<&CMyDlg::OnFind>(IDC_FIND), AfxOnMessage<&CMyDlg::OnPaint>(WM_PAINT).
template <auto pfn>
constexpr AFX_MSGMAP_ENTRY AfxOnCommand(UINT nID)
{
    return {WM_COMMAND, nID, &afx_detail::CallHandler<pfn>};
}

template <auto pfn>
constexpr AFX_MSGMAP_ENTRY AfxOnMessage(UINT nMessage)
{
    return {nMessage, 0, &afx_detail::CallHandler<pfn>};
}
