// Desktop integration as a desktop sees it: the entry passes desktop-file-validate and opens the
// MIME type that the shared-mime-info file gives "*.mdrx"; the Debian package, unpacked, holds the
// programs, the entry, the icons, the MIME file and the demo project, and depends on every Qt
// library the program links.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Both folders come from compile definitions: the source folder holds the packaging files and the
// demo project the package must carry, and the build folder holds the CPack configuration.
const QString SourceDir = QStringLiteral(MELDRIX_SOURCE_DIR);
const QString BinaryDir = QStringLiteral(MELDRIX_BINARY_DIR);

// Code stays -1 when the program could not be started or did not end normally, so every check for
// Code == 0 fails in those cases.
struct TRun {
    int Code = -1;
    QString Output; // stdout and stderr together
};

// Runs a program to its end, allowing 10 s to start and 240 s to finish; an empty Folder keeps
// this process's working directory.
TRun Run(const QString& Program, const QStringList& Arguments, const QString& Folder = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!Folder.isEmpty()) p.setWorkingDirectory(Folder);
    p.start(Program, Arguments);
    TRun r;
    // When the program cannot start, its name and Qt's reason become the output, so a missing tool
    // shows up in the failure message.
    if (!p.waitForStarted(10000)) {
        r.Output = Program + QStringLiteral(": ") + p.errorString();
        return r;
    }
    // The long limit leaves room for cpack, which builds the whole package.
    p.waitForFinished(240000);
    r.Output = QString::fromUtf8(p.readAll());
    // A crash maps to -1 rather than to whatever exit code Qt reports.
    r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QByteArray ReadAll(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The keys of the [Desktop Entry] group.
QMap<QString, QString> DesktopEntry(const QString& Path) {
    // Only keys inside the [Desktop Entry] group are kept: each header line switches the flag, so
    // keys of a later action group are ignored.
    QMap<QString, QString> keys;
    bool inGroup = false;
    for (const QByteArray& raw : ReadAll(Path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        // The key ends at the first '=', so "Exec=meldrix %f" gives the key "Exec" and the value
        // "meldrix %f"; lines without '=' or starting with '=' are skipped, and a repeated key
        // keeps its last value.
        const qsizetype eq = line.indexOf(u'=');
        if (inGroup && eq > 0) keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

// The MIME type name and every glob pattern found in a shared-mime-info file.
struct TMimeInfo {
    QString Type;
    QStringList Globs;
};

// Every start element is scanned: a later mime-type element replaces Type, while globs from all of
// them collect. On a parse error Type carries the error text, so the comparison that follows
// prints it.
TMimeInfo MimeInfo(const QString& Path) {
    TMimeInfo info;
    QXmlStreamReader xml(ReadAll(Path));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("mime-type"))
            info.Type = xml.attributes().value(QStringLiteral("type")).toString();
        else if (xml.name() == QLatin1String("glob"))
            info.Globs << xml.attributes().value(QStringLiteral("pattern")).toString();
    }
    if (xml.hasError()) info.Type = QStringLiteral("XML error: ") + xml.errorString();
    return info;
}

} // namespace

// The tests run in the order written, and the first must stay first because it sets the XDG
// variables before any MIME database is built.
class TstPackaging : public QObject {
    Q_OBJECT

    const QString desktopFile = SourceDir + QStringLiteral("/packaging/meldrix.desktop");
    const QString mimeFile = SourceDir + QStringLiteral("/packaging/meldrix-mime.xml");

    // Both a zero exit code and empty output are required, so hints printed by a run that still
    // ends with 0 also fail the test.
    void verifyValidEntry(const QString& Path) {
        const TRun v = Run(QStringLiteral("desktop-file-validate"), {Path});
        QVERIFY2(
            v.Code == 0 && v.Output.trimmed().isEmpty(),
            qPrintable(QStringLiteral("desktop-file-validate (scripts/deps.sh installs it): ") +
                       v.Output));
    }

private slots:
    // First, while this process's MIME database has not been loaded yet.
    void mimeTypeCoversProjectFiles() {
        // The source file must name exactly one type with exactly one glob.
        const TMimeInfo info = MimeInfo(mimeFile);
        QCOMPARE(info.Type, QStringLiteral("application/x-meldrix-project"));
        QCOMPARE(info.Globs, QStringList{QStringLiteral("*.mdrx")});

        // Install it the way the package does and let shared-mime-info build its cache.
        QTemporaryDir data;
        QVERIFY(data.isValid());
        // The mime/packages layout is the one the package installs under usr/share, so
        // update-mime-database finds the file where it would on a system.
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("mime/packages"))));
        QVERIFY(QFile::copy(mimeFile, data.filePath(QStringLiteral("mime/packages/meldrix.xml"))));
        const TRun u =
            Run(QStringLiteral("update-mime-database"), {data.filePath(QStringLiteral("mime"))});
        // "rror" matches both "Error" and "error" in the tool's output.
        QVERIFY2(u.Code == 0 && !u.Output.contains(QStringLiteral("rror")), qPrintable(u.Output));

        // XDG_DATA_HOME points at a "home" folder that is never created, so no user MIME files
        // take part, and XDG_DATA_DIRS names only the freshly built database.
        qputenv("XDG_DATA_HOME", data.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_DATA_DIRS", data.path().toUtf8());
        QMimeDatabase db;
        QVERIFY(db.mimeTypeForName(info.Type).isValid());
        // MatchExtension judges by name alone because none of these files exist; the rows cover
        // upper case and a path with a space and non-ASCII letters.
        for (const char* name : {"Anlage.mdrx", "/home/user/Prüfstand 2.mdrx", "ANLAGE.MDRX"})
            QCOMPARE(
                db.mimeTypeForFile(QString::fromUtf8(name), QMimeDatabase::MatchExtension).name(),
                info.Type);
        // The type must follow the last extension only, so a backup name keeps its own type.
        QVERIFY(db.mimeTypeForFile(QStringLiteral("anlage.mdrx.bak"), QMimeDatabase::MatchExtension)
                    .name() != info.Type);
    }

    void desktopEntryOpensProjects() {
        verifyValidEntry(desktopFile);
        const auto e = DesktopEntry(desktopFile);
        QCOMPARE(e.value(QStringLiteral("Type")), QStringLiteral("Application"));
        // A double click hands the file over as the first argument, which the program opens.
        QCOMPARE(e.value(QStringLiteral("Exec")), QStringLiteral("meldrix %f"));
        QCOMPARE(e.value(QStringLiteral("Icon")), QStringLiteral("meldrix"));
        QVERIFY(!e.value(QStringLiteral("Name")).isEmpty());
        QVERIFY(!e.value(QStringLiteral("Comment")).isEmpty());
        // The MimeType value is a semicolon-separated list that normally ends in ';', which
        // SkipEmptyParts drops.
        const QStringList types =
            e.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
        QVERIFY(types.contains(MimeInfo(mimeFile).Type));
    }

    void packageHoldsProgramEntryIconAndMimeType() {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        // -B and the working folder both point at the temporary folder, so the package and cpack's
        // own files stay out of the build tree.
        const TRun pack = Run(
            QStringLiteral(MELDRIX_CPACK),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
             BinaryDir + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), work.path()},
            work.path());
        QVERIFY2(pack.Code == 0, qPrintable(pack.Output));
        const QStringList debs =
            QDir(work.path()).entryList({QStringLiteral("meldrix_*.deb")}, QDir::Files);
        // Exactly one package is expected in the fresh folder, so a changed file name or a second
        // package fails here.
        QCOMPARE(debs.size(), 1);
        const QString deb = work.filePath(debs.first());

        const QString root = work.filePath(QStringLiteral("root"));
        // dpkg-deb -x unpacks the file tree alone, without installing or running any scripts.
        const TRun unpack = Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root});
        QVERIFY2(unpack.Code == 0, qPrintable(unpack.Output));
        const QDir r(root);

        for (const char* program : {"usr/bin/meldrix", "usr/bin/meldrix-demo-device"}) {
            const QFileInfo fi(r.filePath(QString::fromLatin1(program)));
            QVERIFY2(fi.isFile() && fi.isExecutable(), program);
        }
        // Running the unpacked demo device with --help shows that the packaged file starts and is
        // the program whose help mentions --listen.
        const TRun help = Run(r.filePath(QStringLiteral("usr/bin/meldrix-demo-device")),
                              {QStringLiteral("--help")});
        QVERIFY2(help.Code == 0 && help.Output.contains(QStringLiteral("--listen")),
                 qPrintable(help.Output));

        const QString entry = r.filePath(QStringLiteral("usr/share/applications/meldrix.desktop"));
        QVERIFY(QFileInfo::exists(entry));
        verifyValidEntry(entry);
        QCOMPARE(ReadAll(r.filePath(QStringLiteral("usr/share/mime/packages/meldrix.xml"))),
                 ReadAll(mimeFile));
        QCOMPARE(ReadAll(r.filePath(
                     QStringLiteral("usr/share/icons/hicolor/scalable/apps/meldrix.svg"))),
                 ReadAll(SourceDir + QStringLiteral("/packaging/meldrix.svg")));
        // QImageReader reads only the header, which gives the format and the exact square size of
        // each raster icon.
        for (int size : {48, 128, 256}) {
            QImageReader png(r.filePath(
                QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/meldrix.png").arg(size)));
            QCOMPARE(png.format(), QByteArray("png"));
            QCOMPARE(png.size(), QSize(size, size));
        }
        QVERIFY(QFileInfo::exists(
            r.filePath(QStringLiteral("usr/share/icons/hicolor/scalable/mimetypes/"
                                      "application-x-meldrix-project.svg"))));
        QCOMPARE(ReadAll(r.filePath(QStringLiteral("usr/share/meldrix/examples/demo.mdrx"))),
                 ReadAll(SourceDir + QStringLiteral("/examples/demo.mdrx")));
        // Caches are the system's business (its triggers build them), never the package's.
        QVERIFY(!QFileInfo::exists(r.filePath(QStringLiteral("usr/share/mime/mime.cache"))));

        // Every Qt library the program links is a dependency of the package.
        const TRun depends =
            Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
        QCOMPARE(depends.Code, 0);
        // objdump -p prints the dynamic section, whose NEEDED lines name every shared library the
        // program links.
        const TRun dyn = Run(QStringLiteral("objdump"),
                             {QStringLiteral("-p"), r.filePath(QStringLiteral("usr/bin/meldrix"))});
        QCOMPARE(dyn.Code, 0);
        QStringList qtLibs;
        // For "NEEDED libQt6Widgets.so.6" the capture is "Widgets", which becomes the package name
        // "libqt6widgets6" below.
        const QRegularExpression needed(QStringLiteral("NEEDED\\s+libQt6(\\w+)\\.so\\.6"));
        for (auto m = needed.globalMatch(dyn.Output); m.hasNext();)
            qtLibs << m.next().captured(1);
        // Widgets and Charts must be found, so a changed objdump output format cannot let the loop
        // pass by matching nothing.
        QVERIFY(qtLibs.contains(QStringLiteral("Widgets")));
        QVERIFY(qtLibs.contains(QStringLiteral("Charts")));
        for (const QString& lib : qtLibs) {
            // The check is a substring search of the Depends field, so version constraints around
            // the name do not matter.
            const QString package = QStringLiteral("libqt6") + lib.toLower() + QStringLiteral("6");
            QVERIFY2(depends.Output.contains(package), qPrintable(package + u' ' + depends.Output));
        }
        // The platform plugins (xcb, wayland) are not linked but needed to show a window.
        QVERIFY(depends.Output.contains(QStringLiteral("qt6-qpa-plugins")));
        // German for Qt's own dialogs and the stand-ins for the dashboard's fonts.
        for (const char* p :
             {"qt6-translations-l10n", "fonts-liberation2", "fonts-crosextra-carlito"})
            QVERIFY2(depends.Output.contains(QLatin1String(p)), p);
    }
};

// Runs on QCoreApplication; nothing in these tests opens a window.
QTEST_GUILESS_MAIN(TstPackaging)
#include "tst_packaging.moc"
