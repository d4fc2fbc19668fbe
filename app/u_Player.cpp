/*
 * Builds the player's window by hand, control by control, and ties its buttons, menu, tray icon
 * and timer to the TPlayer that does the playing. The constructor makes the controls first, then
 * Link and Player, and ends with FormCreate(), which looks for a drive, loads the settings and
 * puts up the tray icon. From then on a click on a transport key or a drive arrow goes straight to
 * Player, while the idle event plans the service timer, whose ticks move the door pictures and
 * drive Player. Closing runs the other way: playing stops, the cursors go, and the settings are
 * saved.
 */
#include "app/u_Player.h"

#include "app/title_lookup.h"
#include "app/player_link.h"

#include "app/pictures.h"
#include "app/system_menu_actions.h"
#include "engine/digital_playback.h"
#include "engine/disc_lookup.h"
#include "platform/disc_watch.h"
#include "platform/dialogs.h"
#include "platform/drive_type.h"
#include "platform/settings.h"
#include "platform/wave/wave_out.h"

#include <QCursor>
#include <QWindow>
#include <cmath>

// An index into CdDeviceList, counted from 0. LoadConfiguration() checks the stored value against
// CdDeviceCount before it is used, and SaveConfiguration() writes the index back.
uint8_t CurrentDevice = 0;
// Set by the constructor just before FormCreate(). The destructor clears it only while it still
// points to the form being destroyed, so a newer form keeps its place.
Tf_MainForm* f_MainForm = nullptr;

namespace {

const QString Organisation = QStringLiteral("Brask_Soft");
const QString ApplicationName = QStringLiteral("Tonvik");
const QString ConfigGroup = QStringLiteral("Digital");
// Despite its text this value holds CurrentDevice, the place of the drive in the list, and not a
// bus address. Changing the string would lose the choice users have stored.
const QString ConfigValue = QStringLiteral("DefaultSCSIId");
const QString TimeModeValue = QStringLiteral("TimeMode");
// The player's own volume in per cent (MPRIS's Volume).
const QString VolumeValue = QStringLiteral("Volume");

// Applies the bounds of a control the way a stored layout does: right after
// the control is put on its parent.
template <class T>
T* Place(T* Control, TWinControl* Parent, int Left, int Top, int Width, int Height)
{
    Control->SetParent(Parent);
    Control->SetBounds(Left, Top, Width, Height);
    return Control;
}

// Changes the font's fields in place. The labels in this code call FontChanged() after it; a new
// label set up this way should do the same.
void SetFont(TFont& Font, const char* Name, int Height, TColor Color, TFontStyles Style)
{
    Font.Name = QString::fromLatin1(Name);
    Font.SetHeight(Height);
    Font.Color = Color;
    Font.Style = Style;
}

} // namespace

// Gives the letters in alphabetical order, one character for each CD-ROM drive: drives D: and F:
// give "DF". A: and B: are not asked. FormCreate() only looks at whether the result is empty; the
// drives to choose from come from CdDeviceList.
std::string FindCdDriveLetters()
{
    std::string result;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        const std::string root = std::string(1, letter) + ":\\";
        if (GetDriveTypeA(root) == DRIVE_CDROM)
            result += letter;
    }
    return result;
}


// Construction

Tf_MainForm::Tf_MainForm(QWidget* AOwner) : TForm(AOwner)
{
    // The form's own settings, in the order the stored layout gives them.
    SetBounds(340, 442, 544, 211);
    // With no system border the form draws its own frame: its black shows for one pixel around the
    // two panels. Across, that is 1 + 542 + 1 = 544, and down, the main panel ends at 26 + 184 =
    // 210 of 211.
    SetBorderStyle(bsNone);
    SetCaption(QStringLiteral("Tonvik (Brask Software)"));
    SetColor(clBlack);
    setWindowIcon(DiscIcon());
    OnActivate = [this](TObject* s) { FormActivate(s); };
    OnDeactivate = [this](TObject* s) { FormDeactivate(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    // The order of these steps matters. Link is given the form, Player is given Link for two of
    // its arguments, and FormCreate() at the end uses Player, Link and the tray icon, so each must
    // exist before the next step runs.
    CreateCaptionBar();
    CreateMainPanel();
    CreateComponents();
    Link = std::make_unique<TPlayerLink>(*this);
    Player = std::make_unique<TPlayer>(*Link, *Link, ShuffleSeed(std::getenv("TONVIK_SHUFFLE_SEED")));
    BindFrontPanel();

    // Set before FormCreate(), so that code reached from there already finds the form through the
    // global pointer.
    f_MainForm = this;
    FormCreate(this);
}

Tf_MainForm::~Tf_MainForm()
{
    // A window made meanwhile has put its own handlers in place.
    if (f_MainForm == this) {
        f_MainForm = nullptr;
        SetDiscKnownHandler(nullptr);
        SetTrayHandler(nullptr);
        SetPlaybackEventHandler(nullptr);
        SetNextDiscHandler(nullptr);
    }
    // This handler belongs to the window itself and not to the whole program, so it is cleared
    // whether or not a newer form has taken over. No change of state can then call into a form
    // that is half destroyed.
    OnWindowStateChange = nullptr;
    if (DebugMode1->Checked())
        StopCommandLog();
    // False when FormClose() has already removed the cursors or when FormCreate() gave up before
    // it set them, so they are removed at most once.
    if (FCursorsLoaded) {
        Screen::RemoveCursor(crHandUp);
        Screen::RemoveCursor(crHandDown);
    }
}

// The disc picture is aligned to the left and the button panel to the right, and the caption label
// fills what is between them. The label therefore takes the mouse for dragging the window, and the
// two text buttons lie on top of it.
void Tf_MainForm::CreateCaptionBar()
{
    CaptionPanel = Place(new TPanel(this), this, 1, 1, 542, 25);
    CaptionPanel->SetBevelOuter(bvNone);
    CaptionPanel->SetBorderWidth(1);
    CaptionPanel->SetColor(clNavy);

    SystemImage = new TImage(this);
    SystemImage->SetParent(CaptionPanel);
    SystemImage->SetBounds(1, 1, 24, 23);
    SystemImage->SetAlign(alLeft);
    SystemImage->SetCenter(true);
    SystemImage->SetPicture(DiscPicture(24));
    SystemImage->OnClick = [this](TObject* s) { SystemImageClick(s); };
    SystemImage->OnDblClick = [this](TObject* s) { SystemImageDblClick(s); };

    CaptionLabel = new TLabel(this);
    CaptionLabel->SetParent(CaptionPanel);
    CaptionLabel->SetAutoSize(false);
    CaptionLabel->SetAlign(alClient);
    CaptionLabel->SetCaption(QStringLiteral("   Tonvik (Brask Software)"));
    SetFont(CaptionLabel->Font, "Times New Roman Cyr", -21, clWhite, fsBold | fsItalic);
    CaptionLabel->FontChanged();
    CaptionLabel->SetTransparent(true);
    CaptionLabel->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        CaptionLabelMouseDown(s, b, sh, x, y);
    };
    CaptionLabel->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { CaptionLabelMouseMove(s, sh, x, y); };
    CaptionLabel->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        CaptionLabelMouseUp(s, b, sh, x, y);
    };
    CaptionLabel->OnDblClick = [this](TObject* s) { CaptionLabelDblClick(s); };

    // The two buttons stand one pixel apart: 375 + 45 = 420, the next begins at 421 and ends at
    // 466, short of the button panel at 473.
    auto captionButton = [this](int Left, const char* Caption) {
        auto* b = Place(new TMyBtnNew(this), CaptionPanel, Left, 2, 45, 21);
        SetFont(b->Font, "Times New Roman Cyr", -11, clBlack, 0);
        b->SetCaption(QString::fromLatin1(Caption));
        b->SetGroupIndex(0);
        return b;
    };
    MyBtnNew12 = captionButton(375, "Mixer");
    MyBtnNew13 = captionButton(421, "Setup");

    BtnPanel = new TPanel(this);
    BtnPanel->SetParent(CaptionPanel);
    BtnPanel->SetBounds(473, 1, 68, 23);
    BtnPanel->SetAlign(alRight);
    BtnPanel->SetBevelOuter(bvNone);
    BtnPanel->SetParentColor(true);

    auto speedButton = [this](int Left, const QImage& Glyph, bool Visible) {
        auto* b = Place(new TSpeedButton(this), BtnPanel, Left, 1, 22, 22);
        b->SetGlyph(Glyph);
        b->SetVisible(Visible);
        return b;
    };
    // SmallBtn and MaxBtn are two faces of one switch, and one of them is visible at a time.
    // CaptionLabelDblClick() reads the current view from SmallBtn's visibility, so the two must be
    // changed together.
    SpeedButton1 = speedButton(1, GlyphTriangleDown(), true);
    SmallBtn = speedButton(24, GlyphUpDown(), true);
    MaxBtn = speedButton(36, GlyphTriangleUp(), false);
    SpeedButton2 = speedButton(47, GlyphCross(), true);
    SpeedButton1->OnClick = [this](TObject* s) { SpeedButton1Click(s); };
    SmallBtn->OnClick = [this](TObject* s) { SmallBtnClick(s); };
    MaxBtn->OnClick = [this](TObject* s) { MaxBtnClick(s); };
    SpeedButton2->OnClick = [this](TObject* s) { SpeedButton2Click(s); };
}

