/*
 * Appends bytes to a file through bare system calls, opening and closing the descriptor within
 * each AppendToFile call, so nothing is kept between calls.
 */
#include "qvAppendFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

bool WriteAllBytes(int fd, const char* data, std::size_t size) noexcept
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // One write may take only part of the bytes; the loop continues with the rest.
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

int OpenForAppend(const char* path) noexcept
{
    return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

bool AppendToFile(const char* path, const char* data, std::size_t size) noexcept
{
    const int fd = OpenForAppend(path);
    if (fd < 0)
        return false;
    const bool written = WriteAllBytes(fd, data, size);
    ::close(fd);
    return written;
}
