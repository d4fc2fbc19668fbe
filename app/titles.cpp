// Tonvik: the disc's titles in the three text fields of the panel.
#include "app/titles.h"

#include <QEvent>

namespace {

// A field holds this many characters (CharsPresent of the three panels).
constexpr int FieldChars = 27;
// Between the end of a scrolling text and its start again.
const std::string ScrollGap = "    ";
// Steps a scrolling text rests at its start before it moves.
constexpr int RestSteps = 4;

// Letters whose plain form is not their decomposition.
const struct {
    char32_t Code;
    const char* Plain;
} PlainForms[] = {
    {U'ß', "ss"},  {U'Æ', "AE"},   {U'æ', "ae"},   {U'Ø', "O"},    {U'ø', "o"},    {U'Œ', "OE"},
    {U'œ', "oe"},  {U'Đ', "D"},    {U'đ', "d"},    {U'Ð', "D"},    {U'ð', "d"},    {U'Ł', "L"},
    {U'ł', "l"},   {U'Þ', "Th"},   {U'þ', "th"},   {U'ı', "i"},    {U'ĸ', "k"},    {U'Ŋ', "N"},
    {U'ŋ', "n"},   {U'ſ', "s"},    {U'×', "x"},    {U'‘', "'"},    {U'’', "'"},    {U'‚', "'"},
    {U'′', "'"},   {U'´', "'"},    {U'`', "'"},    {U'“', "\""},   {U'”', "\""},   {U'„', "\""},
    {U'«', "\""},  {U'»', "\""},   {U'‐', "-"},    {U'‑', "-"},    {U'–', "-"},    {U'—', "-"},
    {U'−', "-"},   {U'…', "..."},  {U'\u00A0', " "}, {U'·', "."},  {U'•', "."},
};

// The code page 866 place of a Cyrillic letter, or 0.
unsigned char Cyrillic(char32_t Code)
{
    if (Code >= U'А' && Code <= U'Я')
        return static_cast<unsigned char>(0x80 + (Code - U'А'));
    if (Code >= U'а' && Code <= U'п')
        return static_cast<unsigned char>(0xA0 + (Code - U'а'));
    if (Code >= U'р' && Code <= U'я')
        return static_cast<unsigned char>(0xE0 + (Code - U'р'));
    if (Code == U'Ё')
        return 0xF0;
    if (Code == U'ё')
        return 0xF1;
    return 0;
}

// The ASCII letters Code is made of, without its marks; empty when it is not
// made of any.
std::string Plain(char32_t Code, int Depth = 0)
{
    if (Code >= 0x20 && Code < 0x7F)
        return std::string(1, char(Code));
    for (const auto& Form : PlainForms)
        if (Form.Code == Code)
            return Form.Plain;
    if (Depth > 4 || Code > 0x10FFFF)
        return {};
    const QString Parts = QChar::decomposition(Code);
    std::string Result;
    for (char32_t Part : Parts.toUcs4()) {
        if (QChar::category(Part) == QChar::Mark_NonSpacing || QChar::category(Part) == QChar::Mark_SpacingCombining ||
            QChar::category(Part) == QChar::Mark_Enclosing)
            continue;
        const std::string Piece = Plain(Part, Depth + 1);
        if (Piece.empty())
            return {};
        Result += Piece;
    }
    return Result;
}

} // namespace

std::string DotMatrixText(const std::string& Utf8)
{
    std::string Result;
    for (char32_t Code : QString::fromUtf8(Utf8.data(), qsizetype(Utf8.size())).toUcs4()) {
        if (const unsigned char Letter = Cyrillic(Code)) {
            Result += char(Letter);
            continue;
        }
        const std::string Piece = Plain(Code);
        Result += Piece.empty() ? std::string(" ") : Piece;
    }
    return Result;
}

