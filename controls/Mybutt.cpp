#include "controls/Mybutt.h"

#include <array>
#include <cstdlib>

namespace {

// Drawing helpers for the keys; every range is inclusive.
void HLine(TCanvas* C, int X1, int X2, int Y, TColor Color)
{
    for (int x = X1; x <= X2; ++x)
        C->SetPixel(x, Y, Color);
}

void VLine(TCanvas* C, int X, int Y1, int Y2, TColor Color)
{
    for (int y = Y1; y <= Y2; ++y)
        C->SetPixel(X, y, Color);
}

// A row that alternates two colours by the parity of x.
void CheckerRow(TCanvas* C, int X1, int X2, int Y, TColor OddX, TColor EvenX)
{
    for (int x = X1; x <= X2; ++x)
        C->SetPixel(x, Y, (x & 1) ? OddX : EvenX);
}

void FrameOutline(TCanvas* C, int X1, int Y1, int X2, int Y2, TColor Color)
{
    HLine(C, X1, X2, Y1, Color);
    HLine(C, X1, X2, Y2, Color);
    VLine(C, X1, Y1, Y2, Color);
    VLine(C, X2, Y1, Y2, Color);
}

// The engraved parts of the transport symbols, 15 rows each: g gray, W
// white, F the fill colour, '-' left alone.
using TSymbolPart = std::array<const char*, 15>;

constexpr TSymbolPart SquarePart{
    "gggggggggggggggg", "gggggggggggggggW", "ggFFFFFFFFFFFFWW", "ggFFFFFFFFFFFFWW", "ggFFFFFFFFFFFFWW",
    "ggFFFFFFFFFFFFWW", "ggFFFFFFFFFFFFWW", "ggFFFFFFFFFFFFWW", "ggFFFFFFFFFFFFWW", "ggFFFFFFFFFFFFWW",
    "ggFFFFFFFFFFFFWW", "ggFFFFFFFFFFFFWW", "ggFFFFFFFFFFFFWW", "ggWWWWWWWWWWWWWW", "gWWWWWWWWWWWWWWW",
};

constexpr TSymbolPart RightTrianglePart{
    "gg--------------", "gFgg------------", "gFFFgg----------", "gFFFFFgg--------", "gFFFFFFFgg------",
    "gFFFFFFFFFgg----", "gFFFFFFFFFFFgg--", "gFFFFFFFFFFFFFgg", "gFFFFFFFFFFFWW--", "gFFFFFFFFFWW----",
    "gFFFFFFFWW------", "gFFFFFWW--------", "gFFFWW----------", "gFWW------------", "gW--------------",
};

constexpr TSymbolPart LeftTrianglePart{
    "--------------gg", "------------ggFg", "----------ggFFFg", "--------ggFFFFFg", "------ggFFFFFFFg",
    "----ggFFFFFFFFFg", "--ggFFFFFFFFFFFg", "ggFFFFFFFFFFFFFg", "--WWFFFFFFFFFFFg", "----WWFFFFFFFFFg",
    "------WWFFFFFFFg", "--------WWFFFFFg", "----------WWFFFg", "------------WWFg", "--------------Wg",
};

constexpr TSymbolPart BarPart{
    "gggg-", "gFFFW", "gFFFW", "gFFFW", "gFFFW", "gFFFW", "gFFFW", "gFFFW",
    "gFFFW", "gFFFW", "gFFFW", "gFFFW", "gFFFW", "gFFFW", "-WWWW",
};

constexpr TSymbolPart MirroredBarPart{
    "-gggg", "WFFFg", "WFFFg", "WFFFg", "WFFFg", "WFFFg", "WFFFg", "WFFFg",
    "WFFFg", "WFFFg", "WFFFg", "WFFFg", "WFFFg", "WFFFg", "WWWW-",
};

constexpr TSymbolPart EjectPart{
    "-------g-------", "------gFW------", "------gFW------", "-----gFFFW-----", "----gFFFFFW----",
    "----gFFFFFW----", "---gFFFFFFFW---", "--gFFFFFFFFFW--", "-gFFFFFFFFFFFW-", "gFFFFFFFFFFFFFW",
    "gWWWWWWWWWWWWWW", "---------------", "gggggggggggggg-", "gFFFFFFFFFFFFFW", "-WWWWWWWWWWWWWW",
};

struct TPlacedPart {
    const TSymbolPart* Part;
    int Offset;
};

struct TSymbolLayout {
    int Width; // the nominal width that centres the symbol
    std::array<TPlacedPart, 3> Parts;
    int PartCount;
};

// Indexed by TMyBtnType.
constexpr std::array<TSymbolLayout, 8> SymbolLayouts{{
    {16, {{{&SquarePart, 0}}}, 1},
    {16, {{{&RightTrianglePart, 0}}}, 1},
    {12, {{{&BarPart, 0}, {&BarPart, 7}}}, 2},
    {40, {{{&MirroredBarPart, 0}, {&LeftTrianglePart, 6}, {&LeftTrianglePart, 24}}}, 3},
    {34, {{{&LeftTrianglePart, 0}, {&LeftTrianglePart, 18}}}, 2},
    {34, {{{&RightTrianglePart, 0}, {&RightTrianglePart, 18}}}, 2},
    {40, {{{&RightTrianglePart, 0}, {&RightTrianglePart, 18}, {&BarPart, 35}}}, 3},
    {15, {{{&EjectPart, 0}}}, 1},
}};

void DrawPart(TCanvas* C, const TSymbolPart& Part, int X0, int Y0, TColor Fill)
{
    for (int row = 0; row < int(Part.size()); ++row)
        for (int col = 0; Part[size_t(row)][col] != '\0'; ++col) {
            TColor color;
            switch (Part[size_t(row)][col]) {
            case 'g': color = clGray; break;
            case 'W': color = clWhite; break;
            case 'F': color = Fill; break;
            default: continue;
            }
            C->SetPixel(X0 + col, Y0 + row, color);
        }
}

} // namespace

