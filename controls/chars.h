// The dot-matrix character: one 8-bit code drawn as a matrix of square dots,
// like one cell of an LED dot-matrix display.
#pragma once

#include "platform/vcl/controls.h"

#include <array>
#include <cstdint>
#include <optional>

// The built-in fonts; the name gives rows x columns.
enum TFontType : uint8_t { Font_8x5 = 0, Font_8x8 = 1 };

// The two glyph tables: 256 glyphs each, one byte per dot (1 lit, 0 unlit),
// a glyph row by row from the top and each row from left to right. Both hold
// their glyphs in the order of the DOS Cyrillic code page 866.
extern const std::array<uint8_t, 256 * 8 * 5> Font8x5Table;
extern const std::array<uint8_t, 256 * 8 * 8> Font8x8Table;

// Shows Character in the current font. Lit dots are solid squares of
// DotSize in DotColor; an unlit dot is only the descending diagonal of its
// square in ShadeColor; everything else is Color. The control sizes itself
// from the font and the dot geometry whenever FontType is written or DotSize
// or SpaceSize change.
//
// Clicks and mouse events go to the character's own handlers; when it has
// none and its parent is a TCharPanel, the panel's handler is called with
// the character as Sender, so one handler serves a whole row.
class TCharacter : public TCustomControl {
public:
    explicit TCharacter(QWidget* AOwner = nullptr);

    // Color (inherited) is clBlack at creation; the stored default of a form
    // description is clWindow, see ColorStored().

    TFontType FontType() const { return FFontType; }
    // Always re-sizes and repaints, also when the value is unchanged, so it
    // undoes a size set by hand. An unknown value keeps the previous matrix.
    void SetFontType(TFontType Value);

    uint8_t DotSize() const { return FDotSize; }
    void SetDotSize(uint8_t Value);
    TColor DotColor() const { return FDotColor; }
    void SetDotColor(TColor Value);
    TColor ShadeColor() const { return FShadeColor; }
    void SetShadeColor(TColor Value);
    uint8_t SpaceSize() const { return FSpaceSize; }
    void SetSpaceSize(uint8_t Value);

    // The code shown, 0 to 255, looked up as it is.
    char Character() const { return char(FCharacter); }
    void SetCharacter(char Value);

    uint16_t Columns() const { return FColumns; }
    uint16_t Rows() const { return FRows; }

    // Whether a form description written from this character carries its
    // Color: not when it equals the stored default clWindow.
    bool ColorStored() const { return Color() != clWindow; }

protected:
    void Paint() override;
    // Events without a handler of the character's own go to the handler of a
    // parent character panel, with the character as Sender.
    TControl* EventFallback() const override;

private:
    // Width and height from the matrix and the dot pitch.
    void CalcSize();
    void DrawDots();

    TFontType FFontType = Font_8x5;
    uint8_t FDotSize = 2;
    TColor FDotColor = clLime;
    TColor FShadeColor = clGreen;
    uint8_t FSpaceSize = 1;
    uint8_t FCharacter = ' ';
    uint16_t FColumns = 5;
    uint16_t FRows = 8;
    const uint8_t* FTable = nullptr;
};

// A character's properties as a stored form description carries them, in
// the order in which they are applied: the bounds of the platform control
// first, then the published properties in declaration order. Fields left
// empty are not in the description (Color is left out when it was clWindow).
// Note that FontType re-sizes the character after the stored bounds.
struct TCharacterDescription {
    std::optional<int> Left, Top, Width, Height;
    std::optional<TColor> Color;
    std::optional<TFontType> FontType;
    std::optional<uint8_t> DotSize;
    std::optional<TColor> DotColor;
    std::optional<TColor> ShadeColor;
    std::optional<uint8_t> SpaceSize;
    std::optional<char> Character;
};

void ApplyDescription(TCharacter& Target, const TCharacterDescription& Description);
