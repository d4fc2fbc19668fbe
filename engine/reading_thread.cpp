// Tonvik: the reading thread, which keeps the ring filled from the disc.
#include "engine/reading_thread.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "engine/disc_lookup.h"
#include "engine/player_state.h"
#include "engine/ring_buffer.h"
#include "engine/scsi_access.h"
#include "engine/wave_output.h"
#include "platform/thread_priority.h"

TAutoResetEvent ReadEvent;
std::atomic<int32_t> NextSector{0};
std::unique_ptr<TReadingThread> ReadingThread;
int UnreadableGiveUpMs = 15000;
int NotReadyGiveUpMs = 30000;
uint16_t QuietReadSpeed = 706;

namespace {

using TClock = std::chrono::steady_clock;

// Every reader belongs to one playback, numbered in the order of creation. A
// reader runs its end steps only while its playback is the latest, so a
// reader that ends late never empties the ring of the next playback.
std::atomic<uint64_t> PlaybackGeneration{0};
// The playback whose reader has appended the music's last sector (or the
// last before the end the player set); 0 for none.
std::atomic<uint64_t> DiscEndGeneration{0};

// What the reader of a playback has concluded, with the playback's number.
std::mutex VerdictLock;
uint64_t VerdictGeneration = 0;
TReaderVerdict Verdict = TReaderVerdict::None;
std::string VerdictText;

// Pauses between tries of a command that keeps failing at once, in
// milliseconds: the first try again follows at once, later ones after pauses
// that grow to a tenth of a second, so that a drive that fails everything
// does not keep a core busy. Stop wakes a pause at once.
constexpr int RetryPauseFirstMs = 10;
constexpr int RetryPauseMaxMs = 100;
// A failing read is tried this often at most before it is narrowed down.
constexpr int MaxRetries = 8;
// A read that fails within the time it would take to succeed (twice that,
// and this much besides) costs nothing to try again.
constexpr double FastFailureSeconds = 0.05;
// A sector is taken as unreadable once it has failed alone this often; with
// the sound running short, once fewer (but always more than once).
constexpr int ProofFailures = 3;
constexpr int ProofFailuresShort = 2;
// The sound the ring must hold for a failing read to be tried once more, and
// for narrowing one down sector by sector: a safety margin plus the failing
// reads it may take (the first sector that fails and the first that reads
// again are each found in about eight of them), in multiples of the time a
// failing read takes.
constexpr double RetryMarginSeconds = 2.0;
constexpr double RetryFailures = 16.0;
constexpr double NarrowMarginSeconds = 1.5;
constexpr double NarrowFailures = 2.0;
// The sound the ring must still hold after a read that may fail, while the
// reader looks for the end of a bad spot and proves its sectors: what the
// next read after the spot takes, the drive's failures running longer than
// the last ones did, and a reader or an output woken late on a loaded
// machine.
constexpr double SpotMarginSeconds = 1.5;
// Beyond the first unreadable sector the reader looks for sound again at
// distances that double, up to a second of the disc. Where failing reads take
// long, the first step passes over a small spot at once: a probe that reads
// costs next to nothing beside one that fails.
constexpr int32_t LongestStep = 75;
constexpr int32_t SlowFirstStep = 8;

constexpr int32_t ReadBytes = SectorsPerRead * CdSectorSize;

int32_t FreeSpace()
{
    return ReadBufferSize - BytesBuffered.load(std::memory_order_acquire);
}

// What a failed command's sense data says about the drive and its disc.
enum class TFailure { NoDisc, NotReady, DiscChanged, Attention, Other };

TFailure LastFailure()
{
    const TScsiSense Sense = AspiLastSense();
    if (Sense.Key == SenseNotReady)
        return Sense.Asc == AscMediumNotPresent ? TFailure::NoDisc : TFailure::NotReady;
    if (Sense.Key == SenseUnitAttention)
        return Sense.Asc == AscMediumMayHaveChanged ? TFailure::DiscChanged : TFailure::Attention;
    return TFailure::Other;
}

double SecondsSince(TClock::time_point Then)
{
    return std::chrono::duration<double>(TClock::now() - Then).count();
}

} // namespace

// One playback's reading: the disc's layout, where the reading stands, and
// what the reader has concluded. Runs on the reader's thread only.
class TReaderSession {
public:
    explicit TReaderSession(TReadingThread& Thread) : FThread(Thread), FShaping(Thread.FShaping) {}
    void Run();
    // The drive gets its full speed back for other programs, unless it is
    // still busy with a command abandoned as hung.
    void GiveSpeedBack();

private:
    bool Terminated() const { return FThread.Terminated(); }
    bool Going() const { return !Terminated() && FVerdict == TReaderVerdict::None; }
    void Conclude(TReaderVerdict Verdict);
    // Waits Ms milliseconds or until woken; false once asked to end.
    bool Pause(int Ms);
    // The growing pause after the n-th command in a row that failed.
    void PauseAfterFailure();

