#pragma once
// Serial devices as the system presents them: which devices are there, the name a new serial
// port starts with, and why a device cannot be opened, in German. The device folder and the
// sysfs folder are parameters, so a test can list a folder of its own.

#include <QSerialPort>
#include <QString>
#include <QStringList>

namespace SerialDevices {

inline const QString DevDir = QStringLiteral("/dev");
inline const QString SysDir = QStringLiteral("/sys");

// The present serial devices under Dev as full paths, USB adapters first: ttyUSB*, ttyACM*, the
// stable names under serial/by-id/, then ttyS* that have a UART behind them (Sys tells), each
// group in natural order. For the system's own folders the ports the serial library knows
// (other driver names) follow. Elsewhere than Linux: what the serial library lists.
QStringList Present(const QString& Dev = DevDir, const QString& Sys = SysDir);

// The name a new serial port starts with: on Linux the first present USB serial device, else
// Dev + "/ttyUSB0"; elsewhere "COM5".
QString DefaultName(const QString& Dev = DevDir, const QString& Sys = SysDir);

// The file the serial library opens for a port name: a name without a folder lies in /dev.
QString DevicePath(const QString& Name);

// Checked before a device is opened: an empty text if it may be tried, else the reason
// (missing, a folder or plain file, the pseudo-terminal multiplexer, no permission).
QString PreCheck(const QString& Name);

// The reason after opening Name failed with Error; Detail is the library's own text.
QString OpenFailure(const QString& Name, QSerialPort::SerialPortError Error, const QString& Detail);

// The hint for a device the user may not open.
QString PermissionHint(const QString& Path);

// The folders searched for another program's lock file "LCK..<name>"; tests point them
// elsewhere before any port connects.
inline QStringList LockDirs = {QStringLiteral("/var/lock"), QStringLiteral("/run/lock")};

// Checked before a terminal device is opened, so that no other program loses its terminal: an
// empty text if nobody else uses it, else who does, in German, naming the program and its
// process id: the device is a session's controlling terminal (a shell's), another process holds
// it open (the process that holds a pseudo-terminal's master is its device side and does not
// count, nor does this process), or another program's lock file names it (a lock whose program
// has ended is removed).
QString InUse(const QString& Name);

// Right after opening: the open device Fd becomes exclusive (no further open, TIOCEXCL) and is
// locked for this program (flock). An empty text, or why another program keeps it.
QString Claim(int Fd, const QString& Name);

} // namespace SerialDevices
