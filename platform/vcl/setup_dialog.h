// The player's settings dialog: the drive and the reading speed.
#pragma once

#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <vector>

class QCheckBox;
class QComboBox;
class QRadioButton;

// A small modal dialog: a list of the drives, two choices of reading speed,
// a list of the time modes, a box for each play mode, a box for looking up
// the titles online, OK and Cancel.
// Choices() gives what is chosen in it now.
class TSetupDialog : public QDialog {
public:
    explicit TSetupDialog(const TSetupChoices& Choices, QWidget* Parent = nullptr);
    TSetupChoices Choices() const;

    QComboBox* DeviceBox;
    QRadioButton* QuietSpeed;
    QRadioButton* FastestSpeed;
    QComboBox* TimeModeBox;
    std::vector<QCheckBox*> SwitchBoxes;
    QCheckBox* LookUpTitlesBox;

    Q_DECLARE_TR_FUNCTIONS(TSetupDialog)

private:
    TSetupChoices FChoices;
};