    // Reads the disc's table of contents and learns where its music lies;
    // false once a verdict says why not (or once asked to end).
    bool Learn();
    void AskSpeed(uint16_t Speed);
    // Sends one read of Count sectors at Sector into SectorBuffer.
    bool Read(int32_t Sector, int32_t Count);
    bool Append(int32_t Sector, int32_t Count);
    void ReadNext();
    // A failure that is not the disc's own (no disc, becoming ready, changed):
    // deals with it and returns true; false for a read that simply failed.
    bool DriveFailure(TFailure Failure);
    void ReadFailed(int32_t Sector, int32_t Count);
    bool NothingReadForTooLong();
    // Keeps every readable sector of a read that keeps failing and puts
    // silence in place of the others; the next read then begins after them.
    void Narrow(int32_t Sector, int32_t Count);
    // Narrow's work; Have follows the first sector not yet in the ring.
    void NarrowDown(int32_t Sector, int32_t Count, int32_t& Have);
    // Whether the single sector Sector can be read, tried up to Tries times
    // while it fails as a bad sector does; Failure says why not.
    bool Probe(int32_t Sector, int Tries, TFailure& Failure);
    // How often a sector must fail alone to count as unreadable.
    int ProofTries() const;
    // How often a sector beyond the first bad one is tried while looking for
    // the end of the bad spot.
    int ProbeTries() const;
    // How far below the first good sector the next probe goes, with Span
    // sectors from the last bad one to it.
    int32_t SplitStep(int32_t Span) const;
    void Conceal(int32_t First, int32_t End);
    void AppendPendingSilence();
    void CheckDisc();

    // The sound in the ring that is still to be played.
    double ReserveSeconds() const { return static_cast<double>(BytesUnplayed()) / BytesPerSecond; }
    // Whether the sound in the ring is being played away, at the pace of a
    // clock, while the reader works: an output that waits for the reader
    // (a benchmark's) never runs short of it.
    bool Draining() const { return PlayerState.load(std::memory_order_acquire) == psPlaying && OutputPaced(); }
    // Whether the ring holds too little sound to hide the tries of a read
    // that keeps failing.
    bool RingShort() const
    {
        return Draining() && ReserveSeconds() < RetryMarginSeconds + RetryFailures * FFailSeconds;
    }
    bool UnderPressure() const
    {
        return Draining() && ReserveSeconds() < NarrowMarginSeconds + NarrowFailures * FFailSeconds;
    }
    // Whether the ring holds sound enough for one more read that may fail.
    bool TimeForFailure() const { return !Draining() || ReserveSeconds() >= SpotMarginSeconds + FFailSeconds; }

    TReadingThread& FThread;
    const std::shared_ptr<TStreamShaping> FShaping;
    TReaderVerdict FVerdict = TReaderVerdict::None;

    TCdDevice FDevice{0, 0, 0};
    TAudioRange FRange;
    // Where reading stops: the music's end, or the player's earlier end as it
    // stood at the last read.
    int32_t FLimit = 0;
    int32_t Limit() const { return std::min(FRange.End, FThread.FReadEnd.load(std::memory_order_acquire)); }
    int32_t FNext = 0;
    bool FReachedEnd = false;
    // The next append begins a stretch of its own: the playback's first read,
    // or the first after a gap. It is appended whole, and the reads after it
    // start no earlier than FStretchFirst.
    bool FNewStretch = true;
    int32_t FStretchFirst = 0;
    bool FInGap = false;
    int64_t FPendingSilence = 0;

    uint16_t FSpeedAsked = 0; // 0: none asked yet
    bool FRefilling = false;

    int FFailuresInARow = 0;
    int FTries = 0;            // tries of the read that fails now
    double FFailSeconds = 0;   // how long a failing read takes, lately
    double FSectorSeconds = 0; // how long a read takes per sector, lately
    double FProbeSeconds = 0;  // how long a read of one sector that succeeds takes, lately
    bool FFailedFast = false;  // the last failed read took no longer than a read that succeeds
    // Whether any sector of this disc came in, and since when reads fail
    // without a single sector coming in.
    bool FAnythingRead = false;
    bool FInTrouble = false;
    TClock::time_point FTroubleSince{};
    // Since when the read now due has failed, until disc sound after it is
    // appended again; FNarrowing while the spot is narrowed down.
    bool FInSpot = false;
    bool FNarrowing = false;
    TClock::time_point FSpotSince{};
    TClock::time_point FNotReadySince{};
    bool FNotReady = false;
};

