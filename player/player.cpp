#include "player/player.h"

#include <algorithm>
#include <climits>

std::string FormatTwoDigits(uint8_t Value, char Pad)
{
    std::string Text = std::to_string(unsigned(Value));
    if (Text.size() > 2)
        Text.resize(2);
    while (Text.size() < 2)
        Text.insert(Text.begin(), Pad);
    return Text;
}

namespace {

bool SameTracks(const TTrackList& A, const TTrackList& B)
{
    return A.Range().First == B.Range().First && A.Range().End == B.Range().End &&
           std::equal(A.Tracks().begin(), A.Tracks().end(), B.Tracks().begin(), B.Tracks().end(),
                      [](const TTrack& X, const TTrack& Y) {
                          return X.Number == Y.Number && X.Start == Y.Start && X.End == Y.End;
                      });
}

} // namespace

TPlayer::TPlayer(TPlayerEngine& Engine, TPlayerHost& Host, uint32_t Seed, TClock::time_point Start)
    : FEngine(Engine), FHost(Host), FRandom(Seed), FServiceStart(Start), FLastTickAt(Start),
      FNextSecondAt(Start + std::chrono::seconds(1)), FLastSecondAt(Start)
{
    FView.Device = Engine.Device();
}

void TPlayer::SetState(TTransport State)
{
    FState = State;
    FEngine.SetTransport(State);
}

void TPlayer::Publish()
{
    FView.Transport = FState;
    FView.PlayLit = FState != TTransport::Stopped || FNextDiscSearch != 0;
    FView.Modes = FModes;
    FView.Typed = FKeypad.Entering() ? FKeypad.Entry() : -1;
    FView.Device = FEngine.Device();
    FHost.Changed();
}

// The place heard

int32_t TPlayer::HeardSector() const
{
    if (FState == TTransport::Playing || FState == TTransport::Paused) {
        uint64_t Bytes = 0;
        if (FEngine.HeardBytes(Bytes))
            return SectorHeardAt(Bytes);
    }
    return FPlayStart;
}

bool TPlayer::CanGoNext() const
{
    if (FTracks.Empty())
        return false;
    TPlayOrder Order = FOrder;
    return !Order.Next(FTracks, FModes, HeardSector()).Stop;
}

// The display

int32_t TPlayer::NextShownChange(int32_t Sector) const
{
    // The seconds shown turn over where the sectors from (or to) the mode's
    // reference make a whole second.
    int32_t Reference = FTracks.Range().First;
    int32_t Next = INT32_MAX;
    if (!FTracks.Empty()) {
        const TTrack& Track = FTracks.Tracks()[size_t(FTracks.IndexAt(Sector))];
        switch (FView.TimeMode) {
        case tmTrackTime: Reference = Track.Start; break;
        case tmTrackLeft: Reference = Track.End; break;
        case tmDiscTime: Reference = FTracks.Range().First; break;
        case tmDiscLeft: Reference = FTracks.Range().End; break;
        }
        if (Track.End > Sector)
            Next = Track.End;
    }
    const int32_t ToMark = ((Reference - Sector) % SectorsPerSecond + SectorsPerSecond) % SectorsPerSecond;
    return std::min(Next, Sector + (ToMark == 0 ? SectorsPerSecond : ToMark));
}

std::string TPlayer::SongAndTotal(int32_t Sector) const
{
    if (FTracks.Empty())
        return "****";
    // In Program mode Total is the programme's length, and after an entry is
    // added Song is the track added.
    const std::vector<uint8_t>& Programme = FOrder.Programme();
    const bool Program = FModes.Program && !Programme.empty();
    std::string Song;
    if (FKeypad.Entering())
        Song = FormatTwoDigits(uint8_t(FKeypad.Entry() % 100), '*');
    else if (Program && FProgramShown && FState == TTransport::Stopped)
        Song = FormatTwoDigits(Programme.back(), '0');
    else
        Song = FormatTwoDigits(FTracks.Tracks()[size_t(FTracks.IndexAt(Sector))].Number, '0');
    const int Total = Program ? int(Programme.size()) : FTracks.Count();
    return Song + FormatTwoDigits(uint8_t(std::min(Total, 99)), '0');
}

