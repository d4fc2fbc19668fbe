// Tonvik: the play modes of the mode panel (Repeat, Shuffle, Introcan,
// Program): their labels, the order they play, and what they keep.
#include "app/u_Player.h"

#include "engine/digital_playback.h"
#include "engine/disc_lookup.h"
#include "platform/settings.h"

namespace {

const QString RepeatValue = QStringLiteral("Repeat");
const QString ShuffleValue = QStringLiteral("Shuffle");
const QString IntroscanValue = QStringLiteral("Introscan");
const QString ProgramValue = QStringLiteral("Program");
const QString RepeatMValue = QStringLiteral("RepeatM");

} // namespace

void Tf_MainForm::BindPlayModes()
{
    for (TLabel* Label : {RepeatLabel, ShuffleLabel, IntroscanLabel, ProgramLabel, Repeat2Label})
        Label->OnClick = [this](TObject* s) { ModeLabelClick(s); };
    // Play while the player runs ends a scan: the track heard plays on.
    PlayBtn->OnClick = [this](TObject* s) { PlayKeyClick(s); };
    ShowPlayModes();
}

void Tf_MainForm::ShowPlayModes()
{
    const std::pair<TLabel*, bool> Labels[] = {{RepeatLabel, Modes.Repeat},
                                               {ShuffleLabel, Modes.Shuffle},
                                               {IntroscanLabel, Modes.Introscan},
                                               {ProgramLabel, Modes.Program},
                                               {Repeat2Label, Modes.RepeatM}};
    for (const auto& [Label, On] : Labels) {
        const TColor Color = On ? clLime : clGreen;
        if (Label->Font.Color != Color) {
            Label->Font.Color = Color;
            Label->FontChanged();
        }
    }
}

void Tf_MainForm::ModeLabelClick(TObject* Sender)
{
    TPlayModes Value = Modes;
    if (Sender == RepeatLabel)
        Value.Repeat = !Value.Repeat;
    else if (Sender == ShuffleLabel)
        Value.Shuffle = !Value.Shuffle;
    else if (Sender == IntroscanLabel)
        Value.Introscan = !Value.Introscan;
    else if (Sender == ProgramLabel)
        Value.Program = !Value.Program;
    else if (Sender == Repeat2Label)
        Value.RepeatM = !Value.RepeatM;
    SetPlayModes(Value);
}

void Tf_MainForm::SetPlayModes(const TPlayModes& Value)
{
    if (Value == Modes)
        return;
    const bool Stopped = PlayerState == psStopped;
    const int32_t Sector = HeardSector();
    const TTrack* Heard = Tracks.Empty() ? nullptr : &Tracks.Tracks()[size_t(Tracks.IndexAt(Sector))];
    const bool ShuffleOn = Value.Shuffle && !Modes.Shuffle;
    Modes = Value;
    ProgramShown = false;
    if (ShuffleOn) {
        // A new order: the track heard plays on as its first entry. A
        // programme that plays stays the order, at its entry playing.
        const TPlayOrder Before = Order;
        Order.Shuffle(Tracks, Random, Stopped || Heard == nullptr ? 0 : Heard->Number);
        if (Modes.Program && !Order.Programme().empty())
            Order.TakePlace(Before);
    }
    if (Stopped) {
        // Play starts from the first entry of what now plays.
        const TTrackMove First = Order.First(Tracks, Modes);
        if (!Tracks.Empty() && !First.Stop)
            PlayStart = First.Sector;
    } else if (Heard != nullptr && !ShuffleOn) {
        Order.Follow(Tracks, Modes, Heard->Number);
    }
    ShowPlayModes();
    if (Stopped)
        ShowStopped();
    else
        RefreshSong();
    UpdateReaderEnd();
}

void Tf_MainForm::PlayKeyClick(TObject* Sender)
{
    // Play while Repeat M looks for the next disc changes nothing, as while
    // buffering.
    if (NextDiscSearch != 0)
        return;
    // Paused, Play plays on from the place, as Pause does.
    if (PlayerState == psPaused) {
        PauseBtnClick(Sender);
        return;
    }
    if (PlayerState != psStopped) {
        if (Modes.Introscan) {
            TPlayModes Value = Modes;
            Value.Introscan = false;
            SetPlayModes(Value);
        }
        PlayBtnClick(Sender);
        return;
    }
    // Each playback of a shuffled disc has an order of its own, unless a
    // track key chose where in the last one it starts.
    if (Modes.Shuffle && !(Modes.Program && !Order.Programme().empty()) && !Tracks.Empty()) {
        const TTrack* Lead =
            Order.Ordered(Tracks, Modes) ? Tracks.Find(Order.Sequence(Tracks, Modes).front()) : nullptr;
        if (Lead == nullptr || (!PlaceChosen && Order.Position() == 0 && Lead->Start == PlayStart)) {
            Order.Shuffle(Tracks, Random);
            PlayStart = Order.First(Tracks, Modes).Sector;
        }
    }
    // The playback starts with the entry of the track Play starts from.
    if (!Tracks.Empty())
        Order.Follow(Tracks, Modes, Tracks.Tracks()[size_t(Tracks.IndexAt(PlayStart))].Number);
    ProgramShown = false;
    PlaceChosen = false;
    PlayBtnClick(Sender);
    RefreshSong();
}

