// Run-time loading of shared libraries over dlopen.
//
// Callers name a library as the system did, e.g. "SONIDEC.DLL": a bare name
// ending in ".DLL" (any case) stands for lib<name in lower case>.so, looked for
// in the program's own directory, then in the library directory lib/orfeola
// beside the program's bin directory, then in the installed library directory.
// A name holding a '/' is a path and is loaded as it stands. Libraries are
// loaded with their symbols kept local (RTLD_LOCAL), so two libraries that
// export the same names do not mix.
//
// All functions may be called from any thread.
#ifndef PLATFORM_MODULE_H
#define PLATFORM_MODULE_H

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using HMODULE = void*;       // a loaded library; null = none
using FARPROC = void (*)();  // an exported function, cast to its real type by the caller

// Error-mode flags. On this system nothing shows a dialog while loading, so they
// are only remembered.
inline constexpr uint32_t SEM_FAILCRITICALERRORS = 0x0001;
inline constexpr uint32_t SEM_NOOPENFILEERRORBOX = 0x8000;

// Sets the process's error mode and returns the previous one.
uint32_t SetErrorMode(uint32_t mode);

// Loads the library (see above). Returns null when no candidate loads; the
// reason is then in LastModuleError(). Loading a library twice returns the same
// handle and needs two FreeLibrary calls.
HMODULE LoadLibraryA(const char* name);

// The address of the export name, or null when the library does not export it.
FARPROC GetProcAddress(HMODULE module, const char* name);

// Unloads one reference to the library. False for a null handle or when the
// system refuses.
bool FreeLibrary(HMODULE module);

// The loader's message for the last failed LoadLibraryA on this thread, empty
// when none.
std::string LastModuleError();

// The files that LoadLibraryA tries for name, in order.
std::vector<std::string> ModuleCandidates(const char* name);

}  // namespace platform

#endif  // PLATFORM_MODULE_H
