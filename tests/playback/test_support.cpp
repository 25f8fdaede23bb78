#include "test_support.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "app_error.h"

namespace test {

FakeLibrary::FakeLibrary(const char* path) {
  handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    std::abort();
  }
  const auto get = [this](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
  };
  get(Reset, "FakeReset");
  get(SetInit, "FakeSetInit");
  get(SetError, "FakeSetError");
  get(SetMode, "FakeSetMode");
  get(SetDeinitFalse, "FakeSetDeinitFalse");
  get(SetPosition, "FakeSetPosition");
  get(SetLength, "FakeSetLength");
  get(Finish, "FakeFinish");
  get(SetQueueing, "FakeSetQueueing");
  get(Volume, "FakeVolume");
  get(Log, "FakeLog");
  get(ClearLog, "FakeClearLog");
  Reset();
}

FakeLibrary::~FakeLibrary() {
  dlclose(handle);
}

std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const AppError& error) {
    return error.Message();
  }
  return "(no error)";
}

}  // namespace test
