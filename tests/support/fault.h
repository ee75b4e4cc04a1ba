// Fault injection for the kit's file system calls (kit/io.h on Linux, kit/win32/io.h on
// Windows): linking this library gives a test program definitions of those calls that a test
// can make fail. A test arms a fault so that the n-th call of one kind (counted from the arming)
// fails with a chosen system error code (an errno on Linux, a GetLastError code on Windows), or
// so that a write transfers fewer bytes than asked; this proves that every failing step of a save
// leaves the store whole. Unarmed, every call is the system's. The program is never linked with
// this.
#pragma once

#include <functional>

enum class CFaultCall {
    read,       // read(2), ReadFile: of a CFile
    write,      // write(2), WriteFile: of a CFile
    flush,      // fsync(2): of a file being written, and of its folder after a replace;
                // FlushFileBuffers: of a file being written
    rename,     // rename(2), MoveFileExW: of a replaced file over its target
    open,       // open(2), CreateFileW: of a file to read, and of the writers' lock of a replacement
    create,     // the creation of a replacement's temporary file
    stat,       // the existence test's look at a folder (GetFolderPresence)
    lock,       // Windows only: LockFileEx of the writers' lock (Linux's lock is not counted)
    writeback,  // Linux only: sync_file_range(2), the start of a file's writeback while it is written
};

// The nCall-th call of that kind from now on fails with nError (nCall >= 1). Re-arming a kind
// replaces its fault and restarts its count.
void SetFault(CFaultCall call, int nCall, int nError);
// The nCall-th write from now on transfers one byte less than asked (none when asked for one).
void SetShortWrite(int nCall);
// Just before the nCall-th call of that kind from now on, on the thread making it, fn runs: a
// test changes the file system at that very moment. Arming a kind this way replaces its fault
// and restarts its count; fn is kept until ClearFaults.
void SetBeforeCall(CFaultCall call, int nCall, std::function<void()> fn);
// Disarms every fault and sets every count back to 0.
void ClearFaults();
// The calls of that kind made since the last ClearFaults or arming of that kind, armed or not.
int GetFaultCalls(CFaultCall call);
