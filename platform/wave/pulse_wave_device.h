// Tonvik: the wave device on the PulseAudio client library.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/wave/wave_out.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

// Plays through a stream of the PulseAudio server (PulseAudio itself, or
// PipeWire's pipewire-pulse), on the client library's own thread. The server
// keeps a large buffer (TargetBytes) and asks for sound in large pieces, so
// that the program is woken a few times a second at most. A block counts as
// done once the server has its last byte; what is heard lags
// behind by what the server holds, which Unheard tells from the server's
// timing. Pause corks the stream (what the server holds stays and plays on at
// the resume), Flush drops it. The server is never started for the player:
// when none answers, Start fails at once.
class TPulseWaveDevice : public TWaveDevice {
public:
    // About two seconds in the server; playing starts once a quarter of a
    // second is there (or at once when the source runs dry with less).
    static constexpr uint32_t TargetBytes = 2 * WaveBytesPerSecond;
    // What PipeWire is asked for at a time (PulseAudio chooses its own).
    static constexpr uint32_t PipeWireRequestBytes = WaveBytesPerSecond;
    static constexpr uint32_t PrebufferBytes = WaveBytesPerSecond / 4;
    // The longest a server may take to answer the connection and the stream.
    static constexpr int ConnectTimeoutMs = 5000;

    // Title names the stream in the sound settings of the desktop.
    explicit TPulseWaveDevice(std::string Title = "Audio CD");
    ~TPulseWaveDevice() override;

    bool Start(TWaveSource& Source, std::string& Error) override;
    void Stop() override;
    bool Lost() const override;
    void Written() override;
    void SetPaused(bool Paused) override;
    void Flush() override;
    uint64_t Unheard() const override;
    // The stream's own volume on the server (its sink input's).
    bool SetVolume(double Volume) override;

private:
    static void ContextState(pa_context* Context, void* UserData);
    static void StreamState(pa_stream* Stream, void* UserData);
    static void StreamWrite(pa_stream* Stream, size_t Bytes, void* UserData);
    static void StreamUnderflow(pa_stream* Stream, void* UserData);
    static void StreamStarted(pa_stream* Stream, void* UserData);
    // Under the client library's lock: the server or the stream is gone.
    void Lose();

    // Under the client library's lock: brings up the context and the stream,
    // waiting for both at most ConnectTimeoutMs.
    bool Connect(std::string& Error);
    // Under the client library's lock, connected: whether the server is
    // PipeWire's (false when it cannot tell).
    bool ServerIsPipeWire();
    // Waits under the client library's lock until Ready says yes (true) or
    // Broken says yes or the time is up (false).
    template <typename TReady, typename TBroken> bool WaitFor(TReady Ready, TBroken Broken);
    // Under the client library's lock: takes as much sound from the source as
    // the server asks for.
    void Fill();
    std::string ContextError() const;
    // Under the client library's lock: Unheard from the server's timing.
    uint64_t UnheardNow() const;
    // Under the client library's lock, once the server has run out.
    uint64_t RanOutUnheard() const;

    std::string FTitle;
    pa_threaded_mainloop* FLoop = nullptr;
    pa_context* FContext = nullptr;
    pa_stream* FStream = nullptr;
    TWaveSource* FSource = nullptr;
    // Under the client library's lock.
    bool FPaused = false;
    bool FTimedOut = false;
    bool FStarved = true;  // the server plays nothing of ours until it has enough
    uint64_t FWritten = 0; // bytes written since Start or the last Flush
    // A timing asked for once the server began to play the sound written
    // since Start or the last Flush has come.
    bool FSeenPlaying = false;
    // When the first sound since Start or the last Flush was written: a
    // server that never says it plays (no started event, or no timing after
    // it) leaves the place heard to the library's own timing a second later.
    std::chrono::steady_clock::time_point FFirstWrittenAt{};
    static constexpr std::chrono::seconds TimingFallback{1};
    uint64_t FFlushes = 0;        // since Start
    uint64_t FTimingAskedFor = 0; // FFlushes when that timing was asked for
    // When the server was last asked for its timing beyond the automatic updates.
    mutable std::chrono::steady_clock::time_point FTimingAskedAt{};
    // Once the server has run out of our sound, its timing stands still; what
    // it still held in the sound card then plays out on the clock.
    bool FRanOut = false;
    uint64_t FRanOutUnheard = 0; // bytes
    std::chrono::steady_clock::time_point FRanOutAt;
    std::atomic<bool> FLost{false};
    bool FReady = false; // under the client library's lock: the stream was set up by Start
};
