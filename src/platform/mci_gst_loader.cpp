// The program's side of the GStreamer MCI driver: the module is loaded at the
// first command (see mci_gst_module.h). When it cannot be loaded, every
// command fails with MCIERR_CANNOT_LOAD_DRIVER and the error text names why.
#include <atomic>
#include <mutex>
#include <string>

#include "mci_gst.h"
#include "mci_gst_module.h"
#include "messages.h"
#include "module.h"

namespace platform::mcigst {

namespace {

// Answers every command with the failure to load the module.
class UnloadedDriver final : public MciDriver {
 public:
  MCIERROR SendCommand(MCIDEVICEID, uint32_t command, DWORD_PTR, DWORD_PTR) override {
    // Closing what could not be opened has nothing to do.
    return command == MCI_CLOSE ? 0 : MCIERR_CANNOT_LOAD_DRIVER;
  }
  void SetVolume(VolumeKind, uint32_t) override {}
  bool PlaySound(const void*, uint32_t, uint32_t) override { return false; }
};

// The driver once the module's loading has been tried; null before.
std::atomic<MciDriver*> g_tried{nullptr};

struct Loaded {
  MciDriver* driver = nullptr;
  std::string (*lastMissing)() = nullptr;
  std::string error;  // why the module did not load
};

const Loaded& Module() {
  static const GstModuleHost host{&platform::PostMessage, &CurrentVolume,
                                  &platform::mciGetYieldProc};
  static Loaded loaded;
  static std::once_flag once;
  std::call_once(once, [] {
    HMODULE module = LoadLibraryA(kGstModuleName);
    auto entry = module != nullptr
                     ? reinterpret_cast<GstModuleEntry>(GetProcAddress(module, kGstModuleEntry))
                     : nullptr;
    const GstModuleExports* exports = entry != nullptr ? entry(&host) : nullptr;
    if (exports == nullptr || exports->driver == nullptr) {
      static UnloadedDriver unloaded;
      loaded.driver = &unloaded;
      loaded.error = module == nullptr ? "the player's GStreamer module (" + LastModuleError() + ")"
                                       : "the player's GStreamer module (no entry)";
      g_tried = loaded.driver;
      return;
    }
    // Kept loaded for the process's life: its driver serves every command.
    loaded.driver = exports->driver;
    loaded.lastMissing = exports->lastMissingPlugin;
    g_tried = loaded.driver;
  });
  return loaded;
}

}  // namespace

MciDriver& Driver() {
  return *Module().driver;
}

MciDriver* DriverIfLoaded() {
  return g_tried.load();
}

std::string LastMissingPlugin() {
  const Loaded& loaded = Module();
  return loaded.lastMissing != nullptr ? loaded.lastMissing() : loaded.error;
}

}  // namespace platform::mcigst
