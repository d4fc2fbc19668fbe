#include "controls/charpan.h"

#include <algorithm>
#include <vector>

namespace {

// A caption is a short string: at most this many 8-bit characters.
constexpr size_t MaxCaption = 255;
// The number of characters is counted in eight bits.
constexpr int MaxChars = 255;

} // namespace

TCharPanel::TCharPanel(QWidget* AOwner) : TPanel(AOwner)
{
    FDotSize = 2;
    FSpaceSize = 1;
    FDotColor = clLime;
    FShadeColor = clGreen;
    FCaption.clear();
    FCharSpace = 2;
    SetColor(clBlack);
    FYStart = 4;
    FXStart = 4;
    // There are no characters yet: these only fix Columns, Rows, CharWidth
    // and the (empty) caption.
    SetFontType(Font_8x5);
    SetCaption(std::string());
    // The platform panel's own text stays empty, so it draws only its ground
    // and bevels under the characters.
    TPanel::SetCaption(QString());
    Font.Color = clBlack;
}

int TCharPanel::CharacterCount() const
{
    int count = 0;
    for (int i = 0; i < ControlCount(); ++i)
        if (dynamic_cast<TCharacter*>(Controls(i)))
            ++count;
    return count;
}

TCharacter* TCharPanel::Characters(int Index) const
{
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* c = dynamic_cast<TCharacter*>(Controls(i)); c && Index-- == 0)
            return c;
    return nullptr;
}

void TCharPanel::SetColorChild(TColor Value)
{
    FColorChild = Value;
    SetColor(Value);
    for (int i = 0, n = CharacterCount(); i < n; ++i)
        Characters(i)->SetColor(Value);
    Invalidate();
}

void TCharPanel::SetFontType(TFontType Value)
{
    FFontType = Value;
    switch (Value) {
    case Font_8x5:
        FColumns = 5;
        FRows = 8;
        break;
    case Font_8x8:
        FColumns = 8;
        FRows = 8;
        break;
    default:
        break;
    }
    FCharWidth = uint16_t((FDotSize + FSpaceSize) * FColumns - FSpaceSize);
    // Every character re-sizes itself; none is moved until the next placing.
    for (int i = 0, n = CharacterCount(); i < n; ++i)
        Characters(i)->SetFontType(Value);
    Invalidate();
}

void TCharPanel::SetDotSize(uint8_t Value)
{
    FDotSize = Value;
    for (int i = 0, n = CharacterCount(); i < n; ++i)
        Characters(i)->SetDotSize(Value);
}

void TCharPanel::SetDotColor(TColor Value)
{
    FDotColor = Value;
    for (int i = 0, n = CharacterCount(); i < n; ++i)
        Characters(i)->SetDotColor(Value);
}

void TCharPanel::SetShadeColor(TColor Value)
{
    FShadeColor = Value;
    for (int i = 0, n = CharacterCount(); i < n; ++i)
        Characters(i)->SetShadeColor(Value);
}

void TCharPanel::SetSpaceSize(uint8_t Value)
{
    FSpaceSize = Value;
    for (int i = 0, n = CharacterCount(); i < n; ++i)
        Characters(i)->SetSpaceSize(Value);
}

void TCharPanel::SetCaption(const std::string& Value)
{
    FCaption = Value.substr(0, MaxCaption);
    DistributeCaption();
}

void TCharPanel::SetCharSpace(uint8_t Value)
{
    if (FCharSpace == Value)
        return;
    FCharSpace = Value;
    Invalidate();
}

void TCharPanel::SetArrange(bool Value)
{
    if (Value)
        PlaceCharacters();
}

void TCharPanel::SetAlignment(TAlignment Value)
{
    FAlignment = Value;
    DistributeCaption();
}

void TCharPanel::SetAutoSize(bool Value)
{
    if (Value)
        FitSize();
}

void TCharPanel::SetCharCursor(TCursor Value)
{
    FCharCursor = Value;
    for (int i = 0, n = CharacterCount(); i < n; ++i)
        Characters(i)->SetCursor(Value);
}

