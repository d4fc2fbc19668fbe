// Tonvik: playing the ring through the wave output, block by block.
#include "engine/wave_output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <string>

#include "engine/player_state.h"
#include "engine/ring_buffer.h"
#include "engine/scsi_access.h"
#include "engine/stream_shaping.h"
#include "platform/dialogs.h"

std::unique_ptr<TWaveOut> WaveOutput;
TWaveHeader* WaveBlocks[WaveBlockTableSize] = {};
int32_t WaveBlockCount = 0;
int32_t WaveBlockSectors = 0;
bool OutputActive = false;
int32_t BytesQueued = 0;

namespace {

// Why the open output cannot go on (a refused write, the device gone); empty
// while it plays on.
std::string FailureText;

// Since the open: the bytes the device has taken (its thread stores them) and
// the bytes of finished blocks given back to the ring (main thread).
std::atomic<int64_t> BytesTaken{0};
std::atomic<int64_t> BytesReturned{0};
std::atomic<bool> Paced{false};
// What the device had taken and not yet played out when the main thread last
// looked (a sound server holds seconds of it), and when that was.
std::atomic<int64_t> UnheardNoted{0};
std::atomic<int64_t> UnheardNotedNs{0};

// The shaping the device's pull applies: the playback's. A jump swaps it for
// a new one while the output stays open; the pull holds the output's lock,
// and the swap comes after the queue was dropped under that lock, so no
// sound of the old place is shaped by the new one.
std::mutex ShapingLock;
std::shared_ptr<TStreamShaping> ActiveShaping;

std::shared_ptr<TStreamShaping> NewPlaybackShaping()
{
    auto Shaping = std::make_shared<TStreamShaping>();
    {
        std::lock_guard<std::mutex> Guard(ShapingLock);
        ActiveShaping = Shaping;
    }
    BytesTaken.store(0, std::memory_order_release);
    BytesReturned.store(0, std::memory_order_release);
    return Shaping;
}

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void NoteUnheard(int64_t Bytes)
{
    // The value before its time: a reader that sees the new time sees the new
    // value; one that sees the old time with the new value counts too little.
    UnheardNoted.store(Bytes, std::memory_order_relaxed);
    UnheardNotedNs.store(NowNs(), std::memory_order_release);
}

// A refused write ends the output: nothing more is refilled or queued, and the
// player stops (see WaveOutputFailure). The reader is left to the Stop that
// follows: ending it here would empty the ring's counters under the blocks
// still queued.
void Fail(TWaveResult Result)
{
    OutputActive = false;
    if (FailureText.empty())
        FailureText = WaveOutput->ErrorText(Result, 300);
}

// True when Header is one of the existing headers.
bool IsWaveBlock(const TWaveHeader* Header)
{
    for (int32_t i = 0; i < WaveBlockCount; ++i)
        if (WaveBlocks[i] == Header)
            return true;
    return false;
}

// Prepares and writes a filled header; counts its bytes as queued on success.
TWaveResult WriteBlock(TWaveHeader* Header)
{
    WaveOutput->Prepare(Header);
    const TWaveResult Result = WaveOutput->Write(Header);
    if (Result == TWaveResult::Ok)
        BytesQueued += static_cast<int32_t>(Header->BufferLength);
    return Result;
}

} // namespace

int32_t BytesWaiting()
{
    return BytesBuffered.load(std::memory_order_acquire) - BytesQueued;
}

int32_t BytesUnplayed()
{
    // A finished block is counted as returned before the ring's count drops,
    // and read in the other order here: a block finishing meanwhile can only
    // make the answer too large for a moment, never too small.
    const int32_t Buffered = BytesBuffered.load(std::memory_order_acquire);
    const int64_t Returned = BytesReturned.load(std::memory_order_acquire);
    const int64_t Taken = BytesTaken.load(std::memory_order_acquire);
    // What the device holds unheard, less what has played since it was noted.
    const int64_t SinceNs = std::min<int64_t>(NowNs() - UnheardNotedNs.load(std::memory_order_acquire), 60000000000);
    const int64_t Unheard =
        std::max<int64_t>(0, UnheardNoted.load(std::memory_order_relaxed) - SinceNs * BytesPerSecond / 1000000000);
    return static_cast<int32_t>(
        std::max<int64_t>(0, Buffered - std::max<int64_t>(0, Taken - Returned) + Unheard));
}


