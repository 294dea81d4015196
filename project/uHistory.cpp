/*
 * Implements undo and redo by comparing snapshots of set texts. Settle takes the set text of every
 * port, every top-level instrument and the project settings, compares them with the last snapshot
 * (Ports, Instruments, Project), and stores only the differences as a TStep with a German name.
 * Steps[0..Done) can be undone and Steps[Done..) can be redone. Undo and Redo first call
 * BeforeApply and Settle, so a pending edit becomes its own step. Apply then deletes and rebuilds
 * the touched objects from their text through TFileLoad's in-memory reading, restores their list
 * order and takes a fresh snapshot. Ports are identified by numbers kept in PortIds and
 * instruments by their CopyId.
 */
#include "project/uHistory.h"

#include "instruments/model/uElementInput.h"
#include "ports/uPorts.h"
#include "project/uFileLoader.h"
#include "project/uProjectFile.h"
#include "project/uProjectSettings.h"
#include "project/uProjectState.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

namespace {

// The lines of a set text by key (the header under the empty key).
std::map<QByteArray, QByteArray> LinesByKey(const QByteArray& Text) {
    // Each line after the first is stored under the text before its first blank, or under the
    // whole line if it has none, so "position x=3 y=4" is stored under "position". When a key
    // repeats, the later line wins.
    std::map<QByteArray, QByteArray> out;
    bool header = true;
    for (const QByteArray& line : Text.split('\n')) {
        if (header) {
            out[QByteArray()] = line;
            header = false;
            continue;
        }
        const qsizetype sep = line.indexOf(' ');
        out[sep < 0 ? line : line.left(sep)] = line;
    }
    return out;
}

// The instrument's name: the text between the quotes of its "denom" line.
QString DenomOf(const QByteArray& Text) {
    // Only the first line starting with "denom " counts, and at most one quote is stripped from
    // each end, so `denom "Druck"` gives Druck. Text with no such line gives an empty name.
    for (const QByteArray& line : Text.split('\n')) {
        if (!line.startsWith("denom ")) continue;
        QByteArray v = line.mid(6);
        if (v.startsWith('"')) v.remove(0, 1);
        if (v.endsWith('"')) v.chop(1);
        return QString::fromUtf8(v);
    }
    return {};
}

// The positions (in Seq) of a longest increasing subsequence of Seq.
std::vector<bool> InLongestRun(const std::vector<int>& Seq) {
    // Uses patience sorting in O(n log n). Because lower_bound finds the first tail that is not
    // smaller, the run found is strictly increasing. before[i] links each element to the index
    // that precedes it in its run.
    std::vector<int> tails; // index into Seq of the smallest tail of each run length
    std::vector<int> before(Seq.size(), -1);
    for (int i = 0; i < int(Seq.size()); ++i) {
        const auto it = std::lower_bound(tails.begin(), tails.end(), Seq[i],
                                         [&Seq](int T, int V) { return Seq[T] < V; });
        if (it != tails.begin()) before[i] = *std::prev(it);
        if (it == tails.end())
            tails.push_back(i);
        else
            *it = i;
    }
    std::vector<bool> in(Seq.size(), false);
    // Walks back from the tail of the longest run. For Seq {2,0,1}, tails ends as {1,2} with
    // before[2]=1, so positions 1 and 2 are marked. Empty input marks nothing.
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[i])
        in[i] = true;
    return in;
}

// A new object of the kind the set text names, with its values, as a project load makes it.
TSaveable* Create(const QByteArray& Text) {
    // TFileLoad keeps one file's state at a time, so this must not run while another read is open.
    // The result is null if the first line is not a header or no registered set matches it.
    TFileLoad::OpenRead(Text);
    std::string header;
    TSaveable* made = nullptr;
    if (TFileLoad::ReadLine(header) && TFileLoad::IsHeader(header))
        if (TFLSet* set = TFileLoad::FindSet(header)) made = TFileLoad::LoadSet(*set);
    TFileLoad::Close();
    return made;
}

