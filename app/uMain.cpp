#include "app/uMain.h"

#include "app/IconButton.h"
#include "app/uAbout.h"
#include "app/uEditMode.h"
#include "app/uIcons.h"
#include "app/uManualCommands.h"
#include "app/uTabBar.h"
#include "core/uConsoleSheet.h"
#include "core/uTermSheet.h"
#include "core/uTerminal.h"
#include "instruments/uDrawHelpers.h"
#include "instruments/uMXAnalogDisp.h"
#include "instruments/uMXButton.h"
#include "instruments/uMXControls.h"
#include "instruments/uMXFileRec.h"
#include "instruments/uMXMultiTimeChart.h"
#include "instruments/uMXNumericDisp.h"
#include "instruments/uMXParts.h"
#include "instruments/uMXRemoteLabel.h"
#include "instruments/uMXStringSend.h"
#include "instruments/uMXTimeChart.h"
#include "instruments/uMXled.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uPorts.h"
#include "project/uFileHandling.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

TMainForm* MainForm = nullptr;
TTabBar* TabBar = nullptr;

namespace {

const QColor Silver(192, 192, 192);
const QColor StripColor(228, 228, 228);
const QColor RunStripColor(229, 229, 229);
const QColor HeadingColor(104, 104, 104);
const QColor PanelFace(240, 240, 240);

QFont SegoeUI(int Pixels, bool Bold = false) {
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(Pixels);
    f.setBold(Bold);
    return f;
}

void SetBackground(QWidget* W, const QColor& C) {
    QPalette p = W->palette();
    p.setColor(QPalette::Window, C);
    W->setPalette(p);
    W->setAutoFillBackground(true);
}

void SetTextColor(QWidget* W, const QColor& C) {
    QPalette p = W->palette();
    p.setColor(QPalette::WindowText, C);
    W->setPalette(p);
}

TMXShape* Line(QWidget* Parent, int X, int Y, int W, int H, const QColor& C) {
    auto* s = new TMXShape(Parent);
    s->SetBrushColor(ColorToBGR(C));
    s->SetPenVisible(false);
    s->setGeometry(X, Y, W, H);
    return s;
}

// Groups of a button strip: a small heading, and a thin line between groups.
void Heading(QWidget* Page, int X, const QString& Text) {
    auto* l = new QLabel(Text, Page);
    l->setFont(SegoeUI(12));
    SetTextColor(l, HeadingColor);
    l->move(X, 1);
    l->adjustSize();
}

void GroupLine(QWidget* Page, int X) {
    Line(Page, X, 8, 1, 73, Silver);
}

QPushButton* Button(QWidget* Page, const QString& Caption, int X, int Y, int W, int H) {
    auto* b = new QPushButton(Caption, Page);
    b->setGeometry(X, Y, W, H);
    return b;
}

QToolButton* PictureButton(QWidget* Page, const QString& Caption, const QImage& Picture, int X,
                           int Y, int W, int H) {
    auto* b = new QToolButton(Page);
    b->setText(Caption);
    b->setIcon(QIcon(QPixmap::fromImage(Picture)));
    b->setIconSize(Picture.size());
    b->setToolButtonStyle(Caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    b->setGeometry(X, Y, W, H);
    return b;
}

QPlainTextEdit* HelpMemo(QWidget* Page, int X, int Y, int W, int H, const QStringList& Lines) {
    auto* m = new QPlainTextEdit(Page);
    m->setGeometry(X, Y, W, H);
    m->setReadOnly(true);
    m->setEnabled(false);
    m->setFrameShape(QFrame::NoFrame);
    m->setFont(SegoeUI(13));
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The help lines are broken where they are meant to break.
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette p = m->palette();
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Base, StripColor);
        p.setColor(g, QPalette::Text, QColor(96, 96, 96));
    }
    m->setPalette(p);
    m->document()->setDocumentMargin(0);
    m->setPlainText(Lines.join(QLatin1Char('\n')));
    return m;
}

