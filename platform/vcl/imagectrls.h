// The picture, the notebook of pages and the timer.
#pragma once

#include "platform/vcl/controls.h"

#include <QImage>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

// A windowless control that shows a picture at its top-left corner, or
// centred with Center. Pixels of the picture that are fully transparent, and
// the parts of the control the picture does not cover, show the parent.
class TImage : public TGraphicControl {
public:
    explicit TImage(QWidget* AOwner = nullptr);

    const QImage& Picture() const { return FPicture; }
    void SetPicture(const QImage& Value);
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);

protected:
    void Paint() override;

private:
    QImage FPicture;
    bool FCenter = false;
};

// One page of a notebook: a plain container that fills the notebook.
class TPage : public TCustomControl {
public:
    explicit TPage(QWidget* AOwner = nullptr) : TCustomControl(AOwner) { SetParentColor(true); }
    QString Caption;
};

// A windowed control with a stack of pages of which exactly one is shown.
// The pages are made by SetPages, one per title, in order.
class TNotebook : public TCustomControl {
public:
    explicit TNotebook(QWidget* AOwner = nullptr);

    // Replaces the pages by one empty page per title; the first is shown.
    void SetPages(const QStringList& Titles);
    int PageCount() const { return int(FPages.size()); }
    TPage* Pages(int Index) const;

    int PageIndex() const { return FPageIndex; }
    // An index outside the pages changes nothing.
    void SetPageIndex(int Value);
    QString ActivePage() const;

private:
    std::vector<TPage*> FPages;
    int FPageIndex = -1;
};

// Calls OnTimer every Interval milliseconds on the main thread while Enabled.
// A timer is enabled from creation, as a timer placed on a form is.
class TTimer {
public:
    explicit TTimer(QObject* AOwner = nullptr);

    TNotifyEvent OnTimer;

    int Interval() const { return FInterval; }
    void SetInterval(int Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    // A precise timer fires at its time to the millisecond. A coarse one (the
    // default) may be moved by up to a twentieth of its interval, so that
    // timers of the same interval wake the program together.
    void SetPrecise(bool Value);

private:
    void Apply();

    std::unique_ptr<QTimer> FTimer;
    int FInterval = 1000;
    bool FEnabled = true;
};
