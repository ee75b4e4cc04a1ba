// A file of the system's (those of /proc and /sys), read whole.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

// The file's contents; empty when it cannot be opened, and what was read before a failed read.
inline std::string ReadSystemFile(const char* pszPath)
{
    std::string text;
    const int fd = open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[16384];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}
