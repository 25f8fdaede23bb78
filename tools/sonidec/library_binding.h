// Binds the exports of libsonidec by name from a library loaded at run time,
// the way its callers do. Header-only; used by the sonidec tool and the tests.
#ifndef SONIDEC_LIBRARY_BINDING_H
#define SONIDEC_LIBRARY_BINDING_H

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "sonidec.h"
#include "sonidec_exports.h"

namespace sonidec_binding {

// The exports, bound by name: one entry point per row of the export table.
struct Library {
  void* handle = nullptr;
#define SONIDEC_ENTRY(name, player) decltype(&::name) name = nullptr;
  SONIDEC_EXPORTS(SONIDEC_ENTRY)
#undef SONIDEC_ENTRY
};

template <typename F>
inline bool Bind(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(::dlsym(handle, name));
  if (slot == nullptr) std::fprintf(stderr, "the library has no export %s\n", name);
  return slot != nullptr;
}

// Loads path and binds every export of the table. False (with a message on stderr) when the
// library cannot be loaded or an export is missing.
inline bool Load(const char* path, Library& lib) {
  lib.handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (lib.handle == nullptr) {
    std::fprintf(stderr, "unable to load %s: %s\n", path, ::dlerror());
    return false;
  }
  void* handle = lib.handle;
  bool ok = true;
#define SONIDEC_BIND(name, player) ok = Bind(handle, #name, lib.name) && ok;
  SONIDEC_EXPORTS(SONIDEC_BIND)
#undef SONIDEC_BIND
  return ok;
}
inline bool Load(const std::string& path, Library& lib) {
  return Load(path.c_str(), lib);
}

}  // namespace sonidec_binding

#endif  // SONIDEC_LIBRARY_BINDING_H
