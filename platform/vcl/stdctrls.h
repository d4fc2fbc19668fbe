// The label: a windowless control that writes one line of text.
#pragma once

#include "platform/vcl/controls.h"

enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };

// A label draws its caption in its font, aligned inside its bounds. A
// transparent label leaves the parent's pixels around the letters; an opaque
// one fills its bounds with its colour first (a label without a caption and
// one pixel high is how the panel draws its separator lines). With AutoSize
// the label takes the size of its caption whenever the caption or the font
// changes.
class TLabel : public TGraphicControl {
public:
    explicit TLabel(QWidget* AOwner = nullptr);

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    // Call after changing Font, which is a plain field.
    void FontChanged();

protected:
    void Paint() override;

private:
    void AdjustBounds();

    QString FCaption;
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
    bool FTransparent = false;
    bool FAutoSize = true;
};