// TCustomButton

TCustomButton::TCustomButton(QWidget* AOwner) : TCustomControl(AOwner)
{
    // A button sets no colour of its own: its ground follows the parent.
    SetParentColor(true);
    SetTabStop(true);
    SetBounds(Left(), Top(), 52, 25);
    FTracking = false;
    FBtnStatus = bsNormal;
    FAutoSelect = false;
}

void TCustomButton::SetBtnStatus(TMyBtnStatus Value)
{
    if (FBtnStatus == Value)
        return;
    FBtnStatus = Value;
    Invalidate();
}

void TCustomButton::SetAutoSelect(bool Value)
{
    if (FAutoSelect == Value)
        return;
    FAutoSelect = Value;
    Invalidate();
}

void TCustomButton::SetGroupIndex(int Value)
{
    FGroupIndex = Value;
    const TMyBtnStatus s = FBtnStatus;
    // A selected button that joins a group deselects the transport buttons
    // already selected in it and stays selected itself; this keeps at most
    // one of them lit when a stored layout applies the status first.
    if (s == bsSelected && Value > 0 && Parent()) {
        TWinControl* parent = Parent();
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* b = dynamic_cast<TMyButton*>(parent->Controls(i)); b && b->GroupIndex() == Value)
                b->SetBtnStatus(bsNormal);
    }
    SetBtnStatus(s);
}

void TCustomButton::ClearGroup()
{
    if (FGroupIndex <= 0 || !Parent())
        return;
    // The group lives nowhere but in the parent's child list.
    TWinControl* parent = Parent();
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TCustomButton*>(parent->Controls(i)); b && b->GroupIndex() == FGroupIndex)
            b->SetBtnStatus(bsNormal);
}

void TCustomButton::ReleaseButton()
{
    ClearGroup();
    SetBtnStatus(FAutoSelect ? bsSelected : bsNormal);
    if (OnClick)
        OnClick(this);
}

