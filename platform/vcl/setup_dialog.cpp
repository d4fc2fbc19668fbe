#include "platform/vcl/setup_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QRadioButton>
#include <QVBoxLayout>

TSetupDialog::TSetupDialog(const TSetupChoices& Choices, QWidget* Parent) : QDialog(Parent), FChoices(Choices)
{
    setWindowTitle(QStringLiteral("Установки"));
    DeviceBox = new QComboBox(this);
    for (const std::string& Name : Choices.Devices)
        DeviceBox->addItem(QString::fromStdString(Name));
    // Without drives there is nothing to choose; the list stays empty.
    DeviceBox->setEnabled(!Choices.Devices.empty());
    if (Choices.Device >= 0 && Choices.Device < DeviceBox->count())
        DeviceBox->setCurrentIndex(Choices.Device);

    QuietSpeed = new QRadioButton(QStringLiteral("Quiet (4x)"), this);
    FastestSpeed = new QRadioButton(QStringLiteral("The drive's fastest"), this);
    (Choices.FastestSpeed ? FastestSpeed : QuietSpeed)->setChecked(true);
    auto* Speeds = new QVBoxLayout;
    Speeds->addWidget(QuietSpeed);
    Speeds->addWidget(FastestSpeed);

    auto* Form = new QFormLayout;
    Form->addRow(QStringLiteral("CD-ROM drive:"), DeviceBox);
    Form->addRow(QStringLiteral("Reading speed:"), Speeds);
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
    if (DeviceBox->count() > 0)
        Result.Device = DeviceBox->currentIndex();
    Result.FastestSpeed = FastestSpeed->isChecked();
    return Result;
}