// Puts the objects named in Ids into List at their indices (ascending), the others keeping
// their order.
template <class T>
std::vector<T*> Placed(std::vector<T*> List, const std::vector<std::pair<int, T*>>& Ids) {
    // All moving objects are removed first, then inserted in ascending index order, so each index
    // is a place in the finished list. Indices are clamped to the current size. Example: List
    // {A,B,C} with Ids {(0,C)} becomes {A,B}, then {C,A,B}. Ids must be sorted by index, which
    // Diff guarantees.
    std::unordered_set<T*> moving;
    for (const auto& [index, object] : Ids)
        moving.insert(object);
    std::erase_if(List, [&moving](T* O) { return moving.count(O) > 0; });
    for (const auto& [index, object] : Ids)
        List.insert(List.begin() + std::clamp(index, 0, int(List.size())), object);
    return List;
}

} // namespace

THistory& THistory::Instance() {
    static THistory* h = new THistory; // lives to the end of the process
    return *h;
}

std::vector<THistory::TSeen> THistory::SeePorts() {
    std::vector<TSeen> out;
    // Collects this look's ids separately. Swapping them in drops the entries for ports no longer
    // listed.
    std::unordered_map<const TMXPort*, std::uint64_t> ids;
    for (TMXPort* p : TMXPort::PortList()) {
        QByteArray text = TProjectFile::SetText(*p);
        // A port with empty set text is not tracked and gets no number.
        if (text.isEmpty()) continue;
        const auto it = PortIds.find(p);
        // A port seen before keeps its number. A new port takes the next one, so numbers are never
        // reused.
        const std::uint64_t id = it != PortIds.end() ? it->second : NextPortId++;
        ids[p] = id;
        out.push_back({id, std::move(text)});
    }
    PortIds.swap(ids);
    return out;
}

std::vector<THistory::TSeen> THistory::SeeInstruments() {
    std::vector<TSeen> out;
    out.reserve(ElementList.Items.size());
    for (TElementInput* e : ElementList.Items) {
        // Hidden inputs are not recorded on their own; their owner's set text stands for them.
        if (e->SubInput) continue;
        QByteArray text = TProjectFile::SetText(*e);
        if (!text.isEmpty()) out.push_back({e->CopyId, std::move(text)});
    }
    return out;
}

void THistory::Look() {
    Ports = SeePorts();
    Instruments = SeeInstruments();
    Project = TProjectSettings::Instance().Lines();
}

// Before receives objects that vanished, changed text or changed place, each at its old index.
// After receives objects that appeared, changed text or changed place, each at its new index.
// Example: Old A,B,C and New B,C,A give common = {2,0,1}. The longest run is B,C, so only A is
// recorded, at 0 before and at 2 after.
bool THistory::Diff(const std::vector<TSeen>& Old, const std::vector<TSeen>& New, TSide& Side) {
    std::unordered_map<std::uint64_t, int> newAt;
    for (int j = 0; j < int(New.size()); ++j)
        newAt[New[j].Id] = j;
    std::unordered_set<std::uint64_t> oldIds;
    // Objects in both, in the old order, by their new place: those off the longest rising run
    // are the ones that changed places.
    std::vector<int> common;
    std::vector<int> commonOld;
    for (int i = 0; i < int(Old.size()); ++i) {
        oldIds.insert(Old[i].Id);
        const auto it = newAt.find(Old[i].Id);
        if (it == newAt.end()) {
            Side.Before.push_back({Old[i].Id, i, Old[i].Text});
            continue;
        }
        common.push_back(it->second);
        commonOld.push_back(i);
    }
    // An object on the longest rising run keeps its relative place. Only text changes count for
    // these objects.
    const std::vector<bool> stayed = InLongestRun(common);
    for (int k = 0; k < int(common.size()); ++k) {
        const TSeen& o = Old[commonOld[k]];
        const TSeen& n = New[common[k]];
        if (stayed[k] && o.Text == n.Text) continue;
        Side.Before.push_back({o.Id, commonOld[k], o.Text});
        Side.After.push_back({n.Id, common[k], n.Text});
    }
    for (int j = 0; j < int(New.size()); ++j)
        if (!oldIds.count(New[j].Id)) Side.After.push_back({New[j].Id, j, New[j].Text});
    // Sorting by index lets Placed insert the entries in ascending order.
    const auto byIndex = [](const TEntry& A, const TEntry& B) { return A.Index < B.Index; };
    std::sort(Side.Before.begin(), Side.Before.end(), byIndex);
    std::sort(Side.After.begin(), Side.After.end(), byIndex);
    return !Side.Before.empty() || !Side.After.empty();
}