// Pictures of the strip's picture buttons, drawn once in code.
QImage StripPicture(int Kind) {
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor outline(64, 64, 64);
    switch (Kind) {
    case 0: { // remove: a red cross
        QPen pen(QColor(200, 40, 40), 5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(8, 8, 24, 24);
        p.drawLine(24, 8, 8, 24);
        break;
    }
    case 1: { // serial: a D-sub connector
        p.setPen(QPen(outline, 1.5));
        p.setBrush(QColor(170, 180, 195));
        p.drawPolygon(
            QPolygonF({QPointF(3, 10), QPointF(29, 10), QPointF(25, 22), QPointF(7, 22)}));
        p.setBrush(outline);
        for (int i = 0; i < 5; ++i)
            p.drawEllipse(QPointF(8.5 + 3.75 * i, 14), 1.2, 1.2);
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(10.4 + 3.75 * i, 18), 1.2, 1.2);
        break;
    }
    case 2:   // UDP receive: a network node with an arrow coming in
    case 3: { // UDP send: ... going out
        p.setPen(QPen(outline, 1.5));
        p.setBrush(QColor(90, 140, 210));
        p.drawRoundedRect(QRectF(17, 9, 13, 14), 2, 2);
        p.setBrush(Qt::NoBrush);
        QPen arrow(Kind == 2 ? QColor(30, 140, 60) : QColor(210, 110, 20), 3);
        p.setPen(arrow);
        p.drawLine(QPointF(2, 16), QPointF(14, 16));
        p.setBrush(arrow.color());
        p.setPen(Qt::NoPen);
        if (Kind == 2)
            p.drawPolygon(QPolygonF({QPointF(16, 16), QPointF(10, 10), QPointF(10, 22)}));
        else
            p.drawPolygon(QPolygonF({QPointF(0, 16), QPointF(6, 10), QPointF(6, 22)}));
        break;
    }
    default:
        break;
    }
    return img;
}

// Children registered here always fill their parent.
class TFiller : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Resize) {
            auto* parent = static_cast<QWidget*>(Watched);
            for (QObject* o : parent->children())
                if (o->isWidgetType() && o->property("meldrixFill").toBool())
                    static_cast<QWidget*>(o)->setGeometry(parent->rect());
        }
        return false;
    }
};

} // namespace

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

// ---------------------------------------------------------------------------------------------

TMainForm::TMainForm(QWidget* Parent) : QWidget(Parent) {
    setWindowTitle(QStringLiteral("Meldrix"));
    setFont(SegoeUI(15));
    SetBackground(this, Silver);
    resize(DesignWidth, DesignHeight);

    BuildToolbar();

    Notebook1 = new QStackedWidget(this);
    Notebook1->setGeometry(0, 30, DesignWidth, 90);
    SetBackground(Notebook1, StripColor);
    BuildPageRun();
    BuildPageEdit();
    BuildPageConsole();
    BuildPageTerm();
    BuildPageInterface();

    Panel1 = new QWidget(this);
    Panel1->setGeometry(0, 120, DesignWidth, 344);
    PanelProperties = new QWidget(this);
    PanelProperties->setGeometry(554, 120, 400, 344);
    // A plain panel's face colour, which the property rows take over.
    SetBackground(PanelProperties, PanelFace);
    PanelProperties->raise();
}

