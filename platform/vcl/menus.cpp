#include "platform/vcl/menus.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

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

// Sees every press the open menu receives, before the menu closes on one
// that lands outside it.
class TMenuPressWatcher : public QObject {
public:
    explicit TMenuPressWatcher(TPopupMenu* Menu) : FOwner(Menu) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        const QEvent::Type t = Event->type();
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) {
            const auto* e = static_cast<QMouseEvent*>(Event);
            const auto* menu = static_cast<QWidget*>(Watched);
            if (e->button() == Qt::LeftButton && !menu->rect().contains(e->position().toPoint()))
                FOwner->MenuPressed(e->globalPosition().toPoint());
        }
        return false;
    }

private:
    TPopupMenu* FOwner;
};

TPopupMenu::TPopupMenu() : FMenu(std::make_unique<QMenu>()), FWatcher(std::make_unique<TMenuPressWatcher>(this))
{
    FMenu->installEventFilter(FWatcher.get());
}

TPopupMenu::~TPopupMenu()
{
    FMenu->removeEventFilter(FWatcher.get());
    // Where the menu is also the context menu of a StatusNotifier item, Qt
    // mirrors each entry in a D-Bus menu and frees a mirror only when its
    // entry is removed, not when the whole menu goes: the entries go first.
    FMenu->clear();
}

void TPopupMenu::MenuPressed(const QPoint& ScreenPoint)
{
    if (!FSincePopup.isValid() || FSincePopup.elapsed() > QApplication::doubleClickInterval())
        return;
    FSincePopup.invalidate();
    // Later, from the event loop: the menu is still closing now.
    QTimer::singleShot(0, FMenu.get(), [this, ScreenPoint] {
        if (OnSecondClick)
            OnSecondClick(ScreenPoint);
    });
}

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
    FSincePopup.start();
    FMenu->popup(QPoint(X, Y));
}