bool OutputPaced()
{
    return Paced.load(std::memory_order_acquire);
}

bool OpenWaveOutput()
{
    // The stream is named after the drive that plays, as the desktop's
    // player controls name the disc.
    const TDeviceAddress Selected = SelectedCdDevice();
    const int32_t Index = Selected.Host * 256 + Selected.Target * 16 + Selected.Lun;
    std::string Drive = Index < CdDeviceNameCount ? CdDeviceNames[Index] : std::string();
    Drive.erase(0, std::min(Drive.find_first_not_of(' '), Drive.size()));
    Drive.erase(Drive.find_last_not_of(' ') + 1);
    SetWaveStreamTitle(Drive);
    // An output left open would lose its headers' notifications; close it first.
    if (WaveOutput)
        CloseWaveOutput();
    FailureText.clear();
    std::string Error;
    auto Shaping = NewPlaybackShaping();
    NoteUnheard(0);
    WaveOutput = TWaveOut::Open(
        &WaveBlockDone, Error,
        [](uint8_t* Data, size_t Count, uint64_t Position) {
            std::shared_ptr<TStreamShaping> Current;
            {
                std::lock_guard<std::mutex> Guard(ShapingLock);
                Current = ActiveShaping;
            }
            if (Current)
                Current->Shape(Data, Count, Position);
            BytesTaken.store(static_cast<int64_t>(Position + Count), std::memory_order_release);
        },
        &NotifyPlaybackEvent);
    SetCurrentStreamShaping(WaveOutput ? Shaping : nullptr);
    Paced.store(WaveOutput && WaveOutput->Paced(), std::memory_order_release);
    if (!WaveOutput) {
        if (Error.size() > 300)
            Error.resize(300);
        ShowMessageBox(Error, QT_TRANSLATE_NOOP("Messages", "Error!"), TMsgIcon::Error);
        return false;
    }
    return true;
}

void QueueWaveBlock(bool AllAppended)
{
    if (!WaveOutput || !FailureText.empty())
        return;
    OutputActive = true;
    // A block needs more than 100 bytes, but the disc's last few bytes go out
    // however few they are.
    if (WaveBlockCount >= WaveBlockLimit || BytesWaiting() <= (AllAppended ? 3 : 100))
        return;
    auto* Header = new (std::nothrow) TWaveHeader{};
    if (Header == nullptr)
        return;
    WaveBlocks[WaveBlockCount] = Header;
    Header->User = static_cast<uintptr_t>(WaveBlockCount);
    ++WaveBlockCount;
    FillData(Header);
    const TWaveResult Result = WriteBlock(Header);
    if (Result != TWaveResult::Ok)
        Fail(Result);
}

void FillData(TWaveHeader* Header)
{
    if (Header == nullptr || ReadBuffer == nullptr || ReadBufferSize <= 0) {
        ShowMessageBox("FillData", "Error", TMsgIcon::None);
        return;
    }
    const uintptr_t User = Header->User;
    *Header = TWaveHeader{};
    Header->User = User;
    int32_t Fill = FillPos.load(std::memory_order_relaxed);
    if (Fill == ReadBufferSize)
        Fill = 0;
    Header->Data = ReadBuffer + Fill;
    int32_t Length = WaveBlockSectors * CdSectorSize;
    const int32_t Waiting = BytesWaiting();
    if (WritePos.load(std::memory_order_acquire) < Fill) {
        // The waiting audio continues at the ring's start: this block runs to the end.
        Length = ReadBufferSize - Fill;
    } else if (Fill + Length > ReadBufferSize) {
        Length = ReadBufferSize - Fill;
    }
    // Only bytes the reader has appended and no other block covers may be
    // played; anything beyond them is stale audio from an earlier moment.
    if (Length > Waiting)
        Length = std::max(Waiting, 0) / 4 * 4;
    Fill += Length;
    if (Fill >= ReadBufferSize)
        Fill -= ReadBufferSize;
    FillPos.store(Fill, std::memory_order_relaxed);
    Header->BufferLength = static_cast<uint32_t>(Length);
    Header->Flags = 0;
}

