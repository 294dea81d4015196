/*
 * Keeps the project-wide display refresh in one private singleton whose value lives in the
 * terminal while one exists. Set builds the "MXPROJECT" set once and binds its "refresh" key to
 * GetRefresh and SetRefresh. AtDefaults and Reset both measure against TTerminal::RefreshInterval.
 * Lines writes the set as a header line followed by "key value" lines, and writes nothing at all
 * at the defaults.
 */
#include "project/uProjectSettings.h"

#include "core/uTerminal.h"

TProjectSettings::TProjectSettings() {
    MXFileLoadSet = nullptr; // never saved as an object of a registered class
}

TProjectSettings& TProjectSettings::Instance() {
    static TProjectSettings s;
    return s;
}

const TFLSet& TProjectSettings::Set() {
    static const TFLSet set = [] {
        TFLSet s;
        s.Name = "MXPROJECT";
        // Reading the set applies its lines to the one settings object; nothing is created.
        s.CreateObject = [] { return static_cast<TSaveable*>(&Instance()); };
        s.Add(std::make_unique<TFLEInteger>(
            "refresh", FLBind<int, TProjectSettings>(&TProjectSettings::GetRefresh,
                                                     &TProjectSettings::SetRefresh)));
        return s;
    }();
    return set;
}

int TProjectSettings::GetRefresh() const {
    return Terminal ? Terminal->GetRefreshInterval() : TTerminal::RefreshInterval;
}

// Without a terminal the value is dropped, so GetRefresh keeps reporting the default.
void TProjectSettings::SetRefresh(int Ms) {
    if (Terminal) Terminal->SetRefreshInterval(Ms);
}

bool TProjectSettings::AtDefaults() const {
    return GetRefresh() == TTerminal::RefreshInterval;
}

void TProjectSettings::Reset() {
    SetRefresh(TTerminal::RefreshInterval);
}

QByteArray TProjectSettings::Lines() {
    QByteArray out;
    // An empty result at the defaults matches Write, which leaves the set out of the file in the
    // same case.
    if (AtDefaults()) return out;
    const TFLSet& set = Set();
    out.append(set.Name.data(), qsizetype(set.Name.size()));
    out.append('\n');
    for (const auto& v : set.Values) {
        out.append(v->Key.data(), qsizetype(v->Key.size()));
        out.append(' ');
        const std::string text = v->ToText(*this);
        out.append(text.data(), qsizetype(text.size()));
        out.append('\n');
    }
    return out;
}
