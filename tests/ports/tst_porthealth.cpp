// Health of every link: the counters of real ports (a UDP receive port on 127.0.0.1, a serial
// port on a pseudo-terminal, a TCP client against a QTcpServer) after known traffic with
// malformed, too long and bad-number commands; reset at connect; the decoder's reasons; the
// texts of the port box and the run page's line.
#include "app/uRunHealth.h"
#include "ports/uComPort.h"
#include "ports/uPortHealth.h"
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "ports/ui/uInterfaceSheet.h"
#include "support/PortTestSupport.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cstdint>
#include <limits>
#include <memory>

using TFigures = TPortHealth::TFigures;

namespace {

// Every counter in one line, so a failing comparison shows them all.
QString Show(const TFigures& F) {
    return QStringLiteral("bytes %1 dgrams %2 decoded %3 malformed %4 toolong %5 badnum %6 "
                          "senderr %7 reconn %8")
        .arg(F.Bytes)
        .arg(F.Datagrams)
        .arg(F.Decoded)
        .arg(F.Malformed)
        .arg(F.TooLong)
        .arg(F.BadNumber)
        .arg(F.SendErrors)
        .arg(F.Reconnects);
}

// Sets only the six receive-side counters; SendErrors and Reconnects keep their TFigures()
// defaults, the same values a fresh connect is compared against, so a test that expects them set
// assigns them afterwards.
TFigures Figures(std::uint64_t Bytes, std::uint64_t Datagrams, std::uint64_t Decoded,
                 std::uint64_t Malformed, std::uint64_t TooLong, std::uint64_t BadNumber) {
    TFigures f;
    f.Bytes = Bytes;
    f.Datagrams = Datagrams;
    f.Decoded = Decoded;
    f.Malformed = Malformed;
    f.TooLong = TooLong;
    f.BadNumber = BadNumber;
    return f;
}

// Known traffic: two taken, one unused (channel 0, console off), one of each rejection.
const QByteArray TooLong = "#3S" + QByteArray(300, 'a') + ";";
// Six chunks and their counts as the UDP test reads them: the first gives two Taken, then one
// Malformed, one BadNumber, one Unused and one TooLong (TooLong is 304 bytes with no ';' in the
// first 255). The last chunk adds no command result at all. Decoded is 3, so Unused counts with
// the two Taken.
const QByteArrayList Traffic = {"#1F1;#2STwo;", "zz#5f1;", "#5F1,2,3;",
                                "#0SEins;",     TooLong,   "no command here"};
// Sum of the chunk sizes, which is the byte count both the UDP and the serial test expect, since
// every received byte is counted.
std::uint64_t TrafficBytes() {
    std::uint64_t n = 0;
    for (const QByteArray& b : Traffic)
        n += std::uint64_t(b.size());
    return n;
}

} // namespace

class TstPortHealth : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;
    // Set as the terminal's Monitor in init(), so it records the result of each command a
    // monitored port decodes; cleared before each test.
    TRecordingSink sink;

    // Port "0" lets the system pick a free port at connect; tests send to the number read back
    // with LocalPort(). The port is not deleted here but by TMXPort::DeleteAll in cleanup().
    TUDPRecv* newUdp() {
        auto* p = new TUDPRecv;
        p->IP = QStringLiteral("127.0.0.1");
        p->Port = QStringLiteral("0");
        return p;
    }

