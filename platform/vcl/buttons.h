// The speed button: a small flat-faced push button that shows a glyph.
#pragma once

#include "platform/vcl/controls.h"

#include <QImage>

// A windowless push button with a raised face that sinks while the left
// button is held on it; the glyph moves one pixel down and right with it.
// The glyph's bottom-left pixel names its transparent colour: every pixel of
// that colour shows the button face instead. Every press clicks, also the
// second press of a double click: two quick clicks are two commands.
class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(QWidget* AOwner = nullptr);

    void WMMouseDblClk(TMouseButton Button, TShiftState Shift, int X, int Y) override;

    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& Value);
    bool Down() const { return FDown; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;

private:
    void SetDown(bool Value);

    QImage FGlyph;
    bool FDown = false;
    bool FTracking = false;
};