void FreeWaveBlock(TWaveHeader* Header)
{
    if (Header == nullptr)
        return;
    int32_t Index = static_cast<int32_t>(Header->User);
    if (Index < 0 || Index >= WaveBlockCount || WaveBlocks[Index] != Header) {
        // The user field should always hold the index; never shift the table
        // on a wrong one.
        Index = -1;
        for (int32_t i = 0; i < WaveBlockCount; ++i)
            if (WaveBlocks[i] == Header)
                Index = i;
        if (Index < 0)
            return;
    }
    delete Header;
    for (int32_t i = Index; i < WaveBlockCount - 1; ++i) {
        WaveBlocks[i] = WaveBlocks[i + 1];
        WaveBlocks[i]->User = static_cast<uintptr_t>(i);
    }
    --WaveBlockCount;
    WaveBlocks[WaveBlockCount] = nullptr;
}

void WaveBlockDone(TWaveHeader* Header, uint64_t Ticket)
{
    if (!IsWaveBlock(Header) || Header->Ticket != Ticket || Ticket == 0)
        return;
    // Each write is answered once; a repeated notification must not give the
    // bytes back twice.
    Header->Ticket = 0;
    if (WaveOutput)
        WaveOutput->Unprepare(Header);
    BytesReturned.fetch_add(Header->BufferLength, std::memory_order_acq_rel);
    BytesBuffered.fetch_sub(static_cast<int32_t>(Header->BufferLength), std::memory_order_acq_rel);
    BytesQueued -= static_cast<int32_t>(Header->BufferLength);
    if (PlayerState.load(std::memory_order_acquire) == psStopped)
        return;
    if (BytesWaiting() < 4 || !OutputActive || !WaveOutput) {
        FreeWaveBlock(Header);
        return;
    }
    FillData(Header);
    const TWaveResult Result = WriteBlock(Header);
    if (Result != TWaveResult::Ok)
        Fail(Result);
}

void PauseWaveOutput()
{
    PlayerState.store(psPaused, std::memory_order_release);
    if (WaveOutput)
        WaveOutput->Pause();
}

void RestartWaveOutput()
{
    PlayerState.store(psPlaying, std::memory_order_release);
    if (WaveOutput)
        WaveOutput->Restart();
}

namespace {

// Drops every queued block and releases the headers; their late
// notifications find no header and change nothing.
void DropWaveBlocks()
{
    OutputActive = false;
    if (WaveOutput)
        WaveOutput->Reset();
    while (WaveBlockCount > 0) {
        if (WaveOutput)
            WaveOutput->Unprepare(WaveBlocks[0]);
        FreeWaveBlock(WaveBlocks[0]);
    }
    BytesQueued = 0;
}

} // namespace

bool FlushWaveOutput()
{
    if (!WaveOutput)
        return false;
    DropWaveBlocks();
    SetCurrentStreamShaping(NewPlaybackShaping());
    NoteUnheard(0);
    return true;
}

void CloseWaveOutput()
{
    DropWaveBlocks();
    FailureText.clear();
    Paced.store(false, std::memory_order_release);
    NoteUnheard(0);
    if (WaveOutput) {
        WaveOutput->Close();
        WaveOutput.reset();
    }
}

std::string WaveOutputFailure()
{
    if (FailureText.empty() && WaveOutput && WaveOutput->DeviceLost())
        FailureText = QT_TRANSLATE_NOOP("Messages", "The sound device has gone away (it was unplugged, or its sound "
                                                    "server stopped). Playback has stopped.");
    return FailureText;
}

bool WaveOutputAllHeard()
{
    const int64_t Unheard = WaveOutput ? static_cast<int64_t>(WaveOutput->UnheardBytes()) : 0;
    NoteUnheard(Unheard);
    return Unheard < 4;
}

bool WaveOutputPositionMs(uint32_t& Ms)
{
    return WaveOutput && WaveOutput->GetPositionMs(Ms);
}

bool WaveOutputPositionBytes(uint64_t& Bytes)
{
    return WaveOutput && WaveOutput->GetPositionBytes(Bytes);
}
