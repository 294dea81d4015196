// Texts that fit: the status beside the tabs, the "Empfang" lines, the strips' captions, the
// serial port field and the property pages' help, measured on the real widgets at the window's
// first size and in a narrow window. Registered twice: at 1x and with QT_SCALE_FACTOR=2.
#include "support/ProgramTestSupport.h"

#include "app/uFitLabel.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uRunHealth.h"
#include "app/uRunSheet.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXFileRec.h"
#include "instruments/uMXMultiTimeChart.h"
#include "instruments/uMXled.h"
#include "ports/uComPort.h"
#include "ports/ui/uInterfaceSheet.h"
#include "project/uFileLoader.h"
#include "project/ui/uFileHandling.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <cmath>

namespace {

// How far the ink of Text reaches past Room (0 or less: it fits).
int Overflow(const QFontMetrics& Fm, const QString& Text, int Room) {
    return Fm.boundingRect(Text).right() + 1 - Room;
}

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(const QColor& C) {
    auto lin = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(C.redF()) + 0.7152 * lin(C.greenF()) + 0.0722 * lin(C.blueF());
}
double Contrast(const QColor& A, const QColor& B) {
    const double a = Luminance(A), b = Luminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QRect InWindow(QWidget* W) {
    return QRect(W->mapTo(MainForm, QPoint(0, 0)), W->size());
}

} // namespace

class TstFit : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    void SetStatus(const QString& Text) {
        emit Terminal->StatusChanged(Text, MXColor::Yellow);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        StartProgramForTests();
    }
    void cleanupTestCase() { EndProgram(); }
    void cleanup() {
        MainForm->resize(TMainForm::DesignWidth, TMainForm::DesignHeight);
        emit Terminal->StatusChanged(QStringLiteral("Getrennt"), MXColor::Silver);
        emit Terminal->LinkNoteChanged(QString());
        TabBar->Select(0);
    }