private slots:
    // German locale for the whole run, because every expected text uses a decimal comma and the
    // German words; cleanupTestCase restores the C locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }
    // Each test gets a fresh terminal, published through the global Terminal pointer that the
    // ports and texts read.
    void init() {
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
        Terminal->Monitor = &sink;
        sink.Clear();
    }
    // Order matters: disconnect first, then delete the ports, and only then drop the terminal they
    // refer to.
    void cleanup() {
        Terminal->Disconnect();
        TMXPort::DeleteAll();
        Terminal = nullptr;
        term.reset();
    }

    // Rows pin the limit at 255 characters: "exactly 255" is "#10S", 250 letters and ";", 255 in
    // all, and is Taken; "cut at 255" is "#11S" and 251 letters, 255 with no ';', and is TooLong.
    void decoderTellsWhy_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("result");
        const auto row = [](const char* Name, const QByteArray& C, TDecodeResult R) {
            QTest::newRow(Name) << C << int(R);
        };
        row("number", "#5F12,3;", TDecodeResult::Taken);
        row("empty text", "#5S;", TDecodeResult::Taken);
        row("exactly 255", "#10S" + QByteArray(250, 'a') + ";", TDecodeResult::Taken);
        row("console off", "#0SEins;", TDecodeResult::Unused);
        row("lower-case type", "#5f1;", TDecodeResult::Malformed);
        row("four digits", "#1234F1;", TDecodeResult::Malformed);
        row("no end", "#5F1", TDecodeResult::Malformed);
        row("no start", "x5F1;", TDecodeResult::Malformed);
        row("letter in channel", "#5aF1;", TDecodeResult::Malformed);
        row("cut at 255", "#11S" + QByteArray(251, 'a'), TDecodeResult::TooLong);
        // Length alone does not make TooLong: 255 characters without the leading '#' are
        // Malformed.
        row("255 without start", QByteArray(255, 'a'), TDecodeResult::Malformed);
        // A comma is the decimal separator (see "2,5" giving 2.5 in tcpBurstFraming), so a second
        // one makes the number invalid.
        row("two separators", "#5F1,2,3;", TDecodeResult::BadNumber);
        row("empty number", "#5F;", TDecodeResult::BadNumber);
        row("inner hash", "#5F1#6F2;", TDecodeResult::BadNumber);
    }
    void decoderTellsWhy() {
        QFETCH(QByteArray, command);
        QFETCH(int, result);
        // Starts true so the check below shows that Decode itself cleared it.
        bool fwd = true;
        TDecodeGuard g(*term);
        QCOMPARE(int(term->Decode(std::string_view(command.constData(), command.size()), fwd)),
                 result);
        QVERIFY(!fwd); // no instruments
    }

    // Datagrams, bytes and commands by reason; the monitor gets each command's result; a new
    // connect starts from 0, while a disconnect keeps the figures for the user to read.
    void udpCountsAndResetsAtConnect() {
        TUDPRecv* udp = newUdp();
        // Counting starts only at connect.
        QVERIFY(!udp->Health.Counting());
        QVERIFY(term->Connect());
        QVERIFY(udp->Health.Counting());
        QCOMPARE(Show(udp->Health.Read()), Show(TFigures()));
        // Without Monitored the sink would get no command results.
        udp->Monitored = true;
        for (const QByteArray& b : Traffic)
            SendDatagram(udp->LocalPort(), b);
        // Bytes as sent, 6 datagrams, 3 decoded (2 Taken and 1 Unused), 1 each of Malformed,
        // TooLong and BadNumber.
        const TFigures want = Figures(TrafficBytes(), 6, 3, 1, 1, 1);
        QTRY_COMPARE(Show(udp->Health.Read()), Show(want));
        // Rejected is the sum of the three rejection counters: 1 + 1 + 1.
        QCOMPARE(udp->Health.Read().Rejected(), std::uint64_t(3));
        // Results in arrival order; "no command here" adds no entry.
        QCOMPARE(sink.CommandResults(),
                 std::vector<TDecodeResult>({TDecodeResult::Taken, TDecodeResult::Taken,
                                             TDecodeResult::Malformed, TDecodeResult::BadNumber,
                                             TDecodeResult::Unused, TDecodeResult::TooLong}));

        // Disconnect leaves the figures as they were; only the next Connect sets them back.
        term->Disconnect();
        QCOMPARE(Show(udp->Health.Read()), Show(want));
        QVERIFY(term->Connect());
        QCOMPARE(Show(udp->Health.Read()), Show(TFigures()));
        SendDatagram(udp->LocalPort(), "#1F1;");
        // "#1F1;" is 5 bytes, one datagram, one decoded command.
        QTRY_COMPARE(Show(udp->Health.Read()), Show(Figures(5, 1, 1, 0, 0, 0)));
    }

    // The stream framer: commands split over writes, garbage between them, a command that finds
    // no ";" within 255 characters. Every byte is counted, also those outside commands.
    void serialCountsEveryByte() {
        TPty pty;
        QVERIFY(pty.Ok());
        auto* com = new TComPort;
        com->PortName = pty.Name;
        QVERIFY(term->Connect());
        for (const QByteArray& b : Traffic)
            pty.Write(b);
        // One command split over two writes, which the stream framer must join into "#7F7;".
        pty.Write("#7F");
        pty.Write("7;");
        // 5 more bytes for "#7F" and "7;", no datagrams on a serial link, and 4 decoded (the UDP
        // test's 3 plus channel 7). Malformed stays 1, so the garbage text outside any command is
        // counted as bytes only.
        const TFigures want = Figures(TrafficBytes() + 5, 0, 4, 1, 1, 1);
        QTRY_COMPARE(Show(com->Health.Read()), Show(want));
        // Shows the split command was joined and applied whole.
        QCOMPARE(ChannelValue(7), 7.0);
    }

    // Two ports count apart; a reconnect of the TCP client is counted, and the counters go on
    // across it.
    void portsCountApartAndReconnectsCount() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        auto* tcp = new TTCPClient;
        tcp->IP = QStringLiteral("127.0.0.1");
        tcp->Port = QString::number(server.serverPort());
        tcp->AutoReconnect = true;
        TUDPRecv* udp = newUdp();
        QVERIFY(term->Connect());
        // The test's event loop may have taken the connection already.
        QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        peer->write("#1F1;#5f1;");
        QVERIFY(peer->waitForBytesWritten(1000));
        // "#1F1;#5f1;" is 10 bytes: one decoded, one malformed for the lower-case type.
        QTRY_COMPARE(Show(tcp->Health.Read()), Show(Figures(10, 0, 1, 1, 0, 0)));
        peer->disconnectFromHost();
        peer.reset();
        // A command sent while the device is away is dropped: a send error.
        QTRY_VERIFY(tcp->IsWaiting());
        term->Send("#20F1;");
        // The reconnect may take several retries, hence the long overall timeout with short waits
        // inside.
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections() || server.waitForNewConnection(50),
                                 10000);
        peer.reset(server.nextPendingConnection());
        peer->write("#2F2;");
        QVERIFY(peer->waitForBytesWritten(1000));
        // 10 + 5 bytes and 2 decoded. The counters were not reset by the reconnect, which only
        // raises Reconnects; the dropped "#20F1;" is the one send error.
        TFigures want = Figures(15, 0, 2, 1, 0, 0);
        want.Reconnects = 1;
        want.SendErrors = 1;
        QTRY_COMPARE(Show(tcp->Health.Read()), Show(want));
        // The UDP port saw none of this traffic.
        QCOMPARE(Show(udp->Health.Read()), Show(TFigures()));
    }

    // An unwatched TCP port frames bursts a command at a time rather than byte by byte: the
    // same commands, values and counts as the byte-wise framer, pieces split anywhere.
    void tcpBurstFraming_data() {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QString>("counts"); // decoded, malformed, too long, bad number
        QTest::addColumn<QByteArrayList>("values");
        // 251 letters after "#10S" or "#12S" make 255 characters, one past the longest text that
        // still fits before ';'.
        const QByteArray a251(251, 'a');
        QTest::newRow("split in two")
            << QByteArrayList{"#1F", "1;"} << "1 0 0 0" << QByteArrayList{"1=1"};
        // "2,5" decodes as 2.5: a decimal comma.
        QTest::newRow("byte by byte") << QByteArrayList{"#", "2", "F", "2", ",", "5", ";"}
                                      << "1 0 0 0" << QByteArrayList{"2=2.5"};
        // The channel 4 text spans both pieces. Garbage "xx", "yy" and "z" adds no rejection, and
        // "-1e2" is read as -100.
        QTest::newRow("garbage between")
            << QByteArrayList{"xx#3F3;yy#4SHal", "lo Welt;#5F-1e2;z#5f1;"} << "3 1 0 0"
            << QByteArrayList{"3=3", "4:Hallo Welt", "5=-100"};
        // Control characters CR, LF and 0x01 each show as one space in the stored text: "a", two
        // spaces, "b", one space.
        QTest::newRow("control characters")
            << QByteArrayList{"#6Sa\r\n", "b\x01;"} << "1 0 0 0" << QByteArrayList{"6:a  b "};
        // A '#' inside a command makes one BadNumber and neither channel is set, so both read 0.
        QTest::newRow("inner hash")
            << QByteArrayList{"#7F1#8F2;"} << "0 0 0 1" << QByteArrayList{"7=0", "8=0"};
        // The first 255 characters find no ';': TooLong, and channel 10 stays empty. The following
        // "#;" is Malformed, and "#11F1;" is still decoded.
        QTest::newRow("cut at 255, then the next")
            << QByteArrayList{"#10S" + a251.left(100), a251.mid(100) + "#;#11F1;"} << "1 1 1 0"
            << QByteArrayList{"10:", "11=1"};
        // 4 + 7 + 200 + 43 + 1 = 255 characters, the longest Taken command, split over three
        // reads.
        QTest::newRow("exactly 255 in pieces")
            << QByteArrayList{"#12S" + a251.left(7), a251.mid(7, 200), a251.mid(207, 43) + ";"}
            << "1 0 0 0" << QByteArrayList{"12:" + a251.left(250)};
    }
    void tcpBurstFraming() {
        QFETCH(QByteArrayList, pieces);
        QFETCH(QString, counts);
        QFETCH(QByteArrayList, values);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        auto* tcp = new TTCPClient;
        tcp->IP = QStringLiteral("127.0.0.1");
        tcp->Port = QString::number(server.serverPort());
        QVERIFY(term->Connect());
        QVERIFY(!tcp->Monitored);
        QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        // Total written, used to wait until the client has read every byte before reading the
        // counters.
        std::uint64_t bytes = 0;
        for (const QByteArray& p : pieces) {
            peer->write(p);
            QVERIFY(peer->waitForBytesWritten(1000));
            bytes += std::uint64_t(p.size());
            // The pause is meant to deliver each piece to the client in a read of its own, so the
            // framer must carry partial commands across reads.
            QTest::qWait(20); // each piece on its own read
        }
        QTRY_COMPARE(tcp->Health.Read().Bytes, bytes);
        // The byte count can be reached before the last command's counters are updated; the short
        // wait lets them follow.
        QTest::qWait(20);
        const TFigures f = tcp->Health.Read();
        QCOMPARE(QStringLiteral("%1 %2 %3 %4")
                     .arg(f.Decoded)
                     .arg(f.Malformed)
                     .arg(f.TooLong)
                     .arg(f.BadNumber),
                 counts);
        // Each expected value is "channel=number" for a numeric channel or "channel:text" for a
        // text channel; the first '=' or ':' splits them.
        for (const QByteArray& v : values) {
            const qsizetype at = v.indexOf(v.contains('=') ? '=' : ':');
            const int ch = v.left(at).toInt();
            if (v.at(at) == '=')
                QCOMPARE(ChannelValue(ch), v.mid(at + 1).toDouble());
            else
                QCOMPARE(ChannelText(ch), Str(v.mid(at + 1)));
        }
    }

    // A datagram the system refuses (larger than UDP carries) is a send error; the port goes on.
    void udpSendErrorCounted() {
        QUdpSocket device;
        QVERIFY(device.bind(QHostAddress::LocalHost, 0));
        auto* send = new TUDPSend;
        send->IP = QStringLiteral("127.0.0.1");
        send->Port = QString::number(device.localPort());
        QVERIFY(term->Connect());
        // 70000 bytes is more than one UDP datagram can hold, so the send fails and is counted.
        term->Send(std::string(70000, 'a'));
        // Checked right after Send returns: the error is counted within the call.
        QCOMPARE(send->Health.Read().SendErrors, std::uint64_t(1));
        term->Send("#20F1;");
        QVERIFY(device.waitForReadyRead(2000));
        QCOMPARE(device.receiveDatagram().data(), QByteArray("#20F1;"));
        // The failure does not stop the port: the next command arrives and no further error is
        // counted.
        QCOMPARE(send->Health.Read().SendErrors, std::uint64_t(1));
    }

    void texts_data() {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("want");
        using namespace HealthText;
        // Groups of three digits are separated by a space, not the German '.'.
        QTest::newRow("0") << Number(0) << "0";
        QTest::newRow("999") << Number(999) << "999";
        QTest::newRow("1 000") << Number(1000) << "1 000";
        QTest::newRow("12 345 678") << Number(12345678) << "12 345 678";
        QTest::newRow("0 B") << Bytes(0) << "0 B";
        QTest::newRow("999 B") << Bytes(999) << "999 B";
        // Byte units step by 1000 with one decimal: 12345 B gives 12,3 kB.
        QTest::newRow("1,0 kB") << Bytes(1000) << "1,0 kB";
        QTest::newRow("12,3 kB") << Bytes(12345) << "12,3 kB";
        QTest::newRow("999,9 kB") << Bytes(999949) << "999,9 kB";
        // 999950 B is 999,95 kB and rounds to 1000,0, so the text moves up to 1,0 MB rather than
        // showing 1000,0 kB.
        QTest::newRow("rounds into MB") << Bytes(999950) << "1,0 MB";
        QTest::newRow("4,6 MB") << Bytes(4560000) << "4,6 MB";
        QTest::newRow("2,0 GB") << Bytes(2000000000ull) << "2,0 GB";
        QTest::newRow("compact 999") << Compact(999) << "999";
        QTest::newRow("compact 999 999") << Compact(999999) << "999 999";
        // Compact shows numbers up to 999 999 whole and then in Mio., Mrd. and Brd. with one
        // decimal; 2809601 gives 2,8 Mio.
        QTest::newRow("compact 2,8 Mio.") << Compact(2809601) << "2,8 Mio.";
        QTest::newRow("compact rounds into Mrd.") << Compact(999950000) << "1,0 Mrd.";
        QTest::newRow("compact 4,1 Mrd.") << Compact(4100000000ull) << "4,1 Mrd.";
        // The largest uint64 value, about 1.8e19, is 18446,7 Brd.: the scale stops at Brd. and the
        // number grows past four digits.
        QTest::newRow("compact largest")
            << Compact(std::numeric_limits<std::uint64_t>::max()) << "18446,7 Brd.";
        QTest::newRow("rate 0") << Rate(0) << "0";
        QTest::newRow("rate 0,5") << Rate(0.5) << "0,5";
        QTest::newRow("rate 9,9") << Rate(9.94) << "9,9";
        // Below 10 a rate keeps one decimal; 9.96 rounds to 10,0 and is then shown whole as "10".
        QTest::newRow("rate 10") << Rate(9.96) << "10";
        QTest::newRow("rate 4 512") << Rate(4512.4) << "4 512";
        TFigures f = Figures(12345, 17, 4512, 1, 1, 1);
        f.SendErrors = 2;
        // The three flags choose the lines: the first adds received bytes, commands and rejected,
        // the second datagrams, the third send errors. "neu verbunden" is always shown, and
        // "verworfen: 3" is 1 + 1 + 1.
        QTest::newRow("serial box") << BoxLines(f, true, false, true).join('\n')
                                    << "Empfangen: 12,3 kB · Befehle: 4 512 · verworfen: 3\n"
                                       "Sendefehler: 2 · neu verbunden: 0";
        QTest::newRow("udp receive box") << BoxLines(f, true, true, false).join('\n')
                                         << "Empfangen: 12,3 kB · Befehle: 4 512 · verworfen: 3\n"
                                            "Datagramme: 17 · neu verbunden: 0";
        QTest::newRow("udp send box")
            << BoxLines(f, false, false, true).join('\n') << "Sendefehler: 2 · neu verbunden: 0";
        // The details give bytes whole with the unit "Byte" and split the rejected count by
        // reason.
        QTest::newRow("details") << Details(f, true, true, false)
                                 << "Seit dem Verbinden:\nEmpfangen: 12 345 Byte\nDatagramme: 17\n"
                                    "Befehle: 4 512\nverworfen: 3 (falsche Form: 1, zu lang: 1, "
                                    "ungültige Zahl: 1)\nneu verbunden: 0";
        // The rate in the run line is rounded to a whole number: 37.2 gives 37.
        QTest::newRow("run line") << RunLine(37.2, 3) << "37 Befehle/s · verworfen: 3";
    }
    void texts() {
        QFETCH(QString, got);
        QFETCH(QString, want);
        QCOMPARE(got, want);
    }

    void rateOverLastSecond() {
        TRateMeter m;
        // No samples and a single sample both give rate 0.
        QCOMPARE(m.Rate(), 0.0);
        m.Sample(0, 0);
        QCOMPARE(m.Rate(), 0.0);
        // 500 per second for two seconds at a 16 ms refresh ...
        for (qint64 t = 16; t <= 2000; t += 16)
            m.Sample(t, std::uint64_t(t / 2));
        // Counts rise by 8 every 16 ms, so over the last second the rate is 500 per second.
        QCOMPARE(m.Rate(), 500.0);
        // ... then silence: after one more second the rate is 0.
        m.Sample(2500, 1000);
        // At 2500 the last second still holds part of the rise up to 2000, so the rate is between
        // 0 and 500.
        QVERIFY(m.Rate() > 0.0 && m.Rate() < 500.0);
        // At 3008 the rise ended more than a second before, so the rate is 0.
        m.Sample(3008, 1000);
        QCOMPARE(m.Rate(), 0.0);
        m.Clear();
        // After Clear a single sample again gives 0, whatever the count.
        m.Sample(5000, 7);
        QCOMPARE(m.Rate(), 0.0);
    }

    // The box shows nothing of the counters before the first connect and keeps the designed
    // height; from the connect on it shows them, grows and moves the boxes below.
    void boxShowsCountersFromConnect() {
        TInterfaceSheet sheet;
        TUDPRecv* udp = newUdp();
        auto* send = new TUDPSend;
        send->IP = QStringLiteral("127.0.0.1");
        // A port number nothing here listens on, so the send box has a real address without a
        // receiver.
        send->Port = QString::number(ClosedPortNumber());
        // The sheet made a box for each port; the UDP receive box is above the send box.
        auto* box = static_cast<TPortBox*>(udp->PortBox.data());
        auto* below = static_cast<TPortBox*>(send->PortBox.data());
        QVERIFY(box && below);
        QVERIFY(box->HealthLabel->isHidden());
        QCOMPARE(box->height(), TPortBox::BoxHeight);
        // Before connect the lower box sits at BoxHeight + 2 from the top.
        QCOMPARE(below->y(), TPortBox::BoxHeight + 2);

        QVERIFY(term->Connect());
        QVERIFY(!box->HealthLabel->isHidden());
        QCOMPARE(box->HealthLabel->text(),
                 "Empfangen: 0 B · Befehle: 0 · verworfen: 0\nDatagramme: 0 · neu verbunden: 0");
        QCOMPARE(below->HealthLabel->text(), "Sendefehler: 0 · neu verbunden: 0");
        QVERIFY(box->height() > TPortBox::BoxHeight);
        QVERIFY(box->HealthLabel->geometry().bottom() < box->height());
        // From connect on the lower box starts one pixel under the grown box.
        QCOMPARE(below->y(), box->y() + box->height() + 1);

        for (const QByteArray& b : Traffic)
            SendDatagram(udp->LocalPort(), b);
        // The label follows at the display refresh, so the datagram count is awaited first and the
        // text afterwards.
        QTRY_COMPARE(udp->Health.Read().Datagrams, std::uint64_t(6));
        // Shown at the display refresh.
        QTRY_COMPARE(box->HealthLabel->text(),
                     QStringLiteral("Empfangen: %1 B · Befehle: 3 · verworfen: 3\n"
                                    "Datagramme: 6 · neu verbunden: 0")
                         .arg(TrafficBytes()));
        QVERIFY(box->HealthLabel->toolTip().contains("falsche Form: 1, zu lang: 1, ungültige "
                                                     "Zahl: 1"));
        // After a disconnect the figures stay readable.
        term->Disconnect();
        QVERIFY(box->HealthLabel->text().contains("verworfen: 3"));
    }

    // Large counters are shown whole while they fit, else in compact form, never cut at the
    // box's edge; the tooltip has them whole.
    void boxCountersFit_data() {
        QTest::addColumn<std::uint64_t>("decoded");
        QTest::addColumn<std::uint64_t>("malformed");
        QTest::addColumn<std::uint64_t>("bytes");
        QTest::addColumn<QStringList>("shown");
        const auto row = [](const char* Name, std::uint64_t Decoded, std::uint64_t Malformed,
                            std::uint64_t Bytes, QStringList Shown) {
            QTest::newRow(Name) << Decoded << Malformed << Bytes << Shown;
        };
        row("small", 4512, 3, 12345, {"Befehle: 4 512", "verworfen: 3"});
        row("below a million", 999999, 0, 9999999, {"Befehle: 999 999", "Empfangen: 10,0 MB"});
        // Only a part that no longer fits whole switches to compact form: "Befehle: 7" stays whole
        // beside "2,8 Mio.".
        row("millions rejected", 7, 2809601, 40000000, {"Befehle: 7", "verworfen: 2,8 Mio."});
        row("millions taken and rejected", 12345678, 2809601, 40000000000ull,
            {"Befehle: 12,3 Mio.", "verworfen: 2,8 Mio.", "Empfangen: 40,0 GB"});
    }

    void boxCountersFit() {
        QFETCH(std::uint64_t, decoded);
        QFETCH(std::uint64_t, malformed);
        QFETCH(std::uint64_t, bytes);
        QFETCH(QStringList, shown);
        TInterfaceSheet sheet;
        // A fixed, shown sheet gives the box a real width and font, which the fit checks below
        // depend on.
        sheet.resize(954, 344);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        TUDPRecv* udp = newUdp();
        auto* box = static_cast<TPortBox*>(udp->PortBox.data());
        QVERIFY(term->Connect());
        term->Disconnect();
        // The receive thread is gone: the test is the only one counting.
        udp->Health.AddBytes(bytes);
        // Up to 12 million calls: counts are made one by one, as the decoder would make them.
        for (std::uint64_t i = 0; i < decoded; ++i)
            udp->Health.Count(TDecodeResult::Taken);
        for (std::uint64_t i = 0; i < malformed; ++i)
            udp->Health.Count(TDecodeResult::Malformed);
        box->UpdateHealth();
        const QString text = box->HealthLabel->text();
        for (const QString& part : shown)
            QVERIFY2(text.contains(part), qPrintable(part + " not in: " + text));
        // No horizontal ellipsis (U+2026): the text must fit without being cut.
        QVERIFY2(!text.contains(QChar(0x2026)), qPrintable(text));
        // Each line's pixel width, plus the label's offset, must stay inside the box.
        const QFontMetrics fm(box->HealthLabel->font());
        for (const QString& line : text.split('\n'))
            QVERIFY2(box->HealthLabel->x() + fm.horizontalAdvance(line) <= box->width(),
                     qPrintable(QStringLiteral("%1 (box %2 wide)").arg(line).arg(box->width())));
        QVERIFY(box->HealthLabel->geometry().right() < box->width());
        QVERIFY(box->HealthLabel->geometry().bottom() < box->height());
        const QString tip = box->HealthLabel->toolTip();
        // The tooltip keeps full numbers, grouped as in HealthText::Number, however the label
        // shortened them.
        QVERIFY2(tip.contains("Befehle: " + HealthText::Number(decoded)) &&
                     tip.contains("falsche Form: " + HealthText::Number(malformed)) &&
                     tip.contains("Empfangen: " + HealthText::Number(bytes) + " Byte"),
                 qPrintable(tip));
    }

    void runLineShowsRateAndRejected() {
        TRunHealthLine line;
        // Driven by the test's clock alone.
        QObject::disconnect(HealthNotifier(), nullptr, &line, nullptr);
        TUDPRecv* udp = newUdp();
        line.Refresh(0);
        QCOMPARE(line.text(), QString()); // never connected: nothing to tell
        QVERIFY(term->Connect());
        line.Refresh(1000);
        QCOMPARE(line.text(), "0 Befehle/s · verworfen: 0");
        // Each datagram gives two decoded commands and one malformed: 40 and 20 after 20
        // datagrams.
        for (int i = 0; i < 20; ++i)
            SendDatagram(udp->LocalPort(), "#1F1;#2F2;#5f1;");
        QTRY_COMPARE(udp->Health.Read().Decoded, std::uint64_t(40));
        line.Refresh(2000);
        // All 40 arrived between the refreshes at 1000 and 2000, one second apart, so 40 per
        // second.
        QCOMPARE(line.text(), "40 Befehle/s · verworfen: 20");
        QVERIFY(line.toolTip().contains(udp->Caption() + ": Befehle: 40 · verworfen: 20"));
        term->Disconnect();
        line.Refresh(2500);
        // After disconnect the rate falls to 0 but the rejected count stays at 20.
        QCOMPARE(line.text(), "0 Befehle/s · verworfen: 20");
    }

private:
    // The socket is closed when it goes out of scope on return, so the number is free when the
    // test uses it.
    static quint16 ClosedPortNumber() {
        QUdpSocket s;
        s.bind(QHostAddress::LocalHost, 0);
        return s.localPort();
    }
};

QTEST_MAIN(TstPortHealth)
#include "tst_porthealth.moc"