void TPlayer::ShowTrack(int32_t Sector, bool Running)
{
    FView.Running = Running;
    if (FTracks.Empty()) {
        FView.Track = 0;
        FView.TrackHeard = 0;
        return;
    }
    FView.Track = FTracks.Tracks()[size_t(FTracks.IndexAt(Sector))].Number;
    FView.TrackHeard = Running ? FTracks.Times(Sector).TrackHeard : 0;
}

void TPlayer::ShowPosition(int32_t Sector)
{
    const TTrackTimes Times = FTracks.Times(Sector);
    int32_t Seconds = Times.DiscHeard;
    // Without the disc's tracks only the time since the start is known.
    if (!FTracks.Empty()) {
        switch (FView.TimeMode) {
        case tmTrackTime: Seconds = Times.TrackHeard; break;
        case tmTrackLeft: Seconds = Times.TrackLeft; break;
        case tmDiscTime: Seconds = Times.DiscHeard; break;
        case tmDiscLeft: Seconds = Times.DiscLeft; break;
        }
    }
    FView.Number = FormatTwoDigits(uint8_t(Seconds / 60), '*') + FormatTwoDigits(uint8_t(Seconds % 60), '0') + SongAndTotal(Sector);
    ShowTrack(Sector, true);
    Publish();
}

void TPlayer::ShowPlayTime()
{
    if (FState != TTransport::Playing)
        return;
    uint64_t Bytes = 0;
    if (FEngine.HeardBytes(Bytes))
        ShowPosition(SectorHeardAt(Bytes));
}

void TPlayer::ShowStopped()
{
    FView.Number = "****" + SongAndTotal(FPlayStart);
    ShowTrack(FPlayStart, false);
    Publish();
}

void TPlayer::RefreshSong()
{
    const int32_t Sector = HeardSector();
    FView.Number = FView.Number.substr(0, 4) + SongAndTotal(Sector);
    ShowTrack(Sector, Running());
    Publish();
}

void TPlayer::SetTimeMode(int Mode)
{
    if (Mode < tmTrackTime || Mode > tmDiscLeft)
        Mode = tmDiscTime;
    FView.TimeMode = TTimeMode(Mode);
    if (Running())
        ShowPosition(HeardSector());
    else
        Publish();
}

void TPlayer::NextTimeMode()
{
    SetTimeMode((FView.TimeMode + 1) % 4);
}

// Transport

void TPlayer::StartPlayback()
{
    if (FState != TTransport::Stopped)
        return;
    if (!FEngine.OpenOutput(FPlayStart)) {
        // The output could not be opened (the user has been told why): the
        // player stays stopped.
        Publish();
        return;
    }
    SetState(TTransport::Buffering);
    FEngine.ApplyReadSpeed();
    // Where the play order goes elsewhere, the reader stops: what follows on
    // the disc is never played before the jump. The sound is awaited as
    // after a jump: the drive reads at full speed until the ring is full,
    // and the output starts as soon as the prebuffer is in.
    FEngine.StartReader(FPlayStart, ReaderEndAt(FPlayStart));
    StartJumpTimer();
}

void TPlayer::EndPlayback()
{
    SetState(TTransport::Stopped);
    FEngine.StopReader();
    FEngine.CloseOutput();
}

bool TPlayer::JumpPlayback(int32_t Sector)
{
    // The output stays open (a sound server keeps its stream): it drops what
    // it holds of the old place, and the reader starts again at the new one.
    FEngine.StopReader();
    if (!FEngine.FlushOutput(Sector))
        return false;
    FPlayStart = Sector;
    // Paused, the player stays paused at the new place, with nothing of it
    // in yet.
    SetState(FState == TTransport::Paused || FState == TTransport::PausedBuffering ? TTransport::PausedBuffering
                                                                                     : TTransport::Buffering);
    FEngine.StartReader(FPlayStart, ReaderEndAt(FPlayStart));
    return true;
}

