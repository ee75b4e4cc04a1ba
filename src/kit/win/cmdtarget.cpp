/*
 * Finds handlers by walking the chained message maps from the object's own class to its bases, and
 * runs the one that matches a command.
 */
#include "kit/win/cmdtarget.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP messageMap{nullptr, nullptr, 0};
    return &messageMap;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nID) const
{
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap != nullptr; pMap = pMap->pBaseMap) {
        for (std::size_t i = 0; i < pMap->nEntries; ++i) {
            const AFX_MSGMAP_ENTRY& entry = pMap->pEntries[i];
            if (entry.nMessage == nMessage && entry.nID == nID) return &entry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID)
{
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(WM_COMMAND, nID);
    if (pEntry == nullptr) return FALSE;
    // The command goes in as wParam; the handler's result is dropped, so TRUE means only that one
    // ran.
    pEntry->pfnHandler(*this, nID, 0);
    return TRUE;
}
