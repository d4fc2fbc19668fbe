/*
 * Puts the player on a D-Bus connection as an MPRIS object: calls from clients become callbacks
 * into the program, and changes of the player's state go out as signals. Start registers a
 * TMprisObject, whose handleMessage passes a call on to the property branch or the method branch.
 * Both work from the service's FState, and an accepted request is answered before its callback
 * runs. In this code FState changes only in SetState, which compares the old and the new state to
 * choose the properties to announce. No signal is sent until Start has succeeded.
 */
#include "platform/mpris.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The two interfaces as the protocol describes them, for clients that look
// before they call (d-feet, gdbus introspect). Position changes all the time
// and CanControl never, so neither is announced when it changes.
const char* const InterfaceXml = R"(<interface name="org.mpris.MediaPlayer2">
  <method name="Raise"/>
  <method name="Quit"/>
  <property name="CanQuit" type="b" access="read"/>
  <property name="Fullscreen" type="b" access="readwrite"/>
  <property name="CanSetFullscreen" type="b" access="read"/>
  <property name="CanRaise" type="b" access="read"/>
  <property name="HasTrackList" type="b" access="read"/>
  <property name="Identity" type="s" access="read"/>
  <property name="DesktopEntry" type="s" access="read"/>
  <property name="SupportedUriSchemes" type="as" access="read"/>
  <property name="SupportedMimeTypes" type="as" access="read"/>
</interface>
<interface name="org.mpris.MediaPlayer2.Player">
  <method name="Next"/>
  <method name="Previous"/>
  <method name="Pause"/>
  <method name="PlayPause"/>
  <method name="Stop"/>
  <method name="Play"/>
  <method name="Seek">
    <arg name="Offset" type="x" direction="in"/>
  </method>
  <method name="SetPosition">
    <arg name="TrackId" type="o" direction="in"/>
    <arg name="Position" type="x" direction="in"/>
  </method>
  <method name="OpenUri">
    <arg name="Uri" type="s" direction="in"/>
  </method>
  <signal name="Seeked">
    <arg name="Position" type="x"/>
  </signal>
  <property name="PlaybackStatus" type="s" access="read"/>
  <property name="Rate" type="d" access="readwrite"/>
  <property name="Metadata" type="a{sv}" access="read">
    <annotation name="org.qtproject.QtDBus.QtTypeName" value="QVariantMap"/>
  </property>
  <property name="Volume" type="d" access="readwrite"/>
  <property name="LoopStatus" type="s" access="readwrite"/>
  <property name="Shuffle" type="b" access="readwrite"/>
  <property name="Position" type="x" access="read">
    <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
  </property>
  <property name="MinimumRate" type="d" access="read"/>
  <property name="MaximumRate" type="d" access="read"/>
  <property name="CanGoNext" type="b" access="read"/>
  <property name="CanGoPrevious" type="b" access="read"/>
  <property name="CanPlay" type="b" access="read"/>
  <property name="CanPause" type="b" access="read"/>
  <property name="CanSeek" type="b" access="read"/>
  <property name="CanControl" type="b" access="read">
    <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
  </property>
</interface>
)";

// The properties of each interface, in the order GetAll lists them.
const QStringList RootProperties = {
    QStringLiteral("CanQuit"),      QStringLiteral("Fullscreen"),          QStringLiteral("CanSetFullscreen"),
    QStringLiteral("CanRaise"),     QStringLiteral("HasTrackList"),        QStringLiteral("Identity"),
    QStringLiteral("DesktopEntry"), QStringLiteral("SupportedUriSchemes"), QStringLiteral("SupportedMimeTypes")};
// GetAll walks these lists, while Get and Set go straight to TMprisObject::Property. A new
// property therefore needs an entry in the list, a branch in Property and a line in InterfaceXml;
// a name listed here but unknown to Property would put an invalid value into the GetAll reply.
const QStringList PlayerProperties = {
    QStringLiteral("PlaybackStatus"), QStringLiteral("Rate"),          QStringLiteral("Metadata"),
    QStringLiteral("Volume"),         QStringLiteral("Position"),      QStringLiteral("MinimumRate"),
    QStringLiteral("MaximumRate"),    QStringLiteral("CanGoNext"),     QStringLiteral("CanGoPrevious"),
    QStringLiteral("CanPlay"),        QStringLiteral("CanPause"),      QStringLiteral("CanSeek"),
    QStringLiteral("CanControl"),     QStringLiteral("LoopStatus"),    QStringLiteral("Shuffle")};
