#pragma once
// Shared pieces of the instrument tests: a run sheet and a property panel to put instruments on,
// saving and loading one instrument's set through a real file, comparing every key of two
// instruments, and a UDP socket on 127.0.0.1 that catches what the engine sends.

#include "core/uTerminal.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/properties/uPropertyForm.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <string>
#include <vector>

namespace support {

inline QStringList ReadLines(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Writes Obj's set into Path and returns the file's lines.
inline QStringList SaveToFile(TSaveable& Obj, const TFLSet& Set, const QString& Path) {
    TFileLoad::ProjectFileName = Path;
    if (!TFileLoad::OpenWrite()) return {};
    TFileLoad::SaveSet(Obj, Set);
    if (!TFileLoad::Close()) return {};
    return ReadLines(Path);
}

// Reads the set back from Path through its header, as opening a project does.
inline TSaveable* LoadFromFile(const QString& Path) {
    TFileLoad::ProjectFileName = Path;
    if (!TFileLoad::OpenRead()) return nullptr;
    std::string header;
    TSaveable* r = nullptr;
    if (TFileLoad::ReadLine(header)) {
        if (TFLSet* s = TFileLoad::FindSet(header)) r = TFileLoad::LoadSet(*s);
    }
    TFileLoad::Close();
    return r;
}

// Every key's text of A and B, side by side; keys in Skip are left out.
inline QStringList KeyTexts(const TFLSet& Set, TSaveable& Obj, const QStringList& Skip = {}) {
    QStringList r;
    for (const auto& v : Set.Values) {
        const QString key = QString::fromStdString(v->Key);
        if (Skip.contains(key)) continue;
        r << key + QLatin1Char(' ') + QString::fromStdString(v->ToText(Obj));
    }
    return r;
}

// The instruments' sheet and the property panel in one shown window.
struct TSheet {
    QWidget* Window = nullptr;
    QWidget* Sheet = nullptr;
    QWidget* Panel = nullptr;
    int ImageUpdates = 0;

    // A property page higher than PanelHeight scrolls.
    void Create(int PanelHeight = 400) {
        Window = new QWidget;
        Window->resize(960, 480);
        Sheet = new QWidget(Window);
        Sheet->setGeometry(0, 0, 550, 480);
        Panel = new QWidget(Window);
        Panel->setGeometry(554, 0, 400, PanelHeight);
        PropertyForm = new TPropertyForm(Panel);
        ElementsInit();
        TFileLoad::ClearSets();
        Window->show();
    }
    void Init() {
        SetInstrumentParent(Sheet);
        ImageUpdates = 0;
        EditHooks().CreateImage = [](TMXElement* e) { return new QWidget(e->parentWidget()); };
        EditHooks().UpdateImage = [this](TMXElement*) { ++ImageUpdates; };
    }
    void Cleanup() {
        HidePage();
        EditHooks() = {};
        // One at a time, from the list as it then stands: a chart takes its hidden inputs along.
        for (;;) {
            TMXElement* victim = nullptr;
            for (TElementInput* e : ElementList.Items)
                if (!e->SubInput && (victim = dynamic_cast<TMXElement*>(e))) break;
            if (!victim) break;
            delete victim;
        }
    }
    void Destroy() { delete Window; }
};

// A running engine with one UDP send port aimed at a socket of the test on 127.0.0.1.
struct TUdpCatcher {
    std::unique_ptr<TTerminal> Term;
    std::unique_ptr<QUdpSocket> Socket;
    TUDPSend* Port = nullptr;

    bool Start() {
        Socket = std::make_unique<QUdpSocket>();
        if (!Socket->bind(QHostAddress::LocalHost, 0)) return false;
        Term = std::make_unique<TTerminal>();
        Terminal = Term.get();
        Port = new TUDPSend;
        Port->SetIP(QStringLiteral("127.0.0.1"));
        Port->SetPort(QString::number(Socket->localPort()));
        return true;
    }
    void Stop() {
        if (Terminal) Terminal->Disconnect();
        TMXPort::DeleteAll();
        Terminal = nullptr;
        Term.reset();
        Socket.reset();
    }
    // Every datagram that arrives within Ms milliseconds of the last one.
    QStringList Received(int Ms = 300) {
        QStringList r;
        while (Socket->hasPendingDatagrams() || Socket->waitForReadyRead(Ms)) {
            while (Socket->hasPendingDatagrams()) {
                QByteArray d(int(Socket->pendingDatagramSize()), '\0');
                Socket->readDatagram(d.data(), d.size());
                r << QString::fromUtf8(d);
            }
        }
        return r;
    }
};

// The title, captions and row kinds of a property page, row by row, for comparing a page with
// its table.
inline QStringList PageRows(TEEListing* Page) {
    QStringList rows;
    for (TEEEintrag* e : Page->Entries) {
        QString r;
        if (auto* t = dynamic_cast<TEEETitel*>(e))
            r = "title " + t->Label->text();
        else if (dynamic_cast<TEEELinie*>(e))
            r = "line";
        else if (auto* z = dynamic_cast<TEEEEingangUAuswahl*>(e))
            r = "input " + z->Label->text() + "|" + z->Check->text();
        else if (auto* z = dynamic_cast<TEEEAusgangUAuswahl*>(e))
            r = "output " + z->Label->text() + "|" + z->Check->text();
        else if (auto* z = dynamic_cast<TEEEZeichenUAuswahl*>(e))
            r = "textshow " + z->Label->text() + "|" + z->Check->text();
        else if (auto* z = dynamic_cast<TEEEZeichenfeld*>(e))
            r = "text " + z->Label->text();
        else if (auto* i = dynamic_cast<TEEEEingang*>(e))
            r = "signalinput " + i->Label->text();
        else if (auto* p = dynamic_cast<TEEEIntPaar*>(e))
            r = "intpair " + p->Label->text() + "|" + p->Label1->text() + "|" + p->Label2->text();
        else if (auto* p = dynamic_cast<TEEERealPaar*>(e))
            r = "realpair " + p->Label->text() + "|" + p->Label1->text() + "|" + p->Label2->text();
        else if (auto* f = dynamic_cast<TEEEIntFeld*>(e))
            r = "int " + f->Label->text();
        else if (auto* f = dynamic_cast<TEEERealFeld*>(e))
            r = "real " + f->Label->text();
        else if (auto* d = dynamic_cast<TEEEIntDoppel*>(e))
            r = "intdouble " + d->Label1->text() + "|" + d->Label2->text();
        else if (auto* d = dynamic_cast<TEEERealDoppel*>(e))
            r = "realdouble " + d->Label1->text() + "|" + d->Label2->text();
        else if (auto* c = dynamic_cast<TEEEFarbe*>(e))
            r = "color " + c->Label->text();
        else if (auto* f = dynamic_cast<TEEEFont*>(e))
            r = "font " + f->Label->text();
        else if (auto* c = dynamic_cast<TEEEAuswahlFeld*>(e))
            r = "check " + c->Label->text() + "|" + c->Check->text();
        else if (dynamic_cast<TEEEBeschreibung*>(e))
            r = "description " + QString::number(e->height());
        else
            r = "?";
        rows << r;
    }
    return rows;
}

// The description's text as its lines.
inline QStringList DescriptionLines(TEEListing* Page) {
    for (TEEEintrag* e : Page->Entries)
        if (auto* d = dynamic_cast<TEEEBeschreibung*>(e))
            return d->Memo->toPlainText().split(QLatin1Char('\n'));
    return {};
}

} // namespace support