void Tf_MainForm::CreateMainPanel()
{
    MainPanel = Place(new TPanel(this), this, 1, 26, 542, 184);
    MainPanel->SetBevelInner(bvRaised);
    MainPanel->SetColor(clSilver);

    // The frame is made before the door notebook, so the notebook lies over it. Both views keep
    // the notebook 8 pixels below the frame's top: 102 and 110 in the full view, 3 and 11 in the
    // compact one.
    Image1 = Place(new TImage(this), MainPanel, 208, 102, 216, 48);
    Image1->SetPicture(DriveFramePicture());

    auto textField = [this](int Top, const char* Caption, const QString& Hint, TCursor Cursor) {
        auto* p = Place(new TCharPanel(this), MainPanel, 3, Top, 438, 31);
        p->SetCursor(Cursor);
        p->SetHint(Hint);
        p->SetAlignment(taCenter);
        p->SetBevelInner(bvLowered);
        p->SetBevelOuter(bvLowered);
        p->SetCaption(Caption);
        p->SetColor(clBlack);
        p->SetColorChild(clBlack);
        p->SetFontType(Font_8x5);
        p->SetDotSize(2);
        p->SetDotColor(clLime);
        p->SetShadeColor(clGreen);
        p->SetSpaceSize(1);
        p->SetCharSpace(2);
        p->SetArrange(false);
        p->SetAutoSize(false);
        // Must stay equal to FieldChars in titles.cpp, which decides whether a text scrolls and
        // how many characters each window on it holds.
        p->SetCharsPresent(27);
        p->SetXStart(4);
        p->SetYStart(4);
        p->SetCharCursor(Cursor);
        p->SetShowHint(true);
        return p;
    };
    // TTitleField copies the caption and the hint of its panel when it is built and puts them back
    // while no disc is known. Both must therefore be set here before the titles are bound. The
    // fields are 31 high and 33 apart, at 3, 36 and 69.
    ArtistName = textField(69, "Artist Name", tr("Artist"), crDefault);
    SongName = textField(36, "Song Name", tr("Song title / Choose a song"), crHandUp);
    DiskName = textField(3, "Disk Name", tr("Disc title / Programme the songs"), crHandUp);

    CreateDigitPanel();
    CreateTrackPanel();
    CreatePlayerPanel();
    CreateDoorPictures();
    CreateSwitchPanel();
}

