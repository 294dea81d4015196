// The edit page ends a running connection: the question first (the real box, its three
// buttons), "Abbrechen" keeps page and connection, "Nicht mehr fragen" is a program preference,
// and the status tells why the connection ended.
#include "support/ProgramTestSupport.h"

#include "app/uEditMode.h"
#include "app/uMain.h"
#include "app/uSheetSelect.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "instruments/uMXAnalogDisp.h"
#include "instruments/uMXNumericDisp.h"
#include "instruments/uMXRemoteLabel.h"
#include "instruments/uMXStringSend.h"
#include "ports/uUDPPort.h"
#include "project/ui/uFileHandling.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

namespace {

QSettings Preferences() {
    return QSettings(QStringLiteral("Meldrix"), QStringLiteral("Meldrix"));
}

QString Status() {
    return MainForm->StatusLabel->text();
}

// A click on a tab, as the user makes it.
void ClickTab(int Index) {
    QTest::mouseClick(TabBar->Tabs[Index], Qt::LeftButton, {}, QPoint(20, 10));
}

} // namespace

class TstEditAsk : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    int asked = 0;

    void connectOnRunPage() {
        ClickTab(0);
        QCOMPARE(TabBar->ActiveIndex, 0);
        QTest::mouseClick(MainForm->ButtonConnect, Qt::LeftButton);
        QVERIFY(Terminal->Connected);
        QCOMPARE(Status(), QStringLiteral("Verbunden"));
    }

    void expectEditing() {
        QVERIFY(!Terminal->Connected);
        QCOMPARE(TabBar->ActiveIndex, 1);
        QCOMPARE(MainForm->Notebook1->currentWidget(), MainForm->PageEdit);
        QVERIFY(EditPanel->Active);
        QCOMPARE(Status(), QStringLiteral("Getrennt zum Bearbeiten"));
    }

    template <class T> static T* Only() {
        T* found = nullptr;
        for (int i = 0; i < ElementList.Count(); ++i)
            if (auto* e = dynamic_cast<T*>(ElementList[i])) found = e;
        return found;
    }

