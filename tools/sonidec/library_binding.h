// Binds the exports of libsonidec by name from a library loaded at run time,
// the way its callers do. Header-only; used by the sonidec tool and the tests.
#ifndef SONIDEC_LIBRARY_BINDING_H
#define SONIDEC_LIBRARY_BINDING_H

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "sonidec.h"

namespace sonidec_binding {

// The exports, bound by name.
struct Library {
  void* handle = nullptr;
  decltype(&::init) init;
  decltype(&::deinit) deinit;
  decltype(&::UseScaleFactor) UseScaleFactor;
  decltype(&::SetSndDevice) SetSndDevice;
  decltype(&::SetOutputDevice) SetOutputDevice;
  decltype(&::LastError) LastError;
  decltype(&::GetCurrentPos) GetCurrentPos;
  decltype(&::GetLength) GetLength;
  decltype(&::GetStereoMode) GetStereoMode;
  decltype(&::GetLayer) GetLayer;
  decltype(&::GetBitrate) GetBitrate;
  decltype(&::GetFrequency) GetFrequency;
  decltype(&::Seekable) Seekable;
  decltype(&::ResetPlayerMode) ResetPlayerMode;
  decltype(&::GetPlayerMode) GetPlayerMode;
  decltype(&::SetPriority) SetPriority;
  decltype(&::Seek) Seek;
  decltype(&::Open) Open;
  decltype(&::Play) Play;
  decltype(&::Pause) Pause;
  decltype(&::Restart) Restart;
  decltype(&::Stop) Stop;
  decltype(&::Close) Close;
};

template <typename F>
inline bool Bind(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(::dlsym(handle, name));
  if (slot == nullptr) std::fprintf(stderr, "the library has no export %s\n", name);
  return slot != nullptr;
}

// Loads path and binds all 23 exports. False (with a message on stderr) when the
// library cannot be loaded or an export is missing.
inline bool Load(const std::string& path, Library& lib) {
  lib.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib.handle == nullptr) {
    std::fprintf(stderr, "unable to load %s: %s\n", path.c_str(), ::dlerror());
    return false;
  }
  void* handle = lib.handle;
  bool ok = true;
#define SONIDEC_BIND(name) ok = Bind(handle, #name, lib.name) && ok
  SONIDEC_BIND(init);
  SONIDEC_BIND(deinit);
  SONIDEC_BIND(UseScaleFactor);
  SONIDEC_BIND(SetSndDevice);
  SONIDEC_BIND(SetOutputDevice);
  SONIDEC_BIND(LastError);
  SONIDEC_BIND(GetCurrentPos);
  SONIDEC_BIND(GetLength);
  SONIDEC_BIND(GetStereoMode);
  SONIDEC_BIND(GetLayer);
  SONIDEC_BIND(GetBitrate);
  SONIDEC_BIND(GetFrequency);
  SONIDEC_BIND(Seekable);
  SONIDEC_BIND(ResetPlayerMode);
  SONIDEC_BIND(GetPlayerMode);
  SONIDEC_BIND(SetPriority);
  SONIDEC_BIND(Seek);
  SONIDEC_BIND(Open);
  SONIDEC_BIND(Play);
  SONIDEC_BIND(Pause);
  SONIDEC_BIND(Restart);
  SONIDEC_BIND(Stop);
  SONIDEC_BIND(Close);
#undef SONIDEC_BIND
  return ok;
}

}  // namespace sonidec_binding

#endif  // SONIDEC_LIBRARY_BINDING_H
