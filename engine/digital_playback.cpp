// Tonvik: the digital playback engine: ring buffer, reading thread and wave output.
#include "engine/digital_playback.h"

#include "engine/disc_lookup.h"
#include "platform/dialogs.h"

void InitializeEngine()
{
    // The block length comes from the requested ring size, before the
    // allocation may fall back to a smaller ring. An engine started again
    // after FinalizeEngine (which leaves no ring) asks for the usual size.
    const int32_t Size = ReadBufferSize > 0 ? ReadBufferSize : DefaultReadBufferSize;
    WaveBlockSectors = Size / (WaveBlockLimit + 3) / CdSectorSize;
    AllocateReadBuffer(Size);
}

bool PrebufferIn()
{
    // A disc shorter than the prebuffer starts playing once all of it is read.
    return BytesBuffered.load(std::memory_order_acquire) > PrebufferSeconds * BytesPerSecond || ReaderReachedDiscEnd();
}

bool PlaybackSecondTick()
{
    if (PlayerState == psBuffering && PrebufferIn())
        PlayerState = psPlaying;
    if (PlayerState != psPlaying)
        return false;
    // A reader with nothing to read (a full ring) is left asleep.
    if (ReaderFilling())
        SignalReadEvent();
    QueueWaveBlock(ReaderReachedDiscEnd());
    return true;
}

namespace {

// Whether the last check found everything played: the stop waits for a
// second check, a tick later, so that the device has played out what it took
// last.
bool AllPlayedSeen = false;

std::string ReaderBox(TReaderVerdict Verdict)
{
    switch (Verdict) {
    case TReaderVerdict::NoDisc:
        return QT_TRANSLATE_NOOP("Messages", "There is no disc in the CD-ROM drive.");
    case TReaderVerdict::NotReady:
        return QT_TRANSLATE_NOOP("Messages", "The CD-ROM drive did not become ready.");
    case TReaderVerdict::TakenOut:
        return QT_TRANSLATE_NOOP("Messages", "The disc was taken out of the CD-ROM drive.");
    case TReaderVerdict::NoAudio:
        return QT_TRANSLATE_NOOP("Messages", "The disc in the CD-ROM drive has no audio tracks.");
    case TReaderVerdict::Unreadable:
        return QT_TRANSLATE_NOOP("Messages", "The disc cannot be read.");
    case TReaderVerdict::Failed:
        return "Reading the disc failed: " + ReaderFailureText() + ".";
    case TReaderVerdict::None:
    case TReaderVerdict::DiscChanged:
        break;
    }
    return {};
}

} // namespace

TPlaybackEnd CheckPlaybackEnd()
{
    const bool AllHeard = WaveOutputAllHeard();
    const std::string Failure = WaveOutputFailure();
    if (!Failure.empty())
        return {true, Failure};
    const TReaderVerdict Verdict = ReaderVerdict();
    if (Verdict != TReaderVerdict::None)
        return {true, ReaderBox(Verdict)};
    const bool AllPlayed = PlayerState == psPlaying && WaveOutput && ReaderReachedDiscEnd() && WaveBlockCount == 0 &&
                           BytesWaiting() < 4 && AllHeard;
    const bool Stop = AllPlayed && AllPlayedSeen;
    AllPlayedSeen = AllPlayed && !Stop;
    return {Stop, {}};
}

bool FinalizeEngine(int ReaderTimeoutMs)
{
    if (WaveOutput || WaveBlockCount > 0)
        CloseWaveOutput();
    // The look-up of the disc's tracks sends commands as a reader does.
    const bool LookUpEnded = EndDiscLookUp(ReaderTimeoutMs);
    // The ring is freed only once no reader can write into it.
    if (!EndReadingThread(ReaderTimeoutMs))
        return false;
    ReleaseReadBuffer();
    return LookUpEnded;
}