void TReaderSession::Conclude(TReaderVerdict Verdict)
{
    FVerdict = Verdict;
    {
        std::lock_guard<std::mutex> Guard(VerdictLock);
        VerdictGeneration = FThread.FGeneration;
        ::Verdict = Verdict;
        VerdictText.clear();
    }
    NotifyPlaybackEvent();
}

bool TReaderSession::Pause(int Ms)
{
    ReadEvent.WaitFor(Ms);
    return !Terminated();
}

void TReaderSession::PauseAfterFailure()
{
    // A drive that took its time over the failure has paused enough.
    if (++FFailuresInARow > 1 && FFailSeconds * 1000 < RetryPauseMaxMs)
        Pause(std::min(RetryPauseMaxMs, RetryPauseFirstMs << std::min(FFailuresInARow - 2, 4)));
}

bool TReaderSession::DriveFailure(TFailure Failure)
{
    if (Failure != TFailure::NotReady)
        FNotReady = false;
    switch (Failure) {
    case TFailure::NoDisc:
        Conclude(TReaderVerdict::TakenOut);
        return true;
    case TFailure::DiscChanged:
        Conclude(TReaderVerdict::DiscChanged);
        return true;
    case TFailure::Attention:
        // The drive was reset or its settings changed, and says it is ready
        // again: the same disc is there, so the command is tried again, for
        // as long as reads that fail are.
        if (NothingReadForTooLong())
            return true;
        PauseAfterFailure();
        return true;
    case TFailure::NotReady:
        // The drive is spinning up (again): the ring plays meanwhile.
        if (!FNotReady) {
            FNotReady = true;
            FNotReadySince = TClock::now();
        } else if (SecondsSince(FNotReadySince) * 1000 >= NotReadyGiveUpMs) {
            Conclude(TReaderVerdict::NotReady);
            return true;
        }
        PauseAfterFailure();
        return true;
    case TFailure::Other:
        break;
    }
    return false;
}

bool TReaderSession::Learn()
{
    const TClock::time_point Start = TClock::now();
    FFailuresInARow = 0;
    FNotReady = false;
    while (!Terminated()) {
        TDiscToc Toc;
        if (ReadDiscToc(Toc, FDevice.Host, FDevice.Target, FDevice.Lun)) {
            FFailuresInARow = 0;
            FNotReady = false;
            MakeDiscKnown(FDevice, &Toc);
            FRange = AudioRange(Toc);
            if (FRange.Empty()) {
                Conclude(TReaderVerdict::NoAudio);
                return false;
            }
            if (FShaping)
                FShaping->SetPreEmphasis(PreEmphasisedRanges(Toc, FRange));
            return true;
        }
        const TFailure Failure = LastFailure();
        if (Failure == TFailure::NoDisc) {
            Conclude(TReaderVerdict::NoDisc);
            return false;
        }
        if (Failure == TFailure::NotReady) {
            DriveFailure(Failure);
            if (!Going())
                return false;
            continue;
        }
        // A drive that does not know the command at all reads on as drives
        // always did, from the start to wherever reads begin to fail.
        const TScsiSense Sense = AspiLastSense();
        if (Failure == TFailure::Other && Sense.Key == SenseIllegalRequest) {
            FRange = TAudioRange{0, INT32_MAX};
            return true;
        }
        // A disc put in since the drive was last asked (its table is read
        // now), a drive that was reset, or a table that did not come: asked
        // again, for as long as reads that fail are tried.
        if (SecondsSince(Start) * 1000 >= UnreadableGiveUpMs) {
            Conclude(TReaderVerdict::Unreadable);
            return false;
        }
        PauseAfterFailure();
    }
    return false;
}

void TReaderSession::AskSpeed(uint16_t Speed)
{
    if (Speed == FSpeedAsked)
        return;
    // A drive that refuses or ignores the command plays on at its own speed.
    SetCdSpeed(Speed, FDevice.Host, FDevice.Target, FDevice.Lun);
    FSpeedAsked = Speed;
}

bool TReaderSession::Read(int32_t Sector, int32_t Count)
{
    const TClock::time_point Start = TClock::now();
    const bool Ok = ReadCdSectors(SectorBuffer, Sector, static_cast<uint16_t>(Count), FDevice.Host, FDevice.Target,
                                  FDevice.Lun, rmReadCd);
    const double Seconds = SecondsSince(Start);
    if (Ok) {
        const double PerSector = Seconds / Count;
        FSectorSeconds = FSectorSeconds == 0 ? PerSector : (3 * FSectorSeconds + PerSector) / 4;
        if (Count == 1)
            FProbeSeconds = FProbeSeconds == 0 ? Seconds : (3 * FProbeSeconds + Seconds) / 4;
        ReaderStatistics.Reads.fetch_add(1, std::memory_order_relaxed);
        FAnythingRead = true;
        FInTrouble = false;
        FFailuresInARow = 0;
        FNotReady = false;
        return true;
    }
    ReaderStatistics.FailedReads.fetch_add(1, std::memory_order_relaxed);
    FFailSeconds = std::max(FFailSeconds / 2, Seconds);
    FFailedFast = Seconds <= FastFailureSeconds + 2 * FSectorSeconds * Count;
    if (!FInTrouble) {
        FInTrouble = true;
        FTroubleSince = Start;
    }
    return false;
}

