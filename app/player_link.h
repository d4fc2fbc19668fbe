// Tonvik: what links the player to the playback engine, the drives and the
// main window.
#pragma once

#include "player/player.h"

// Naming the class is enough here, since only a reference is kept; the source file includes the
// full form to use its members.
class Tf_MainForm;

// One object plays both roles, so the player's engine calls and its window calls reach the same
// form. It holds no playback state of its own.
class TPlayerLink : public TPlayerEngine, public TPlayerHost {
public:
    explicit TPlayerLink(Tf_MainForm& Form) : FForm(Form) {}

    // The engine.
    void SetTransport(TTransport State) override;
    bool OpenOutput(int32_t Sector) override;
    bool FlushOutput(int32_t Sector) override;
    void CloseOutput() override;
    void PauseOutput() override;
    void ResumeOutput() override;
    // The result comes back through Bytes, and the return value tells whether it could be had.
    bool HeardBytes(uint64_t& Bytes) const override;
    bool OutputQueued() const override;
    bool PrebufferIn() const override;
    void FeedOutput() override;
    TPlaybackVerdict CheckEnd() override;
    void ApplyReadSpeed() override;
    void StartReader(int32_t Start, int32_t End) override;
    void StopReader() override;
    void SetReaderEnd(int32_t End) override;
    bool ReaderAtDiscEnd() const override;
    bool ReaderFilling() const override;
    int DeviceCount() const override;
    int Device() const override;
    void SelectDevice(int Index) override;
    void LookUpDisc() override;
    uint64_t FindNextDisc(bool Repeat) override;
    void DropNextDisc() override;

    // The window.
    void Changed() override;
    void SetTimer(TPlayerTimer Timer, int IntervalMs) override;
    void Beep() override;
    void ShowError(const std::string& Text) override;
    void DeviceChanged() override;

private:
    // Not owned, and as a reference it cannot be changed later: the form must outlive this object.
    Tf_MainForm& FForm;
};
