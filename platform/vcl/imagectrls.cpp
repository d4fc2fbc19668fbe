#include "platform/vcl/imagectrls.h"

#include <QPainter>

// TImage

TImage::TImage(QWidget* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 105, 105);
}

void TImage::SetPicture(const QImage& Value)
{
    FPicture = Value.convertToFormat(QImage::Format_ARGB32);
    Invalidate();
}

void TImage::SetCenter(bool Value)
{
    if (FCenter == Value)
        return;
    FCenter = Value;
    Invalidate();
}

void TImage::Paint()
{
    if (FPicture.isNull())
        return;
    int x = 0, y = 0;
    if (FCenter) {
        x = (Width() - FPicture.width()) / 2;
        y = (Height() - FPicture.height()) / 2;
    }
    // Copy pixel by pixel so that the picture's own pixels land unchanged on
    // the surface, with the fully transparent ones left out.
    for (int py = 0; py < FPicture.height(); ++py)
        for (int px = 0; px < FPicture.width(); ++px) {
            const QRgb p = FPicture.pixel(px, py);
            if (qAlpha(p) != 0)
                Canvas()->SetPixel(x + px, y + py, QRgbToColor(p));
        }
}

// TNotebook

TNotebook::TNotebook(QWidget* AOwner) : TCustomControl(AOwner)
{
    SetBounds(0, 0, 150, 150);
}

void TNotebook::SetPages(const QStringList& Titles)
{
    for (TPage* p : FPages)
        delete p;
    FPages.clear();
    for (const QString& title : Titles) {
        auto* page = new TPage(this);
        page->Caption = title;
        page->SetAlign(alClient);
        page->SetParent(this);
        page->SetVisible(false);
        FPages.push_back(page);
    }
    FPageIndex = -1;
    SetPageIndex(0);
}

TPage* TNotebook::Pages(int Index) const
{
    return Index >= 0 && Index < PageCount() ? FPages[size_t(Index)] : nullptr;
}

void TNotebook::SetPageIndex(int Value)
{
    if (Value == FPageIndex || Value < 0 || Value >= PageCount())
        return;
    // Show the new page before hiding the old one, so that the notebook is
    // never seen empty.
    FPages[size_t(Value)]->SetVisible(true);
    FPages[size_t(Value)]->SetBounds(0, 0, Width(), Height());
    if (FPageIndex >= 0)
        FPages[size_t(FPageIndex)]->SetVisible(false);
    FPageIndex = Value;
    AlignControls();
}

QString TNotebook::ActivePage() const
{
    return FPageIndex >= 0 ? FPages[size_t(FPageIndex)]->Caption : QString();
}

// TTimer

TTimer::TTimer(QObject* AOwner) : FTimer(std::make_unique<QTimer>())
{
    // The timer belongs to this object alone; the owner only names where it
    // was placed.
    (void)AOwner;
    // Qt moves a coarse timer by up to a twentieth of its interval until it
    // falls on a round boundary (a 200 ms timer on the 200 ms marks of the
    // clock) and keeps it there: timers of the same interval then wake the
    // program once between them instead of once each.
    FTimer->setTimerType(Qt::CoarseTimer);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
        if (OnTimer)
            OnTimer(FTimer.get());
    });
    Apply();
}

void TTimer::SetInterval(int Value)
{
    if (FInterval == Value)
        return;
    FInterval = Value;
    Apply();
}

void TTimer::SetEnabled(bool Value)
{
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    Apply();
}

void TTimer::SetPrecise(bool Value)
{
    FTimer->setTimerType(Value ? Qt::PreciseTimer : Qt::CoarseTimer);
    Apply();
}

void TTimer::Apply()
{
    FTimer->stop();
    if (FEnabled && FInterval > 0)
        FTimer->start(FInterval);
}
