// Tonvik: the player state and the selected device, shared by the window and the engine.
#include "engine/player_state.h"

std::atomic<uint8_t> PlayerState{psStopped};
std::atomic<uint8_t> CurrentHost{0};
std::atomic<uint8_t> CurrentTarget{0};
std::atomic<uint8_t> CurrentLun{0};

void SelectCdDevice(uint8_t Host, uint8_t Target, uint8_t Lun)
{
    CurrentHost = Host;
    CurrentTarget = Target;
    CurrentLun = Lun;
}
