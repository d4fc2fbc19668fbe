// Times the overlap search on typical audio, on silence and on its worst case,
// and checks that the fast search gives the reference's answer each time.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/ring_buffer.h"

namespace {

struct TShape {
    const char* Name;
    std::vector<uint8_t> Tail, Data;
};

double MicrosecondsPerCall(int32_t (*Search)(const uint8_t*, const uint8_t*), const TShape& Shape, int Calls,
                           int32_t& Result)
{
    const auto Begin = std::chrono::steady_clock::now();
    for (int i = 0; i < Calls; ++i)
        Result = Search(Shape.Tail.data(), Shape.Data.data());
    const auto End = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(End - Begin).count() / Calls;
}

} // namespace

int main()
{
    const size_t ReadBytes = SectorsPerRead * CdSectorSize;
    std::mt19937 Random(1);
    std::vector<TShape> Shapes;

    // Typical: noisy audio read exactly at the requested sector (nominal end 11759).
    TShape Typical{"typical audio, nominal match", {}, std::vector<uint8_t>(ReadBytes)};
    for (auto& Byte : Typical.Data)
        Byte = static_cast<uint8_t>(Random());
    Typical.Tail.assign(Typical.Data.begin() + 11760 - OverlapWindow, Typical.Data.begin() + 11760);
    Shapes.push_back(Typical);

    // Silence: every candidate matches; the first one wins at once.
    Shapes.push_back({"silence", std::vector<uint8_t>(OverlapWindow, 0), std::vector<uint8_t>(ReadBytes, 0)});

    // The worst case: every window matches but for one byte at the far end of
    // the comparison, so the candidate-by-candidate search compares almost the
    // whole window 5880 times and finds nothing.
    TShape Worst{"worst case, no match", std::vector<uint8_t>(OverlapWindow, 0), std::vector<uint8_t>(ReadBytes, 0)};
    Worst.Tail[0] = 1;
    Shapes.push_back(Worst);

    // The same with the odd byte at the other end of the window, the worst
    // case for a comparison that runs forwards.
    TShape WorstForward{"worst case (other end), no match", std::vector<uint8_t>(OverlapWindow, 0),
                        std::vector<uint8_t>(ReadBytes, 0)};
    WorstForward.Tail[OverlapWindow - 1] = 1;
    Shapes.push_back(WorstForward);

    // Near-worst with a match at the last candidate.
    TShape Late = Worst;
    Late.Name = "worst case, match at the last candidate";
    Late.Data[1] = 1;
    Shapes.push_back(Late);
    TShape LateForward = WorstForward;
    LateForward.Name = "worst case (other end), match at the last";
    LateForward.Data[11753] = 1;
    Shapes.push_back(LateForward);

    std::printf("%-42s %12s %12s %8s %8s\n", "data", "fast us", "reference us", "fast", "ref");
    bool Same = true;
    for (const TShape& Shape : Shapes) {
        int32_t Fast = 0, Reference = 0;
        const double FastUs = MicrosecondsPerCall(&FindOverlapEnd, Shape, 2000, Fast);
        const double ReferenceUs = MicrosecondsPerCall(&FindOverlapEndByCandidates, Shape, 20, Reference);
        std::printf("%-42s %12.1f %12.1f %8d %8d\n", Shape.Name, FastUs, ReferenceUs, Fast, Reference);
        Same = Same && Fast == Reference;
    }
    std::printf(Same ? "results agree\n" : "RESULTS DIFFER\n");
    return Same ? 0 : 1;
}
