// Tonvik: the wave device on the PulseAudio client library.
#include "platform/wave/pulse_wave_device.h"

#include "platform/dialogs.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/volume.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

constexpr pa_sample_spec SampleSpec{PA_SAMPLE_S16LE, WaveSamplesPerSecond, WaveChannels};

// Operations whose end nobody waits for: the server carries them out in the
// order they were sent.
void Forget(pa_operation* Operation)
{
    if (Operation != nullptr)
        pa_operation_unref(Operation);
}

// Volume (0 to 1) as the server's volume of both channels: the samples are
// multiplied by Volume, so that a half is half the amplitude.
pa_cvolume StreamVolume(double Volume)
{
    pa_cvolume Result;
    pa_cvolume_set(&Result, WaveChannels, pa_sw_volume_from_linear(Volume));
    return Result;
}

// The names a mixer shows for the program and its streams.
pa_proplist* ProgramProperties()
{
    pa_proplist* Properties = pa_proplist_new();
    pa_proplist_sets(Properties, PA_PROP_APPLICATION_NAME, "Tonvik");
    pa_proplist_sets(Properties, PA_PROP_APPLICATION_ID, "tonvik");
    pa_proplist_sets(Properties, PA_PROP_APPLICATION_ICON_NAME, "tonvik");
    pa_proplist_sets(Properties, PA_PROP_MEDIA_ROLE, "music");
    return Properties;
}

// Holds the client library's lock for a scope.
class TLoopLock {
public:
    explicit TLoopLock(pa_threaded_mainloop* Loop) : FLoop(Loop) { pa_threaded_mainloop_lock(FLoop); }
    ~TLoopLock() { pa_threaded_mainloop_unlock(FLoop); }
    TLoopLock(const TLoopLock&) = delete;
    TLoopLock& operator=(const TLoopLock&) = delete;

private:
    pa_threaded_mainloop* FLoop;
};

} // namespace

TPulseWaveDevice::TPulseWaveDevice(std::string Title) : FTitle(std::move(Title)) {}

TPulseWaveDevice::~TPulseWaveDevice()
{
    Stop();
}

bool TPulseWaveDevice::Start(TWaveSource& Source, std::string& Error)
{
    Stop();
    FLoop = pa_threaded_mainloop_new();
    if (FLoop == nullptr) {
        Error = QT_TRANSLATE_NOOP("Messages", "The PulseAudio client cannot be started.");
        return false;
    }
    FSource = &Source;
    FPaused = false;
    FTimedOut = false;
    FStarved = true;
    FWritten = 0;
    FRanOut = false;
    FSeenPlaying = false;
    FLost = false;
    FReady = false;
    bool Ok = false;
    if (pa_threaded_mainloop_start(FLoop) < 0) {
        Error = QT_TRANSLATE_NOOP("Messages", "The PulseAudio client cannot be started.");
    } else {
        TLoopLock Lock(FLoop);
        Ok = Connect(Error);
    }
    if (!Ok)
        Stop();
    return Ok;
}

template <typename TReady, typename TBroken> bool TPulseWaveDevice::WaitFor(TReady Ready, TBroken Broken)
{
    while (!Ready()) {
        if (Broken() || FTimedOut)
            return false;
        pa_threaded_mainloop_wait(FLoop);
    }
    return true;
}