void Tf_MainForm::CreateDigitPanel()
{
    DigitPanel = Place(new TDigitPanel(this), MainPanel, 3, 102, 202, 48);
    DigitPanel->SetAlignment(taLeftJustify);
    DigitPanel->SetBevelInner(bvLowered);
    DigitPanel->SetBevelOuter(bvLowered);
    DigitPanel->SetColor(clBlack);
    DigitPanel->SetNumber("********");
    DigitPanel->SetVariant(0);
    DigitPanel->SetFillSpace(false);
    DigitPanel->SetColor0(clBlack);
    DigitPanel->SetColor1(clLime);
    DigitPanel->SetColor2(clGreen);
    DigitPanel->SetColorActive(clLime);
    DigitPanel->SetColorBack(clBlack);
    DigitPanel->SetColorDisabled(clGreen);

    // Width and Height serve both as the bounds of the control and as the size of its pattern, so
    // a changed pattern needs its numbers changed too. The sizes are narrowed to uint8_t and must
    // stay below 256.
    auto bits = [this](int Left, int Top, int Width, int Height, const TPatternLines& Rows, bool AutoSize = true,
                       uint8_t Variants = 1) {
        auto* b = Place(new TUserBits(this), DigitPanel, Left, Top, Width, Height);
        b->SetDXSize(uint8_t(Width));
        b->SetDYSize(uint8_t(Height));
        b->SetDVariants(Variants);
        b->SetAutoSize(AutoSize);
        b->SetUserBits(Rows);
        b->SetColor0(clBlack);
        b->SetColor1(clLime);
        b->SetColor2(clGreen);
        b->SetVariant(1);
        return b;
    };
    auto digit = [this](int Left, int Top, int Width, int Height) {
        auto* d = Place(new TDigit(this), DigitPanel, Left, Top, Width, Height);
        d->SetColorActive(clLime);
        d->SetColorDisabled(clGreen);
        d->SetColorBack(clBlack);
        d->SetDigit('*');
        for (int s = 1; s <= 7; ++s)
            d->SetSegment(s, false);
        return d;
    };

    UserBits3 = bits(10, 4, 21, 7,
                     {"100000100011100010001", "110001100001000011001", "111011100001000011001",
                      "101010100001000010101", "100100100001000010011", "100000100001000010011",
                      "100000100011100010001"});
    UserBits1 = bits(47, 4, 23, 7,
                     {" 1111    111111   1111 ", "1    1   1       1    1", "1        1       1     ",
                      " 1111    1111    1     ", "     1   1       1     ", "1    1   1       1    1",
                      " 1111    111111   1111 "});
    Digit1 = digit(6, 15, 13, 24);
    Digit2 = digit(22, 15, 13, 24);
    Digit3 = digit(44, 15, 13, 24);
    Digit4 = digit(60, 15, 13, 24);
    Digit5 = digit(91, 18, 11, 21);
    Digit6 = digit(105, 18, 11, 21);
    Digit7 = digit(133, 18, 11, 21);
    Digit8 = digit(147, 18, 11, 21);
    UserBits2 = bits(38, 22, 3, 10, {"111", "111", "111 ", "   ", "   ", "   ", "   ", "111", "111", "111"});
    UserBits4 = bits(90, 4, 27, 9,
                     {" 1111", "1    1", "1        111   1111    1111", " 1111   1   1  1   1  1   1",
                      "     1  1   1  1   1  1   1", "1    1  1   1  1   1  1   1", " 1111    111   1   1   1111",
                      "                      1   1", "                       111"});
    UserBits5 = bits(131, 4, 29, 7,
                     {"1111111       1           11", "   1          1            1",
                      "   1    111  111    1111   1", "   1   1   1  1    1   1   1",
                      "   1   1   1  1    1   1   1", "   1   1   1  1    1   1   1",
                      "   1    111    11   111 1 111"},
                     false);
    UserBits6 = bits(119, 25, 11, 7,
                     {"         11", "        1", " 111    1  ", "1   1 11111", "1   1   1", "1   1   1", " 111    1"});

    Digit9 = Place(new TDigit(this), DigitPanel, 183, 14, 11, 21);
    Digit9->SetHint(tr("Current Disk : <F>"));
    Digit9->SetVisible(false);
    Digit9->SetColorActive(clBlack);
    Digit9->SetColorDisabled(clBlack);
    Digit9->SetColorBack(clBlack);
    Digit9->SetDigit('1');

    // Each row holds two variants parted by a semicolon, the first drawn in 1s and the second in
    // 2s, for which bits() sets clLime and clGreen. ShowCurrentDevice() picks variant 1 when there
    // is a drive to move to in this direction and variant 2 when there is none.
    UpArrow = bits(183, 4, 12, 6,
                   {"000001100000;000002200000", "000011110000;000022220000", "000111111000;000222222000",
                    "001111111100;002222222200", "011111111110;022222222220", "111111111111;222222222222"},
                   true, 2);
    UpArrow->SetCursor(crHandDown);
    UpArrow->SetHint(tr("Previous CD-ROM drive"));
    UpArrow->SetShowHint(true);
    UpArrow->OnClick = [this](TObject* s) { UpArrowClick(s); };
    // The second of two quick clicks arrives as a double click. Bound to the same handler, it
    // moves on by one more drive instead of being lost.
    UpArrow->OnDblClick = [this](TObject* s) { UpArrowClick(s); };

    DownArrow = bits(183, 38, 12, 6,
                     {"111111111111;222222222222", "011111111110;022222222220", "001111111100;002222222200",
                      "000111111000;000222222000", "000011110000;000022220000", "000001100000;000002200000"},
                     true, 2);
    DownArrow->SetCursor(crHandUp);
    DownArrow->SetHint(tr("Next CD-ROM drive"));
    DownArrow->SetShowHint(true);
    DownArrow->OnClick = [this](TObject* s) { DownArrowClick(s); };
    DownArrow->OnDblClick = [this](TObject* s) { DownArrowClick(s); };

    UserBits9 = bits(173, 7, 6, 34,
                     {"1111   ", "1   1  ", "1    1 ", "1    1 ", "1    1 ", "1    1 ", "11111  ", "       ",
                      "     ",   "11111  ", "  1    ", "  1    ", "  1   ",  "  1    ", "  1   ",  "11111 ",
                      "      ",  "        ", " 1111   ", "1    1  ", "1       ", " 1111   ", "     1  ", "1    1  ",
                      " 1111   ", "        ", "        ", " 1   1   ", " 1  1    ", " 1 1     ", " 11      ",
                      " 1 1     ", " 1  1    ", " 1   1   "});

    auto overLabel = [this](int Left, int Top) {
        auto* l = Place(new TLabel(this), DigitPanel, Left, Top, 32, 23);
        l->SetAutoSize(false);
        l->SetTransparent(true);
        return l;
    };
    // Transparent labels made after the digits, so that they lie above them and take the mouse
    // there. The first reaches from 88 to 120 and so covers Digit5 and Digit6, which stand between
    // 91 and 116.
    AboveTrackLabel = overLabel(88, 17);
    AboveDiskLabel = overLabel(135, 18);

    SyncBits = bits(164, 7, 6, 34,
                    {" 1111", "1    1", "1", " 1111", "     1", "1    1", " 1111", "", "", "11111  ", "  1    ",
                     "  1    ", "  1   ", "  1    ", "  1   ", "11111 ", "      ", "        ", "1    1", "11   1",
                     "11   1", "1 1  1", "1  1 1", "1   11", "1    1", "", "", " 1111", "1    1", "1     ",
                     "1     ", "1     ", "1    1", " 1111"});
    // Replaces the clLime that bits() has just set. The sign keeps this colour until
    // ShowSyncState() has something to report, in clLime or clRed.
    SyncBits->SetColor1(clGreen);

    DiskChar = Place(new TCharacter(this), DigitPanel, 182, 13, 14, 23);
    DiskChar->SetColor(clBlack);
    DiskChar->SetFontType(Font_8x5);
    DiskChar->SetDotSize(2);
    DiskChar->SetDotColor(clLime);
    DiskChar->SetShadeColor(clGreen);
    DiskChar->SetSpaceSize(1);
}

