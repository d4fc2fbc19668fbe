// The digit panel: a bevelled panel that drives its child digits and glyphs
// as one display.
#pragma once

#include "platform/vcl/extctrls.h"

#include <cstdint>
#include <string>

class TDigitPanel : public TPanel {
public:
    // Child digits that one dealing of Number reaches; later ones are left alone.
    static constexpr int MaxDigits = 256;

    explicit TDigitPanel(QWidget* AOwner = nullptr);

    // The text dealt out to the child digits, one 8-bit character each. Every
    // write deals the text out, also when it is unchanged; a write that fails
    // half way keeps the previous Number.
    const std::string& Number() const { return FNumber; }
    void SetNumber(const std::string& Value);

    // Passed to every direct child glyph through its own setter.
    uint8_t Variant() const { return FVariant; }
    void SetVariant(uint8_t Value);

    // How Number is placed on the digits. Writing it deals Number out again.
    TAlignment Alignment() const { return FDigitAlignment; }
    void SetAlignment(TAlignment Value);

    // Blank every digit before dealing. Writing it deals Number out again.
    bool FillSpace() const { return FFillSpace; }
    void SetFillSpace(bool Value);

    // Colours for the children that follow the panel (ParentColor true):
    // Color0..Color2 for glyphs, ColorActive, ColorBack, ColorDisabled for
    // digits, all six for nested digit panels. Writing stores the value and
    // passes the colours on; the panel itself does not repaint.
    TColor Color0() const { return FColor0; }
    void SetColor0(TColor Value);
    TColor Color1() const { return FColor1; }
    void SetColor1(TColor Value);
    TColor Color2() const { return FColor2; }
    void SetColor2(TColor Value);
    TColor ColorActive() const { return FColorActive; }
    void SetColorActive(TColor Value);
    TColor ColorBack() const { return FColorBack; }
    void SetColorBack(TColor Value);
    TColor ColorDisabled() const { return FColorDisabled; }
    void SetColorDisabled(TColor Value);

    // Whether the six colours follow an enclosing digit panel; replaces the
    // window layer's parent-colour flag for this class.
    bool ParentColor() const { return FParentColorLink; }
    void SetParentColor(bool Value);

    // Passes the colours on to the children that follow the panel.
    void UpdateChildColors();

    // The enclosing digit panel of a child control, or null.
    static TDigitPanel* PanelOf(const TControl* Child);

protected:
    // The panel never shows a caption.
    void Paint() override;

private:
    uint8_t FVariant = 0;
    TAlignment FDigitAlignment = taLeftJustify;
    bool FFillSpace = false;
    std::string FNumber;
    TColor FColor0 = clBlack;
    TColor FColor1 = clLime;
    TColor FColor2 = clGreen;
    TColor FColorActive = clLime;
    TColor FColorBack = clBlack;
    TColor FColorDisabled = clGreen;
    bool FParentColorLink = false;
};
