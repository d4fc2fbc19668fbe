// Tonvik tests: reading the CD-Text packs of a READ TOC format 5 reply.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cd_text.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Writes the check word of the 18-byte pack at Pack.
void Seal(uint8_t* Pack)
{
    const uint16_t crc = CdTextPackCrc(Pack);
    Pack[16] = static_cast<uint8_t>(crc >> 8);
    Pack[17] = static_cast<uint8_t>(crc);
}

// One pack from its first four bytes and twelve text bytes; the check word is added.
TBytes Pack(std::initializer_list<uint8_t> Bytes)
{
    TBytes pack(Bytes);
    EXPECT_EQ(pack.size(), 16u);
    pack.resize(18);
    Seal(pack.data());
    return pack;
}

// A reply: the header with the data length, then the packs.
TBytes Reply(const std::vector<TBytes>& Packs)
{
    TBytes reply(4, 0);
    for (const TBytes& pack : Packs)
        reply.insert(reply.end(), pack.begin(), pack.end());
    const size_t length = reply.size() - 2;
    reply[0] = static_cast<uint8_t>(length >> 8);
    reply[1] = static_cast<uint8_t>(length);
    return reply;
}

// A disc of four tracks as a drive hands it out, in ISO-8859-1:
//   disc     "Café Noir"     "Ana"
//   track 1  "Été"           "Bo"
//   track 2  TAB ("Été")     TAB ("Bo")
//   track 3  "Nuit blanche"  "Cy"
//   track 4  "Fin"           TAB ("Cy")
// The titles run over three packs: the second starts two characters into
// track 1's title, the third eight characters into track 3's.
std::vector<TBytes> SamplePacks(uint8_t Code = CdTextIso8859_1)
{
    return {
        Pack({0x80, 0, 0, 0x00, 'C', 'a', 'f', 0xE9, ' ', 'N', 'o', 'i', 'r', 0, 0xC9, 't'}),
        Pack({0x80, 1, 1, 0x02, 0xE9, 0, '\t', 0, 'N', 'u', 'i', 't', ' ', 'b', 'l', 'a'}),
        Pack({0x80, 3, 2, 0x08, 'n', 'c', 'h', 'e', 0, 'F', 'i', 'n', 0, 0, 0, 0}),
        Pack({0x81, 0, 3, 0x00, 'A', 'n', 'a', 0, 'B', 'o', 0, '\t', 0, 'C', 'y', 0}),
        Pack({0x81, 4, 4, 0x00, '\t', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        // Size information: code, tracks 1 to 4, 3 title and 2 performer
        // packs, 3 size packs, last pack 7, English.
        Pack({0x8F, 0, 5, 0x00, Code, 1, 4, 0, 3, 2, 0, 0, 0, 0, 0, 0}),
        Pack({0x8F, 1, 6, 0x00, 0, 0, 0, 0, 0, 0, 0, 3, 7, 0, 0, 0}),
        Pack({0x8F, 2, 7, 0x00, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}),
    };
}

// The result in words: "disc title/performer | track 1 ... | ...".
std::string Describe(const TCdText& Text)
{
    std::string words = Text.Disc.Title + "/" + Text.Disc.Performer;
    for (const TCdTextEntry& track : Text.Tracks)
        words += " | " + track.Title + "/" + track.Performer;
    return words;
}

// Parses exactly Length bytes from a buffer of their own, so that reading
// one byte past them trips the address sanitizer.
bool ParseOwnCopy(const TBytes& Reply, size_t Length, TCdText& Text)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[Length == 0 ? 1 : Length]);
    if (Length > 0)
        std::memcpy(copy.get(), Reply.data(), Length);
    return ParseCdTextReply(Length == 0 ? nullptr : copy.get(), Length, Text);
}

