/*
 * Turns colours and font descriptions into Qt values and draws with them on a control's QImage.
 * Outlines and lines go pixel by pixel through SetPixel, which clips them. Fills clip their own
 * loops, and text goes through a QPainter. Colours are resolved as drawing happens, so pens,
 * brushes and fonts may hold system colours.
 */
#include "platform/vcl/graphics.h"

#include <QFontMetrics>
#include <QPainter>
#include <cstdlib>

TColor ColorToRGB(TColor Color)
{
    // Only a top byte of exactly $80 marks a system colour; any other top byte is dropped.
    // clBtnFace, $8000000F, is looked up as $0F and gives $C0C0C0.
    if ((Color & 0xFF000000u) != 0x80000000u)
        return Color & 0x00FFFFFFu;
    // The classic desktop scheme: the panel looks as it was designed to
    // whatever theme the desktop runs.
    switch (Color & 0xFFu) {
    case 0x05: return 0xFFFFFF; // window
    case 0x08: return 0x000000; // window text
    case 0x0F: return 0xC0C0C0; // button face
    case 0x10: return 0x808080; // button shadow
    case 0x14: return 0xFFFFFF; // button highlight
    default: return 0xC0C0C0;
    }
}

// Red and blue swap places: clRed, $0000FF, becomes 0xFFFF0000.
QRgb ColorToQRgb(TColor Color)
{
    const TColor c = ColorToRGB(Color);
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TColor QRgbToColor(QRgb Pixel)
{
    return TColor(qRed(Pixel)) | (TColor(qGreen(Pixel)) << 8) | (TColor(qBlue(Pixel)) << 16);
}

int TFont::Size() const
{
    // Height = -Size * 96 / 72, rounded as the desktop does.
    return (std::abs(FHeight) * 72 + 48) / 96;
}

// With the rounding here and in Size, 8 points gives (768 + 36) / 72 = 11, stored as -11, and Size
// reads (792 + 48) / 96 = 8 again.
void TFont::SetSize(int Points)
{
    FHeight = -((Points * 96 + 36) / 72);
}

QFont TFont::ToQFont() const
{
    // A static initialiser runs once, so the substitutions are registered before the first QFont
    // is made and not again.
    static const bool substitutesRegistered = [] {
        QFont::insertSubstitutions(QStringLiteral("Times New Roman Cyr"),
                                   {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")});
        QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)substitutesRegistered;

    QFont f(Name);
    // Qt accepts only pixel sizes above zero, so a Height of 0 becomes 1.
    f.setPixelSize(std::max(1, std::abs(FHeight)));
    f.setBold(Style & fsBold);
    f.setItalic(Style & fsItalic);
    f.setUnderline(Style & fsUnderline);
    f.setStrikeOut(Style & fsStrikeOut);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

void TCanvas::SetPixel(int X, int Y, TColor Color)
{
    if (!HasSurface() || X < 0 || Y < 0 || X >= FSurface->width() || Y >= FSurface->height())
        return;
    FSurface->setPixel(X, Y, ColorToQRgb(Color));
}

TColor TCanvas::Pixel(int X, int Y) const
{
    // The answer outside the surface has a top byte of $FF, which QRgbToColor never yields, so it
    // differs from white, $00FFFFFF.
    if (!HasSurface() || X < 0 || Y < 0 || X >= FSurface->width() || Y >= FSurface->height())
        return 0xFFFFFFFF;
    return QRgbToColor(FSurface->pixel(X, Y));
}

void TCanvas::FillRect(int X1, int Y1, int X2, int Y2)
{
    if (!HasSurface())
        return;
    const QRgb c = ColorToQRgb(Brush.Color);
    // The bounds are clipped before the loops, so setPixel needs no check of its own; reversed
    // corners fill nothing.
    for (int y = std::max(Y1, 0); y < std::min(Y2, FSurface->height()); ++y)
        for (int x = std::max(X1, 0); x < std::min(X2, FSurface->width()); ++x)
            FSurface->setPixel(x, y, c);
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    // Without this test an empty rectangle would still get edge lines, one of them at X2 - 1, left
    // of X1.
    if (X2 <= X1 || Y2 <= Y1)
        return;
    if (Brush.Style != bsClear)
        FillRect(X1, Y1, X2, Y2);
    for (int x = X1; x < X2; ++x) {
        SetPixel(x, Y1, Pen.Color);
        SetPixel(x, Y2 - 1, Pen.Color);
    }
    for (int y = Y1; y < Y2; ++y) {
        SetPixel(X1, y, Pen.Color);
        SetPixel(X2 - 1, y, Pen.Color);
    }
}

void TCanvas::LineTo(int X, int Y)
{
    // Bresenham from the pen position; the end point itself is not drawn, so
    // consecutive lines meet without drawing their joints twice.
    int x = FPenX, y = FPenY;
    const int dx = std::abs(X - x), sx = x < X ? 1 : -1;
    const int dy = -std::abs(Y - y), sy = y < Y ? 1 : -1;
    int err = dx + dy;
    while (x != X || y != Y) {
        SetPixel(x, y, Pen.Color);
        // Both tests use the error from before either step. From (0, 0) to (4, 2) this draws (0,
        // 0), (1, 1), (2, 1) and (3, 2).
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
    FPenX = X;
    FPenY = Y;
}

void TCanvas::TextOut(int X, int Y, const QString& Text)
{
    if (!HasSurface() || Text.isEmpty())
        return;
    QPainter p(FSurface);
    const QFont f = Font.ToQFont();
    p.setFont(f);
    const QFontMetrics m(f);
    if (Brush.Style != bsClear)
        p.fillRect(X, Y, m.horizontalAdvance(Text), m.height(), QColor(ColorToQRgb(Brush.Color)));
    p.setPen(QColor(ColorToQRgb(Font.Color)));
    // drawText takes the baseline, so the ascent is added to keep Y at the top of the cell.
    p.drawText(X, Y + m.ascent(), Text);
}

int TCanvas::TextWidth(const QString& Text) const
{
    return QFontMetrics(Font.ToQFont()).horizontalAdvance(Text);
}

// The height belongs to the font, so the text is ignored and an empty one measures the same.
int TCanvas::TextHeight(const QString&) const
{
    return QFontMetrics(Font.ToQFont()).height();
}
