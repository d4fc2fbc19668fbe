// The seven-segment digit: one character of the segment display, drawn pixel
// by pixel with lit segments, a checkerboard ghost for unlit ones and a ground.
#pragma once

#include "platform/vcl/controls.h"

#include <array>
#include <cstdint>

class TDigitPanel;

class TDigit : public TPaintBox {
public:
    explicit TDigit(QWidget* AOwner = nullptr);

    // The character shown. Writing a different character sets all seven lit
    // flags from the character table and redraws the segments at once on the
    // control's surface, without filling the ground and without a repaint
    // request; writing the same character again does nothing.
    char Digit() const { return FDigit; }
    void SetDigit(char Value);

    // Lit segments.
    TColor ColorActive() const { return FColorActive; }
    void SetColorActive(TColor Value);
    // The even pixels of unlit segments.
    TColor ColorDisabled() const { return FColorDisabled; }
    void SetColorDisabled(TColor Value);
    // The ground, and the odd pixels of unlit segments.
    TColor ColorBack() const { return FColorBack; }
    void SetColorBack(TColor Value);

    // The lit flag of one segment: 1 upper right, 2 lower right, 3 bottom,
    // 4 lower left, 5 upper left, 6 top, 7 middle. Writing a different value
    // requests a repaint. Indices outside 1 to 7 read false and write nothing.
    bool Segment(int Index) const;
    void SetSegment(int Index, bool Value);
    bool Segment1() const { return Segment(1); }
    bool Segment2() const { return Segment(2); }
    bool Segment3() const { return Segment(3); }
    bool Segment4() const { return Segment(4); }
    bool Segment5() const { return Segment(5); }
    bool Segment6() const { return Segment(6); }
    bool Segment7() const { return Segment(7); }
    void SetSegment1(bool Value) { SetSegment(1, Value); }
    void SetSegment2(bool Value) { SetSegment(2, Value); }
    void SetSegment3(bool Value) { SetSegment(3, Value); }
    void SetSegment4(bool Value) { SetSegment(4, Value); }
    void SetSegment5(bool Value) { SetSegment(5, Value); }
    void SetSegment6(bool Value) { SetSegment(6, Value); }
    void SetSegment7(bool Value) { SetSegment(7, Value); }

    // Whether the three colours follow the enclosing digit panel. This flag
    // replaces the window layer's own parent-colour flag for the digit (which
    // stays false, so the panel's ground colour never reaches the digit).
    bool ParentColor() const { return FParentColorLink; }
    void SetParentColor(bool Value);

protected:
    void Paint() override;
    // A handler of the digit's own wins; without one the event goes to the
    // enclosing digit panel's handler, with the digit as Sender.
    TControl* EventFallback() const override;

private:
    struct TSegment {
        int32_t X = 0, Y = 0, W = 0, H = 0;
        bool Lit = false;
    };

    void CalcSegments();
    void DigitToSegments();
    void DrawSegments();
    void DrawSegment(int Index);
    // The colour of pixel I of a segment's line.
    TColor SegmentPixel(bool Lit, int I) const;
    TDigitPanel* PanelParent() const;

    char FDigit = '9';
    TColor FColorActive = clLime;
    TColor FColorDisabled = clGreen;
    TColor FColorBack = clBlack;
    bool FParentColorLink = false;
    std::array<TSegment, 8> FSegments{}; // 1 to 7 are used
    int32_t FWEff = 0, FHEff = 0, FSegLen = 0;
};
