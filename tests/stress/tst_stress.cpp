// Connect and disconnect a thousand times while every kind of port carries traffic: a flooded
// UDP receive port, a UDP send port, a serial port on a pseudo-terminal streaming commands,
// 50 instruments on the flooded channels and the terminal page watching the first port.
// Afterwards threads, descriptors and memory are back where they were and every decoded command
// reached all of its instruments.
#include "core/uTerminal.h"
#include "core/ui/uTermSheet.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "instruments/parts/uMXParts.h"
#include "ports/uComPort.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

class TCountingInput : public TElementInput {
public:
    explicit TCountingInput(const char* Formula) {
        InputKind = ikFormula;
        Source = Formula;
    }
    void SetValue(double V) override {
        TElementInput::SetValue(V);
        Deliveries.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<std::uint64_t> Deliveries{0};
};

long StatusField(const char* Key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(Key))
            return line.mid(int(qstrlen(Key))).trimmed().split(' ').first().toLong();
    return -1;
}
// Threads of this process, without the network proxy helper that Qt starts once, lazily, on a
// thread of its own and lets come and go.
QStringList ThreadNames() {
    QStringList names;
    for (const QString& t :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs)) {
        QFile c(QStringLiteral("/proc/self/task/") + t + QStringLiteral("/comm"));
        if (!c.open(QIODevice::ReadOnly)) continue;
        const QString name = QString::fromUtf8(c.readAll().trimmed());
        if (!name.startsWith(QLatin1String("QLibProxy"))) names << name;
    }
    names.sort();
    return names;
}
long ThreadCount() {
    return long(ThreadNames().size());
}
long ResidentKiB() {
    return StatusField("VmRSS:");
}
long OpenDescriptors() {
    return long(QDir(QStringLiteral("/proc/self/fd"))
                    .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)
                    .size());
}

quint16 FreeUdpPort() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

} // namespace

class TstStress : public QObject {
    Q_OBJECT

private slots:
    void connectDisconnectThousandTimes() {
        FillOperatorTable();
        FillFunctionTable();
        ElementsInit();
        Terminal = new TTerminal;
        TComThread::SettleTime =
            0; // a pseudo-terminal needs no settling; 1000 × 100 ms would not fit

        // The terminal page, watching the first port.
        auto* sheet = new TTerminalSheet;
        auto* frame = new TMXShape(sheet);
        TermView = new TTerm(sheet, frame);
        TermView->AttachEngine(Terminal);

        std::vector<std::unique_ptr<TCountingInput>> inputs;
        for (int i = 0; i < 25; ++i)
            inputs.push_back(std::make_unique<TCountingInput>("#5+1"));
        for (int i = 0; i < 25; ++i)
            inputs.push_back(std::make_unique<TCountingInput>("#6*2"));
        UpdateChannelDependencies(*Terminal);

        // A UDP sink for the send port, and the flooded receive port.
        const int sink = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sinkAddr{};
        sinkAddr.sin_family = AF_INET;
        sinkAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(sink, reinterpret_cast<sockaddr*>(&sinkAddr), sizeof sinkAddr), 0);
        socklen_t len = sizeof sinkAddr;
        ::getsockname(sink, reinterpret_cast<sockaddr*>(&sinkAddr), &len);
        const quint16 recvPort = FreeUdpPort();

        int master = -1, slave = -1;
        char ptyName[256] = {};
        QCOMPARE(::openpty(&master, &slave, ptyName, nullptr, nullptr), 0);
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

        auto* recv = new TUDPRecv;
        recv->SetIP("127.0.0.1");
        recv->SetPort(QString::number(recvPort));
        auto* send = new TUDPSend;
        send->SetIP("127.0.0.1");
        send->SetPort(QString::number(ntohs(sinkAddr.sin_port)));
        auto* com = new TComPort;
        com->SetPortName(QString::fromLocal8Bit(ptyName));
        TermView->SetActive(true);
        QVERIFY(recv->Monitored);

        // The devices: a UDP flooder and a serial stream, both on their own threads.
        std::atomic<bool> stop{false};
        std::thread udpDevice([&] {
            const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(recvPort);
            while (!stop.load()) {
                for (int i = 0; i < 64; ++i)
                    ::sendto(s, "#5F12,3;", 8, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ::close(s);
        });
        std::thread serialDevice([&] {
            while (!stop.load()) {
                (void)!::write(master, "#6F2;xx#6F3;", 12);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

        QStringList receiveThreadNames;
        auto cycle = [&] {
            QVERIFY(Terminal->Connect());
            if (receiveThreadNames.isEmpty()) receiveThreadNames = ThreadNames();
            Terminal->Send("#9F1;");
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            QCoreApplication::processEvents();
            Terminal->Disconnect();
            QVERIFY(!Terminal->Connected);
        };
        // A few cycles first, so that what Qt creates once per process (the socket engine's
        // helpers, the serial port's notifiers) is part of the baseline.
        for (int i = 0; i < 50; ++i)
            cycle();
        // A joined thread may still be leaving the kernel's task list for a moment.
        auto settledThreads = [](long expected) {
            long n = ThreadCount();
            for (int i = 0; i < 200 && n != expected; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                n = ThreadCount();
            }
            return n;
        };
        QCoreApplication::processEvents();
        const long threads0 = settledThreads(receiveThreadNames.size() - 2);
        const long fds0 = OpenDescriptors();
        const long rss0 = ResidentKiB();

        const int cycles = qEnvironmentVariableIntValue("STRESS_CYCLES") > 0
                               ? qEnvironmentVariableIntValue("STRESS_CYCLES")
                               : 1000;
        for (int i = 0; i < cycles; ++i) {
            cycle();
            if (QTest::currentTestFailed()) break;
        }
        QCoreApplication::processEvents();

        const long threads1 = settledThreads(threads0);
        const long fds1 = OpenDescriptors();
        const long rss1 = ResidentKiB();
        stop = true;
        udpDevice.join();
        serialDevice.join();

        std::uint64_t decoded;
        {
            TDecodeGuard g(*Terminal);
            decoded = Terminal->DecodedCommands;
        }
        std::uint64_t delivered = 0;
        for (auto& e : inputs)
            delivered += e->Deliveries.load();
        qInfo("decoded %llu commands, %llu deliveries; threads %ld -> %ld, fds %ld -> %ld, "
              "rss %ld -> %ld KiB",
              (unsigned long long)decoded, (unsigned long long)delivered, threads0, threads1, fds0,
              fds1, rss0, rss1);
        QVERIFY(decoded > 1000);
        QCOMPARE(delivered,
                 decoded * 25); // every command reaches the 25 instruments of its channel
        QCOMPARE(threads1, threads0);
        QCOMPARE(long(receiveThreadNames.size()),
                 threads0 + 2); // a serial and a UDP receive thread
        QCOMPARE(fds1, fds0);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizers keep freed memory in quarantine; LeakSanitizer checks for leaks there.
        (void)rss0;
        (void)rss1;
#else
        QVERIFY2(rss1 - rss0 < 5 * 1024, qPrintable(QString::number(rss1 - rss0)));
#endif
        QVERIFY(TermView->CommandCount > 0);

        TermView->SetActive(false);
        TMXPort::DeleteAll();
        ::close(master);
        ::close(slave);
        ::close(sink);
        delete TermView;
        TermView = nullptr;
        delete sheet;
        inputs.clear();
        delete Terminal;
        Terminal = nullptr;
    }
};

QTEST_MAIN(TstStress)
#include "tst_stress.moc"
