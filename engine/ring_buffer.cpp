// Tonvik: the ring buffer between the reading thread and the wave output, and the overlap search.
#include "engine/ring_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/dialogs.h"

uint8_t* ReadBuffer = nullptr;
int32_t ReadBufferSize = DefaultReadBufferSize;
std::atomic<int32_t> BytesBuffered{0};
std::atomic<int32_t> WritePos{0};
std::atomic<int32_t> FillPos{0};
std::atomic<int32_t> SyncState{0};
TReaderStatistics ReaderStatistics;
void* (*ReadBufferAllocator)(size_t Size) = &std::malloc;

namespace {

// Held by an append of the reader and by ResetBufferCounters, so that a reset
// never meets an append half done. The main thread holds it only for the
// moment of a reset, the reader for one append.
std::mutex AppendLock;

// Bytes appended since the last ResetBufferCounters. The search needs the
// ring's tail, which is there as soon as one read has been appended, even when
// the output has since played everything and BytesBuffered fell to 0.
std::atomic<int32_t> BytesAppendedSinceReset{0};

constexpr int32_t ReadBytes = SectorsPerRead * CdSectorSize;

static_assert(FirstOverlapCandidate < ReadBytes, "the first candidate must lie inside a read");
static_assert(LastOverlapCandidate >= OverlapWindow - 1, "the window must fit the last candidate");

// The append itself. False on a failure (no ring), leaving every counter as it was.
bool AppendSectors(const uint8_t* Data, int32_t Sectors)
{
    // A ring smaller than one read could not take an append nor hold the
    // search window; it counts as a failure like a missing ring.
    if (ReadBuffer == nullptr || ReadBufferSize < ReadBytes || Data == nullptr)
        return false;
    if (Sectors < 0 || Sectors > SectorsPerRead)
        return false;
    const int32_t DataBytes = Sectors * CdSectorSize;
    int32_t SkipLength = std::min(OverlapSectors * CdSectorSize, DataBytes);
    int32_t CopyLength = DataBytes - SkipLength;
    // The search needs the ring's tail. BytesBuffered says whether there is
    // one right after a reset; the count of bytes appended says it too when
    // the output has drained the ring since, which would otherwise append
    // the default lengths and repeat or drop samples of a jittering drive.
    if (OverlapSectors > 0 &&
        (BytesBuffered.load(std::memory_order_acquire) > CdSectorSize ||
         BytesAppendedSinceReset.load(std::memory_order_relaxed) >= OverlapWindow))
        FindOverlap(Data, DataBytes, SkipLength, CopyLength);
    const int32_t Write = WritePos.load(std::memory_order_relaxed);
    if (ReadBufferSize - Write >= CopyLength) {
        std::memcpy(ReadBuffer + Write, Data + SkipLength, static_cast<size_t>(CopyLength));
        WritePos.store(Write + CopyLength, std::memory_order_relaxed);
    } else {
        const int32_t First = ReadBufferSize - Write;
        std::memcpy(ReadBuffer + Write, Data + SkipLength, static_cast<size_t>(First));
        std::memcpy(ReadBuffer, Data + SkipLength + First, static_cast<size_t>(CopyLength - First));
        WritePos.store(CopyLength - First, std::memory_order_relaxed);
    }
    if (WritePos.load(std::memory_order_relaxed) == ReadBufferSize)
        WritePos.store(0, std::memory_order_relaxed);
    BytesAppendedSinceReset.fetch_add(CopyLength, std::memory_order_relaxed);
    // Release: whoever sees the larger count also sees the bytes and WritePos.
    BytesBuffered.fetch_add(CopyLength, std::memory_order_acq_rel);
    return true;
}

void ShowAddSectorsFailure(const std::atomic<bool>* Cancel)
{
    ShowMessageBoxAndWait("AddSectors", "Error", TMsgIcon::None, Cancel);
}

} // namespace

