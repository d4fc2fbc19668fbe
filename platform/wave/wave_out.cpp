// Tonvik: the wave output, a queue of sound blocks played in order.
#include "platform/wave/wave_out.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/main_thread.h"
#include "platform/wave/null_wave_device.h"
#include "platform/wave/pulse_wave_device.h"
#include "platform/wave/sdl_wave_device.h"

namespace {

std::shared_ptr<TWaveDevice> InjectedDevice;
std::string StreamTitle = "Audio CD";
double Volume = 1.0;
// The open output, which a new volume reaches at once.
TWaveOut* OpenOutput = nullptr;

// Tickets are unique for the life of the program, so a notification from a
// closed output can never be taken for one of a later output.
std::atomic<uint64_t> LastTicket{0};

std::shared_ptr<TWaveDevice> DeviceFromName(const std::string& Name, std::string& Error)
{
    if (Name.empty() || Name == "sdl")
        return std::make_shared<TSdlWaveDevice>();
    if (Name == "pulse")
        return std::make_shared<TPulseWaveDevice>(StreamTitle);
    if (Name == "null")
        return std::make_shared<TNullWaveDevice>(TNullWaveDevice::TClock::RealTime);
    const std::string CapturePrefix = "capture:";
    if (Name.compare(0, CapturePrefix.size(), CapturePrefix) == 0 && Name.size() > CapturePrefix.size()) {
        const std::string Path = Name.substr(CapturePrefix.size());
        auto Device = std::make_shared<TCaptureWaveDevice>(TNullWaveDevice::TClock::RealTime, Path, false);
        if (!Device->FileOk()) {
            Error = "Cannot create the capture file " + Path + ": " + std::strerror(errno);
            return nullptr;
        }
        return Device;
    }
    Error = "Unknown wave device \"" + Name + "\" in TONVIK_WAVE_DEVICE (use pulse, sdl, null or capture:FILE).";
    return nullptr;
}

// The device TONVIK_WAVE_DEVICE names, started on Source. Unset, the
// PulseAudio server is tried first and SDL plays where none answers.
std::shared_ptr<TWaveDevice> StartDeviceFromEnvironment(TWaveSource& Source, std::string& Error)
{
    const char* Choice = std::getenv("TONVIK_WAVE_DEVICE");
    const std::string Name = Choice != nullptr ? Choice : "";
    if (Name.empty()) {
        std::string PulseError;
        auto Pulse = std::make_shared<TPulseWaveDevice>(StreamTitle);
        if (Pulse->Start(Source, PulseError))
            return Pulse;
    }
    std::shared_ptr<TWaveDevice> Device = DeviceFromName(Name, Error);
    if (Device && !Device->Start(Source, Error))
        return nullptr;
    return Device;
}

} // namespace

void SetWaveStreamTitle(const std::string& Title)
{
    StreamTitle = Title.empty() ? "Audio CD" : Title;
}

void SetWaveVolume(double Value)
{
    Volume = std::clamp(Value, 0.0, 1.0);
    if (OpenOutput != nullptr)
        OpenOutput->SetVolume(Volume);
}

double WaveVolume()
{
    return Volume;
}

void InjectWaveDevice(std::shared_ptr<TWaveDevice> Device)
{
    InjectedDevice = std::move(Device);
}

std::unique_ptr<TWaveOut> TWaveOut::Open(TWaveDoneHandler OnDone, std::string& Error, TWaveFilter Filter,
                                         std::function<void()> OnGone)
{
    std::unique_ptr<TWaveOut> Output(
        new TWaveOut(InjectedDevice, std::move(OnDone), std::move(Filter), std::move(OnGone)));
    if (Output->FDevice) {
        if (!Output->FDevice->Start(*Output, Error))
            return nullptr;
    } else {
        Output->FDevice = StartDeviceFromEnvironment(*Output, Error);
        if (!Output->FDevice)
            return nullptr;
    }
    Output->FOpen = true;
    Output->SetVolume(Volume);
    OpenOutput = Output.get();
    return Output;
}

