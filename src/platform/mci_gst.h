// The GStreamer driver behind mciSendCommandA: one playbin per open device.
// Internal to the MCI layer; see mci.h for the contract.
#ifndef PLATFORM_MCI_GST_H
#define PLATFORM_MCI_GST_H

#include <cstdint>
#include <string>

#include "mci.h"

namespace platform::mcigst {

// The driver that serves commands while no test driver is installed.
MciDriver& Driver();
// That driver when it has been made (by a first command), else null; it
// loads nothing.
MciDriver* DriverIfLoaded();

// Starts GStreamer once; false (with the reason in *why) when it cannot start.
bool EnsureGstreamer(std::string* why);

// The description of the plug-in that the last failed open was missing, empty
// when none.
std::string LastMissingPlugin();

// The volume a new device of that kind starts at (mci.cpp keeps them).
uint32_t CurrentVolume(MciDriver::VolumeKind kind);

}  // namespace platform::mcigst

#endif  // PLATFORM_MCI_GST_H
