/*
 * Deals a text out over the digit controls placed on a panel and hands the panel's colours down to
 * its linked children. SetNumber collects the child digits, places the characters by alignment and
 * remembers the text, which a change of alignment or filling deals out again. Each colour setter
 * stores its value and then runs UpdateChildColors, which passes the whole set to direct children
 * whose link flag is on; a nested digit panel repeats this for its own children.
 */
#include "controls/Digpanel.h"

#include "controls/Digit.h"
#include "controls/Userbits.h"

#include <algorithm>
#include <array>

TDigitPanel::TDigitPanel(QWidget* AOwner) : TPanel(AOwner)
{
    SetColor(clBlack);
    // A panel created by another digit panel starts linked to its colours.
    if (auto* owner = dynamic_cast<TDigitPanel*>(AOwner)) {
        // The colours are copied, not shared: later changes of the owner arrive through its
        // UpdateChildColors, which reaches only panels among its child controls.
        FParentColorLink = true;
        FColor0 = owner->Color0();
        FColor1 = owner->Color1();
        FColor2 = owner->Color2();
        FColorActive = owner->ColorActive();
        FColorBack = owner->ColorBack();
        FColorDisabled = owner->ColorDisabled();
    }
    FVariant = 0;
    FFillSpace = false;
    FNumber.clear();
    SetCaption(QString());
}

// Looks at the immediate parent only; a null child, or a parent that is not a digit panel, gives
// null.
TDigitPanel* TDigitPanel::PanelOf(const TControl* Child)
{
    return Child ? dynamic_cast<TDigitPanel*>(Child->Parent()) : nullptr;
}

void TDigitPanel::Paint()
{
    // Clears a caption set since the last paint, so the base class has no text to draw.
    SetCaption(QString());
    TPanel::Paint();
}

void TDigitPanel::SetNumber(const std::string& Value)
{
    try {
        // The digits in child order; the table holds at most MaxDigits, and
        // digits beyond it are never written.
        std::array<TDigit*, MaxDigits> digits{};
        int count = 0;
        for (int i = 0; i < ControlCount() && count < MaxDigits; ++i)
            if (auto* digit = dynamic_cast<TDigit*>(Controls(i)))
                digits[size_t(count++)] = digit;

        // Blanking comes before dealing, so digits the text does not reach end up unlit. Without
        // it they keep their previous characters: "7" left-aligned over "123" shows "723".
        if (FFillSpace)
            for (int d = 0; d < count; ++d)
                digits[size_t(d)]->SetDigit(' ');

        // The cap keeps the length within int for the index arithmetic below.
        const int length = int(std::min<size_t>(Value.size(), size_t(1) << 30));
        switch (FDigitAlignment) {
        case taLeftJustify:
            for (int i = 0; i < std::min(length, count); ++i)
                digits[size_t(i)]->SetDigit(Value[size_t(i)]);
            break;
        case taRightJustify: {
            // The last character always lands on the last digit.
            const int first = length < count ? count - length : 0;
            // With four digits and "12", first is 2: digits 3 and 2 take '2' and '1'. With three
            // digits and "12345", they show "345".
            for (int d = count - 1, c = length - 1; d >= first; --d, --c)
                digits[size_t(d)]->SetDigit(Value[size_t(c)]);
            break;
        }
        case taCenter: {
            // An odd surplus leaves the extra untouched digit (or the extra
            // dropped character) on the right.
            int d = length <= count ? (count - length) / 2 : 0;
            int c = length <= count ? 0 : (length - count) / 2;
            // Five digits and "12" start at digit 1, leaving 0, 3 and 4 untouched; two digits and
            // "12345" start at character 1 and show "23".
            for (; d < count && c < length; ++d, ++c)
                digits[size_t(d)]->SetDigit(Value[size_t(c)]);
            break;
        }
        }
        FNumber = Value;
    } catch (...) {
        // A digit that fails ends the dealing; what was written stays and
        // Number keeps the last text dealt out in full.
    }
}

void TDigitPanel::SetVariant(uint8_t Value)
{
    // Unlike the colours, the variant goes to these children whatever their link flag says.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* glyph = dynamic_cast<TUserBits*>(Controls(i)))
            glyph->SetVariant(Value);
    FVariant = Value;
    Invalidate();
}

void TDigitPanel::SetAlignment(TAlignment Value)
{
    FDigitAlignment = Value;
    SetNumber(FNumber);
}

void TDigitPanel::SetFillSpace(bool Value)
{
    FFillSpace = Value;
    SetNumber(FNumber);
}

void TDigitPanel::SetColor0(TColor Value)
{
    FColor0 = Value;
    UpdateChildColors();
}

void TDigitPanel::SetColor1(TColor Value)
{
    FColor1 = Value;
    UpdateChildColors();
}

void TDigitPanel::SetColor2(TColor Value)
{
    FColor2 = Value;
    UpdateChildColors();
}

void TDigitPanel::SetColorActive(TColor Value)
{
    // Stored before the children are told: a digit given a colour that differs from its panel's
    // drops its link.
    FColorActive = Value;
    UpdateChildColors();
}

void TDigitPanel::SetColorBack(TColor Value)
{
    FColorBack = Value;
    UpdateChildColors();
}

void TDigitPanel::SetColorDisabled(TColor Value)
{
    FColorDisabled = Value;
    UpdateChildColors();
}

void TDigitPanel::SetParentColor(bool Value)
{
    FParentColorLink = Value;
    if (Value) {
        // Without an enclosing digit panel the link is still set, but the present colours stay.
        if (TDigitPanel* parent = PanelOf(this)) {
            FColor0 = parent->Color0();
            FColor1 = parent->Color1();
            FColor2 = parent->Color2();
            FColorActive = parent->ColorActive();
            FColorBack = parent->ColorBack();
            FColorDisabled = parent->ColorDisabled();
        }
    }
    Invalidate();
}

void TDigitPanel::UpdateChildColors()
{
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* child = Controls(i);
        if (auto* digit = dynamic_cast<TDigit*>(child)) {
            if (digit->ParentColor()) {
                digit->SetColorActive(FColorActive);
                digit->SetColorBack(FColorBack);
                digit->SetColorDisabled(FColorDisabled);
            }
        } else if (auto* glyph = dynamic_cast<TUserBits*>(child)) {
            if (glyph->ParentColor()) {
                glyph->SetColor0(FColor0);
                glyph->SetColor1(FColor1);
                glyph->SetColor2(FColor2);
            }
        } else if (auto* panel = dynamic_cast<TDigitPanel*>(child)) {
            if (panel->ParentColor()) {
                // Each of these setters runs the nested panel's own UpdateChildColors, so a change
                // travels down as far as the links hold.
                panel->SetColor0(FColor0);
                panel->SetColor1(FColor1);
                panel->SetColor2(FColor2);
                panel->SetColorActive(FColorActive);
                panel->SetColorBack(FColorBack);
                panel->SetColorDisabled(FColorDisabled);
            }
        }
    }
}
