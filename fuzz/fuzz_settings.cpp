// Reading a project file of arbitrary bytes, as opening a project does: the project walk
// (TProjectFile::Read) matches every header against the project's own set and the registered
// sets and applies the value lines through LoadSet; then the whole project is written back
// (Snapshot). From memory, without files, and without widgets: every port kind and one set with
// a value of every kind stand in for the instruments.
#include "instruments/model/uElementInput.h"
#include "ports/uComPort.h"
#include "ports/uPorts.h"
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "project/uFileLoader.h"
#include "project/uProjectFile.h"

#include <QCoreApplication>

#include <vector>

namespace {

// An instrument's settings without its widget: a value of every kind.
class TAllKinds : public TElementInput {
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
    TTCPClient::FLInit();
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
    static bool registered = (RegisterSets(), true);
    (void)registered;

    TProjectFile::Read(
        QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size)));
    // Everything read must write back without trouble. (In memory: a saved file is synced to
    // disk, a few ms per input.)
    const QByteArray out = TProjectFile::Snapshot();
    volatile qsizetype n = out.size();
    (void)n;
    for (TElementInput* e : std::vector<TElementInput*>(ElementList.Items))
        delete e;
    TMXPort::DeleteAll();
    return 0;
}
