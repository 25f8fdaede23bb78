// The GStreamer module's entry and its way back into the program: the window
// messages, volumes and yield procedures that mci_gst.cpp uses are the
// program's, reached
// through the host table (the module has no copy of its own).
#include "mci_gst.h"
#include "mci_gst_module.h"
#include "messages.h"

namespace platform {

namespace {
const mcigst::GstModuleHost* g_host = nullptr;
}  // namespace

bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return g_host != nullptr && g_host->postMessage(window, message, wParam, lParam);
}

YIELDPROC mciGetYieldProc(MCIDEVICEID device, DWORD_PTR* data) {
  if (g_host != nullptr) return g_host->getYieldProc(device, data);
  if (data != nullptr) *data = 0;
  return nullptr;
}

namespace mcigst {
uint32_t CurrentVolume(MciDriver::VolumeKind kind) {
  return g_host != nullptr ? g_host->currentVolume(kind) : 0xFFFFFFFF;
}
}  // namespace mcigst

}  // namespace platform

extern "C" __attribute__((visibility("default"))) const platform::mcigst::GstModuleExports*
orfeola_gst_module(const platform::mcigst::GstModuleHost* host) {
  platform::g_host = host;
  static const platform::mcigst::GstModuleExports exports{&platform::mcigst::Driver(),
                                                          &platform::mcigst::LastMissingPlugin};
  return &exports;
}
