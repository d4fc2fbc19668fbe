#include "platform/vcl/menus.h"

void TMenuItem::SetCaption(const QString& Value)
{
    FCaption = Value;
    Apply();
}

void TMenuItem::SetEnabled(bool Value)
{
    FEnabled = Value;
    Apply();
}

void TMenuItem::SetVisible(bool Value)
{
    FVisible = Value;
    Apply();
}

void TMenuItem::SetChecked(bool Value)
{
    FChecked = Value;
    Apply();
}

void TMenuItem::Click()
{
    if (FEnabled && OnClick)
        OnClick(FAction);
}

void TMenuItem::Apply()
{
    // A separator draws only its line; the "-" that marks it is no text.
    FAction->setSeparator(IsLine());
    FAction->setText(IsLine() ? QString() : FCaption);
    FAction->setEnabled(FEnabled);
    FAction->setVisible(FVisible);
    FAction->setCheckable(FChecked);
    FAction->setChecked(FChecked);
}

TPopupMenu::TPopupMenu() : FMenu(std::make_unique<QMenu>()) {}

TPopupMenu::~TPopupMenu() = default;

TMenuItem* TPopupMenu::Add(const QString& Caption)
{
    QAction* action = FMenu->addAction(QString());
    FItems.push_back(std::unique_ptr<TMenuItem>(new TMenuItem(action)));
    TMenuItem* item = FItems.back().get();
    item->SetCaption(Caption);
    // The command runs from the event loop after the menu has closed, so a
    // command that closes the window does not pull the menu from under itself.
    QObject::connect(action, &QAction::triggered, FMenu.get(), [item] { item->Click(); }, Qt::QueuedConnection);
    return item;
}

TMenuItem* TPopupMenu::Items(int Index) const
{
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].get() : nullptr;
}

void TPopupMenu::Popup(int X, int Y)
{
    FLastPopup = QPoint(X, Y);
    FMenu->popup(QPoint(X, Y));
}
