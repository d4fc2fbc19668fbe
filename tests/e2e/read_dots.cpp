// Reads the text of rows of dot-matrix characters back from a screenshot.
//   read_dots IMAGE COUNT X,Y [X,Y ...]
//     for each row, whose first character's top-left corner is at X,Y in
//     IMAGE, prints the COUNT characters of the row on a line of its own.
// The characters are those of the panel's text fields: the 8 x 5 font, dots
// of 2 pixels 1 pixel apart, 2 pixels between characters, a lit dot a lime
// square, an unlit one a green diagonal on black. Each cell is matched dot by
// dot against the program's own glyph table; a printable ASCII glyph is
// preferred where others look the same (a blank prints as a space). A code
// outside ASCII prints as <XX>, a cell that is no glyph of the font (or not
// drawn as one) as '?'.
// Exit 0 when every cell is a glyph, 1 when one is not, 2 on bad input.
#include <QColor>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/chars.h"

namespace {

constexpr int Columns = 5, Rows = 8, DotSize = 2, SpaceSize = 1, CharSpace = 2;
constexpr int Pitch = DotSize + SpaceSize;
constexpr int CellPitch = Pitch * Columns - SpaceSize + CharSpace;
const QRgb Lit = qRgb(0, 255, 0), Shade = qRgb(0, 128, 0), Ground = qRgb(0, 0, 0);

QRgb At(const QImage& Image, int X, int Y)
{
    if (X < 0 || Y < 0 || X >= Image.width() || Y >= Image.height())
        return qRgba(1, 2, 3, 0); // off the picture: no colour of a cell
    return Image.pixel(X, Y) | 0xFF000000u;
}

// The dots of the cell at X,Y, one byte each as the glyph table holds them;
// false when a dot is neither a lit square nor an unlit diagonal.
bool ReadCell(const QImage& Image, int X, int Y, std::vector<uint8_t>& Dots)
{
    Dots.assign(size_t(Columns * Rows), 0);
    for (int Row = 0; Row < Rows; ++Row)
        for (int Column = 0; Column < Columns; ++Column) {
            const int X0 = X + Column * Pitch, Y0 = Y + Row * Pitch;
            bool AllLit = true, Unlit = true;
            for (int a = 0; a < DotSize; ++a)
                for (int b = 0; b < DotSize; ++b) {
                    const QRgb Colour = At(Image, X0 + a, Y0 + b);
                    AllLit = AllLit && Colour == Lit;
                    Unlit = Unlit && Colour == (a == b ? Shade : Ground);
                }
            if (!AllLit && !Unlit)
                return false;
            Dots[size_t(Row * Columns + Column)] = AllLit ? 1 : 0;
        }
    return true;
}

std::string Name(int Code)
{
    if (Code == 0 || Code == 0xFF || (Code >= 0x20 && Code < 0x7F))
        return std::string(1, Code >= 0x20 && Code < 0x7F ? char(Code) : ' ');
    char Text[16];
    std::snprintf(Text, sizeof Text, "<%02X>", Code);
    return Text;
}

// The code whose glyph is Dots: printable ASCII first, then the rest.
int Match(const std::vector<uint8_t>& Dots)
{
    std::vector<int> Codes;
    for (int Code = 0x20; Code < 0x7F; ++Code)
        Codes.push_back(Code);
    for (int Code = 0; Code < 256; ++Code)
        if (Code < 0x20 || Code >= 0x7F)
            Codes.push_back(Code);
    const size_t Size = size_t(Columns * Rows);
    for (const int Code : Codes)
        if (std::equal(Dots.begin(), Dots.end(), Font8x5Table.begin() + long(size_t(Code) * Size)))
            return Code;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: read_dots IMAGE COUNT X,Y [X,Y ...]\n");
        return 2;
    }
    QImage Image;
    if (!Image.load(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "read_dots: cannot read %s\n", argv[1]);
        return 2;
    }
    Image = Image.convertToFormat(QImage::Format_RGB32);
    const int Count = std::atoi(argv[2]);
    if (Count <= 0) {
        std::fprintf(stderr, "read_dots: bad count %s\n", argv[2]);
        return 2;
    }
    bool AllGlyphs = true;
    for (int i = 3; i < argc; ++i) {
        int X = 0, Y = 0;
        if (std::sscanf(argv[i], "%d,%d", &X, &Y) != 2) {
            std::fprintf(stderr, "read_dots: bad place %s\n", argv[i]);
            return 2;
        }
        std::string Line;
        std::vector<uint8_t> Dots;
        for (int Cell = 0; Cell < Count; ++Cell) {
            const int Code = ReadCell(Image, X + Cell * CellPitch, Y, Dots) ? Match(Dots) : -1;
            AllGlyphs = AllGlyphs && Code >= 0;
            Line += Code >= 0 ? Name(Code) : "?";
        }
        std::printf("%s\n", Line.c_str());
    }
    return AllGlyphs ? 0 : 1;
}
