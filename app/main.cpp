// Tonvik: the program entry.
#include "app/mpris.h"
#include "app/u_Player.h"
#include "engine/digital_playback.h"
#include "engine/scsi_access.h"
#include "platform/vcl/qt_services.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    // The window is small: its pictures go to the X server in the request
    // itself. Through shared memory, each repaint would wait for the server
    // to let go of the memory, waking the program twice more a second while
    // the digits run. A user's own setting stands.
    setenv("QT_XCB_NO_MITSHM", "1", 0);
    QApplication app(argc, argv);
    // A tool window or a tray icon must not decide when the program ends; the
    // main window's close does.
    QApplication::setQuitOnLastWindowClosed(false);
    // The texts in the user's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG),
    // else in English.
    const auto translations = InstallTranslations(QLocale(), QStringLiteral("tonvik"));

    // Before the window's tray icon asks Qt for the bus (see SessionBus).
    const QDBusConnection bus = SessionBus();

    TQtDialogService dialogs;
    TQtMainThreadPoster poster;
    SetDialogService(&dialogs);
    SetMainThreadPoster(&poster);

    InitializeAspi();
    InitializeEngine();

    int result = 0;
    if (!dialogs.EndRequested()) {
        Tf_MainForm form;
        form.SetMainForm(true);
        if (form.Created()) {
            form.Show();
            // The desktop's media keys and player controls. Without a session
            // bus, or with another copy holding the name, the player runs as
            // before and says so once.
            TMprisAdapter mpris(form);
            if (QString reason; !mpris.Start(bus, &reason))
                std::fprintf(stderr, "tonvik: the desktop's media keys and player controls are off: %s\n",
                             qPrintable(reason));
            // For the whole-program test, which has no way to press keys:
            // TONVIK_TEST_AUTOPLAY=1 presses Play once the window is up, and
            // TONVIK_TEST_EXIT_AFTER_MS=N chooses Exit N milliseconds later.
            if (const char* play = std::getenv("TONVIK_TEST_AUTOPLAY"); play && std::string(play) == "1")
                QTimer::singleShot(500, &form, [&form] { form.PressPlay(); });
            // TONVIK_TEST_TIME_LOG=1 writes each time shown, with the wall
            // time (ns since the epoch) it was shown at.
            if (const char* log = std::getenv("TONVIK_TEST_TIME_LOG"); log && std::string(log) == "1")
                form.OnTimeShown = [](const std::string& Number) {
                    const auto Ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
                    std::fprintf(stderr, "tonvik: time shown %s at %lld\n", Number.c_str(), static_cast<long long>(Ns));
                };
            if (const char* exitAfter = std::getenv("TONVIK_TEST_EXIT_AFTER_MS"))
                QTimer::singleShot(std::atoi(exitAfter), &form, [&form] { form.m_ExitClick(form.m_Exit->Action()); });
            result = QApplication::exec();
        }
        // Whatever ended the loop, a player that still runs is stopped before
        // the engine lets go of its ring.
        if (form.Player->Transport() != TTransport::Stopped)
            form.StopBtnClick(&form);
    }

    if (!FinalizeEngine()) {
        // A hung drive still holds the reader inside a command: the library
        // stays loaded under it and the process ends here, before anything
        // the reader may still touch is destroyed.
        std::fflush(nullptr);
        std::_Exit(result);
    }
    FinalizeAspi();
    SetMainThreadPoster(nullptr);
    SetDialogService(nullptr);
    return result;
}
