#include "platform/vcl/xembed_tray.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <string>
#include <xcb/xcb.h>

namespace {

uint32_t InternAtom(xcb_connection_t* Connection, const std::string& Name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        Connection, xcb_intern_atom(Connection, 0, uint16_t(Name.size()), Name.c_str()), nullptr);
    const uint32_t atom = reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

TXEmbedTray::TXEmbedTray()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    FConnection = x11->connection();
    // The screen Qt opened: the one the display name chooses.
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        screen = 0;
    std::free(host);
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(FConnection));
    for (int i = 0; i < screen && roots.rem > 1; ++i)
        xcb_screen_next(&roots);
    FRoot = roots.data->root;
    FSelection = InternAtom(FConnection, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
    FManager = InternAtom(FConnection, "MANAGER");
    // Qt's own windows already listen to the root window's structure events,
    // which carry the MANAGER messages; this filter sees them before Qt does.
    QCoreApplication::instance()->installNativeEventFilter(this);
    Follow(CurrentOwner());
}

TXEmbedTray::~TXEmbedTray()
{
    if (FConnection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

uint32_t TXEmbedTray::CurrentOwner() const
{
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(FConnection, xcb_get_selection_owner(FConnection, FSelection), nullptr);
    const uint32_t owner = reply ? reply->owner : uint32_t(XCB_WINDOW_NONE);
    std::free(reply);
    return owner;
}

void TXEmbedTray::Follow(uint32_t Owner)
{
    // The owner's window is watched first and the owner asked again after, so
    // that an owner that ended in between is not taken for a live one. The X
    // server drops the selection of a destroyed window, so this ends.
    while (Owner != XCB_WINDOW_NONE) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_generic_error_t* error = xcb_request_check(
            FConnection, xcb_change_window_attributes_checked(FConnection, Owner, XCB_CW_EVENT_MASK, &mask));
        const bool watched = error == nullptr;
        std::free(error);
        const uint32_t now = CurrentOwner();
        if (now == Owner && watched)
            break;
        Owner = now == Owner ? uint32_t(XCB_WINDOW_NONE) : now;
    }
    if (Owner == FOwner)
        return;
    FOwner = Owner;
    if (OnChange)
        OnChange();
}

bool TXEmbedTray::nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*)
{
    if (EventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(Message);
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->window == FRoot && message->type == FManager && message->format == 32 &&
            message->data.data32[1] == FSelection)
            Follow(message->data.data32[2]);
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (FOwner != XCB_WINDOW_NONE && reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == FOwner)
            Follow(CurrentOwner());
        break;
    default:
        break;
    }
    return false;
}
