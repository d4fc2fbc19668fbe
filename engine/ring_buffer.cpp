// Tonvik: the ring buffer between the reading thread and the wave output, and the overlap search.
#include "engine/ring_buffer.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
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
std::atomic<bool> SyncMissed{false};
TReaderStatistics ReaderStatistics;
void* (*ReadBufferAllocator)(size_t Size) = &std::malloc;

namespace {

// Held by an append of the reader and by ResetBufferCounters, so that a reset
// never meets an append half done. The main thread holds it only for the
// moment of a reset, the reader for one append.
std::mutex AppendLock;

// Bytes of the disc appended since the last ResetBufferCounters or gap of
// silence, stopping at the largest int32_t: the ring's tail that a read may be
// joined to. The search needs a tail, which is there as soon as one read has
// been appended, even when the output has since played everything and
// BytesBuffered fell to 0; and a window may compare only bytes of this
// playback that lie after its last gap, not what an earlier playback left in
// the ring, nor silence put in for sectors that could not be read. Written
// under AppendLock only.
std::atomic<int32_t> JoinableBytes{0};
// Every byte appended since the last ResetBufferCounters, silence included.
// Written under AppendLock only, read by the reader.
std::atomic<int64_t> AppendedBytes{0};

// Woken after every change of AppendedBytes, for whoever waits for sound.
std::mutex ChangeLock;
std::condition_variable ChangeSignal;

void SignalRingChange()
{
    // Taken and let go so that a waiter between its test and its wait cannot
    // miss the signal.
    { std::lock_guard<std::mutex> Guard(ChangeLock); }
    ChangeSignal.notify_all();
}

constexpr int32_t ReadBytes = SectorsPerRead * CdSectorSize;

static_assert(FirstOverlapCandidate < ReadBytes, "the first candidate must lie inside a read");
static_assert(LastOverlapCandidate >= OverlapWindow - 1, "the window must fit the last candidate");
static_assert(FirstLateCandidate < LastOverlapCandidate && FirstLateCandidate + 2 >= LastOverlapCandidate,
              "the late side goes on right below the last candidate tried");
static_assert((FirstLateCandidate - FirstOverlapCandidate) % 2 == 0 &&
                  (LastLateCandidate - FirstOverlapCandidate) % 2 == 0,
              "the late side keeps the candidates' parity");
static_assert(FirstLateCandidate + 1 <= OverlapWindow, "the longest late window must fit in the tail");
static_assert(LastLateCandidate >= 0 && LastLateCandidate < FirstLateCandidate, "the late side has candidates");

// Copies Count bytes from Source (zeros when Source is null) at WritePos,
// split at the ring's end, and publishes them.
void CopyIntoRing(const uint8_t* Source, int32_t Count)
{
    const int32_t Write = WritePos.load(std::memory_order_relaxed);
    const int32_t First = std::min(Count, ReadBufferSize - Write);
    const auto Put = [Source](uint8_t* To, const uint8_t* From, int32_t Bytes) {
        if (Source != nullptr)
            std::memcpy(To, From, static_cast<size_t>(Bytes));
        else
            std::memset(To, 0, static_cast<size_t>(Bytes));
    };
    Put(ReadBuffer + Write, Source, First);
    Put(ReadBuffer, Source != nullptr ? Source + First : nullptr, Count - First);
    const int32_t NewWrite = Count > First ? Count - First : Write + Count;
    WritePos.store(NewWrite == ReadBufferSize ? 0 : NewWrite, std::memory_order_relaxed);
    AppendedBytes.store(AppendedBytes.load(std::memory_order_relaxed) + Count, std::memory_order_release);
    // Release: whoever sees the larger count also sees the bytes and WritePos.
    BytesBuffered.fetch_add(Count, std::memory_order_acq_rel);
    SignalRingChange();
}

// The append itself. False on a failure (no ring), leaving every counter as it was.
bool AppendSectors(const uint8_t* Data, int32_t Sectors)
{
    // A ring smaller than one read could not take an append nor hold the
    // search window; it counts as a failure like a missing ring.
    if (ReadBuffer == nullptr || ReadBufferSize < ReadBytes || Data == nullptr || Sectors < 0 ||
        Sectors > SectorsPerRead)
        return false;
    const int32_t DataBytes = Sectors * CdSectorSize;
    // The first read of a playback, and the first after a gap, has nothing to
    // join: it is appended whole. Every later one is searched for the tail.
    int32_t SkipLength = 0;
    int32_t CopyLength = DataBytes;
    const int32_t Joinable = JoinableBytes.load(std::memory_order_relaxed);
    if (OverlapSectors > 0 && Joinable > 0 && DataBytes > 0)
        FindOverlap(Data, DataBytes, SkipLength, CopyLength);
    // CopyLength may be anything up to a read (a read joined at the lowest
    // late candidate appends all but its first sector): the copy splits
    // wherever the ring's end falls. The reader's free-space rule, more than
    // one read free, keeps it clear of buffered bytes.
    JoinableBytes.store(Joinable > INT32_MAX - CopyLength ? INT32_MAX : Joinable + CopyLength,
                        std::memory_order_relaxed);
    CopyIntoRing(Data + SkipLength, CopyLength);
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
        ShowMessageBox("Can't allocate " + std::to_string(Rounded / 1024) +
                           " Kb memory for reading buffer. Using 1000K buffer!",
                       QT_TRANSLATE_NOOP("Messages", "Warning!"), TMsgIcon::Error);
        ReadBufferSize = FallbackReadBufferSize;
        return;
    }
    ShowMessageBox(QT_TRANSLATE_NOOP("Messages", "Can't allocate memory for reading buffer. Exiting!"),
                   QT_TRANSLATE_NOOP("Messages", "Error!"), TMsgIcon::Error);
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
    JoinableBytes.store(0, std::memory_order_relaxed);
    AppendedBytes.store(0, std::memory_order_relaxed);
    SignalRingChange();
}