void Tf_MainForm::CreateTrackPanel()
{
    BtnTrackPanel = Place(new TPanel(this), MainPanel, 443, 3, 95, 97);
    BtnTrackPanel->SetBevelInner(bvLowered);
    BtnTrackPanel->SetBevelOuter(bvLowered);
    BtnTrackPanel->SetColor(clSilver);
    // The order fixes the indexes of MyBtnNew: the keys "1" to "9" are at 0 to 8, "0" is at 9 and
    // "Clear" at 10. The key for digit n is thus at n - 1, except for 0.
    static const struct {
        const char* Caption;
        int Left, Top, Width;
    } keys[11] = {{"1", 3, 3, 29},   {"2", 33, 3, 29},  {"3", 63, 3, 29},  {"4", 3, 26, 29},
                  {"5", 33, 26, 29}, {"6", 63, 26, 29}, {"7", 3, 49, 29},  {"8", 33, 49, 29},
                  {"9", 63, 49, 29}, {"0", 3, 72, 29},  {"Clear", 33, 72, 59}};
    for (int i = 0; i < 11; ++i) {
        auto* b = Place(new TMyBtnNew(this), BtnTrackPanel, keys[i].Left, keys[i].Top, keys[i].Width, 22);
        b->SetCursor(crHandUp);
        SetFont(b->Font, "Times New Roman Cyr", -11, clBlack, 0);
        b->SetTabStop(true);
        b->SetCaption(QString::fromLatin1(keys[i].Caption));
        b->SetGroupIndex(0);
        MyBtnNew[i] = b;
    }
}

void Tf_MainForm::CreatePlayerPanel()
{
    PlayerPanel = Place(new TPanel(this), MainPanel, 3, 152, 420, 29);
    PlayerPanel->SetBevelInner(bvLowered);
    PlayerPanel->SetBevelOuter(bvLowered);
    PlayerPanel->SetColor(clSilver);
    // Each call of key() moves left on by one key's width, so the order of the calls is the order
    // in the row. The eight keys end at 2 + 8 * 52 = 418, inside the panel's 420; a ninth would
    // not fit.
    int left = 2;
    auto key = [this, &left](TMyBtnType Type, const QString& Hint, int Group) {
        auto* b = Place(new TMyButton(this), PlayerPanel, left, 2, 52, 25);
        left += 52;
        b->SetAlign(alLeft);
        b->SetCursor(crHandUp);
        b->SetHint(Hint);
        b->SetShowHint(true);
        b->SetTabStop(true);
        b->SetBtnType(Type);
        b->SetGroupIndex(Group);
        return b;
    };
    StopBtn = key(btStop, tr("Stop"), 1);
    // Stop starts as the selected key to match LoadConfiguration(), which sets the transport to
    // Stopped.
    StopBtn->SetBtnStatus(bsSelected);
    StopBtn->SetAutoSelect(true);
    PlayBtn = key(btPlay, tr("Play"), 1);
    PlayBtn->SetAutoSelect(true);
    PauseBtn = key(btPause, tr("Pause"), 0);
    PrevBtn = key(btPrevTrack, tr("Previous track"), 0);
    BackBtn = key(btBack, tr("Back"), 0);
    ForwBtn = key(btForw, tr("Forward"), 0);
    NextBtn = key(btNextTrack, tr("Next track"), 0);
    EjectBtn = key(btEject, tr("Eject"), 0);
    StopBtn->OnClick = [this](TObject* s) { StopBtnClick(s); };
    PlayBtn->OnClick = [this](TObject* s) { PlayBtnClick(s); };
    PauseBtn->OnClick = [this](TObject* s) { PauseBtnClick(s); };
    PrevBtn->OnClick = [this](TObject* s) { PrevBtnClick(s); };
    BackBtn->OnClick = [this](TObject* s) { BackBtnClick(s); };
    ForwBtn->OnClick = [this](TObject* s) { ForwBtnClick(s); };
    NextBtn->OnClick = [this](TObject* s) { NextBtnClick(s); };
    EjectBtn->OnClick = [this](TObject* s) { EjectBtnClick(s); };
}

void Tf_MainForm::CreateDoorPictures()
{
    nb_CDImages = Place(new TNotebook(this), MainPanel, 211, 110, 209, 37);
    // The pages must stand in the order of TDoorPage: the number picks both the page and its
    // picture, and DoorStep() plays the door by moving one page at a time between dpOpen and
    // dpClosed.
    nb_CDImages->SetPages({QStringLiteral("OPEN"), QStringLiteral("HALF_OPEN"), QStringLiteral("HALF_CLOSED"),
                           QStringLiteral("CLOSED"), QStringLiteral("INUSE")});
    auto picture = [this](int Page) {
        auto* image = Place(new TImage(this), nb_CDImages->Pages(Page), 0, 0, 209, 37);
        image->SetAlign(alClient);
        image->SetPicture(DoorPicture(TDoorPage(Page)));
        return image;
    };
    ImageOpen = picture(dpOpen);
    ImageHalfOpen = picture(dpHalfOpen);
    ImageHalfClosed = picture(dpHalfClosed);
    ImageClosed = picture(dpClosed);
    ImageInUse = picture(dpInUse);
    ImageOpen->OnClick = [this](TObject* s) { ImageOpenClick(s); };
    nb_CDImages->SetPageIndex(0);
}

