// Colours, fonts and the pixel canvas of the window layer.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>

// $00BBGGRR for an RGB value (red in the low byte); a value whose top byte is
// $80 names a system colour that is resolved only when a pixel is drawn.
using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor clBtnFace = 0x8000000F;
constexpr TColor clBtnShadow = 0x80000010;
constexpr TColor clBtnHighlight = 0x80000014;
constexpr TColor clWindow = 0x80000005;
constexpr TColor clWindowText = 0x80000008;

// The RGB value of a colour, system colours resolved ($00BBGGRR).
TColor ColorToRGB(TColor Color);
// The same as a Qt colour value (0xAARRGGBB, opaque).
QRgb ColorToQRgb(TColor Color);
// A Qt pixel read back as a colour ($00BBGGRR); alpha is dropped.
TColor QRgbToColor(QRgb Pixel);

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// A font as the controls describe it: a negative Height is the character
// height in pixels, a positive one the cell height. Size is in points at 96
// dots per inch; writing either keeps the other in step.
class TFont {
public:
    QString Name = QStringLiteral("MS Sans Serif");
    TColor Color = clWindowText;
    TFontStyles Style = 0;

    int Height() const { return FHeight; }
    void SetHeight(int Value) { FHeight = Value; }
    int Size() const;
    void SetSize(int Points);

    // The Qt font that draws this one. Faces that Linux lacks are replaced by
    // metric-compatible ones (Times New Roman by Liberation Serif, Arial by
    // Liberation Sans). Text is drawn without antialiasing, as on the panel of
    // a hardware player, so its pixels are the same on every machine.
    QFont ToQFont() const;

private:
    int FHeight = -11;
};

enum TBrushStyle : uint8_t { bsSolid, bsClear };

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

// Draws on the retained surface of one control. Coordinates are relative to
// the control's top-left corner; writes outside the surface are dropped.
// A canvas without a surface (a control that has no size yet) draws nothing.
class TCanvas {
public:
    TPen Pen;
    TBrush Brush;
    TFont Font;

    explicit TCanvas(QImage* Surface) : FSurface(Surface) {}

    void SetPixel(int X, int Y, TColor Color);
    TColor Pixel(int X, int Y) const;

    // Outline with the pen and fill with the brush, the right and bottom
    // edges excluded: Rectangle(0, 0, W, H) covers (0, 0) to (W - 1, H - 1).
    void Rectangle(int X1, int Y1, int X2, int Y2);
    // Fills with the brush colour only, right and bottom edges excluded.
    void FillRect(int X1, int Y1, int X2, int Y2);

    void MoveTo(int X, int Y) { FPenX = X; FPenY = Y; }
    // A line from the pen position toward (X, Y) that leaves out its end
    // point, then moves the pen there.
    void LineTo(int X, int Y);

    // Writes Text with the top of its character cell at (X, Y), in the
    // font's colour; the background is filled with the brush unless the brush
    // style is bsClear.
    void TextOut(int X, int Y, const QString& Text);
    int TextWidth(const QString& Text) const;
    int TextHeight(const QString& Text) const;

    // The surface may be replaced when the control is resized.
    void SetSurface(QImage* Surface) { FSurface = Surface; }
    bool HasSurface() const { return FSurface && !FSurface->isNull(); }

private:
    QImage* FSurface;
    int FPenX = 0;
    int FPenY = 0;
};