TTitleTexts TitleTexts(const TCdText& Text, bool DiscKnown, int TrackNumber)
{
    TTitleTexts Result;
    if (!DiscKnown)
        return Result;
    Result.Known = true;
    Result.DiscFromText = !Text.Disc.Title.empty();
    Result.Disc = Result.DiscFromText ? Text.Disc.Title : "Audio CD";
    const TCdTextEntry Track = TrackNumber > 0 ? Text.Track(TrackNumber) : TCdTextEntry{};
    Result.SongFromText = !Track.Title.empty();
    if (Result.SongFromText)
        Result.Song = Track.Title;
    else if (TrackNumber > 0)
        Result.Song = "Track " + std::to_string(TrackNumber);
    Result.Artist = Track.Performer.empty() ? Text.Disc.Performer : Track.Performer;
    Result.ArtistFromText = !Result.Artist.empty();
    return Result;
}

// One field

TTitleField::TTitleField(TCharPanel* Panel) : FPanel(Panel), FOwnHint(Panel->Hint()), FOwnCaption(Panel->Caption())
{
}

void TTitleField::ShowOwn()
{
    FShown = false;
    FUtf8.clear();
    FText.clear();
    FStep = 0;
    FPanel->SetHint(FOwnHint);
    FPanel->SetCaption(FOwnCaption);
}

void TTitleField::Show(const std::string& Utf8, bool FromDisc)
{
    if (FShown && Utf8 == FUtf8)
        return;
    FShown = true;
    FUtf8 = Utf8;
    FText = DotMatrixText(Utf8);
    FStep = 0;
    FPanel->SetHint(FromDisc ? QString::fromUtf8(Utf8.data(), qsizetype(Utf8.size())) : FOwnHint);
    Draw();
}

bool TTitleField::Scrolls() const
{
    return int(FText.size()) > FieldChars;
}

void TTitleField::Step()
{
    if (!Scrolls())
        return;
    // Offsets 1 to Cycle - 1 after the rest at 0 (Cycle would show the start again).
    const int Cycle = int(FText.size() + ScrollGap.size());
    FStep = (FStep + 1) % (Cycle + RestSteps - 1);
    Draw();
}

void TTitleField::Draw()
{
    if (!Scrolls()) {
        FPanel->SetCaption(FText);
        return;
    }
    // The window on the text and, after a gap, its start again.
    const int Offset = FStep < RestSteps ? 0 : FStep - RestSteps + 1;
    const std::string Loop = FText + ScrollGap + FText;
    FPanel->SetCaption(Loop.substr(size_t(Offset), FieldChars));
}

// The three fields

TTitles::TTitles(TCharPanel* Disc, TCharPanel* Song, TCharPanel* Artist)
    : FDiskPanel(Disc), FDisc(Disc), FSong(Song), FArtist(Artist), FTimer(Disc)
{
    FTimer.SetEnabled(false);
    FTimer.SetInterval(ScrollIntervalMs);
    FTimer.OnTimer = [this](TObject*) { ScrollStep(); };
    // The fields are hidden in the compact view and with the window: nothing
    // scrolls then.
    Disc->installEventFilter(this);
}

TTitles::~TTitles()
{
    FDiskPanel->removeEventFilter(this);
}

void TTitles::Show(const TTitleTexts& Texts)
{
    if (!FFirst && Texts == FTexts)
        return;
    FFirst = false;
    FTexts = Texts;
    if (!Texts.Known) {
        FDisc.ShowOwn();
        FSong.ShowOwn();
        FArtist.ShowOwn();
    } else {
        FDisc.Show(Texts.Disc, Texts.DiscFromText);
        FSong.Show(Texts.Song, Texts.SongFromText);
        FArtist.Show(Texts.Artist, Texts.ArtistFromText);
    }
    UpdateTimer();
}

void TTitles::ScrollStep()
{
    FDisc.Step();
    FSong.Step();
    FArtist.Step();
}

bool TTitles::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FDiskPanel && (Event->type() == QEvent::Show || Event->type() == QEvent::Hide))
        UpdateTimer();
    return QObject::eventFilter(Watched, Event);
}

void TTitles::UpdateTimer()
{
    const bool Wanted = (FDisc.Scrolls() || FSong.Scrolls() || FArtist.Scrolls()) && FDiskPanel->isVisible();
    if (FTimer.Enabled() != Wanted)
        FTimer.SetEnabled(Wanted);
}
