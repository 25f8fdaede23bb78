// The registry of the current user, kept in one per-user text file in the
// registry export format (reg_format.h).
//
// The file lives at $XDG_CONFIG_HOME/ZOLV Orfeola/registry.reg (~/.config
// when XDG_CONFIG_HOME is unset, the home folder taken from the password
// database when HOME is unset too); SetRegistryFilePath moves it (tests use a
// temporary folder). Its folder must be the user's own, writable by no one
// else, in a folder that no one else may change: otherwise nothing is read
// from it or written to it.
//
// It is read once, at the first call after start-up or after
// SetRegistryFilePath. Every change of a value is written at once, and only
// the change (a new key goes with the next value change or RegFlushKey):
// under an exclusive lock of the folder the file is read again, this copy's
// changes not yet written are applied to it, and it is replaced atomically.
// So copies of the program that share the file keep each other's values. A
// write that fails (a read-only folder, a full disk) leaves the file as it was
// and returns an error; the change stays in memory and goes with the next
// write. A line of the file that cannot be read is skipped and the rest kept;
// a copy of such a file is kept beside it as registry.reg.damaged, and it is
// not replaced until a value is set or deleted.
//
// Only HKEY_CURRENT_USER exists. Key and value names are compared without
// regard to ASCII letter case and keep the case they were created with. Values
// enumerate in the order they were first set.
//
// No Qt. Every call may block on the disk. Calls may come from any thread:
// the store is guarded by one lock.
#ifndef PLATFORM_REGISTRY_H
#define PLATFORM_REGISTRY_H

#include <cstdint>
#include <string>

namespace platform {

using DWORD = std::uint32_t;
using LONG = std::int32_t;

struct RegistryKey;  // an open key; opaque to callers
using HKEY = RegistryKey*;

// The root of every key. Closing it does nothing.
extern const HKEY HKEY_CURRENT_USER;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;  // text with its terminating zero byte
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;  // 4 bytes, little-endian

// Results.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;  // no such key or value
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_WRITE_FAULT = 29;  // the registry file could not be replaced
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;  // a caller's buffer is too small
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;

// Dispositions of RegCreateKeyExA.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens subKey ("A\\B\\C", relative to parent), creating it and every missing
// key above it. disposition may be null. Names may not hold CR, LF, '[' or ']'.
LONG RegCreateKeyExA(HKEY parent, const char* subKey, HKEY* result, DWORD* disposition);
// Opens an existing subKey; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyExA(HKEY parent, const char* subKey, HKEY* result);
// Releases a handle from RegCreateKeyExA or RegOpenKeyExA. Writes nothing:
// keys created and not yet written stay in memory for RegFlushKey.
LONG RegCloseKey(HKEY key);
// Writes every change of this copy that is not in the file yet (keys created
// since the last write); ERROR_WRITE_FAULT when the file could not be
// replaced. Nothing to write costs nothing.
LONG RegFlushKey(HKEY key);

// Reads value name of key (null or "" is the default value). type and data may
// be null; *size is the buffer size on entry and the data size on return. A
// too small buffer gives ERROR_MORE_DATA with *size set to the size needed.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* type, std::uint8_t* data, DWORD* size);
// Stores size bytes of data as value name with type, then writes the file.
LONG RegSetValueExA(HKEY key, const char* name, DWORD type, const std::uint8_t* data, DWORD size);
// Removes value name, then writes the file.
LONG RegDeleteValueA(HKEY key, const char* name);
// The number of values of key.
LONG RegQueryInfoKeyA(HKEY key, DWORD* valueCount);
// The index-th value of key: its name into name (*nameSize chars on entry,
// including room for the terminating zero; the name length on return), its
// type and data as RegQueryValueExA. ERROR_NO_MORE_ITEMS past the last value,
// ERROR_MORE_DATA when the name or the data does not fit.
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* type,
                   std::uint8_t* data, DWORD* dataSize);

// What the user is to be told about the registry file, each thing once: that
// it was read only in part, or that a write failed. Empty when there is
// nothing new. Reads the file when it was not read yet.
std::string TakeRegistryNotice();

// The registry file in use; empty when there is no home folder to keep it in.
std::string RegistryFilePath();
// Uses path as the registry file from now on (an empty path restores the
// default location) and forgets what was read so far. Handles stay valid.
void SetRegistryFilePath(const std::string& path);

}  // namespace platform

#endif  // PLATFORM_REGISTRY_H