bool IsUtf8(const std::string& Text)
{
    for (size_t i = 0; i < Text.size();) {
        const unsigned char c = static_cast<unsigned char>(Text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > Text.size())
            return false;
        for (size_t j = 1; j < length; ++j)
            if ((static_cast<unsigned char>(Text[i + j]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

} // namespace

TEST(CdTextPack, TheCheckWordIsTheInvertedCcittCrcOfTheFirstSixteenBytes)
{
    // Three size packs of a published CD-Text sample, with their check words.
    const TBytes published[] = {
        {0x8F, 0x00, 0x08, 0x00, 0x00, 0x01, 0x02, 0x00, 0x05, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF3, 0x00},
        {0x8F, 0x01, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x36, 0x1B},
        {0x8F, 0x02, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x87, 0xED},
    };
    for (const TBytes& pack : published) {
        EXPECT_EQ(CdTextPackCrc(pack.data()), (pack[16] << 8) | pack[17]);
        EXPECT_TRUE(CdTextPackIntact(pack.data()));
        for (size_t byte : {size_t(0), size_t(9), size_t(15), size_t(17)}) {
            TBytes broken = pack;
            broken[byte] ^= 0x01;
            EXPECT_FALSE(CdTextPackIntact(broken.data())) << "byte " << byte;
        }
    }
}

struct TCdTextCase {
    const char* Name;
    std::function<TBytes()> Make;
    const char* Expected; // Describe's words; null: no titles
};

class CdTextReplies : public ::testing::TestWithParam<TCdTextCase> {};

TEST_P(CdTextReplies, GiveTheTitlesTheIntactPacksHold)
{
    const TCdTextCase& c = GetParam();
    const TBytes reply = c.Make();
    TCdText text;
    const bool found = ParseOwnCopy(reply, reply.size(), text);
    if (c.Expected == nullptr) {
        EXPECT_FALSE(found) << Describe(text);
        EXPECT_TRUE(text.Empty()) << Describe(text);
    } else {
        EXPECT_TRUE(found);
        EXPECT_EQ(Describe(text), c.Expected);
    }
}

namespace {

constexpr const char* Whole =
    "Café Noir/Ana | Été/Bo | Été/Bo | Nuit blanche/Cy | Fin/Cy";

// The sample with one byte of pack Index changed after its check word was made.
TBytes Spoiled(size_t Index)
{
    std::vector<TBytes> packs = SamplePacks();
    packs[Index][6] ^= 0x20;
    return Reply(packs);
}

TBytes InBlock(uint8_t Block)
{
    std::vector<TBytes> packs = SamplePacks();
    for (TBytes& pack : packs) {
        pack[3] = static_cast<uint8_t>((pack[3] & 0x8F) | (Block << 4));
        Seal(pack.data());
    }
    return Reply(packs);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Table, CdTextReplies,
    ::testing::Values(
        TCdTextCase{"whole", [] { return Reply(SamplePacks()); }, Whole},
        // A bad pack is skipped; the text it cut short is left out, and the
        // next text that starts whole in a later pack is kept.
        TCdTextCase{"second_title_pack_bad", [] { return Spoiled(1); },
                    "Café Noir/Ana | /Bo | /Bo | /Cy | Fin/Cy"},
        TCdTextCase{"first_title_pack_bad", [] { return Spoiled(0); },
                    "/Ana | /Bo | /Bo | Nuit blanche/Cy | Fin/Cy"},
        // Without its size information the block is read as ISO-8859-1.
        TCdTextCase{"size_packs_bad", [] {
                        std::vector<TBytes> packs = SamplePacks();
                        packs[5][16] ^= 0xFF;
                        return Reply(packs);
                    },
                    Whole},
        // A drive that leaves every check word zero: the packs count as they
        // are; one non-zero check word that does not fit still drops its pack.
        TCdTextCase{"all_check_words_zero", [] {
                        std::vector<TBytes> packs = SamplePacks();
                        for (TBytes& pack : packs)
                            pack[16] = pack[17] = 0;
                        return Reply(packs);
                    },
                    Whole},
        TCdTextCase{"zero_check_words_but_one_wrong", [] {
                        std::vector<TBytes> packs = SamplePacks();
                        for (TBytes& pack : packs)
                            pack[16] = pack[17] = 0;
                        packs[1][17] = 0x01;
                        return Reply(packs);
                    },
                    nullptr},
        TCdTextCase{"ascii", [] { return Reply(SamplePacks(CdTextAscii)); },
                    "Caf? Noir/Ana | ?t?/Bo | ?t?/Bo | Nuit blanche/Cy | Fin/Cy"},
        TCdTextCase{"unknown_code", [] { return Reply(SamplePacks(0x81)); }, nullptr},
        // Only the first language block counts.
        TCdTextCase{"second_block_only", [] { return InBlock(1); }, nullptr},
        TCdTextCase{"second_block_after_the_first", [] {
                        TBytes reply = Reply(SamplePacks());
                        TBytes other = InBlock(1);
                        reply.insert(reply.end(), other.begin() + 4, other.end());
                        const size_t length = reply.size() - 2;
                        reply[0] = static_cast<uint8_t>(length >> 8);
                        reply[1] = static_cast<uint8_t>(length);
                        return reply;
                    },
                    Whole},
        // The packs are read as far as the data length says, and no further
        // than the reply goes; a pack cut short is left out.
        TCdTextCase{"length_says_three_packs", [] {
                        TBytes reply = Reply(SamplePacks());
                        reply[0] = 0;
                        reply[1] = 2 + 3 * 18;
                        return reply;
                    },
                    "Café Noir/ | Été/ | Été/ | Nuit blanche/ | Fin/"},
        TCdTextCase{"length_says_more_than_came", [] {
                        TBytes reply = Reply(SamplePacks());
                        reply[0] = 0xFF;
                        reply[1] = 0xFF;
                        return reply;
                    },
                    Whole},
        TCdTextCase{"cut_in_the_second_performer_pack", [] {
                        TBytes reply = Reply(SamplePacks());
                        reply.resize(4 + 4 * 18 + 10);
                        return reply;
                    },
                    "Café Noir/Ana | Été/Bo | Été/Bo | Nuit blanche/Cy | Fin/"},
        TCdTextCase{"header_only", [] { return Reply({}); }, nullptr},
        TCdTextCase{"three_bytes", [] { return TBytes{0, 1, 0}; }, nullptr},
        TCdTextCase{"empty", [] { return TBytes{}; }, nullptr},
        // Double-byte characters in MS-JIS: 日本 for the disc, 音楽 for track
        // 1, and a double TAB for track 2.
        TCdTextCase{"ms_jis", [] {
                        return Reply({
                            Pack({0x80, 0, 0, 0x80, 0x93, 0xFA, 0x96, 0x7B, 0, 0, 0x89, 0xB9, 0x8A, 0x79, 0, 0}),
                            Pack({0x80, 2, 1, 0x80, '\t', '\t', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                            Pack({0x8F, 0, 2, 0x00, CdTextMsJis, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0}),
                        });
                    },
                    "日本/ | 音楽/ | 音楽/"},
        // A byte MS-JIS does not have becomes a replacement character, a
        // lead byte without its second byte too.
        TCdTextCase{"ms_jis_broken", [] {
                        return Reply({
                            Pack({0x80, 0, 0, 0x00, 'A', 0xA0, 'B', 0x93, 0, 0, 0, 0, 0, 0, 0, 0}),
                            Pack({0x8F, 0, 1, 0x00, CdTextMsJis, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}),
                        });
                    },
                    "A\xEF\xBF\xBD" "B\xEF\xBF\xBD/"}),
    [](const ::testing::TestParamInfo<TCdTextCase>& Info) { return std::string(Info.param.Name); });

TEST(CdTextReply, ControlCharactersAreLeftOutAndTrackNinetyNineIsTheLast)
{
    // Track 99's text lands in Tracks[98]; track 100's is dropped.
    const TBytes reply = Reply({
        Pack({0x80, 0, 0, 0x00, 'A', 0x07, 'B', 0x85, 0, 0, 0, 0, 0, 0, 0, 0}),
        Pack({0x80, 99, 1, 0x00, 'L', 'a', 's', 't', 0, 'X', 0, 0, 0, 0, 0, 0}),
    });
    TCdText text;
    ASSERT_TRUE(ParseCdTextReply(reply.data(), reply.size(), text));
    EXPECT_EQ(text.Disc.Title, "AB");
    ASSERT_EQ(text.Tracks.size(), 99u);
    EXPECT_EQ(text.Track(99).Title, "Last");
    EXPECT_EQ(text.Track(98), TCdTextEntry{});
    EXPECT_EQ(text.Track(100), TCdTextEntry{});
    EXPECT_EQ(text.Track(0), TCdTextEntry{});
}

// Random replies, valid replies cut anywhere or claiming any length, and valid
// packs with random changes (with and without a check word that fits them):
// the parser reads none of them past its end, and whatever it finds is UTF-8
// for at most 99 tracks, unchanged by bytes beyond the stated length.
TEST(CdTextReply, NoReplyMakesItReadPastTheEndOrReturnAnythingButText)
{
    std::mt19937 random(20261215);
    const auto Below = [&random](size_t Bound) {
        return std::uniform_int_distribution<size_t>(0, Bound - 1)(random);
    };
    const TBytes sample = Reply(SamplePacks());
    for (int round = 0; round < 4000; ++round) {
        TBytes reply;
        switch (round % 4) {
        case 0: // random bytes
            reply.resize(Below(600));
            for (uint8_t& byte : reply)
                byte = static_cast<uint8_t>(random());
            break;
        case 1: // the sample cut anywhere, claiming any length
            reply.assign(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(Below(sample.size() + 1)));
            if (reply.size() >= 2) {
                reply[0] = static_cast<uint8_t>(random());
                reply[1] = static_cast<uint8_t>(random());
            }
            break;
        default: { // the sample with random changes, half of them made to look intact
            reply = sample;
            // More packs from the same store, so that the sequence is long.
            for (size_t copies = Below(4); copies > 0; --copies)
                reply.insert(reply.end(), sample.begin() + 4, sample.end());
            const size_t packs = (reply.size() - 4) / 18;
            for (size_t changes = 1 + Below(8); changes > 0; --changes)
                reply[4 + Below(packs * 18)] = static_cast<uint8_t>(random());
            if (round % 4 == 3)
                for (size_t p = 0; p < packs; ++p)
                    Seal(&reply[4 + p * 18]);
            const size_t length = Below(2) == 0 ? reply.size() - 2 : Below(0x10000);
            reply[0] = static_cast<uint8_t>(length >> 8);
            reply[1] = static_cast<uint8_t>(length);
            break;
        }
        }
        TCdText text;
        const bool found = ParseOwnCopy(reply, reply.size(), text);
        ASSERT_EQ(found, !text.Empty());
        ASSERT_LE(text.Tracks.size(), 99u);
        std::vector<std::string> texts = {text.Disc.Title, text.Disc.Performer};
        for (const TCdTextEntry& track : text.Tracks) {
            texts.push_back(track.Title);
            texts.push_back(track.Performer);
        }
        for (const std::string& words : texts)
            ASSERT_TRUE(IsUtf8(words)) << "round " << round;

        // Bytes after the stated length change nothing.
        if (reply.size() >= 4) {
            const size_t stated = std::min(reply.size(), 2 + ((size_t(reply[0]) << 8) | reply[1]));
            TBytes longer(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(stated));
            longer[0] = static_cast<uint8_t>((stated - 2) >> 8);
            longer[1] = static_cast<uint8_t>(stated - 2);
            const TBytes tail = Reply(SamplePacks());
            longer.insert(longer.end(), tail.begin() + 4, tail.end());
            TCdText again;
            ParseOwnCopy(longer, longer.size(), again);
            ASSERT_EQ(Describe(again), Describe(text)) << "round " << round;
        }
    }
}
