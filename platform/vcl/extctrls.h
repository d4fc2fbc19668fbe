// The bevelled panel.
#pragma once

#include "platform/vcl/controls.h"

enum TPanelBevel : uint8_t { bvNone, bvLowered, bvRaised };

// A windowed container with a ground colour, an outer and an inner bevel, a
// border between them and an optional caption. Aligned children are placed
// inside the bevels and the border.
class TPanel : public TCustomControl {
public:
    explicit TPanel(QWidget* AOwner = nullptr);

    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel Value);
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel Value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);

protected:
    // Draws the bevels, fills the rest with Color and writes the caption.
    void Paint() override;
    QRect ClientRectForAlign() const override;

private:
    TPanelBevel FBevelInner = bvNone;
    TPanelBevel FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    QString FCaption;
    TAlignment FAlignment = taCenter;
};

// Draws a three-dimensional frame of Width pixels inside Rect (right and
// bottom exclusive): the top and left edges in TopColor, the bottom and right
// edges in BottomColor, the top-right and bottom-left corners belonging to the
// bottom-right and top-left edges. Rect shrinks by Width on every side.
void Frame3D(TCanvas* Canvas, QRect& Rect, TColor TopColor, TColor BottomColor, int Width);
