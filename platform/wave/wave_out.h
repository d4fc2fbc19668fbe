// Tonvik: the wave output, a queue of sound blocks played in order.
#pragma once

// The operations mirror the system's wave output: open for CD audio (44100 Hz,
// 16-bit, stereo PCM), prepare a block header, write it, unprepare it, pause,
// restart, reset, close, the playing position and error texts. Every written
// block comes back once through a block-done notification that runs on the
// main thread (posted with PostToMainThread), after the device has taken the
// block's last byte or after a reset.
//
// Which device plays the sound: a device given to InjectWaveDevice (tests and
// the benchmark) or else the environment variable TONVIK_WAVE_DEVICE:
//   unset or empty   pulse when a PulseAudio server (also PipeWire's) answers
//                    at the open, else sdl.
//   pulse            a stream of the PulseAudio server's own (PULSE_SERVER
//                    names another server as usual); the server is never
//                    started for it.
//   sdl              SDL2 audio; SDL_AUDIODRIVER chooses SDL's back end as usual
//                    (pulseaudio, pipewire, alsa, dummy, disk ...).
//   null             plays nothing, on a clock that runs in real time.
//   capture:FILE     like null, and writes every byte played to FILE as raw
//                    16-bit little-endian stereo samples at 44100 Hz.
// Any other value makes every open fail with a text that names it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

constexpr uint32_t WaveSamplesPerSecond = 44100;
constexpr uint16_t WaveChannels = 2;
constexpr uint16_t WaveBitsPerSample = 16;
constexpr uint16_t WaveBlockAlign = 4;
constexpr uint32_t WaveBytesPerSecond = WaveSamplesPerSecond * WaveBlockAlign; // 176400

// Header flags, kept by TWaveOut on the main thread.
enum TWaveHeaderFlags : uint32_t { whPrepared = 1 };

// One block of sound. The header points at memory the caller owns; the device
// reads BufferLength bytes from Data between Write and the block-done
// notification, so the caller must keep that memory unchanged meanwhile.
struct TWaveHeader {
    uint8_t* Data = nullptr;
    uint32_t BufferLength = 0;
    uintptr_t User = 0;  // the caller's own value; the wave output never touches it
    uint32_t Flags = 0;  // TWaveHeaderFlags
    uint64_t Ticket = 0; // set by Write: names this write in its notification
};

enum class TWaveResult { Ok, NotOpen, InvalidHeader, Unprepared, StillPlaying, DeviceError };

// Runs on the main thread, once for every successful Write, with the header and
// the ticket that Write gave it. The notification may arrive after the output
// was closed and after the header was released: compare the pointer before
// touching the header, and the ticket to tell a later write of the same header
// (or a new header at the same address) from the one that finished.
using TWaveDoneHandler = std::function<void(TWaveHeader* Header, uint64_t Ticket)>;

// Runs on the device's thread (or the caller of a manual clock, or the main
// thread for a device that takes sound as soon as it is written) with the bytes
// the device has just taken, in order: Count bytes (whole frames) that begin
// Position bytes after the open. It may change them in place (a filter); they
// are what the device plays. It must not block for long nor call back into
// the output.
using TWaveFilter = std::function<void(uint8_t* Data, size_t Count, uint64_t Position)>;

// What a device pulls sound from. TWaveOut implements it.
class TWaveSource {
public:
    virtual ~TWaveSource() = default;
    // Device thread (or the caller of a manual clock, or the main thread from
    // TWaveDevice::Written and SetPaused), one call at a time. Copies up to
    // Count bytes of the written blocks, in order, to Dest and returns how
    // many it copied: fewer when the queue runs dry, none while paused. Count
    // and the result are multiples of 4 bytes (one stereo frame) as long as
    // the blocks are.
    virtual size_t Pull(uint8_t* Dest, size_t Count) = 0;
    // Device thread. The device has just gone away (TWaveDevice::Lost now
    // says so): its owner hears of it without having to ask.
    virtual void Gone() {}
};

// A sound device behind TWaveOut.
class TWaveDevice {
public:
    virtual ~TWaveDevice() = default;
    // Main thread, from TWaveOut::Open. Starts taking sound from Source, on the
    // device's own thread or when its clock is advanced, until Stop. On failure
    // returns false with a text for the user in Error. A device may be started
    // again after Stop.
    virtual bool Start(TWaveSource& Source, std::string& Error) = 0;
    // Main thread. When it returns, no Pull runs and none will until the next Start.
    virtual void Stop() = 0;
    // Main thread, from TWaveOut::Write. A device may refuse a write (a fault
    // switch of the null device); the text goes to the user.
    virtual bool AcceptWrite(std::string& Error)
    {
        (void)Error;
        return true;
    }
    // Any thread. Whether the device takes sound at the pace of a clock, as a
    // sound card does; a device whose owner advances it at will has no deadline.
    virtual bool Paced() const { return true; }
    // Main thread, while started. Whether the device has gone away since
    // Start (unplugged, or its sound server stopped): it then takes no more
    // sound, or takes it into nothing. A device that cannot tell says false.
    virtual bool Lost() const { return false; }