// Properties that the protocol lets clients write; the player keeps them as
// they are (it has one rate, one volume and no full screen).
const QStringList IgnoredWrites = {QStringLiteral("Fullscreen"), QStringLiteral("Rate")};

// The Player interface's transport methods.
const struct {
    const char* Member;
    TMprisCommand Command;
} TransportMethods[] = {{"Play", TMprisCommand::Play},
                        {"Pause", TMprisCommand::Pause},
                        {"PlayPause", TMprisCommand::PlayPause},
                        {"Stop", TMprisCommand::Stop}};

// The Stopped case leaves the switch and shares the last return, so a value outside the
// enumeration also reads as Stopped. With no default case, the compiler can warn when a new status
// is added without a name.
QString StatusName(TMprisStatus Status)
{
    switch (Status) {
    case TMprisStatus::Playing: return QStringLiteral("Playing");
    case TMprisStatus::Paused: return QStringLiteral("Paused");
    case TMprisStatus::Stopped: break;
    }
    return QStringLiteral("Stopped");
}

// The player's loop is a plain yes or no, so Track is never reported. A client that writes Track
// makes SetMode call OnLoop(true), and a state with Loop set then reads back as Playlist.
QString LoopName(bool Loop)
{
    return Loop ? QStringLiteral("Playlist") : QStringLiteral("None");
}

// Without a track id the map stays empty, which is how clients are told that there is no current
// track. Otherwise the id and the title are present, even if the title is empty, and the other
// keys are left out when their value is empty or not above zero.
QVariantMap Metadata(const TMprisState& State)
{
    QVariantMap map;
    if (State.TrackId.isEmpty())
        return map;
    // Wrapped as an object path so that it travels as D-Bus type o; a bare string would go out as
    // type s. SetPosition takes its track id as type o too.
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(State.TrackId)));
    map.insert(QStringLiteral("xesam:title"), State.Title);
    if (!State.Album.isEmpty())
        map.insert(QStringLiteral("xesam:album"), State.Album);
    if (!State.Artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), State.Artist);
    if (!State.AlbumArtist.isEmpty())
        map.insert(QStringLiteral("xesam:albumArtist"), State.AlbumArtist);
    if (State.TrackNumber > 0)
        map.insert(QStringLiteral("xesam:trackNumber"), State.TrackNumber);
    if (State.LengthUs > 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(State.LengthUs));
    if (!State.ArtUrl.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), State.ArtUrl);
    return map;
}

} // namespace

// The object on the bus. It answers every message itself, apart from the
// introspection and peer calls, which the bus layer answers from
// introspect().
class TMprisObject : public QDBusVirtualObject {
public:
    // The service creates this object in Start with itself as the argument and owns it through
    // FObject, so the reference must not be used once the service is gone.
    explicit TMprisObject(TMprisService& Service) : FService(Service) {}

    QString introspect(const QString&) const override { return QString::fromLatin1(InterfaceXml); }