void TMainForm::BuildToolbar() {
    const struct {
        TIconButton** Button;
        int X;
        QImage Picture;
        void (TMainForm::*Handler)();
    } icons[] = {
        {&IconButton1, 0, IconNewProject(), &TMainForm::NewClick},
        {&IconButton2, 30, IconOpenProject(), &TMainForm::OpenClick},
        {&IconButton3, 60, IconSaveProjectAs(), &TMainForm::SaveAsClick},
        {&IconButton4, 90, IconSaveProject(), &TMainForm::SaveClick},
        {&IconButton5, 925, IconAbout(), &TMainForm::IconButton5Click},
    };
    for (const auto& i : icons) {
        auto* b = new TIconButton(this);
        b->SetColor(Silver);
        b->SetAlpha(Silver);
        b->SetPicture(i.Picture);
        b->setGeometry(i.X, 0, 29, 29);
        connect(b, &TIconButton::clicked, this, i.Handler);
        *i.Button = b;
    }
    Shape5 = Line(this, 29, 2, 1, 26, QColor(172, 172, 172));
    Shape6 = Line(this, 59, 2, 1, 26, QColor(172, 172, 172));
    Shape7 = Line(this, 89, 2, 1, 26, QColor(172, 172, 172));

    ConnectStatus3 = new TMXShape(this);
    ConnectStatus3->setGeometry(824, 4, 100, 22);
    ConnectStatus3->SetBrushColor(ColorToBGR(Silver));
    ConnectStatus3->SetPenColor(ColorToBGR(QColor(90, 90, 90)));

    StatusLabel = new QLabel(QStringLiteral("Getrennt"), this);
    StatusLabel->setGeometry(824, 5, 100, 20);
    StatusLabel->setAlignment(Qt::AlignCenter);
    StatusLabel->setFont(SegoeUI(15));
    SetTextColor(StatusLabel, QColor(98, 98, 98));

    Alive = new TMXShape(this);
    Alive->setGeometry(918, 6, 5, 5);
    Alive->SetPenVisible(false);
    Alive->hide();

    Shape8 = Line(this, 0, 29, DesignWidth, 1, QColor(143, 143, 143));
}

void TMainForm::BuildPageRun() {
    PageRun = new QWidget;
    SetBackground(PageRun, RunStripColor);
    Notebook1->addWidget(PageRun);

    Heading(PageRun, 16, QStringLiteral("Schnittstelle"));
    ButtonConnect = Button(PageRun, QStringLiteral("Verbinden"), 16, 18, 112, 30);
    ButtonDisconnect = Button(PageRun, QStringLiteral("Trennen"), 16, 52, 112, 30);
    GroupLine(PageRun, 144);

    Heading(PageRun, 160, QStringLiteral("Instrumente"));
    ButtonValReset = Button(PageRun, QStringLiteral("Werte löschen"), 160, 18, 112, 30);
    GroupLine(PageRun, 288);

    Heading(PageRun, 304, QStringLiteral("Manuelle Befehle"));
    auto* in = new QLabel(QStringLiteral("Eingang"), PageRun);
    in->move(304, 23);
    in->adjustSize();
    PanelRecvSimu = new QWidget(PageRun);
    PanelRecvSimu->setGeometry(368, 14, 125, 4);
    EditSimulateRecv = new QLineEdit(QStringLiteral("#1F10;"), PageRun);
    EditSimulateRecv->setGeometry(368, 19, 96, 28);
    BitBtnRecvSimu = PictureButton(PageRun, QString(), QImage(), 464, 18, 30, 30);

    auto* out = new QLabel(QStringLiteral("Ausgang"), PageRun);
    out->move(304, 57);
    out->adjustSize();
    PanelSendSimu = new QWidget(PageRun);
    PanelSendSimu->setGeometry(368, 48, 125, 4);
    EditSimulateSend = new QLineEdit(QStringLiteral("#25STest;"), PageRun);
    EditSimulateSend->setGeometry(368, 53, 96, 28);
    BitBtnSendSimu = PictureButton(PageRun, QString(), QImage(), 464, 52, 30, 30);
    GroupLine(PageRun, 512);

    connect(ButtonConnect, &QPushButton::clicked, this, &TMainForm::ButtonConnectClick);
    connect(ButtonDisconnect, &QPushButton::clicked, this, &TMainForm::ButtonDisconnectClick);
    connect(ButtonValReset, &QPushButton::clicked, this, &TMainForm::ButtonValResetClick);
    connect(BitBtnRecvSimu, &QToolButton::clicked, this, &TMainForm::BitBtnRecvSimuClick);
    connect(BitBtnSendSimu, &QToolButton::clicked, this, &TMainForm::BitBtnSendSimuClick);
    EditSimulateRecv->installEventFilter(this);
    EditSimulateSend->installEventFilter(this);
}

