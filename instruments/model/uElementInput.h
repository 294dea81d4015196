#pragma once
// The widget-free side of an instrument: name, input formula and what the interpreter keeps for
// it, the last value delivered, the flags, and the two global instrument lists. The widget
// class TMXElement derives from this; the engine never sees a widget.

#include "core/uLists.h"
#include "formula/ULexer.h"
#include "project/uFileLoader.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

enum TInputKind : int { ikNone = 0, ikFormula = 1, ikText = 2, ikOutput = 3 };

class TElementInput : public TSaveable {
public:
    static constexpr int MaxDenomLength = 32;
    static constexpr int MaxSourceLength = 255;

    // Appends the instrument to ElementList.
    TElementInput();
    // Removes it from ElementList (not from RefreshList: the next rebuild refills that).
    ~TElementInput() override;
    TElementInput(const TElementInput&) = delete;
    TElementInput& operator=(const TElementInput&) = delete;

    // Value delivery, on the decoding thread.
    virtual void SetValue(double V);
    void SetText(std::string_view T);

    // Display and life cycle hooks, on the main thread.
    virtual void ShowValue() {}
    virtual void ResetValue() {}
    virtual void StreamStart() {}
    virtual void StreamStop() {}
    virtual void UpdateNameLabel() {}
    virtual void SourceChanged() {}
    virtual TElementInput* Clone() { return nullptr; }

    // Tells the edit image to take over bounds and picture; nothing while Updating.
    void NotifyEdit();
    void SetUpdating(bool Flag);

    QString GetDenom() const { return Denom; }
    void SetDenom(const QString& V);
    QString GetSource() const { return QString::fromUtf8(Source.data(), qsizetype(Source.size())); }
    void SetSource(const QString& V);

    // Why Source cannot be used, in German with its position ("Operand fehlt am Ende, an Stelle
    // 3"); empty when it is fine or when no input is given yet. The verdict is the dependency
    // build's. Main thread; Source is checked again only after it changed.
    const QString& SourceProblem() const;
    bool SourceInvalid() const { return !SourceProblem().isEmpty(); }
    // The first channel Source names (-1: none), from the same check.
    int SourceChannel() const;
    // The same check for a text that is not Source (yet), for an instrument of input kind Kind.
    static QString ProblemOf(std::string_view Text, int Kind, int* Channel = nullptr);
    // The tooltip of an unusable input: "Eingang ungültig: " or "Signalausgang ungültig: " and
    // the problem.
    static QString ProblemTip(int Kind, const QString& Problem);

    double GetValue() const { return Value.load(std::memory_order_acquire); }
    bool GetIsNumber() const { return IsNumber.load(std::memory_order_acquire); }
    std::string GetText() const;

    int ElementType = 0;
    QString Denom;
    std::string Source; // UTF-8 bytes, at most 255
    int InputKind = ikNone;
    TTokenList Tokens;
    TProgram Program;
    bool SourceValid = false;
    TIntList SourceChannels;
    bool Refreshed = false;
    bool SubInput = false;
    bool EditOnly = false;
    bool Streaming = false;
    bool Updating = false;
    // Names the instrument on the clipboard: unique among the instruments of this process and,
    // through a random start per process, unlikely to name one of another running instance. An
    // instrument that undo brings back takes the identity of the one it replaces.
    std::uint32_t CopyId;

protected:
    // What NotifyEdit does when it is not suppressed (the widget refreshes its edit image).
    virtual void EditChanged() {}

    std::atomic<double> Value{0.0};
    std::atomic<bool> IsNumber{false};

private:
    void CheckSourceNow() const;

    mutable std::mutex TextMutex;
    std::string Text;
    // The last check of Source (main thread only).
    mutable bool Checked = false;
    mutable std::string CheckedSource;
    mutable int CheckedKind = ikNone;
    mutable QString CheckedProblem;
    mutable int CheckedChannel = -1;
};

// Every instrument in creation order (= stacking order), hidden inputs included.
extern TPtrList ElementList;
// The instruments of ElementList whose Refreshed is set, rebuilt by RebuildRefreshList.
extern TPtrList RefreshList;

void ElementsInit();
void RebuildRefreshList();
// Stacking order: the instrument becomes the last (top-most) or the first (bottom-most).
void MoveElementToEnd(TElementInput* E);
void MoveElementToStart(TElementInput* E);
// The instrument of ElementList with this clipboard identity, or nullptr.
TElementInput* FindElementByCopyId(std::uint32_t Id);