    // Returning false leaves the message to Qt's bus layer; returning true says that it has been
    // answered here. The two Handle methods therefore send a reply or an error on each of their
    // paths before they return true.
    bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Bus) override
    {
        if (Message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const QString interface = Message.interface();
        if (interface == PropertiesInterface)
            return HandleProperties(Message, Bus);
        if (!interface.isEmpty() && interface != RootInterface && interface != PlayerInterface)
            return false; // Introspectable and Peer
        return HandleMethod(Message, Bus);
    }

    // An invalid QVariant means that the interface has no such property. Get turns that into an
    // error and Set uses it as its test for existence, so a real property must not return one. An
    // empty Metadata map is still a valid QVariant, so reading it without a track works.
    QVariant Property(const QString& Interface, const QString& Name) const
    {
        const TMprisState& s = FService.FState;
        if (Interface == RootInterface) {
            if (Name == QLatin1String("CanQuit") || Name == QLatin1String("CanRaise"))
                return true;
            if (Name == QLatin1String("Fullscreen") || Name == QLatin1String("CanSetFullscreen") ||
                Name == QLatin1String("HasTrackList"))
                return false;
            if (Name == QLatin1String("Identity"))
                return FService.FIdentity;
            if (Name == QLatin1String("DesktopEntry"))
                return FService.FDesktopEntry;
            if (Name == QLatin1String("SupportedUriSchemes") || Name == QLatin1String("SupportedMimeTypes"))
                return QStringList();
        } else if (Interface == PlayerInterface) {
            if (Name == QLatin1String("PlaybackStatus"))
                return StatusName(s.Status);
            if (Name == QLatin1String("Rate") || Name == QLatin1String("MinimumRate") ||
                Name == QLatin1String("MaximumRate"))
                return 1.0;
            if (Name == QLatin1String("Volume"))
                return s.Volume;
            if (Name == QLatin1String("Metadata"))
                return Metadata(s);
            if (Name == QLatin1String("LoopStatus"))
                return LoopName(s.Loop);
            if (Name == QLatin1String("Shuffle"))
                return s.Shuffle;
            // Asked for at the moment of the query, as the position is not taken from FState. It
            // counts as 0 while no OnPosition handler is set.
            if (Name == QLatin1String("Position"))
                return qlonglong(FService.OnPosition ? FService.OnPosition() : 0);
            // The single abilities are masked by CanControl, so a client sees false for all of
            // them while the player cannot be controlled, whatever the flags themselves say.
            // SetState applies the same mask when it looks for changes; the two have to agree.
            if (Name == QLatin1String("CanGoNext"))
                return s.CanControl && s.CanGoNext;
            if (Name == QLatin1String("CanGoPrevious"))
                return s.CanControl && s.CanGoPrevious;
            if (Name == QLatin1String("CanSeek"))
                return s.CanControl && s.CanSeek;
            if (Name == QLatin1String("CanPlay") || Name == QLatin1String("CanPause") ||
                Name == QLatin1String("CanControl"))
                return s.CanControl;
        }
        return {};
    }

private:
    static void Reply(const QDBusConnection& Bus, const QDBusMessage& Message, const QVariantList& Arguments = {})
    {
        QDBusMessage reply = Message.createReply(Arguments);
        Bus.send(reply);
    }
    static void Fail(const QDBusConnection& Bus, const QDBusMessage& Message, const char* Name, const QString& Text)
    {
        Bus.send(Message.createErrorReply(QString::fromLatin1(Name), Text));
    }
    // The match is exact and no argument is converted: Seek needs signature x, so a call with a
    // 32-bit i is refused. This check is also what makes it valid to index the argument list by
    // fixed positions after it.
    static bool HasSignature(const QDBusMessage& Message, const char* Signature)
    {
        return Message.signature() == QLatin1String(Signature);
    }

    bool HandleProperties(const QDBusMessage& Message, const QDBusConnection& Bus)
    {
        const QString member = Message.member();
        const QVariantList args = Message.arguments();
        if (member == QLatin1String("GetAll") && HasSignature(Message, "s")) {
            const QString interface = args[0].toString();
            QVariantMap all;
            // An unknown interface leaves the pointer null, the loop is skipped, and the client
            // gets an empty map, not an error.
            const QStringList* names = interface == RootInterface     ? &RootProperties
                                       : interface == PlayerInterface ? &PlayerProperties
                                                                      : nullptr;
            if (names)
                for (const QString& name : *names)
                    all.insert(name, Property(interface, name));
            // An interface the object does not have has no properties.
            Reply(Bus, Message, {all});
            return true;
        }
        if (member == QLatin1String("Get") && HasSignature(Message, "ss")) {
            const QVariant value = Property(args[0].toString(), args[1].toString());
            if (!value.isValid())
                Fail(Bus, Message, "org.freedesktop.DBus.Error.UnknownProperty",
                     QStringLiteral("No property %1 in %2").arg(args[1].toString(), args[0].toString()));
            else
                Reply(Bus, Message, {QVariant::fromValue(QDBusVariant(value))});
            return true;
        }
        if (member == QLatin1String("Set") && HasSignature(Message, "ssv")) {
            // The order of the tests matters: first that the property exists in the named
            // interface, then the three that can be changed, then the ignored ones. An ignored
            // write gets a normal reply without a look at its value: setting Rate to 2.0 succeeds,
            // and Rate still reads 1.0. Whatever remains, such as CanSeek, is refused as
            // read-only.
            const QString name = args[1].toString();
            if (!Property(args[0].toString(), name).isValid())
                Fail(Bus, Message, "org.freedesktop.DBus.Error.UnknownProperty",
                     QStringLiteral("No property %1 in %2").arg(name, args[0].toString()));
            else if (name == QLatin1String("LoopStatus") || name == QLatin1String("Shuffle") ||
                     name == QLatin1String("Volume"))
                SetMode(Message, Bus, name, args[2].value<QDBusVariant>().variant());
            else if (!IgnoredWrites.contains(name))
                Fail(Bus, Message, "org.freedesktop.DBus.Error.PropertyReadOnly",
                     QStringLiteral("Property %1 is read-only").arg(name));
            else
                Reply(Bus, Message);
            return true;
        }
        // Reached when the name or the signature did not fit above. Get with a single string is a
        // known method with wrong arguments and gives InvalidArgs; a name other than these three
        // gives UnknownMethod.
        const bool known = member == QLatin1String("Get") || member == QLatin1String("GetAll") ||
                           member == QLatin1String("Set");
        Fail(Bus, Message,
             known ? "org.freedesktop.DBus.Error.InvalidArgs" : "org.freedesktop.DBus.Error.UnknownMethod",
             QStringLiteral("No method %1 with signature '%2' in %3")
                 .arg(member, Message.signature(), PropertiesInterface));
        return true;
    }

    // A play mode set by a client: answered first, then handed on.
    void SetMode(const QDBusMessage& Message, const QDBusConnection& Bus, const QString& Name, const QVariant& Value)
    {
        if (Name == QLatin1String("LoopStatus")) {
            const QString loop = Value.toString();
            const bool known = loop == QLatin1String("None") || loop == QLatin1String("Track") ||
                               loop == QLatin1String("Playlist");
            if (Value.typeId() != QMetaType::QString || !known) {
                Fail(Bus, Message, "org.freedesktop.DBus.Error.InvalidArgs",
                     QStringLiteral("LoopStatus is None, Track or Playlist"));
                return;
            }
            Reply(Bus, Message);
            // The write has already been answered with success, so while CanControl is false it is
            // dropped without the client being told. FState is not touched here either: clients
            // see the new mode once SetState brings it.
            if (FService.FState.CanControl && FService.OnLoop)
                FService.OnLoop(loop != QLatin1String("None"));
            return;
        }
        if (Name == QLatin1String("Volume")) {
            if (Value.typeId() != QMetaType::Double) {
                Fail(Bus, Message, "org.freedesktop.DBus.Error.InvalidArgs", QStringLiteral("Volume is a double"));
                return;
            }
            Reply(Bus, Message);
            // Out-of-range values are clamped, not refused: 1.7 becomes 1.0 and -0.2 becomes 0.0.
            // Unlike loop and shuffle, the volume is handed on even while CanControl is false.
            if (FService.OnVolume)
                FService.OnVolume(std::clamp(Value.toDouble(), 0.0, 1.0));
            return;
        }
        if (Value.typeId() != QMetaType::Bool) {
            Fail(Bus, Message, "org.freedesktop.DBus.Error.InvalidArgs", QStringLiteral("Shuffle is a boolean"));
            return;
        }
        Reply(Bus, Message);
        if (FService.FState.CanControl && FService.OnShuffle)
            FService.OnShuffle(Value.toBool());
    }

    bool HandleMethod(const QDBusMessage& Message, const QDBusConnection& Bus)
    {
        const QString member = Message.member();
        const QString interface = Message.interface();
        // D-Bus lets a caller leave the interface out of a method call. Both flags are then true
        // and the member name alone decides, which is unambiguous because the two interfaces share
        // no method name.
        const bool root = interface.isEmpty() || interface == RootInterface;
        const bool player = interface.isEmpty() || interface == PlayerInterface;
        std::optional<TMprisCommand> transport;
        // Only the name is compared here. The signature is checked in the chain below, so Play
        // with an argument finds its entry in the table but still ends as an unknown method.
        for (const auto& t : TransportMethods)
            if (member == QLatin1String(t.Member))
                transport = t.Command;
        // The chain only picks what to do; nothing runs until the reply is sent. An empty command
        // with known still true means that the call is accepted without effect: OpenUri does this
        // on purpose, and so does Raise or Quit when its handler is not set.
        std::function<void()> command;
        bool known = true;
        if (root && member == QLatin1String("Raise") && HasSignature(Message, ""))
            command = FService.OnRaise;
        else if (root && member == QLatin1String("Quit") && HasSignature(Message, ""))
            command = FService.OnQuit;
        else if (player && transport && HasSignature(Message, ""))
            command = [this, c = *transport] { FService.Command(c); };
        else if (player && member == QLatin1String("Next") && HasSignature(Message, ""))
            command = [this] { FService.Track(FService.FState.CanGoNext, FService.OnNext); };
        else if (player && member == QLatin1String("Previous") && HasSignature(Message, ""))
            command = [this] { FService.Track(FService.FState.CanGoPrevious, FService.OnPrevious); };
        else if (player && member == QLatin1String("Seek") && HasSignature(Message, "x"))
            command = [this, offset = Message.arguments().value(0).toLongLong()] {
                // Track checks that seeking is allowed, but it can only see that the lambda itself
                // exists. Whether OnSeek is set therefore has to be tested inside the lambda.
                FService.Track(FService.FState.CanSeek, [this, offset] {
                    if (FService.OnSeek)
                        FService.OnSeek(offset);
                });
            };
        else if (player && member == QLatin1String("SetPosition") && HasSignature(Message, "ox"))
            command = [this, track = Message.arguments().value(0).value<QDBusObjectPath>().path(),
                       position = Message.arguments().value(1).toLongLong()] {
                FService.Track(FService.FState.CanSeek, [this, track, position] {
                    if (FService.OnSetPosition)
                        FService.OnSetPosition(track, position);
                });
            };
        else if (player && member == QLatin1String("OpenUri") && HasSignature(Message, "s"))
            command = nullptr;
        else
            known = false;

        if (!known) {
            Fail(Bus, Message, "org.freedesktop.DBus.Error.UnknownMethod",
                 QStringLiteral("No method %1 with signature '%2' in %3")
                     .arg(member, Message.signature(), interface.isEmpty() ? RootInterface : interface));
            return true;
        }
        // The reply goes out before the command runs, so the caller does not wait for the handler,
        // and Quit is answered before the program starts to close. It also means that success says
        // only that the call was understood, not that the player acted on it.
        Reply(Bus, Message);
        if (command)
            command();
        return true;
    }

    TMprisService& FService;
};