void TMainForm::BuildPageEdit() {
    PageEdit = new QWidget;
    SetBackground(PageEdit, StripColor);
    Notebook1->addWidget(PageEdit);

    Heading(PageEdit, 8, QStringLiteral("Bearbeiten"));
    ButtonDelete =
        PictureButton(PageEdit, QStringLiteral("Entfernen"), StripPicture(0), 8, 18, 80, 65);
    connect(ButtonDelete, &QToolButton::clicked, this, &TMainForm::ButtonDeleteClick);
    GroupLine(PageEdit, 100);

    Heading(PageEdit, 112, QStringLiteral("Instrumente Hinzufügen"));
    const struct {
        QPushButton** Button;
        int X, Y;
        const char* Caption;
        void (TMainForm::*Handler)();
    } adds[] = {
        {&ButtonAddGraph, 112, 18, "+ Analoganzeige", &TMainForm::ButtonAddGraphClick},
        {&ButtonAddDigital, 112, 52, "+ Digitalanzeige", &TMainForm::ButtonAddDigitalClick},
        {&ButtonAddTimeChart, 248, 18, "+ Zeitdiagramm", &TMainForm::ButtonAddTimeChartClick},
        {&ButtonAddMultiTimeChart, 248, 52, "+ Mehrfachzeitdia",
         &TMainForm::ButtonAddMultiTimeChartClick},
        {&ButtonAddRemoteLabel, 384, 18, "+ Fernanzeige", &TMainForm::ButtonAddRemoteLabelClick},
        {&ButtonAddStringSend, 384, 52, "+ Zeichenausgabe", &TMainForm::ButtonAddStringSendClick},
        {&ButtonAddButton, 520, 18, "+ Taster", &TMainForm::ButtonAddButtonClick},
        {&ButtonAddLed, 520, 52, "+ Leuchtdiode", &TMainForm::ButtonAddLedClick},
        {&ButtonAddFileRec, 656, 18, "+ Dateischreiber", &TMainForm::ButtonAddFileRecClick},
    };
    for (const auto& a : adds) {
        *a.Button = Button(PageEdit, QString::fromUtf8(a.Caption), a.X, a.Y, 135, 30);
        connect(*a.Button, &QPushButton::clicked, this, a.Handler);
    }
    GroupLine(PageEdit, 800);
}

void TMainForm::BuildPageConsole() {
    PageConsole = new QWidget;
    SetBackground(PageConsole, StripColor);
    Notebook1->addWidget(PageConsole);

    Heading(PageConsole, 16, QStringLiteral("Aktion"));
    StatusFrame1 = new TMXShape(PageConsole);
    StatusFrame1->setGeometry(16, 18, 128, 26);
    StatusFrame1->SetBrushColor(ColorToBGR(StripColor));
    StatusFrame1->SetPenColor(ColorToBGR(QColor(130, 130, 130)));
    CheckBox2 = new QCheckBox(QStringLiteral("Konsole aktiv"), PageConsole);
    CheckBox2->setGeometry(24, 21, 116, 20);
    ButtonClear1 = Button(PageConsole, QStringLiteral("Anzeige Löschen"), 16, 52, 128, 31);
    GroupLine(PageConsole, 160);

    Heading(PageConsole, 184, QStringLiteral("Schnittstelle"));
    ButtonConnect2 = Button(PageConsole, QStringLiteral("Verbinden"), 184, 18, 112, 30);
    ButtonDisconnect2 = Button(PageConsole, QStringLiteral("Trennen"), 184, 52, 112, 30);
    GroupLine(PageConsole, 308);

    Heading(PageConsole, 320, QStringLiteral("Hilfe"));
    Memo1 = HelpMemo(
        PageConsole, 320, 16, 422, 72,
        {QStringLiteral("Wenn aktiviert, zeigt die Konsole alle Werte und Zeichenketten an, die "),
         QStringLiteral("über Kanal 0 eingehen. Kanal 0 ist reserviert für die Konsole."),
         QStringLiteral("Zeilenumbrüche werden mit \"\\n\" erzeugt."),
         QStringLiteral(
             "Bsp: \"#0F12,3;\" (=\"12,3\") oder \"#0SEins\\n;\" (=\"Eins\" mit Umbruch)")});

    connect(CheckBox2, &QCheckBox::toggled, this, &TMainForm::CheckBox2Change);
    connect(ButtonClear1, &QPushButton::clicked, this, &TMainForm::ButtonClear1Click);
    connect(ButtonConnect2, &QPushButton::clicked, this, &TMainForm::ButtonConnectClick);
    connect(ButtonDisconnect2, &QPushButton::clicked, this, &TMainForm::ButtonDisconnectClick);
}

