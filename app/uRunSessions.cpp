/*
 * Connects the replay of recorded sessions to the main window. The constructor adds the sessions
 * button and shortcut, puts the transport bar over Panel1, and hooks the window's connect step,
 * page changes and resizes. ShowSessions opens the sessions dialog, whose open and export requests
 * come back to OpenSession and ExportSession. An open session is held as its rows, a TReplay over
 * them and the charts' pager, and CloseSession drops all three. Opening a session disconnects the
 * ports, and connecting goes through MayConnect, which ends the replay first.
 */
#include "app/uRunSessions.h"

#include "app/uMain.h"
#include "app/uRunRecorders.h"
#include "app/uSessionCharts.h"
#include "app/uSessionDialog.h"
#include "app/uSessionExportDialog.h"
#include "app/uTabBar.h"
#include "app/uTransportBar.h"
#include "core/uTerminal.h"
#include "instruments/charts/uChartInstrument.h"
#include "instruments/charts/uTimePlot.h"
#include "session/replay/uReplay.h"
#include "session/replay/uSessionFilePager.h"
#include "session/replay/uSessionFileRows.h"
#include "session/uSessionFormat.h"
#include "session/uSessionLife.h"
#include "session/uSessionStore.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>

#include <cmath>

namespace {
// Set by each construction and cleared only by the instance it names; Instance returns it.
TRunSessions* Single = nullptr;
}

const QString TRunSessions::EndQuestion =
    QStringLiteral("Eine Sitzung wird wiedergegeben. Zum Verbinden wird die Wiedergabe beendet.");

TRunSessions::TRunSessions(TMainForm* F, TTerminal* E) : QObject(F), Form(F), Engine(E) {
    Single = this;
    // At the right end of the strip's last line, beside the recorders' state.
    ButtonSessions = new QPushButton(QStringLiteral("Sitzungen…"), Form->PageRun);
    ButtonSessions->setObjectName(QStringLiteral("sessions"));
    ButtonSessions->setToolTip(QStringLiteral("Aufgezeichnete Sitzungen öffnen, wiedergeben und "
                                              "exportieren (Strg+Umschalt+O)"));
    // Room kept free for the button, 104 + 4 = 108 pixels, which PlaceBar takes off the recorders
    // line.
    Form->RunRecordersRoom = ButtonWidth + 4;
    connect(ButtonSessions, &QPushButton::clicked, this, &TRunSessions::ShowSessions);
    auto* keys = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), Form);
    keys->setObjectName(QStringLiteral("Sitzungen (Strg+Umschalt+O)"));
    connect(keys, &QShortcut::activated, this, &TRunSessions::ShowSessions);

    Bar = new TTransportBar(Form->Panel1);
    Bar->hide();
    connect(Bar, &TTransportBar::CloseRequested, this, &TRunSessions::CloseSession);
    // Both widgets are watched for resizes: the bar follows Panel1, and the button and recorders
    // line follow the page.
    Form->Panel1->installEventFilter(this);
    Form->PageRun->installEventFilter(this);
    connect(Form->Notebook1, &QStackedWidget::currentChanged, this, &TRunSessions::PageShown);
    Form->BeforeConnect = [this] { return MayConnect(); };
    Tell = [this](const QString& Text) {
        QMessageBox::warning(Form, QStringLiteral("Sitzungen"), Text);
    };
    PlaceBar();
}

// Goes with the main window, whose members may be gone already: only its own state here.
TRunSessions::~TRunSessions() {
    if (Single == this) Single = nullptr;
}

TRunSessions* TRunSessions::Instance() {
    return Single;
}

QString TRunSessions::ProjectFolder() {
    return SessionFormat::ProjectFolder(SessionLife::ProjectName());
}

QString TRunSessions::OpenPath() const {
    return Rows ? Rows->FileName() : QString();
}

void TRunSessions::ShowSessions() {
    QStringList busy;
    // The file being recorded and the one being replayed are passed to the dialog as busy.
    if (SessionLife::Current()) busy << SessionLife::Current()->FileName();
    if (Rows) busy << Rows->FileName();
    TSessionDialog d(ProjectFolder(), busy, Form);
    // The dialog closes only after a successful open, so a failed open leaves the list showing;
    // with d as context, the connection goes when the dialog does.
    connect(&d, &TSessionDialog::OpenRequested, &d, [this, &d](const QString& Path) {
        if (OpenSession(Path)) d.accept();
    });
    connect(&d, &TSessionDialog::ExportRequested, &d,
            [this](const QString& Path) { ExportSession(Path); });
    d.exec();
}