// Instrument changes name the step before port changes, and port changes before project changes.
// The subject is the instrument's denom when exactly one id is involved, otherwise a count.
QString THistory::NameOf(const TStep& Step) {
    const TSide& s = Step.Instruments;
    if (!s.Before.empty() || !s.After.empty()) {
        std::map<std::uint64_t, const TEntry*> before, after;
        for (const TEntry& e : s.Before)
            before[e.Id] = &e;
        for (const TEntry& e : s.After)
            after[e.Id] = &e;
        std::set<std::uint64_t> ids;
        for (const auto& [id, e] : before)
            ids.insert(id);
        for (const auto& [id, e] : after)
            ids.insert(id);
        QString subject;
        if (ids.size() == 1) {
            // The After text is preferred, since it carries the current name.
            const TEntry* one = after.empty() ? before.begin()->second : after.begin()->second;
            subject = QStringLiteral("„%1“").arg(DenomOf(one->Text));
        } else {
            subject = QStringLiteral("%1 Instrumente").arg(ids.size());
        }
        QString verb;
        if (before.empty()) {
            verb = QStringLiteral("einfügen");
        } else if (after.empty()) {
            verb = QStringLiteral("löschen");
        } else if (before.size() == after.size() && before.size() == ids.size()) {
            std::set<QByteArray> keys;
            int rise = 0;
            for (const auto& [id, b] : before) {
                const TEntry* a = after[id];
                rise += a->Index > b->Index ? 1 : (a->Index < b->Index ? -1 : 0);
                const auto lb = LinesByKey(b->Text), la = LinesByKey(a->Text);
                for (const auto& [key, line] : lb)
                    if (!la.count(key) || la.at(key) != line) keys.insert(key);
                for (const auto& [key, line] : la)
                    if (!lb.count(key)) keys.insert(key);
            }
            // No differing keys means a pure reorder. A net move to higher indices, or no net
            // move, gives "nach vorne". Only "position" gives "verschieben". "size", alone or with
            // "position", gives "Größe ändern".
            if (keys.empty())
                verb = rise >= 0 ? QStringLiteral("nach vorne") : QStringLiteral("nach hinten");
            else if (keys == std::set<QByteArray>{"position"})
                verb = QStringLiteral("verschieben");
            else if (keys.count("size") && keys.size() <= 2 &&
                     (keys.size() == 1 || keys.count("position")))
                verb = QStringLiteral("Größe ändern");
            else
                verb = QStringLiteral("ändern");
        } else {
            verb = QStringLiteral("ändern");
        }
        return subject + QLatin1Char(' ') + verb;
    }
    const TSide& p = Step.Ports;
    if (!p.Before.empty() || !p.After.empty()) {
        if (p.Before.empty()) return QStringLiteral("Schnittstelle hinzufügen");
        if (p.After.empty()) return QStringLiteral("Schnittstelle entfernen");
        return QStringLiteral("Schnittstelle ändern");
    }
    // Reached only when just the project settings changed.
    return QStringLiteral("Anzeige-Aktualisierung ändern");
}