void TCustomButton::Press()
{
    ReleaseButton();
    ForgetHeldLooks();
}

void TCustomButton::Select()
{
    ClearGroup();
    SetBtnStatus(bsSelected);
    ForgetHeldLooks();
}

void TCustomButton::ForgetHeldLooks()
{
    // Another key of the group may be held down by the mouse or Space right
    // now. Its release gives back the look from before its press, which this
    // button has just turned off; it gives back the normal look instead, so
    // that one key of the group stays lit.
    if (FGroupIndex <= 0 || !Parent())
        return;
    TWinControl* parent = Parent();
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TCustomButton*>(parent->Controls(i));
            b && b != this && b->GroupIndex() == FGroupIndex && b->FTracking)
            b->FSavedStatus = bsNormal;
}

void TCustomButton::WMMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button != mbLeft) {
        TCustomControl::WMMouseDown(Button, Shift, X, Y);
        return;
    }
    SetFocus();
    FTracking = true;
    FSavedStatus = FBtnStatus;
    SetBtnStatus(bsPressed);
    // The mouse stays captured: the desktop sends every move and the release
    // to the widget that took the press while the button is held.
    if (OnMouseDown)
        OnMouseDown(this, mbLeft, 0, X, Y);
}

void TCustomButton::WMMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button != mbLeft) {
        TCustomControl::WMMouseUp(Button, Shift, X, Y);
        return;
    }
    FTracking = false;
    // A release outside (the mouse moved off and the status fell back to
    // selected) gives back the status from before the press, without a
    // click. So does the release after a double click, whose second press
    // is not a press of the button.
    if (FBtnStatus == bsPressed)
        ReleaseButton();
    else
        SetBtnStatus(FSavedStatus);
    if (OnMouseUp)
        OnMouseUp(this, mbLeft, 0, X, Y);
}

void TCustomButton::WMMouseDblClk(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (FDoublePress && Button == mbLeft)
        WMMouseDown(Button, Shift, X, Y);
    else
        TCustomControl::WMMouseDblClk(Button, Shift, X, Y);
}

void TCustomButton::WMMouseMove(TShiftState, int X, int Y)
{
    if (!FTracking)
        return;
    // The last column and row count as outside.
    const bool inside = X >= 0 && X < Width() - 1 && Y >= 0 && Y < Height() - 1;
    SetBtnStatus(inside ? bsPressed : bsSelected);
}

void TCustomButton::WMKeyDown(uint16_t& Key, TShiftState)
{
    // A handler that throws must not take the key handling down with it;
    // the state stays as far as the handling had come.
    try {
        HandleKeyDown(Key);
    } catch (...) {
    }
}

void TCustomButton::WMKeyUp(uint16_t& Key, TShiftState)
{
    try {
        HandleKeyUp(Key);
    } catch (...) {
    }
}

void TCustomButton::HandleKeyDown(uint16_t& Key)
{
    if (Key == VK_SPACE) {
        FSpaceDown = true;
        // A held Space repeats key-downs; the press begins only once.
        if (FBtnStatus != bsPressed) {
            FTracking = true;
            FSavedStatus = FBtnStatus;
            SetBtnStatus(bsPressed);
            Invalidate();
        }
    } else if (Key == VK_RETURN) {
        // Enter flashes the pressed picture on every key-down, repeats
        // included; the click waits for the key-up so that a held key
        // clicks once.
        FEnterDown = true;
        FSavedStatus = FBtnStatus;
        SetBtnStatus(bsPressed);
        Repaint();
        QWidget::repaint();
        SetBtnStatus(bsNormal);
        Invalidate();
    }
    DoKeyDown(Key);
}