QDBusConnection SessionBus()
{
    // Qt runs its bus connections on a thread of its own, made by the first
    // request for a bus and stopped only after main() has returned. Qt's wait
    // for that thread returns before the thread's exit has released its
    // thread data (152 bytes, made here with the thread), and Qt drops the
    // storage key of that data soon after, as the program ends: when the
    // thread gets there only later (a loaded machine), the data is never
    // released and the leak check of the address sanitizer build reports it.
    // It is Qt's own and harmless at exit, so what Qt allocates here is not
    // counted as a leak; the checker's stack of it stops inside Qt, too short
    // for a suppression that names it.
#if defined(__SANITIZE_ADDRESS__)
    const __lsan::ScopedDisabler qtOwn;
#endif
    // The disabler above lives until this function returns, so it covers what this thread
    // allocates during the call.
    return QDBusConnection::sessionBus();
}

TMprisService::TMprisService(const QString& Name, const QString& Identity, const QString& DesktopEntry)
    : FName(Name), FIdentity(Identity), FDesktopEntry(DesktopEntry)
{
}

// FStarted guards FBus, which stays null if Start was never called or found no connection. The
// name is given up first, so clients see the player leave before its object stops answering, and
// the object is unregistered while it still exists.
TMprisService::~TMprisService()
{
    if (FStarted) {
        FBus->unregisterService(BusName());
        FBus->unregisterObject(ObjectPath);
    }
}