bool TPulseWaveDevice::Connect(std::string& Error)
{
    pa_proplist* Properties = ProgramProperties();
    FContext = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(FLoop), "Tonvik", Properties);
    pa_proplist_free(Properties);
    if (FContext == nullptr) {
        Error = QT_TRANSLATE_NOOP("Messages", "The PulseAudio client cannot be started.");
        return false;
    }
    pa_context_set_state_callback(FContext, &TPulseWaveDevice::ContextState, this);
    // No server is started for the player: where none runs, SDL plays.
    if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Error = "The PulseAudio sound server cannot be reached: " + ContextError();
        return false;
    }
    // A server that accepts the connection and then says nothing must not
    // hold Play for ever.
    pa_time_event* Timer = pa_context_rttime_new(
        FContext, pa_rtclock_now() + pa_usec_t(ConnectTimeoutMs) * 1000,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* UserData) {
            auto* Self = static_cast<TPulseWaveDevice*>(UserData);
            Self->FTimedOut = true;
            pa_threaded_mainloop_signal(Self->FLoop, 0);
        },
        this);
    const auto FreeTimer = [&] {
        if (Timer != nullptr)
            pa_threaded_mainloop_get_api(FLoop)->time_free(Timer);
        Timer = nullptr;
    };

    if (!WaitFor([&] { return pa_context_get_state(FContext) == PA_CONTEXT_READY; },
                 [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(FContext)); })) {
        Error = FTimedOut ? QT_TRANSLATE_NOOP("Messages", "The PulseAudio sound server did not answer.")
                          : "The PulseAudio sound server cannot be reached: " + ContextError();
        FreeTimer();
        return false;
    }

    pa_proplist* StreamProperties = pa_proplist_new();
    pa_proplist_sets(StreamProperties, PA_PROP_MEDIA_ROLE, "music");
    pa_proplist_sets(StreamProperties, PA_PROP_MEDIA_NAME, FTitle.c_str());
    pa_proplist_sets(StreamProperties, PA_PROP_MEDIA_ICON_NAME, "tonvik");
    FStream = pa_stream_new_with_proplist(FContext, FTitle.c_str(), &SampleSpec, nullptr, StreamProperties);
    pa_proplist_free(StreamProperties);
    if (FStream == nullptr) {
        Error = "The PulseAudio sound server refused the stream: " + ContextError();
        FreeTimer();
        return false;
    }
    pa_stream_set_state_callback(FStream, &TPulseWaveDevice::StreamState, this);
    pa_stream_set_write_callback(FStream, &TPulseWaveDevice::StreamWrite, this);
    pa_stream_set_underflow_callback(FStream, &TPulseWaveDevice::StreamUnderflow, this);
    pa_stream_set_started_callback(FStream, &TPulseWaveDevice::StreamStarted, this);
    // The two servers wake their clients least with different requests.
    // PulseAudio: its own small request size and no latency asked of the
    // sink; a large request size (or a latency to adjust) makes it run the
    // sink at a short latency to keep the buffer full, and it then wakes the
    // program several times a second to hand back the blocks it took. Left
    // alone, the sink takes seconds at a time. PipeWire runs its graph at the
    // request size asked with the latency adjusted: a second at a time;
    // with its own small one, it asks for sound sixty times a second.
    const bool PipeWire = ServerIsPipeWire();
    pa_buffer_attr Buffer{};
    Buffer.maxlength = static_cast<uint32_t>(-1);
    Buffer.tlength = TargetBytes;
    Buffer.prebuf = PrebufferBytes;
    Buffer.minreq = PipeWire ? PipeWireRequestBytes : static_cast<uint32_t>(-1);
    Buffer.fragsize = static_cast<uint32_t>(-1);
    // The server's timing, brought up to date by the library now and then and
    // carried on by the clock in between, tells what has been heard.
    auto Flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (PipeWire)
        Flags = static_cast<pa_stream_flags_t>(Flags | PA_STREAM_ADJUST_LATENCY);
    // The stream starts at the player's own volume, not at one the server
    // remembers for the application.
    const pa_cvolume Volume = StreamVolume(WaveVolume());
    if (pa_stream_connect_playback(FStream, nullptr, &Buffer, Flags, &Volume, nullptr) < 0 ||
        !WaitFor([&] { return pa_stream_get_state(FStream) == PA_STREAM_READY; },
                 [&] {
                     return !PA_STREAM_IS_GOOD(pa_stream_get_state(FStream)) ||
                            !PA_CONTEXT_IS_GOOD(pa_context_get_state(FContext));
                 })) {
        Error = FTimedOut ? QT_TRANSLATE_NOOP("Messages", "The PulseAudio sound server did not answer.")
                          : "The PulseAudio sound server refused the stream: " + ContextError();
        FreeTimer();
        return false;
    }
    FreeTimer();
    FReady = true;
    return true;
}

bool TPulseWaveDevice::ServerIsPipeWire()
{
    // PipeWire's server names itself "PulseAudio (on PipeWire x.y.z)".
    struct TAnswer {
        TPulseWaveDevice* Self;
        bool Done = false;
        bool PipeWire = false;
    } Answer{this};
    pa_operation* Operation = pa_context_get_server_info(
        FContext,
        [](pa_context*, const pa_server_info* Info, void* UserData) {
            auto* Answer = static_cast<TAnswer*>(UserData);
            Answer->PipeWire = Info != nullptr && Info->server_name != nullptr &&
                               std::string_view(Info->server_name).find("PipeWire") != std::string_view::npos;
            Answer->Done = true;
            pa_threaded_mainloop_signal(Answer->Self->FLoop, 0);
        },
        &Answer);
    if (Operation == nullptr)
        return false;
    // A server that does not answer is left to the stream's own wait.
    WaitFor([&] { return Answer.Done; }, [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(FContext)); });
    if (!Answer.Done)
        pa_operation_cancel(Operation);
    pa_operation_unref(Operation);
    return Answer.PipeWire;
}