void Tf_MainForm::CreateSwitchPanel()
{
    SwitchPanel = Place(new TPanel(this), MainPanel, 425, 102, 113, 79);
    SwitchPanel->SetBevelInner(bvLowered);
    SwitchPanel->SetBevelOuter(bvLowered);
    SwitchPanel->SetColor(clBlack);
    SetFont(SwitchPanel->Font, "Arial", -11, clWindowText, fsBold);

    auto indicator = [this](int Left, int Top, int Width, int Height, TAlignment Alignment, const char* Caption,
                            TColor Color, const QString& Hint) {
        auto* l = Place(new TLabel(this), SwitchPanel, Left, Top, Width, Height);
        l->SetCursor(crHandUp);
        l->SetHint(Hint);
        l->SetAlignment(Alignment);
        l->SetAutoSize(false);
        l->SetCaption(QString::fromLatin1(Caption));
        SetFont(l->Font, "Arial", -11, Color, fsBold);
        l->FontChanged();
        l->SetShowHint(true);
        l->SetTransparent(true);
        return l;
    };
    // A label without a caption, one pixel high, serves as a dividing line. It must not be
    // transparent, or its green would not be painted.
    auto line = [this](int Left, int Top) {
        auto* l = Place(new TLabel(this), SwitchPanel, Left, Top, 105, 1);
        l->SetAutoSize(false);
        l->SetColor(clGreen);
        l->SetTransparent(false);
        return l;
    };
    // The indicators start in clGreen except "Digital", which starts in clLime. They carry the
    // hand cursor and a hint because they are switches as well as lamps.
    TTimeLabel = indicator(4, 3, 45, 14, taLeftJustify, "T Time", clGreen, tr("Time elapsed (track)"));
    TLeftLabel = indicator(64, 3, 45, 14, taRightJustify, "T Left", clGreen, tr("Time left (track)"));
    DTimeLabel = indicator(4, 14, 45, 14, taLeftJustify, "D Time", clGreen, tr("Time elapsed (disc)"));
    DLeftLabel = indicator(64, 14, 45, 14, taRightJustify, "D Left", clGreen, tr("Time left (disc)"));
    Label1 = line(4, 29);
    Repeat2Label = indicator(4, 31, 55, 18, taLeftJustify, "Repeat M", clGreen,
                             tr("Play several discs"));
    IntroscanLabel = indicator(54, 31, 55, 14, taRightJustify, "Introcan", clGreen, tr("Intro scan"));
    RepeatLabel = indicator(4, 43, 47, 14, taLeftJustify, "Repeat", clGreen, tr("Continuous play"));
    ShuffleLabel = indicator(54, 43, 55, 14, taRightJustify, "Shuffle", clGreen, tr("Shuffled order"));
    Label3 = line(3, 59);
    ProgramLabel = indicator(4, 60, 55, 14, taLeftJustify, "Program", clGreen, tr("Programme (one disc)"));
    Label2 = indicator(66, 60, 43, 14, taRightJustify, "Digital", clLime, tr("Digital playing"));
}

void Tf_MainForm::CreateComponents()
{
    ServiceTimer = std::make_unique<TTimer>(this);
    ServiceTimer->SetInterval(int(TPlayer::TickMs.count()));
    // Armed for what is due (PlanServiceTick): the second heard is shown
    // when it is heard, not up to a twentieth of a second off.
    ServiceTimer->SetPrecise(true);
    // Stays off until PlanServiceTick() finds something due. The interval given above is a
    // starting value, which is replaced each time a tick is planned.
    ServiceTimer->SetEnabled(false);
    ServiceTimer->OnTimer = [this](TObject* s) { ServiceTimerTimer(s); };

    SystemMenu = std::make_unique<TPopupMenu>();
    m_Minimize = SystemMenu->Add(tr("&Minimize"));
    m_Restore = SystemMenu->Add(tr("&Restore"));
    m_Restore->SetEnabled(false);
    N1 = SystemMenu->Add(QStringLiteral("-"));
    m_AlwaysOnTop = SystemMenu->Add(tr("Always on &Top"));
    N2 = SystemMenu->Add(QStringLiteral("-"));
    m_Mixer = SystemMenu->Add(tr("External &Mixer"));
    m_Mixer->SetVisible(false);
    m_Setup = SystemMenu->Add(tr("&Setup"));
    m_Setup->SetVisible(false);
    N4 = SystemMenu->Add(QStringLiteral("-"));
    N4->SetVisible(false);
    ShowCurrentTrack1 = SystemMenu->Add(tr("Show Current Track"));
    ShowLastCommand1 = SystemMenu->Add(tr("Show Last Command"));
    ShowCDStatus1 = SystemMenu->Add(tr("Show CD Status"));
    ShowDiskID1 = SystemMenu->Add(tr("Copy Disk ID"));
    ChooseRelease1 = SystemMenu->Add(tr("C&hoose Release…"));
    LookUpAgain1 = SystemMenu->Add(tr("Look Up Titles A&gain"));
    AddDisc1 = SystemMenu->Add(tr("Add This Disc to M&usicBrainz…"));
    ShowLastError1 = SystemMenu->Add(tr("Show Last Error"));
    N5 = SystemMenu->Add(QStringLiteral("-"));
    DebugMode1 = SystemMenu->Add(tr("&Debug Mode"));
    N3 = SystemMenu->Add(QStringLiteral("-"));
    m_Exit = SystemMenu->Add(tr("Exit                    Alt+F4"));
    m_Exit->OnClick = [this](TObject* s) { m_ExitClick(s); };
    // The menu that a click on the disc picture opens takes the second click
    // of a double click on the picture; it hands it back here.
    SystemMenu->OnSecondClick = [this](QPoint At) {
        if (QRect(SystemImage->mapToGlobal(QPoint(0, 0)), SystemImage->size()).contains(At))
            SystemImageDblClick(SystemImage);
    };

    RxTrayIcon1 = std::make_unique<TRxTrayIcon>();
    RxTrayIcon1->SetHint(QStringLiteral("Tonvik"));
    RxTrayIcon1->SetIcon(DiscIcon());
    // The icon gets a plain pointer to the menu, which SystemMenu goes on owning; the disc picture
    // in the caption bar opens the same menu.
    RxTrayIcon1->SetPopupMenu(SystemMenu.get());
    RxTrayIcon1->OnClick = [this](TObject* s) { RxTrayIcon1Click(s); };
    RxTrayIcon1->OnDblClick = [this](TObject* s) { RxTrayIcon1DblClick(s); };
    RxTrayIcon1->OnShownChange = [this](TObject* s) { RxTrayIcon1ShownChange(s); };

    AppEvents1 = std::make_unique<TAppEvents>();
    // The form and the application both report activation to these handlers. One change may call
    // them twice, which does no harm, as they do no more than set the caption's colour.
    AppEvents1->OnActivate = [this](TObject* s) { FormActivate(s); };
    AppEvents1->OnDeactivate = [this](TObject* s) { FormDeactivate(s); };
    // Runs whenever the event queue has been emptied. Whatever an event changed in Player or in
    // DoorFlags is therefore taken into account without each handler having to start the timer
    // itself.
    AppEvents1->OnIdle = [this](TObject*) { PlanServiceTick(); };
    ConnectSystemMenu();
    BindTitles();
}