bool Tf_MainForm::FollowPlayOrder()
{
    if (PlayerState != psPlaying)
        return false;
    const int32_t Sector = HeardSector();
    const int32_t End = Order.EntryEnd(Tracks, Modes, Sector);
    if (End < 0 || Sector < End)
        return false;
    const TPlayOrder::TEndMove Move = Order.AfterEntry(Tracks, Modes, Sector);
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

int32_t Tf_MainForm::ReaderEndAt(int32_t Sector) const
{
    const int32_t End = Order.ReadEnd(Tracks, Modes, Sector);
    return End < 0 ? INT32_MAX : End;
}

void Tf_MainForm::UpdateReaderEnd()
{
    if (PlayerState == psStopped)
        return;
    SetReaderEnd(ReaderEndAt(HeardSector()));
}

bool Tf_MainForm::PlayOnAtTheEnd()
{
    if (Tracks.Empty() || !ReaderReachedDiscEnd())
        return false;
    const TPlayOrder::TEndMove Move = Order.AfterEntry(Tracks, Modes, HeardSector());
    if (Move.NextDisc) {
        PlayNextDisc();
        return true;
    }
    if (Move.Move.Stop)
        return false;
    GoTo(Move.Move);
    return true;
}

void Tf_MainForm::PlayNextDisc()
{
    // The reader holds the drives while it runs: it ends first (the worker
    // waits for its read in progress). The Play key stays lit meanwhile.
    EndPlayback();
    const std::vector<TCdDevice> Drives(CdDeviceList, CdDeviceList + CdDeviceCount);
    NextDiscSearch = FindNextDiscDrive(Drives, CurrentDevice, Modes.Repeat);
}

void Tf_MainForm::NextDiscFound(uint64_t Ticket, const TNextDisc& Found)
{
    // A search that a key dropped meanwhile hands nothing over.
    if (Ticket != NextDiscSearch)
        return;
    NextDiscSearch = 0;
    if (Found.Drive < 0 || Found.Drive >= CdDeviceCount || !Modes.RepeatM) {
        PressStop();
        return;
    }
    // The device digit follows, as with the arrows, and the disc found is
    // known at once: its first track (or entry of its order) plays.
    CurrentDevice = uint8_t(Found.Drive);
    ShowCurrentDevice();
    UpdateDeviceArrows();
    MakeDiscKnown(CdDeviceList[Found.Drive], &Found.Toc, &Found.Text, &Found.Codes);
    DiscKnownChanged();
    ++PlaceChanges;
    PressPlay();
    if (PlayerState == psStopped)
        PressStop();
}

bool Tf_MainForm::DropNextDisc()
{
    if (NextDiscSearch == 0)
        return false;
    NextDiscSearch = 0;
    DropNextDiscDrive();
    return true;
}

bool Tf_MainForm::ProgramKey(int Track)
{
    if (!Modes.Program || PlayerState != psStopped)
        return false;
    if (DropNextDisc())
        PressStop();
    if (Track > 0) {
        if (!Order.Add(uint8_t(Track))) {
            MessageBeep();
            return true;
        }
    } else if (!Order.RemoveLast()) {
        return false;
    }
    // Play starts from the programme's first entry; the Song digits show the
    // track just added (or, after Clear, the last one left).
    const TTrackMove First = Order.First(Tracks, Modes);
    PlayStart = First.Stop || Tracks.Empty() ? Tracks.FirstStart() : First.Sector;
    ProgramShown = !Order.Programme().empty();
    ShowStopped();
    return true;
}

void Tf_MainForm::LoadPlayModes(const TSettingsKey& Key)
{
    TPlayModes Value;
    const std::pair<const QString*, bool*> Items[] = {{&RepeatValue, &Value.Repeat},
                                                      {&ShuffleValue, &Value.Shuffle},
                                                      {&IntroscanValue, &Value.Introscan},
                                                      {&ProgramValue, &Value.Program},
                                                      {&RepeatMValue, &Value.RepeatM}};
    for (const auto& [Name, Flag] : Items)
        if (int Stored = 0; Key.ReadInteger(*Name, Stored))
            *Flag = Stored == 1;
    SetPlayModes(Value);
}

bool Tf_MainForm::SavePlayModes(TSettingsKey& Key) const
{
    return Key.WriteInteger(RepeatValue, Modes.Repeat) && Key.WriteInteger(ShuffleValue, Modes.Shuffle) &&
           Key.WriteInteger(IntroscanValue, Modes.Introscan) && Key.WriteInteger(ProgramValue, Modes.Program) &&
           Key.WriteInteger(RepeatMValue, Modes.RepeatM);
}