void TPlayer::Play()
{
    // Play while Repeat M looks for the next disc changes nothing, as while
    // buffering.
    if (FNextDiscSearch != 0)
        return;
    // Paused, Play plays on from the place, as Pause does.
    if (FState == TTransport::Paused || FState == TTransport::PausedBuffering) {
        Pause();
        return;
    }
    if (FState != TTransport::Stopped) {
        // Play while the player runs ends a scan: the track heard plays on.
        if (FModes.Introscan) {
            TPlayModes Value = FModes;
            Value.Introscan = false;
            SetModes(Value);
        }
        return;
    }
    // Each playback of a shuffled disc has an order of its own, unless a
    // track key chose where in the last one it starts.
    if (FModes.Shuffle && !(FModes.Program && !FOrder.Programme().empty()) && !FTracks.Empty()) {
        const TTrack* Lead =
            FOrder.Ordered(FTracks, FModes) ? FTracks.Find(FOrder.Sequence(FTracks, FModes).front()) : nullptr;
        if (Lead == nullptr || (!FPlaceChosen && FOrder.Position() == 0 && Lead->Start == FPlayStart)) {
            FOrder.Shuffle(FTracks, FRandom);
            FPlayStart = FOrder.First(FTracks, FModes).Sector;
        }
    }
    // The playback starts with the entry of the track Play starts from.
    if (!FTracks.Empty())
        FOrder.Follow(FTracks, FModes, FTracks.Tracks()[size_t(FTracks.IndexAt(FPlayStart))].Number);
    FProgramShown = false;
    FPlaceChosen = false;
    StartPlayback();
    RefreshSong();
}

void TPlayer::Pause()
{
    // Between two discs of Repeat M there is nothing to pause: it stops.
    if (DropNextDisc()) {
        Stop();
        return;
    }
    switch (FState) {
    case TTransport::Playing:
        FEngine.PauseOutput();
        SetState(TTransport::Paused);
        break;
    case TTransport::Buffering:
        // Nothing is written to the output until Pause (or Play) plays on.
        FEngine.PauseOutput();
        SetState(TTransport::PausedBuffering);
        break;
    case TTransport::Paused:
    case TTransport::PausedBuffering:
        FEngine.ResumeOutput();
        // Paused before the prebuffer was in (or after a jump), the sound is
        // awaited as after Play.
        SetState(!FEngine.OutputQueued() && !FEngine.PrebufferIn() ? TTransport::Buffering : TTransport::Playing);
        // After a jump made while paused nothing is queued yet.
        StartJumpTimer();
        break;
    case TTransport::Stopped:
        break;
    }
    Publish();
}

void TPlayer::PlayPause()
{
    if (FState == TTransport::Stopped)
        Play();
    else
        Pause();
}

void TPlayer::Stop()
{
    DropNextDisc();
    EndPlayback();
    FView.Number = "****" + FView.Number.substr(4);
    BackToStart();
}

void TPlayer::StopForExit()
{
    // As Stop, but the disc's table is not read again: the program would only
    // wait for that look-up on its way out.
    DropNextDisc();
    if (FState != TTransport::Stopped)
        EndPlayback();
    FView.Number = "****" + FView.Number.substr(4);
    Publish();
}

void TPlayer::BackToStart()
{
    // After a stop the next Play starts from the first track; the disc may
    // have changed or gone meanwhile, so its table is read again.
    FKeypad.Clear();
    FHost.SetTimer(TPlayerTimer::Keypad, 0);
    FProgramShown = false;
    FPlaceChosen = false;
    const TTrackMove First = FOrder.First(FTracks, FModes);
    FPlayStart = First.Stop || FTracks.Empty() ? FTracks.FirstStart() : First.Sector;
    ShowStopped();
    FEngine.LookUpDisc();
}

