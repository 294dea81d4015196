// meldrix-demo-device: plays a measuring device for Meldrix on this computer.
#include "demo/uDemoDevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {
// The signal handler writes one byte into end 1; a notifier on end 0 wakes the event loop. Calling
// quit() from the handler itself would not be async-signal-safe, whereas write is.
int SignalPipe[2] = {-1, -1};
// "(void)!" discards write's result without a warning about an unused result.
void OnSignal(int) {
    (void)!::write(SignalPipe[1], "x", 1);
}
} // namespace

// Parses and checks the options, starts the device, prints where it sends and listens, then runs
// until SIGINT or SIGTERM.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("meldrix-demo-device"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Sends demo measurements to Meldrix: #5 temperature, #6 pressure, #7 status text, "
        "#8 lamp, #0 console lines. Prints the commands Meldrix sends back."));
    p.addHelpOption();
    QCommandLineOption host({"a", "address"}, "Target address (default 127.0.0.1).", "ip",
                            "127.0.0.1");
    QCommandLineOption port({"p", "port"}, "Target UDP port (default 15005).", "port", "15005");
    QCommandLineOption listen({"l", "listen"},
                              "UDP port on 127.0.0.1 for commands coming back "
                              "(default 15006).",
                              "port", "15006");
    QCommandLineOption rate({"r", "rate"}, "Commands per second per signal (default 20).", "n",
                            "20");
    QCommandLineOption pty("pty", "Also send over a pseudo-terminal (its name is printed).");
    QCommandLineOption link("pty-link", "Create a symlink with this name to the pseudo-terminal.",
                            "path");
    QCommandLineOption tcp("tcp",
                           "Also listen on 127.0.0.1:PORT as a TCP device (for a "
                           "TCP-Client port).",
                           "port");
    p.addOptions({host, port, listen, rate, pty, link, tcp});
    p.process(app);

    TDemoOptions o;
    o.Host = QHostAddress(p.value(host));
    bool ok1, ok2, ok3;
    const uint portValue = p.value(port).toUInt(&ok1);
    const uint listenValue = p.value(listen).toUInt(&ok2);
    // The C locale takes "2.5" whatever the user's locale; "2,5" fails and is reported as an
    // invalid rate.
    o.Rate = QLocale::c().toDouble(p.value(rate), &ok3);
    // Exit code 2 for bad options. The target port must be 1 to 65535. A listen port of 0 is
    // accepted: the system then picks one, and ListenPort prints it.
    if (o.Host.isNull() || !ok1 || !ok2 || !ok3 || portValue == 0 || portValue > 65535 ||
        listenValue > 65535 || o.Rate <= 0 || o.Rate > 10000) {
        std::fprintf(stderr, "meldrix-demo-device: invalid address, port or rate\n");
        return 2;
    }
    if (p.isSet(tcp)) {
        bool ok4 = false;
        const uint tcpValue = p.value(tcp).toUInt(&ok4);
        // Port 0 is accepted here too; TcpListenPort then shows the chosen port.
        if (!ok4 || tcpValue > 65535) {
            std::fprintf(stderr, "meldrix-demo-device: invalid TCP port\n");
            return 2;
        }
        o.Tcp = true;
        o.TcpPort = quint16(tcpValue);
    }
    o.Port = quint16(portValue);
    o.Listen = quint16(listenValue);
    // Naming a link implies a pseudo-terminal.
    o.Pty = p.isSet(pty) || p.isSet(link);
    o.PtyLink = p.value(link);

    TDemoDevice device(o);
    // Each command that comes back is printed and flushed at once, so it shows up without delay
    // even when stdout is a pipe.
    QObject::connect(&device, &TDemoDevice::Received, [](const QString& c) {
        std::printf("empfangen: %s\n", c.toUtf8().constData());
        std::fflush(stdout);
    });
    // Exit code 1 when a socket, the pty or the link cannot be set up.
    if (!device.Start()) {
        std::fprintf(stderr, "meldrix-demo-device: %s\n", device.Error().toUtf8().constData());
        return 1;
    }
    // The rate is formatted by QString (C locale), not by printf, whatever the user's locale.
    std::printf("sending to %s:%u, %s commands/s per signal, listening on 127.0.0.1:%u\n",
                o.Host.toString().toUtf8().constData(), unsigned(o.Port),
                QString::number(o.Rate).toUtf8().constData(), unsigned(device.ListenPort()));
    if (o.Pty) std::printf("serial: %s\n", device.PtyName().toUtf8().constData());
    if (o.Tcp) std::printf("TCP: listening on 127.0.0.1:%u\n", unsigned(device.TcpListenPort()));
    std::fflush(stdout);

    // Ctrl+C and SIGTERM end the event loop, so sockets, pty and link are cleaned up.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, SignalPipe) != 0) return 1;
    QSocketNotifier sn(SignalPipe[0], QSocketNotifier::Read);
    // One byte written by OnSignal makes end 0 readable, and the notifier ends the event loop.
    QObject::connect(&sn, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    const int rc = app.exec();
    // Stopped before "stopped" is printed, so the link and the sockets are already gone by then.
    device.Stop();
    std::printf("stopped\n");
    return rc;
}
