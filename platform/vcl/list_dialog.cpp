/*
 * Builds the list dialog from a TListChoice and reports the selected row by its index. The
 * constructor fills the tree in the order of List.Rows, so that index also fits the caller's list.
 * Activating a row and pressing OK both end in accept.
 */
#include "platform/vcl/list_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

TListDialog::TListDialog(const TListChoice& List, QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QString::fromStdString(List.Title));
    Rows = new QTreeWidget(this);
    Rows->setRootIsDecorated(false);
    Rows->setUniformRowHeights(true);
    Rows->setColumnCount(int(List.Columns.size()));
    QStringList Headings;
    for (const std::string& Column : List.Columns)
        Headings << QString::fromStdString(Column);
    Rows->setHeaderLabels(Headings);
    for (const std::vector<std::string>& Row : List.Rows) {
        // Giving the tree as parent appends the item and hands over its ownership. The alignment
        // below goes to the row's own last cell, so a row shorter than the headings has it in an
        // earlier column.
        auto* Item = new QTreeWidgetItem(Rows);
        for (size_t i = 0; i < Row.size(); ++i)
            Item->setText(int(i), QString::fromStdString(Row[i]));
        // The last column holds times: they line up on the right.
        if (!Row.empty())
            Item->setTextAlignment(int(Row.size()) - 1, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Widths are fitted after the rows are in, since they depend on the contents.
    for (int i = 0; i < Rows->columnCount(); ++i)
        Rows->resizeColumnToContents(i);
    if (List.Current >= 0 && List.Current < Rows->topLevelItemCount())
        Rows->setCurrentItem(Rows->topLevelItem(List.Current));
    connect(Rows, &QTreeWidget::itemActivated, this, &QDialog::accept);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Rows);
    Layout->addWidget(Buttons);
    Rows->setFocus();
}

// Reads the selection whether or not the dialog was accepted, so the caller must check the result
// of exec first.
int TListDialog::Chosen() const
{
    QTreeWidgetItem* Item = Rows->currentItem();
    return Item ? Rows->indexOfTopLevelItem(Item) : -1;
}
