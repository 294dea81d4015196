// The main window's construction: the toolbar row and the five strips of buttons, laid out as
// designed. The handlers and the window's behaviour are in uMain.cpp.
#include "app/uMain.h"

#include "app/IconButton.h"
#include "app/uAlarmList.h"
#include "app/uFitLabel.h"
#include "app/uIcons.h"
#include "app/uRunHealth.h"
#include "app/uRunRecorders.h"
#include "core/uTerminal.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/uMXStringSend.h"
#include "project/uProjectState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// Grey of the window's background, the toolbar icon buttons, the group lines and the idle status
// frame.
const QColor Silver(192, 192, 192);
// Background of every strip page except the run page, of the help memos and of the console and
// terminal status frames.
const QColor StripColor(228, 228, 228);
// Only the run page uses this shade, one step lighter than StripColor.
const QColor RunStripColor(229, 229, 229);
const QColor HeadingColor(104, 104, 104);
const QColor PanelFace(240, 240, 240);

// Sizes are set in pixels, not points, because every widget here is placed at fixed pixel
// positions that the text has to fit.
QFont SegoeUI(int Pixels, bool Bold = false) {
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(Pixels);
    f.setBold(Bold);
    return f;
}

// A plain child QWidget does not paint its palette's Window colour unless auto fill is on. Without
// that line the colour would not show.
void SetBackground(QWidget* W, const QColor& C) {
    QPalette p = W->palette();
    p.setColor(QPalette::Window, C);
    W->setPalette(p);
    W->setAutoFillBackground(true);
}

// Changes only the text colour and leaves the background to the parent, so headings and labels
// show the strip colour beneath them.
void SetTextColor(QWidget* W, const QColor& C) {
    QPalette p = W->palette();
    p.setColor(QPalette::WindowText, C);
    W->setPalette(p);
}

// A filled shape with no pen stands in for a line: a 1-pixel-wide or 1-pixel-tall rectangle is
// drawn entirely in its brush colour.
TMXShape* Line(QWidget* Parent, int X, int Y, int W, int H, const QColor& C) {
    auto* s = new TMXShape(Parent);
    s->SetBrushColor(ColorToBGR(C));
    s->SetPenVisible(false);
    s->setGeometry(X, Y, W, H);
    return s;
}

// Groups of a button strip: a small heading, and a thin line between groups.
void Heading(QWidget* Page, int X, const QString& Text) {
    // Headings sit at y 1, above the buttons that start at y 18. adjustSize makes the label
    // exactly as large as its text.
    auto* l = new QLabel(Text, Page);
    l->setFont(SegoeUI(12));
    SetTextColor(l, HeadingColor);
    l->move(X, 1);
    l->adjustSize();
}

// Runs from y 8 to y 81 inside the 90-pixel strip.
void GroupLine(QWidget* Page, int X) {
    Line(Page, X, 8, 1, 73, Silver);
}

QPushButton* Button(QWidget* Page, const QString& Caption, int X, int Y, int W, int H) {
    auto* b = new QPushButton(Caption, Page);
    b->setGeometry(X, Y, W, H);
    return b;
}

// An empty caption gives an icon-only button; any other caption goes under the picture. With a
// null picture, as for the two manual-command buttons, the icon is empty and its size zero.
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

