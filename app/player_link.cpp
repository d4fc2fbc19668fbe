/*
 * Carries out the player's abstract requests with the playback functions, the drive list and the
 * main form. Most methods pass straight through; the rest keep shared state in step, such as
 * PlayerState, NextSector and CurrentDevice, which live outside the class. Opening the output
 * clears the buffer counters and sets the next sector first, while a flush does so only after it
 * has succeeded. Requests for the window, such as redrawing and timers, go through the form
 * reference.
 */
#include "app/player_link.h"

#include "app/system_menu_actions.h"
#include "app/u_Player.h"
#include "engine/digital_playback.h"
#include "engine/disc_lookup.h"
#include "platform/dialogs.h"

void TPlayerLink::SetTransport(TTransport State)
{
    // Indexed by the value of TTransport, so the entries must follow that enum's order. Its last
    // two states both become psPaused.
    static constexpr uint8_t States[] = {psStopped, psBuffering, psPlaying, psPaused, psPaused};
    PlayerState = States[size_t(State)];
}

bool TPlayerLink::OpenOutput(int32_t Sector)
{
    ResetBufferCounters();
    NextSector = Sector;
    return OpenWaveOutput();
}

bool TPlayerLink::FlushOutput(int32_t Sector)
{
    // A failed flush leaves the counters and NextSector describing what is still queued.
    if (!FlushWaveOutput())
        return false;
    ResetBufferCounters();
    NextSector = Sector;
    return true;
}

void TPlayerLink::CloseOutput()
{
    CloseWaveOutput();
}

void TPlayerLink::PauseOutput()
{
    PauseWaveOutput();
}

void TPlayerLink::ResumeOutput()
{
    RestartWaveOutput();
}

bool TPlayerLink::HeardBytes(uint64_t& Bytes) const
{
    return WaveOutputPositionBytes(Bytes);
}

bool TPlayerLink::OutputQueued() const
{
    return WaveBlockCount > 0;
}

bool TPlayerLink::PrebufferIn() const
{
    // The leading :: reaches the free function; without it the method would call itself without
    // end.
    return ::PrebufferIn();
}

void TPlayerLink::FeedOutput()
{
    PlaybackSecondTick();
}

TPlaybackVerdict TPlayerLink::CheckEnd()
{
    const TPlaybackEnd End = CheckPlaybackEnd();
    return {End.Stop, End.Box};
}

void TPlayerLink::ApplyReadSpeed()
{
    ApplyChosenReadSpeed(FForm.ReaderHoldsDrive());
}

void TPlayerLink::StartReader(int32_t Start, int32_t End)
{
    StartReadingThread(Start, true, End);
}

void TPlayerLink::StopReader()
{
    try {
        StopReadingThread();
    } catch (...) {
        // The old reader is kept apart from the next whatever its end was.
    }
}

void TPlayerLink::SetReaderEnd(int32_t End)
{
    ::SetReaderEnd(End);
}

bool TPlayerLink::ReaderAtDiscEnd() const
{
    return ReaderReachedDiscEnd();
}

bool TPlayerLink::ReaderFilling() const
{
    return ::ReaderFilling();
}

int TPlayerLink::DeviceCount() const
{
    return CdDeviceCount;
}

int TPlayerLink::Device() const
{
    return CurrentDevice;
}

void TPlayerLink::SelectDevice(int Index)
{
    CurrentDevice = uint8_t(Index);
    // The list is read only inside its MaxCdDevices entries; a larger index falls back to the
    // first.
    const TCdDevice Device = CdDeviceList[CurrentDevice < MaxCdDevices ? CurrentDevice : 0];
    SelectCdDevice(Device.Host, Device.Target, Device.Lun);
    FForm.ShowCurrentDevice();
}

void TPlayerLink::LookUpDisc()
{
    ::LookUpDisc();
}

uint64_t TPlayerLink::FindNextDisc(bool Repeat)
{
    const std::vector<TCdDevice> Drives(CdDeviceList, CdDeviceList + CdDeviceCount);
    return FindNextDiscDrive(Drives, CurrentDevice, Repeat);
}

void TPlayerLink::DropNextDisc()
{
    DropNextDiscDrive();
}

void TPlayerLink::Changed()
{
    FForm.DrawPlayer();
}

void TPlayerLink::SetTimer(TPlayerTimer Timer, int IntervalMs)
{
    // The order must match TPlayerTimer, whose value is the index.
    TTimer* Timers[] = {FForm.KeypadTimer.get(), FForm.ScanTimer.get(), FForm.JumpStartTimer.get()};
    TTimer* Which = Timers[size_t(Timer)];
    // Stopping first means that an interval of 0 or less just stops the timer, and a positive one
    // starts the wait afresh.
    Which->SetEnabled(false);
    if (IntervalMs > 0) {
        Which->SetInterval(IntervalMs);
        Which->SetEnabled(true);
    }
}

void TPlayerLink::Beep()
{
    MessageBeep();
}

void TPlayerLink::ShowError(const std::string& Text)
{
    ShowMessageBox(Text, QT_TRANSLATE_NOOP("Messages", "Error!"), TMsgIcon::Error);
}

void TPlayerLink::DeviceChanged()
{
    FForm.ForgetTitles();
}
