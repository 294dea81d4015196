#pragma once
// One connect of the TCP client to its device on a non-blocking socket, so that whoever waits
// for it can watch for a stop as well, with the settings that notice a device that vanishes
// without closing. POSIX only: on Windows QTcpSocket connects.

#include <QHostAddress>
#include <QList>
#include <QString>

#ifndef Q_OS_WIN

class TConnectAttempt {
public:
    enum TState { Connected, Failed, Underway, Woken };

    // SilenceLimit: ms after the device's last sign until the connection counts as broken
    // (WatchSilence).
    TConnectAttempt(const QString& Host, quint16 Port, int SilenceLimit);
    ~TConnectAttempt();
    TConnectAttempt(const TConnectAttempt&) = delete;
    TConnectAttempt& operator=(const TConnectAttempt&) = delete;

    // An address needs no lookup, so its first answer comes at once on a near network.
    bool NeedsLookup() const;
    // Waits at most Ms for the outcome, or until WakeFd (-1: none) is readable. A host name is
    // looked up at the first Wait, for its IPv4 addresses, which are tried in turn.
    TState Wait(int Ms, int WakeFd);
    // The connected descriptor, now the caller's.
    int Take();

    QString Why; // the last failure, in German

    // A German reason for a connect that failed with the system's error Err.
    static QString Failure(int Err);
    // Keepalive and TCP_USER_TIMEOUT on Fd: a device that vanishes without a FIN (power or
    // Wi-Fi gone) ends the connection about LimitMs after its last sign.
    static void WatchSilence(int Fd, int LimitMs);

private:
    void Lookup();
    // Starts the connect to the next address; false when none is left.
    bool Next();

    const QString Host;
    const quint16 Port;
    const int Limit;
    QList<QHostAddress> Addresses;
    qsizetype Index = 0;
    int Fd = -1;
    bool Started = false;
};

#endif