void TPlayer::Eject()
{
    if (FState != TTransport::Stopped || DropNextDisc())
        Stop();
}

// Jumps

void TPlayer::GoTo(const TTrackMove& Move)
{
    if (DropNextDisc())
        Stop();
    if (Move.Stop) {
        if (FState != TTransport::Stopped)
            Stop();
        return;
    }
    ++FPlaceChanges;
    FProgramShown = false;
    if (FState == TTransport::Stopped) {
        FPlayStart = Move.Sector;
        FPlaceChosen = true;
        ShowStopped();
        return;
    }
    // What the output holds of the old place is not played out.
    if (!JumpPlayback(Move.Sector)) {
        Stop();
        return;
    }
    if (FState == TTransport::Buffering)
        StartJumpTimer();
    ShowPosition(FPlayStart);
}

void TPlayer::GoToPlace(int32_t Sector)
{
    if (!FTracks.Empty())
        GoTo({false, Sector});
}

void TPlayer::StartJumpTimer()
{
    FJumpStartSteps = 0;
    FHost.SetTimer(TPlayerTimer::JumpStart, JumpStartMs);
}

void TPlayer::JumpStartStep()
{
    // The new place's sound is awaited while buffering, and while playing
    // with nothing queued yet: resumed after a jump made while paused.
    const bool Awaited = FState == TTransport::Buffering || (FState == TTransport::Playing && !FEngine.OutputQueued());
    if (!Awaited || ++FJumpStartSteps > JumpStartLimitMs / JumpStartMs) {
        FHost.SetTimer(TPlayerTimer::JumpStart, 0);
        return;
    }
    if (FEngine.PrebufferIn()) {
        FHost.SetTimer(TPlayerTimer::JumpStart, 0);
        SecondWork();
    }
}

void TPlayer::Prev()
{
    if (!FTracks.Empty())
        GoTo(FOrder.Prev(FTracks, FModes, HeardSector()));
}

void TPlayer::Next()
{
    if (!FTracks.Empty())
        GoTo(FOrder.Next(FTracks, FModes, HeardSector()));
}

void TPlayer::Back()
{
    // The release of a key that scanned moves nothing more.
    if (!FTracks.Empty() && !FScanning)
        GoTo(FTracks.Back(HeardSector()));
}

void TPlayer::Forw()
{
    if (!FTracks.Empty() && !FScanning)
        GoTo(FTracks.Forw(HeardSector()));
}

// Back and Forw held down

void TPlayer::ScanDown(int Direction)
{
    FScanDirection = Direction;
    FScanning = false;
    FHost.SetTimer(TPlayerTimer::Scan, FTracks.Empty() ? 0 : ScanHoldMs);
}

void TPlayer::ScanStep()
{
    if (FScanDirection == 0 || FTracks.Empty()) {
        FHost.SetTimer(TPlayerTimer::Scan, 0);
        return;
    }
    if (!FScanning) {
        FScanning = true;
        FScanPlace = HeardSector();
        FHost.SetTimer(TPlayerTimer::Scan, ScanStepMs);
    }
    const TTrackMove Move = FScanDirection < 0 ? FTracks.Back(FScanPlace, ScanStepSectors)
                                               : FTracks.Forw(FScanPlace, ScanStepSectors);
    if (Move.Stop) {
        // Past the music's end the scan acts as Next does there.
        FHost.SetTimer(TPlayerTimer::Scan, 0);
        FScanDirection = 0;
        GoTo(FOrder.Next(FTracks, FModes, FScanPlace));
        return;
    }
    if (Move.Sector == FScanPlace)
        return;
    FScanPlace = Move.Sector;
    // Playing, each place plays until the next step, so that a short piece
    // of it is heard; paused, only the digits follow until the release.
    if (FState == TTransport::Paused || FState == TTransport::PausedBuffering)
        ShowPosition(FScanPlace);
    else
        GoTo(Move);
}

