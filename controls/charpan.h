// The character panel: a bevelled panel that carries a row of dot-matrix
// characters and shows a short text on them, one character per cell.
#pragma once

#include "controls/chars.h"
#include "platform/vcl/extctrls.h"

#include <cstdint>
#include <optional>
#include <string>

// The panel creates and destroys its characters, places them in one row at
// a fixed pitch, hands its font, dot and colour settings on to all of them
// and can fit its own size around them. The characters are the TCharacter
// children in the order of the child list; other children are skipped.
//
// Caption and Alignment replace the platform panel's text and its alignment
// (the platform panel's own text stays empty, so it draws only its ground
// and bevels). Color is the platform's; it is clBlack at creation and has the
// stored default clBtnFace.
class TCharPanel : public TPanel {
public:
    explicit TCharPanel(QWidget* AOwner = nullptr);

    // Ground colour of the panel and of every character.
    TColor ColorChild() const { return FColorChild; }
    void SetColorChild(TColor Value);

    // Writing the font re-sizes every character but moves none; it also fixes
    // CharWidth, the cell width that placing uses.
    TFontType FontType() const { return FFontType; }
    void SetFontType(TFontType Value);

    // Stored in the panel and written to every character; CharWidth is not
    // recomputed and nothing moves.
    uint8_t DotSize() const { return FDotSize; }
    void SetDotSize(uint8_t Value);
    TColor DotColor() const { return FDotColor; }
    void SetDotColor(TColor Value);
    TColor ShadeColor() const { return FShadeColor; }
    void SetShadeColor(TColor Value);
    uint8_t SpaceSize() const { return FSpaceSize; }
    void SetSpaceSize(uint8_t Value);

    // The text shown, 0 to 255 8-bit characters (longer texts are cut).
    // Writing it deals the text out again, also when it is unchanged.
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);

    // Gap in pixels between neighbouring characters; used at the next placing.
    uint8_t CharSpace() const { return FCharSpace; }
    void SetCharSpace(uint8_t Value);

    // An action, not a state: writing true places the characters once.
    bool Arrange() const { return false; }
    void SetArrange(bool Value);

    // How the text is fitted to the cells; writing it deals the text again.
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);

    // An action, not a state: writing true fits the panel around its
    // characters once.
    bool AutoSize() const { return false; }
    void SetAutoSize(bool Value);

    // The number of characters. A panel grows only from empty (then the new
    // characters keep their own defaults, are placed and show the caption);
    // a smaller value removes characters from the end of the row. Values are
    // kept within 0 to 255.
    int CharsPresent() const { return FCharsPresent; }
    void SetCharsPresent(int Value);

    // Position of the first character and top of the row, used at placing.
    int XStart() const { return FXStart; }
    void SetXStart(int Value) { FXStart = Value; }
    int YStart() const { return FYStart; }
    void SetYStart(int Value) { FYStart = Value; }

    // Mouse cursor of every character.
    TCursor CharCursor() const { return FCharCursor; }
    void SetCharCursor(TCursor Value);

    // Width of one cell: (DotSize + SpaceSize) x Columns - SpaceSize, taken
    // when FontType is written.
    uint16_t CharWidth() const { return FCharWidth; }
    uint16_t Columns() const { return FColumns; }
    uint16_t Rows() const { return FRows; }

    // The characters in child-list order.
    int CharacterCount() const;
    TCharacter* Characters(int Index) const;

    // Whether a form description written from this panel carries its Color:
    // not when it equals the stored default clBtnFace.
    bool ColorStored() const { return Color() != clBtnFace; }

private:
    // Fits the caption to the cells and gives each character its code.
    void DistributeCaption();
    void PlaceCharacters();
    void FitSize();

    TColor FColorChild = clBlack;
    TFontType FFontType = Font_8x5;
    uint8_t FDotSize = 2;
    TColor FDotColor = clLime;
    TColor FShadeColor = clGreen;
    uint8_t FSpaceSize = 1;
    std::string FCaption;
    uint8_t FCharSpace = 2;
    TAlignment FAlignment = taLeftJustify;
    int FCharsPresent = 0;
    int FXStart = 4;
    int FYStart = 4;
    TCursor FCharCursor = crDefault;
    uint16_t FColumns = 5;
    uint16_t FRows = 8;
    uint16_t FCharWidth = 14;
};

// A panel's properties as a stored form description carries them, in the
// order in which they are applied. The platform panel's own properties
// (bounds, bevels, hint ...) come first and are the caller's; among them
// stand Alignment, Caption and Color, which this panel replaces, so they lead
// here. Then the panel's own properties follow in declaration order. Fields
// left empty are not in the description (Color is left out when it was
// clBtnFace). Everything before CharsPresent reaches a panel without
// characters and only sets the panel's values.
struct TCharPanelDescription {
    std::optional<TAlignment> Alignment;
    std::optional<std::string> Caption;
    std::optional<TColor> Color;
    std::optional<TColor> ColorChild;
    std::optional<TFontType> FontType;
    std::optional<uint8_t> DotSize;
    std::optional<TColor> DotColor;
    std::optional<TColor> ShadeColor;
    std::optional<uint8_t> SpaceSize;
    std::optional<uint8_t> CharSpace;
    std::optional<bool> Arrange;
    std::optional<bool> AutoSize;
    std::optional<int> CharsPresent;
    std::optional<int> XStart;
    std::optional<int> YStart;
    std::optional<TCursor> CharCursor;
};

void ApplyDescription(TCharPanel& Target, const TCharPanelDescription& Description);
