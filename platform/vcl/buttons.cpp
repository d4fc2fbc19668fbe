#include "platform/vcl/buttons.h"

#include "platform/vcl/extctrls.h"

TSpeedButton::TSpeedButton(QWidget* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 23, 22);
}

void TSpeedButton::SetGlyph(const QImage& Value)
{
    FGlyph = Value.convertToFormat(QImage::Format_RGB32);
    Invalidate();
}

void TSpeedButton::SetDown(bool Value)
{
    if (FDown == Value)
        return;
    FDown = Value;
    // A press shows at once; the user must see the button go down under the
    // pointer even while the program is busy.
    Repaint();
}

void TSpeedButton::Paint()
{
    TCanvas* c = Canvas();
    QRect r(0, 0, Width(), Height());
    c->Brush.Color = clBtnFace;
    c->Brush.Style = bsSolid;
    c->FillRect(0, 0, Width(), Height());
    if (FDown) {
        Frame3D(c, r, clBlack, clBtnHighlight, 1);
        Frame3D(c, r, clBtnShadow, clBtnFace, 1);
    } else {
        Frame3D(c, r, clBtnHighlight, clBlack, 1);
        Frame3D(c, r, clBtnFace, clBtnShadow, 1);
    }
    if (FGlyph.isNull())
        return;
    const QRgb transparent = FGlyph.pixel(0, FGlyph.height() - 1);
    const int offset = FDown ? 1 : 0;
    const int x0 = (Width() - FGlyph.width()) / 2 + offset;
    const int y0 = (Height() - FGlyph.height()) / 2 + offset;
    for (int y = 0; y < FGlyph.height(); ++y)
        for (int x = 0; x < FGlyph.width(); ++x) {
            const QRgb p = FGlyph.pixel(x, y);
            if (p != transparent)
                c->SetPixel(x0 + x, y0 + y, QRgbToColor(p));
        }
}

void TSpeedButton::WMMouseDblClk(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // The desktop reports a second press soon after the first as a double
    // click, also when the first went to the button that stood here before
    // (the view keys share one place); it is a press like any other.
    WMMouseDown(Button, Shift | ssDouble, X, Y);
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft && Enabled()) {
        FTracking = true;
        SetDown(true);
    }
    TGraphicControl::MouseDown(Button, Shift, X, Y);
}

void TSpeedButton::MouseMove(TShiftState Shift, int X, int Y)
{
    // While the button is held it looks pressed only when the pointer is
    // over it, as a push button does.
    if (FTracking)
        SetDown(X >= 0 && Y >= 0 && X < Width() && Y < Height());
    TGraphicControl::MouseMove(Shift, X, Y);
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft && FTracking) {
        FTracking = false;
        SetDown(false);
    }
    TGraphicControl::MouseUp(Button, Shift, X, Y);
}
