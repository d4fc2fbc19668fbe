// Tonvik: the disc's titles and performers from its CD-Text packs.
#include "engine/cd_text.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace {

constexpr int HighestTrack = 99;

constexpr char32_t Replacement = 0xFFFD;

bool IsControl(char32_t Code)
{
    return Code < 0x20 || (Code >= 0x7F && Code < 0xA0);
}

std::string Latin1ToUtf8(const std::string& Raw)
{
    std::string Out;
    for (unsigned char C : Raw)
        if (!IsControl(C))
            AppendUtf8(Out, C);
    return Out;
}

std::string AsciiToUtf8(const std::string& Raw)
{
    std::string Out;
    for (unsigned char C : Raw)
        if (C >= 0x80)
            Out += '?';
        else if (!IsControl(C))
            Out += static_cast<char>(C);
    return Out;
}

bool IsShiftJisLead(unsigned char C)
{
    return (C >= 0x81 && C <= 0x9F) || (C >= 0xE0 && C <= 0xFC);
}

// What can be read of MS-JIS without a conversion table: ASCII, the
// half-width katakana, and a replacement character for every double-byte one.
std::string ShiftJisWithoutTable(const std::string& Raw)
{
    std::string Out;
    for (size_t i = 0; i < Raw.size(); ++i) {
        const unsigned char C = static_cast<unsigned char>(Raw[i]);
        if (C < 0x80)
            AppendUtf8(Out, C);
        else if (C >= 0xA1 && C <= 0xDF)
            AppendUtf8(Out, 0xFF61 + (C - 0xA1));
        else {
            AppendUtf8(Out, Replacement);
            if (IsShiftJisLead(C))
                ++i;
        }
    }
    return Out;
}

// MS-JIS (Microsoft's Shift JIS) through the C library's converter; a
// sequence it cannot read becomes one replacement character.
std::string MsJisToUtf8(const std::string& Raw)
{
    iconv_t Converter = iconv_open("UTF-8", "CP932");
    if (Converter == reinterpret_cast<iconv_t>(-1))
        Converter = iconv_open("UTF-8", "SHIFT_JIS");
    std::string Decoded;
    if (Converter == reinterpret_cast<iconv_t>(-1)) {
        Decoded = ShiftJisWithoutTable(Raw);
    } else {
        std::string Input = Raw;
        char* In = Input.data();
        size_t InLeft = Input.size();
        while (InLeft > 0) {
            char Room[256];
            char* Out = Room;
            size_t OutLeft = sizeof(Room);
            const size_t Result = iconv(Converter, &In, &InLeft, &Out, &OutLeft);
            Decoded.append(Room, static_cast<size_t>(Out - Room));
            if (Result != static_cast<size_t>(-1))
                continue;
            if ((errno == E2BIG && Out != Room) || InLeft == 0)
                continue;
            AppendUtf8(Decoded, Replacement);
            const size_t Skip = IsShiftJisLead(static_cast<unsigned char>(*In)) && InLeft >= 2 ? 2 : 1;
            In += Skip;
            InLeft -= Skip;
        }
        iconv_close(Converter);
    }
    // Control characters come out of the converter as themselves.
    std::string Out;
    for (char C : Decoded)
        if (static_cast<unsigned char>(C) >= 0x20 && C != 0x7F)
            Out += C;
    return Out;
}

// One kind of text (titles or performers) as its packs arrive: the raw bytes
// of each track's text, and the text being gathered.
struct TTextStream {
    std::array<std::string, HighestTrack + 1> Raw;
    int Track = 0;
    std::string Current;
    bool Whole = false; // Current holds its text from the first byte on
    int LastSequence = -1;

