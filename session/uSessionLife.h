#pragma once
// When a session begins and ends, beside the engine (main thread). A session begins at the first
// successful connect after a project was opened or created (or after "Werte löschen") and ends
// at the next "Werte löschen", "Neu", "Öffnen" or the end of the program; a disconnect and a
// reconnect stay in it as a gap. Its file lies in SessionFormat::ProjectFolder of the project's
// name. The engine calls these functions; the decoder reaches the store through
// TTerminal::Session, the charts through SessionChartPager.

#include <QString>

#include <cstdint>

class TTerminal;
class TSessionStore;

namespace SessionLife {

// The ports are open, their threads not yet started: opens a session if none is open and begins
// a span. A session that cannot be opened is told once; the connection goes on without.
void Connected(TTerminal& T);
// The ports are closed: the span ends.
void Disconnected(TTerminal& T);
// The session ends: everything is written, the file closed; the next connect begins a new one.
void End(TTerminal& T);
// The open session, or none.
TSessionStore* Current();

// The size limit of all sessions together (a user preference, QSettings "Sitzungen/Grenze" in
// bytes; 10 GB unless set).
std::int64_t SizeLimit();
void SetSizeLimit(std::int64_t Bytes);
// Below this many free bytes writing pauses (tests set it).
inline std::int64_t MinFreeBytes = 500LL * 1024 * 1024;
// ms between two commits at most.
inline int CommitInterval = 500;

// The project's name as its sessions' folder shows it: the project file's name without folder
// and extension, or "Unbenannt".
QString ProjectName();

} // namespace SessionLife
