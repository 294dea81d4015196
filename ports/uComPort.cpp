#include "ports/uComPort.h"

#include "core/uTerminal.h"
#include "ports/uSerialDevices.h"

#include <QSerialPort>
#include <QStringList>

#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#endif

TFLSet* TComPort::LoadSet = nullptr;

// ---- TComThread ----

TComThread::TComThread(TComPort* O, const TComSettings& S)
    : TReceiveThread(O, QStringLiteral("mx-serial-recv")), Settings(S) {}

TComThread::~TComThread() {
    Finish();
}

bool TComThread::OpenDevice(QSerialPort& Serial, const QString& Name, QString& Why, bool& Held) {
    Held = false;
    auto invalid = [&Why](const QString& What) {
        Why = QStringLiteral("Ungültige Einstellung: ") + What + QLatin1Char('.');
        return false;
    };
    QSerialPort::DataBits data;
    switch (Settings.DataBits) {
    case 5:
        data = QSerialPort::Data5;
        break;
    case 6:
        data = QSerialPort::Data6;
        break;
    case 7:
        data = QSerialPort::Data7;
        break;
    case 8:
        data = QSerialPort::Data8;
        break;
    default:
        return invalid(QStringLiteral("%1 Datenbit").arg(Settings.DataBits));
    }
    QSerialPort::Parity parity;
    switch (Settings.Parity) {
    case 'N':
        parity = QSerialPort::NoParity;
        break;
    case 'E':
        parity = QSerialPort::EvenParity;
        break;
    case 'O':
        parity = QSerialPort::OddParity;
        break;
    case 'M':
        parity = QSerialPort::MarkParity;
        break;
    case 'S':
        parity = QSerialPort::SpaceParity;
        break;
    default:
        return invalid(QStringLiteral("Parität „%1“").arg(QLatin1Char(Settings.Parity)));
    }
    QSerialPort::StopBits stop;
    switch (Settings.StopBits) {
    case 0:
        stop = QSerialPort::OneStop;
        break;
    case 1:
        stop = QSerialPort::OneAndHalfStop;
        break;
    case 2:
        stop = QSerialPort::TwoStop;
        break;
    default:
        return invalid(QStringLiteral("Stoppbit-Code %1").arg(Settings.StopBits));
    }
    if (Settings.Baud <= 0) return invalid(QStringLiteral("Baudrate %1").arg(Settings.Baud));
    Why = SerialDevices::PreCheck(Name);
    if (!Why.isEmpty()) return false;
    // Another program's terminal is never taken over: opening sets it raw and reads its input.
    Why = SerialDevices::InUse(Name);
    Held = !Why.isEmpty();
    if (Held) return false;
    Serial.setPortName(Name);
    if (!Serial.open(QIODevice::ReadWrite)) {
        Why = SerialDevices::OpenFailure(Name, Serial.error(), Serial.errorString());
        return false;
    }
    Why = SerialDevices::Claim(int(Serial.handle()), Name);
    Held = !Why.isEmpty();
    if (Held) {
        Serial.close();
        return false;
    }
    const bool ok = Serial.setBaudRate(Settings.Baud) && Serial.setDataBits(data) &&
                    Serial.setParity(parity) && Serial.setStopBits(stop) &&
                    Serial.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        Why = QStringLiteral("Das Gerät nimmt die Einstellungen nicht an (%1 Baud, %2 Datenbit, "
                             "Parität %3, Stoppbit-Code %4): %5")
                  .arg(Settings.Baud)
                  .arg(Settings.DataBits)
                  .arg(QLatin1Char(Settings.Parity))
                  .arg(Settings.StopBits)
                  .arg(Serial.errorString());
        Serial.close();
        return false;
    }
    // Give the device a moment after opening, as the port always has.
    QThread::msleep(SettleTime);
    return true;
}

void TComThread::run() {
    QSerialPort serial;
    QString why;
    bool held = false;
    const bool open = OpenDevice(serial, Settings.PortName, why, held);
    if (open && Settings.Reconnect) Adapter = SerialDevices::StableName(Settings.PortName);
    if (!Opened(open, why)) return;
    ReadLoop(serial);
    serial.close();
}

