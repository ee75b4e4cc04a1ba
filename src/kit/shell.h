// Starting desktop helpers (the file browser, a help viewer) without a shell and without waiting.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Starts pszProgram (looked up on PATH when it holds no "/") with the given arguments, each
// handed over as exactly one argument: no shell sees them, so spaces, quotes and $() mean
// nothing. The program runs detached: in a session of its own, inheriting no descriptor beyond
// 0, 1 and 2, with every signal at its default and none blocked; a background thread reaps it
// when it ends, so no zombie is left. The caller waits only until the program has been executed
// (or has failed to be), never for it to finish. Usable from any thread.
// Returns true when the program was started, false when it could not be (not found, not
// executable, out of processes).
bool LaunchDetached(const char* pszProgram, const std::vector<std::string>& args);

// Hands one file or folder to the desktop's opener (xdg-open), detached as above. A non-empty path
// that does not begin with "/" is passed as "./" + path, so that the opener never takes it for an
// option ("-x", "--help"; xdg-open refuses "--" too) or a URL ("name:rest"); it names the same
// file. Returns what LaunchDetached returns.
bool OpenInDesktop(const std::string& strPath);

// For a caller that tells the user whether the folder could be opened (the command line):
// hands the path over as OpenInDesktop does, then waits up to the given time for the opener to
// end. False when the opener could not be started, or ended within that time having failed (on
// Linux: any exit status but 0, xdg-open's own and the 127 of a shell that found no program
// included, or a signal; on Windows, where the file browser's exit code means nothing, an end
// by a system error such as a missing library or a crash). An opener still running then is
// taken as started, and left to run detached.
bool OpenInDesktopAndWatch(const std::string& strPath, std::chrono::milliseconds wait);

// Linux: hands a URI (such as man:tarnvale) to the desktop's opener as it is, detached as above.
// pfnEnded, when given, is called once the opener has ended, on a thread of its own, with whether
// it exited with status 0 (xdg-open fails when nothing handles the URI). Returns false when the
// opener could not be started; pfnEnded is then never called.
bool OpenUriInDesktop(const std::string& strUri, std::function<void(bool bSucceeded)> pfnEnded);