bool TReaderSession::Append(int32_t Sector, int32_t Count)
{
    if (FNewStretch && FShaping)
        FShaping->BeginStretch(BytesAppended(), int64_t(Sector) * CdSectorSize, FInGap);
    // A reader asked to end drops the read it just made: a new playback may
    // already own the ring.
    if (!AddSectors(SectorBuffer, Count, &FThread.FTerminated))
        return false;
    if (FNewStretch) {
        FNewStretch = false;
        FInGap = false;
        FStretchFirst = Sector;
    }
    // The sectors before the spot that narrowing keeps are no sound after it.
    if (FInSpot && !FNarrowing) {
        FInSpot = false;
        ReaderStatistics.Troubles.fetch_add(1, std::memory_order_relaxed);
        ReaderStatistics.TroubleNs.fetch_add(
            static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now() - FSpotSince).count()),
            std::memory_order_relaxed);
    }
    FNext = std::max(Sector + Count - OverlapSectors, FStretchFirst);
    NextSector.store(FNext, std::memory_order_release);
    if (Sector + Count >= FLimit)
        FReachedEnd = true;
    return true;
}

void TReaderSession::ReadNext()
{
    const int32_t Sector = FNext;
    // The last read takes only the sectors that remain.
    FLimit = Limit();
    const int32_t Count = std::min<int64_t>(SectorsPerRead, int64_t(FLimit) - Sector);
    if (Count <= 0) {
        FReachedEnd = true;
        return;
    }
    if (Read(Sector, Count)) {
        if (Append(Sector, Count)) {
            FTries = 0;
            FFailSeconds = 0;
        }
        return;
    }
    ReadFailed(Sector, Count);
}

bool TReaderSession::NothingReadForTooLong()
{
    if (!FInTrouble || SecondsSince(FTroubleSince) * 1000 < UnreadableGiveUpMs)
        return false;
    Conclude(TReaderVerdict::Unreadable);
    return true;
}

void TReaderSession::ReadFailed(int32_t Sector, int32_t Count)
{
    if (DriveFailure(LastFailure()) || NothingReadForTooLong())
        return;
    if (!FInSpot) {
        FInSpot = true;
        FSpotSince = TClock::now();
    }
    // Tried again while the ring holds enough sound to hide the time that
    // takes (or while nothing plays it away); a read that fails now and then
    // thus costs nothing audible.
    // A read that failed fast is always tried again: that costs nothing.
    ++FTries;
    if (FTries < MaxRetries && (FFailedFast || !RingShort())) {
        PauseAfterFailure();
        return;
    }
    FTries = 0;
    Narrow(Sector, Count);
}

bool TReaderSession::Probe(int32_t Sector, int Tries, TFailure& Failure)
{
    for (int Try = 0; Try < Tries; ++Try) {
        if (Read(Sector, 1))
            return true;
        Failure = LastFailure();
        PauseAfterFailure();
        // The drive's own trouble is dealt with by the caller.
        if (Failure != TFailure::Other || !Going())
            return false;
    }
    return false;
}

int TReaderSession::ProofTries() const
{
    return UnderPressure() || !FFailedFast ? ProofFailuresShort : ProofFailures;
}

int TReaderSession::ProbeTries() const
{
    return FFailedFast ? ProofTries() : 1;
}

int32_t TReaderSession::SplitStep(int32_t Span) const
{
    // The share of the span that keeps the expected cost of each probe even:
    // a probe fails when the spot reaches beyond it, and a failure costs as
    // much as this many probes that read.
    const double Reads = FProbeSeconds > 0 ? FProbeSeconds : FFailSeconds;
    const double Fails = std::max(FFailSeconds, Reads);
    if (Fails <= 0)
        return Span / 2;
    const auto Step = static_cast<int32_t>(Span * Reads / (Reads + Fails) + 0.5);
    return std::clamp(Step, 1, Span - 1);
}

void TReaderSession::Narrow(int32_t Sector, int32_t Count)
{
    int32_t Have = 0;
    FNarrowing = true;
    NarrowDown(Sector, Count, Have);
    FNarrowing = false;
    // Whatever ended the narrowing, the next read begins where the ring's
    // sound ends: after silence put in, at the first sector it stands for
    // not yet in the ring, never again before it.
    if (FNewStretch && FNext < Have) {
        FNext = Have;
        NextSector.store(FNext, std::memory_order_release);
    }
}