// Start-up and close

void Tf_MainForm::FormCreate(TObject*)
{
    // Fits the form to its panels with the one-pixel frame on the right and at the bottom: 542 + 2
    // = 544 wide and 26 + 184 + 1 = 211 high.
    SetBounds(Left(), Top(), MainPanel->Width() + 2, MainPanel->Top() + MainPanel->Height() + 1);

    if (FindCdDriveLetters().empty()) {
        ServiceTimer->SetEnabled(false);
        ShowMessageBox(QT_TRANSLATE_NOOP("Messages", "Can't find any CD-ROM drive in this system. Exiting!"),
                       QT_TRANSLATE_NOOP("Messages", "Error!"), TMsgIcon::Error);
        // Asks for the end and returns with FCreated still false. In that state PlanServiceTick()
        // plans nothing, the tray handler does nothing, and no cursors have been set that would
        // need removing.
        RequestApplicationEnd();
        return;
    }

    LoadConfiguration();

    Screen::SetCursor(crHandUp, HandUpCursor());
    Screen::SetCursor(crHandDown, HandDownCursor());
    FCursorsLoaded = true;

    // The icon appears only now that the program will run: while the box
    // about a missing drive is open there is none. Where the desktop shows it
    // the icon is the program's handle and the window stays off the task bar;
    // without it the window keeps its task bar button, its only way back
    // after minimising.
    RxTrayIcon1->SetActive(true);
    if (RxTrayIcon1->Shown())
        SetShowInTaskbar(false);
    // Set last, since it opens the way for PlanServiceTick() and RxTrayIcon1ShownChange(). A
    // change of the icon reported during SetActive() above is ignored; the test of Shown() has
    // dealt with it.
    FCreated = true;
}

void Tf_MainForm::LoadConfiguration()
{
    Link->SetTransport(TTransport::Stopped);
    CurrentDevice = 0;
    TSettingsKey key(Organisation, ApplicationName);
    if (key.OpenKey(ConfigGroup)) {
        int value = 0;
        // The cast keeps the low eight bits, so the range check below looks at value and not at
        // CurrentDevice. A stored 300 becomes 44 here, and the check then sees 300 and puts the
        // index back to 0.
        if (key.ReadInteger(ConfigValue, value))
            CurrentDevice = uint8_t(value);
        // A stored index beyond the devices found now (a drive was removed)
        // would select an empty entry; the first device is selected instead.
        if (value < 0 || value >= CdDeviceCount)
            CurrentDevice = 0;
        // When no mode is stored SetTimeMode() is not called, and the player keeps the mode it
        // has.
        if (int mode = tmDiscTime; key.ReadInteger(TimeModeValue, mode))
            Player->SetTimeMode(mode);
        int volume = 100;
        key.ReadInteger(VolumeValue, volume);
        // Stored as whole per cent and used as a fraction, so 85 becomes 0.85. SaveConfiguration()
        // turns it back.
        SetWaveVolume(volume / 100.0);
        bool onTop = false;
        ReadMenuSettings(key, onTop);
        SetAlwaysOnTop(onTop);
        ApplyChosenReadSpeed(ReaderHoldsDrive());
        LoadPlayModes(key);
        LoadTitleSettings(key);
        key.CloseKey();
    } else {
        ShowMessageBox(
            QT_TRANSLATE_NOOP("Messages", "Error accessing the settings. The configuration cannot be restored."),
            QT_TRANSLATE_NOOP("Messages", "Error!"), TMsgIcon::Warning);
    }
    // Reached with or without the settings; when they could not be opened, device 0 is selected.
    // The link changes to the drive first, and then the player is told that a drive has been
    // selected.
    Link->SelectDevice(CurrentDevice);
    Player->DeviceSelected();
    DiskChar->SetShowHint(true);
    DoorFlags = 0;
}

void Tf_MainForm::FormClose(TObject*, TCloseAction&)
{
    // The exit item and the close button have already called this before Close(), so it runs a
    // second time on those ways and must bear that. The double click on the disc picture calls
    // Close() alone and relies on the call here.
    StopForExit();
    if (FCursorsLoaded) {
        Screen::RemoveCursor(crHandUp);
        Screen::RemoveCursor(crHandDown);
        FCursorsLoaded = false;
    }
    SaveConfiguration();
}

void Tf_MainForm::SaveConfiguration()
{
    TSettingsKey key(Organisation, ApplicationName);
    // The chain stops at the first step that fails: what was written before it stays written, what
    // follows is not tried, and one message covers every case. The volume is rounded because a
    // fraction such as 0.29 times 100 comes out just below 29, and cutting it off would lose one
    // per cent at each save.
    if (!key.OpenKey(ConfigGroup) || !key.WriteInteger(ConfigValue, CurrentDevice) ||
        !key.WriteInteger(TimeModeValue, Player->TimeMode()) || !WriteMenuSettings(key, m_AlwaysOnTop->Checked()) ||
        !key.WriteInteger(VolumeValue, int(std::lround(WaveVolume() * 100))) ||
        !SavePlayModes(key) || !SaveTitleSettings(key)) {
        ShowMessageBox(
            QT_TRANSLATE_NOOP("Messages", "Error accessing the settings. The configuration cannot be saved."),
            QT_TRANSLATE_NOOP("Messages", "Error!"), TMsgIcon::Warning);
        return;
    }
    key.CloseKey();
}

// Transport

void Tf_MainForm::PlayBtnClick(TObject*)
{
    Player->Play();
}

void Tf_MainForm::StopBtnClick(TObject*)
{
    Player->Stop();
}

void Tf_MainForm::PauseBtnClick(TObject*)
{
    Player->Pause();
}

void Tf_MainForm::PressPlay()
{
    // Works the key on the panel instead of calling Player->Play(), so that a command from
    // elsewhere goes the way of a click. PressPause() and PressStop() do the same.
    PlayBtn->Press();
}

