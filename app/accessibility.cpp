// Tonvik: what a screen reader learns of the panel. Every painted control
// has a name, a role and a state in the user's language, and a press through
// accessibility runs what a click on it runs.
#include "app/u_Player.h"

#include "engine/player_state.h"
#include "platform/vcl/accessible.h"

#include <QAbstractEventDispatcher>
#include <QThread>

namespace {

// The number of a field of the segment display ("*3", "03"); -1 when blank.
int FieldNumber(const std::string& Field)
{
    int Value = -1;
    for (char c : Field)
        if (c >= '0' && c <= '9')
            Value = (Value < 0 ? 0 : Value * 10) + (c - '0');
    return Value;
}

} // namespace

QString Tf_MainForm::DisplayText() const
{
    // What the digits show, read out: the track and the number of tracks,
    // then the time in the time mode chosen.
    const std::string Number = DigitPanel->Number();
    const int Minutes = FieldNumber(Number.substr(0, 2));
    const int Seconds = FieldNumber(Number.substr(2, 2));
    const int Track = FieldNumber(Number.substr(4, 2));
    const int Total = FieldNumber(Number.substr(6, 2));
    if (Total < 0)
        return tr("No disc");
    // While a number is typed on the keypad, Song shows it.
    const int Typed = Player->View().Typed;
    const QString Song = Typed >= 0 ? tr("Track %1 typed, of %2").arg(Typed).arg(Total)
                                           : tr("Track %1 of %2").arg(std::max(Track, 0)).arg(Total);
    if (Seconds < 0)
        return Song;
    const QString Time = QStringLiteral("%1:%2").arg(std::max(Minutes, 0)).arg(Seconds, 2, 10, QLatin1Char('0'));
    switch (Player->TimeMode()) {
    case tmTrackTime: return tr("%1, %2 elapsed").arg(Song, Time);
    case tmTrackLeft: return tr("%1, %2 left").arg(Song, Time);
    case tmDiscTime: return tr("%1, %2 of the disc elapsed").arg(Song, Time);
    case tmDiscLeft: return tr("%1, %2 of the disc left").arg(Song, Time);
    }
    return Song;
}

