/*
 * Builds the about window at a fixed design size of 700 by 437 and places its children in absolute
 * coordinates, which resizeEvent shifts and stretches by how far the window differs from that
 * size. The version comes from the MELDRIX_VERSION macro, which the build must define or compiling
 * stops. The date is the compiler's date, turned into German form. The constructor creates the
 * title label, the read-only memo and the close button, then calls resizeEvent once by hand so the
 * children have their places before the window is first shown.
 */
#include "app/uAbout.h"

#ifndef MELDRIX_VERSION
#error "MELDRIX_VERSION comes from the build files (app/CMakeLists.txt)"
#endif

#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>

// The program's single about window; null until assigned.
TFormAbout* FormAbout = nullptr;

namespace {
// The size the child coordinates in resizeEvent are laid out for; dw and dh there are measured
// from these two values.
constexpr int DesignWidth = 700;
constexpr int DesignHeight = 437;

// The text after the version and date lines.
const char* const AboutText = "\n"
                              "Meldrix zeigt Messwerte an, die ein Gerät als kurze Textbefehle "
                              "über eine serielle Schnittstelle, über UDP oder über TCP sendet.\n"
                              "\n"
                              "Befehle:\n"
                              "  #<Kanal>F<Zahl>;   Zahl an Kanal 0 bis 999, z. B. „#5F12,3;“\n"
                              "  #<Kanal>S<Text>;   Text an einen Kanal, z. B. „#25STest;“\n"
                              "  Kanal 0 ist für die Konsole reserviert.\n"
                              "\n"
                              "Eingänge der Instrumente sind Formeln über Kanäle, z. B. „#5+1“.\n"
                              "\n"
                              "Seiten:\n"
                              "  Ausführen: Instrumente bedienen, Verbinden und Trennen\n"
                              "  Bearbeiten: Instrumente hinzufügen, anordnen und einstellen\n"
                              "  Konsole: Texte von Kanal 0\n"
                              "  Terminal: empfangene Zeichen und erkannte Befehle\n"
                              "  Schnittstelle: serielle, UDP- und TCP-Schnittstellen\n"
                              "\n"
                              "Projekte werden als Textdatei mit der Endung „mdrx“ gespeichert.";
} // namespace

QString BuildVersion() {
    return QStringLiteral(MELDRIX_VERSION);
}

// The C locale is used so the English month abbreviation in __DATE__ parses whatever the user's
// locale is. simplified() turns the padded "Mar  5" into "Mar 5" so the single "d" matches.
QString BuildDate() {
    // The compiler's date ("Mar  5 2016", SOURCE_DATE_EPOCH for reproducible builds) in the
    // German form "05.03.2016".
    const QDate d = QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(),
                                        QStringLiteral("MMM d yyyy"));
    // If parsing fails, the raw compiler text is shown rather than an empty date.
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString::fromLatin1(__DATE__);
}

TFormAbout::TFormAbout(QWidget* Parent) : QWidget(Parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Über Meldrix"));
    resize(DesignWidth, DesignHeight);

    Label1 = new QLabel(QStringLiteral("Meldrix V%1 (Vorversion)").arg(BuildVersion()), this);
    QFont tf = font();
    tf.setPixelSize(30);
    tf.setBold(true);
    Label1->setFont(tf);
    Label1->move(16, 8);
    Label1->adjustSize();

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFocusPolicy(Qt::ClickFocus); // not reachable with the Tab key
    QPalette mp = Memo1->palette();
    // Copies the window's Base colour into the memo's palette so the frameless memo blends into
    // the window.
    mp.setColor(QPalette::Base, palette().color(QPalette::Base));
    Memo1->setPalette(mp);
    Memo1->setPlainText(
        QStringLiteral("Version: V%1\nDatum: %2\n").arg(BuildVersion(), BuildDate()) +
        QString::fromUtf8(AboutText));

    Button1 = new QPushButton(QStringLiteral("Schließen"), this);
    connect(Button1, &QPushButton::clicked, this, &TFormAbout::Button1Click);

    // The resize above ran before the memo and button existed, so this call gives them their first
    // geometry; the event parameter is unused, so null is accepted.
    resizeEvent(nullptr);
}

// Hides rather than closes, so the same window and its text are there the next time it is shown.
void TFormAbout::Button1Click() {
    hide();
}

void TFormAbout::resizeEvent(QResizeEvent*) {
    // The memo keeps its distance to every edge; the button its distance to the top and right.
    const int dw = width() - DesignWidth, dh = height() - DesignHeight;
    // At the design size dw and dh are 0: the memo is 671 by 370 at (16, 56) and ends at x 687, 13
    // pixels from the right. A window of 800 by 537 gives dw = dh = 100 and a memo of 771 by 470.
    Memo1->setGeometry(16, 56, 671 + dw, 370 + dh);
    Button1->setGeometry(576 + dw, 392, 108, 34);
    // The button overlaps the memo's lower right corner (the memo reaches y 426, the button spans
    // 392 to 426), so it is raised to stay clickable.
    Button1->raise();
}