TWaveOut::TWaveOut(std::shared_ptr<TWaveDevice> Device, TWaveDoneHandler OnDone, TWaveFilter Filter,
                   std::function<void()> OnGone)
    : FDevice(std::move(Device)), FOnDone(std::move(OnDone)), FFilter(std::move(Filter)), FOnGone(std::move(OnGone))
{
}

TWaveOut::~TWaveOut()
{
    Close();
}

TWaveResult TWaveOut::Prepare(TWaveHeader* Header)
{
    if (!FOpen)
        return TWaveResult::NotOpen;
    if (Header == nullptr || (Header->Data == nullptr && Header->BufferLength > 0))
        return TWaveResult::InvalidHeader;
    Header->Flags |= whPrepared;
    return TWaveResult::Ok;
}

TWaveResult TWaveOut::Unprepare(TWaveHeader* Header)
{
    if (!FOpen)
        return TWaveResult::NotOpen;
    if (Header == nullptr)
        return TWaveResult::InvalidHeader;
    if (IsQueued(Header))
        return TWaveResult::StillPlaying;
    Header->Flags &= ~static_cast<uint32_t>(whPrepared);
    return TWaveResult::Ok;
}

TWaveResult TWaveOut::Write(TWaveHeader* Header)
{
    if (!FOpen)
        return TWaveResult::NotOpen;
    if (Header == nullptr)
        return TWaveResult::InvalidHeader;
    if ((Header->Flags & whPrepared) == 0)
        return TWaveResult::Unprepared;
    if (IsQueued(Header))
        return TWaveResult::StillPlaying;
    // Asked before taking the queue's lock: the device holds its own lock while
    // it pulls, and pulling takes the queue's lock.
    std::string Refusal;
    if (!FDevice->AcceptWrite(Refusal)) {
        FDeviceError = Refusal;
        return TWaveResult::DeviceError;
    }
    Header->Ticket = LastTicket.fetch_add(1, std::memory_order_relaxed) + 1;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FQueue.push_back(TQueued{Header, Header->Data, Header->BufferLength, 0, Header->Ticket});
        if (Header->BufferLength == 0) {
            // An empty block is finished at once; it still comes back through a
            // notification, never from inside Write.
            NotifyDone(FQueue.back());
            FQueue.pop_back();
            return TWaveResult::Ok;
        }
    }
    FDevice->Written();
    return TWaveResult::Ok;
}

TWaveResult TWaveOut::Pause()
{
    if (!FOpen)
        return TWaveResult::NotOpen;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FPaused = true;
    }
    FDevice->SetPaused(true);
    return TWaveResult::Ok;
}

TWaveResult TWaveOut::Restart()
{
    if (!FOpen)
        return TWaveResult::NotOpen;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FPaused = false;
    }
    FDevice->SetPaused(false);
    return TWaveResult::Ok;
}

TWaveResult TWaveOut::Reset()
{
    if (!FOpen)
        return TWaveResult::NotOpen;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        for (const TQueued& Block : FQueue)
            NotifyDone(Block);
        FQueue.clear();
        FBytesTaken = 0;
    }
    FDevice->Flush();
    return TWaveResult::Ok;
}

TWaveResult TWaveOut::Close()
{
    if (OpenOutput == this)
        OpenOutput = nullptr;
    if (!FOpen)
        return TWaveResult::NotOpen;
    // Blocks still queued come back as after a reset, so none is lost.
    Reset();
    FDevice->Stop();
    FOpen = false;
    return TWaveResult::Ok;
}

bool TWaveOut::GetPositionMs(uint32_t& Ms) const
{
    uint64_t Heard = 0;
    if (!GetPositionBytes(Heard))
        return false;
    Ms = static_cast<uint32_t>(Heard * 1000 / WaveBytesPerSecond);
    return true;
}

