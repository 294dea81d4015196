// The program as it starts: main window, start-up order, page switching, manual commands, the
// status line, ports and messages, about window and close request (the edit page's clicks and
// drags: tst_editpage). One start-up per process, as in the program; the tests run in order on
// the same window.
#include "app/IconButton.h"
#include "app/uAbout.h"
#include "app/uEditMode.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uSheetSelect.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXAnalogDisp.h"
#include "instruments/uMXNumericDisp.h"
#include "ports/uComPort.h"
#include "project/ui/uFileHandling.h"
#include "support/ProgramTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <pty.h>
#include <unistd.h>

namespace {

// Reads a shape's fill through ColorFromBGR as a QColor, so the checks can compare it with plain
// RGB triples such as 192, 192, 192 for the disconnected status or 0, 255, 0 for the connected
// one.
QColor BrushOf(const TMXShape* S) {
    return ColorFromBGR(S->BrushColor());
}

// Counts the paint events of the widgets it watches.
struct TPaints : QObject {
    // Sum of paint events over every widget the filter is installed on; one filter may watch
    // several widgets, as the status filter does for the label and its frame.
    int Count = 0;
    // The bool comparison adds 1 for a paint event and 0 for anything else; returning false lets
    // each event reach the widget, so watching never stops the painting it counts.
    bool eventFilter(QObject*, QEvent* E) override {
        Count += E->type() == QEvent::Paint;
        return false;
    }
};

// A pseudo-terminal pair whose slave end stands in for the serial device.
struct TPty {
    // Both descriptors start at -1, so the destructor closes only what openpty actually opened.
    int master = -1, slave = -1;
    // Stays empty when openpty fails; the connection test checks this before it uses the name as a
    // port.
    QString name;
    TPty() {
        char buf[256];
        // openpty writes the slave's device path into buf; only on success does the name get set.
        if (openpty(&master, &slave, buf, nullptr, nullptr) == 0)
            name = QString::fromLocal8Bit(buf);
    }
    // Closes the slave end before the master end, skipping any descriptor still at -1.
    ~TPty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
};

// Null when the port list is empty or when its first port is not a TComPort; after start-up the
// list holds exactly one serial port.
TComPort* FirstSerialPort() {
    return TMXPort::PortList().empty() ? nullptr
                                       : dynamic_cast<TComPort*>(TMXPort::PortList().front());
}

} // namespace

