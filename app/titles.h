// Tonvik: the disc's titles in the three text fields of the panel.
#pragma once

#include "controls/charpan.h"
#include "engine/cd_text.h"
#include "engine/track_rules.h"
#include "platform/vcl/imagectrls.h"

#include <QObject>
#include <QString>
#include <string>

// A text in UTF-8 as the dot-matrix font can show it: its glyphs follow code
// page 866, so ASCII and the Cyrillic letters keep their shapes, a Latin
// letter with an accent shows without it (ß as "ss", Æ as "AE" ...), a few
// marks take their plain ASCII forms, and whatever else the font lacks is a
// blank. Control characters and broken UTF-8 become blanks too.
std::string DotMatrixText(const std::string& Utf8);

// What the three fields say for a disc: its title, the title of the track
// heard and its performer, else the disc's. Without CD-Text the disc is
// "Audio CD", the track "Track 3" and the performer is left out. While no
// disc is known the fields keep their own captions ("Disk Name" ...).
struct TTitleTexts {
    bool Known = false;
    std::string Disc, Song, Artist; // UTF-8
    bool DiscFromText = false, SongFromText = false, ArtistFromText = false;
    bool operator==(const TTitleTexts&) const = default;
};
TTitleTexts TitleTexts(const TCdText& Text, bool DiscKnown, int TrackNumber);

// One text field: shows its text centred, or, when it is longer than the
// field, a window on it that a step moves on by one character. Its hint says
// the whole text (the field's own hint while it shows none from the disc).
class TTitleField {
public:
    TTitleField(TCharPanel* Panel);
    // Utf8 is shown; FromDisc says whether it is the disc's own text, which the
    // hint then repeats.
    void Show(const std::string& Utf8, bool FromDisc);
    // The field's own caption and hint, as at its creation.
    void ShowOwn();
    bool Scrolls() const;
    void Step();

private:
    void Draw();
    TCharPanel* FPanel;
    QString FOwnHint;
    std::string FOwnCaption;
    std::string FUtf8;
    std::string FText; // as the font shows it
    bool FShown = false;
    int FStep = 0;
};

// The three fields and the timer that scrolls them: it runs only while a
// text is longer than its field and the fields are on screen.
class TTitles : public QObject {
public:
    // Panels DiskName, SongName and ArtistName.
    TTitles(TCharPanel* Disc, TCharPanel* Song, TCharPanel* Artist);
    ~TTitles() override;

    void Show(const TTitleTexts& Texts);
    const TTimer& ScrollTimer() const { return FTimer; }
    // One step of the timer.
    void ScrollStep();

    static constexpr int ScrollIntervalMs = 300;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void UpdateTimer();
    TCharPanel* FDiskPanel;
    TTitleField FDisc, FSong, FArtist;
    TTimer FTimer;
    TTitleTexts FTexts;
    bool FFirst = true;
};