void TPlayer::ScanUp()
{
    FHost.SetTimer(TPlayerTimer::Scan, 0);
    FScanDirection = 0;
    if (FScanning && (FState == TTransport::Paused || FState == TTransport::PausedBuffering))
        GoTo({false, FScanPlace});
    FScanning = false;
}

// The keypad

void TPlayer::KeypadDigit(int Digit)
{
    const TTrackKeypad::TResult Result = FKeypad.Digit(Digit, FTracks);
    FHost.SetTimer(TPlayerTimer::Keypad, 0);
    switch (Result.Verdict) {
    case TTrackKeypad::kvNothing:
        return;
    case TTrackKeypad::kvWait:
        FHost.SetTimer(TPlayerTimer::Keypad, KeypadWaitMs);
        break;
    case TTrackKeypad::kvGo:
        Choose(Result.Track);
        break;
    case TTrackKeypad::kvRefuse:
        FHost.Beep();
        break;
    }
    RefreshSong();
}

void TPlayer::KeypadTimeout()
{
    FHost.SetTimer(TPlayerTimer::Keypad, 0);
    const TTrackKeypad::TResult Result = FKeypad.Timeout(FTracks);
    if (Result.Verdict == TTrackKeypad::kvGo)
        Choose(Result.Track);
    else if (Result.Verdict == TTrackKeypad::kvRefuse)
        FHost.Beep();
    RefreshSong();
}

void TPlayer::KeypadClear()
{
    FHost.SetTimer(TPlayerTimer::Keypad, 0);
    // Nothing typed: Clear takes the programme's last entry away.
    if (!FKeypad.Entering() && ProgramKey(0))
        return;
    FKeypad.Clear();
    RefreshSong();
}

void TPlayer::ChooseTrack(int Number)
{
    if (FTracks.Find(Number) == nullptr) {
        FHost.Beep();
        return;
    }
    FKeypad.Clear();
    FHost.SetTimer(TPlayerTimer::Keypad, 0);
    Choose(Number);
    RefreshSong();
}

void TPlayer::Choose(int Number)
{
    // Stopped in Program mode, the track goes into the programme.
    if (ProgramKey(Number))
        return;
    // A track chosen ends a scan; it plays as its entry of the order.
    if (FModes.Introscan) {
        TPlayModes Value = FModes;
        Value.Introscan = false;
        SetModes(Value);
    }
    // The order follows the track first, so that the reader of the jump
    // stops at the end of the chosen entry.
    FOrder.Follow(FTracks, FModes, Number);
    GoTo({false, FTracks.Find(Number)->Start});
    // A track chosen plays, also from Stop or Pause.
    if (FState == TTransport::Stopped)
        Play();
    else if (FState == TTransport::Paused || FState == TTransport::PausedBuffering)
        Pause();
}

bool TPlayer::ProgramKey(int Track)
{
    if (!FModes.Program || FState != TTransport::Stopped)
        return false;
    if (DropNextDisc())
        Stop();
    if (Track > 0) {
        if (!FOrder.Add(uint8_t(Track))) {
            FHost.Beep();
            return true;
        }
    } else if (!FOrder.RemoveLast()) {
        return false;
    }
    // Play starts from the programme's first entry; the Song digits show the
    // track just added (or, after Clear, the last one left).
    const TTrackMove First = FOrder.First(FTracks, FModes);
    FPlayStart = First.Stop || FTracks.Empty() ? FTracks.FirstStart() : First.Sector;
    FProgramShown = !FOrder.Programme().empty();
    ShowStopped();
    return true;
}

// The play modes

