#include "controls/chars.h"

#include "controls/charpan.h"

TCharacter::TCharacter(QWidget* AOwner) : TCustomControl(AOwner)
{
    // The dot values are set directly; only the font goes through its setter,
    // which fixes the matrix, the table and the size (14 x 23).
    FDotSize = 2;
    FSpaceSize = 1;
    FDotColor = clLime;
    FShadeColor = clGreen;
    FCharacter = ' ';
    SetColor(clBlack);
    SetFontType(Font_8x5);
}

void TCharacter::SetFontType(TFontType Value)
{
    FFontType = Value;
    switch (Value) {
    case Font_8x5:
        FColumns = 5;
        FRows = 8;
        FTable = Font8x5Table.data();
        break;
    case Font_8x8:
        FColumns = 8;
        FRows = 8;
        FTable = Font8x8Table.data();
        break;
    default:
        // An unknown font keeps the matrix and the table it had.
        break;
    }
    CalcSize();
    Invalidate();
}

void TCharacter::SetDotSize(uint8_t Value)
{
    if (FDotSize == Value)
        return;
    FDotSize = Value;
    CalcSize();
    Invalidate();
}

void TCharacter::SetDotColor(TColor Value)
{
    if (FDotColor == Value)
        return;
    FDotColor = Value;
    Invalidate();
}

void TCharacter::SetShadeColor(TColor Value)
{
    if (FShadeColor == Value)
        return;
    FShadeColor = Value;
    Invalidate();
}

void TCharacter::SetSpaceSize(uint8_t Value)
{
    if (FSpaceSize == Value)
        return;
    FSpaceSize = Value;
    CalcSize();
    Invalidate();
}

void TCharacter::SetCharacter(char Value)
{
    if (FCharacter == uint8_t(Value))
        return;
    FCharacter = uint8_t(Value);
    Invalidate();
}

void TCharacter::CalcSize()
{
    // The pitch times the dots, less the gap after the last dot. Since the
    // pitch is at least the gap, this never goes below zero.
    const uint16_t pitch = uint16_t(FDotSize + FSpaceSize);
    const uint16_t width = uint16_t(pitch * FColumns - FSpaceSize);
    const uint16_t height = uint16_t(pitch * FRows - FSpaceSize);
    SetBounds(Left(), Top(), width, height);
}

void TCharacter::Paint()
{
    DrawDots();
}

void TCharacter::DrawDots()
{
    TCanvas* canvas = Canvas();
    canvas->Pen.Color = Color();
    canvas->Brush.Color = Color();
    canvas->Brush.Style = bsSolid;
    canvas->Rectangle(0, 0, Width(), Height());

    const int pitch = FDotSize + FSpaceSize;
    const uint8_t* glyph = FTable + size_t(FCharacter) * FColumns * FRows;
    for (int i = 0; i < FColumns; ++i) {
        for (int j = 0; j < FRows; ++j) {
            const int x0 = i * pitch;
            const int y0 = j * pitch;
            if (glyph[j * FColumns + i]) {
                for (int a = 0; a < FDotSize; ++a)
                    for (int b = 0; b < FDotSize; ++b)
                        canvas->SetPixel(x0 + a, y0 + b, FDotColor);
            } else {
                // An unlit dot is only the diagonal from its top-left corner
                // to its bottom-right one, a faint mark on the ground.
                for (int k = 0; k < FDotSize; ++k)
                    canvas->SetPixel(x0 + k, y0 + k, FShadeColor);
            }
        }
    }
}

TControl* TCharacter::EventFallback() const
{
    return dynamic_cast<TCharPanel*>(Parent());
}

void ApplyDescription(TCharacter& Target, const TCharacterDescription& D)
{
    if (D.Left || D.Top || D.Width || D.Height)
        Target.SetBounds(D.Left.value_or(Target.Left()), D.Top.value_or(Target.Top()),
                         D.Width.value_or(Target.Width()), D.Height.value_or(Target.Height()));
    if (D.Color)
        Target.SetColor(*D.Color);
    if (D.FontType)
        Target.SetFontType(*D.FontType);
    if (D.DotSize)
        Target.SetDotSize(*D.DotSize);
    if (D.DotColor)
        Target.SetDotColor(*D.DotColor);
    if (D.ShadeColor)
        Target.SetShadeColor(*D.ShadeColor);
    if (D.SpaceSize)
        Target.SetSpaceSize(*D.SpaceSize);
    if (D.Character)
        Target.SetCharacter(*D.Character);
}
