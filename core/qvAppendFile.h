#pragma once
// Appending to a log file in a way that also works where almost nothing
// else may be called: the fatal-crash handler runs inside a signal handler,
// and the trace is written from any thread, also while the program ends.
// Both only use open(2) with O_APPEND, write(2) and close(2), all
// async-signal-safe, so a line is never half-interleaved with another
// writer's and no lock or allocation is needed here.

#include <cstddef>

// Writes all of size bytes to fd, going on after a signal interrupted a
// write; false when the descriptor refuses the rest (disk full, closed).
bool WriteAllBytes(int fd, const char* data, std::size_t size) noexcept;

// Opens path for appending (created with 0644 when missing, never inherited
// by child processes); -1 when it cannot be opened.
int OpenForAppend(const char* path) noexcept;

// Appends the bytes to path: open, write, close. False when the file cannot
// be opened or not all bytes were written.
bool AppendToFile(const char* path, const char* data, std::size_t size) noexcept;
