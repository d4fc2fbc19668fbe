#include "app/pictures.h"

#include <QPixmap>
#include <cmath>

namespace {

constexpr QRgb Black = 0xFF000000, White = 0xFFFFFFFF, Silver = 0xFFC0C0C0, Gray = 0xFF808080,
               DarkGray = 0xFF404040, Slot = 0xFF282828, TrayTop = 0xFF585858, Drawer = 0xFFA8A8A8,
               LampDark = 0xFF004000, LampLit = 0xFF00FF00, Clear = 0x00000000, Teal = 0xFF008080,
               Aqua = 0xFF00FFFF, Purple = 0xFF800080;

// The few drawing steps the pictures need, straight on the pixels so that the
// result is the same on every machine.
class TPixels {
public:
    TPixels(int W, int H, QRgb Ground) : FImage(W, H, QImage::Format_ARGB32) { FImage.fill(Ground); }

    void Set(int X, int Y, QRgb C)
    {
        if (X >= 0 && Y >= 0 && X < FImage.width() && Y < FImage.height())
            FImage.setPixel(X, Y, C);
    }
    QRgb Get(int X, int Y) const { return FImage.pixel(X, Y); }
    // Fills the inclusive rectangle (X1, Y1) to (X2, Y2).
    void Fill(int X1, int Y1, int X2, int Y2, QRgb C)
    {
        for (int y = Y1; y <= Y2; ++y)
            for (int x = X1; x <= X2; ++x)
                Set(x, y, C);
    }
    // The outline of the inclusive rectangle.
    void Box(int X1, int Y1, int X2, int Y2, QRgb C)
    {
        Fill(X1, Y1, X2, Y1, C);
        Fill(X1, Y2, X2, Y2, C);
        Fill(X1, Y1, X1, Y2, C);
        Fill(X2, Y1, X2, Y2, C);
    }
    // A raised (or sunken) edge: top and left in Light, bottom and right in Dark.
    void Bevel(int X1, int Y1, int X2, int Y2, QRgb Light, QRgb Dark)
    {
        Fill(X1, Y1, X2, Y1, Light);
        Fill(X1, Y1, X1, Y2, Light);
        Fill(X1, Y2, X2, Y2, Dark);
        Fill(X2, Y1, X2, Y2, Dark);
    }
    // Every pixel inside the ellipse with centre (Cx, Cy) and radii Rx, Ry,
    // clipped to the rows MinY..MaxY.
    void Ellipse(double Cx, double Cy, double Rx, double Ry, QRgb C, int MinY = -1000, int MaxY = 1000)
    {
        for (int y = int(Cy - Ry) - 1; y <= int(Cy + Ry) + 1; ++y) {
            if (y < MinY || y > MaxY)
                continue;
            for (int x = int(Cx - Rx) - 1; x <= int(Cx + Rx) + 1; ++x) {
                const double dx = (x - Cx) / Rx, dy = (y - Cy) / Ry;
                if (dx * dx + dy * dy <= 1.0)
                    Set(x, y, C);
            }
        }
    }
    QImage Image() const { return FImage; }

private:
    QImage FImage;
};

// The tray's drawer face and the part of the tray in front of the slot. Out
// is how far the drawer face stands below the slot, in pixels.
void DrawTray(TPixels& P, int Out)
{
    const int faceTop = 7 + Out;
    if (Out > 0) {
        // The tray's upper surface between the slot and the drawer face, with
        // the disc lying in it as far as it shows.
        P.Fill(67, 12, 201, faceTop - 1, TrayTop);
        P.Ellipse(134, 12 + Out * 0.55, 36, Out * 0.45 + 1, Silver, 12, faceTop - 1);
        P.Ellipse(134, 12 + Out * 0.55, 5, 1.5, TrayTop, 12, faceTop - 1);
        P.Fill(66, 12, 66, faceTop - 1, DarkGray);
        P.Fill(202, 12, 202, faceTop - 1, DarkGray);
    }
    P.Fill(66, faceTop, 202, faceTop + 5, Drawer);
    P.Bevel(66, faceTop, 202, faceTop + 5, White, DarkGray);
    // The eject key on the drawer face.
    P.Fill(186, faceTop + 2, 197, faceTop + 3, Gray);
}

} // namespace

QImage DoorPicture(TDoorPage Page)
{
    TPixels p(209, 37, Silver);
    p.Bevel(0, 0, 208, 36, White, Gray);
    p.Bevel(1, 1, 207, 35, 0xFFE0E0E0, 0xFFA0A0A0);

    // The disc logo: a small disc and two lines of lettering.
    p.Ellipse(12, 10, 5, 5, Black);
    p.Ellipse(12, 10, 4, 4, 0xFFE0E0E0);
    p.Ellipse(12, 10, 1, 1, Black);
    p.Fill(20, 6, 48, 8, Black);
    p.Fill(20, 11, 40, 13, Black);
    p.Fill(42, 11, 48, 13, Black);

    // The headphone socket.
    p.Ellipse(10, 27, 4, 4, Gray);
    p.Ellipse(10, 27, 3, 3, Black);
    p.Ellipse(10, 27, 1, 1, DarkGray);

    // The volume slider: groove and knob.
    p.Fill(19, 27, 50, 28, DarkGray);
    p.Fill(19, 26, 50, 26, Gray);
    p.Fill(30, 23, 34, 31, Silver);
    p.Bevel(30, 23, 34, 31, White, Black);
    p.Fill(32, 25, 32, 29, Gray);

    // The busy lamp.
    p.Box(53, 26, 60, 30, Black);
    p.Fill(54, 27, 59, 29, Page == dpInUse ? LampLit : LampDark);

    // The tray slot and the tray.
    p.Fill(64, 5, 204, 12, Slot);
    p.Box(64, 5, 204, 12, Black);
    static const int out[] = {19, 12, 5, 0, 0};
    DrawTray(p, out[Page >= dpOpen && Page <= dpInUse ? Page : dpClosed]);
    return p.Image();
}

