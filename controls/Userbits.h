// The bit-pattern glyph: a small picture given as text, one character per
// pixel, with several pictures of the same size side by side (variants).
#pragma once

#include "platform/vcl/controls.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TDigitPanel;

// The pattern lines, top row first.
using TPatternLines = std::vector<std::string>;

class TUserBits : public TPaintBox {
public:
    explicit TUserBits(QWidget* AOwner = nullptr);
    ~TUserBits() override;

    // Picture width (characters per field), height (lines used) and the
    // number of pictures per line. Writing a different value requests a
    // repaint; the control's size stays as it is, even with AutoSize.
    // DVariants above 100 (the size of the variant table) is refused.
    uint8_t DXSize() const { return FDXSize; }
    void SetDXSize(uint8_t Value);
    uint8_t DYSize() const { return FDYSize; }
    void SetDYSize(uint8_t Value);
    uint8_t DVariants() const { return FDVariants; }
    void SetDVariants(uint8_t Value);

    // Writing a different value stores it, sizes the control to
    // DXSize x DYSize (whichever the new value) and requests a repaint.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);

    // The pattern lines. Writing copies them (and sizes the control when
    // AutoSize is true) but requests no repaint; neither do changes made in
    // place through Lines(). Every paint parses the lines again.
    const TPatternLines& UserBits() const { return FStrings; }
    void SetUserBits(const TPatternLines& Value);
    TPatternLines& Lines() { return FStrings; }

    // "1" draws in Color1, "2" in Color2, any other character in Color0,
    // which is also the ground of the empty look. Writing a different value
    // requests a repaint and never breaks the ParentColor link.
    TColor Color0() const { return FColor0; }
    void SetColor0(TColor Value);
    TColor Color1() const { return FColor1; }
    void SetColor1(TColor Value);
    TColor Color2() const { return FColor2; }
    void SetColor2(TColor Value);

    // The picture shown, 1 to DVariants; 0 shows the empty look (a silver
    // cross on Color0). Values above DVariants are ignored.
    uint8_t Variant() const { return FVariant; }
    void SetVariant(uint8_t Value);

    // Whether the three colours follow the enclosing digit panel; replaces
    // the window layer's parent-colour flag for the glyph.
    bool ParentColor() const { return FParentColorLink; }
    void SetParentColor(bool Value);

    // Shows the message of a failed pattern rebuild as a modal error box.
    // The main window may replace it; tests replace it so that no modal box
    // ever opens. The default shows a Qt message box without owner.
    using TErrorBox = void (*)(const QString& Text);
    static TErrorBox ErrorBox;

    // The variant string V (1 to 100) as the last rebuild left it: the rows
    // of picture V one after the other. For tests and diagnostics.
    const std::string& VariantString(int V) const;

protected:
    void Paint() override;
    // Events without a handler of the glyph's own go to the enclosing digit
    // panel's handler, with the glyph as Sender.
    TControl* EventFallback() const override;

    // Reads pattern line Index (from 0). A read that throws
    // std::out_of_range counts as a failed read and gives a blank line; any
    // other exception aborts the rebuild with the error box.
    virtual std::string ReadLine(int Index) const;

private:
    void ResetBits();
    void DrawBits();
    void SizeToPattern();
    TDigitPanel* PanelParent() const;

    uint8_t FDXSize = 10;
    uint8_t FDYSize = 10;
    uint8_t FDVariants = 1;
    bool FAutoSize = false;
    TPatternLines FStrings;
    TColor FColor0 = clBlack;
    TColor FColor1 = clLime;
    TColor FColor2 = clGreen;
    uint8_t FVariant = 0;
    bool FParentColorLink = false;
    std::array<std::string, 101> FBits; // 1 to 100 are used
    bool FShowingError = false;
};