private slots:
    void initTestCase() {
        QVERIFY(settingsDir.isValid());
        // Preferences of this run only; set before anything reads them.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QVERIFY(StartProgramShown());
        // One UDP receive port on this computer, which always opens.
        TMXPort::DeleteAll();
        auto* port = dynamic_cast<TUDPRecv*>(TUDPRecv::LoadSet->CreateObject());
        QVERIFY(port);
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        port->IP = QStringLiteral("127.0.0.1");
        port->Port = QString::number(probe.localPort());
        probe.close();
    }

    void init() {
        Preferences().remove(TSheetSelect::AskEditKey);
        asked = 0;
        SheetSelect->AskEdit = &TSheetSelect::AskEditBox;
    }

    void cleanup() {
        if (!Terminal) return; // after endProgram
        SheetSelect->AskEdit = &TSheetSelect::AskEditBox;
        Terminal->Disconnect();
        TabBar->Select(1);
    }

    // The real box: its text and buttons; each button does what it says.
    void question_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("edits");
        QTest::addColumn<bool>("asksAgain");
        QTest::newRow("Bearbeiten") << "Bearbeiten" << true << true;
        QTest::newRow("Abbrechen") << "Abbrechen" << false << true;
        QTest::newRow("Nicht mehr fragen") << "Nicht mehr fragen" << true << false;
    }
    void question() {
        QFETCH(QString, button);
        QFETCH(bool, edits);
        QFETCH(bool, asksAgain);
        connectOnRunPage();
        TBoxSeen seen;
        AnswerBoxLater(this, button, seen);
        QString& shown = seen.Text;
        QStringList& texts = seen.Buttons;
        ClickTab(1);
        QCOMPARE(shown, QStringLiteral("Zum Bearbeiten wird die Verbindung getrennt; laufende "
                                       "Aufzeichnungen enden. Trotzdem bearbeiten?"));
        texts.sort();
        QCOMPARE(texts, (QStringList{"Abbrechen", "Bearbeiten", "Nicht mehr fragen"}));
        QTRY_VERIFY(MainForm->findChildren<QMessageBox*>().isEmpty());
        if (edits) {
            expectEditing();
        } else {
            // The run page stays as it was, connected, its tab selected again.
            QVERIFY(Terminal->Connected);
            QCOMPARE(TabBar->ActiveIndex, 0);
            QVERIFY(TabBar->Tabs[0]->Selected);
            QVERIFY(!TabBar->Tabs[1]->Selected);
            QCOMPARE(MainForm->Notebook1->currentWidget(), MainForm->PageRun);
            QVERIFY(!EditPanel->Active);
            QCOMPARE(Status(), QStringLiteral("Verbunden"));
        }
        QCOMPARE(Preferences().value(TSheetSelect::AskEditKey, true).toBool(), asksAgain);

        // The next time: asked again, or not (and the status still tells why).
        Terminal->Disconnect();
        connectOnRunPage();
        SheetSelect->AskEdit = [this] {
            ++asked;
            return TSheetSelect::TEditChoice::Edit;
        };
        ClickTab(1);
        QCOMPARE(asked, asksAgain ? 1 : 0);
        expectEditing();
    }

    // Without a connection nothing is asked and the status stays as "Trennen" left it.
    void noQuestionWhenDisconnected() {
        SheetSelect->AskEdit = [this] {
            ++asked;
            return TSheetSelect::TEditChoice::Cancel;
        };
        connectOnRunPage();
        QTest::mouseClick(MainForm->ButtonDisconnect, Qt::LeftButton);
        QCOMPARE(Status(), QStringLiteral("Getrennt"));
        ClickTab(1);
        QCOMPARE(asked, 0);
        QCOMPARE(TabBar->ActiveIndex, 1);
        QVERIFY(EditPanel->Active);
        QCOMPARE(Status(), QStringLiteral("Getrennt"));
        // The interface page leaves the connection alone and asks nothing.
        connectOnRunPage();
        ClickTab(4);
        QVERIFY(Terminal->Connected);
        QCOMPARE(asked, 0);
        // From there "Abbrechen" keeps the interface page.
        ClickTab(1);
        QCOMPARE(asked, 1);
        QVERIFY(Terminal->Connected);
        QCOMPARE(TabBar->ActiveIndex, 4);
        QCOMPARE(MainForm->Notebook1->currentWidget(), MainForm->PageInterface);
        QVERIFY(MainForm->InterfaceSheet->isVisible());
    }

    // The sample dashboard on the run page, fed over UDP on this computer: the numeric display
    // and the text display show what arrives (and the README shows the picture).
    void sampleDashboardLive() {
        QLocale::setDefault(QLocale::c());
        connectOnRunPage();
        auto* port = dynamic_cast<TUDPRecv*>(TMXPort::PortList()[0]);
        QVERIFY(port);
        QCOMPARE(port->GetIP(), QStringLiteral("127.0.0.1"));
        Only<TMXStringSend>()->SetEditText(QStringLiteral("Start 1"));
        QUdpSocket device;
        for (const char* c : {"#5F42,7;", "#7SPumpe läuft;"})
            QVERIFY(device.writeDatagram(QByteArray(c), QHostAddress::LocalHost,
                                         quint16(port->GetPort().toUInt())) > 0);
        QTRY_COMPARE(Only<TMXNumericDisp>()->ValueLabel->text(), QStringLiteral("42.7"));
        QTRY_COMPARE(QString::fromStdString(Only<TMXRemoteLabel>()->GetText()),
                     QStringLiteral("Pumpe läuft"));
        QCOMPARE(Only<TMXAnalogDisp>()->GetValue(), 42.7);
        QVERIFY(KeepScreenshot(MainForm, QStringLiteral("dashboard.png")));
        Terminal->Disconnect();
    }

    void endProgram() { EndProgram(); }
};

QTEST_MAIN(TstEditAsk)
#include "tst_editask.moc"
