/*
 * Turns the program's arguments into the text to print before any window opens: the version line,
 * the German help, or nothing. CommandLineAnswer skips the program name and returns the help as
 * soon as it meets a help option, while a version option only records its answer and the scan goes
 * on.
 */
#include "app/uCommandLine.h"

#include "app/uAbout.h"

QString VersionText() {
    return QStringLiteral("Meldrix %1\n").arg(BuildVersion());
}

QString HelpText() {
    return QStringLiteral(
        "Aufruf: meldrix [Projektdatei.mdrx]\n"
        "\n"
        "Meldrix zeigt Messwerte, die Geräte als kurze Textbefehle („#5F12,3;“) über eine\n"
        "serielle Schnittstelle, UDP oder TCP senden, auf einer Instrumententafel an.\n"
        "\n"
        "Ohne Projektdatei beginnt Meldrix mit einer Beispieltafel auf der Seite\n"
        "„Bearbeiten“; mit einer Projektdatei öffnet es dieses Projekt.\n"
        "\n"
        "Optionen:\n"
        "  -h, --help     diese Hilfe anzeigen und beenden\n"
        "  -v, --version  die Version anzeigen und beenden\n"
        "\n"
        "Optionen von Qt (etwa -platform) gelten wie in jedem Qt-Programm.\n");
}

std::optional<QString> CommandLineAnswer(const QStringList& Arguments) {
    // The help wins over the version, wherever each stands.
    std::optional<QString> answer;
    for (qsizetype i = 1; i < Arguments.size(); ++i) {
        const QString& a = Arguments[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h") || a == QLatin1String("-?"))
            return HelpText();
        // For "meldrix -v --help" the version text is recorded at -v and the help is returned at
        // --help; "meldrix x.mdrx" matches nothing and gives nullopt.
        if (a == QLatin1String("--version") || a == QLatin1String("-v")) answer = VersionText();
    }
    return answer;
}
