/*
 * Behaviour of the main window. The globals MainForm and TabBar are set during start-up and
 * checked for null by callers. FillParent keeps flagged children sized to their parent through one
 * event filter per parent. CreateThroughSet makes objects by the name of a registered settings
 * set. The click handlers forward to FileHandling, Terminal, EditPanel, the manual commands and
 * each instrument class's AddNew. AttachEngine ties the engine's signals to the status widgets.
 * resizeEvent and PlaceTopRow place widgets by their offset from the design size. The window's
 * geometry is saved to QSettings on close and restored before the first show.
 */
#include "app/uMain.h"

#include "app/IconButton.h"
#include "app/uAbout.h"
#include "app/uEditMode.h"
#include "app/uFitLabel.h"
#include "app/uIcons.h"
#include "app/uManualCommands.h"
#include "app/uRunHealth.h"
#include "app/uRunRecorders.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "core/ui/uConsoleSheet.h"
#include "core/ui/uTermSheet.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/uMXAnalogDisp.h"
#include "instruments/uMXButton.h"
#include "instruments/uMXFileRec.h"
#include "instruments/uMXMultiTimeChart.h"
#include "instruments/uMXNumericDisp.h"
#include "instruments/uMXRemoteLabel.h"
#include "instruments/uMXStringSend.h"
#include "instruments/uMXTimeChart.h"
#include "instruments/uMXXYChart.h"
#include "instruments/uMXled.h"
#include "ports/uPorts.h"
#include "ports/ui/uInterfaceSheet.h"
#include "project/uFileLoader.h"
#include "project/uProjectState.h"
#include "project/ui/uFileHandling.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>

TMainForm* MainForm = nullptr;
TTabBar* TabBar = nullptr;

// Key under which saveGeometry's bytes are stored in the program's QSettings.
const QString TMainForm::WindowPlaceKey = QStringLiteral("Hauptfenster/Geometrie");

namespace {

// Children registered here always fill their parent.
class TFiller : public QObject {
public:
    using QObject::QObject;
    // On the watched parent's resize, every widget child carrying the meldrixFill property is
    // given the parent's whole rect.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Resize) {
            auto* parent = static_cast<QWidget*>(Watched);
            for (QObject* o : parent->children())
                if (o->isWidgetType() && o->property("meldrixFill").toBool())
                    static_cast<QWidget*>(o)->setGeometry(parent->rect());
        }
        // The resize is not consumed, so the parent still handles it.
        return false;
    }
};

} // namespace

// Does nothing for a child without a parent. The meldrixFiller property makes sure each parent
// gets only one filter; the filter is owned by the parent. The geometry is also set at once,
// because no resize may follow.
void FillParent(QWidget* Child) {
    QWidget* parent = Child->parentWidget();
    if (!parent) return;
    if (!parent->property("meldrixFiller").toBool()) {
        parent->installEventFilter(new TFiller(parent));
        parent->setProperty("meldrixFiller", true);
    }
    Child->setProperty("meldrixFill", true);
    Child->setGeometry(parent->rect());
}

// The first registered set whose name matches and that has a CreateObject makes the object.
// Returns nullptr when no set qualifies.
TSaveable* CreateThroughSet(const char* SetName) {
    for (TFLSet* s : TFileLoad::Sets()) {
        if (s->Name != SetName || !s->CreateObject) continue;
        TSaveable* o = s->CreateObject();
        if (auto* e = dynamic_cast<TMXElement*>(o)) {
            // Made on a sheet that is already on screen: show it and refresh its image.
            e->show();
            e->NotifyEdit();
        }
        return o;
    }
    return nullptr;
}

// Each add button is enabled only if a settings set of its name is registered, so this must run
// after the instrument classes' FLInit calls.
void TMainForm::UpdateAddButtons() {
    const struct {
        QPushButton* Button;
        const char* Set;
    } adds[] = {
        {ButtonAddGraph, "MXANALOGDISP"},        {ButtonAddDigital, "MXNUMERICDISP"},
        {ButtonAddTimeChart, "MXTIMECHART"},     {ButtonAddMultiTimeChart, "MXMULTITIMECHART"},
        {ButtonAddRemoteLabel, "MXREMOTELABEL"}, {ButtonAddStringSend, "MXSTRINGSEND"},
        {ButtonAddButton, "MXBUTTON"},           {ButtonAddLed, "MXLED"},
        {ButtonAddFileRec, "MXFILEREC"},         {ButtonAddXYChart, "MXXYCHART"},
    };
    for (const auto& a : adds) {
        bool known = false;
        for (TFLSet* s : TFileLoad::Sets())
            known = known || s->Name == a.Set;
        // A class that is not part of this build has nothing to add.
        a.Button->setEnabled(known);
    }
}

