// Tonvik: the machine the shipped ASPI substitute reaches: this one.
#include "platform/aspi/aspi_machine.h"

TAspiMachine AspiMachine()
{
    return TAspiMachine{std::string(), &SystemDeviceCalls()};
}
