/*
 * Keeps a bevelled panel's settings, works out the area left for aligned children and paints the
 * panel. Setters that change the frame's thickness or style realign the children and then request
 * a repaint, while caption and alignment changes need only the repaint. An unchanged value does
 * neither. The child area and the painting compute the same insets separately, so a change to one
 * must be made in the other.
 */
#include "platform/vcl/extctrls.h"

TPanel::TPanel(QWidget* AOwner) : TCustomControl(AOwner)
{
    SetBounds(0, 0, 185, 41);
    SetColor(clBtnFace);
}

void TPanel::SetBevelInner(TPanelBevel Value)
{
    if (FBevelInner == Value)
        return;
    FBevelInner = Value;
    AlignControls();
    Invalidate();
}

void TPanel::SetBevelOuter(TPanelBevel Value)
{
    if (FBevelOuter == Value)
        return;
    FBevelOuter = Value;
    AlignControls();
    Invalidate();
}

void TPanel::SetBevelWidth(int Value)
{
    if (FBevelWidth == Value)
        return;
    FBevelWidth = Value;
    AlignControls();
    Invalidate();
}

void TPanel::SetBorderWidth(int Value)
{
    if (FBorderWidth == Value)
        return;
    FBorderWidth = Value;
    AlignControls();
    Invalidate();
}

void TPanel::SetCaption(const QString& Value)
{
    if (FCaption == Value)
        return;
    FCaption = Value;
    Invalidate();
}

void TPanel::SetAlignment(TAlignment Value)
{
    if (FAlignment == Value)
        return;
    FAlignment = Value;
    Invalidate();
}

QRect TPanel::ClientRectForAlign() const
{
    // With a border of 3 and both bevels 2 wide the inset is 7, so a 185 by 41 panel leaves 171 by
    // 27.
    int inset = FBorderWidth;
    if (FBevelOuter != bvNone)
        inset += FBevelWidth;
    if (FBevelInner != bvNone)
        inset += FBevelWidth;
    return QRect(0, 0, Width(), Height()).adjusted(inset, inset, -inset, -inset);
}

void Frame3D(TCanvas* Canvas, QRect& Rect, TColor TopColor, TColor BottomColor, int Width)
{
    for (int i = 0; i < Width; ++i) {
        const int l = Rect.left(), t = Rect.top();
        const int r = Rect.left() + Rect.width() - 1, b = Rect.top() + Rect.height() - 1;
        // A Width too large for Rect ends here: a height of 3 allows two rings, then becomes -1.
        if (r < l || b < t)
            return;
        Canvas->Pen.Color = TopColor;
        Canvas->MoveTo(l, b);
        Canvas->LineTo(l, t);
        Canvas->LineTo(r, t);
        Canvas->Pen.Color = BottomColor;
        Canvas->LineTo(r, b);
        Canvas->LineTo(l - 1, b);
        Rect.adjust(1, 1, -1, -1);
    }
}

void TPanel::Paint()
{
    QRect rect(0, 0, Width(), Height());
    // Each call shrinks the captured rect, so the order below sets the nesting from the outside
    // in.
    const auto edge = [&](TPanelBevel Bevel) {
        if (Bevel == bvNone)
            return;
        const bool raised = Bevel == bvRaised;
        Frame3D(Canvas(), rect, raised ? clBtnHighlight : clBtnShadow, raised ? clBtnShadow : clBtnHighlight, FBevelWidth);
    };
    edge(FBevelOuter);
    // Equal colours make the border a flat ring.
    Frame3D(Canvas(), rect, Color(), Color(), FBorderWidth);
    edge(FBevelInner);

    Canvas()->Brush.Color = Color();
    Canvas()->Brush.Style = bsSolid;
    Canvas()->FillRect(rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height());

    if (FCaption.isEmpty())
        return;
    Canvas()->Font = Font;
    Canvas()->Brush.Style = bsClear;
    const int w = Canvas()->TextWidth(FCaption), h = Canvas()->TextHeight(FCaption);
    int x = rect.left();
    // A caption wider than rect gives a negative offset and overhangs both sides.
    if (FAlignment == taCenter)
        x = rect.left() + (rect.width() - w) / 2;
    else if (FAlignment == taRightJustify)
        x = rect.left() + rect.width() - w;
    Canvas()->TextOut(x, rect.top() + (rect.height() - h) / 2, FCaption);
}
