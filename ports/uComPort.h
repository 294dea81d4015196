#pragma once
// Serial port: TComPort with its receive thread TComThread. The thread owns the QSerialPort
// (opens, configures, reads, writes and closes it); the main thread hands it outgoing bytes.

#include "ports/uPorts.h"
#include "ports/uReceiveThread.h"

#include <QString>

#include <atomic>
#include <memory>
#include <set>

class QSerialPort;
class TComPort;

// Line settings handed to the thread at connect.
struct TComSettings {
    QString PortName;
    int Baud = 115200;
    int DataBits = 8;
    char Parity = 'N';
    int StopBits = 0;
    // Wait for a device that went away instead of reporting it (see TComThread::AwaitDevice).
    bool Reconnect = false;
};

class TComThread final : public TReceiveThread {
public:
    static constexpr int ReadTimeout = 10; // ms per wait for bytes where the wait cannot be woken
    // ms per wait for bytes where a send or a stop wakes the thread at once (Unix): long, so an
    // idle line costs no CPU; a vanished device ends the wait by itself. Tests lengthen it to
    // show that nothing waits for it; set before any port connects.
    static inline int IdleTimeout = 1000;
    // ms after opening, before the port counts as open; the stress test shortens it, set before
    // any port connects.
    static inline int SettleTime = 100;
    static constexpr int DeviceGone = 5; // "access denied": the device has gone away

    // Open (TReceiveThread) opens and configures the device; the thread reads after Go. A stop
    // is noticed at once (Unix) or within one read time-out.
    TComThread(TComPort* Owner, const TComSettings& Settings);
    ~TComThread() override;

    // Last receive error code (0 none, 5 device gone, otherwise the QSerialPort error number).
    std::atomic<int> LastError{0};

    // What the user is told about a receive error of the port with this name: in German, with
    // the code kept ("…(LastError:5)…").
    static QString ErrorText(const QString& PortName, int Code);

protected:
    void run() override;

private:
    // Opens and configures Name for this program alone; on failure Why says why, and Held
    // whether another program uses the device.
    bool OpenDevice(QSerialPort& Serial, const QString& Name, QString& Why, bool& Held);
    // The device failed (reconnect on): closes it, then tries every RetryInterval to open it
    // again, through the adapter's stable name where it has one. True once it is open again,
    // false when asked to stop first.
    bool AwaitDevice(QSerialPort& Serial);
    void ReadLoop(QSerialPort& Serial);
    void WritePending(QSerialPort& Serial);
    void ReportError(int Code);
    // Waits until bytes arrive, a send or a stop wakes the thread, or the wait times out; true
    // when the port's buffer has bytes, false otherwise (Serial.error() tells a failed read).
    // A Pause above 0 (after an error) first waits that long without asking the device; it is
    // used up by the call.
    bool WaitForBytes(QSerialPort& Serial, int& Pause);

    const TComSettings Settings;
    // The stable by-id name of the adapter opened at connect (reconnect on, a plain device
    // name): a retry opens the same adapter, whatever ttyUSB number it gets.
    QString Adapter;
    std::set<int> Reported; // error codes told to the user in this connection (thread only)
};

class TComPort : public TMXPort {
public:
    TComPort();
    ~TComPort() override;

    void Connect() override;
    void Disconnect() override;
    void StartReceiving() override;
    bool HasError() override;
    void Send(std::string_view Text) override;
    QString Caption() const override;
    // "Serielle Schnittstelle „COM5“".
    static QString CaptionOf(const QString& PortName);
    bool IsWaiting() const override;
    QString LinkNote() const override;

    // Registers the set "MXCOMPORT".
    static void FLInit();
    static TFLSet* LoadSet;

    // The serial devices present on this machine, comma-separated.
    static QString PresentPorts();

    QString GetPortName() const { return PortName; }
    void SetPortName(const QString& V) { PortName = V; }
    int GetBaud() const { return Baud; }
    void SetBaud(int V) { Baud = V; }
    int GetDataBits() const { return DataBits; }
    void SetDataBits(int V) { DataBits = V; }
    // Parity in the settings file: the one letter; read back as the first character of the
    // text, an empty text leaves it as it is.
    QString GetParityText() const { return QString(QLatin1Char(Parity)); }
    void SetParityText(const QString& V);
    int GetStopBits() const { return StopBits; }
    void SetStopBits(int V) { StopBits = V; }
    bool GetAutoReconnect() const { return AutoReconnect; }
    void SetAutoReconnect(bool V) { AutoReconnect = V; }

    std::unique_ptr<TComThread> ReceiveThread;
    // A new port starts on the first present USB serial device (Linux), else on the usual name.
    QString PortName;
    char Parity = 'N';
    int Baud = 115200;
    int DataBits = 8;
    int StopBits = 0; // code: 0 one stop bit, 1 one and a half, 2 two
    // "Automatisch wiederverbinden": a device that goes away while connected closes only this
    // port, which opens it again when it is back; the others go on. Off by default.
    bool AutoReconnect = false;
};