// Must be called once with the engine before the status row shows anything; PlaceTopRow at the end
// sizes the status for its current text.
void TMainForm::AttachEngine(TTerminal* Engine) {
    // The new text can change the status width, so PlaceTopRow runs before the repaint. repaint
    // draws at once instead of waiting for the next event pass.
    connect(Engine, &TTerminal::StatusChanged, this, [this](const QString& Text, quint32 Color) {
        ConnectStatus3->SetBrushColor(std::int32_t(Color));
        StatusLabel->SetText(Text);
        PlaceTopRow();
        // "Verbinden..." is shown before the ports are opened.
        ConnectStatus3->repaint();
        StatusLabel->repaint();
    });
    connect(Engine, &TTerminal::AliveVisibleChanged, Alive, &QWidget::setVisible);
    connect(Engine, &TTerminal::AliveColorChanged, this,
            [this](quint32 Color) { Alive->SetBrushColor(std::int32_t(Color)); });
    connect(Engine, &TTerminal::ErrorMessage, this, [this](const QString& Text) {
        // Not modal: the engine keeps polling and the user keeps working (a "Trennen" or another
        // edit) while the box is open.
        auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Meldrix"), Text,
                                    QMessageBox::Ok, this);
        // The box is parented to the window and frees itself when closed, so repeated errors do
        // not pile up objects.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    });
    connect(Engine, &TTerminal::LinkNoteChanged, this,
            [this](const QString& Text) { LabelLinkNote->SetText(Text); });
    AttachRefreshChoice(Engine);
    PlaceTopRow();
    // The terminal and console pages follow PageStatusChanged themselves (AttachEngine).
}

// ---------------------------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------------------------

void TMainForm::NewClick() {
    // New and Open only go ahead when MayCloseProject agrees, which can ask the user first; with
    // no FileHandling nothing happens.
    if (FileHandling && FileHandling->MayCloseProject()) FileHandling->NewProject();
}

void TMainForm::OpenClick() {
    if (FileHandling && FileHandling->MayCloseProject()) FileHandling->OpenProject();
}

void TMainForm::SaveAsClick() {
    if (FileHandling) FileHandling->SaveProjectAs();
}

void TMainForm::SaveClick() {
    if (FileHandling) FileHandling->SaveProject();
}

void TMainForm::IconButton5Click() {
    if (!FormAbout) return;
    FormAbout->show();
    FormAbout->raise();
    FormAbout->activateWindow();
}

void TMainForm::ButtonConnectClick() {
    // BeforeConnect is an optional hook; when it is set and returns false, the engine is not
    // connected.
    if (BeforeConnect && !BeforeConnect()) return;
    Terminal->Connect();
}

void TMainForm::ButtonDisconnectClick() {
    Terminal->Disconnect();
}

void TMainForm::ButtonValResetClick() {
    Terminal->ResetValues();
}

void TMainForm::BitBtnRecvSimuClick() {
    RunManualInput(EditSimulateRecv, PanelRecvSimu);
}

void TMainForm::BitBtnSendSimuClick() {
    RunManualOutput(EditSimulateSend, PanelSendSimu);
}

void TMainForm::ButtonDeleteClick() {
    if (EditPanel) EditPanel->DeleteMarkedElements();
}

void TMainForm::ButtonAddGraphClick() {
    TMXAnalogDisp::AddNew();
}
void TMainForm::ButtonAddDigitalClick() {
    TMXNumericDisp::AddNew();
}
void TMainForm::ButtonAddTimeChartClick() {
    TMXTimeChart::AddNew();
}
void TMainForm::ButtonAddMultiTimeChartClick() {
    TMXMultiTimeChart::AddNew();
}
void TMainForm::ButtonAddRemoteLabelClick() {
    TMXRemoteLabel::AddNew();
}
void TMainForm::ButtonAddStringSendClick() {
    TMXStringSend::AddNew();
}
void TMainForm::ButtonAddButtonClick() {
    TMXButton::AddNew();
}
void TMainForm::ButtonAddLedClick() {
    TMXled::AddNew();
}
void TMainForm::ButtonAddFileRecClick() {
    TMXFileRec::AddNew();
}
void TMainForm::ButtonAddXYChartClick() {
    TMXXYChart::AddNew();
}

void TMainForm::CheckBox2Change() {
    if (ConsoleView) ConsoleView->SetActive(CheckBox2->isChecked());
}
void TMainForm::ButtonClear1Click() {
    if (ConsoleView) ConsoleView->Clear();
}
// Without a terminal view, the checkbox sets the monitored port directly: 1 when checked, 0 when
// not.
void TMainForm::CheckBox1Change() {
    if (TermView)
        TermView->SetActive(CheckBox1->isChecked());
    else
        TMXPort::SetMonitored(CheckBox1->isChecked() ? 1 : 0);
}
void TMainForm::ButtonClearClick() {
    if (TermView) TermView->Clear();
}

void TMainForm::BitBtnComClick() {
    CreateThroughSet("MXCOMPORT");
}
void TMainForm::BitBtnUdpRecvClick() {
    CreateThroughSet("MXUDPRECV");
}
void TMainForm::BitBtnUdpSendClick() {
    CreateThroughSet("MXUDPSEND");
}
void TMainForm::BitBtnTcpClientClick() {
    CreateThroughSet("MXTCPCLIENT");
}
void TMainForm::BitBtnEntfClick() {
    // The global interface sheet, not the member of the same name on this window.
    if (::InterfaceSheet) ::InterfaceSheet->DeleteMarked();
}

// Returns false, and keeps the connection, when the project may not be closed; otherwise it
// disconnects the engine and allows the close.
bool TMainForm::FormCloseQuery() {
    // Asked while still connected: cancelling leaves the connection running.
    if (FileHandling && !FileHandling->MayCloseProject()) return false;
    if (Terminal) Terminal->Disconnect();
    return true;
}

// Each of the four project buttons gets a tooltip and a window-wide shortcut that calls the same
// handler as the button. The tooltip text doubles as the shortcut's object name. The title follows
// every change of the project state.
void TMainForm::BuildShortcuts() {
    const struct {
        TIconButton* Button;
        QKeySequence Keys;
        const char* Tip;
        void (TMainForm::*Handler)();
    } actions[] = {
        {IconButton1, QKeySequence(Qt::CTRL | Qt::Key_N), "Neues Projekt (Strg+N)",
         &TMainForm::NewClick},
        {IconButton2, QKeySequence(Qt::CTRL | Qt::Key_O), "Projekt öffnen (Strg+O)",
         &TMainForm::OpenClick},
        {IconButton3, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
         "Projekt speichern unter (Strg+Umschalt+S)", &TMainForm::SaveAsClick},
        {IconButton4, QKeySequence(Qt::CTRL | Qt::Key_S), "Projekt speichern (Strg+S)",
         &TMainForm::SaveClick},
    };
    for (const auto& a : actions) {
        a.Button->setToolTip(QString::fromUtf8(a.Tip));
        auto* s = new QShortcut(a.Keys, this);
        s->setObjectName(QString::fromUtf8(a.Tip));
        connect(s, &QShortcut::activated, this, a.Handler);
    }
    IconButton5->setToolTip(QStringLiteral("Über Meldrix"));
    connect(&TProjectState::Instance(), &TProjectState::Changed, this, &TMainForm::UpdateTitle);
}

// With no file name and no change the title is just "Meldrix"; otherwise it is "Meldrix - " plus
// the project title, with a "*" when modified.
void TMainForm::UpdateTitle() {
    const bool modified = TProjectState::Instance().ModifiedMark();
    if (!modified && TFileLoad::ProjectFileName.isEmpty()) {
        setWindowTitle(QStringLiteral("Meldrix"));
        return;
    }
    setWindowTitle(QStringLiteral("Meldrix - ") + TFileHandling::ProjectTitle() +
                   (modified ? QStringLiteral("*") : QString()));
}

void TMainForm::SaveWindowPlace() {
    QSettings(TFileHandling::SettingsOrganisation, TFileHandling::SettingsApplication)
        .setValue(WindowPlaceKey, saveGeometry());
}

void TMainForm::RestoreWindowPlace() {
    const QByteArray place =
        QSettings(TFileHandling::SettingsOrganisation, TFileHandling::SettingsApplication)
            .value(WindowPlaceKey)
            .toByteArray();
    // Nothing stored (first run): the designed size. A place on a screen that is gone is
    // moved onto one that is there.
    if (!place.isEmpty()) restoreGeometry(place);
}

// ---------------------------------------------------------------------------------------------

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
    // Return or Enter in either manual-command edit runs that edit's send handler and is
    // swallowed, so the edit never sees the key.
    if (Event->type() == QEvent::KeyPress &&
        (Watched == EditSimulateRecv || Watched == EditSimulateSend)) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (Watched == EditSimulateRecv)
                BitBtnRecvSimuClick();
            else
                BitBtnSendSimuClick();
            return true; // swallowed
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TMainForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Anchors: the right-hand controls keep their distance to the right edge, the tab bar, the
    // line and the strip stretch, the sheet area stretches both ways.
    const int w = width(), h = height();
    // Offsets from the designed size: a window 100 pixels wider than designed puts Alive at 1018
    // and the about button at 1025.
    const int dx = w - DesignWidth, dy = h - DesignHeight;
    PlaceTopRow();
    Alive->move(918 + dx, 6);
    IconButton5->move(925 + dx, 0);
    Shape8->setGeometry(0, 29, w, 1);
    Notebook1->setGeometry(0, 30, w, 90);
    // The three run-page lines stretch to the right edge less 8 pixels, the recorders line also
    // less RunRecordersRoom, and none is narrower than 100.
    for (QWidget* line : {static_cast<QWidget*>(RunHealth), static_cast<QWidget*>(LabelLinkNote),
                          static_cast<QWidget*>(RunRecorders)})
        line->resize(
            std::max(100, w - RunReceiveLeft - 8 - (line == RunRecorders ? RunRecordersRoom : 0)),
            line->height());
    // The alarms button keeps its distance to the right edge but never moves left of
    // RunReceiveLeft + 100.
    ButtonAlarms->move(std::max(RunReceiveLeft + 100, AlarmsLeft + dx), 1);
    Panel1->setGeometry(0, 120, DesignWidth + dx, 344 + dy);
    PanelProperties->setGeometry(554 + dx, 120, 400, 344 + dy);
}

