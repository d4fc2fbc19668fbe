// Tonvik: the play modes of the mode panel (Repeat, Shuffle, Introcan,
// Program): their labels, the order they play, and what they keep.
#include "app/u_Player.h"

#include "platform/settings.h"

namespace {

const QString RepeatValue = QStringLiteral("Repeat");
const QString ShuffleValue = QStringLiteral("Shuffle");
const QString IntroscanValue = QStringLiteral("Introscan");
const QString ProgramValue = QStringLiteral("Program");
const QString RepeatMValue = QStringLiteral("RepeatM");

} // namespace

// All five labels share one handler, which tells them apart by their address. The closing
// ShowPlayModes call reads the modes through Player, so the player must exist before this runs.
void Tf_MainForm::BindPlayModes()
{
    for (TLabel* Label : {RepeatLabel, ShuffleLabel, IntroscanLabel, ProgramLabel, Repeat2Label})
        Label->OnClick = [this](TObject* s) { ModeLabelClick(s); };
    ShowPlayModes();
}

void Tf_MainForm::ShowPlayModes()
{
    const TPlayModes& Modes = Player->View().Modes;
    const std::pair<TLabel*, bool> Labels[] = {{RepeatLabel, Modes.Repeat},
                                               {ShuffleLabel, Modes.Shuffle},
                                               {IntroscanLabel, Modes.Introscan},
                                               {ProgramLabel, Modes.Program},
                                               {Repeat2Label, Modes.RepeatM}};
    for (const auto& [Label, On] : Labels) {
        const TColor Color = On ? clLime : clGreen;
        // A label whose colour already fits is left alone, so calling this again with unchanged
        // modes triggers no FontChanged.
        if (Label->Font.Color != Color) {
            Label->Font.Color = Color;
            Label->FontChanged();
        }
    }
}

void Tf_MainForm::ModeLabelClick(TObject* Sender)
{
    // A copy is changed and handed back whole: one flag is flipped and the others keep their
    // state. A Sender that is none of the five labels passes the modes on unchanged.
    TPlayModes Value = Player->Modes();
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
    Player->SetModes(Value);
}

void Tf_MainForm::LoadPlayModes(const TSettingsKey& Key)
{
    TPlayModes Value;
    const std::pair<const QString*, bool*> Items[] = {{&RepeatValue, &Value.Repeat},
                                                      {&ShuffleValue, &Value.Shuffle},
                                                      {&IntroscanValue, &Value.Introscan},
                                                      {&ProgramValue, &Value.Program},
                                                      {&RepeatMValue, &Value.RepeatM}};
    // A value that cannot be read leaves the flag at the default of TPlayModes. A stored number
    // counts as on only when it is exactly 1, so 0 and 2 both mean off.
    for (const auto& [Name, Flag] : Items)
        if (int Stored = 0; Key.ReadInteger(*Name, Stored))
            *Flag = Stored == 1;
    Player->SetModes(Value);
}

bool Tf_MainForm::SavePlayModes(TSettingsKey& Key) const
{
    const TPlayModes& Modes = Player->Modes();
    // The chain stops at the first write that fails: the values before it are already written,
    // those after it are not tried. A bool goes out as 1 or 0, which is what LoadPlayModes tests
    // for.
    return Key.WriteInteger(RepeatValue, Modes.Repeat) && Key.WriteInteger(ShuffleValue, Modes.Shuffle) &&
           Key.WriteInteger(IntroscanValue, Modes.Introscan) && Key.WriteInteger(ProgramValue, Modes.Program) &&
           Key.WriteInteger(RepeatMValue, Modes.RepeatM);
}