void THistory::Settle() {
    // While Apply rebuilds objects, their intermediate states must not become steps.
    if (Applying) return;
    // A fresh start discards all steps and takes the current state as the baseline without
    // recording it.
    if (Fresh) {
        Fresh = false;
        Steps.clear();
        Steps.shrink_to_fit();
        Done = 0;
        Look();
        emit Changed();
        return;
    }
    TStep step;
    std::vector<TSeen> ports = SeePorts();
    std::vector<TSeen> instruments = SeeInstruments();
    QByteArray project = TProjectSettings::Instance().Lines();
    const bool portsChanged = Diff(Ports, ports, step.Ports);
    const bool instrumentsChanged = Diff(Instruments, instruments, step.Instruments);
    step.ProjectChanged = project != Project;
    // No difference means no step and no Changed signal.
    if (!portsChanged && !instrumentsChanged && !step.ProjectChanged) return;
    if (step.ProjectChanged) {
        step.ProjectBefore = Project;
        step.ProjectAfter = project;
    }
    step.Name = NameOf(step);
    // Recording after an undo discards the redo tail.
    Steps.resize(std::size_t(Done));
    Steps.push_back(std::move(step));
    // With 10000 steps and Done at 10000, pushing gives 10001 steps, the oldest is erased and Done
    // becomes 10000 again.
    if (int(Steps.size()) > MaxSteps) Steps.erase(Steps.begin());
    Done = int(Steps.size());
    // The new snapshot becomes the baseline for the next comparison.
    Ports = std::move(ports);
    Instruments = std::move(instruments);
    Project = std::move(project);
    emit Changed();
}

QString THistory::UndoName() const {
    return CanUndo() ? Steps[std::size_t(Done - 1)].Name : QString();
}

QString THistory::RedoName() const {
    return CanRedo() ? Steps[std::size_t(Done)].Name : QString();
}

void THistory::Undo() {
    // A value still being typed is committed, and an edit still unchecked becomes a step of its
    // own, before anything is put back.
    if (BeforeApply) BeforeApply();
    // A pending change becomes its own step first, so this Undo reverts that change rather than an
    // older step.
    Settle();
    if (!CanUndo()) return;
    // Done is decremented first because Steps[Done-1] is the step to revert. Redo applies
    // Steps[Done] and then increments.
    --Done;
    Apply(Steps[std::size_t(Done)], true);
}

void THistory::Redo() {
    if (BeforeApply) BeforeApply();
    Settle();
    if (!CanRedo()) return;
    Apply(Steps[std::size_t(Done)], false);
    ++Done;
}

void THistory::Apply(const TStep& Step, bool Back) {
    std::vector<TElementInput*> touched;
    Applying = true;
    {
        // Held only while objects are rebuilt, and released before Look takes the new snapshot.
        TProjectState::TLoading applying;
        // Undo moves each side from After to Before; redo moves from Before to After.
        const auto to = [Back](const TSide& S) -> const std::vector<TEntry>& {
            return Back ? S.Before : S.After;
        };
        const auto from = [Back](const TSide& S) -> const std::vector<TEntry>& {
            return Back ? S.After : S.Before;
        };
        if (Step.ProjectChanged) {
            const QByteArray& text = Back ? Step.ProjectBefore : Step.ProjectAfter;
            // The settings are reset before loading. An empty text leaves them at the reset
            // values.
            TProjectSettings::Instance().Reset();
            if (!text.isEmpty()) {
                TFileLoad::OpenRead(text);
                std::string header;
                // The header line is consumed here, and LoadSet reads the value lines that follow
                // it.
                if (TFileLoad::ReadLine(header)) TFileLoad::LoadSet(TProjectSettings::Set());
                TFileLoad::Close();
            }
        }
        // Ports are put back before instruments.
        ApplySide(kPort, from(Step.Ports), to(Step.Ports), touched);
        ApplySide(kInstrument, from(Step.Instruments), to(Step.Instruments), touched);
    }
    // Re-taking the snapshot makes the next Settle see no difference, so the applied step is not
    // recorded again.
    Look();
    Applying = false;
    if (AfterApply) AfterApply(touched);
    NoteProjectEdit(); // the unsaved mark follows: back at the saved state, it goes
    emit Changed();
}