// A Name of "player" gives org.mpris.MediaPlayer2.player; clients find players on the bus by this
// prefix.
QString TMprisService::BusName() const
{
    return QStringLiteral("org.mpris.MediaPlayer2.") + FName;
}

// Can be called again after a failure, as each failing path undoes its own registrations and
// leaves FStarted false. Once started, a further call returns true without looking at Bus. Error
// may be null.
bool TMprisService::Start(const QDBusConnection& Bus, QString* Error)
{
    if (FStarted)
        return true;
    auto fail = [Error](const QString& Reason) {
        if (Error)
            *Error = Reason;
        return false;
    };
    if (!Bus.isConnected())
        return fail(QStringLiteral("no session bus"));
    FBus = std::make_unique<QDBusConnection>(Bus);
    FObject = std::make_unique<TMprisObject>(*this);
    // The object is registered before the name is requested: a client may call as soon as it sees
    // the name appear, and must then find the object in place. If the name is refused, the object
    // is taken back off the bus before it is destroyed.
    if (!FBus->registerVirtualObject(ObjectPath, FObject.get())) {
        FObject.reset();
        return fail(QStringLiteral("%1 is taken in this program").arg(ObjectPath));
    }
    if (!FBus->registerService(BusName())) {
        FBus->unregisterObject(ObjectPath);
        FObject.reset();
        return fail(QStringLiteral("the bus name %1 is taken (another copy is running)").arg(BusName()));
    }
    FStarted = true;
    return true;
}