// Places the tab bar and the connection status in the top row. It is called on resize and on every
// status text change.
void TMainForm::PlaceTopRow() {
    const int right = 924 + width() - DesignWidth; // just right of the status frame
    int tabsEnd = 120;
    if (TabBar) {
        // The bar is at least as wide as its tabs reach, so no tab is clipped; tabsEnd is where
        // the last tab ends in window coordinates.
        TabBar->setGeometry(120, 0, std::max(width() - 255, TabBar->TabsRight()), 30);
        tabsEnd = TabBar->x() + TabBar->TabsRight();
        // The bar's empty right part must not paint over the status.
        for (QWidget* w : {static_cast<QWidget*>(ConnectStatus3),
                           static_cast<QWidget*>(StatusLabel), static_cast<QWidget*>(Alive)})
            w->raise();
    }
    const QFontMetrics fm = StatusLabel->fontMetrics();
    // The status width wanted is the text's ink width plus padding on both sides, never below 100.
    const int wanted =
        std::max(100, fm.boundingRect(StatusLabel->text()).right() + 1 + 2 * StatusPadding);
    // The status is squeezed into the room between the tabs' end plus StatusGap and the right
    // edge. With 150 pixels of room and 180 wanted, w is 150; negative room gives 0. The status
    // always ends at right.
    const int w = std::clamp(right - tabsEnd - StatusGap, 0, wanted);
    ConnectStatus3->setGeometry(right - w, 4, w, 22);
    StatusLabel->setGeometry(right - w, 5, w, 20);
}

// A refused close leaves the window open, with its place not saved.
void TMainForm::closeEvent(QCloseEvent* e) {
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    SaveWindowPlace();
    e->accept();
}

// PlaceRestored limits the restore to the first show, so a later hide and show does not move the
// window back.
void TMainForm::showEvent(QShowEvent* e) {
    // Before the window first appears: where it was when it was last closed.
    if (!PlaceRestored) {
        PlaceRestored = true;
        RestoreWindowPlace();
    }
    QWidget::showEvent(e);
}
