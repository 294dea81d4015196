#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Meldrix"));
    QLabel placeholder(QStringLiteral("Meldrix"));
    placeholder.setWindowTitle(QStringLiteral("Meldrix"));
    placeholder.resize(400, 200);
    placeholder.show();
    return app.exec();
}