void AllocateReadBuffer(int32_t Size)
{
    ResetBufferCounters();
    ReleaseReadBuffer();
    ReadBufferSize = 0;
    // Rounding up in 64 bits keeps a size near the top of the range from wrapping.
    const int64_t Rounded = (static_cast<int64_t>(Size) + 3) / 4 * 4;
    if (Rounded > 0 && Rounded <= INT32_MAX) {
        ReadBuffer = static_cast<uint8_t*>(ReadBufferAllocator(static_cast<size_t>(Rounded)));
        if (ReadBuffer != nullptr) {
            ReadBufferSize = static_cast<int32_t>(Rounded);
            return;
        }
    }
    ReadBuffer = static_cast<uint8_t*>(ReadBufferAllocator(FallbackReadBufferSize));
    if (ReadBuffer != nullptr) {
        ShowMessageBox("Can' allocate " + std::to_string(Rounded / 1024) +
                           " Kb memory for reading buffer. Using 1000K buffer!",
                       "Warning!", TMsgIcon::Error);
        ReadBufferSize = FallbackReadBufferSize;
        return;
    }
    ShowMessageBox("Can' allocate memory for reading buffer. Exiting!", "Error!", TMsgIcon::Error);
    RequestApplicationEnd();
}

void ReleaseReadBuffer()
{
    std::free(ReadBuffer);
    ReadBuffer = nullptr;
    ReadBufferSize = 0;
}

void ResetBufferCounters()
{
    std::lock_guard<std::mutex> Guard(AppendLock);
    BytesBuffered.store(0, std::memory_order_release);
    FillPos.store(0, std::memory_order_relaxed);
    WritePos.store(0, std::memory_order_relaxed);
    BytesAppendedSinceReset.store(0, std::memory_order_relaxed);
}

void AddSectors(const uint8_t* Data, int32_t Sectors)
{
    bool Appended;
    {
        std::lock_guard<std::mutex> Guard(AppendLock);
        Appended = AppendSectors(Data, Sectors);
    }
    if (!Appended)
        ShowAddSectorsFailure(nullptr);
}

bool AppendUnlessTerminated(const uint8_t* Data, const std::atomic<bool>& Terminated, int32_t Sectors)
{
    bool Appended;
    {
        std::lock_guard<std::mutex> Guard(AppendLock);
        if (Terminated.load(std::memory_order_acquire))
            return false;
        Appended = AppendSectors(Data, Sectors);
    }
    // The box waits outside the lock: the main thread may need the lock for a
    // reset before it gets round to showing the box.
    if (!Appended)
        ShowAddSectorsFailure(&Terminated);
    return true;
}

void FindOverlap(const uint8_t* Data, int32_t DataBytes, int32_t& SkipLength, int32_t& CopyLength)
{
    // The window: the last OverlapWindow bytes before WritePos, continuing at
    // the ring's end when WritePos is smaller than the window.
    uint8_t Tail[OverlapWindow];
    const int32_t Write = WritePos.load(std::memory_order_relaxed);
    int32_t Start = Write - OverlapWindow;
    if (Start >= 0) {
        std::memcpy(Tail, ReadBuffer + Start, OverlapWindow);
    } else {
        Start += ReadBufferSize;
        const int32_t AtEnd = ReadBufferSize - Start;
        std::memcpy(Tail, ReadBuffer + Start, static_cast<size_t>(AtEnd));
        std::memcpy(Tail + AtEnd, ReadBuffer, static_cast<size_t>(Write));
    }
    ReaderStatistics.Searches.fetch_add(1, std::memory_order_relaxed);
    int32_t End = -1;
    if (DataBytes == SectorsPerRead * CdSectorSize) {
        End = FindOverlapEnd(Tail, Data);
    } else {
        // A short read (the disc's last) has room for fewer candidates; it
        // comes once a disc, so the plain search will do.
        for (int32_t c = FirstOverlapCandidate; c >= LastOverlapCandidate && End < 0; c -= 2)
            if (c < DataBytes && std::memcmp(Tail, Data + c + 1 - OverlapWindow, OverlapWindow) == 0)
                End = c;
    }
    if (End >= 0) {
        SkipLength = End + 1;
        CopyLength = DataBytes - (End + 1);
        SyncState.store(-1, std::memory_order_release);
    } else {
        ReaderStatistics.FailedSearches.fetch_add(1, std::memory_order_relaxed);
        SyncState.store(1, std::memory_order_release);
        SkipLength = std::min(OverlapSectors * CdSectorSize, DataBytes);
        CopyLength = DataBytes - SkipLength;
    }
}