void Tf_MainForm::PressPause()
{
    PauseBtn->Press();
}

void Tf_MainForm::PressStop()
{
    StopBtn->Press();
}

void Tf_MainForm::StopForExit()
{
    Player->StopForExit();
}

void Tf_MainForm::m_ExitClick(TObject*)
{
    StopForExit();
    Close();
}

void Tf_MainForm::SpeedButton2Click(TObject*)
{
    StopForExit();
    Close();
}

void Tf_MainForm::ServiceTimerTimer(TObject*)
{
    // With TicksByHand set, time does not follow the clock: each call is taken as exactly one
    // TickMs after the last tick, so the same calls give the same steps however fast they come.
    const auto Now = TicksByHand ? Player->LastTickAt() + TPlayer::TickMs : std::chrono::steady_clock::now();
    // Must be cleared here. PlannedTickAt is now in the past, and with the flag still set
    // PlanServiceTick() would take any later time as already covered and never plan the next tick.
    TickPlanned = false;
    DoorStep();
    if (Player->Tick(Now))
        ShowSyncState();
}

// Asks Player when it next needs a tick and sets the timer for that moment, or turns it off when
// nothing is due. A moving door is passed along as a reason of its own, since its pictures advance
// by ticks even when nothing plays.
void Tf_MainForm::PlanServiceTick()
{
    if (!FCreated || TicksByHand)
        return;
    const auto Now = std::chrono::steady_clock::now();
    const auto Due = Player->NextTickDue(Now, DoorFlags != 0);
    if (!Due) {
        ServiceTimer->SetEnabled(false);
        TickPlanned = false;
        return;
    }
    // A tick already planned for the same time or earlier stays: it plans
    // again when it comes. Moving it later at each look would never let it
    // come while the program keeps waking (the place heard moves by a
    // millisecond or two between two looks).
    if (TickPlanned && *Due >= PlannedTickAt - std::chrono::milliseconds(2))
        return;
    // Reached when no tick is planned or when the new time is more than 2 ms earlier. With a tick
    // planned for 1000 ms, a new time of 998 leaves it alone and 997 moves it forward.
    TickPlanned = true;
    PlannedTickAt = *Due;
    // Rounded up so that the tick does not come before its time: 12.3 ms becomes 13. A time
    // already past gives zero or less, which the clamp raises to 1 ms. A wait above a minute is
    // cut to 60000 ms, and the tick that comes then leads to a new plan.
    const auto Wait = std::chrono::ceil<std::chrono::milliseconds>(*Due - Now).count();
    // Turned off and on around the new interval, so that the wait counts from now and not from an
    // earlier start.
    ServiceTimer->SetEnabled(false);
    ServiceTimer->SetInterval(int(std::clamp<int64_t>(Wait, 1, 60000)));
    ServiceTimer->SetEnabled(true);
}

void Tf_MainForm::ShowSyncState()
{
    // A read that could not be joined since the last look shows, even when
    // a later join has made good again.
    const int32_t state = SyncState.load();
    // The exchange stands first so that it runs at every look and clears the mark even when state
    // is 1. One missed read shows red once, and a later look with state -1 turns the sign to
    // clLime. Any other state leaves the colour as it is.
    if (SyncMissed.exchange(false) || state == 1)
        SyncBits->SetColor1(clRed);
    else if (state == -1)
        SyncBits->SetColor1(clLime);
}

void Tf_MainForm::StartDoorClosing()
{
    // Starts from the opposite end, whatever picture was showing, so that the whole movement is
    // seen. DoorStep() does the rest, one page at each tick.
    nb_CDImages->SetPageIndex(dpOpen);
    DoorFlags |= dfClosing;
}

void Tf_MainForm::StartDoorOpening()
{
    nb_CDImages->SetPageIndex(dpClosed);
    DoorFlags |= dfOpening;
}

// Moves the door by one page for each flag that is set and drops the flag at the end of the way.
// From dpOpen to dpClosed takes three ticks. If a move starts while the opposite one is under way,
// both flags are set for a while; the old one is dropped when its end is met, which costs the new
// move one tick.
void Tf_MainForm::DoorStep()
{
    if ((DoorFlags & dfClosing) && nb_CDImages->PageIndex() < dpClosed) {
        nb_CDImages->SetPageIndex(nb_CDImages->PageIndex() + 1);
        if (nb_CDImages->PageIndex() == dpClosed)
            DoorFlags &= uint8_t(~dfClosing);
    }
    if ((DoorFlags & dfOpening) && nb_CDImages->PageIndex() > dpOpen) {
        nb_CDImages->SetPageIndex(nb_CDImages->PageIndex() - 1);
        if (nb_CDImages->PageIndex() == dpOpen)
            DoorFlags &= uint8_t(~dfOpening);
    }
}

// The device selector

void Tf_MainForm::ShowCurrentDevice()
{
    // Without a drive the place shows a dash and both arrows take their variant for no further
    // drive. Returning here also keeps the code below from reading an entry of an empty list.
    if (CdDeviceCount == 0) {
        DiskChar->SetCharacter('-');
        UpArrow->SetVariant(2);
        DownArrow->SetVariant(2);
        return;
    }
    const TCdDevice device = CdDeviceList[CurrentDevice < MaxCdDevices ? CurrentDevice : 0];
    // The names are kept in one flat table with 16 places for each target and 256 for each host:
    // host 1, target 2, unit 0 is 256 + 32 + 0 = 288. An address beyond the table gets an empty
    // name, and the hint then ends after the last colon.
    const int index = device.Host * 256 + device.Target * 16 + device.Lun;
    const std::string name = index < CdDeviceNameCount ? CdDeviceNames[index] : std::string();
    DiskChar->SetHint(QStringLiteral("%1:%2:%3:%4")
                          .arg(device.Host)
                          .arg(device.Target)
                          .arg(device.Lun)
                          .arg(QString::fromStdString(name)));
    DiskChar->SetCharacter(std::to_string(unsigned(CurrentDevice))[0]);
    // With three drives, drive 0 has only the down arrow lit, drive 1 has both, and drive 2 only
    // the up arrow, because 2 >= 3 - 1.
    UpArrow->SetVariant(CurrentDevice > 0 ? 1 : 2);
    DownArrow->SetVariant(CurrentDevice >= CdDeviceCount - 1 ? 2 : 1);
}

void Tf_MainForm::UpArrowClick(TObject*)
{
    Application::CancelHint();
    Player->DeviceUp();
}