void TCharPanel::SetCharsPresent(int Value)
{
    const int wanted = std::clamp(Value, 0, MaxChars);
    const int present = CharacterCount();
    if (wanted > present && present == 0) {
        // New characters keep their own defaults: the panel's font, dot and
        // colour settings reach them only when those are written again.
        for (int i = 0; i < wanted; ++i) {
            auto* c = new TCharacter(this);
            c->SetParent(this);
        }
        PlaceCharacters();
        FCharsPresent = wanted;
        DistributeCaption();
    } else if (wanted < present) {
        // Remove from the end of the row; the others keep their places.
        std::vector<TCharacter*> doomed;
        for (int i = ControlCount() - 1; i >= 0 && int(doomed.size()) < present - wanted; --i)
            if (auto* c = dynamic_cast<TCharacter*>(Controls(i)))
                doomed.push_back(c);
        for (TCharacter* c : doomed) {
            c->SetParent(nullptr);
            delete c;
        }
        DistributeCaption();
        FCharsPresent = wanted;
    }
    // A populated panel does not grow, and an unchanged count does nothing.
}

void TCharPanel::DistributeCaption()
{
    const size_t n = size_t(CharacterCount());
    std::string s = FCaption;
    switch (FAlignment) {
    case taRightJustify:
        if (s.size() > n)
            s.erase(0, s.size() - n);
        s.insert(0, n - s.size(), ' ');
        break;
    case taCenter:
        if (s.size() > n)
            s.resize(n);
        // The odd space, if any, goes behind the text.
        s.insert(0, (n - s.size()) / 2, ' ');
        s.resize(n, ' ');
        break;
    case taLeftJustify:
    default:
        if (s.size() > n)
            s.resize(n);
        s.resize(n, ' ');
        break;
    }
    for (size_t k = 0; k < n; ++k)
        Characters(int(k))->SetCharacter(s[k]);
}

void TCharPanel::PlaceCharacters()
{
    // One row at the pitch of the panel's cell width and gap; the characters'
    // own widths are not consulted.
    int x = FXStart;
    for (int i = 0, n = CharacterCount(); i < n; ++i) {
        TCharacter* c = Characters(i);
        if (i > 0)
            x += FCharWidth + FCharSpace;
        c->SetBounds(x, FYStart, c->Width(), c->Height());
    }
}

void TCharPanel::FitSize()
{
    const int n = CharacterCount();
    if (n == 0)
        return;
    const TCharacter* first = Characters(0);
    int right = 0;
    int bottom = 0;
    for (int i = 0; i < n; ++i) {
        const TCharacter* c = Characters(i);
        right = std::max(right, c->Left() + c->Width());
        bottom = std::max(bottom, c->Top() + c->Height());
    }
    // Right and bottom margins equal to the first character's offsets.
    SetBounds(Left(), Top(), right + first->Left(), bottom + first->Top());
}

void ApplyDescription(TCharPanel& Target, const TCharPanelDescription& D)
{
    if (D.Alignment)
        Target.SetAlignment(*D.Alignment);
    if (D.Caption)
        Target.SetCaption(*D.Caption);
    if (D.Color)
        Target.SetColor(*D.Color);
    if (D.ColorChild)
        Target.SetColorChild(*D.ColorChild);
    if (D.FontType)
        Target.SetFontType(*D.FontType);
    if (D.DotSize)
        Target.SetDotSize(*D.DotSize);
    if (D.DotColor)
        Target.SetDotColor(*D.DotColor);
    if (D.ShadeColor)
        Target.SetShadeColor(*D.ShadeColor);
    if (D.SpaceSize)
        Target.SetSpaceSize(*D.SpaceSize);
    if (D.CharSpace)
        Target.SetCharSpace(*D.CharSpace);
    if (D.Arrange)
        Target.SetArrange(*D.Arrange);
    if (D.AutoSize)
        Target.SetAutoSize(*D.AutoSize);
    if (D.CharsPresent)
        Target.SetCharsPresent(*D.CharsPresent);
    if (D.XStart)
        Target.SetXStart(*D.XStart);
    if (D.YStart)
        Target.SetYStart(*D.YStart);
    if (D.CharCursor)
        Target.SetCharCursor(*D.CharCursor);
}
