#include "controls/Digit.h"

#include "controls/Digpanel.h"

namespace {

// The lit flags of segments 1 to 7 for each character the digit knows; every
// other character shows all segments unlit.
struct TCharSegments {
    char Character;
    bool Lit[7];
};

constexpr TCharSegments CharacterTable[] = {
    {'0', {1, 1, 1, 1, 1, 1, 0}}, {'1', {1, 1, 0, 0, 0, 0, 0}}, {'2', {1, 0, 1, 1, 0, 1, 1}},
    {'3', {1, 1, 1, 0, 0, 1, 1}}, {'4', {1, 1, 0, 0, 1, 0, 1}}, {'5', {0, 1, 1, 0, 1, 1, 1}},
    {'6', {0, 1, 1, 1, 1, 1, 1}}, {'7', {1, 1, 0, 0, 0, 1, 0}}, {'8', {1, 1, 1, 1, 1, 1, 1}},
    {'9', {1, 1, 1, 0, 1, 1, 1}}, {'-', {0, 0, 0, 0, 0, 0, 1}},
};

constexpr bool Even(int32_t Value) { return Value % 2 == 0; }

} // namespace

TDigit::TDigit(QWidget* AOwner) : TPaintBox(AOwner)
{
    // The window layer's own parent-colour flag would let the panel's ground
    // colour trigger repaints of the digit; the digit follows the panel only
    // through its own link below.
    TControl::SetParentColor(false);
    FDigit = '9';
    SetBounds(Left(), Top(), 13, 24);
    DigitToSegments();
    CalcSegments();
    FParentColorLink = false;
    FColorActive = clLime;
    FColorDisabled = clGreen;
    FColorBack = clBlack;
}

TDigitPanel* TDigit::PanelParent() const
{
    return TDigitPanel::PanelOf(this);
}

void TDigit::SetDigit(char Value)
{
    if (Value == FDigit)
        return;
    FDigit = Value;
    DigitToSegments();
    // The display changes at once and only where the segments are: the ground
    // is left as the last paint drew it. Without a surface yet nothing is
    // drawn here; the first paint draws the same picture.
    DrawSegments();
    QWidget::update();
}

void TDigit::SetColorActive(TColor Value)
{
    if (Value == FColorActive)
        return;
    FColorActive = Value;
    if (TDigitPanel* panel = PanelParent(); panel && Value != panel->ColorActive())
        SetParentColor(false);
    Invalidate();
}

void TDigit::SetColorDisabled(TColor Value)
{
    if (Value == FColorDisabled)
        return;
    FColorDisabled = Value;
    if (TDigitPanel* panel = PanelParent(); panel && Value != panel->ColorDisabled())
        SetParentColor(false);
    Invalidate();
}

void TDigit::SetColorBack(TColor Value)
{
    if (Value == FColorBack)
        return;
    FColorBack = Value;
    if (TDigitPanel* panel = PanelParent(); panel && Value != panel->ColorBack())
        SetParentColor(false);
    Invalidate();
}

bool TDigit::Segment(int Index) const
{
    return Index >= 1 && Index <= 7 && FSegments[size_t(Index)].Lit;
}

void TDigit::SetSegment(int Index, bool Value)
{
    if (Index < 1 || Index > 7 || FSegments[size_t(Index)].Lit == Value)
        return;
    FSegments[size_t(Index)].Lit = Value;
    Invalidate();
}

void TDigit::SetParentColor(bool Value)
{
    FParentColorLink = Value;
    if (Value) {
        if (TDigitPanel* panel = PanelParent()) {
            SetColorActive(panel->ColorActive());
            SetColorBack(panel->ColorBack());
            SetColorDisabled(panel->ColorDisabled());
        }
    }
    Invalidate();
}

void TDigit::CalcSegments()
{
    FWEff = Even(Width()) ? Width() - 1 : Width();
    const int32_t t = (Height() - 6) / 2;
    FHEff = Even(t) ? Height() - 2 : Height();
    FSegLen = (FHEff - 6) / 2;
    const int32_t w = FWEff, s = FSegLen;
    const auto place = [&](int Index, int32_t X, int32_t Y, int32_t W, int32_t H) {
        TSegment& seg = FSegments[size_t(Index)];
        seg.X = X;
        seg.Y = Y;
        seg.W = W;
        seg.H = H;
    };
    place(1, w - 2, 2, 2, s);
    place(2, w - 2, s + 4, 2, s);
    place(3, 1, 2 * s + 4, w - 2, 2);
    place(4, 0, s + 4, 2, s);
    place(5, 0, 2, 2, s);
    place(6, 1, 0, w - 2, 2);
    place(7, 2, s + 2, w - 4, 2);
}

void TDigit::DigitToSegments()
{
    for (int n = 1; n <= 7; ++n)
        FSegments[size_t(n)].Lit = false;
    for (const TCharSegments& row : CharacterTable)
        if (row.Character == FDigit)
            for (int n = 1; n <= 7; ++n)
                FSegments[size_t(n)].Lit = row.Lit[n - 1];
}

void TDigit::Paint()
{
    CalcSegments();
    TCanvas* canvas = Canvas();
    canvas->Pen.Color = FColorBack;
    canvas->Brush.Color = FColorBack;
    canvas->Brush.Style = bsSolid;
    canvas->Rectangle(0, 0, Width(), Height());
    DrawSegments();
}

void TDigit::DrawSegments()
{
    for (int n = 1; n <= 7; ++n)
        DrawSegment(n);
}

TColor TDigit::SegmentPixel(bool Lit, int I) const
{
    if (Lit)
        return FColorActive;
    return I % 2 == 0 ? FColorDisabled : FColorBack;
}

void TDigit::DrawSegment(int Index)
{
    const TSegment& seg = FSegments[size_t(Index)];
    TCanvas* canvas = Canvas();
    // Each segment is two lines side by side: line A of full length on the
    // outer edge, line B two pixels shorter and one pixel further along, so
    // the ends are bevelled and an unlit segment forms a checkerboard.
    const auto column = [&](int32_t X, int32_t Y, int32_t Length) {
        for (int32_t i = 0; i < Length; ++i)
            canvas->SetPixel(X, Y + i, SegmentPixel(seg.Lit, i));
    };
    const auto row = [&](int32_t X, int32_t Y, int32_t Length) {
        for (int32_t i = 0; i < Length; ++i)
            canvas->SetPixel(X + i, Y, SegmentPixel(seg.Lit, i));
    };
    switch (Index) {
    case 1:
    case 2:
        column(seg.X + 1, seg.Y, seg.H);
        column(seg.X, seg.Y + 1, seg.H - 2);
        break;
    case 4:
    case 5:
        column(seg.X, seg.Y, seg.H);
        column(seg.X + 1, seg.Y + 1, seg.H - 2);
        break;
    case 6:
        row(seg.X, seg.Y, seg.W);
        row(seg.X + 1, seg.Y + 1, seg.W - 2);
        break;
    case 3:
    case 7:
        row(seg.X, seg.Y + 1, seg.W);
        row(seg.X + 1, seg.Y, seg.W - 2);
        break;
    default:
        break;
    }
}

TControl* TDigit::EventFallback() const
{
    return PanelParent();
}