void TMainForm::BuildPageTerm() {
    PageTerm = new QWidget;
    SetBackground(PageTerm, StripColor);
    Notebook1->addWidget(PageTerm);

    Heading(PageTerm, 16, QStringLiteral("Aktion"));
    StatusFrame = new TMXShape(PageTerm);
    StatusFrame->setGeometry(16, 18, 128, 26);
    StatusFrame->SetBrushColor(ColorToBGR(StripColor));
    StatusFrame->SetPenColor(ColorToBGR(QColor(130, 130, 130)));
    CheckBox1 = new QCheckBox(QStringLiteral("Terminal aktiv"), PageTerm);
    CheckBox1->setGeometry(24, 21, 116, 20);
    ButtonClear = Button(PageTerm, QStringLiteral("Anzeige Löschen"), 16, 52, 128, 31);
    GroupLine(PageTerm, 160);

    Heading(PageTerm, 176, QStringLiteral("Schnittstelle"));
    ButtonConnect1 = Button(PageTerm, QStringLiteral("Verbinden"), 176, 18, 112, 30);
    ButtonDisconnect1 = Button(PageTerm, QStringLiteral("Trennen"), 176, 52, 112, 30);
    GroupLine(PageTerm, 300);

    Heading(PageTerm, 312, QStringLiteral("Hilfe"));
    Memo3 = HelpMemo(
        PageTerm, 312, 16, 422, 72,
        {QStringLiteral("Wenn aktiviert, zeigt das Terminal alle eingehenden Zeichen jener "),
         QStringLiteral(
             "Schnittstelle an, welche in der Schnittstellenliste an erster Stelle steht."),
         QStringLiteral("Gültige Befehle werden im rechten Fenster aufgelistet."),
         QStringLiteral(
             "Das 'x' zeigt an, dass der Befehl an ein Instrument weitergeleitet wurde.")});

    connect(CheckBox1, &QCheckBox::toggled, this, &TMainForm::CheckBox1Change);
    connect(ButtonClear, &QPushButton::clicked, this, &TMainForm::ButtonClearClick);
    connect(ButtonConnect1, &QPushButton::clicked, this, &TMainForm::ButtonConnectClick);
    connect(ButtonDisconnect1, &QPushButton::clicked, this, &TMainForm::ButtonDisconnectClick);
}

void TMainForm::BuildPageInterface() {
    PageInterface = new QWidget;
    SetBackground(PageInterface, StripColor);
    Notebook1->addWidget(PageInterface);

    Heading(PageInterface, 8, QStringLiteral("Bearbeiten"));
    BitBtnEntf =
        PictureButton(PageInterface, QStringLiteral("Entfernen"), StripPicture(0), 8, 18, 90, 65);
    GroupLine(PageInterface, 104);

    Heading(PageInterface, 112, QStringLiteral("Schnittstelle Hinzufügen"));
    BitBtnCom =
        PictureButton(PageInterface, QStringLiteral("Serielle"), StripPicture(1), 112, 18, 122, 65);
    BitBtnUdpRecv = PictureButton(PageInterface, QStringLiteral("UDP-Empfang"), StripPicture(2),
                                  240, 18, 122, 65);
    BitBtnUdpSend = PictureButton(PageInterface, QStringLiteral("UDP-Senden"), StripPicture(3), 368,
                                  18, 122, 65);
    GroupLine(PageInterface, 496);

    Heading(PageInterface, 504, QStringLiteral("Hilfe"));
    Memo2 = HelpMemo(
        PageInterface, 504, 16, 408, 72,
        {QStringLiteral("Es können mehrere Schnittstellen eingerichtet werden. Diese müssen "),
         QStringLiteral("allerdings auch verfügbar sein, sonst wird keine der Verbindungen "),
         QStringLiteral("aufgebaut.")});

    connect(BitBtnEntf, &QToolButton::clicked, this, &TMainForm::BitBtnEntfClick);
    connect(BitBtnCom, &QToolButton::clicked, this, &TMainForm::BitBtnComClick);
    connect(BitBtnUdpRecv, &QToolButton::clicked, this, &TMainForm::BitBtnUdpRecvClick);
    connect(BitBtnUdpSend, &QToolButton::clicked, this, &TMainForm::BitBtnUdpSendClick);
}

