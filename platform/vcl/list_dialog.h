// A small modal list to choose one row from: the disc's tracks, for one.
#pragma once

#include "platform/dialogs.h"

#include <QDialog>

class QTreeWidget;

// The rows in columns under their headings, the first chosen row selected,
// OK and Cancel. A double click on a row, or Enter, chooses it.
class TListDialog : public QDialog {
public:
    explicit TListDialog(const TListChoice& List, QWidget* Parent = nullptr);
    // The row selected now; -1 when none is.
    int Chosen() const;

    QTreeWidget* Rows;
};