void TPulseWaveDevice::Stop()
{
    if (FLoop == nullptr)
        return;
    {
        TLoopLock Lock(FLoop);
        if (FStream != nullptr) {
            pa_stream_set_state_callback(FStream, nullptr, nullptr);
            pa_stream_set_write_callback(FStream, nullptr, nullptr);
            pa_stream_set_underflow_callback(FStream, nullptr, nullptr);
            pa_stream_set_started_callback(FStream, nullptr, nullptr);
            pa_stream_disconnect(FStream);
            pa_stream_unref(FStream);
            FStream = nullptr;
        }
        if (FContext != nullptr) {
            pa_context_set_state_callback(FContext, nullptr, nullptr);
            pa_context_disconnect(FContext);
            pa_context_unref(FContext);
            FContext = nullptr;
        }
    }
    // Ends the library's thread: no callback, and so no pull, follows.
    pa_threaded_mainloop_stop(FLoop);
    pa_threaded_mainloop_free(FLoop);
    FLoop = nullptr;
    FSource = nullptr;
    FReady = false;
}

bool TPulseWaveDevice::Lost() const
{
    return FLoop != nullptr && FLost.load(std::memory_order_acquire);
}

void TPulseWaveDevice::Written()
{
    if (FLoop == nullptr)
        return;
    TLoopLock Lock(FLoop);
    Fill();
}

void TPulseWaveDevice::SetPaused(bool Paused)
{
    if (FLoop == nullptr)
        return;
    TLoopLock Lock(FLoop);
    // The clock of the sound left after the server ran out stops as well.
    if (FRanOut && Paused && !FPaused)
        FRanOutUnheard = RanOutUnheard();
    if (FRanOut && !Paused && FPaused)
        FRanOutAt = std::chrono::steady_clock::now();
    FPaused = Paused;
    if (FStream == nullptr || pa_stream_get_state(FStream) != PA_STREAM_READY)
        return;
    Forget(pa_stream_cork(FStream, Paused ? 1 : 0, nullptr, nullptr));
    if (!Paused)
        Fill();
}

void TPulseWaveDevice::Flush()
{
    if (FLoop == nullptr)
        return;
    TLoopLock Lock(FLoop);
    FWritten = 0;
    FRanOut = false;
    FSeenPlaying = false;
    ++FFlushes;
    // After a flush the server waits for its prebuffer again.
    FStarved = true;
    if (FStream != nullptr && pa_stream_get_state(FStream) == PA_STREAM_READY)
        Forget(pa_stream_flush(FStream, nullptr, nullptr));
}

bool TPulseWaveDevice::SetVolume(double Volume)
{
    if (FLoop == nullptr)
        return true;
    TLoopLock Lock(FLoop);
    if (FStream != nullptr && pa_stream_get_state(FStream) == PA_STREAM_READY) {
        const pa_cvolume Value = StreamVolume(Volume);
        Forget(pa_context_set_sink_input_volume(FContext, pa_stream_get_index(FStream), &Value, nullptr, nullptr));
    }
    return true;
}

uint64_t TPulseWaveDevice::Unheard() const
{
    if (FLoop == nullptr)
        return 0;
    TLoopLock Lock(FLoop);
    return FRanOut ? RanOutUnheard() : UnheardNow();
}

uint64_t TPulseWaveDevice::RanOutUnheard() const
{
    if (FPaused)
        return FRanOutUnheard;
    const auto Elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - FRanOutAt).count();
    const uint64_t Played =
        static_cast<uint64_t>(Elapsed) * WaveBytesPerSecond / 1000000 / WaveBlockAlign * WaveBlockAlign;
    return FRanOutUnheard > Played ? FRanOutUnheard - Played : 0;
}

uint64_t TPulseWaveDevice::UnheardNow() const
{
    if (FStream == nullptr || pa_stream_get_state(FStream) != PA_STREAM_READY)
        return FWritten;
    // The automatic timing updates come up to 1.5 s apart, and between them
    // the latency is only interpolated while the last one said the stream
    // plays: after a start, a resume or a flush the place heard would stand
    // still until the next. A look then asks for a fresh one, at most ten
    // times a second.
    const pa_timing_info* Timing = pa_stream_get_timing_info(FStream);
    const auto Now = std::chrono::steady_clock::now();
    if ((Timing == nullptr || Timing->playing == 0) && !FPaused &&
        Now - FTimingAskedAt >= std::chrono::milliseconds(100)) {
        FTimingAskedAt = Now;
        Forget(pa_stream_update_timing_info(FStream, nullptr, nullptr));
    }
    // After a start or a flush, the timing the library holds is one taken
    // before our sound reached the server: its latency leaves most of that
    // sound out, and the place heard would run a second ahead. Until a timing
    // asked for once the server began to play arrives, nothing counts as
    // heard.
    const bool Trusted = FSeenPlaying || (FWritten > 0 && Now - FFirstWrittenAt >= TimingFallback);
    pa_usec_t Latency = 0;
    int Negative = 0;
    if (!Trusted || pa_stream_get_latency(FStream, &Latency, &Negative) < 0)
        return FWritten;
    if (Negative != 0)
        return 0;
    const uint64_t Bytes = pa_usec_to_bytes(Latency, &SampleSpec);
    return std::min(Bytes, FWritten);
}