// Read-only help text that cannot take focus or be selected, because it is disabled. The frame and
// scroll bars are off, so the lines have to fit the given height.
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
    // A disabled widget paints with the Disabled colour group. Setting all three groups keeps the
    // same grey text on the strip colour whatever state the memo is in.
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Base, StripColor);
        p.setColor(g, QPalette::Text, QColor(96, 96, 96));
    }
    m->setPalette(p);
    // With no document margin the first letter lines up with the group's heading at the same X.
    m->document()->setDocumentMargin(0);
    // Each list entry becomes one line. Callers that switch to WidgetWidth pass a single entry,
    // and that entry then wraps as one paragraph.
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
        // Five pins 3.75 pixels apart, at x 8.5, 12.25, 16, 19.75 and 23.5. The four pins of the
        // lower row start at 10.4, so they fall between the upper ones.
        for (int i = 0; i < 5; ++i)
            p.drawEllipse(QPointF(8.5 + 3.75 * i, 14), 1.2, 1.2);
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(10.4 + 3.75 * i, 18), 1.2, 1.2);
        break;
    }
    // Both kinds share the blue node and the shaft from x 2 to 14. They differ only in the arrow's
    // colour and the direction of its head.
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
        // With no pen the heads are filled in the arrow's colour without an outline.
        p.setPen(Qt::NoPen);
        // For Kind 2 the tip at x 16 touches the node at x 17, pointing in. For Kind 3 the tip at
        // x 0 points away from it.
        if (Kind == 2)
            p.drawPolygon(QPolygonF({QPointF(16, 16), QPointF(10, 10), QPointF(10, 22)}));
        else
            p.drawPolygon(QPolygonF({QPointF(0, 16), QPointF(6, 10), QPointF(6, 22)}));
        break;
    }
    case 4: { // TCP client: a line with arrows both ways to the device's socket
        p.setPen(QPen(outline, 1.5));
        p.setBrush(QColor(230, 170, 80));
        p.drawRoundedRect(QRectF(19, 9, 11, 14), 2, 2);
        p.setPen(QPen(QColor(60, 110, 190), 3));
        p.drawLine(QPointF(5, 16), QPointF(13, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 110, 190));
        // One head points right towards the socket at x 19 and one points left at x 0, so the line
        // reads as going both ways.
        p.drawPolygon(QPolygonF({QPointF(18, 16), QPointF(12, 10), QPointF(12, 22)}));
        p.drawPolygon(QPolygonF({QPointF(0, 16), QPointF(6, 10), QPointF(6, 22)}));
        break;
    }
    default:
        break;
    }
    return img;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TMainForm::TMainForm(QWidget* Parent) : QWidget(Parent) {
    setWindowTitle(QStringLiteral("Meldrix"));
    setFont(SegoeUI(15));
    SetBackground(this, Silver);
    // Every geometry below is given for this design size. PlaceTopRow and the resize handling
    // adapt it to other sizes.
    resize(DesignWidth, DesignHeight);

    // The toolbar takes the top 30 pixels: 29-pixel buttons and the separating line at y 29.
    BuildToolbar();

    Notebook1 = new QStackedWidget(this);
    // The strip starts at y 30, just under the toolbar line, and its 90 pixels end at y 120, where
    // Panel1 begins.
    Notebook1->setGeometry(0, 30, DesignWidth, 90);
    SetBackground(Notebook1, StripColor);
    // The pages go in at indices 0 to 4 of Notebook1, in this order.
    BuildPageRun();
    BuildPageEdit();
    BuildPageConsole();
    BuildPageTerm();
    BuildPageInterface();

    Panel1 = new QWidget(this);
    Panel1->setGeometry(0, 120, DesignWidth, 344);
    PanelProperties = new QWidget(this);
    // Covers the right 400 pixels of the sheet area, from x 554 to the design width of 954. raise
    // keeps it above Panel1, which it overlaps.
    PanelProperties->setGeometry(554, 120, 400, 344);
    // A plain panel's face colour, which the property rows take over.
    SetBackground(PanelProperties, PanelFace);
    PanelProperties->raise();

    BuildShortcuts();
}

void TMainForm::BuildToolbar() {
    // One row of the table per toolbar button: the member it is stored in, its X, its picture and
    // its click handler.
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
    // The four file buttons sit at x 0, 30, 60 and 90 with 1-pixel gaps for Shape5 to Shape7. The
    // about button at 925 ends at 954, the window's right edge.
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

    // The design spot, from x 824 to 924, just left of the about button. PlaceTopRow later moves
    // and widens it to the left for a longer status.
    ConnectStatus3 = new TMXShape(this);
    ConnectStatus3->setGeometry(824, 4, 100, 22);
    ConnectStatus3->SetBrushColor(ColorToBGR(Silver));
    ConnectStatus3->SetPenColor(ColorToBGR(QColor(90, 90, 90)));

    StatusLabel = new TFitLabel(this);
    // One pixel inside the frame at top and bottom, so the text never touches the frame's border.
    StatusLabel->setGeometry(824, 5, 100, 20);
    StatusLabel->setAlignment(Qt::AlignCenter);
    StatusLabel->setFont(SegoeUI(15));
    // The text keeps off the frame's border.
    StatusLabel->setContentsMargins(StatusPadding, 0, StatusPadding, 0);
    StatusLabel->SetText(QStringLiteral("Getrennt"));
    SetTextColor(StatusLabel, QColor(98, 98, 98));

    Alive = new TMXShape(this);
    // A 5-pixel dot in the upper right corner of the status frame. It starts hidden, and
    // AttachEngine makes it follow the engine.
    Alive->setGeometry(918, 6, 5, 5);
    Alive->SetPenVisible(false);
    // It fills itself: a beat need not repaint the status frame and text beneath it.
    Alive->setAttribute(Qt::WA_OpaquePaintEvent);
    Alive->hide();

    // The full-width line under the toolbar, just above the strip at y 30.
    Shape8 = Line(this, 0, 29, DesignWidth, 1, QColor(143, 143, 143));
}