namespace {

// The number of equal bytes at the start of A and B, at most Count, compared
// eight bytes at a time.
int32_t EqualPrefix(const uint8_t* A, const uint8_t* B, int32_t Count)
{
    int32_t i = 0;
    for (; i + 8 <= Count; i += 8) {
        uint64_t WordA, WordB;
        std::memcpy(&WordA, A + i, 8);
        std::memcpy(&WordB, B + i, 8);
        if (WordA != WordB)
            return i + __builtin_ctzll(WordA ^ WordB) / 8; // little-endian: the lowest byte comes first
    }
    while (i < Count && A[i] == B[i])
        ++i;
    return i;
}

// The highest matching end of the candidates' parity at or below Highest,
// found in one pass of the Knuth-Morris-Pratt automaton of Tail over Data: time
// linear in the window whatever the data.
int32_t FindOverlapEndLinear(const uint8_t* Tail, const uint8_t* Data, int32_t Highest)
{
    constexpr int32_t W = OverlapWindow;
    constexpr int32_t Parity = FirstOverlapCandidate & 1;
    thread_local std::vector<int32_t> Failure;
    Failure.resize(W);
    Failure[0] = 0;
    for (int32_t i = 1, k = 0; i < W; ++i) {
        while (k > 0 && Tail[i] != Tail[k])
            k = Failure[k - 1];
        if (Tail[i] == Tail[k])
            ++k;
        Failure[i] = k;
    }
    int32_t Best = -1;
    for (int32_t i = LastOverlapCandidate + 1 - W, k = 0; i <= Highest; ++i) {
        while (k > 0 && Data[i] != Tail[k])
            k = Failure[k - 1];
        if (Data[i] == Tail[k])
            ++k;
        if (k == W) {
            if ((i & 1) == Parity)
                Best = i;
            k = Failure[k - 1];
        }
    }
    return Best;
}

} // namespace

int32_t FindOverlapEnd(const uint8_t* Tail, const uint8_t* Data)
{
    // Candidates are tried in the search order with a word-wise comparison;
    // on audio a wrong candidate differs within a few bytes, so this is quick.
    // Data that nearly matches everywhere (long runs of one value) would make
    // it compare almost a whole window per candidate, 5880 times; once the
    // bytes compared pass a few windows, the rest of the search runs in
    // linear time instead. Both give the first match in the search order: the
    // linear pass takes the highest match of the remaining candidates.
    int64_t Budget = 4 * static_cast<int64_t>(OverlapWindow);
    for (int32_t c = FirstOverlapCandidate; c >= LastOverlapCandidate; c -= 2) {
        const int32_t Equal = EqualPrefix(Tail, Data + c + 1 - OverlapWindow, OverlapWindow);
        if (Equal == OverlapWindow)
            return c;
        Budget -= Equal;
        if (Budget < 0)
            return FindOverlapEndLinear(Tail, Data, c - 2);
    }
    return -1;
}

int32_t FindOverlapEndByCandidates(const uint8_t* Tail, const uint8_t* Data)
{
    for (int32_t c = FirstOverlapCandidate; c >= LastOverlapCandidate; c -= 2) {
        int32_t k = 1;
        // Ring byte k places before WritePos is Tail[W - k]; it meets Data[c + 1 - k].
        while (k <= OverlapWindow && Tail[OverlapWindow - k] == Data[c + 1 - k])
            ++k;
        if (k > OverlapWindow)
            return c;
    }
    return -1;
}