void TReaderSession::NarrowDown(int32_t Sector, int32_t Count, int32_t& Have)
{
    // The sectors already in the ring: the overlap of a read that joins.
    const int32_t Overlap = FNewStretch ? 0 : std::min(OverlapSectors, Count);
    const int32_t End = Sector + Count;
    // First the readable sectors before the bad spot, each read joined as
    // usual, up to the first sector that fails alone more than once. A read
    // that fails fast is halved; one that fails slowly (a drive retrying a bad
    // sector) costs more than reading sector by sector up to the end of that
    // read, so that is done instead. Reads grow again once they come in. The
    // sectors before the first bad one are never given up, however short the
    // sound runs. With the ring short, the first failure of a sector read
    // alone is enough to go on: where the spot ends matters more to the
    // listener than the proof, which follows while time allows.
    Have = Sector + Overlap; // the first sector not yet in the ring
    int32_t Step = std::max(1, (End - Have) / 2);
    int32_t Suspect = Have; // sectors before this are read one by one
    if (!FFailedFast) {
        Step = 1;
        Suspect = End;
    }
    int AloneFailures = 0;
    while (Going() && Have < End) {
        const int32_t Start = FNewStretch ? Have : FNext;
        const int32_t Take = Have < Suspect ? 1 : std::min(Step, End - Have);
        if (Read(Start, Have + Take - Start)) {
            if (!Append(Start, Have + Take - Start))
                return;
            Have += Take;
            AloneFailures = 0;
            Step = std::min(2 * Step, End - Sector);
            continue;
        }
        if (DriveFailure(LastFailure()) || NothingReadForTooLong())
            return;
        if (Take > 1) {
            Step = Take / 2;
            if (!FFailedFast)
                Suspect = Have + Take;
            PauseAfterFailure();
            continue;
        }
        if (++AloneFailures >= ProofTries() || RingShort())
            break;
        PauseAfterFailure();
    }
    if (!Going() || Have >= End)
        return; // every sector of the read came in after all
    // A drive that could not say where its disc ends tells it now.
    const TScsiSense Sense = AspiLastSense();
    if (FRange.End == INT32_MAX && Sense.Key == SenseIllegalRequest && Sense.Asc == AscLbaOutOfRange) {
        FRange.End = Have;
        FReachedEnd = true;
        return;
    }
    // Then the first sector that reads again: probes at distances that double
    // (up to a second of the disc), then splitting the distance between the
    // last that failed and the first that came in: in halves where a probe
    // that fails costs no more than one that reads, closer to the good one
    // the dearer failures are, so that the end is found with few of them. A
    // probe that fails slowly is taken as failing at once; the last sector
    // before the good one must then fail once more, else it is the good one
    // and the search goes on below it.
    // Each read that may fail waits until the ring holds the sound to hide it:
    // when it does not, the sectors known bad go into the gap at once, and the
    // steps towards the spot's end grow so that each failing read brings more
    // silence than it takes time; the output never runs dry meanwhile. The
    // search stops short only when even that leaves no time.
    const int32_t FirstBad = Have;
    bool ProveFirst = AloneFailures < ProofTries(); // it went on at its first failure
    int32_t Proven = ProveFirst ? Have - 1 : Have; // the last sector proven unreadable
    int32_t Bad = Have, Good = FRange.End;
    // The sectors up to the last that failed go into the gap: their silence
    // buys the search time.
    const auto PutKnownBadIn = [&] {
        Conceal(Have, Bad + 1);
        Have = Bad + 1;
        ProveFirst = false;
        AppendPendingSilence();
    };
    int32_t Distance = FFailedFast ? 1 : SlowFirstStep;
    while (Going()) {
        // With few failing reads left before the ring runs short, the steps
        // grow faster: each of the last must pass over as much as it can.
        if (Draining() && FFailSeconds > 0) {
            const double Left = (ReserveSeconds() - SpotMarginSeconds) / FFailSeconds;
            if (Left < 7)
                Distance = std::max(Distance, LongestStep >> std::max(0, static_cast<int>(Left)));
        }
        const int32_t At = static_cast<int32_t>(std::min<int64_t>(int64_t(Bad) + Distance, FRange.End));
        TFailure Failure = TFailure::Other;
        const int Tries = UnderPressure() ? 1 : ProbeTries();
        if (At >= FRange.End || Probe(At, Tries, Failure)) {
            Good = At;
            break;
        }
        if (DriveFailure(Failure) || NothingReadForTooLong())
            return;
        Bad = At;
        if (Tries >= ProofTries())
            Proven = At;
        Distance = std::min(2 * Distance, LongestStep);
        if (!TimeForFailure()) {
            PutKnownBadIn();
            // Each failing read must now bring more silence than it takes time.
            Distance = std::max(Distance, std::min(LongestStep, static_cast<int32_t>(2 * FFailSeconds * 75) + 1));
        }
    }
    // A disc of which not one sector has come in by its end is no disc to play.
    if (Good >= FRange.End && !FAnythingRead) {
        Conclude(TReaderVerdict::Unreadable);
        return;
    }
    while (Going() && Good > Have) {
        if (!TimeForFailure()) {
            if (Bad < Have)
                break;
            PutKnownBadIn();
            continue;
        }
        if (Good - Bad > 1) {
            const int32_t Middle = Good - SplitStep(Good - Bad);
            TFailure Failure = TFailure::Other;
            const int Tries = ProbeTries();
            if (Probe(Middle, Tries, Failure)) {
                Good = Middle;
            } else {
                if (DriveFailure(Failure) || NothingReadForTooLong())
                    return;
                Bad = Middle;
                if (Tries >= ProofTries())
                    Proven = Middle;
            }
            continue;
        }
        // The last sector before the good one must have failed alone more
        // than once.
        if (Bad <= Proven || Bad < Have)
            break;
        TFailure Failure = TFailure::Other;
        if (!Probe(Bad, std::max(1, ProofTries() - (Bad == FirstBad ? AloneFailures : 1)), Failure)) {
            if (DriveFailure(Failure) || NothingReadForTooLong())
                return;
            if (Bad == FirstBad)
                ProveFirst = false;
            break;
        }
        Good = Bad;
        Bad = std::max(Proven, Have - 1);
    }
    // The first sector of the spot, when it went on at its first failure, is
    // read again while time allows until it has failed alone often enough.
    // One that reads after all is kept, and the next one is tried the same way.
    int Failures = AloneFailures;
    while (ProveFirst && Going() && Have < Good && Failures < ProofTries() && TimeForFailure()) {
        const int32_t Start = FNewStretch ? Have : FNext;
        if (Read(Start, Have + 1 - Start)) {
            if (!Append(Start, Have + 1 - Start))
                return;
            ++Have;
            Failures = 0;
            continue;
        }
        if (DriveFailure(LastFailure()) || NothingReadForTooLong())
            return;
        ++Failures;
        PauseAfterFailure();
    }
    if (!Going() || Good <= Have)
        return; // no sector of the spot is left unread
    Conceal(Have, Good);
    Have = Good;
    FNext = Good;
    NextSector.store(FNext, std::memory_order_release);
    if (FNext >= Limit())
        FReachedEnd = FPendingSilence == 0;
}