void TMainForm::BuildPageRun() {
    // Created without a parent; addWidget hands it to Notebook1, which then owns it.
    PageRun = new QWidget;
    SetBackground(PageRun, RunStripColor);
    Notebook1->addWidget(PageRun);

    // The groups run left to right: "Schnittstelle" at 16, "Instrumente" at 160, "Manuelle
    // Befehle" at 304 and "Empfang" at RunReceiveLeft. Group lines sit at 144, 288 and 512.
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
    // A 4-pixel strip just above the edit, spanning the edit and its picture button from x 368 to
    // 493.
    PanelRecvSimu->setGeometry(368, 14, 125, 4);
    // Prefilled with a sample command that the user edits before sending.
    EditSimulateRecv = new QLineEdit(QStringLiteral("#1F10;"), PageRun);
    EditSimulateRecv->setGeometry(368, 19, 96, 28);
    // Placed right after the edit, which ends at 368 + 96 = 464.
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

    // The display refresh below "Werte löschen": the run strip then leaves "Empfang" the room
    // for its lines, also in a narrow window.
    ComboRefresh = new QComboBox(PageRun);
    // Each item carries its millisecond value as data, which AttachRefreshChoice finds again with
    // findData. A choice of 250 would read "250 ms" with data 250.
    for (int ms : TTerminal::RefreshChoices)
        ComboRefresh->addItem(QStringLiteral("%1 ms").arg(ms), ms);
    ComboRefresh->setGeometry(160, 53, 112, 28);
    ComboRefresh->setToolTip(
        QStringLiteral("Anzeige-Aktualisierung: wie oft die Instrumente, Diagramme und "
                       "Dateischreiber ihre Werte übernehmen, solange verbunden ist"));

    Heading(PageRun, RunReceiveLeft, QStringLiteral("Empfang"));
    RunHealth = new TRunHealthLine(PageRun);
    // 954 − 528 − 8 = 418 pixels wide, which leaves 8 pixels at the right edge. The group's three
    // lines sit at y 23, 45 and 66.
    RunHealth->setGeometry(RunReceiveLeft, 23, DesignWidth - RunReceiveLeft - 8, 22);
    LabelLinkNote = new TFitLabel(PageRun);
    LabelLinkNote->setGeometry(RunReceiveLeft, 45, DesignWidth - RunReceiveLeft - 8, 21);
    LabelLinkNote->setWordWrap(true);
    LabelLinkNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The times of loss and return end the line: they stay in sight.
    LabelLinkNote->SetElideMode(Qt::ElideMiddle);
    LabelLinkNote->SetAlwaysTip(true);
    // The recorders' state (which "Werte löschen" starts anew), the group's last line.
    RunRecorders = new TRunRecorderLine(PageRun);
    RunRecorders->setGeometry(RunReceiveLeft, 66, DesignWidth - RunReceiveLeft - 8, 22);
    // The alarms of the limits: a small button at the right end of the group's heading row.
    ButtonAlarms = Button(PageRun, QStringLiteral("Alarme"), AlarmsLeft, 1, AlarmsWidth, 21);
    AttachAlarmButton(ButtonAlarms);

    connect(ButtonConnect, &QPushButton::clicked, this, &TMainForm::ButtonConnectClick);
    connect(ButtonDisconnect, &QPushButton::clicked, this, &TMainForm::ButtonDisconnectClick);
    connect(ButtonValReset, &QPushButton::clicked, this, &TMainForm::ButtonValResetClick);
    connect(BitBtnRecvSimu, &QToolButton::clicked, this, &TMainForm::BitBtnRecvSimuClick);
    connect(BitBtnSendSimu, &QToolButton::clicked, this, &TMainForm::BitBtnSendSimuClick);
    // Lets this window's eventFilter see the two edits' events before the edits handle them.
    EditSimulateRecv->installEventFilter(this);
    EditSimulateSend->installEventFilter(this);
}

