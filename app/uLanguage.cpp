#include "app/uLanguage.h"

#include <QCoreApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include <vector>

namespace {

// Measured at the window's 15 pixels: "Zeigen" is about 45 pixels in Segoe UI, 46 in Liberation
// Sans, 40 in Carlito and 52 in DejaVu Sans. 80 characters of Lucida Console at 17 pixels are
// about 819 pixels: DejaVu Sans Mono 819, Liberation Mono 815.
struct TStandIn {
    const char* Family;
    QStringList Faces;
};

const std::vector<TStandIn>& StandIns() {
    static const std::vector<TStandIn> list = {
        {"Segoe UI",
         {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Carlito")}},
        {"Arial", {QStringLiteral("Liberation Sans")}},
        {"Lucida Console", {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")}},
    };
    return list;
}

} // namespace

QString InstallGermanTranslation(QCoreApplication& App) {
    static QTranslator* installed = nullptr;
    if (installed) return installed->filePath();
    auto* t = new QTranslator(&App);
    // qtbase carries the dialogs' and buttons' texts; the path is the Qt installation's own.
    if (!t->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return QString();
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    QObject::connect(t, &QObject::destroyed, [] { installed = nullptr; });
    return t->filePath();
}

QStringList FontStandIns(const QString& Family) {
    for (const TStandIn& s : StandIns())
        if (Family.compare(QLatin1String(s.Family), Qt::CaseInsensitive) == 0) return s.Faces;
    return {};
}

void InstallFontSubstitutions() {
    for (const TStandIn& s : StandIns()) {
        const QString family = QLatin1String(s.Family);
        // Replaced, not appended: a second call keeps the closest face first.
        QFont::removeSubstitutions(family);
        QFont::insertSubstitutions(family, s.Faces);
    }
}