void TCustomButton::HandleKeyUp(uint16_t& Key)
{
    // A key-up whose key-down went to another control (a message box that
    // the key-down closed, say) changes nothing.
    if (Key == VK_SPACE && FSpaceDown) {
        FSpaceDown = false;
        FTracking = false;
        ReleaseButton();
    } else if (Key == VK_RETURN && FEnterDown) {
        FEnterDown = false;
        FTracking = false;
        ClearGroup();
        SetBtnStatus(FAutoSelect ? bsSelected : bsNormal);
        // Once per press, after the group and AutoSelect result, as for Space.
        if (OnClick)
            OnClick(this);
    }
    DoKeyUp(Key);
}

void TCustomButton::DoKeyDown(uint16_t& Key)
{
    const TShiftState shift = KeyboardShiftState();
    if (OnKeyDown)
        OnKeyDown(this, Key, shift);
}

void TCustomButton::DoKeyUp(uint16_t& Key)
{
    const TShiftState shift = KeyboardShiftState();
    if (OnKeyUp)
        OnKeyUp(this, Key, shift);
}

void TCustomButton::WMSetFocus()
{
    Invalidate();
}

void TCustomButton::WMKillFocus()
{
    // A key released while another control has the focus is not ours.
    FSpaceDown = false;
    FEnterDown = false;
    Invalidate();
}

// TMyButton

TMyButton::TMyButton(QWidget* AOwner) : TCustomButton(AOwner)
{
    SetBounds(Left(), Top(), 52, 25);
    SetBtnType(btStop);
}

void TMyButton::SetBtnType(TMyBtnType Value)
{
    if (FBtnType == Value)
        return;
    FBtnType = Value;
    Invalidate();
}

void TMyButton::Paint()
{
    TCanvas* c = Canvas();
    const int w = Width(), h = Height();

    // The outline; each corner is cut by a staircase of three two-pixel steps.
    HLine(c, 3, w - 4, 0, clBlack);
    HLine(c, 3, w - 4, h - 1, clBlack);
    for (int y : {1, h - 2})
        for (int x : {2, 3, w - 4, w - 3})
            c->SetPixel(x, y, clBlack);
    for (int y : {2, h - 3})
        for (int x : {1, 2, w - 3, w - 2})
            c->SetPixel(x, y, clBlack);
    for (int y : {3, h - 4})
        for (int x : {0, 1, w - 2, w - 1})
            c->SetPixel(x, y, clBlack);
    VLine(c, 0, 3, h - 4, clBlack);
    VLine(c, w - 1, 3, h - 4, clBlack);

    // The face.
    for (int y = 5; y <= h - 6; ++y)
        HLine(c, 1, w - 2, y, clSilver);

    // The bevel: raised for normal and selected, sunk while pressed.
    if (BtnStatus() != bsPressed) {
        HLine(c, 4, w - 5, 1, clWhite);
        HLine(c, 3, w - 4, 2, clWhite);
        HLine(c, 4, w - 5, h - 2, clGray);
        HLine(c, 3, w - 4, h - 3, clGray);
        CheckerRow(c, 3, w - 3, 3, clWhite, clSilver);
        CheckerRow(c, 2, w - 2, 4, clSilver, clWhite);
        CheckerRow(c, 1, w - 2, h - 5, clGray, clSilver);
        CheckerRow(c, 2, w - 3, h - 4, clSilver, clGray);
    } else {
        HLine(c, 4, w - 6, 1, clGray);
        HLine(c, 4, w - 6, h - 2, clGray);
        HLine(c, 2, w - 4, 3, clGray);
        HLine(c, 3, w - 5, 2, clGray);
        CheckerRow(c, 1, w - 2, 4, clWhite, clSilver);
        CheckerRow(c, 2, w - 2, 5, clSilver, clWhite);
        CheckerRow(c, 3, w - 3, h - 4, clGray, clSilver);
        CheckerRow(c, 4, w - 4, h - 3, clSilver, clGray);
    }

    DrawSymbol();

    if (Focused())
        FrameOutline(c, 1, 1, w - 2, h - 2, clBlack);
}