bool AddSectors(const uint8_t* Data, int32_t Sectors, const std::atomic<bool>* Terminated)
{
    bool Appended;
    {
        std::lock_guard<std::mutex> Guard(AppendLock);
        if (Terminated != nullptr && Terminated->load(std::memory_order_acquire))
            return false;
        Appended = AppendSectors(Data, Sectors);
    }
    // The box waits outside the lock: the main thread may need the lock for a
    // reset before it gets round to showing the box.
    if (!Appended)
        ShowAddSectorsFailure(Terminated);
    return true;
}

bool AppendSilence(int32_t Bytes, const std::atomic<bool>& Terminated)
{
    std::lock_guard<std::mutex> Guard(AppendLock);
    if (Terminated.load(std::memory_order_acquire) || ReadBuffer == nullptr || Bytes < 0 || Bytes > ReadBytes)
        return false;
    JoinableBytes.store(0, std::memory_order_relaxed);
    CopyIntoRing(nullptr, Bytes);
    return true;
}

int64_t BytesAppended()
{
    return AppendedBytes.load(std::memory_order_acquire);
}

bool WaitForRingChange(int64_t Seen, int TimeoutMs)
{
    std::unique_lock<std::mutex> Guard(ChangeLock);
    return ChangeSignal.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), [Seen] { return BytesAppended() != Seen; });
}