    void Take(const uint8_t* Pack)
    {
        const int PackTrack = Pack[1] & 0x7F;
        const int Position = Pack[3] & 0x0F; // characters of the text in earlier packs
        const bool DoubleByte = (Pack[3] & 0x80) != 0;
        const int Sequence = Pack[2];
        // A pack that goes on with a text belongs to it only when it follows
        // the pack before without a gap; otherwise its first text is cut.
        const bool Follows = Whole && PackTrack == Track && ((LastSequence + 1) & 0xFF) == Sequence;
        if (Position == 0 || !Follows) {
            Track = PackTrack;
            Current.clear();
            Whole = Position == 0;
        }
        LastSequence = Sequence;
        const size_t Unit = DoubleByte ? 2 : 1;
        for (size_t At = 4; At + Unit <= 4 + CdTextPackTextSize; At += Unit) {
            const bool Ends = Pack[At] == 0 && (Unit == 1 || Pack[At + 1] == 0);
            if (!Ends) {
                Current.append(reinterpret_cast<const char*>(Pack + At), Unit);
                continue;
            }
            // The padding after the last text ends empty texts, which change nothing.
            if (Whole && Track <= HighestTrack && !Current.empty())
                Raw[static_cast<size_t>(Track)] = Current;
            ++Track;
            Current.clear();
            Whole = true;
        }
    }

    // A TAB, or two for double-byte characters, repeats the track before.
    void ResolveRepeats()
    {
        for (size_t T = 0; T < Raw.size(); ++T)
            if (Raw[T] == "\t" || Raw[T] == "\t\t")
                Raw[T] = T == 0 ? std::string() : Raw[T - 1];
    }
};

} // namespace

bool CdTextPackIntact(const uint8_t* Pack)
{
    return CdTextPackCrc(Pack) == ((Pack[16] << 8) | Pack[17]);
}

bool TCdText::Empty() const
{
    return Disc == TCdTextEntry{} && Tracks.empty();
}

TCdTextEntry TCdText::Track(int Number) const
{
    if (Number < 1 || static_cast<size_t>(Number) > Tracks.size())
        return {};
    return Tracks[static_cast<size_t>(Number - 1)];
}

bool ParseCdTextReply(const uint8_t* Reply, size_t Length, TCdText& Text)
{
    Text = TCdText{};
    if (Reply == nullptr || Length < 4)
        return false;
    // The data length counts the bytes after its own two.
    const size_t End = std::min(Length, 2 + ((size_t(Reply[0]) << 8) | Reply[1]));
    // Some drives hand the packs out with their check words left zero: when
    // every pack of the reply has a zero check word, the packs are taken as
    // they are. Otherwise a pack whose check word does not fit is dropped.
    bool Unchecked = End >= 4 + CdTextPackSize;
    for (size_t At = 4; At + CdTextPackSize <= End && Unchecked; At += CdTextPackSize)
        Unchecked = Reply[At + 16] == 0 && Reply[At + 17] == 0;
    TTextStream Titles, Performers;
    uint8_t Code = CdTextIso8859_1;
    for (size_t At = 4; At + CdTextPackSize <= End; At += CdTextPackSize) {
        const uint8_t* Pack = Reply + At;
        if ((!Unchecked && !CdTextPackIntact(Pack)) || ((Pack[3] >> 4) & 0x07) != 0 || (Pack[1] & 0x80) != 0)
            continue;
        if (Pack[0] == CdTextPackTitle)
            Titles.Take(Pack);
        else if (Pack[0] == CdTextPackPerformer)
            Performers.Take(Pack);
        else if (Pack[0] == CdTextPackSizeInfo && Pack[1] == 0)
            Code = Pack[4]; // the first of the three size packs starts with it
    }
    std::string (*Decode)(const std::string&) = nullptr;
    switch (Code) {
    case CdTextIso8859_1:
        Decode = Latin1ToUtf8;
        break;
    case CdTextAscii:
        Decode = AsciiToUtf8;
        break;
    case CdTextMsJis:
        Decode = MsJisToUtf8;
        break;
    default:
        return false;
    }
    Titles.ResolveRepeats();
    Performers.ResolveRepeats();
    Text.Disc = {Decode(Titles.Raw[0]), Decode(Performers.Raw[0])};
    for (size_t T = 1; T <= HighestTrack; ++T) {
        TCdTextEntry Entry{Decode(Titles.Raw[T]), Decode(Performers.Raw[T])};
        if (Entry == TCdTextEntry{})
            continue;
        Text.Tracks.resize(T);
        Text.Tracks[T - 1] = std::move(Entry);
    }
    return !Text.Empty();
}