void TReaderSession::Conceal(int32_t First, int32_t End)
{
    if (End <= First)
        return;
    if (!FInGap) {
        if (FShaping)
            FShaping->BeginGap(BytesAppended() + FPendingSilence);
        ReaderStatistics.Gaps.fetch_add(1, std::memory_order_relaxed);
    }
    FInGap = true;
    FNewStretch = true;
    FPendingSilence += int64_t(End - First) * CdSectorSize;
    ReaderStatistics.SectorsConcealed.fetch_add(static_cast<uint64_t>(End - First), std::memory_order_relaxed);
    SyncState.store(1, std::memory_order_release);
    SyncMissed.store(true, std::memory_order_release);
    // The ring fills again at the drive's full speed.
    if (FSpeedAsked != MaxReadSpeed) {
        AskSpeed(MaxReadSpeed);
        FRefilling = true;
    }
}

void TReaderSession::AppendPendingSilence()
{
    while (FPendingSilence > 0 && FreeSpace() - 1 > ReadBytes && !Terminated()) {
        const int32_t Bytes = static_cast<int32_t>(std::min<int64_t>(FPendingSilence, ReadBytes));
        if (!AppendSilence(Bytes, FThread.FTerminated))
            return;
        FPendingSilence -= Bytes;
    }
    if (FPendingSilence == 0 && FNext >= Limit())
        FReachedEnd = true;
}

void TReaderSession::CheckDisc()
{
    // While nothing is read, the drive is asked whether its disc is still
    // there, so that a disc taken out is seen even when no read is due.
    if (TestUnitReady(FDevice.Host, FDevice.Target, FDevice.Lun))
        return;
    const TFailure Failure = LastFailure();
    if (Failure == TFailure::NoDisc)
        Conclude(TReaderVerdict::TakenOut);
    else if (Failure == TFailure::DiscChanged)
        Conclude(TReaderVerdict::DiscChanged);
}