void TComThread::ReportError(int Code) {
    LastError.store(Code, std::memory_order_release);
    // A failing device fails at every read: tell the user once per code and connection.
    if (!Reported.insert(Code).second) return;
    if (!Terminal) return;
    Terminal->PostMessage(ErrorText(Settings.PortName, Code));
    // The engine looks at once: a device that went away ends the connection now.
    Terminal->RequestPoll();
}

QString TComThread::ErrorText(const QString& PortName, int Code) {
    const QString code = QStringLiteral("(LastError:%1)").arg(Code);
    if (Code == DeviceGone)
        return QStringLiteral("Verbindung verloren: %1: Das Gerät wurde entfernt oder antwortet "
                              "nicht %2. Mit „Automatisch wiederverbinden“ wartet die "
                              "Schnittstelle auf das Gerät.")
            .arg(TComPort::CaptionOf(PortName), code);
    return QStringLiteral("Lesefehler: %1 %2.").arg(TComPort::CaptionOf(PortName), code);
}

void TComThread::WritePending(QSerialPort& Serial) {
    const QByteArray out = TakeOutgoing();
    if (Serial.write(out) != out.size()) Owner->Health.AddSendError();
    // Push it all out before the next read. Bytes that arrive meanwhile are kept in the
    // port's read buffer, so nothing received is lost.
    while (Serial.bytesToWrite() > 0 && !Stopping()) {
        if (!Serial.waitForBytesWritten(ReadTimeout)) {
            const auto e = Serial.error();
            if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError) {
                Owner->Health.AddSendError();
                break;
            }
        }
    }
}

bool TComThread::WaitForBytes(QSerialPort& Serial, int& Pause) {
#ifdef Q_OS_UNIX
    // The device and the wake-up pipe together: an idle line sleeps until something happens.
    const int fd = int(Serial.handle());
    if (WakePipe.Valid() && fd >= 0) {
        pollfd p[2] = {{fd, POLLIN, 0}, {WakePipe.Fd(), POLLIN, 0}};
        // After a read error only the pipe: the failing device would report at once, again.
        const int n =
            ::poll(Pause > 0 ? p + 1 : p, Pause > 0 ? 1 : 2, Pause > 0 ? Pause : IdleTimeout);
        if (n < 0 && errno != EINTR) QThread::msleep(ReadTimeout); // never spin
        Pause = 0;
        if (p[1].revents & POLLIN) WakePipe.Drain();
        // Readable, hung up or failed: the port reads it and tells which.
        if (p[0].revents != 0) return Serial.waitForReadyRead(0);
        return false;
    }
#endif
    if (Pause > 0) QThread::msleep(std::exchange(Pause, 0));
    return Serial.waitForReadyRead(ReadTimeout);
}

void TComThread::ReadLoop(QSerialPort& Serial) {
    TStreamFramer framer;
    char buf[4096];
    int pause = 0; // ms to wait before the device is asked again after an error
    while (!Stopping()) {
        if (SendPending()) WritePending(Serial);
        if (Serial.bytesAvailable() == 0 && !WaitForBytes(Serial, pause)) {
            const auto e = Serial.error();
            if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) continue;
            Serial.clearError();
            // A vanished device shows as a read or resource error, repeated until closed.
            const bool gone = e == QSerialPort::ReadError || e == QSerialPort::ResourceError ||
                              e == QSerialPort::PermissionError;
            if (gone && Settings.Reconnect) {
                // Only this port waits; the user sees it on its box and in the status line.
                if (!AwaitDevice(Serial)) break;
                framer.Reset(); // a fragment from before the loss never joins what comes now
                pause = 0;
                continue;
            }
            ReportError(gone ? DeviceGone : int(e));
            pause = ReadTimeout; // the error repeats at once; do not spin
            continue;
        }
        const qint64 n = Serial.read(buf, sizeof buf);
        if (n <= 0) continue;
        Owner->Health.AddBytes(std::uint64_t(n));
        TTerminal* term = Terminal;
        if (!term) continue;
        TMonitorSink* sink =
            Owner->Monitored.load(std::memory_order_relaxed) ? term->Monitor.load() : nullptr;
        for (qint64 i = 0; i < n; ++i) {
            const char c = MapControl(buf[i]);
            if (sink) sink->AddChar(c);
            if (framer.Feed(c)) DecodeFramed(*term, Owner->Health, sink, framer.Command());
        }
    }
    // A command half framed when the stop came is dropped: decoding a fragment such as
    // "#5F1" of "#5F123;" would store a wrong value.
}