void TMprisService::Command(TMprisCommand Value)
{
    if (FState.CanControl && OnCommand)
        OnCommand(Value);
}

// Can is the flag for the one action, such as CanGoNext, and CanControl has to hold as well. A
// request that is not allowed is dropped silently, as the client already has its reply.
void TMprisService::Track(bool Can, const std::function<void()>& Handler)
{
    if (FState.CanControl && Can && Handler)
        Handler();
}

// Keeps the new state even before Start, so the first client to ask finds current values; only the
// signal is left out then. The copy of the old state is needed because FState is overwritten
// before the comparison.
void TMprisService::SetState(const TMprisState& Value)
{
    if (FState == Value)
        return;
    const TMprisState old = FState;
    FState = Value;
    if (!FStarted)
        return;
    QVariantMap changed;
    if (old.Status != Value.Status)
        changed.insert(QStringLiteral("PlaybackStatus"), StatusName(Value.Status));
    if (old.TrackId != Value.TrackId || old.Title != Value.Title || old.Album != Value.Album ||
        old.Artist != Value.Artist || old.AlbumArtist != Value.AlbumArtist || old.TrackNumber != Value.TrackNumber ||
        old.LengthUs != Value.LengthUs)
        changed.insert(QStringLiteral("Metadata"), Metadata(Value));
    if (old.Loop != Value.Loop)
        changed.insert(QStringLiteral("LoopStatus"), LoopName(Value.Loop));
    if (old.Shuffle != Value.Shuffle)
        changed.insert(QStringLiteral("Shuffle"), Value.Shuffle);
    if (old.Volume != Value.Volume)
        changed.insert(QStringLiteral("Volume"), Value.Volume);
    // Compares what clients can see, not the raw flags. If CanControl goes from true to false
    // while CanGoNext stays true, the visible value goes from true to false and is announced. If
    // CanGoNext turns true while CanControl stays false, the visible value is false both times and
    // nothing is added.
    const auto can = [&](const char* Name, bool Old, bool New) {
        if ((old.CanControl && Old) != (Value.CanControl && New))
            changed.insert(QString::fromLatin1(Name), Value.CanControl && New);
    };
    if (old.CanControl != Value.CanControl) {
        changed.insert(QStringLiteral("CanPlay"), Value.CanControl);
        changed.insert(QStringLiteral("CanPause"), Value.CanControl);
    }
    can("CanGoNext", old.CanGoNext, Value.CanGoNext);
    can("CanGoPrevious", old.CanGoPrevious, Value.CanGoPrevious);
    can("CanSeek", old.CanSeek, Value.CanSeek);
    // The states can differ without a visible change, for example when CanSeek flips while
    // CanControl is false. No empty signal is sent then.
    if (changed.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(ObjectPath, PropertiesInterface, QStringLiteral("PropertiesChanged"));
    // The signal carries the interface, the changed values and the names of properties that became
    // invalid without a value. The last list is empty because the new values are sent along, but
    // it has to be there to complete the signature sa{sv}as.
    signal << PlayerInterface << changed << QStringList();
    FBus->send(signal);
}

// Position is never part of PropertiesChanged, and clients reckon it onward from the last value
// they know. After a jump they would show a wrong time until told, so the caller reports the new
// position here, in microseconds.
void TMprisService::AnnounceSeek(int64_t PositionUs)
{
    if (!FStarted)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, PlayerInterface, QStringLiteral("Seeked"));
    signal << qlonglong(PositionUs);
    FBus->send(signal);
}
