// Reading a project file of arbitrary bytes: every header is matched against the registered
// sets and its value lines applied through LoadSet, as opening a project does.
#include "FuzzSupport.h"
#include "ports/uComPort.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "project/uFileLoader.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// One object with a value of every kind.
class TAllKinds : public TSaveable {
public:
    int I = 0;
    double R = 0;
    bool B = false;
    std::int32_t C = 0;
    int X = 0, Y = 0;
    QString S;
    TFontSpec F;
};

TFLSet* AllKindsSet = nullptr;

void RegisterSets() {
    TComPort::FLInit();
    TUDPRecv::FLInit();
    TUDPSend::FLInit();
    AllKindsSet = TFLSet::Create("MXALLKINDS", [] {
        auto* o = new TAllKinds;
        o->MXFileLoadSet = AllKindsSet;
        return o;
    });
    using T = TAllKinds;
    TFLEInteger::Create("decimal", {[](TSaveable& o) { return static_cast<T&>(o).I; },
                                    [](TSaveable& o, int v) { static_cast<T&>(o).I = v; }});
    TFLEReal::Create("thickness", {[](TSaveable& o) { return static_cast<T&>(o).R; },
                                   [](TSaveable& o, double v) { static_cast<T&>(o).R = v; }});
    TFLEBool::Create("showValue", {[](TSaveable& o) { return static_cast<T&>(o).B; },
                                   [](TSaveable& o, bool v) { static_cast<T&>(o).B = v; }});
    TFLEColor::Create("frameColor",
                      {[](TSaveable& o) { return static_cast<T&>(o).C; },
                       [](TSaveable& o, std::int32_t v) { static_cast<T&>(o).C = v; }});
    TFLEIntXY::Create("position",
                      {[](TSaveable& o) { return static_cast<T&>(o).X; },
                       [](TSaveable& o, int v) { static_cast<T&>(o).X = v; }},
                      {[](TSaveable& o) { return static_cast<T&>(o).Y; },
                       [](TSaveable& o, int v) { static_cast<T&>(o).Y = v; }});
    TFLEString::Create("source", {[](TSaveable& o) { return static_cast<T&>(o).S; },
                                  [](TSaveable& o, QString v) { static_cast<T&>(o).S = v; }});
    TFLEString::Create("source1Active",
                       {[](TSaveable& o) { return static_cast<T&>(o).S; },
                        [](TSaveable& o, QString v) { static_cast<T&>(o).S = v; }});
    TFLEFont::Create("font", {[](TSaveable& o) { return static_cast<T&>(o).F; },
                              [](TSaveable& o, TFontSpec v) { static_cast<T&>(o).F = v; }});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static int argc = 1;
    static char arg0[] = "fuzz_settings";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    static QTemporaryDir* dir = new QTemporaryDir;
    static bool registered = (RegisterSets(), true);
    (void)registered;

    const QString path = dir->filePath(QStringLiteral("fuzz.mdrx"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(Data), qint64(Size));
    }
    TFileLoad::ProjectFileName = path;
    std::vector<TSaveable*> created;
    if (TFileLoad::OpenRead()) {
        std::string line;
        while (TFileLoad::ReadLine(line)) {
            if (!TFileLoad::IsHeader(line)) continue;
            if (TFLSet* set = TFileLoad::FindSet(line)) {
                TSaveable* o = TFileLoad::LoadSet(*set);
                if (o && !dynamic_cast<TMXPort*>(o)) created.push_back(o);
            }
        }
        TFileLoad::Close();
    }
    // Everything read must write back without trouble.
    TFileLoad::ProjectFileName = dir->filePath(QStringLiteral("out.mdrx"));
    if (TFileLoad::OpenWrite()) {
        for (TMXPort* p : TMXPort::PortList())
            TFileLoad::SaveSet(*p, *p->MXFileLoadSet);
        for (TSaveable* o : created)
            TFileLoad::SaveSet(*o, *o->MXFileLoadSet);
        TFileLoad::Close();
    }
    for (TSaveable* o : created)
        delete o;
    TMXPort::DeleteAll();
    return 0;
}