void TPlayer::SetModes(const TPlayModes& Value)
{
    if (Value == FModes)
        return;
    const bool Stopped = FState == TTransport::Stopped;
    const int32_t Sector = HeardSector();
    const TTrack* Heard = FTracks.Empty() ? nullptr : &FTracks.Tracks()[size_t(FTracks.IndexAt(Sector))];
    const bool ShuffleOn = Value.Shuffle && !FModes.Shuffle;
    FModes = Value;
    FProgramShown = false;
    if (ShuffleOn) {
        // A new order: the track heard plays on as its first entry. A
        // programme that plays stays the order, at its entry playing.
        const TPlayOrder Before = FOrder;
        FOrder.Shuffle(FTracks, FRandom, Stopped || Heard == nullptr ? 0 : Heard->Number);
        if (FModes.Program && !FOrder.Programme().empty())
            FOrder.TakePlace(Before);
    }
    if (Stopped) {
        // Play starts from the first entry of what now plays.
        const TTrackMove First = FOrder.First(FTracks, FModes);
        if (!FTracks.Empty() && !First.Stop)
            FPlayStart = First.Sector;
    } else if (Heard != nullptr && !ShuffleOn) {
        FOrder.Follow(FTracks, FModes, Heard->Number);
    }
    if (Stopped)
        ShowStopped();
    else
        RefreshSong();
    UpdateReaderEnd();
}

int32_t TPlayer::ReaderEndAt(int32_t Sector) const
{
    const int32_t End = FOrder.ReadEnd(FTracks, FModes, Sector);
    return End < 0 ? INT32_MAX : End;
}

void TPlayer::UpdateReaderEnd()
{
    // A reader that has already stopped short of the new end reads on.
    if (FState != TTransport::Stopped)
        FEngine.SetReaderEnd(ReaderEndAt(HeardSector()));
}

bool TPlayer::FollowPlayOrder()
{
    if (FState != TTransport::Playing)
        return false;
    const int32_t Sector = HeardSector();
    const int32_t End = FOrder.EntryEnd(FTracks, FModes, Sector);
    if (End < 0 || Sector < End)
        return false;
    const TPlayOrder::TEndMove Move = FOrder.AfterEntry(FTracks, FModes, Sector);
    // An entry that begins where this one ended is already playing: the
    // reader read on into it.
    if (!Move.NextDisc && !Move.Move.Stop && Move.Move.Sector == End) {
        RefreshSong();
        return false;
    }
    if (Move.NextDisc)
        PlayNextDisc();
    else
        GoTo(Move.Move);
    return true;
}

bool TPlayer::PlayOnAtTheEnd()
{
    if (FTracks.Empty() || !FEngine.ReaderAtDiscEnd())
        return false;
    const TPlayOrder::TEndMove Move = FOrder.AfterEntry(FTracks, FModes, HeardSector());
    if (Move.NextDisc) {
        PlayNextDisc();
        return true;
    }
    if (Move.Move.Stop)
        return false;
    GoTo(Move.Move);
    return true;
}

// Repeat M

void TPlayer::PlayNextDisc()
{
    // The reader holds the drives while it runs: it ends first. The Play key
    // stays lit meanwhile.
    EndPlayback();
    FNextDiscSearch = FEngine.FindNextDisc(FModes.Repeat);
    Publish();
}

void TPlayer::NextDiscFound(uint64_t Ticket, int Drive, const TTrackList& Tracks, const std::string& DiscKey)
{
    // A search that a key dropped meanwhile hands nothing over.
    if (Ticket != FNextDiscSearch || Ticket == 0)
        return;
    FNextDiscSearch = 0;
    if (Drive < 0 || Drive >= FEngine.DeviceCount() || !FModes.RepeatM) {
        Stop();
        return;
    }
    // The device digit follows, as with the arrows, and the disc found is
    // known at once: its first track (or entry of its order) plays.
    SelectDevice(Drive);
    DiscKnown(Tracks, DiscKey);
    ++FPlaceChanges;
    Play();
    if (FState == TTransport::Stopped)
        Stop();
}

bool TPlayer::DropNextDisc()
{
    if (FNextDiscSearch == 0)
        return false;
    FNextDiscSearch = 0;
    FEngine.DropNextDisc();
    return true;
}

// The disc

