// Tonvik tests: the test build of the ASPI substitute over an emulated machine,
// as a test holds it: loaded once more beside the SCSI layer's own handle, so
// that its machine can be set up before the layer scans and watched after. The
// library then stays loaded until the process ends, like its machine, which
// is never destroyed (a reader may still be inside one of its commands).
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/platform/aspi/emulated_machine.h"

class TEmulatedAspi {
public:
    // Loads the library at Path and gives its machine an empty sysfs tree in a
    // fresh temporary folder.
    explicit TEmulatedAspi(const std::string& Path) : FPath(Path)
    {
        FHandle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (FHandle == nullptr)
            throw std::runtime_error(dlerror());
        FReset = Resolve<void (*)(const char*)>("EmulatedReset");
        FAddDrive = Resolve<int (*)(int, int, int, int, const char*, const char*, int, char*, int)>("EmulatedAddDrive");
        FSetFault = Resolve<void (*)(const char*, int, double, int, int)>("EmulatedSetFault");
        FCounters = Resolve<void (*)(const char*, TEmulatedCounters*)>("EmulatedCounters");
        FSetWriteOpenError = Resolve<void (*)(const char*, int)>("EmulatedSetWriteOpenError");
        static std::atomic<int> Made{0};
        FRoot = std::filesystem::temp_directory_path() /
                ("tonvik-machine-" + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(Made++));
        FReset(FRoot.c_str());
    }
    ~TEmulatedAspi()
    {
        FReset(FRoot.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(FRoot, ignored);
    }
    TEmulatedAspi(const TEmulatedAspi&) = delete;
    TEmulatedAspi& operator=(const TEmulatedAspi&) = delete;

    const std::string& Path() const { return FPath; }

    // See TEmulatedMachine::AddDrive; a bad image throws.
    void AddDrive(int Host, int Channel, int Target, int Lun, const std::string& Node, const std::string& Entry,
                  int OpenError = 0)
    {
        char error[512] = {};
        if (!FAddDrive(Host, Channel, Target, Lun, Node.c_str(), Entry.c_str(), OpenError, error, sizeof(error)))
            throw std::runtime_error(error);
    }
    void SetFault(const std::string& Node, TSgFault Fault, double Probability = 1, int Count = -1, int CallError = EIO)
    {
        FSetFault(Node.c_str(), Fault, Probability, Count, CallError);
    }
    void SetWriteOpenError(const std::string& Node, int Error) { FSetWriteOpenError(Node.c_str(), Error); }
    TEmulatedCounters Counters(const std::string& Node)
    {
        TEmulatedCounters counters;
        FCounters(Node.c_str(), &counters);
        return counters;
    }

private:
    template <typename T> T Resolve(const char* Name)
    {
        void* symbol = dlsym(FHandle, Name);
        if (symbol == nullptr)
            throw std::runtime_error(std::string("the emulated ASPI library lacks ") + Name);
        return reinterpret_cast<T>(symbol);
    }

    std::string FPath;
    std::filesystem::path FRoot;
    void* FHandle = nullptr;
    void (*FReset)(const char*) = nullptr;
    int (*FAddDrive)(int, int, int, int, const char*, const char*, int, char*, int) = nullptr;
    void (*FSetFault)(const char*, int, double, int, int) = nullptr;
    void (*FCounters)(const char*, TEmulatedCounters*) = nullptr;
    void (*FSetWriteOpenError)(const char*, int) = nullptr;
};
