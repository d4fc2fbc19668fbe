/*
 * Builds a form from a TSetupChoices and reads the answers back into a copy of it. The constructor
 * fills the widgets from the given choices and keeps the copy; Choices() starts from that copy and
 * overwrites only what the widgets can change, so the lists of names come back as they went in.
 */
#include "platform/vcl/setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QRadioButton>
#include <QVBoxLayout>

TSetupDialog::TSetupDialog(const TSetupChoices& Choices, QWidget* Parent) : QDialog(Parent), FChoices(Choices)
{
    setWindowTitle(tr("Setup"));
    DeviceBox = new QComboBox(this);
    for (const std::string& Name : Choices.Devices)
        DeviceBox->addItem(QString::fromStdString(Name));
    // Without drives there is nothing to choose; the list stays empty.
    DeviceBox->setEnabled(!Choices.Devices.empty());
    // QComboBox selects its first entry as soon as one is added, so an index outside the list,
    // such as -1 or 3 with three drives, leaves the first drive chosen.
    if (Choices.Device >= 0 && Choices.Device < DeviceBox->count())
        DeviceBox->setCurrentIndex(Choices.Device);

    // Both buttons have the dialog as parent, which makes them one exclusive group: checking one
    // unchecks the other, so Choices() needs to read only FastestSpeed.
    QuietSpeed = new QRadioButton(tr("Quiet (4x)"), this);
    FastestSpeed = new QRadioButton(tr("The drive's fastest"), this);
    (Choices.FastestSpeed ? FastestSpeed : QuietSpeed)->setChecked(true);
    auto* Speeds = new QVBoxLayout;
    Speeds->addWidget(QuietSpeed);
    Speeds->addWidget(FastestSpeed);

    TimeModeBox = new QComboBox(this);
    for (const std::string& Name : Choices.TimeModes)
        TimeModeBox->addItem(QString::fromStdString(Name));
    if (Choices.TimeMode >= 0 && Choices.TimeMode < TimeModeBox->count())
        TimeModeBox->setCurrentIndex(Choices.TimeMode);
    auto* Switches = new QVBoxLayout;
    // The boxes are stored in the order of Choices.Switches; Choices() pairs them by index.
    for (const TSetupChoices::TSwitch& Switch : Choices.Switches) {
        auto* Box = new QCheckBox(QString::fromStdString(Switch.Name), this);
        Box->setChecked(Switch.On);
        Switches->addWidget(Box);
        SwitchBoxes.push_back(Box);
    }

    LookUpTitlesBox = new QCheckBox(tr("Look up titles online"), this);
    LookUpTitlesBox->setChecked(Choices.LookUpTitles);
    LookUpTitlesBox->setToolTip(tr("Titles of discs without CD-Text come from MusicBrainz"));

    auto* Form = new QFormLayout;
    Form->addRow(tr("CD-ROM drive:"), DeviceBox);
    Form->addRow(tr("Reading speed:"), Speeds);
    // The time mode list is a child of the dialog even when no row holds it, so without hide() it
    // would show on top of the form.
    if (!Choices.TimeModes.empty())
        Form->addRow(tr("Time shown:"), TimeModeBox);
    else
        TimeModeBox->hide();
    if (!Choices.Switches.empty())
        Form->addRow(tr("Play modes:"), Switches);
    Form->addRow(tr("Titles:"), LookUpTitlesBox);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Form);
    Layout->addWidget(Buttons);
}

TSetupChoices TSetupDialog::Choices() const
{
    TSetupChoices Result = FChoices;
    // An empty list has the current index -1; skipping it hands back the index that came in.
    if (DeviceBox->count() > 0)
        Result.Device = DeviceBox->currentIndex();
    Result.FastestSpeed = FastestSpeed->isChecked();
    if (TimeModeBox->count() > 0)
        Result.TimeMode = TimeModeBox->currentIndex();
    for (size_t i = 0; i < SwitchBoxes.size(); ++i)
        Result.Switches[i].On = SwitchBoxes[i]->isChecked();
    Result.LookUpTitles = LookUpTitlesBox->isChecked();
    return Result;
}