QImage DriveFramePicture()
{
    TPixels p(216, 48, 0xFF909090);
    p.Box(0, 0, 215, 47, Black);
    p.Bevel(1, 1, 214, 46, White, DarkGray);
    p.Bevel(2, 2, 213, 45, 0xFFD0D0D0, Gray);
    // The opening the drive front sits in (209 x 37 at 3, 8).
    p.Box(2, 7, 212, 45, Black);
    // The bay's two screws.
    for (int x : {8, 206}) {
        p.Ellipse(x, 4, 1.6, 1.6, DarkGray);
        p.Set(x, 4, Silver);
    }
    return p.Image();
}

QImage DiscPicture(int Size)
{
    TPixels p(Size, Size, Clear);
    const double c = (Size - 1) / 2.0;
    const double r = Size / 2.0 - 0.5;
    p.Ellipse(c, c, r, r, Black);
    p.Ellipse(c, c, r - 1, r - 1, Silver);
    // The sheen of the data side, in the colours of a 16-colour picture.
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const double dx = x - c, dy = y - c;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > r - 1.5 || d < Size * 0.2)
                continue;
            const double a = std::atan2(dy, dx);
            if (a > 0.3 && a < 1.0)
                p.Set(x, y, White);
            else if (a > -2.8 && a < -2.2)
                p.Set(x, y, Aqua);
            else if (a > -2.2 && a < -1.9)
                p.Set(x, y, Teal);
            else if (a > 2.0 && a < 2.3)
                p.Set(x, y, Purple);
        }
    const double hub = Size * 0.2;
    p.Ellipse(c, c, hub, hub, Gray);
    p.Ellipse(c, c, Size * 0.09, Size * 0.09, Clear);
    return p.Image();
}

QIcon DiscIcon()
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(DiscPicture(32)));
    icon.addPixmap(QPixmap::fromImage(DiscPicture(24)));
    return icon;
}

namespace {

// A glyph from rows of '#' (black) and anything else (silver).
QImage GlyphFromRows(std::initializer_list<const char*> Rows, int W)
{
    TPixels p(W, int(Rows.size()), Silver);
    int y = 0;
    for (const char* row : Rows) {
        for (int x = 0; row[x] && x < W; ++x)
            if (row[x] == '#')
                p.Set(x, y, Black);
        ++y;
    }
    return p.Image().convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage GlyphTriangleDown()
{
    return GlyphFromRows({"          ", "          ", "          ", " ######## ", "  ######  ", "   ####   ",
                          "    ##    ", "          ", "          ", "          "},
                         10);
}

QImage GlyphTriangleUp()
{
    return GlyphFromRows({"          ", "          ", "          ", "    ##    ", "   ####   ", "  ######  ",
                          " ######## ", "          ", "          ", "          "},
                         10);
}

QImage GlyphUpDown()
{
    return GlyphFromRows({"            ", "     ##     ", "    ####    ", "   ######   ", "  ########  ",
                          "            ", "            ", "            ", "            ", "  ########  ",
                          "   ######   ", "    ####    ", "     ##     ", "            "},
                         12);
}

QImage GlyphCross()
{
    return GlyphFromRows({"          ", " ##    ## ", "  ##  ##  ", "   ####   ", "    ##    ", "   ####   ",
                          "  ##  ##  ", " ##    ## ", "          ", "          "},
                         10);
}

namespace {

// The hand's area: the index finger raised with its tip at (10, 0), three
// bent fingers, the thumb on the left, the palm and the cuff.
bool InHand(int X, int Y)
{
    if (X >= 8 && X <= 12 && Y >= 0 && Y <= 16)
        return !(Y == 0 && (X == 8 || X == 12));
    if (X >= 12 && X <= 16 && Y >= 7 && Y <= 16)
        return !(Y == 7 && X == 16);
    if (X >= 16 && X <= 20 && Y >= 9 && Y <= 16)
        return !(Y == 9 && X == 20);
    if (X >= 20 && X <= 23 && Y >= 11 && Y <= 17)
        return !(Y == 11 && X == 23);
    if (X >= 3 && X <= 8 && Y >= 15 && Y <= 21)
        return !(Y == 15 && X == 3);
    if (X >= 6 && X <= 23 && Y >= 16 && Y <= 26)
        return !(Y == 26 && X == 6);
    if (X >= 8 && X <= 22 && Y >= 26 && Y <= 31)
        return true;
    return false;
}

} // namespace

QImage HandUpPicture()
{
    TPixels p(32, 32, Clear);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            if (!InHand(x, y))
                continue;
            const bool edge = !InHand(x - 1, y) || !InHand(x + 1, y) || !InHand(x, y - 1) || !InHand(x, y + 1);
            p.Set(x, y, edge ? Black : White);
        }
    // The lines between the fingers, the thumb's edge and the cuff.
    p.Fill(12, 7, 12, 14, Black);
    p.Fill(16, 9, 16, 14, Black);
    p.Fill(20, 11, 20, 15, Black);
    p.Fill(8, 17, 8, 20, Black);
    p.Fill(8, 26, 22, 26, Black);
    return p.Image();
}

QImage HandDownPicture()
{
    // The same hand turned half a turn, so the fingertip lands at (21, 31).
    return HandUpPicture().mirrored(true, true);
}

QCursor HandUpCursor()
{
    return QCursor(QPixmap::fromImage(HandUpPicture()), 10, 0);
}

QCursor HandDownCursor()
{
    return QCursor(QPixmap::fromImage(HandDownPicture()), 21, 31);
}