void FindOverlap(const uint8_t* Data, int32_t DataBytes, int32_t& SkipLength, int32_t& CopyLength)
{
    // The window: the last OverlapWindow bytes before WritePos, continuing at
    // the ring's end when WritePos is smaller than the window. The late
    // candidates use its last bytes, as many as this playback has appended.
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
    const int32_t TailBytes = JoinableBytes.load(std::memory_order_relaxed);
    int32_t End = FindOverlapEnd(Tail, Data, DataBytes, TailBytes);
    // A short read (the disc's last, or one narrowed down around a bad spot)
    // may lie wholly inside the ring's tail: when the read before it started
    // late, that one already ran on past this one's end. No candidate can then
    // match, but its last sector is in the tail, where the drive's offset from
    // the read before puts it (at most the search's reach either way): it
    // brings nothing new.
    if (End < 0 && DataBytes >= CdSectorSize && DataBytes < SectorsPerRead * CdSectorSize) {
        // The last sector starts at Data's byte DataBytes - 2352; a drive
        // that started Late bytes later than the read before (negative:
        // earlier) puts that byte at tail index Nominal + Late.
        const int32_t Nominal = OverlapWindow - NominalOverlapEnd - 1 + DataBytes - CdSectorSize;
        const int32_t MostLate = NominalOverlapEnd - LastLateCandidate;
        const int32_t MostEarly = FirstOverlapCandidate - NominalOverlapEnd;
        const int32_t Lowest = std::max(Nominal - MostEarly, OverlapWindow - std::min(TailBytes, OverlapWindow));
        const int32_t Highest = std::min(Nominal + MostLate, OverlapWindow - CdSectorSize);
        if (Lowest <= Highest &&
            memmem(Tail + Lowest, static_cast<size_t>(Highest - Lowest + CdSectorSize), Data + DataBytes - CdSectorSize,
                   CdSectorSize) != nullptr)
            End = DataBytes - 1;
    }
    if (End >= 0) {
        SkipLength = End + 1;
        SyncState.store(-1, std::memory_order_release);
    } else {
        ReaderStatistics.FailedSearches.fetch_add(1, std::memory_order_relaxed);
        SyncState.store(1, std::memory_order_release);
        SyncMissed.store(true, std::memory_order_release);
        SkipLength = std::min(OverlapSectors * CdSectorSize, DataBytes);
    }
    CopyLength = DataBytes - SkipLength;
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

// The highest candidate end of First's parity at or below both First and the
// last index of Bytes bytes; below 0 when there is none.
int32_t HighestCandidate(int32_t First, int32_t Bytes)
{
    const int32_t Highest = std::min(First, Bytes - 1);
    return (Highest - First) % 2 == 0 ? Highest : Highest - 1;
}

// The parity that every candidate end shares.
bool HasCandidateParity(int32_t End)
{
    return (End - FirstOverlapCandidate) % 2 == 0;
}

// A table of the Knuth-Morris-Pratt failure function, kept per thread so that
// a search allocates nothing once the reader has made its first.
std::vector<int32_t>& FailureTable(int32_t Length)
{
    thread_local std::vector<int32_t> Failure;
    Failure.resize(static_cast<size_t>(Length));
    return Failure;
}

// Failure[i]: the length of the longest proper prefix of Pattern[0 .. i] that
// is also a suffix of it.
void BuildFailure(const uint8_t* Pattern, int32_t Length, std::vector<int32_t>& Failure)
{
    Failure[0] = 0;
    for (int32_t i = 1, k = 0; i < Length; ++i) {
        while (k > 0 && Pattern[i] != Pattern[k])
            k = Failure[k - 1];
        if (Pattern[i] == Pattern[k])
            ++k;
        Failure[i] = k;
    }
}

// The highest matching end of the candidates' parity at or below Highest,
// found in one pass of the Knuth-Morris-Pratt automaton of Tail over Data: time
// linear in the window whatever the data.
int32_t FindOverlapEndLinear(const uint8_t* Tail, const uint8_t* Data, int32_t Highest)
{
    constexpr int32_t W = OverlapWindow;
    std::vector<int32_t>& Failure = FailureTable(W);
    BuildFailure(Tail, W, Failure);
    int32_t Best = -1;
    for (int32_t i = LastOverlapCandidate + 1 - W, k = 0; i <= Highest; ++i) {
        while (k > 0 && Data[i] != Tail[k])
            k = Failure[k - 1];
        if (Data[i] == Tail[k])
            ++k;
        if (k == W) {
            if (HasCandidateParity(i))
                Best = i;
            k = Failure[k - 1];
        }
    }
    return Best;
}

// The late side in linear time: the highest late end c at or below Highest
// such that Data[0 .. c] equals the last c + 1 bytes of Tail. That is the
// longest prefix of Data that is also a suffix of the tail, within the bounds
// and of the candidates' parity. The automaton of the prefix Data[0 .. Highest]
// run over the tail's last Highest + 1 bytes ends in the longest such prefix;
// the failure function then steps through every shorter one, longest first.
int32_t FindLateOverlapEndLinear(const uint8_t* Tail, const uint8_t* Data, int32_t Highest)
{
    const int32_t Longest = Highest + 1;
    if (Longest < LastLateCandidate + 1)
        return -1;
    std::vector<int32_t>& Failure = FailureTable(Longest);
    BuildFailure(Data, Longest, Failure);
    // The text is as long as the pattern, so k reaches Longest only with the
    // text's last byte and never indexes past the pattern inside the loop.
    int32_t k = 0;
    for (int32_t i = OverlapWindow - Longest; i < OverlapWindow; ++i) {
        while (k > 0 && Tail[i] != Data[k])
            k = Failure[k - 1];
        if (Tail[i] == Data[k])
            ++k;
    }
    for (; k >= LastLateCandidate + 1; k = Failure[k - 1])
        if (HasCandidateParity(k - 1))
            return k - 1;
    return -1;
}

// Of the early candidates at or below First that match, the one nearest the
// nominal end: where the drive's offset, as the last join measured it, puts
// the read. Two candidates d bytes apart can both match only when the window
// repeats itself every d bytes (digital silence, a constant, a short period),
// and then the bytes cannot tell the places apart; taking the first match in
// the search order would make every read of silence append less than it
// brings. A window with no period within the candidates' reach matches once.
int32_t NearestEarlyMatch(const uint8_t* Tail, const uint8_t* Data, int32_t First)
{
    if (First <= NominalOverlapEnd)
        return First; // every other match lies further below
    constexpr int32_t W = OverlapWindow;
    std::vector<int32_t>& Failure = FailureTable(W);
    BuildFailure(Tail, W, Failure);
    const int32_t Period = W - Failure[W - 1];
    if (First - Period < LastOverlapCandidate)
        return First;
    int32_t Best = First;
    for (int32_t i = LastOverlapCandidate + 1 - W, k = 0; i <= First; ++i) {
        while (k > 0 && Data[i] != Tail[k])
            k = Failure[k - 1];
        if (Data[i] == Tail[k])
            ++k;
        if (k == W) {
            // Of two equally near, the earlier start (the higher end) wins.
            const int32_t Distance = std::abs(i - NominalOverlapEnd), BestDistance = std::abs(Best - NominalOverlapEnd);
            if (HasCandidateParity(i) && (Distance < BestDistance || (Distance == BestDistance && i > Best)))
                Best = i;
            k = Failure[k - 1];
        }
    }
    return Best;
}

// The candidates from FirstOverlapCandidate down, compared whole.
int32_t FindEarlyOverlapEnd(const uint8_t* Tail, const uint8_t* Data, int32_t DataBytes)
{
    // Candidates are tried in the search order with a word-wise comparison;
    // on audio a wrong candidate differs within a few bytes, so this is quick.
    // Data that nearly matches everywhere (long runs of one value) would make
    // it compare almost a whole window per candidate, 5880 times; once the
    // bytes compared pass a few windows, the rest of the search runs in
    // linear time instead. Both give the first match in the search order: the
    // linear pass takes the highest match of the remaining candidates.
    int64_t Budget = 4 * static_cast<int64_t>(OverlapWindow);
    for (int32_t c = HighestCandidate(FirstOverlapCandidate, DataBytes); c >= LastOverlapCandidate; c -= 2) {
        const int32_t Equal = EqualPrefix(Tail, Data + c + 1 - OverlapWindow, OverlapWindow);
        if (Equal == OverlapWindow)
            return c;
        Budget -= Equal;
        if (Budget < 0)
            return FindOverlapEndLinear(Tail, Data, c - 2);
    }
    return -1;
}

// The late candidates from FirstLateCandidate down, each window the ring's
// last c + 1 bytes against the start of Data; the same quick comparison with
// the same hand-over to a linear pass.
int32_t FindLateOverlapEnd(const uint8_t* Tail, const uint8_t* Data, int32_t DataBytes, int32_t TailBytes)
{
    int64_t Budget = 4 * static_cast<int64_t>(FirstLateCandidate + 1);
    const int32_t Highest = HighestCandidate(FirstLateCandidate, std::min(DataBytes, TailBytes));
    for (int32_t c = Highest; c >= LastLateCandidate; c -= 2) {
        const int32_t Length = c + 1;
        const int32_t Equal = EqualPrefix(Tail + OverlapWindow - Length, Data, Length);
        if (Equal == Length)
            return c;
        Budget -= Equal;
        if (Budget < 0)
            return FindLateOverlapEndLinear(Tail, Data, c - 2);
    }
    return -1;
}

} // namespace

int32_t FindOverlapEnd(const uint8_t* Tail, const uint8_t* Data, int32_t DataBytes, int32_t TailBytes)
{
    // An early window compares the whole tail, so it needs a tail of this
    // playback's sound as long as the window.
    const int32_t Early = TailBytes >= OverlapWindow ? FindEarlyOverlapEnd(Tail, Data, DataBytes) : -1;
    if (Early >= 0)
        return NearestEarlyMatch(Tail, Data, Early);
    // The late candidates are tried from the least late one down: the first
    // that matches is already the one nearest the nominal end.
    return FindLateOverlapEnd(Tail, Data, DataBytes, TailBytes);
}
