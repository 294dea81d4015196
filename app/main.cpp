// Program entry: title, main window, start-up, about window, message loop. One optional
// argument, the path of a project file, is opened once start-up is done (a file manager opens
// projects this way). "--version" and "--help" print and end before any window exists.
#include "app/uCommandLine.h"
#include "app/uInit.h"
#include "app/uLanguage.h"
#include "app/uMain.h"
#include "project/ui/uFileHandling.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    // Before QApplication, which needs a display: these answers need none.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<QString> answer = CommandLineAnswer(arguments)) {
        const QByteArray text = answer->toUtf8();
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    QApplication::setApplicationName(QStringLiteral("Meldrix"));
    QApplication app(argc, argv);
    // German dialogs and the window's fonts before the first window exists.
    InstallGermanTranslation(app);
    InstallFontSubstitutions();
    StartProgram();
    const QString project = ProjectArgument(QCoreApplication::arguments());
    if (!project.isEmpty())
        // Queued behind SecondInit, so the window is on screen as after the open dialog.
        QTimer::singleShot(0, &app, [project] {
            if (FileHandling) FileHandling->OpenProject(project);
        });
    const int rc = QApplication::exec();
    EndProgram();
    return rc;
}