void TPlayer::KeepProgramme()
{
    if (FProgrammeDisc.empty())
        return;
    if (FOrder.Programme().empty())
        FProgrammes.erase(FProgrammeDisc);
    else
        FProgrammes[FProgrammeDisc] = FOrder.Programme();
    FProgrammeDisc.clear();
}

void TPlayer::DiscKnown(TTrackList Tracks, const std::string& DiscKey)
{
    const bool Same = SameTracks(Tracks, FTracks);
    FTracks = std::move(Tracks);
    if (!Same) {
        // A programme is one disc's, kept for it while the program runs; a
        // shuffled order is drawn for the tracks.
        KeepProgramme();
        FOrder.ClearProgramme();
        if (!FTracks.Empty() && !DiscKey.empty()) {
            FProgrammeDisc = DiscKey;
            if (const auto Kept = FProgrammes.find(FProgrammeDisc); Kept != FProgrammes.end())
                FOrder.SetProgramme(Kept->second);
        }
        FProgramShown = false;
        // Known during a playback (Play pressed while the disc spun up), the
        // track heard leads the order and the rest follow it shuffled.
        const int Heard =
            FState == TTransport::Stopped || FTracks.Empty()
                ? 0
                : FTracks.Tracks()[size_t(FTracks.IndexAt(std::max(HeardSector(), FTracks.Range().First)))].Number;
        FOrder.Shuffle(FTracks, FRandom, Heard);
        if (Heard != 0)
            FOrder.Follow(FTracks, FModes, Heard);
    }
    if (FState == TTransport::Stopped) {
        // Another disc: Play starts from its first track.
        if (!Same) {
            const TTrackMove First = FOrder.First(FTracks, FModes);
            FPlayStart = First.Stop ? FTracks.FirstStart() : First.Sector;
        }
        ShowStopped();
        return;
    }
    // The reader starts no earlier than the music.
    if (!FTracks.Empty())
        FPlayStart = std::max(FPlayStart, FTracks.Range().First);
    RefreshSong();
    UpdateReaderEnd();
}

void TPlayer::SetDiscText(const TCdText& Text)
{
    FDiscText = Text;
    FHost.Changed();
}

void TPlayer::DeviceSelected()
{
    // Another drive: its disc is not known until its table has been read.
    if (DropNextDisc())
        Stop();
    KeepProgramme();
    FTracks = TTrackList();
    FDiscText = TCdText{};
    FOrder.ClearProgramme();
    FProgramShown = false;
    FKeypad.Clear();
    FHost.DeviceChanged();
    if (FState == TTransport::Stopped) {
        FPlayStart = 0;
        ShowStopped();
    } else {
        RefreshSong();
    }
    FEngine.LookUpDisc();
}

void TPlayer::SelectDevice(int Index)
{
    FEngine.SelectDevice(Index);
    DeviceSelected();
}

void TPlayer::ChooseDevice(int Index)
{
    if (Index == FEngine.Device() || Index < 0 || Index >= FEngine.DeviceCount())
        return;
    // The drive that plays stays while it plays.
    if (Running()) {
        FHost.Beep();
        return;
    }
    SelectDevice(Index);
    // Another drive picked while buffering: its disc is played from its
    // music's start, as Stop and Play would, and the Play key stays lit.
    if (FState == TTransport::Buffering) {
        Stop();
        Play();
    }
}

void TPlayer::DeviceUp()
{
    ChooseDevice(FEngine.Device() - 1);
}

void TPlayer::DeviceDown()
{
    ChooseDevice(FEngine.Device() + 1);
}

// The looks at the sound

void TPlayer::TimerFired(TPlayerTimer Timer)
{
    switch (Timer) {
    case TPlayerTimer::Keypad: KeypadTimeout(); break;
    case TPlayerTimer::Scan: ScanStep(); break;
    case TPlayerTimer::JumpStart: JumpStartStep(); break;
    }
}