void TReaderSession::Run()
{
    const TDeviceAddress Device = SelectedCdDevice();
    FDevice = TCdDevice{Device.Host, Device.Target, Device.Lun};
    FNext = FThread.FStartSector;
    if (!Learn())
        return;
    // A jump's sound is awaited: the ring fills at the drive's full speed.
    if (FThread.FHurry) {
        AskSpeed(MaxReadSpeed);
        FRefilling = true;
    } else {
        AskSpeed(QuietReadSpeed);
    }
    FNext = std::max(FNext, FRange.First);
    NextSector.store(FNext, std::memory_order_release);
    FLimit = Limit();
    bool EndAnnounced = false;
    while (Going()) {
        bool LastCycle = false;
        while (!LastCycle && Going()) {
            // Once the music's last sector is in the ring there is nothing
            // more to read; the reader sleeps until it is asked to end.
            if (FReachedEnd || FreeSpace() - 1 <= PrebufferSeconds * BytesPerSecond)
                LastCycle = true;
            while (!FReachedEnd && FreeSpace() - 1 > ReadBytes && Going()) {
                if (FPendingSilence > 0)
                    AppendPendingSilence();
                else
                    ReadNext();
            }
            if (FReachedEnd && !EndAnnounced) {
                // The player may have moved its end on meanwhile: then the
                // reader reads on. Otherwise it stops here for good.
                std::unique_lock<std::mutex> Guard(FThread.FReadEndLock);
                if (FPendingSilence == 0 && Limit() > FLimit && FNext < Limit()) {
                    FReachedEnd = false;
                    LastCycle = false;
                    continue;
                }
                FThread.FStopped = true;
                FThread.FStoppedAt = FLimit;
                FThread.FStoppedAtMusicEnd = FLimit >= FRange.End;
                Guard.unlock();
                EndAnnounced = true;
                DiscEndGeneration.store(FThread.FGeneration, std::memory_order_release);
                NotifyPlaybackEvent();
                AskSpeed(MaxReadSpeed);
            }
        }
        if (!Going())
            break;
        // Stopped at the end of an entry, the reader reads on when the
        // player moves its end further (the play modes changed): the sound
        // follows on from where it stopped.
        if (EndAnnounced) {
            std::unique_lock<std::mutex> Guard(FThread.FReadEndLock);
            if (FThread.FReadOn) {
                FThread.FReadOn = false;
                FThread.FStopped = false;
                FReachedEnd = false;
                EndAnnounced = false;
                Guard.unlock();
                AskSpeed(QuietReadSpeed);
                continue;
            }
        }
        // The ring is full (or the music all read): back to the quiet speed
        // after a refill, sleep, then make sure the disc is still there.
        if (FRefilling && !FReachedEnd) {
            FRefilling = false;
            AskSpeed(QuietReadSpeed);
        }
        ReaderStatistics.Sleeps.fetch_add(1, std::memory_order_relaxed);
        if (Pause(1000))
            CheckDisc();
    }
    // Having said why it cannot go on, the reader waits for the Stop that
    // follows; its end steps must not empty the ring under the blocks that
    // are still playing.
    while (!Terminated())
        ReadEvent.WaitFor(1000);
}

void TReaderSession::GiveSpeedBack()
{
    if (FSpeedAsked != 0 && FSpeedAsked != MaxReadSpeed && !AbandonedCommandPending())
        SetCdSpeed(MaxReadSpeed, FDevice.Host, FDevice.Target, FDevice.Lun);
}

TReadingThread::TReadingThread(int32_t StartSector, std::shared_ptr<TStreamShaping> Shaping,
                               std::unique_ptr<TReadingThread> Predecessor, bool Hurry, int32_t ReadEnd)
    : FPredecessor(std::move(Predecessor)),
      FGeneration(PlaybackGeneration.fetch_add(1, std::memory_order_acq_rel) + 1), FStartSector(StartSector),
      FHurry(Hurry), FShaping(std::move(Shaping)), FReadEnd(ReadEnd)
{
    if (FPredecessor)
        FPredecessor->Terminate();
    FThread = std::thread([this] { Execute(); });
}

TReadingThread::~TReadingThread()
{
    Terminate();
    if (FThread.joinable())
        FThread.join();
}

void TReadingThread::Terminate()
{
    FTerminated.store(true, std::memory_order_release);
    // The flag first, then the wake-up: a reader woken by the event must see it.
    ReadEvent.Set();
}

bool TReadingThread::WaitForEnd(int TimeoutMs)
{
    std::unique_lock<std::mutex> Guard(FEndLock);
    if (TimeoutMs < 0) {
        FEndSignal.wait(Guard, [this] { return FEnded; });
        return true;
    }
    return FEndSignal.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), [this] { return FEnded; });
}

bool TReadingThread::Ended() const
{
    std::lock_guard<std::mutex> Guard(FEndLock);
    return FEnded;
}