void TMainForm::AttachRefreshChoice(TTerminal* Engine) {
    // A value that no item carries leaves the current selection unchanged, since findData then
    // returns −1.
    auto show = [this](int Ms) {
        const int i = ComboRefresh->findData(Ms);
        if (i >= 0) ComboRefresh->setCurrentIndex(i);
    };
    // The combo shows the engine's current value before either connection exists.
    show(Engine->GetRefreshInterval());
    // Only the user's choice is an edit of the project; a project opened sets the engine.
    connect(ComboRefresh, &QComboBox::activated, Engine, [this, Engine](int Index) {
        Engine->SetRefreshInterval(ComboRefresh->itemData(Index).toInt());
        NoteProjectEdit();
    });
    // Follows every later change of the engine's interval, for example from a project that was
    // opened.
    connect(Engine, &TTerminal::RefreshIntervalChanged, ComboRefresh, show);
}

void TMainForm::BuildPageEdit() {
    PageEdit = new QWidget;
    SetBackground(PageEdit, StripColor);
    Notebook1->addWidget(PageEdit);

    Heading(PageEdit, 8, QStringLiteral("Bearbeiten"));
    // Occupies x 8 to 88. The group line follows at 100.
    ButtonDelete =
        PictureButton(PageEdit, QStringLiteral("Entfernen"), StripPicture(0), 8, 18, 80, 65);
    connect(ButtonDelete, &QToolButton::clicked, this, &TMainForm::ButtonDeleteClick);
    GroupLine(PageEdit, 100);

    Heading(PageEdit, 112, QStringLiteral("Instrumente Hinzufügen"));
    // The second column is wider: the four-curve chart's caption is its name written out.
    const struct {
        QPushButton** Button;
        int X, Y, W;
        const char* Caption;
        void (TMainForm::*Handler)();
    } adds[] = {
        {&ButtonAddGraph, 112, 18, 135, "+ Analoganzeige", &TMainForm::ButtonAddGraphClick},
        {&ButtonAddDigital, 112, 52, 135, "+ Digitalanzeige", &TMainForm::ButtonAddDigitalClick},
        {&ButtonAddTimeChart, 248, 18, 175, "+ Zeitdiagramm", &TMainForm::ButtonAddTimeChartClick},
        {&ButtonAddMultiTimeChart, 248, 52, 175, "+ Mehrfach-Zeitdiagramm",
         &TMainForm::ButtonAddMultiTimeChartClick},
        {&ButtonAddRemoteLabel, 424, 18, 135, "+ Fernanzeige",
         &TMainForm::ButtonAddRemoteLabelClick},
        {&ButtonAddStringSend, 424, 52, 135, "+ Zeichenausgabe",
         &TMainForm::ButtonAddStringSendClick},
        {&ButtonAddButton, 560, 18, 135, "+ Taster", &TMainForm::ButtonAddButtonClick},
        {&ButtonAddLed, 560, 52, 135, "+ Leuchtdiode", &TMainForm::ButtonAddLedClick},
        {&ButtonAddFileRec, 696, 18, 135, "+ Dateischreiber", &TMainForm::ButtonAddFileRecClick},
        {&ButtonAddXYChart, 696, 52, 135, "+ XY-Diagramm", &TMainForm::ButtonAddXYChartClick},
    };
    for (const auto& a : adds) {
        *a.Button = Button(PageEdit, QString::fromUtf8(a.Caption), a.X, a.Y, a.W, 30);
        connect(*a.Button, &QPushButton::clicked, this, a.Handler);
    }
    GroupLine(PageEdit, 840);
}