void Tf_MainForm::DownArrowClick(TObject*)
{
    Application::CancelHint();
    Player->DeviceDown();
}

// The chrome

void Tf_MainForm::FormActivate(TObject*)
{
    CaptionPanel->SetColor(clNavy);
}

void Tf_MainForm::FormDeactivate(TObject*)
{
    CaptionPanel->SetColor(clGray);
}

void Tf_MainForm::FormShow(TObject*)
{
    // FormCreate() tested this before the window was first shown. The test is repeated at each
    // show, so a tray icon that has appeared since then also takes the window off the task bar.
    if (RxTrayIcon1->Shown())
        SetShowInTaskbar(false);
}

QPoint Tf_MainForm::DragTarget() const
{
    // Counts from where the drag began and not from the last move, so skipped moves leave no error
    // behind. A window that was at (340, 442), with the pointer gone from (400, 450) to (410,
    // 445), belongs at (350, 437).
    return DragWindowStart + (QCursor::pos() - DragCursorStart);
}

void Tf_MainForm::CaptionLabelMouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (Button != mbLeft)
        return;
    // Where the compositor places the windows (Wayland) a program cannot move
    // its own window; it asks the compositor to run the move instead.
    if (!Application::CanPlaceWindows()) {
        // There is no handle until the window has a native one, and then nothing happens.
        // CaptionDragging stays false on this way, so the move and release handlers leave the
        // window to the compositor.
        if (QWindow* w = windowHandle())
            w->startSystemMove();
        return;
    }
    // The label already holds the pointer while the button is down, so the
    // moves and the release come here even outside the window.
    CaptionDragging = true;
    DragCursorStart = QCursor::pos();
    DragWindowStart = ScreenPosition();
}

void Tf_MainForm::CaptionLabelMouseMove(TObject*, TShiftState, int, int)
{
    // Moving the window can bring a further mouse move before SetBounds() has returned.
    // CaptionMoving marks that case: the inner call resets it and leaves without moving the window
    // again.
    if (!CaptionDragging || CaptionMoving) {
        CaptionMoving = false;
        return;
    }
    CaptionMoving = true;
    const QPoint target = DragTarget();
    if (target != ScreenPosition()) {
        SetBounds(target.x(), target.y(), Width(), Height());
        update();
    }
    CaptionMoving = false;
}

void Tf_MainForm::CaptionLabelMouseUp(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (Button != mbLeft || !CaptionDragging)
        return;
    // The window is placed once more at the release, which makes good a last move that the guard
    // above skipped.
    const QPoint target = DragTarget();
    SetBounds(target.x(), target.y(), Width(), Height());
    CaptionMoving = false;
    CaptionDragging = false;
}

void Tf_MainForm::CaptionLabelDblClick(TObject* Sender)
{
    if (SmallBtn->Visible())
        SmallBtnClick(Sender);
    else
        MaxBtnClick(Sender);
}

void Tf_MainForm::SystemImageClick(TObject*)
{
    const QPoint at = ScreenPosition();
    SystemMenu->Popup(at.x() + SystemImage->Left(), at.y() + SystemImage->Top() + SystemImage->Height());
}

void Tf_MainForm::SystemImageDblClick(TObject*)
{
    Close();
}

void Tf_MainForm::SpeedButton1Click(TObject*)
{
    // Without the icon on the screen a hidden window could never come back:
    // there the button minimises the window, which keeps its task bar button.
    if (!RxTrayIcon1->Shown()) {
        SetShowInTaskbar(true);
        Minimize();
        return;
    }
    // Hidden first, so that leaving the task bar does not show it once more.
    Hide();
    SetShowInTaskbar(false);
}

// Changes to the compact view: the text fields and the number keys are hidden and the lower row
// moves up by 99 pixels, as from 102 to 3 and from 152 to 53. Hiding DiskName also reaches the
// event filter of TTitles, which stops the scrolling.
void Tf_MainForm::SmallBtnClick(TObject*)
{
    MaxBtn->SetVisible(true);
    // Both buttons get the same place, so the one that appears lies under the pointer and a second
    // click there switches back.
    MaxBtn->SetLeft(24);
    SmallBtn->SetLeft(24);
    SmallBtn->SetVisible(false);
    SetClientHeight(113);
    // Gives 113 - 25 - 3 = 85, which leaves 3 pixels below the transport keys, as they end at 53 +
    // 29 = 82.
    MainPanel->SetHeight(ClientHeight() - CaptionPanel->Height() - 3);
    DiskName->SetVisible(false);
    SongName->SetVisible(false);
    ArtistName->SetVisible(false);
    BtnTrackPanel->SetVisible(false);
    DigitPanel->SetTop(3);
    Image1->SetTop(3);
    nb_CDImages->SetTop(11);
    SwitchPanel->SetTop(3);
    PlayerPanel->SetTop(53);
}

// Undoes SmallBtnClick(). The positions repeat those given when the panels were made, so a control
// moved there must be moved here too. The main panel gets back its 212 - 25 - 3 = 184 pixels, and
// showing DiskName lets long titles scroll again.
void Tf_MainForm::MaxBtnClick(TObject*)
{
    MaxBtn->SetVisible(false);
    MaxBtn->SetLeft(24);
    SmallBtn->SetLeft(24);
    SmallBtn->SetVisible(true);
    SetClientHeight(212);
    MainPanel->SetHeight(ClientHeight() - CaptionPanel->Height() - 3);
    DigitPanel->SetTop(102);
    Image1->SetTop(102);
    nb_CDImages->SetTop(110);
    SwitchPanel->SetTop(102);
    PlayerPanel->SetTop(152);
    DiskName->SetVisible(true);
    SongName->SetVisible(true);
    ArtistName->SetVisible(true);
    BtnTrackPanel->SetVisible(true);
}

void Tf_MainForm::RxTrayIcon1DblClick(TObject*)
{
    Restore();
}

void Tf_MainForm::RxTrayIcon1Click(TObject*)
{
    // Most trays today report a click and never a double click; the click
    // shows the window as the double click does.
    Restore();
}

void Tf_MainForm::RxTrayIcon1ShownChange(TObject*)
{
    // A tray that goes away takes the icon with it: a window hidden to it
    // comes back, with a task bar button, rather than be lost.
    if (FCreated && !RxTrayIcon1->Shown() && !Visible()) {
        SetShowInTaskbar(true);
        Restore();
    }
}
