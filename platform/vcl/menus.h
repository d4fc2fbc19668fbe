// The popup menu and its items.
#pragma once

#include "platform/vcl/controls.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QPoint>
#include <memory>
#include <vector>

class TPopupMenu;

// One entry of a popup menu. The caption "-" makes a separator; an "&" marks
// the next letter as the entry's access key.
class TMenuItem {
public:
    TNotifyEvent OnClick;

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);

    bool IsLine() const { return FCaption == QStringLiteral("-"); }
    // Runs the item's command, as choosing it in the menu does.
    void Click();
    QAction* Action() const { return FAction; }

private:
    friend class TPopupMenu;
    explicit TMenuItem(QAction* Action) : FAction(Action) {}
    void Apply();

    QAction* FAction;
    QString FCaption;
    bool FEnabled = true;
    bool FVisible = true;
    bool FChecked = false;
};

// A menu that pops up at a screen point without holding the caller: Popup
// returns at once and the chosen item's OnClick runs later from the event
// loop. The same menu serves as the tray icon's context menu.
class TPopupMenu {
public:
    TPopupMenu();
    ~TPopupMenu();

    // Appends an item and returns it; the menu owns it.
    TMenuItem* Add(const QString& Caption);
    int Count() const { return int(FItems.size()); }
    TMenuItem* Items(int Index) const;

    void Popup(int X, int Y);
    // A press outside an open menu closes it and reaches nothing else. When
    // that press comes within the double-click time of the click that called
    // Popup, this runs from the event loop with the press's screen position:
    // a control that opens the menu on a click and answers a double click
    // thus still learns of the double click.
    std::function<void(QPoint ScreenPoint)> OnSecondClick;
    // Where the menu was last asked to pop up, for tests.
    QPoint LastPopupPoint() const { return FLastPopup; }
    QMenu* Menu() const { return FMenu.get(); }

private:
    friend class TMenuPressWatcher;
    void MenuPressed(const QPoint& ScreenPoint);

    std::unique_ptr<QMenu> FMenu;
    std::unique_ptr<QObject> FWatcher;
    QElapsedTimer FSincePopup;
    std::vector<std::unique_ptr<TMenuItem>> FItems;
    QPoint FLastPopup{-1, -1};
};
