/*
 * Writes a line of text aligned inside the control's bounds and can size the control to that text.
 * The setters ignore an unchanged value; a change that can affect the text's size goes through
 * AdjustBounds(), which measures with the same font that Paint() later draws with.
 */
#include "platform/vcl/stdctrls.h"

TLabel::TLabel(QWidget* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 65, 17);
}

void TLabel::SetCaption(const QString& Value)
{
    if (FCaption == Value)
        return;
    FCaption = Value;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetAlignment(TAlignment Value)
{
    if (FAlignment == Value)
        return;
    FAlignment = Value;
    Invalidate();
}

void TLabel::SetLayout(TTextLayout Value)
{
    if (FLayout == Value)
        return;
    FLayout = Value;
    Invalidate();
}

void TLabel::SetTransparent(bool Value)
{
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    Invalidate();
}

// Switching it on fits the label at once; switching it off leaves the bounds as they are.
void TLabel::SetAutoSize(bool Value)
{
    if (FAutoSize == Value)
        return;
    FAutoSize = Value;
    AdjustBounds();
}

void TLabel::FontChanged()
{
    AdjustBounds();
    Invalidate();
}

void TLabel::AdjustBounds()
{
    if (!FAutoSize)
        return;
    TCanvas measure(nullptr);
    measure.Font = Font;
    // An empty caption is measured as a space, so the label keeps the height of a line.
    const QString text = FCaption.isEmpty() ? QStringLiteral(" ") : FCaption;
    SetBounds(Left(), Top(), measure.TextWidth(text), measure.TextHeight(text));
}

void TLabel::Paint()
{
    TCanvas* c = Canvas();
    if (!FTransparent) {
        c->Brush.Color = Color();
        c->Brush.Style = bsSolid;
        c->FillRect(0, 0, Width(), Height());
    }
    if (FCaption.isEmpty())
        return;
    c->Font = Font;
    c->Brush.Style = bsClear;
    const int w = c->TextWidth(FCaption);
    const int h = c->TextHeight(FCaption);
    // In a label 100 wide, a text of 40 starts at 60 right-aligned and at 30 centred; a text of
    // 120 starts at -20 or -10, left of the label's edge.
    int x = 0;
    if (FAlignment == taRightJustify)
        x = Width() - w;
    else if (FAlignment == taCenter)
        x = (Width() - w) / 2;
    int y = 0;
    if (FLayout == tlCenter)
        y = (Height() - h) / 2;
    else if (FLayout == tlBottom)
        y = Height() - h;
    c->TextOut(x, y, FCaption);
}