bool TWaveOut::GetPositionBytes(uint64_t& Bytes) const
{
    if (!FOpen)
        return false;
    const auto TakenNow = [this] {
        std::lock_guard<std::mutex> Guard(FLock);
        return FBytesTaken;
    };
    // The count taken and what the device holds unheard must be of one
    // moment. A sound server's request is taken in several pieces under its
    // library's lock, for which the question waits: asked after the count
    // was read, it can answer with pieces the count does not hold yet, and
    // the place would run behind by up to the whole request, a second. So
    // the count is read again after the answer, until it stood still across
    // one; should the device keep taking, the answer read after the count
    // can only make the place late, never early.
    uint64_t Taken = TakenNow();
    uint64_t Unheard = FDevice->Unheard();
    for (int Try = 0; Try < 3; ++Try) {
        const uint64_t After = TakenNow();
        if (After == Taken)
            break;
        Taken = After;
        Unheard = FDevice->Unheard();
    }
    Bytes = Taken > Unheard ? Taken - Unheard : 0;
    return true;
}

uint64_t TWaveOut::UnheardBytes() const
{
    return FOpen ? FDevice->Unheard() : 0;
}

std::string TWaveOut::ErrorText(TWaveResult Result, size_t MaxChars) const
{
    std::string Text;
    switch (Result) {
    case TWaveResult::Ok:
        Text = "The operation completed successfully.";
        break;
    case TWaveResult::NotOpen:
        Text = "The wave output is not open.";
        break;
    case TWaveResult::InvalidHeader:
        Text = "The wave block header is not valid.";
        break;
    case TWaveResult::Unprepared:
        Text = "The wave block header is not prepared.";
        break;
    case TWaveResult::StillPlaying:
        Text = "The wave block is still playing.";
        break;
    case TWaveResult::DeviceError:
        Text = FDeviceError.empty() ? "The sound device reported an error." : FDeviceError;
        break;
    }
    if (Text.size() > MaxChars)
        Text.resize(MaxChars);
    return Text;
}

size_t TWaveOut::Pull(uint8_t* Dest, size_t Count)
{
    std::lock_guard<std::mutex> Guard(FLock);
    if (FPaused)
        return 0;
    size_t Copied = 0;
    while (Copied < Count && !FQueue.empty()) {
        TQueued& Block = FQueue.front();
        const size_t Part = std::min<size_t>(Count - Copied, Block.Length - Block.Taken);
        std::memcpy(Dest + Copied, Block.Data + Block.Taken, Part);
        Block.Taken += static_cast<uint32_t>(Part);
        Copied += Part;
        if (Block.Taken == Block.Length) {
            NotifyDone(Block);
            FQueue.pop_front();
        }
    }
    if (FFilter && Copied > 0)
        FFilter(Dest, Copied, FBytesTaken);
    // The filter sees the disc's own samples; the device gets them at the
    // player's volume.
    if (FScale != 65536) {
        for (size_t i = 0; i + 1 < Copied; i += 2) {
            int16_t Sample;
            std::memcpy(&Sample, Dest + i, 2);
            Sample = static_cast<int16_t>(int32_t(Sample) * int32_t(FScale) / 65536);
            std::memcpy(Dest + i, &Sample, 2);
        }
    }
    FBytesTaken += Copied;
    return Copied;
}

void TWaveOut::SetVolume(double Value)
{
    const bool Own = FOpen && FDevice->SetVolume(Value);
    std::lock_guard<std::mutex> Guard(FLock);
    FScale = Own ? 65536 : static_cast<uint32_t>(std::lround(Value * 65536));
}

void TWaveOut::Gone()
{
    if (FOnGone)
        FOnGone();
}

bool TWaveOut::IsQueued(const TWaveHeader* Header) const
{
    std::lock_guard<std::mutex> Guard(FLock);
    for (const TQueued& Block : FQueue)
        if (Block.Header == Header)
            return true;
    return false;
}

void TWaveOut::NotifyDone(const TQueued& Block)
{
    // Posted under the lock so that notifications keep the order of the blocks.
    TWaveHeader* Header = Block.Header;
    const uint64_t Ticket = Block.Ticket;
    TWaveDoneHandler Handler = FOnDone;
    PostToMainThread([Handler, Header, Ticket] { Handler(Header, Ticket); });
}