void TMainForm::SetButtonPicture(QToolButton* Button, const QString& PictureName) {
    const QImage source = NamedPicture(PictureName);
    const int side = Button->width() - 4;
    if (source.isNull() || side <= 0) return;
    QImage work(side, side, QImage::Format_RGB32);
    ResampleBitmap(source, work);
    Button->setIcon(QIcon(WithTransparentColor(work, QColor(221, 221, 221))));
    Button->setIconSize(QSize(side, side));
}

void TMainForm::UpdateAddButtons() {
    const struct {
        QPushButton* Button;
        const char* Set;
    } adds[] = {
        {ButtonAddGraph, "MXANALOGDISP"},        {ButtonAddDigital, "MXNUMERICDISP"},
        {ButtonAddTimeChart, "MXTIMECHART"},     {ButtonAddMultiTimeChart, "MXMULTITIMECHART"},
        {ButtonAddRemoteLabel, "MXREMOTELABEL"}, {ButtonAddStringSend, "MXSTRINGSEND"},
        {ButtonAddButton, "MXBUTTON"},           {ButtonAddLed, "MXLED"},
        {ButtonAddFileRec, "MXFILEREC"},
    };
    for (const auto& a : adds) {
        bool known = false;
        for (TFLSet* s : TFileLoad::Sets())
            known = known || s->Name == a.Set;
        // A class that is not part of this build has nothing to add.
        a.Button->setEnabled(known);
    }
}

void TMainForm::AttachEngine(TTerminal* Engine) {
    connect(Engine, &TTerminal::StatusChanged, this, [this](const QString& Text, quint32 Color) {
        ConnectStatus3->SetBrushColor(std::int32_t(Color));
        StatusLabel->setText(Text);
        // "Verbinden..." is shown before the ports are opened.
        ConnectStatus3->repaint();
        StatusLabel->repaint();
    });
    connect(Engine, &TTerminal::AliveVisibleChanged, Alive, &QWidget::setVisible);
    connect(Engine, &TTerminal::AliveColorChanged, this,
            [this](quint32 Color) { Alive->SetBrushColor(std::int32_t(Color)); });
    connect(Engine, &TTerminal::ErrorMessage, this, [this](const QString& Text) {
        // Not modal: the engine keeps polling while the box is open.
        auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Meldrix"), Text,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    // The terminal and console pages follow PageStatusChanged themselves (AttachEngine).
}

// ---------------------------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------------------------

void TMainForm::NewClick() {
    if (FileHandling) FileHandling->NewProject();
}

void TMainForm::OpenClick() {
    if (FileHandling) FileHandling->OpenProject();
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

void TMainForm::CheckBox2Change() {
    if (ConsoleView) ConsoleView->SetActive(CheckBox2->isChecked());
}
void TMainForm::ButtonClear1Click() {
    if (ConsoleView) ConsoleView->Clear();
}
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
void TMainForm::BitBtnEntfClick() {
    if (::InterfaceSheet) ::InterfaceSheet->DeleteMarked();
}

void TMainForm::FormCloseQuery() {
    if (Terminal) Terminal->Disconnect();
}

// ---------------------------------------------------------------------------------------------

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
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
    const int dx = w - DesignWidth, dy = h - DesignHeight;
    if (TabBar) TabBar->setGeometry(120, 0, w - 255, 30);
    ConnectStatus3->move(824 + dx, 4);
    StatusLabel->move(824 + dx, 5);
    Alive->move(918 + dx, 6);
    IconButton5->move(925 + dx, 0);
    Shape8->setGeometry(0, 29, w, 1);
    Notebook1->setGeometry(0, 30, w, 90);
    Panel1->setGeometry(0, 120, DesignWidth + dx, 344 + dy);
    PanelProperties->setGeometry(554 + dx, 120, 400, 344 + dy);
}

void TMainForm::closeEvent(QCloseEvent* e) {
    FormCloseQuery();
    e->accept();
}
