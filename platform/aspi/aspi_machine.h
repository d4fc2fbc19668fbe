// Tonvik: where the ASPI substitute finds the CD-ROM drives of the machine.
#pragma once

#include <string>

#include "platform/aspi/device_calls.h"

// The folder the sysfs scan starts from ("" is this machine's root) and the
// calls on device nodes. The library is linked with one definition of
// AspiMachine: the shipped one (aspi_machine.cpp) gives this machine and
// nothing else, so nothing in the program's environment can change which nodes
// it opens; a test build of the library links an emulated machine instead.
struct TAspiMachine {
    std::string SysfsRoot;
    TDeviceCalls* Calls;
};

TAspiMachine AspiMachine();
