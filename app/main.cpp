// Program entry: title, main window, start-up, about window, message loop.
#include "app/uInit.h"
#include "app/uMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("Meldrix"));
    QApplication app(argc, argv);
    StartProgram();
    const int rc = QApplication::exec();
    EndProgram();
    return rc;
}
