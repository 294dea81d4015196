// The recorder's file name dialog: text and csv files; an existing recording only after a "Ja",
// a file that is not a recording not at all (back to the dialog).
#include "instruments/properties/uRecordFileDialog.h"
#include "support/RecordFileTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class TstRecordFileDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;

    QString path(const QString& Rel) const { return tmp->filePath(Rel); }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
    }
    void cleanup() { tmp.reset(); }

    // The file name dialog: text and csv files; an existing recording only after a "Ja", a
    // foreign file not at all (back to the dialog).
    void fileDialog() {
        WriteWhole(path("alt.dat"), Earlier);
        WriteWhole(path("fremd.txt"), Foreign);
        QStringList filters, asked;
        // Each step answers the next modal window.
        std::deque<std::function<void(QWidget*)>> steps;
        auto pick = [&](const QString& File) {
            steps.push_back([&, File](QWidget* w) {
                auto* d = qobject_cast<QFileDialog*>(w);
                QVERIFY(d);
                filters = d->nameFilters();
                if (File.isEmpty()) {
                    d->reject();
                    return;
                }
                d->selectFile(File);
                // The name field is what a save dialog takes; selectFile may leave it empty
                // while the dialog still gathers its folder.
                if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(QFileInfo(File).fileName());
                QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
            });
        };
        auto answer = [&](QMessageBox::StandardButton B) {
            steps.push_back([&, B](QWidget* w) {
                auto* m = qobject_cast<QMessageBox*>(w);
                QVERIFY(m);
                asked << m->text();
                m->button(B)->click();
            });
        };
        QTimer driver;
        std::function<void(QWidget*)> last;
        QElapsedTimer since;
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            // A file dialog still gathering its folder may take an accept for a walk into the
            // folder instead of the file: one that stays open is answered again.
            if (w->property("answered").toBool()) {
                if (last && since.elapsed() > 1000 && qobject_cast<QFileDialog*>(w)) {
                    since.restart();
                    last(w);
                }
                return;
            }
            // A dialog may reuse the address of the one before: mark what was answered.
            if (steps.empty()) return;
            w->setProperty("answered", true);
            last = steps.front();
            steps.pop_front();
            since.restart();
            last(w);
        });
        driver.start(20);

        pick(path("neu.csv"));
        QCOMPARE(ChooseRecordFile(tmp->path(), nullptr), std::optional<QString>(path("neu.csv")));
        QVERIFY(filters.contains("Textdateien (*.txt *.dat)"));
        QVERIFY(filters.contains("CSV-Dateien (*.csv)"));
        QVERIFY(asked.isEmpty());

        pick(path("alt.dat"));
        answer(QMessageBox::Yes);
        QCOMPARE(ChooseRecordFile(tmp->path(), nullptr), std::optional<QString>(path("alt.dat")));
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].contains("frühere Aufzeichnung"));

        pick(path("alt.dat"));
        answer(QMessageBox::No);
        pick(QString());
        QCOMPARE(ChooseRecordFile(tmp->path(), nullptr), std::nullopt);

        pick(path("fremd.txt"));
        answer(QMessageBox::Ok);
        pick(path("anders.txt"));
        asked.clear();
        QCOMPARE(ChooseRecordFile(tmp->path(), nullptr),
                 std::optional<QString>(path("anders.txt")));
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].contains("keine Aufzeichnung"));
        QVERIFY(steps.empty());
        QCOMPARE(ReadWhole(path("fremd.txt")), Foreign);
    }
};

QTEST_MAIN(TstRecordFileDialog)
#include "tst_recordfiledialog.moc"
