// Tonvik tests: the test build of the ASPI substitute. It is the shipped
// library's own code (wnaspi32.cpp, linked beside this file) over an emulated
// machine instead of this one; the tests set the machine up through the
// functions exported here (see emulated_aspi.h).
#include <cstdio>

#include "platform/aspi/aspi_machine.h"
#include "tests/platform/aspi/emulated_machine.h"

namespace {

// Never destroyed: a reader may still be inside a command while the process ends.
TEmulatedMachine& Machine()
{
    static TEmulatedMachine* machine = new TEmulatedMachine;
    return *machine;
}

} // namespace

TAspiMachine AspiMachine()
{
    return TAspiMachine{Machine().Root(), &Machine()};
}

#define EMULATED_EXPORT extern "C" __attribute__((visibility("default")))

EMULATED_EXPORT void EmulatedReset(const char* Root) { Machine().Reset(Root); }

EMULATED_EXPORT int EmulatedAddDrive(int Host, int Channel, int Target, int Lun, const char* Node, const char* Entry,
                                     int OpenError, char* Error, int ErrorSize)
{
    std::string error;
    bool added = Machine().AddDrive(Host, Channel, Target, Lun, Node, Entry, OpenError, &error);
    if (!added && ErrorSize > 0)
        std::snprintf(Error, static_cast<size_t>(ErrorSize), "%s", error.c_str());
    return added ? 1 : 0;
}

EMULATED_EXPORT void EmulatedSetFault(const char* Node, int Fault, double Probability, int Count, int CallError)
{
    Machine().SetFault(Node, static_cast<TSgFault>(Fault), Probability, Count, CallError);
}

EMULATED_EXPORT void EmulatedCounters(const char* Node, TEmulatedCounters* Out) { *Out = Machine().Counters(Node); }

EMULATED_EXPORT void EmulatedSetWriteOpenError(const char* Node, int Error) { Machine().SetWriteOpenError(Node, Error); }