void THistory::ApplySide(TKind Kind, const std::vector<TEntry>& From, const std::vector<TEntry>& To,
                         std::vector<TElementInput*>& Touched) {
    if (From.empty() && To.empty()) return;
    std::unordered_map<std::uint64_t, const TEntry*> target;
    for (const TEntry& e : To)
        target[e.Id] = &e;
    // The reverse of PortIds, built before any port is deleted.
    std::unordered_map<std::uint64_t, TMXPort*> portOf;
    for (const auto& [port, id] : PortIds)
        portOf[id] = const_cast<TMXPort*>(port);
    // What goes, or comes back with other values, goes first; a four-curve chart takes its
    // hidden inputs with it.
    std::unordered_set<std::uint64_t> kept;
    for (const TEntry& e : From) {
        const auto it = target.find(e.Id);
        // An object whose target text is the same only changes place, so it is kept. Any other
        // object in From is deleted and rebuilt from its text.
        if (it != target.end() && it->second->Text == e.Text) {
            kept.insert(e.Id);
            continue;
        }
        if (Kind == kPort) {
            // operator[] yields null for an unknown id, and null is skipped.
            if (TMXPort* p = portOf[e.Id]) {
                // The entry is erased before the delete, so PortIds never holds a freed pointer.
                PortIds.erase(p);
                delete p;
            }
        } else if (TElementInput* i = FindElementByCopyId(std::uint32_t(e.Id))) {
            delete i;
        }
    }
    std::vector<std::pair<int, TMXPort*>> ports;
    std::vector<std::pair<int, TElementInput*>> instruments;
    for (const TEntry& e : To) {
        if (Kind == kPort) {
            // A kept port is reused. A missing or failed load, or an object of the wrong kind, is
            // skipped.
            TMXPort* p = kept.count(e.Id) ? portOf[e.Id] : dynamic_cast<TMXPort*>(Create(e.Text));
            if (!p) continue;
            PortIds[p] = e.Id;
            ports.emplace_back(e.Index, p);
        } else {
            TElementInput* i = kept.count(e.Id) ? FindElementByCopyId(std::uint32_t(e.Id))
                                                : dynamic_cast<TElementInput*>(Create(e.Text));
            if (!i) continue;
            // The clipboard and the later steps know it by this identity.
            i->CopyId = std::uint32_t(e.Id);
            // Touched lists both rebuilt and merely moved instruments.
            instruments.emplace_back(e.Index, i);
            Touched.push_back(i);
        }
    }
    if (Kind == kPort) {
        TMXPort::PortList() = Placed(TMXPort::PortList(), ports);
        return;
    }
    // The stacking order among the saved instruments; hidden inputs keep their slots.
    std::vector<TElementInput*> shown;
    // Only the slots of shown instruments are refilled, in placed order, so hidden inputs keep
    // their indices. Example: Items {A, a1, B} with shown placed to {B,A} gives {B, a1, A}.
    for (TElementInput* e : ElementList.Items)
        if (!e->SubInput) shown.push_back(e);
    shown = Placed(std::move(shown), instruments);
    auto next = shown.begin();
    for (TElementInput*& e : ElementList.Items)
        if (!e->SubInput) e = *next++;
}

std::size_t THistory::Bytes() const {
    // Estimates the memory held: vector capacities times element size, plus the text capacities. A
    // QString name counts two bytes per character.
    std::size_t n = sizeof(*this) + Steps.capacity() * sizeof(TStep);
    const auto side = [](const TSide& S) {
        std::size_t b = (S.Before.capacity() + S.After.capacity()) * sizeof(TEntry);
        for (const TEntry& e : S.Before)
            b += std::size_t(e.Text.capacity());
        for (const TEntry& e : S.After)
            b += std::size_t(e.Text.capacity());
        return b;
    };
    for (const TStep& s : Steps)
        n += side(s.Ports) + side(s.Instruments) + std::size_t(s.Name.capacity()) * 2 +
             std::size_t(s.ProjectBefore.capacity() + s.ProjectAfter.capacity());
    for (const auto* seen : {&Ports, &Instruments}) {
        n += seen->capacity() * sizeof(TSeen);
        for (const TSeen& s : *seen)
            n += std::size_t(s.Text.capacity());
    }
    return n;
}
