// Tonvik: what tonvik-drives finds out about the CD-ROM drives of this machine.
#pragma once

#include <string>
#include <vector>

#include "platform/aspi/device_calls.h"

// One line for each CD-ROM drive the kernel lists under SysfsRoot ("" on this
// machine): its address and name, then whether it can play a disc now and,
// when it cannot, what is wrong and how to mend it, and whether the player can
// set its reading speed. Each drive is opened as the player opens it and asked
// whether it is ready (TEST UNIT READY), through Calls.
std::vector<std::string> CheckRealDrives(const std::string& SysfsRoot, TDeviceCalls& Calls);

// One line for each entry of TONVIK_VIRTUAL_DRIVES (List is the variable's
// value): its image, then whether a disc is in the drive, or why the entry is
// left out.
std::vector<std::string> CheckVirtualDrives(const std::string& List);
