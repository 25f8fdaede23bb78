// File I/O for the decoder library (open, read, seek, size over POSIX), and
// the one way every reader of songs, lists and settings opens a file.
//
// No Qt. Opening never blocks: a named pipe without a writer, a socket or a
// device is no song, list or settings file and is refused at once.
#ifndef PLATFORM_FILES_H
#define PLATFORM_FILES_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Opens path for reading when it names a regular file (a symbolic link is
// followed); -1 otherwise. A pipe, socket, device or folder is refused
// without waiting for anything, with errno EINVAL (EISDIR for a folder).
int OpenRegularFile(const char* path);
// OpenRegularFile as a C stdio stream ("rb"); null when refused.
std::FILE* OpenRegularFileStream(const char* path);

// Opens an existing regular file for reading (OpenRegularFile); returns -1 on
// failure.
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
// The user's home folder: $HOME when it is an absolute path, else the
// password database's entry for this user; empty when neither gives one.
std::string HomeFolder();

// True when both paths name the same existing file (same device and inode).
bool SameFile(const char* a, const char* b);

}  // namespace platform

#endif  // PLATFORM_FILES_H