void TMyButton::DrawSymbol()
{
    const TSymbolLayout& layout = SymbolLayouts[size_t(FBtnType)];
    const int w = Width(), h = Height();
    const int t = BtnStatus() == bsPressed ? 6 : 5;
    // Integer division truncates toward zero, so on a key smaller than its
    // symbol the anchor may lie outside and the symbol is cut at the edges.
    const int x0 = 1 + (w - 1 - layout.Width) / 2;
    const int y0 = t + (h - 19 - t) / 2;
    const TColor fill = BtnStatus() == bsNormal ? clGreen : clLime;
    for (int i = 0; i < layout.PartCount; ++i) {
        const TPlacedPart& p = layout.Parts[size_t(i)];
        DrawPart(Canvas(), *p.Part, x0 + p.Offset, y0, fill);
    }
}

// TMyBtnNew

TMyBtnNew::TMyBtnNew(QWidget* AOwner) : TCustomButton(AOwner)
{
    SetBounds(Left(), Top(), 53, 18);
    Font.Color = clBlack;
    Font.Name = QStringLiteral("Times New Roman Cyr");
    Font.SetSize(8);
    Font.Style = 0;
}

void TMyBtnNew::SetCaption(const QString& Value)
{
    if (FCaption == Value)
        return;
    FCaption = Value;
    Invalidate();
}

void TMyBtnNew::Paint()
{
    TCanvas* c = Canvas();
    const int w = Width(), h = Height();

    FrameOutline(c, 0, 0, w - 1, h - 1, clBlack);

    if (BtnStatus() != bsPressed) {
        HLine(c, 1, w - 2, 1, clWhite);
        HLine(c, 1, w - 2, 2, clWhite);
        HLine(c, 1, w - 2, h - 2, clGray);
        HLine(c, 1, w - 2, h - 3, clGray);
        CheckerRow(c, 1, w - 2, 3, clWhite, clSilver);
        CheckerRow(c, 1, w - 2, 4, clSilver, clWhite);
        CheckerRow(c, 1, w - 2, h - 5, clGray, clSilver);
        CheckerRow(c, 1, w - 2, h - 4, clSilver, clGray);
        // Selected, the face is a gray and white checkerboard, white where
        // x and y have the same parity.
        const bool selected = BtnStatus() == bsSelected;
        for (int y = 5; y <= h - 6; ++y)
            for (int x = 1; x <= w - 2; ++x)
                c->SetPixel(x, y, !selected ? clSilver : ((x ^ y) & 1) == 0 ? clWhite : clGray);
    } else {
        for (int y : {1, 2, 3, h - 2})
            HLine(c, 1, w - 2, y, clGray);
        CheckerRow(c, 1, w - 2, 4, clWhite, clSilver);
        CheckerRow(c, 1, w - 2, 5, clSilver, clWhite);
        CheckerRow(c, 1, w - 2, h - 4, clGray, clSilver);
        CheckerRow(c, 1, w - 2, h - 3, clSilver, clGray);
        for (int y = 6; y <= h - 5; ++y)
            HLine(c, 1, w - 2, y, clSilver);
    }

    DrawCaption();

    if (Focused())
        FrameOutline(c, 1, 1, w - 2, h - 2, clBlack);
}

void TMyBtnNew::DrawCaption()
{
    TCanvas* c = Canvas();
    const TFont previousFont = c->Font;
    const TBrushStyle previousBrush = c->Brush.Style;
    c->Font = Font;
    // The caption is black whatever colour the font names.
    c->Font.Color = clBlack;
    c->Brush.Style = bsClear;
    const int x = Width() / 2 - c->TextWidth(FCaption) / 2;
    const int y = (Height() - std::abs(Font.Height()) - 3) / 2 + (BtnStatus() == bsPressed ? 1 : 0);
    c->TextOut(x, y, FCaption);
    c->Font = previousFont;
    c->Brush.Style = previousBrush;
}