void TMainForm::BuildPageConsole() {
    PageConsole = new QWidget;
    SetBackground(PageConsole, StripColor);
    Notebook1->addWidget(PageConsole);

    Heading(PageConsole, 16, QStringLiteral("Aktion"));
    StatusFrame1 = new TMXShape(PageConsole);
    // The check box sits inside this frame, 8 pixels in from the left and 3 down.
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
    // Connect and disconnect here call the same handlers as the run page's buttons.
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
    // This group starts at 176, eight pixels further left than on the console page, and the
    // terminal help starts at 312.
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
    // The other marks of the two windows, beside the four lines above and wrapped at the edge.
    MemoTermMarks = HelpMemo(
        PageTerm, 746, 16, 200, 72,
        {QStringLiteral("Das „-“ zeigt an, dass der Befehl verworfen wurde; warum, sagt der "
                        "Tooltip. Im linken Fenster endet jedes UDP-Datagramm mit „\\“.")});
    MemoTermMarks->setObjectName(QStringLiteral("MemoTermMarks"));
    // Overrides HelpMemo's NoWrap: the single entry is one paragraph and has to wrap within the
    // 200-pixel width.
    MemoTermMarks->setLineWrapMode(QPlainTextEdit::WidgetWidth);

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
    // Ten pixels wider than the edit page's remove button, and its group line sits at 104.
    BitBtnEntf =
        PictureButton(PageInterface, QStringLiteral("Entfernen"), StripPicture(0), 8, 18, 90, 65);
    GroupLine(PageInterface, 104);

    Heading(PageInterface, 112, QStringLiteral("Schnittstelle Hinzufügen"));
    // Four 122-pixel buttons 128 pixels apart, at x 112, 240, 368 and 496. The last ends at 618,
    // before the line at 624.
    BitBtnCom =
        PictureButton(PageInterface, QStringLiteral("Serielle"), StripPicture(1), 112, 18, 122, 65);
    BitBtnUdpRecv = PictureButton(PageInterface, QStringLiteral("UDP-Empfang"), StripPicture(2),
                                  240, 18, 122, 65);
    BitBtnUdpSend = PictureButton(PageInterface, QStringLiteral("UDP-Senden"), StripPicture(3), 368,
                                  18, 122, 65);
    BitBtnTcpClient = PictureButton(PageInterface, QStringLiteral("TCP-Client"), StripPicture(4),
                                    496, 18, 122, 65);
    GroupLine(PageInterface, 624);

    // Beside the fourth button the help is narrower: its three lines flow as one paragraph,
    // wrapped at the memo's edge.
    Heading(PageInterface, 632, QStringLiteral("Hilfe"));
    // Reaches from 632 to 946, the same right edge as the run page's "Empfang" lines.
    Memo2 = HelpMemo(PageInterface, 632, 16, 314, 72,
                     {QStringLiteral("Es können mehrere Schnittstellen eingerichtet werden. Diese "
                                     "müssen allerdings auch verfügbar sein, sonst wird keine der "
                                     "Verbindungen aufgebaut.")});
    Memo2->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    connect(BitBtnEntf, &QToolButton::clicked, this, &TMainForm::BitBtnEntfClick);
    connect(BitBtnCom, &QToolButton::clicked, this, &TMainForm::BitBtnComClick);
    connect(BitBtnUdpRecv, &QToolButton::clicked, this, &TMainForm::BitBtnUdpRecvClick);
    connect(BitBtnUdpSend, &QToolButton::clicked, this, &TMainForm::BitBtnUdpSendClick);
    connect(BitBtnTcpClient, &QToolButton::clicked, this, &TMainForm::BitBtnTcpClientClick);
}

void TMainForm::SetButtonPicture(QToolButton* Button, const QString& PictureName) {
    const QImage source = NamedPicture(PictureName);
    // The icon is a square taken from the button's width only. A 30-pixel button gets a 26-pixel
    // picture.
    const int side = Button->width() - 4;
    // With an unknown picture name or a button narrower than 5 pixels, the button keeps whatever
    // icon it had.
    if (source.isNull() || side <= 0) return;
    QImage work(side, side, QImage::Format_RGB32);
    ResampleBitmap(source, work);
    // The work image has no alpha channel. Transparency comes only from WithTransparentColor
    // turning the light grey background clear.
    Button->setIcon(QIcon(WithTransparentColor(work, QColor(221, 221, 221))));
    Button->setIconSize(QSize(side, side));
}
