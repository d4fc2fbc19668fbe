#include "controls/Userbits.h"

#include "controls/Digpanel.h"

#include <QMessageBox>
#include <algorithm>
#include <stdexcept>

namespace {

// The variant table holds 100 pictures; DVariants and Variant never exceed it.
constexpr int MaxVariants = 100;

void ShowErrorBox(const QString& Text)
{
    QMessageBox::critical(nullptr, QStringLiteral("Error"), Text, QMessageBox::Ok);
}

} // namespace

TUserBits::TErrorBox TUserBits::ErrorBox = ShowErrorBox;

TUserBits::TUserBits(QWidget* AOwner) : TPaintBox(AOwner)
{
    // The glyph follows the panel's colours through its own link only.
    TControl::SetParentColor(false);
    SetBounds(Left(), Top(), 50, 50);
    // The line list is a plain member: creating it empty allocates nothing and
    // cannot fail, so the glyph always has a list to parse.
}

TUserBits::~TUserBits() = default;

TDigitPanel* TUserBits::PanelParent() const
{
    return TDigitPanel::PanelOf(this);
}

const std::string& TUserBits::VariantString(int V) const
{
    static const std::string none;
    return V >= 1 && V <= MaxVariants ? FBits[size_t(V)] : none;
}

void TUserBits::SetDXSize(uint8_t Value)
{
    if (Value == FDXSize)
        return;
    FDXSize = Value;
    Invalidate();
}

void TUserBits::SetDYSize(uint8_t Value)
{
    if (Value == FDYSize)
        return;
    FDYSize = Value;
    Invalidate();
}

void TUserBits::SetDVariants(uint8_t Value)
{
    if (Value == FDVariants || Value > MaxVariants)
        return;
    FDVariants = Value;
    Invalidate();
}

void TUserBits::SetAutoSize(bool Value)
{
    if (Value == FAutoSize)
        return;
    FAutoSize = Value;
    SizeToPattern();
    Invalidate();
}

void TUserBits::SizeToPattern()
{
    SetBounds(Left(), Top(), FDXSize, FDYSize);
}

void TUserBits::SetUserBits(const TPatternLines& Value)
{
    FStrings = Value;
    if (FAutoSize)
        SizeToPattern();
}

void TUserBits::SetColor0(TColor Value)
{
    if (Value == FColor0)
        return;
    FColor0 = Value;
    Invalidate();
}

void TUserBits::SetColor1(TColor Value)
{
    if (Value == FColor1)
        return;
    FColor1 = Value;
    Invalidate();
}

void TUserBits::SetColor2(TColor Value)
{
    if (Value == FColor2)
        return;
    FColor2 = Value;
    Invalidate();
}

void TUserBits::SetVariant(uint8_t Value)
{
    if (Value == FVariant || Value > FDVariants)
        return;
    FVariant = Value;
    Invalidate();
}

void TUserBits::SetParentColor(bool Value)
{
    FParentColorLink = Value;
    if (Value) {
        if (TDigitPanel* panel = PanelParent()) {
            FColor0 = panel->Color0();
            FColor1 = panel->Color1();
            FColor2 = panel->Color2();
        }
    }
    Invalidate();
}

std::string TUserBits::ReadLine(int Index) const
{
    return FStrings.at(size_t(Index));
}

void TUserBits::Paint()
{
    ResetBits();
    DrawBits();
}

void TUserBits::ResetBits()
{
    // The step counter and the loop positions go into the error message, so
    // that a broken pattern can be traced to its line and field.
    int step = 0, rows = 0, variants = 0, line = 0, field = 0;
    try {
        rows = std::min(int(FStrings.size()), int(FDYSize));
        step = 1;
        variants = FDVariants;
        const size_t width = FDXSize;
        step = 2;
        for (int v = 1; v <= variants; ++v)
            FBits[size_t(v)].clear();
        step = 3;
        for (line = 1; line <= rows; ++line) {
            field = 0;
            std::string text;
            step = 4;
            try {
                text = ReadLine(line - 1);
            } catch (const std::out_of_range&) {
                step = 5;
                text.assign(width, ' ');
            }
            for (field = 1; field <= variants; ++field) {
                step = 6;
                // Fields are DXSize characters wide with one separator
                // character between them, which is never shown.
                const size_t start = size_t(field - 1) * (width + 1);
                std::string part = start < text.size() ? text.substr(start, width) : std::string();
                part.resize(width, ' ');
                step = 7;
                FBits[size_t(field)] += part;
            }
        }
    } catch (...) {
        const QString text = QString::fromUtf8("Ошибка в ResetBits. Шаг ") + QString::number(step) +
                             QStringLiteral(".\n\rY=") + QString::number(rows) + QStringLiteral(", V=") +
                             QString::number(variants) + QStringLiteral(", I=") + QString::number(line) +
                             QStringLiteral(", J=") + QString::number(field) + QStringLiteral(".");
        // The box is modal and runs its own event loop, which paints the
        // glyph again; a failure in such a nested paint must not open a
        // second box on top of the first.
        if (ErrorBox && !FShowingError) {
            FShowingError = true;
            ErrorBox(text);
            FShowingError = false;
        }
    }
}

void TUserBits::DrawBits()
{
    TCanvas* canvas = Canvas();
    if (FVariant == 0 || FDVariants == 0) {
        // The empty look: a silver cross on the Color0 ground, drawn with the
        // line primitive that leaves out its end point.
        canvas->Pen.Color = FColor0;
        canvas->Pen.Width = 1;
        canvas->Brush.Color = FColor0;
        canvas->Brush.Style = bsSolid;
        canvas->Rectangle(0, 0, Width(), Height());
        canvas->Pen.Color = clSilver;
        canvas->MoveTo(0, 0);
        canvas->LineTo(Width(), Height());
        canvas->MoveTo(0, Height());
        canvas->LineTo(Width(), 0);
        return;
    }
    try {
        const std::string& bits = FBits[size_t(FVariant)];
        const size_t width = FDXSize;
        for (size_t y = 0; y < FDYSize; ++y)
            for (size_t x = 0; x < width; ++x) {
                // Rows below the last pattern line have no characters; they
                // show Color0, like any character other than "1" and "2".
                const size_t index = y * width + x;
                const char c = index < bits.size() ? bits[index] : '\0';
                canvas->SetPixel(int(x), int(y), c == '1' ? FColor1 : c == '2' ? FColor2 : FColor0);
            }
    } catch (...) {
        // A picture that cannot be drawn is left as far as it got.
    }
}

TControl* TUserBits::EventFallback() const
{
    return PanelParent();
}
