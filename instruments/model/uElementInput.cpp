/*
 * Keeps every instrument in a global list from construction to destruction, in stacking order,
 * plus a list of those flagged Refreshed that is rebuilt only on request. Each instance gets a
 * clipboard id at construction. Values arrive on the decoding thread, numbers through atomics and
 * text under a mutex. Main-thread edits end in NotifyEdit, which marks the project edited and
 * calls EditChanged unless Updating is set. Source problems are computed on first request and
 * cached against the Source and InputKind they were computed for.
 */
#include "instruments/model/uElementInput.h"

#include "formula/UFormulaCheck.h"
#include "project/uProjectState.h"

#include <QRandomGenerator>

#include <algorithm>

TPtrList ElementList;
TPtrList RefreshList;

void ElementsInit() {
    ElementList.Clear();
    RefreshList.Clear();
}

void RebuildRefreshList() {
    RefreshList.Clear();
    // The filter keeps ElementList's relative order.
    for (TElementInput* e : ElementList.Items)
        if (e->Refreshed) RefreshList.Add(e);
}

namespace {
std::uint32_t NextCopyId() {
    // Starts at a random number per process; 0 is never given out.
    static std::atomic<std::uint32_t> next{QRandomGenerator::system()->generate() | 1u};
    std::uint32_t id;
    // The loop skips 0 when the counter wraps past its largest value.
    do
        id = next.fetch_add(1, std::memory_order_relaxed);
    while (id == 0);
    return id;
}
} // namespace

void MoveElementToEnd(TElementInput* E) {
    auto& v = ElementList.Items;
    auto it = std::find(v.begin(), v.end(), E);
    // Moves only E to the end and keeps the others' order: [A,B,C,D] with E=B gives [A,C,D,B].
    if (it != v.end()) std::rotate(it, it + 1, v.end());
    // Runs even when E is not in the list.
    NoteProjectEdit(); // the stacking order is saved
}

void MoveElementToStart(TElementInput* E) {
    auto& v = ElementList.Items;
    auto it = std::find(v.begin(), v.end(), E);
    // Brings E to the front and keeps the others' order: [A,B,C,D] with E=C gives [C,A,B,D].
    if (it != v.end()) std::rotate(v.begin(), it, it + 1);
    NoteProjectEdit();
}

TElementInput* FindElementByCopyId(std::uint32_t Id) {
    for (TElementInput* e : ElementList.Items)
        if (e->CopyId == Id) return e;
    return nullptr;
}

TElementInput::TElementInput() : CopyId(NextCopyId()) {
    ElementList.Add(this);
    NoteProjectEdit();
}

TElementInput::~TElementInput() {
    // Searched from the end: a project is cleared from the last instrument to the first, so a
    // search from the front would cost the square of their number.
    auto& v = ElementList.Items;
    if (auto it = std::find(v.rbegin(), v.rend(), this); it != v.rend())
        v.erase(std::next(it).base());
    NoteProjectEdit();
}

void TElementInput::SetValue(double V) {
    Value.store(V, std::memory_order_release);
    // IsNumber is stored after Value, both with release, so a reader that acquires IsNumber as
    // true also sees this Value.
    IsNumber.store(true, std::memory_order_release);
}

void TElementInput::SetText(std::string_view T) {
    {
        std::lock_guard<std::mutex> g(TextMutex);
        Text.assign(T.data(), T.size());
    }
    // Cleared only once the new text is in place.
    IsNumber.store(false, std::memory_order_release);
}

std::string TElementInput::GetText() const {
    std::lock_guard<std::mutex> g(TextMutex);
    return Text;
}

void TElementInput::NotifyEdit() {
    NoteProjectEdit(); // every setter of a saved value ends here
    if (!Updating) EditChanged();
}

void TElementInput::SetUpdating(bool Flag) {
    Updating = Flag;
    // Ending an update sends the one NotifyEdit the setters skipped, so a batch of changes
    // refreshes the edit image once.
    if (!Flag) NotifyEdit();
}

void TElementInput::SetDenom(const QString& V) {
    Denom = V.left(MaxDenomLength);
    UpdateNameLabel();
    NotifyEdit();
}

void TElementInput::SetSource(const QString& V) {
    QByteArray b = V.left(MaxSourceLength).toUtf8();
    // left() counts UTF-16 units, but one unit can take up to three UTF-8 bytes, so the byte count
    // is capped again.
    if (b.size() > MaxSourceLength) b.truncate(MaxSourceLength);
    Source.assign(b.constData(), std::size_t(b.size()));
    SourceChanged();
    NotifyEdit();
}

void TElementInput::CheckSourceNow() const {
    // The cached verdict is reused only while both the kind and the text match what was checked.
    if (Checked && CheckedKind == InputKind && CheckedSource == Source) return;
    Checked = true;
    CheckedKind = InputKind;
    CheckedSource = Source;
    CheckedProblem = ProblemOf(Source, InputKind, &CheckedChannel);
}

QString TElementInput::ProblemOf(std::string_view Text, int Kind, int* Channel) {
    TFormulaError err;
    // A blank input is not wrong, only not given yet: a new instrument starts that way.
    if (CheckSource(Text, Kind, err, Channel) || IsBlankSource(Text)) return {};
    return QString::fromStdString(FormulaErrorText(err));
}

QString TElementInput::ProblemTip(int Kind, const QString& Problem) {
    // Every kind other than ikOutput gets the input wording.
    return (Kind == ikOutput ? QStringLiteral("Signalausgang ungültig: ")
                             : QStringLiteral("Eingang ungültig: ")) +
           Problem;
}

const QString& TElementInput::SourceProblem() const {
    CheckSourceNow();
    return CheckedProblem;
}

int TElementInput::SourceChannel() const {
    CheckSourceNow();
    return CheckedChannel;
}
