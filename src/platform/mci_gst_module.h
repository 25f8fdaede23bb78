// What the GStreamer MCI driver module (liborfeola_gst.so, built from
// mci_gst.cpp, mci_gst_device.cpp and video_window.cpp) and the program hand
// each other. The program loads the module at its first MCI command, so that
// a player that plays only MPEG audio never starts GStreamer; the module
// reaches back into the program only through GstModuleHost, so the program's
// window messages, volumes and yield procedures stay the program's own.
//
// The module's entry is called once, on the user-interface thread; the
// functions of both tables may be called from any thread.
#ifndef PLATFORM_MCI_GST_MODULE_H
#define PLATFORM_MCI_GST_MODULE_H

#include <cstdint>
#include <string>

#include "mci.h"
#include "window_messages.h"

namespace platform::mcigst {

// The program's side.
struct GstModuleHost {
  bool (*postMessage)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
  uint32_t (*currentVolume)(MciDriver::VolumeKind kind);
  YIELDPROC (*getYieldProc)(MCIDEVICEID device, DWORD_PTR* data);
};

// The module's side.
struct GstModuleExports {
  MciDriver* driver;                   // serves the commands; lives as long as the process
  std::string (*lastMissingPlugin)();  // as LastMissingPlugin in mci_gst.h
};

// The module's one export, by this name: takes the host (kept for the
// process's life) and returns the module's table.
using GstModuleEntry = const GstModuleExports* (*)(const GstModuleHost* host);
inline constexpr char kGstModuleEntry[] = "orfeola_gst_module";
// The module as platform::LoadLibraryA names it (liborfeola_gst.so).
inline constexpr char kGstModuleName[] = "ORFEOLA_GST.DLL";

}  // namespace platform::mcigst

#endif  // PLATFORM_MCI_GST_MODULE_H