void TReadingThread::SetReadEnd(int32_t End)
{
    {
        std::lock_guard<std::mutex> Guard(FReadEndLock);
        FReadEnd.store(End, std::memory_order_release);
        if (FStopped && !FStoppedAtMusicEnd && End > FStoppedAt) {
            // The end reached is no longer one: from now on the player
            // waits for the sound that follows.
            FReadOn = true;
            uint64_t Reached = FGeneration;
            DiscEndGeneration.compare_exchange_strong(Reached, 0, std::memory_order_acq_rel);
        }
    }
    ReadEvent.Set();
}

void TReadingThread::Abandon()
{
    if (FThread.joinable())
        FThread.detach();
}

void TReadingThread::Execute()
{
    // An error escaping the body (memory running out inside a search, say)
    // ends this reader without its end steps, instead of the whole program;
    // the player is told, and whoever waits for the end still learns of it.
    bool Failed = true;
    try {
        Run();
        Failed = false;
    } catch (const std::exception& Error) {
        std::lock_guard<std::mutex> Guard(VerdictLock);
        VerdictGeneration = FGeneration;
        Verdict = TReaderVerdict::Failed;
        VerdictText = Error.what();
    } catch (...) {
        std::lock_guard<std::mutex> Guard(VerdictLock);
        VerdictGeneration = FGeneration;
        Verdict = TReaderVerdict::Failed;
        VerdictText = "an unknown error";
    }
    if (Failed)
        NotifyPlaybackEvent();
    std::lock_guard<std::mutex> Guard(FEndLock);
    FEnded = true;
    FEndSignal.notify_all();
}

void TReadingThread::Run()
{
    LowerCurrentThreadPriority();

    // Only one thread may send read commands: wait for the reader before this
    // one, which was asked to end and stops after its read in progress. This
    // reader waits even when it is asked to end meanwhile: letting the old one
    // go would let the next reader start while the old read is still in the
    // shared request block. The readers thus end in the order of their starts.
    if (FPredecessor) {
        FPredecessor->WaitForEnd(-1);
        FPredecessor.reset();
    }
    // The drive is this reader's until it ends (the panel's look-up of a
    // disc's tracks waits for it).
    std::lock_guard<std::mutex> Drive(DriveCommandLock);
    // The old reader may have stepped NextSector on after a read that ended
    // just as Stop came; this playback starts where Play said.
    NextSector.store(FStartSector, std::memory_order_release);
    ReadEvent.Reset();

    TReaderSession Session(*this);
    Session.Run();
    Session.GiveSpeedBack();
    if (FGeneration == PlaybackGeneration.load(std::memory_order_acquire)) {
        NextSector.store(0, std::memory_order_release);
        ResetBufferCounters();
    }
}

void StartReadingThread(int32_t StartSector, bool Hurry, int32_t ReadEnd)
{
    std::unique_ptr<TReadingThread> Previous = std::move(ReadingThread);
    if (Previous && Previous->Ended())
        Previous.reset();
    ReadingThread =
        std::make_unique<TReadingThread>(StartSector, CurrentStreamShaping(), std::move(Previous), Hurry, ReadEnd);
}

void SetReaderEnd(int32_t End)
{
    if (ReadingThread && !ReadingThread->Terminated())
        ReadingThread->SetReadEnd(End);
}

void StopReadingThread()
{
    ReadEvent.Set();
    if (ReadingThread)
        ReadingThread->Terminate();
}

bool ReaderReachedDiscEnd()
{
    const uint64_t Generation = DiscEndGeneration.load(std::memory_order_acquire);
    return Generation != 0 && Generation == PlaybackGeneration.load(std::memory_order_acquire);
}

bool ReaderFilling()
{
    return ReadingThread && !ReadingThread->Terminated() && !ReaderReachedDiscEnd() &&
           ReaderVerdict() == TReaderVerdict::None && FreeSpace() - 1 > ReadBytes;
}

TReaderVerdict ReaderVerdict()
{
    std::lock_guard<std::mutex> Guard(VerdictLock);
    return VerdictGeneration == PlaybackGeneration.load(std::memory_order_acquire) ? Verdict
                                                                                   : TReaderVerdict::None;
}

std::string ReaderFailureText()
{
    std::lock_guard<std::mutex> Guard(VerdictLock);
    return VerdictGeneration == PlaybackGeneration.load(std::memory_order_acquire) ? VerdictText : std::string();
}

void SignalReadEvent()
{
    ReadEvent.Set();
}

bool EndReadingThread(int TimeoutMs)
{
    if (!ReadingThread)
        return true;
    ReadingThread->Terminate();
    if (ReadingThread->WaitForEnd(TimeoutMs)) {
        ReadingThread.reset();
        return true;
    }
    ReadingThread->Abandon();
    (void)ReadingThread.release();
    return false;
}