void TPulseWaveDevice::Fill()
{
    if (FStream == nullptr || FSource == nullptr || FPaused || pa_stream_get_state(FStream) != PA_STREAM_READY)
        return;
    size_t Room = pa_stream_writable_size(FStream);
    if (Room == static_cast<size_t>(-1))
        return;
    bool Dry = false;
    while (Room >= WaveBlockAlign) {
        void* Data = nullptr;
        size_t Size = Room;
        if (pa_stream_begin_write(FStream, &Data, &Size) < 0 || Data == nullptr)
            break;
        Size = Size / WaveBlockAlign * WaveBlockAlign;
        const size_t Got = Size > 0 ? FSource->Pull(static_cast<uint8_t*>(Data), Size) : 0;
        if (Got == 0) {
            pa_stream_cancel_write(FStream);
            Dry = true;
            break;
        }
        if (pa_stream_write(FStream, Data, Got, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            break;
        if (FWritten == 0)
            FFirstWrittenAt = std::chrono::steady_clock::now();
        FWritten += Got;
        FRanOut = false;
        Room -= std::min(Room, Got);
        if (Got < Size) {
            Dry = true;
            break;
        }
    }
    // The source has nothing more for now: what the server holds must play
    // even when it is less than the prebuffer (the music's last second, or
    // the first block after a flush).
    if (Dry && FStarved && FWritten > 0)
        Forget(pa_stream_trigger(FStream, nullptr, nullptr));
}

std::string TPulseWaveDevice::ContextError() const
{
    return pa_strerror(FContext != nullptr ? pa_context_errno(FContext) : PA_ERR_UNKNOWN);
}

void TPulseWaveDevice::ContextState(pa_context* Context, void* UserData)
{
    auto* Self = static_cast<TPulseWaveDevice*>(UserData);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(Context)))
        Self->Lose();
    pa_threaded_mainloop_signal(Self->FLoop, 0);
}

void TPulseWaveDevice::StreamState(pa_stream* Stream, void* UserData)
{
    auto* Self = static_cast<TPulseWaveDevice*>(UserData);
    // A stream the server ends (its sink gone with nowhere to move it, the
    // server going down) takes no more sound.
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(Stream)))
        Self->Lose();
    pa_threaded_mainloop_signal(Self->FLoop, 0);
}

void TPulseWaveDevice::Lose()
{
    // Told once, and only about a stream that was playing: a server that
    // refuses Start is answered by Start itself.
    if (!FLost.exchange(true, std::memory_order_acq_rel) && FReady && FSource != nullptr)
        FSource->Gone();
}

void TPulseWaveDevice::StreamWrite(pa_stream*, size_t, void* UserData)
{
    static_cast<TPulseWaveDevice*>(UserData)->Fill();
}

void TPulseWaveDevice::StreamUnderflow(pa_stream*, void* UserData)
{
    auto* Self = static_cast<TPulseWaveDevice*>(UserData);
    Self->FStarved = true;
    // What still plays once the server ran out is at most what its buffer
    // holds, even while the place heard is not known yet.
    uint64_t Held = Self->UnheardNow();
    if (const pa_buffer_attr* Attr = pa_stream_get_buffer_attr(Self->FStream))
        Held = std::min<uint64_t>(Held, Attr->tlength);
    Self->FRanOutUnheard = Held;
    Self->FRanOutAt = std::chrono::steady_clock::now();
    Self->FRanOut = true;
}

void TPulseWaveDevice::StreamStarted(pa_stream* Stream, void* UserData)
{
    auto* Self = static_cast<TPulseWaveDevice*>(UserData);
    Self->FStarved = false;
    if (Self->FSeenPlaying)
        return;
    // A timing taken from now on counts; a flush before it comes makes it
    // one of the sound dropped.
    Self->FTimingAskedFor = Self->FFlushes;
    Forget(pa_stream_update_timing_info(
        Stream,
        [](pa_stream*, int Success, void* UserData) {
            auto* Self = static_cast<TPulseWaveDevice*>(UserData);
            if (Success != 0 && Self->FTimingAskedFor == Self->FFlushes)
                Self->FSeenPlaying = true;
        },
        Self));
}