void TPlayer::SecondWork()
{
    // The output starts once the prebuffer is in; while playing it is fed.
    if (FState == TTransport::Buffering && FEngine.PrebufferIn())
        SetState(TTransport::Playing);
    if (FState != TTransport::Playing)
        return;
    FEngine.FeedOutput();
    ShowPlayTime();
}

bool TPlayer::Tick(TClock::time_point Now)
{
    FLastTickAt = Now;
    FLookNow = false;
    // The once-a-second work, also on a look that comes a little early for
    // it (the second heard rarely falls on the second's mark).
    const bool Second =
        Now + SecondSlack >= SecondDueAt() || (FState == TTransport::Playing && Now >= FLastSecondAt + SecondRide);
    if (Second) {
        SecondWork();
        FLastSecondAt = Now;
        FNextSecondAt = MarkAfter(Now + SecondSlack, std::chrono::seconds(1));
    } else {
        // The position is the sound heard: the seconds turn over when they
        // are heard, not up to a second later.
        ShowPlayTime();
    }
    EndIfDue();
    return Second;
}

void TPlayer::EndIfDue()
{
    // The player stops as soon as it must: the output failed, the drive or
    // its disc cannot go on (the user is told why), or the last sound has
    // played and the modes do not play on.
    if (FState == TTransport::Stopped)
        return;
    if (FollowPlayOrder())
        return;
    const TPlaybackVerdict End = FEngine.CheckEnd();
    if (End.Stop && !(End.Box.empty() && PlayOnAtTheEnd())) {
        Stop();
        if (!End.Box.empty())
            FHost.ShowError(End.Box);
    }
}

TPlayer::TClock::time_point TPlayer::MarkAfter(TClock::time_point At, std::chrono::milliseconds Step) const
{
    if (At < FServiceStart)
        return FServiceStart;
    return FServiceStart + Step * ((At - FServiceStart) / Step + 1);
}

TPlayer::TClock::time_point TPlayer::SecondDueAt() const
{
    if (FState == TTransport::Playing)
        return std::max(FNextSecondAt, FLastSecondAt + SecondLatest);
    return FNextSecondAt;
}

std::optional<TPlayer::TClock::time_point> TPlayer::NextTickDue(TClock::time_point Now, bool Animating) const
{
    std::optional<TClock::time_point> Due;
    const auto Consider = [&Due](TClock::time_point At) {
        if (!Due || At < *Due)
            Due = At;
    };
    if (FLookNow)
        Consider(Now);
    // The 200 ms look: while the door moves, and while the music's last
    // sound plays out (the end is seen on two looks in a row). A look that
    // came early for its mark must not be followed by another.
    if (Animating || (FState == TTransport::Playing && FEngine.ReaderAtDiscEnd() && !FEngine.OutputQueued()))
        Consider(MarkAfter(std::max(Now, FLastTickAt + TickMs / 2), TickMs));
    if (FState == TTransport::Buffering || FState == TTransport::Playing ||
        ((FState == TTransport::Paused || FState == TTransport::PausedBuffering) && FEngine.ReaderFilling()))
        Consider(SecondDueAt());
    uint64_t Bytes = 0;
    if (FState == TTransport::Playing && FEngine.HeardBytes(Bytes)) {
        // The sector heard, as the display takes it, and the next one that
        // changes the display or ends the entry of the play order.
        const int32_t Sector = SectorHeardAt(Bytes);
        int32_t Next = NextShownChange(Sector);
        if (const int32_t End = FOrder.EntryEnd(FTracks, FModes, Sector); End > Sector)
            Next = std::min(Next, End);
        const int64_t Missing = std::max<int64_t>(0, int64_t(Next - FPlayStart) * CdSectorBytes - int64_t(Bytes));
        const int64_t WaitUs = (Missing * 1000000 + BytesPerSecond - 1) / BytesPerSecond;
        // A sound that stands still short of the change (the output ran dry)
        // is looked at again now and then, not every few milliseconds.
        Consider(std::max(Now + std::chrono::microseconds(WaitUs) + HeardMargin, FLastTickAt + MinTickGap));
    }
    return Due;
}