    // The following are optional: a device that plays what it takes at once
    // (the null device, SDL with its short buffer) leaves them as they are.
    //
    // Main thread, while started, never under the source's lock. New sound
    // was written: a device that takes sound only when its own buffer asks
    // for it may take it now.
    virtual void Written() {}
    // Main thread, while started, never under the source's lock. The source
    // was paused (it gives nothing until resumed) or resumed: a device that
    // holds sound already taken stops playing it, keeping it for the resume,
    // and plays on from there.
    virtual void SetPaused(bool Paused) { (void)Paused; }
    // Main thread, while started, never under the source's lock. The source
    // dropped its queue: sound the device has taken and not yet played is
    // dropped as well.
    virtual void Flush() {}
    // Main thread, while started. Bytes taken since Start or the last Flush
    // that have not been heard yet (they wait in the device's or its sound
    // server's buffers); at most what was taken.
    virtual uint64_t Unheard() const { return 0; }
    // Main thread, while started. The loudness of the player's own sound, 0
    // (silent) to 1 (as on the disc): a device with a stream of its own on a
    // sound server sets the stream's volume there and says true; for one that
    // says false, the output scales the samples it hands over instead.
    virtual bool SetVolume(double Volume)
    {
        (void)Volume;
        return false;
    }
};

// Main thread. The name of the streams opened later on a sound server: what
// the desktop's mixer shows as their title.
void SetWaveStreamTitle(const std::string& Title);

// Main thread. The player's own volume, 0 to 1 (1 unless set): the open
// output and every later one play at it. The system's volume stays as it is.
void SetWaveVolume(double Volume);
double WaveVolume();

// Main thread. Every later open uses Device (shared with the caller, which
// keeps its handle to drive a manual clock); null restores the choice by
// TONVIK_WAVE_DEVICE.
void InjectWaveDevice(std::shared_ptr<TWaveDevice> Device);

// An open wave output. Every member runs on the main thread except Pull.
class TWaveOut : public TWaveSource {
public:
    // Opens the chosen device for 44100 Hz 16-bit stereo PCM. OnDone receives
    // the block-done notifications; Filter, when given, sees every byte taken
    // before the device plays it; OnGone, when given, runs on the device's
    // thread once a device that can tell has gone away (like Filter, it must
    // not block nor call back into the output). Returns null with the
    // device's own error text in Error when the device cannot be opened.
    static std::unique_ptr<TWaveOut> Open(TWaveDoneHandler OnDone, std::string& Error, TWaveFilter Filter = {},
                                          std::function<void()> OnGone = {});

    // Closes the output if that was not done yet.
    ~TWaveOut() override;
    TWaveOut(const TWaveOut&) = delete;
    TWaveOut& operator=(const TWaveOut&) = delete;

    // Marks a header ready for Write. Data and BufferLength must be set.
    TWaveResult Prepare(TWaveHeader* Header);
    // Clears the prepared mark; StillPlaying while the header is queued.
    TWaveResult Unprepare(TWaveHeader* Header);
    // Appends a prepared header to the queue and gives it a new ticket. Blocks
    // play in the order written.
    TWaveResult Write(TWaveHeader* Header);
    // Stops taking sound; the position stands still until Restart.
    TWaveResult Pause();
    TWaveResult Restart();
    // Drops every queued block; each is handed back through a notification
    // that arrives after Reset has returned. The position starts again at 0.
    TWaveResult Reset();
    // Resets and stops the device. Later calls answer NotOpen.
    TWaveResult Close();

    // The playing position in milliseconds since the open (or the last reset):
    // the bytes of written blocks the device has taken, less those it has not
    // yet played out (the sound heard). False when the output is closed.
    bool GetPositionMs(uint32_t& Ms) const;
    // The same in bytes, exact: a whole block heard counts all of its bytes.
    bool GetPositionBytes(uint64_t& Bytes) const;

    // Bytes the device has taken and not yet played out: 0 once every byte
    // taken has been heard, and while closed.
    uint64_t UnheardBytes() const;

    // Whether the device has gone away since the open (unplugged, its sound
    // server stopped); false when closed.
    bool DeviceLost() const { return FOpen && FDevice->Lost(); }

    // Whether the device plays at the pace of a clock (see TWaveDevice::Paced).
    bool Paced() const { return FDevice->Paced(); }

    // A text for the user for Result; for DeviceError the device's own text of
    // its last failure. At most MaxChars characters.
    std::string ErrorText(TWaveResult Result, size_t MaxChars = 300) const;

    size_t Pull(uint8_t* Dest, size_t Count) override;
    void Gone() override;

    // Plays at Volume (0 to 1) from now on: through the device, or by
    // scaling the samples where the device has no volume of its own.
    void SetVolume(double Volume);

private:
    struct TQueued {
        TWaveHeader* Header;
        const uint8_t* Data;
        uint32_t Length;
        uint32_t Taken;
        uint64_t Ticket;
    };

    TWaveOut(std::shared_ptr<TWaveDevice> Device, TWaveDoneHandler OnDone, TWaveFilter Filter,
             std::function<void()> OnGone);
    void NotifyDone(const TQueued& Block); // FLock held
    bool IsQueued(const TWaveHeader* Header) const;

    std::shared_ptr<TWaveDevice> FDevice;
    TWaveDoneHandler FOnDone;
    TWaveFilter FFilter;
    std::function<void()> FOnGone; // set before the device starts, then only read
    bool FOpen = false;
    std::string FDeviceError;

    mutable std::mutex FLock; // guards everything below, shared with the device thread
    std::deque<TQueued> FQueue;
    bool FPaused = false;
    uint64_t FBytesTaken = 0;
    // What Pull multiplies each sample by, in 1/65536: 65536 leaves them as
    // they are (also when the device sets the volume itself).
    uint32_t FScale = 65536;
};
