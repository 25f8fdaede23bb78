// File I/O for the decoder library: open, read, seek, size over POSIX.
#ifndef PLATFORM_FILES_H
#define PLATFORM_FILES_H

#include <cstdint>

namespace platform {

// Opens an existing file for reading; returns -1 on failure.
int OpenFileForReading(const char* path);
// Reads up to count bytes, retrying on interruption; returns the bytes read
// (short only at the end of the file) or -1 on failure.
int64_t ReadFile(int fd, void* buffer, uint64_t count);
// origin 0: from the start, 1: from the current position. Returns the new
// position or -1 on failure.
int64_t SetFilePointer(int fd, int64_t offset, int origin);
// Size in bytes, or -1 on failure.
int64_t GetFileSize(int fd);
void CloseHandle(int fd);
// True when both paths name the same existing file (same device and inode).
bool SameFile(const char* a, const char* b);

}  // namespace platform

#endif  // PLATFORM_FILES_H
