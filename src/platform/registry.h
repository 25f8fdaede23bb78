// The registry of the current user, kept in one per-user text file in the
// registry export format (reg_format.h).
//
// The file lives at $XDG_CONFIG_HOME/ZOLV Orfeola/registry.reg ($HOME/.config
// when XDG_CONFIG_HOME is unset); SetRegistryFilePath moves it (tests use a
// temporary folder). It is read once, at the first call after start-up or
// after SetRegistryFilePath, and replaced atomically (a temporary file beside
// it, renamed over it) on every change; a failed write leaves the previous file
// as it was and returns an error. A file that cannot be parsed counts as empty:
// a copy of it is kept beside it as registry.reg.damaged, and it is not
// overwritten until a value is set or deleted.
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
// Releases a handle from RegCreateKeyExA or RegOpenKeyExA.
LONG RegCloseKey(HKEY key);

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

// The registry file in use.
std::string RegistryFilePath();
// Uses path as the registry file from now on (an empty path restores the
// default location) and forgets what was read so far. Handles stay valid.
void SetRegistryFilePath(const std::string& path);

}  // namespace platform

#endif  // PLATFORM_REGISTRY_H