// The slots run in declaration order on the one started program, and later tests rely on state
// left by earlier ones: the display's input changed to "#1" and channel 1 left at 13 are read
// again by valueResetLeavesChannels.
class TstMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Starts the program once for the whole run; endProgram at the end tears it down.
    void initTestCase() { StartProgramForTests(); }

    // Active index 1 is the edit page; the run sheet stays visible under the edit overlay, and
    // instruments are parented to the scroll box's client.
    void startupShowsEditPage() {
        QCOMPARE(MainForm->windowTitle(), QStringLiteral("Meldrix"));
        QCOMPARE(MainForm->size(), QSize(954, 463));
        QCOMPARE(TabBar->ActiveIndex, 1);
        QCOMPARE(MainForm->Notebook1->currentWidget(), MainForm->PageEdit);
        QVERIFY(RunSheet->isVisible());
        QVERIFY(EditPanel->Active);
        QVERIFY(EditPanel->isVisible());
        QVERIFY(!MainForm->PanelProperties->isVisible());
        // The edit page's background; switching to the run page changes it to 209, 220, 233.
        QCOMPARE(RunSheet->ScrollBox1->Color(), QColor(236, 234, 210));
        QCOMPARE(InstrumentParent(), RunSheet->ScrollBox1->Client());

        // One serial port with its defaults.
        QCOMPARE(TMXPort::PortList().size(), std::size_t(1));
        QVERIFY(FirstSerialPort());

        // The sample numeric display at 50, 0 with its default size, reading "#5".
        TMXNumericDisp* d = SampleDisplay();
        QVERIFY(d);
        QCOMPARE(d->geometry(), QRect(50, 0, 200, 50));
        QCOMPARE(d->GetSource(), QStringLiteral("#5"));
        QVERIFY(d->isVisible());
        QCOMPARE(d->parentWidget(), RunSheet->ScrollBox1->Client());
        // Its image lies over it on the overlay, painted from it.
        TEditComp* m = ImageOf(d);
        QVERIFY(m);
        QCOMPARE(m->geometry(), d->geometry());
        QVERIFY(m->isVisible());
        QCOMPARE(m->Picture.size(), d->size());
        // One overlay image per instrument, so both lists have the same length.
        QCOMPARE(EditComponentsList.size(), ElementList.Items.size()); // one per sample instrument

        // The whole sample dashboard, in creation (= stacking) order.
        const struct {
            // Compared with the element's ElementType.
            int kind;
            // Designed geometry of the instrument and of its overlay image.
            QRect bounds;
            // The input string, compared with the element's Source.
            const char* source;
        } sample[] = {{8, {50, 110, 100, 80}, "#13"},
                      {1, {50, 50, 100, 40}, "#5"},
                      {2, {50, 0, 200, 50}, "#5"},
                      {5, {200, 50, 200, 40}, "#7"},
                      {6, {270, 5, 130, 40}, "#9"}};
        // Exactly five instruments; index order is creation order, so index 2 is the sample
        // display at 50, 0 and index 1 the gauge at 50, 50.
        QCOMPARE(ElementList.Count(), 5);
        for (int i = 0; i < 5; ++i) {
            auto* e = dynamic_cast<TMXElement*>(ElementList[i]);
            QVERIFY(e);
            QCOMPARE(e->ElementType, sample[i].kind);
            QCOMPARE(e->geometry(), sample[i].bounds);
            QCOMPARE(e->Source, std::string(sample[i].source));
            QVERIFY(e->isVisible());
            QVERIFY(ImageOf(e));
            QCOMPARE(ImageOf(e)->geometry(), sample[i].bounds);
        }
        // Index 1 is the kind 1 entry of the table, the gauge whose scale values are checked next.
        auto* gauge = dynamic_cast<TMXAnalogDisp*>(ElementList[1]);
        QCOMPARE(gauge->Gauge->GetValue(), 30.0);
        QCOMPARE(gauge->GetDivisions(), 3);
        QCOMPARE(gauge->GetSubdivisions(), 2);
        QCOMPARE(gauge->GetLineWidth(), 3.0);

        // Disconnected.
        QCOMPARE(MainForm->StatusLabel->text(), QStringLiteral("Getrennt"));
        // Silver marks the disconnected state; the heartbeat square stays hidden until a
        // connection exists.
        QCOMPARE(BrushOf(MainForm->ConnectStatus3), QColor(192, 192, 192));
        QVERIFY(!MainForm->Alive->isVisible());
        QVERIFY(!Terminal->Connected);
    }

    // One row per widget with its designed geometry at 954 x 463 and, when given, its caption; the
    // two check boxes use their own current geometry, so for them only the caption is checked.
    void controls_data() {
        QTest::addColumn<QWidget*>("control");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QString>("text");
        // The text argument defaults to empty, which makes controls() skip the caption check.
        auto row = [](const char* name, QWidget* w, QRect r, QString t = {}) {
            QTest::newRow(name) << w << r << t;
        };
        TMainForm* f = MainForm;
        row("IconButton1", f->IconButton1, {0, 0, 29, 29});
        row("IconButton4", f->IconButton4, {90, 0, 29, 29});
        row("IconButton5", f->IconButton5, {925, 0, 29, 29});
        row("Shape6", f->Shape6, {59, 2, 1, 26});
        row("TabBar", TabBar, {120, 0, 699, 30});
        row("ConnectStatus3", f->ConnectStatus3, {824, 4, 100, 22});
        row("StatusLabel", f->StatusLabel, {824, 5, 100, 20}, "Getrennt");
        row("Alive", f->Alive, {918, 6, 5, 5});
        row("Shape8", f->Shape8, {0, 29, 954, 1});
        row("Notebook1", f->Notebook1, {0, 30, 954, 90});
        row("Panel1", f->Panel1, {0, 120, 954, 344});
        row("PanelProperties", f->PanelProperties, {554, 120, 400, 344});
        row("RunSheet", RunSheet, {0, 0, 954, 344});
        row("ScrollBox1", RunSheet->ScrollBox1, {0, 0, 954, 344});
        row("EditPanel", EditPanel, {0, 0, 954, 344});
        row("ButtonConnect", f->ButtonConnect, {16, 18, 112, 30}, "Verbinden");
        row("ButtonDisconnect", f->ButtonDisconnect, {16, 52, 112, 30}, "Trennen");
        row("ButtonValReset", f->ButtonValReset, {160, 18, 112, 30}, "Werte löschen");
        row("EditSimulateRecv", f->EditSimulateRecv, {368, 19, 96, 28}, "#1F10;");
        row("BitBtnRecvSimu", f->BitBtnRecvSimu, {464, 18, 30, 30});
        row("PanelRecvSimu", f->PanelRecvSimu, {368, 14, 125, 4});
        row("EditSimulateSend", f->EditSimulateSend, {368, 53, 96, 28}, "#25STest;");
        row("BitBtnSendSimu", f->BitBtnSendSimu, {464, 52, 30, 30});
        row("PanelSendSimu", f->PanelSendSimu, {368, 48, 125, 4});
        row("ButtonDelete", f->ButtonDelete, {8, 18, 80, 65}, "Entfernen");
        row("ButtonAddGraph", f->ButtonAddGraph, {112, 18, 135, 30}, "+ Analoganzeige");
        row("ButtonAddDigital", f->ButtonAddDigital, {112, 52, 135, 30}, "+ Digitalanzeige");
        row("ButtonAddMultiTimeChart", f->ButtonAddMultiTimeChart, {248, 52, 175, 30},
            "+ Mehrfach-Zeitdiagramm");
        row("ButtonAddRemoteLabel", f->ButtonAddRemoteLabel, {424, 18, 135, 30}, "+ Fernanzeige");
        row("ButtonAddFileRec", f->ButtonAddFileRec, {696, 18, 135, 30}, "+ Dateischreiber");
        row("StatusFrame1", f->StatusFrame1, {16, 18, 128, 26});
        row("CheckBox2", f->CheckBox2, f->CheckBox2->geometry(), "Konsole aktiv");
        row("ButtonClear1", f->ButtonClear1, {16, 52, 128, 31}, "Anzeige Löschen");
        row("ButtonConnect2", f->ButtonConnect2, {184, 18, 112, 30}, "Verbinden");
        row("Memo1", f->Memo1, {320, 16, 422, 72});
        row("CheckBox1", f->CheckBox1, f->CheckBox1->geometry(), "Terminal aktiv");
        row("ButtonDisconnect1", f->ButtonDisconnect1, {176, 52, 112, 30}, "Trennen");
        row("Memo3", f->Memo3, {312, 16, 422, 72});
        row("BitBtnEntf", f->BitBtnEntf, {8, 18, 90, 65}, "Entfernen");
        row("BitBtnCom", f->BitBtnCom, {112, 18, 122, 65}, "Serielle");
        row("BitBtnUdpRecv", f->BitBtnUdpRecv, {240, 18, 122, 65}, "UDP-Empfang");
        row("BitBtnUdpSend", f->BitBtnUdpSend, {368, 18, 122, 65}, "UDP-Senden");
        row("BitBtnTcpClient", f->BitBtnTcpClient, {496, 18, 122, 65}, "TCP-Client");
        row("Memo2", f->Memo2, {632, 16, 314, 72});
    }
    void controls() {
        QFETCH(QWidget*, control);
        QFETCH(QRect, bounds);
        QFETCH(QString, text);
        QCOMPARE(control->geometry(), bounds);
        // An empty expected text means only the geometry is checked.
        if (text.isEmpty()) return;
        QString shown;
        // The caption is taken from buttons, labels or line edits; any other widget type leaves
        // shown empty and a row with text for it would fail.
        if (auto* b = qobject_cast<QAbstractButton*>(control))
            shown = b->text();
        else if (auto* l = qobject_cast<QLabel*>(control))
            shown = l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(control))
            shown = e->text();
        QCOMPARE(shown, text);
    }

    void helpTexts() {
        // Memo1 holds four lines; the second is not checked here.
        const QStringList console = MainForm->Memo1->toPlainText().split('\n');
        QCOMPARE(console.size(), 4);
        QCOMPARE(console[0],
                 QStringLiteral(
                     "Wenn aktiviert, zeigt die Konsole alle Werte und Zeichenketten an, die "));
        QCOMPARE(console[2], QStringLiteral("Zeilenumbrüche werden mit \"\\n\" erzeugt."));
        QCOMPARE(console[3],
                 QStringLiteral(
                     "Bsp: \"#0F12,3;\" (=\"12,3\") oder \"#0SEins\\n;\" (=\"Eins\" mit Umbruch)"));
        const QStringList term = MainForm->Memo3->toPlainText().split('\n');
        QCOMPARE(term.size(), 4);
        QCOMPARE(term[3],
                 QStringLiteral(
                     "Das 'x' zeigt an, dass der Befehl an ein Instrument weitergeleitet wurde."));
        // Beside the TCP-Client button the three lines flow as one wrapped paragraph.
        QCOMPARE(
            MainForm->Memo2->toPlainText(),
            QStringLiteral("Es können mehrere Schnittstellen eingerichtet werden. Diese müssen "
                           "allerdings auch verfügbar sein, sonst wird keine der Verbindungen "
                           "aufgebaut."));
        // The terminal's other marks: the rejected command and the end of a datagram, all of
        // the text inside the memo, which stays beside the four lines and inside the window.
        QPlainTextEdit* marks = MainForm->MemoTermMarks;
        QVERIFY(marks->toPlainText().contains(QStringLiteral("„-“")));
        QVERIFY(marks->toPlainText().contains(QStringLiteral("„\\“")));
        QVERIFY(!marks->geometry().intersects(MainForm->Memo3->geometry()));
        QVERIFY(marks->geometry().right() < 954);
        // Measures the marks text word-wrapped at the memo's width inside a 1000 px tall box, so
        // the measured height is not clipped and must fit the memo's real height.
        const QRect text = QFontMetrics(marks->font())
                               .boundingRect(QRect(0, 0, marks->width(), 1000), Qt::TextWordWrap,
                                             marks->toPlainText());
        QVERIFY2(text.height() <= marks->height(), qPrintable(QString::number(text.height())));
        for (QPlainTextEdit* m :
             {MainForm->Memo1, MainForm->Memo2, MainForm->Memo3, MainForm->MemoTermMarks}) {
            // All four help memos are read-only and disabled, so none takes input or focus.
            QVERIFY(m->isReadOnly());
            QVERIFY(!m->isEnabled());
        }
    }

    void anchorsFollowTheWindow() {
        // Growing by 246 px wide and 137 px high: the tab bar widens from 699 to 945, the status,
        // Alive and IconButton5 move right by 246 (824 to 1070, 918 to 1164, 925 to 1171) and
        // Panel1 grows from 344 to 481 high.
        MainForm->resize(1200, 600);
        QCOMPARE(TabBar->geometry(), QRect(120, 0, 945, 30));
        QCOMPARE(MainForm->ConnectStatus3->pos(), QPoint(1070, 4));
        QCOMPARE(MainForm->StatusLabel->pos(), QPoint(1070, 5));
        QCOMPARE(MainForm->Alive->pos(), QPoint(1164, 6));
        QCOMPARE(MainForm->IconButton5->pos(), QPoint(1171, 0));
        QCOMPARE(MainForm->Notebook1->width(), 1200);
        QCOMPARE(MainForm->Panel1->geometry(), QRect(0, 120, 1200, 481));
        // The property panel keeps its 400 px width and stays on the right edge: x goes from 554
        // to 800.
        QCOMPARE(MainForm->PanelProperties->geometry(), QRect(800, 120, 400, 481));
        QCOMPARE(RunSheet->size(), QSize(1200, 481));
        QCOMPARE(EditPanel->geometry(), QRect(0, 0, 1200, 481));
        // Back to the design size, so later tests see the designed geometry again.
        MainForm->resize(954, 463);
        QCOMPARE(TabBar->geometry(), QRect(120, 0, 699, 30));
        QCOMPARE(MainForm->PanelProperties->geometry(), QRect(554, 120, 400, 344));
    }

    // A longer status widens the status frame to the left, its right edge stays anchored; the
    // run page's line shows what the engine tells about lost and returned devices.
    void longStatusAndLinkLine() {
        // A status wider than the 100 px frame widens it leftwards while its right edge stays at
        // 923, which is 824 + 100 - 1.
        const QString waiting = QStringLiteral("wartet auf Gerät");
        emit Terminal->StatusChanged(waiting, MXColor::Yellow);
        const QRect frame = MainForm->ConnectStatus3->geometry();
        QCOMPARE(frame.right(), 923);
        QVERIFY(frame.width() > MainForm->StatusLabel->fontMetrics().horizontalAdvance(waiting));
        QCOMPARE(MainForm->StatusLabel->geometry(), QRect(frame.x(), 5, frame.width(), 20));
        MainForm->resize(1200, 600);
        // At 1200 wide the right edge moves by 246, from 923 to 1169, for both frame and label.
        QCOMPARE(MainForm->ConnectStatus3->geometry().right(), 1169);
        QCOMPARE(MainForm->StatusLabel->geometry().right(), 1169);
        MainForm->resize(954, 463);
        // A short status shrinks the frame back to its designed 824, 100 px place.
        emit Terminal->StatusChanged(QStringLiteral("Getrennt"), MXColor::Silver);
        QCOMPARE(MainForm->ConnectStatus3->geometry(), QRect(824, 4, 100, 22));
        QCOMPARE(MainForm->StatusLabel->geometry(), QRect(824, 5, 100, 20));

        const QString line = QStringLiteral("Serielle Schnittstelle „/dev/ttyUSB0“: Verbindung "
                                            "verloren um 14:05:09, wieder da um 14:05:12");
        // The note becomes the text and the tooltip; an empty note clears the line again.
        emit Terminal->LinkNoteChanged(line);
        QCOMPARE(MainForm->LabelLinkNote->text(), line);
        QCOMPARE(MainForm->LabelLinkNote->toolTip(), line);
        QCOMPARE(MainForm->LabelLinkNote->parentWidget(), MainForm->PageRun);
        emit Terminal->LinkNoteChanged(QString());
        QVERIFY(MainForm->LabelLinkNote->text().isEmpty());
    }

    void manualPicturesHaveTransparentBackground() {
        for (QToolButton* b : {MainForm->BitBtnRecvSimu, MainForm->BitBtnSendSimu}) {
            QCOMPARE(b->iconSize(), QSize(26, 26));
            // Renders the icon at its 26 x 26 icon size; the corner pixel's alpha of 0 shows the
            // background was made transparent.
            const QImage img = b->icon().pixmap(26, 26).toImage();
            QCOMPARE(img.size(), QSize(26, 26));
            // The corner is picture background, made transparent.
            QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
        }
    }

    // A click without movement marks the image, frames it and opens the property page; the
    // changed input only takes effect once the run page rebuilds the dependencies.
    void clickOpensPageAndRunRebuildsDependencies() {
        TMXNumericDisp* d = SampleDisplay();
        TEditComp* m = ImageOf(d);
        // A plain click at 20, 20 inside the image, with no movement, marks it rather than
        // starting a drag.
        QTest::mouseClick(m, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(QtyMarked, 1);
        QCOMPARE(MarkedComps[1], m);
        // The frame is the display's 50, 0, 200, 50 grown by 2 px on each side.
        QCOMPARE(MarkFrames[1]->geometry(), QRect(48, -2, 204, 54));
        QVERIFY(MarkFrames[1]->isVisible());
        // The frame is a 2-pixel ring: its inside lets clicks through to the image.
        QVERIFY(MarkFrames[1]->mask().contains(QPoint(1, 1)));
        QVERIFY(!MarkFrames[1]->mask().contains(QPoint(2, 2)));
        QVERIFY(!MarkFrames[1]->mask().contains(QPoint(100, 25)));
        QVERIFY(MainForm->PanelProperties->isVisible());
        QCOMPARE(CurrentElement.data(), static_cast<TMXElement*>(d));

        // Change the input on the page from "#5" to "#1".
        TEEListing* page = PropertyPage(TMXNumericDisp::Kind);
        QVERIFY(page);
        // If several input entries existed, the last one would be taken.
        QLineEdit* source = nullptr;
        for (TEEEintrag* e : page->Entries)
            if (auto* in = dynamic_cast<TEEEEingangUAuswahl*>(e)) source = in->Edit;
        QVERIFY(source);
        QCOMPARE(source->text(), QStringLiteral("#5"));
        source->setFocus();
        // Selecting all first makes the typed "#1" replace "#5"; Return commits it to the display.
        source->selectAll();
        QTest::keyClicks(source, QStringLiteral("#1"));
        QTest::keyClick(source, Qt::Key_Return);
        QCOMPARE(d->GetSource(), QStringLiteral("#1"));

        // Still in the edit page: no rebuild yet, so channel 1 does not reach the display.
        Terminal->ManualInput("#1F7;");
        QVERIFY(d->ValueLabel->text() != QStringLiteral("7"));

        // Switching to the run page rebuilds the dependencies, leaves edit mode, clears the marks
        // and hides the property panel.
        TabBar->Select(0);
        QCOMPARE(MainForm->Notebook1->currentWidget(), MainForm->PageRun);
        QVERIFY(!EditPanel->Active);
        QVERIFY(!EditPanel->isVisible());
        QCOMPARE(QtyMarked, 0);
        QVERIFY(!MainForm->PanelProperties->isVisible());
        QCOMPARE(RunSheet->ScrollBox1->Color(), QColor(209, 220, 233));

        // "#1F10;" and Enter: shown at once, while disconnected; the strip above flashes.
        QVERIFY(!Terminal->Connected);
        // The spy stays at 0 when the program consumes the Return key itself instead of letting
        // the line edit emit returnPressed.
        QSignalSpy returns(MainForm->EditSimulateRecv, &QLineEdit::returnPressed);
        MainForm->EditSimulateRecv->setText(QStringLiteral("#1F10;"));
        QVERIFY(MainForm->PanelRecvSimu->findChildren<QWidget*>().isEmpty());
        QTest::keyClick(MainForm->EditSimulateRecv, Qt::Key_Return);
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("10"));
        QCOMPARE(returns.count(), 0); // the key was swallowed
        const QList<QWidget*> bars = MainForm->PanelRecvSimu->findChildren<QWidget*>();
        QCOMPARE(bars.size(), 1);
        // One flash bar at 41, 0, 41 x 6 inside the strip; QTRY then waits until it has been
        // removed again.
        QCOMPARE(bars[0]->geometry(), QRect(41, 0, 41, 6));
        QTRY_VERIFY(MainForm->PanelRecvSimu->findChildren<QWidget*>().isEmpty());

        // The old channel no longer reaches it.
        Terminal->ManualInput("#5F3;");
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("10"));

        // The picture button does the same as Enter.
        MainForm->EditSimulateRecv->setText(QStringLiteral("#1F13;"));
        // The picture button submits the field like Enter, giving 13, which
        // valueResetLeavesChannels reads back from channel 1.
        QTest::mouseClick(MainForm->BitBtnRecvSimu, Qt::LeftButton);
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("13"));
    }

    void valueResetLeavesChannels() {
        TMXNumericDisp* d = SampleDisplay();
        // The reset clears what the display shows but leaves the channel table untouched: channel
        // 1 still holds 13 from the previous test.
        QTest::mouseClick(MainForm->ButtonValReset, Qt::LeftButton);
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("0"));
        QCOMPARE(Terminal->ChannelTable[1].Value, 13.0);
    }

    void sendWhileDisconnectedOnlyFlashes() {
        QSignalSpy returns(MainForm->EditSimulateSend, &QLineEdit::returnPressed);
        // Keypad Enter on the send field while disconnected: the key is swallowed, one flash bar
        // appears and is later removed.
        QTest::keyClick(MainForm->EditSimulateSend, Qt::Key_Enter);
        QCOMPARE(returns.count(), 0);
        QCOMPARE(MainForm->PanelSendSimu->findChildren<QWidget*>().size(), 1);
        QTRY_VERIFY(MainForm->PanelSendSimu->findChildren<QWidget*>().isEmpty());
    }

    // The status follows the engine; the interface page leaves a connection alone, the edit
    // page ends it.
    void editPageDisconnects() {
        // The pty's slave path becomes the serial port's name so Connect opens a real terminal
        // device; the old name is restored at the end.
        TPty pty;
        QVERIFY(!pty.name.isEmpty());
        TComPort* port = FirstSerialPort();
        const QString oldName = port->PortName;
        port->PortName = pty.name;

        TabBar->Select(0);
        QTest::mouseClick(MainForm->ButtonConnect, Qt::LeftButton);
        QVERIFY(Terminal->Connected);
        QCOMPARE(MainForm->StatusLabel->text(), QStringLiteral("Verbunden"));
        QCOMPARE(BrushOf(MainForm->ConnectStatus3), QColor(0, 255, 0));
        QVERIFY(MainForm->Alive->isVisible());
        // The heartbeat alternates black and white.
        const QColor first = BrushOf(MainForm->Alive);
        // Waits up to 2000 ms for the next heartbeat to change the square's colour.
        QTRY_VERIFY_WITH_TIMEOUT(BrushOf(MainForm->Alive) != first, 2000);
        // Each beat repaints the little square alone, not the status under it.
        TPaints alive, status;
        // Pending paints are handled before the filters go on, so only paints after this point are
        // counted.
        QApplication::processEvents();
        MainForm->Alive->installEventFilter(&alive);
        MainForm->StatusLabel->installEventFilter(&status);
        MainForm->ConnectStatus3->installEventFilter(&status);
        const QColor second = BrushOf(MainForm->Alive);
        // After one more beat the square must have repainted while neither the status label nor
        // its frame did.
        QTRY_VERIFY_WITH_TIMEOUT(BrushOf(MainForm->Alive) != second, 2000);
        QTRY_VERIFY(alive.Count > 0);
        QCOMPARE(status.Count, 0);
        MainForm->Alive->removeEventFilter(&alive);
        MainForm->StatusLabel->removeEventFilter(&status);
        MainForm->ConnectStatus3->removeEventFilter(&status);

        // The interface page leaves the connection up but hides the run sheet.
        TabBar->Select(4);
        QVERIFY(Terminal->Connected);
        QCOMPARE(MainForm->Notebook1->currentWidget(), MainForm->PageInterface);
        QVERIFY(!RunSheet->isVisible());

        // Asked first (tst_editask); the status says why the connection ended.
        SheetSelect->AskEdit = [] { return TSheetSelect::TEditChoice::Edit; };
        TabBar->Select(1);
        SheetSelect->AskEdit = &TSheetSelect::AskEditBox;
        QVERIFY(!Terminal->Connected);
        QCOMPARE(MainForm->StatusLabel->text(), QStringLiteral("Getrennt zum Bearbeiten"));
        QCOMPARE(BrushOf(MainForm->ConnectStatus3), QColor(192, 192, 192));
        QVERIFY(!MainForm->Alive->isVisible());
        QVERIFY(EditPanel->Active);
        QVERIFY(RunSheet->isVisible());

        // The close request disconnects first.
        TabBar->Select(2);
        QTest::mouseClick(MainForm->ButtonConnect2, Qt::LeftButton);
        QVERIFY(Terminal->Connected);
        QVERIFY(MainForm->close());
        QVERIFY(!Terminal->Connected);
        QCOMPARE(MainForm->StatusLabel->text(), QStringLiteral("Getrennt"));
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        TabBar->Select(1);
        port->PortName = oldName;
    }

    void connectFailureStaysDisconnected() {
        TabBar->Select(0);
        // A path that does not exist, so the serial port cannot open and the connect attempt
        // fails.
        FirstSerialPort()->PortName = QStringLiteral("/nonexistent/meldrix-tty");
        QTest::mouseClick(MainForm->ButtonConnect, Qt::LeftButton);
        QVERIFY(!Terminal->Connected);
        QCOMPARE(MainForm->StatusLabel->text(), QStringLiteral("Getrennt"));
        QVERIFY(!MainForm->Alive->isVisible());
        // One message names the port and the reason.
        QMessageBox* box = nullptr;
        // The message box appears later, so QTRY polls for it; exactly one box must exist.
        QTRY_VERIFY((box = MainForm->findChild<QMessageBox*>()) && box->isVisible());
        QCOMPARE(MainForm->findChildren<QMessageBox*>().size(), 1);
        QVERIFY(box->text().startsWith("Verbinden fehlgeschlagen.\nSerielle Schnittstelle "
                                       "„/nonexistent/meldrix-tty“: Das Gerät "
                                       "/nonexistent/meldrix-tty ist nicht vorhanden."));
        box->accept();
        QTRY_VERIFY(MainForm->findChildren<QMessageBox*>().isEmpty());
        TabBar->Select(1);
    }

    void setsRegisterInClassOrder() {
        // Each registered set's name must appear in this list and their ranks must not decrease; a
        // name outside it fails the test.
        const std::vector<std::string> order{
            "MXCOMPORT",     "MXUDPRECV",   "MXUDPSEND",        "MXTCPCLIENT",   "MXANALOGDISP",
            "MXNUMERICDISP", "MXTIMECHART", "MXMULTITIMECHART", "MXREMOTELABEL", "MXSTRINGSEND",
            "MXBUTTON",      "MXLED",       "MXFILEREC",        "MXXYCHART"};
        std::vector<std::size_t> ranks;
        for (TFLSet* s : TFileLoad::Sets()) {
            const auto it = std::find(order.begin(), order.end(), s->Name);
            QVERIFY2(it != order.end(), s->Name.c_str());
            ranks.push_back(std::size_t(it - order.begin()));
        }
        // At least four sets registered, so the order check compares more than a trivial list.
        QVERIFY(ranks.size() >= 4);
        QVERIFY(std::is_sorted(ranks.begin(), ranks.end()));
    }

    // Port buttons, the terminal check box and the engine's error messages.
    void portsAndMessages() {
        TabBar->Select(4);
        QCOMPARE(TMXPort::PortList().size(), std::size_t(1));
        // Each port button appends one port in click order, after the start-up serial port at
        // index 0.
        QTest::mouseClick(MainForm->BitBtnUdpRecv, Qt::LeftButton);
        QTest::mouseClick(MainForm->BitBtnUdpSend, Qt::LeftButton);
        QTest::mouseClick(MainForm->BitBtnCom, Qt::LeftButton);
        QCOMPARE(TMXPort::PortList().size(), std::size_t(4));
        QCOMPARE(TMXPort::PortList()[1]->MXFileLoadSet->Name, std::string("MXUDPRECV"));
        QCOMPARE(TMXPort::PortList()[2]->MXFileLoadSet->Name, std::string("MXUDPSEND"));
        QCOMPARE(TMXPort::PortList()[3]->MXFileLoadSet->Name, std::string("MXCOMPORT"));
        // Deletes from the back until only the start-up port remains; the loop ends only because
        // deleting a port takes it off the list.
        while (TMXPort::PortList().size() > 1)
            delete TMXPort::PortList().back();

        TabBar->Select(3);
        // Terminal check box on page 3 switches monitoring of the first serial port on and off.
        MainForm->CheckBox1->setChecked(true);
        QVERIFY(FirstSerialPort()->Monitored);
        MainForm->CheckBox1->setChecked(false);
        QVERIFY(!FirstSerialPort()->Monitored);

        // Error code 5 is shown in a message box as "LastError:5".
        Terminal->PostError(5);
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = MainForm->findChild<QMessageBox*>()) && box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("LastError:5"));
        box->accept();
        TabBar->Select(1);
    }

    void aboutWindow() {
        // Click at 14, 14, inside the 29 x 29 button.
        QTest::mouseClick(MainForm->IconButton5, Qt::LeftButton, {}, QPoint(14, 14));
        QVERIFY(FormAbout->isVisible());
        QCOMPARE(FormAbout->windowTitle(), QStringLiteral("Über Meldrix"));
        QCOMPARE(FormAbout->size(), QSize(700, 437));
        // The build's version and date (checked in detail with the unsaved-work tests).
        QCOMPARE(FormAbout->Label1->text(),
                 QStringLiteral("Meldrix V%1 (Vorversion)").arg(BuildVersion()));
        QVERIFY(FormAbout->Label1->font().bold());
        QVERIFY(FormAbout->Memo1->toPlainText().startsWith(
            QStringLiteral("Version: V%1\nDatum: %2\n").arg(BuildVersion(), BuildDate())));
        QCOMPARE(FormAbout->Button1->text(), QStringLiteral("Schließen"));
        QCOMPARE(FormAbout->Button1->geometry(), QRect(576, 392, 108, 34));
        QTest::mouseClick(FormAbout->Button1, Qt::LeftButton);
        QVERIFY(!FormAbout->isVisible());
    }

    // The About text names every port kind the interface page offers and quotes one way.
    void aboutText_data() {
        QTest::addColumn<QString>("part");
        QTest::newRow("serial") << QStringLiteral("serielle Schnittstelle");
        QTest::newRow("UDP") << QStringLiteral("über UDP");
        QTest::newRow("TCP") << QStringLiteral("über TCP");
        QTest::newRow("page") << QStringLiteral("serielle, UDP- und TCP-Schnittstellen");
        QTest::newRow("quoted example") << QStringLiteral("„#5F12,3;“");
    }
    void aboutText() {
        QFETCH(QString, part);
        const QString text = FormAbout->Memo1->toPlainText();
        QVERIFY2(text.contains(part), qPrintable(text));
        // Quotes in the About text are only the German „ and “ marks, and both occur equally
        // often.
        QVERIFY(!text.contains('"') && !text.contains('\''));
        QCOMPARE(text.count(QStringLiteral("„")), text.count(QStringLiteral("“")));
    }

    // The program's end: windows, instruments, overlay and engine go in one piece.
    void endProgram() {
        // The QPointer becomes null when the display is destroyed, proving EndProgram deleted it;
        // this must run last, since the window and overlay are gone afterwards.
        QPointer<TMXElement> d(SampleDisplay());
        EndProgram();
        QVERIFY(d.isNull());
        QCOMPARE(ElementList.Count(), 0);
        QVERIFY(!EditPanel);
        QVERIFY(!PropertyForm);
    }
};

// Creates the application and runs the slots above in their declared order.
QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
