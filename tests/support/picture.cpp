/*
 * Turns pixels into letters through a palette, so that tests can state an image as rows of text.
 * Dumping a whole image and comparing a region both go through LetterOf, so they read a pixel the
 * same way.
 */
#include "tests/support/picture.h"

#include <sstream>

const TPalette& DefaultPalette()
{
    static const TPalette palette{{'k', clBlack}, {'w', clWhite}, {'s', clSilver}, {'g', clGray},
                                  {'L', clLime},  {'G', clGreen}, {'r', clRed},    {'n', clNavy}};
    return palette;
}

namespace {

char LetterOf(QRgb Pixel, const TPalette& Palette)
{
    // Tested before the colours, since a fully transparent pixel still carries RGB values and
    // could pass for black.
    if (qAlpha(Pixel) == 0)
        return ' ';
    const TColor c = QRgbToColor(Pixel);
    // The first entry with the colour wins if two share it.
    for (const auto& [letter, colour] : Palette)
        if (ColorToRGB(colour) == c)
            return letter;
    return '?';
}

} // namespace

TPicture PictureOf(const QImage& Image, const TPalette& Palette)
{
    TPicture rows;
    for (int y = 0; y < Image.height(); ++y) {
        std::string row;
        for (int x = 0; x < Image.width(); ++x)
            row += LetterOf(Image.pixel(x, y), Palette);
        rows.push_back(row);
    }
    return rows;
}

::testing::AssertionResult PictureMatches(const QImage& Image, int Left, int Top, const TPicture& Expected,
                                          const TPalette& Palette)
{
    bool same = true;
    std::ostringstream actual, marks;
    // Only the cells of Expected are compared: rows may differ in length, and an empty Expected
    // matches.
    for (size_t r = 0; r < Expected.size(); ++r) {
        const int y = Top + int(r);
        std::string got, diff;
        for (size_t c = 0; c < Expected[r].size(); ++c) {
            const int x = Left + int(c);
            const char want = Expected[r][c];
            const bool inside = x >= 0 && y >= 0 && x < Image.width() && y < Image.height();
            // Cells off the image read '#', so Left = -1 fails in column 0 unless '.' or '#' is
            // expected there.
            const char have = inside ? LetterOf(Image.pixel(x, y), Palette) : '#';
            got += have;
            const bool ok = want == '.' || want == have;
            diff += ok ? ' ' : '^';
            same = same && ok;
        }
        actual << "  " << got << "    " << Expected[r] << "\n  " << diff << "\n";
    }
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "picture differs at (" << Left << ", " << Top
                                         << "); actual on the left, expected on the right, ^ marks a difference:\n"
                                         << actual.str();
}
