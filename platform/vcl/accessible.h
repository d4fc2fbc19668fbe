// Tonvik: what a screen reader learns of a painted control, through Qt's
// accessibility (AT-SPI on Linux).
#pragma once

#include <QAccessible>
#include <QString>
#include <functional>

class QWidget;

// The face a control shows to assistive technology: its role, its name (and
// a longer description), whether it is checked (for a check box), whether it
// can be used, and what a press through accessibility does: what a click
// does. Each is asked for when the screen reader asks, so it always tells the
// control's present state.
struct TAccessibleFace {
    QAccessible::Role Role = QAccessible::StaticText;
    std::function<QString()> Name = nullptr;
    std::function<QString()> Description = nullptr;
    std::function<bool()> Checked = nullptr;  // a check box's state; unset for other roles
    std::function<bool()> Enabled = nullptr;  // unset: always usable
    std::function<void()> Press = nullptr;    // unset: no action
};

// Gives Control its face for as long as the control lives.
void SetAccessibleFace(QWidget* Control, TAccessibleFace Face);

// Tells a screen reader that Control's name (or its checked state) changed.
void AccessibleNameChanged(QWidget* Control);
void AccessibleStateChanged(QWidget* Control);