bool TRunSessions::OpenSession(const QString& Path) {
    QString problem;
    // The new file is read before anything is closed, so a file that cannot be read leaves the
    // current replay as it was.
    auto rows = TSessionFileRows::Open(Path, &problem);
    if (!rows) {
        Tell(QStringLiteral("Die Sitzung %1 kann nicht geöffnet werden: %2")
                 .arg(QDir::toNativeSeparators(Path), problem));
        return false;
    }
    CloseSession();
    // A replay and the ports never feed the channels at once.
    if (Engine->Connected) Engine->Disconnect();
    // The run page: its dependency build makes the channels' instrument lists current (the edit
    // page may have deleted instruments since the last one).
    if (Form->Notebook1->currentWidget() != Form->PageRun && TabBar) TabBar->Select(0);
    Rows = rows;
    Player = std::make_unique<TReplay>(*Engine, Rows);
    const TSessionReader& f = Rows->File();
    const QString title =
        QStringLiteral("„%1“ vom %2")
            .arg(f.Project(), QLocale().toString(f.Start(), QStringLiteral("dd.MM.yyyy HH:mm")));
    Bar->Attach(Player.get(), title);
    ChartPager = std::make_unique<TSessionFilePager>();
    // When the pager cannot open the file, the charts are loaded without one.
    LoadSessionCharts(Rows->File(), ChartPager->Open(Path) ? ChartPager.get() : nullptr);
    // Jumping to 0 and then calling PageShown leaves the session at its start with the bar visible
    // on the run page.
    Player->JumpTo(0);
    PageShown();
    return true;
}

void TRunSessions::CloseSession() {
    // Without a replay there is nothing to close, so a second call does nothing.
    if (!Player) return;
    Player->Pause();
    // The bar lets go of the player before the player is destroyed.
    Bar->Attach(nullptr, QString());
    Player.reset();
    Rows.reset();
    Bar->hide();
    // The session's history goes with it; live points start afresh.
    ClearCharts();
    // The pager is released only after the charts are cleared, since they may read through it
    // until then.
    ChartPager.reset();
}

void TRunSessions::ExportSession(const QString& Path) {
    std::shared_ptr<const TSessionRows> rows;
    // The open session's rows are reused when the same file is exported.
    if (Rows && Rows->FileName() == Path) {
        rows = Rows;
    } else {
        QString problem;
        rows = TSessionFileRows::Open(Path, &problem);
        if (!rows) {
            Tell(QStringLiteral("Die Sitzung %1 kann nicht gelesen werden: %2")
                     .arg(QDir::toNativeSeparators(Path), problem));
            return;
        }
    }
    // The active modal dialog, such as the sessions list, becomes the parent so that the export
    // appears over it.
    QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : Form;
    ::ExportSession(parent, rows, QStringLiteral("sitzung-") + QFileInfo(Path).completeBaseName(),
                    VisibleRange());
}

std::optional<std::pair<std::int64_t, std::int64_t>> TRunSessions::VisibleRange() const {
    // Takes the first chart with a finite range whose end lies after its start, clamps a negative
    // start to 0 and scales both ends by 1e6; a range from -0.5 to 2.25 becomes (0, 2250000).
    for (TElementInput* e : ElementList.Items)
        if (auto* c = dynamic_cast<TMXChartBase*>(e); c && c->Chart) {
            const double a = c->Chart->TimeMin(), b = c->Chart->TimeMax();
            if (!std::isfinite(a) || !std::isfinite(b) || b <= a) continue;
            return std::make_pair(std::int64_t(std::max(0.0, a) * 1e6), std::int64_t(b * 1e6));
        }
    return std::nullopt;
}

bool TRunSessions::MayConnect() {
    if (!Player) return true;
    bool yes;
    if (AskEnd) {
        yes = AskEnd();
    } else {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Verbinden"), EndQuestion,
                        QMessageBox::NoButton, Form);
        QPushButton* end = box.addButton(QStringLiteral("Wiedergabe beenden und verbinden"),
                                         QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
        box.exec();
        // A box closed with 'Abbrechen' or without any button counts as no.
        yes = box.clickedButton() == end;
    }
    // Only a yes ends the replay; otherwise false is returned and the replay goes on.
    if (yes) CloseSession();
    return yes;
}

void TRunSessions::PlaceBar() {
    QWidget* p = Form->Panel1;
    // The bar spans the full width of Panel1 along its bottom edge.
    Bar->setGeometry(0, p->height() - TTransportBar::BarHeight, p->width(),
                     TTransportBar::BarHeight);
    QWidget* page = Form->PageRun;
    // The button sits 8 pixels in from the page's right edge.
    ButtonSessions->setGeometry(page->width() - 8 - ButtonWidth, 66, ButtonWidth, 22);
    QWidget* line = Form->RunRecorders;
    // The recorders line gets the width left before the button's room, never less than 100 pixels.
    line->resize(
        std::max(100, page->width() - TMainForm::RunReceiveLeft - 8 - Form->RunRecordersRoom),
        line->height());
}

void TRunSessions::PageShown() {
    const bool run = Form->Notebook1->currentWidget() == Form->PageRun;
    // Another page pauses: the edit page may delete the instruments the replay feeds.
    if (!run && Player) Player->Pause();
    // The bar shows only on the run page while a session is open; raise keeps it above Panel1's
    // other children.
    Bar->setVisible(run && Player);
    if (Bar->isVisible()) Bar->raise();
}

bool TRunSessions::eventFilter(QObject* Watched, QEvent* Event) {
    // A resize of either watched widget places everything again, and the event is passed on
    // unchanged.
    if (Event->type() == QEvent::Resize) PlaceBar();
    return QObject::eventFilter(Watched, Event);
}