void Tf_MainForm::BindAccessibility()
{
    const auto text = [](const QString& Value) { return [Value] { return Value; }; };
    const auto click = [](TControl* Control) {
        return [Control] {
            if (Control->OnClick)
                Control->OnClick(Control);
        };
    };
    // The transport keys: push buttons named as their hints name them.
    for (TMyButton* Key : {StopBtn, PlayBtn, PauseBtn, PrevBtn, BackBtn, ForwBtn, NextBtn, EjectBtn})
        SetAccessibleFace(Key,
                          {.Role = QAccessible::Button, .Name = text(Key->Hint()), .Press = [Key] { Key->Press(); }});
    // The keypad and the caption keys: what they show.
    for (TMyBtnNew* Key : MyBtnNew)
        SetAccessibleFace(Key, {.Role = QAccessible::Button,
                                .Name = text(Key == MyBtnNew[10] ? tr("Clear") : Key->Caption()),
                                .Press = [Key] { Key->Press(); }});
    SetAccessibleFace(MyBtnNew12, {.Role = QAccessible::Button, .Name = text(tr("Mixer")),
                                   .Press = [Key = MyBtnNew12] { Key->Press(); }});
    SetAccessibleFace(MyBtnNew13, {.Role = QAccessible::Button, .Name = text(tr("Setup")),
                                   .Press = [Key = MyBtnNew13] { Key->Press(); }});
    // The caption bar's picture and its keys.
    const std::pair<TControl*, QString> CaptionKeys[] = {
        {SpeedButton1, tr("Hide")}, {SmallBtn, tr("Switch the view")}, {SpeedButton2, tr("Close")}};
    SetAccessibleFace(SystemImage,
                      {.Role = QAccessible::ButtonMenu, .Name = text(tr("Menu")), .Press = click(SystemImage)});
    for (const auto& [Key, Name] : CaptionKeys)
        SetAccessibleFace(Key, {.Role = QAccessible::Button, .Name = text(Name), .Press = click(Key)});
    // The mode and time labels: check boxes, checked while lit.
    const std::pair<TLabel*, std::function<bool()>> Switches[] = {
        {RepeatLabel, [this] { return Player->Modes().Repeat; }},
        {ShuffleLabel, [this] { return Player->Modes().Shuffle; }},
        {IntroscanLabel, [this] { return Player->Modes().Introscan; }},
        {ProgramLabel, [this] { return Player->Modes().Program; }},
        {Repeat2Label, [this] { return Player->Modes().RepeatM; }},
        {TTimeLabel, [this] { return Player->TimeMode() == tmTrackTime; }},
        {TLeftLabel, [this] { return Player->TimeMode() == tmTrackLeft; }},
        {DTimeLabel, [this] { return Player->TimeMode() == tmDiscTime; }},
        {DLeftLabel, [this] { return Player->TimeMode() == tmDiscLeft; }},
    };
    for (const auto& [Label, Checked] : Switches)
        SetAccessibleFace(Label, {.Role = QAccessible::CheckBox, .Name = text(Label->Hint()), .Checked = Checked,
                                  .Press = click(Label)});
    // The segment display reads as a text; the drive's digit names the drive.
    SetAccessibleFace(DigitPanel, {.Role = QAccessible::StaticText, .Name = [this] { return DisplayText(); }});
    SetAccessibleFace(DiskChar, {.Role = QAccessible::StaticText, .Name = [this] {
                                     return CdDeviceCount == 0 ? tr("No CD-ROM drive")
                                                               : tr("CD-ROM drive %1: %2")
                                                                     .arg(unsigned(CurrentDevice))
                                                                     .arg(DiskChar->Hint());
                                 }});
    SetAccessibleFace(UpArrow, {.Role = QAccessible::Button, .Name = text(UpArrow->Hint()),
                                .Enabled = [this] { return UpArrow->Variant() == 1; }, .Press = click(UpArrow)});
    SetAccessibleFace(DownArrow, {.Role = QAccessible::Button, .Name = text(DownArrow->Hint()),
                                  .Enabled = [this] { return DownArrow->Variant() == 1; }, .Press = click(DownArrow)});
    // The text fields: their titles, and the whole text they show (which
    // their hints hold).
    const std::pair<TCharPanel*, QString> Fields[] = {
        {DiskName, tr("Disc title")}, {SongName, tr("Song title")}, {ArtistName, tr("Artist")}};
    for (const auto& [Field, Title] : Fields) {
        TAccessibleFace Face{.Role = QAccessible::StaticText, .Name = text(Title),
                             .Description = [Field = Field] { return Field->Hint(); }};
        if (Field != ArtistName)
            Face.Press = click(Field);
        SetAccessibleFace(Field, std::move(Face));
    }

    // A screen reader hears of a change: the display's text and the labels'
    // states are compared each time the program is about to wait.
    if (auto* Dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
        QObject::connect(Dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (!QAccessible::isActive())
                return;
            const std::string Shown = DigitPanel->Number();
            if (Shown != FAnnouncedNumber) {
                FAnnouncedNumber = Shown;
                AccessibleNameChanged(DigitPanel);
            }
            const TPlayModes& Modes = Player->Modes();
            const unsigned States = unsigned(Modes.Repeat) | unsigned(Modes.Shuffle) << 1 |
                                    unsigned(Modes.Introscan) << 2 | unsigned(Modes.Program) << 3 |
                                    unsigned(Modes.RepeatM) << 4 | unsigned(Player->TimeMode()) << 5;
            if (States != FAnnouncedStates) {
                FAnnouncedStates = States;
                for (TLabel* Label : {RepeatLabel, ShuffleLabel, IntroscanLabel, ProgramLabel, Repeat2Label, TTimeLabel,
                                      TLeftLabel, DTimeLabel, DLeftLabel})
                    AccessibleStateChanged(Label);
            }
        });
}
