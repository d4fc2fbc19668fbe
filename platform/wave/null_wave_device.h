// Tonvik: a wave device that plays nothing, and one that records what it plays.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wave/wave_out.h"

// Takes sound on a clock of its own. With the real-time clock a thread takes
// 10 ms of sound every 10 ms; with the manual clock nothing moves until the
// owner calls Advance, so a test can play minutes of sound in a moment.
// Blocks are taken at the clock's pace; when the queue runs dry the clock goes
// on and plays silence, as a sound card does.
class TNullWaveDevice : public TWaveDevice {
public:
    enum class TClock { RealTime, Manual };
    explicit TNullWaveDevice(TClock Clock = TClock::Manual);
    ~TNullWaveDevice() override;

    bool Start(TWaveSource& Source, std::string& Error) override;
    void Stop() override;
    bool AcceptWrite(std::string& Error) override;

    // Manual clock, any thread. Plays Ms milliseconds (176.4 bytes each,
    // rounded down to whole frames) or Bytes bytes (rounded down to whole
    // frames) now. Returns the bytes of written blocks that were taken; 0 while
    // the device is not started.
    size_t Advance(uint32_t Ms);
    size_t AdvanceBytes(size_t Bytes);

    // Fault switches for tests. A non-empty OpenError makes the next Start fail
    // with that text; FailWrites makes every write fail with WriteError.
    // Vanish makes the device go away as a pulled headset does: it takes no
    // more sound and says it is lost, until the next Start finds a device again.
    void SetOpenError(const std::string& Text);
    void SetFailWrites(bool Fail, const std::string& Text = "The device refused the block.");
    void Vanish();
    bool Lost() const override;

    // Paced: the real-time clock is; the manual one only when its owner says
    // that it advances it in real time (a test playing along with a clock).
    bool Paced() const override { return FClock == TClock::RealTime || FPacedByOwner.load(); }
    void SetPacedByOwner(bool Paced) { FPacedByOwner.store(Paced); }

    // Any thread. Bytes of written blocks taken since construction.
    uint64_t BytesPlayed() const { return FBytesPlayed.load(std::memory_order_acquire); }
    // Any thread. How often the device was started, and flushed.
    int Starts() const { return FStarts.load(std::memory_order_acquire); }
    int Flushes() const { return FFlushes.load(std::memory_order_acquire); }
    void Flush() override { FFlushes.fetch_add(1, std::memory_order_acq_rel); }

protected:
    // Called under the device's lock with every stretch of block bytes taken,
    // in order, on the thread that takes them.
    virtual void Played(const uint8_t* Data, size_t Count)
    {
        (void)Data;
        (void)Count;
    }

private:
    std::atomic<int> FStarts{0};
    std::atomic<int> FFlushes{0};
    void ClockThread();

    const TClock FClock;
    mutable std::mutex FLock; // guards FSource and the fault switches; held while pulling
    TWaveSource* FSource = nullptr;
    std::string FOpenError;
    bool FFailWrites = false;
    std::string FWriteError;
    bool FLost = false;
    std::vector<uint8_t> FScratch;
    std::atomic<uint64_t> FBytesPlayed{0};
    std::atomic<bool> FPacedByOwner{false};

    std::thread FThread;
    std::mutex FThreadLock;
    std::condition_variable FWake;
    bool FStopThread = false;
};

// A null device that keeps every byte it plays: in memory, and in a file when a
// path is given (the file is created anew by the constructor).
class TCaptureWaveDevice : public TNullWaveDevice {
public:
    explicit TCaptureWaveDevice(TClock Clock = TClock::Manual, const std::string& FilePath = "",
                                bool KeepInMemory = true);
    ~TCaptureWaveDevice() override;

    // Any thread. A copy of everything played so far (empty when not kept in memory).
    std::vector<uint8_t> Captured() const;
    // Any thread. False when the file could not be created or written.
    bool FileOk() const;

protected:
    void Played(const uint8_t* Data, size_t Count) override;

private:
    mutable std::mutex FCaptureLock;
    std::vector<uint8_t> FCaptured;
    bool FKeepInMemory;
    std::FILE* FFile = nullptr;
    bool FFileOk = true;
};
