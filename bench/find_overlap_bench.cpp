// Times the overlap search on typical audio, on silence and on its worst
// cases, the early candidates and the late ones below them, and checks that
// the fast search gives the reference's answer each time.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/ring_buffer.h"
#include "tests/engine/overlap_reference.h"

namespace {

constexpr int32_t ReadBytes = SectorsPerRead * CdSectorSize;

struct TShape {
    const char* Name;
    std::vector<uint8_t> Tail, Data;
};

using TSearch = int32_t (*)(const uint8_t*, const uint8_t*, int32_t, int32_t);

// Calls Search until a fifth of a second has passed (at least 3 times) and
// gives the mean time of one call.
double MicrosecondsPerCall(TSearch Search, const TShape& Shape, int32_t& Result)
{
    const auto Begin = std::chrono::steady_clock::now();
    int Calls = 0;
    std::chrono::duration<double, std::micro> Elapsed{};
    do {
        Result = Search(Shape.Tail.data(), Shape.Data.data(), static_cast<int32_t>(Shape.Data.size()),
                        OverlapWindow);
        ++Calls;
        Elapsed = std::chrono::steady_clock::now() - Begin;
    } while (Calls < 3 || Elapsed.count() < 200000);
    return Elapsed.count() / Calls;
}

// A disc of noise, the ring's tail ending at RingEnd, and a read that starts
// Late bytes after the nominal place (11760 bytes before RingEnd).
TShape LateRead(const char* Name, int32_t Late, std::mt19937& Random)
{
    std::vector<uint8_t> Disc(3 * ReadBytes);
    for (auto& Byte : Disc)
        Byte = static_cast<uint8_t>(Random());
    const int32_t RingEnd = ReadBytes;
    const int32_t ReadStart = RingEnd - OverlapSectors * CdSectorSize + Late;
    return {Name, std::vector<uint8_t>(Disc.begin() + RingEnd - OverlapWindow, Disc.begin() + RingEnd),
            std::vector<uint8_t>(Disc.begin() + ReadStart, Disc.begin() + ReadStart + ReadBytes)};
}

TShape Zeros(const char* Name)
{
    return {Name, std::vector<uint8_t>(OverlapWindow, 0), std::vector<uint8_t>(ReadBytes, 0)};
}

} // namespace

int main()
{
    std::mt19937 Random(1);
    std::vector<TShape> Shapes;

    // Typical: noisy audio read exactly at the requested sector (nominal end 11759).
    Shapes.push_back(LateRead("typical audio, nominal match", 0, Random));

    // Silence: every candidate matches; the one nearest the nominal end wins.
    Shapes.push_back(Zeros("silence"));

    // The early side's worst case: every window matches but for one byte at
    // the far end of the comparison, so the candidate-by-candidate search
    // compares almost the whole window 5880 times and finds nothing there. The
    // late side then joins at once: its windows leave out the odd byte.
    TShape Worst = Zeros("worst case, no early match, late at once");
    Worst.Tail[0] = 1;
    Shapes.push_back(Worst);

    // The same with the odd byte at the other end of the window, the worst
    // case for a comparison that runs forwards. Every late window holds the
    // odd byte too, at the same end: no match on either side.
    TShape WorstForward = Zeros("worst case (other end), no match");
    WorstForward.Tail[OverlapWindow - 1] = 1;
    Shapes.push_back(WorstForward);

    // Near-worst with a match at the last early candidate.
    TShape Late = Worst;
    Late.Name = "worst case, match at the last candidate";
    Late.Data[1] = 1;
    Shapes.push_back(Late);
    TShape LateForward = WorstForward;
    LateForward.Name = "worst case (other end), match at the last";
    LateForward.Data[11753] = 1;
    Shapes.push_back(LateForward);

    // Reads that start late: the early candidates all fail, the late side joins.
    Shapes.push_back(LateRead("typical audio, 2000 bytes late", 2000, Random));
    Shapes.push_back(LateRead("typical audio, 9408 bytes late (last)", 9408, Random));
    Shapes.push_back(LateRead("typical audio, 9500 bytes late (none)", 9500, Random));

    // The late side's worst cases: both sides nearly match everywhere. With
    // the odd bytes at the front of the ring's tail and of the read, every
    // early window fails at its oldest byte and every late window at the
    // read's first byte: the end that a backward comparison reaches last.
    // (With the odd byte last in the tail instead, both sides fail at the
    // ring's newest byte, the end a forward comparison reaches last: that is
    // the "other end" case above.)
    TShape LateWorst = Worst;
    LateWorst.Name = "late worst case, no match";
    LateWorst.Data[0] = 1;
    Shapes.push_back(LateWorst);
    // Both with a match at the last late candidate.
    TShape LateWorstMatch = LateWorst;
    LateWorstMatch.Name = "late worst case, match at the last";
    LateWorstMatch.Tail[OverlapWindow - CdSectorSize] = 1;
    Shapes.push_back(LateWorstMatch);
    TShape LateWorstForwardMatch = WorstForward;
    LateWorstForwardMatch.Name = "late worst case (other end), match at the last";
    LateWorstForwardMatch.Data[LastLateCandidate] = 1;
    Shapes.push_back(LateWorstForwardMatch);
    // A 4-byte frame repeated, the tail shifted by three bytes and one of its
    // bytes 3000 before the end changed: every candidate in step with the
    // frames, early or late with a window longer than 3000 bytes, is a near
    // miss somewhere in the middle; the highest late window in step that
    // leaves out the changed byte joins.
    TShape Frames = Zeros("repeated frame, one byte changed");
    for (size_t i = 0; i < Frames.Data.size(); ++i)
        Frames.Data[i] = static_cast<uint8_t>(0x10 + i % 4);
    for (int32_t i = 0; i < OverlapWindow; ++i)
        Frames.Tail[i] = static_cast<uint8_t>(0x10 + (i + 3) % 4);
    Frames.Tail[OverlapWindow - 3000] ^= 0x80;
    Shapes.push_back(Frames);

    std::printf("%-48s %11s %13s %7s %7s\n", "data", "fast us", "reference us", "fast", "ref");
    bool Same = true;
    for (const TShape& Shape : Shapes) {
        int32_t Fast = 0, Reference = 0;
        const double FastUs = MicrosecondsPerCall(&FindOverlapEnd, Shape, Fast);
        const double ReferenceUs = MicrosecondsPerCall(&PlainOverlapEnd, Shape, Reference);
        std::printf("%-48s %11.1f %13.1f %7d %7d\n", Shape.Name, FastUs, ReferenceUs, Fast, Reference);
        Same = Same && Fast == Reference;
    }
    std::printf(Same ? "results agree\n" : "RESULTS DIFFER\n");
    return Same ? 0 : 1;
}
