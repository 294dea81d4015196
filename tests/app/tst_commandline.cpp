// The command line: "--version" and "--help" (and their short forms) print and end the program
// before any window exists; other arguments start it as usual.
#include "app/uCommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

class TstCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answers_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("answer"); // "help", "version" or "" for none
        QTest::newRow("nothing") << QStringList{} << "";
        QTest::newRow("project") << QStringList{"anlage.mdrx"} << "";
        QTest::newRow("Qt option") << QStringList{"-platform", "offscreen"} << "";
        QTest::newRow("--version") << QStringList{"--version"} << "version";
        QTest::newRow("-v") << QStringList{"-v"} << "version";
        QTest::newRow("--help") << QStringList{"--help"} << "help";
        QTest::newRow("-h") << QStringList{"-h"} << "help";
        QTest::newRow("-?") << QStringList{"-?"} << "help";
        QTest::newRow("after a project") << QStringList{"anlage.mdrx", "--version"} << "version";
        QTest::newRow("help wins") << QStringList{"--version", "--help"} << "help";
    }
    void answers() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, answer);
        // The program's own name (Arguments[0]) is never taken as an option.
        const std::optional<QString> got =
            CommandLineAnswer(QStringList{QStringLiteral("--help")} + arguments);
        if (answer.isEmpty())
            QVERIFY2(!got, qPrintable(got.value_or(QString())));
        else
            QCOMPARE(got.value_or(QString()), answer == "help" ? HelpText() : VersionText());
    }

    void texts() {
        QCOMPARE(VersionText(),
                 QStringLiteral("Meldrix %1\n").arg(QStringLiteral(MELDRIX_VERSION)));
        const QString help = HelpText();
        QVERIFY(help.startsWith(QStringLiteral("Aufruf: meldrix [Projektdatei.mdrx]\n")));
        for (const char* s : {"--help", "--version", "beenden", "TCP"})
            QVERIFY2(help.contains(QString::fromUtf8(s)), s);
        QVERIFY(!help.contains(QLatin1Char('"')));
    }

    // The program itself, with a window system that does not exist: it must answer without
    // ever asking for one, and end at once.
    void programPrintsAndEnds_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("answer");
        QTest::newRow("--version") << "--version" << VersionText();
        QTest::newRow("-v") << "-v" << VersionText();
        QTest::newRow("--help") << "--help" << HelpText();
        QTest::newRow("-h") << "-h" << HelpText();
    }
    void programPrintsAndEnds() {
        QFETCH(QString, option);
        QFETCH(QString, answer);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("meldrix-no-such-platform"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MELDRIX_PROGRAM), {option});
        QVERIFY2(p.waitForFinished(60000), "the program did not end");
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, qPrintable(err));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), answer);
        QCOMPARE(err, QString());
    }
};

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_commandline.moc"