    // Every status the engine shows, beside the tabs: at the first size (and at 2x) whole, in a
    // narrow window whole or elided with the whole status as tooltip; never over a tab, never
    // under the tab bar.
    void statusBesideTheTabs_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("whole");
        for (const char* s :
             {"Getrennt", "Verbinden...", "Verbunden", "Neu verbinden", "wartet auf Gerät"}) {
            QTest::addRow("954x463 %s", s) << QSize(954, 463) << QString::fromUtf8(s) << true;
            QTest::addRow("750x450 %s", s) << QSize(750, 450) << QString::fromUtf8(s) << false;
            QTest::addRow("1366x768 %s", s) << QSize(1366, 768) << QString::fromUtf8(s) << true;
        }
    }
    void statusBesideTheTabs() {
        QFETCH(QSize, window);
        QFETCH(QString, status);
        QFETCH(bool, whole);
        MainForm->resize(window);
        SetStatus(status);
        TFitLabel* label = MainForm->StatusLabel;
        const QRect frame = InWindow(MainForm->ConnectStatus3);
        QCOMPARE(label->text(), status);
        QCOMPARE(InWindow(label), frame.adjusted(0, 1, 0, -1));
        // Its right edge stays where it was designed, relative to the window's right edge.
        QCOMPARE(frame.right(), window.width() - 31);
        for (TTabElement* t : TabBar->Tabs) {
            const QRect tab = InWindow(t);
            QVERIFY2(!tab.intersects(frame), qPrintable(t->Caption));
            // No tab is cut by the bar's own edge.
            QVERIFY2(TabBar->rect().contains(t->geometry()), qPrintable(t->Caption));
        }
        // The bar's empty part lies under the status, not over it.
        const QObjectList order = MainForm->children();
        if (InWindow(TabBar).intersects(frame)) {
            QVERIFY(order.indexOf(label) > order.indexOf(TabBar));
            QVERIFY(order.indexOf(MainForm->ConnectStatus3) > order.indexOf(TabBar));
        }
        const QRect room = label->contentsRect();
        const int over = Overflow(label->fontMetrics(), status, room.width());
        if (whole || over <= 0) {
            QVERIFY2(over <= 0, qPrintable(QStringLiteral("%1 px too wide").arg(over)));
            QVERIFY(!label->Elided());
            QVERIFY(label->toolTip().isEmpty());
        } else {
            QVERIFY(label->Elided());
            QCOMPARE(label->toolTip(), status);
            const QString shown = label->ShownLines().value(0);
            QVERIFY(shown.endsWith(QChar(0x2026)));
            QVERIFY(Overflow(label->fontMetrics(), shown, room.width()) <= 0);
        }
    }

    // The line about lost and returned devices: the lines it shows fit its height and width; a
    // longer note keeps its end (the times) in sight and has the whole note as tooltip.
    void linkNote_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("note");
        const QString one = QStringLiteral("Serielle Schnittstelle „/dev/ttyUSB0“: wartet auf "
                                           "Gerät (Verbindung verloren um 14:05:09)");
        const QString long_ =
            QStringLiteral("Serielle Schnittstelle „/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_"
                           "A50285BI-if00-port0“: Verbindung verloren um 14:05:09, wieder da um "
                           "14:05:12");
        const QString two = one + QStringLiteral("; UDP-Empfang (IP-Adresse „127.0.0.1“, Port "
                                                 "„15005“): wartet auf Gerät (Verbindung "
                                                 "verloren um 14:06:30)");
        for (QSize s : {QSize(954, 463), QSize(750, 450)}) {
            const QByteArray at = QByteArray::number(s.width());
            QTest::newRow(at + " one port") << s << one;
            QTest::newRow(at + " by-id name") << s << long_;
            QTest::newRow(at + " two ports") << s << two;
        }
    }
    void linkNote() {
        QFETCH(QSize, window);
        QFETCH(QString, note);
        MainForm->resize(window);
        emit Terminal->LinkNoteChanged(note);
        TFitLabel* l = MainForm->LabelLinkNote;
        QCOMPARE(l->text(), note);
        QCOMPARE(l->toolTip(), note);
        QVERIFY(InWindow(l).right() < window.width());
        const QFontMetrics fm = l->fontMetrics();
        const QStringList lines = l->ShownLines();
        QVERIFY(!lines.isEmpty());
        QVERIFY(int(lines.size()) * fm.lineSpacing() <= l->contentsRect().height());
        for (const QString& line : lines)
            QVERIFY2(Overflow(fm, line, l->contentsRect().width()) <= 1, qPrintable(line));
        // The useful end, the time, is shown.
        QVERIFY2(lines.last().endsWith(note.right(8)) || lines.last().endsWith(note.right(9)),
                 qPrintable(lines.join(QLatin1Char('|'))));
        if (!l->Elided()) QCOMPARE(lines.join(QLatin1Char(' ')), note);
    }

    // A narrow window: nothing on the run strip is cut off at the right edge, "Empfang" keeps
    // its room; its lines never reach under a neighbour.
    void narrowRunStrip_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("954x463") << QSize(954, 463);
        QTest::newRow("750x450") << QSize(750, 450);
    }
    void narrowRunStrip() {
        QFETCH(QSize, window);
        MainForm->resize(window);
        QCoreApplication::processEvents();
        QWidget* page = MainForm->PageRun;
        QCOMPARE(page->width(), window.width());
        QList<QWidget*> parts;
        for (QObject* o : page->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden()) parts << w;
        QVERIFY(parts.contains(MainForm->RunHealth) && parts.contains(MainForm->LabelLinkNote));
        for (QWidget* w : parts) {
            QVERIFY2(w->geometry().right() < page->width(),
                     qPrintable(QStringLiteral("%1 ends at %2")
                                    .arg(w->metaObject()->className())
                                    .arg(w->geometry().right())));
            for (QWidget* other : parts)
                if (other != w && w->height() > 4 && other->height() > 4)
                    QVERIFY2(!w->geometry().intersects(other->geometry()),
                             qPrintable(QStringLiteral("%1 / %2").arg(
                                 w->metaObject()->className(), other->metaObject()->className())));
        }
        // "Empfang" keeps enough room for its one-line summary.
        QVERIFY(MainForm->RunHealth->width() >= 200);
    }

    // The add buttons of the edit strip show their captions whole.
    void addButtonCaptions_data() {
        QTest::addColumn<QPushButton*>("button");
        TMainForm* f = MainForm;
        for (QPushButton* b :
             {f->ButtonAddGraph, f->ButtonAddDigital, f->ButtonAddTimeChart,
              f->ButtonAddMultiTimeChart, f->ButtonAddRemoteLabel, f->ButtonAddStringSend,
              f->ButtonAddButton, f->ButtonAddLed, f->ButtonAddFileRec})
            QTest::newRow(qPrintable(b->text())) << b;
    }
    void addButtonCaptions() {
        QFETCH(QPushButton*, button);
        QStyleOptionButton o;
        o.initFrom(button);
        o.text = button->text();
        const QRect r = button->style()->subElementRect(QStyle::SE_PushButtonContents, &o, button);
        QVERIFY2(Overflow(button->fontMetrics(), button->text(), r.width()) <= 0,
                 qPrintable(QStringLiteral("%1 px").arg(
                     Overflow(button->fontMetrics(), button->text(), r.width()))));
    }

    // The four-curve chart's button names it as its property page does, not cut off.
    void fourCurveButtonNamesTheChart() {
        TEEListing* page = PropertyPage(TMXMultiTimeChart::Kind);
        QVERIFY(page && !page->Entries.empty());
        auto* title = dynamic_cast<TEEETitel*>(page->Entries.front());
        QVERIFY(title);
        QCOMPARE(MainForm->ButtonAddMultiTimeChart->text(),
                 QStringLiteral("+ ") + title->Label->text());
    }

    // The serial port field shows the start of a long device name; the tooltip has it whole.
    void serialPortField_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("short") << "/dev/ttyUSB0";
        QTest::newRow("by-id") << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    }
    void serialPortField() {
        QFETCH(QString, name);
        auto* port = new TComPort;
        port->SetPortName(name);
        TabBar->Select(4);
        QCoreApplication::processEvents();
        auto* box = qobject_cast<TPortBox*>(port->PortBox.data());
        QVERIFY(box);
        InterfaceSheet->SelectBox(box);
        QComboBox* field = InterfaceSheet->ComboBoxPort;
        QCOMPARE(field->currentText(), name);
        QCOMPARE(field->toolTip(), name);
        QCOMPARE(field->lineEdit()->cursorPosition(), 0);
        // The first character is in sight.
        const QRect cursor = field->lineEdit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY(field->lineEdit()->rect().contains(cursor.center()));
        // Typed and left, the field goes back to the start as well.
        field->lineEdit()->setText(name + QStringLiteral("x"));
        field->lineEdit()->setCursorPosition(int(name.size()) + 1);
        emit field->lineEdit()->editingFinished();
        QCOMPARE(port->PortName, name + QStringLiteral("x"));
        QCOMPARE(field->lineEdit()->cursorPosition(), 0);
        QCOMPARE(field->toolTip(), name + QStringLiteral("x"));
        delete port;
        TabBar->Select(0);
    }

    // Every page's help text is shown to its last line.
    void helpTextsShownWhole_data() {
        QTest::addColumn<int>("kind");
        for (const auto& [kind, page] : PropertyPages)
            QTest::addRow("kind %d", kind) << kind;
    }
    void helpTextsShownWhole() {
        QFETCH(int, kind);
        TEEListing* page = PropertyPage(kind);
        QVERIFY(page);
        // An instrument of the kind, its page shown as the user sees it.
        TMXElement* element = nullptr;
        for (TFLSet* set : TFileLoad::Sets()) {
            if (!set->CreateObject || element) continue;
            TSaveable* o = set->CreateObject();
            auto* e = dynamic_cast<TMXElement*>(o);
            if (e && e->ElementType == kind)
                element = e;
            else
                delete o;
        }
        QVERIFY(element);
        TabBar->Select(1);
        ShowPage(element);
        QCoreApplication::processEvents();
        int found = 0;
        for (TEEEintrag* e : page->Entries) {
            auto* d = dynamic_cast<TEEEBeschreibung*>(e);
            if (!d) continue;
            ++found;
            QPlainTextEdit* m = d->Memo;
            QVERIFY(m->isVisible());
            QVERIFY(d->rect().contains(m->geometry()));
            QVERIFY(page->Content->rect().contains(d->geometry()));
            QTextCursor end(m->document());
            end.movePosition(QTextCursor::End);
            const QRect last = m->cursorRect(end);
            QVERIFY2(last.bottom() < m->viewport()->height(),
                     qPrintable(QStringLiteral("last line ends at %1, the memo is %2 high")
                                    .arg(last.bottom())
                                    .arg(m->viewport()->height())));
            QCOMPARE(m->verticalScrollBar()->value(), 0);
            // The README shows the recorder's page at its help text.
            if (kind != TMXFileRec::Kind) continue;
            for (QWidget* w = d; w; w = w->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(d, 0, 8);
            QVERIFY(KeepScreenshot(MainForm->PanelProperties, QStringLiteral("properties.png")));
        }
        HidePage();
        delete element;
        TabBar->Select(0);
        QVERIFY(found > 0);
    }

    // The first start fits the demo dashboard without scroll bars on a 1366 x 768 screen; its
    // lamp's caption reads on the lamp, lit and dark.
    void demoAtFirstStart() {
        QCOMPARE(MainForm->size(), QSize(TMainForm::DesignWidth, TMainForm::DesignHeight));
        QVERIFY(MainForm->frameGeometry().width() <= 1366);
        QVERIFY(MainForm->frameGeometry().height() <= 768);
        const QString project = dir.filePath(QStringLiteral("demo.mdrx"));
        QVERIFY(QFile::copy(QStringLiteral(MELDRIX_DEMO_PROJECT), project));
        FileHandling->OpenProject(project);
        QCOMPARE(TFileLoad::ProjectFileName, project);
        TabBar->Select(0);
        QCoreApplication::processEvents();
        QVERIFY(RunSheet->isVisible());
        QVERIFY(!RunSheet->ScrollBox1->horizontalScrollBar()->isVisible());
        QVERIFY(!RunSheet->ScrollBox1->verticalScrollBar()->isVisible());

        TMXled* led = nullptr;
        for (TElementInput* e : ElementList.Items)
            if ((led = dynamic_cast<TMXled*>(e))) break;
        QVERIFY(led);
        for (double v : {1.0, 0.0}) {
            led->SetValue(v);
            QCOMPARE(led->ShowsLit(), v > 0.5);
            const QColor caption = led->CaptionLabel->palette().color(QPalette::WindowText);
            const double c = Contrast(caption, ColorFromBGR(led->Face->BrushColor()));
            QVERIFY2(c >= 3.0, qPrintable(QStringLiteral("%1:1 at %2").arg(c).arg(v)));
        }
    }
};

QTEST_MAIN(TstFit)
#include "tst_fit.moc"
