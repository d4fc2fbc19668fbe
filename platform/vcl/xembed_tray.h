// Whether an X11 system tray (the XEmbed protocol) is on the program's screen.
#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>

struct xcb_connection_t;

// A tray is there while some client owns the selection _NET_SYSTEM_TRAY_S<n>
// of the screen. A new owner announces itself with a MANAGER message to the
// root window, and an owner ends with its window; both arrive as X events, so
// nothing is asked of the X server while the tray stays as it is. Away from
// X11 there is never such a tray.
class TXEmbedTray : public QAbstractNativeEventFilter {
public:
    TXEmbedTray();
    ~TXEmbedTray() override;
    TXEmbedTray(const TXEmbedTray&) = delete;
    TXEmbedTray& operator=(const TXEmbedTray&) = delete;

    bool Present() const { return FOwner != 0; }
    // A tray appeared or went away (on the main thread).
    std::function<void()> OnChange;

    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr* Result) override;

private:
    uint32_t CurrentOwner() const;
    void Follow(uint32_t Owner);

    xcb_connection_t* FConnection = nullptr;
    uint32_t FRoot = 0;
    uint32_t FSelection = 0;
    uint32_t FManager = 0;
    uint32_t FOwner = 0;
};