bool TComThread::AwaitDevice(QSerialPort& Serial) {
    Serial.close();
    Serial.clearError();
    DeviceLost();
    const QString name = Adapter.isEmpty() ? Settings.PortName : Adapter;
    while (true) {
        if (Rest(RetryInterval)) return false;
        DropOutgoing(); // sends meet no device while it is away
        // Followed anew at each try: the link may point to another ttyUSB number now.
        const QString device = SerialDevices::CurrentDevice(name);
        QString why;
        bool held = false;
        if (!device.isEmpty() && OpenDevice(Serial, device, why, held)) break;
        // The device is there but another program uses it: the port waits and says who.
        Link.SetHeld(held ? why : QString());
        Serial.clearError();
    }
    DeviceBack();
    return true;
}

// ---- TComPort ----

TComPort::TComPort() : PortName(SerialDevices::DefaultName()) {
    MXFileLoadSet = LoadSet;
    Announce();
}

TComPort::~TComPort() {
    Disconnect();
}

void TComPort::FLInit() {
    LoadSet = TFLSet::Create("MXCOMPORT", [] { return new TComPort; });
    TFLEString::Create("port",
                       FLBind<QString, TComPort>(&TComPort::GetPortName, &TComPort::SetPortName));
    TFLEInteger::Create("baudrate", FLBind<int, TComPort>(&TComPort::GetBaud, &TComPort::SetBaud));
    TFLEInteger::Create("databit",
                        FLBind<int, TComPort>(&TComPort::GetDataBits, &TComPort::SetDataBits));
    TFLEString::Create(
        "parity", FLBind<QString, TComPort>(&TComPort::GetParityText, &TComPort::SetParityText));
    TFLEInteger::Create("stopbit",
                        FLBind<int, TComPort>(&TComPort::GetStopBits, &TComPort::SetStopBits));
    TFLEFlag::Create("reconnect", FLBind<bool, TComPort>(&TComPort::GetAutoReconnect,
                                                         &TComPort::SetAutoReconnect));
}

void TComPort::SetParityText(const QString& V) {
    if (V.isEmpty()) return;
    Parity = V.at(0).toLatin1();
}

QString TComPort::PresentPorts() {
    return SerialDevices::Present().join(QLatin1Char(','));
}

QString TComPort::Caption() const {
    return CaptionOf(PortName);
}

QString TComPort::CaptionOf(const QString& Name) {
    return QStringLiteral("Serielle Schnittstelle „%1“").arg(Name);
}

void TComPort::Connect() {
    if (Connected) return;
    Disconnect(); // a thread left by an earlier failed connect
    TComSettings s;
    s.PortName = PortName;
    s.Baud = Baud;
    s.DataBits = DataBits;
    s.Parity = Parity;
    s.StopBits = StopBits;
    s.Reconnect = AutoReconnect;
    ReceiveThread = std::make_unique<TComThread>(this, s);
    Connected = ReceiveThread->Open();
    if (!Connected) ConnectError = Caption() + QStringLiteral(": ") + ReceiveThread->OpenError;
    StateChanged();
}

void TComPort::StartReceiving() {
    if (ReceiveThread && Connected) ReceiveThread->Go();
}

void TComPort::Disconnect() {
    const bool was = Connected;
    Connected = false;
    if (ReceiveThread) {
        ReceiveThread->Finish();
        ReceiveThread.reset();
    }
    if (was) StateChanged();
}

bool TComPort::IsWaiting() const {
    return Connected && ReceiveThread && ReceiveThread->Link.Waiting();
}

QString TComPort::LinkNote() const {
    return Connected && ReceiveThread ? ReceiveThread->Link.Note() : QString();
}

bool TComPort::HasError() {
    return Connected && Terminal && Terminal->Connected && ReceiveThread &&
           ReceiveThread->LastError.load(std::memory_order_acquire) == TComThread::DeviceGone;
}

void TComPort::Send(std::string_view Text) {
    if (Connected && ReceiveThread) ReceiveThread->Send(Text);
}
