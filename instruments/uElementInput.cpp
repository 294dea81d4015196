/*
 * Registers every input element in ElementList on construction and removes it on destruction;
 * RefreshList is a filtered copy. Values go through atomics and text under a mutex, and edits
 * reach EditChanged through NotifyEdit unless Updating holds them back.
 */
#include "instruments/uElementInput.h"

TPtrList ElementList;
TPtrList RefreshList;

void ElementsInit() {
    ElementList.Clear();
    RefreshList.Clear();
}

void RebuildRefreshList() {
    // Rebuilt from scratch in ElementList order, so it must run again after Refreshed changes or
    // elements come or go.
    RefreshList.Clear();
    for (TElementInput* e : ElementList.Items)
        if (e->Refreshed) RefreshList.Add(e);
}

TElementInput::TElementInput() { ElementList.Add(this); }

TElementInput::~TElementInput() { ElementList.Remove(this); }

void TElementInput::SetValue(double V) {
    Value.store(V, std::memory_order_release);
    IsNumber.store(true, std::memory_order_release);
}

void TElementInput::SetText(std::string_view T) {
    {
        std::lock_guard<std::mutex> g(TextMutex);
        Text.assign(T.data(), T.size());
    }
    IsNumber.store(false, std::memory_order_release);
}

std::string TElementInput::GetText() const {
    std::lock_guard<std::mutex> g(TextMutex);
    return Text;
}

void TElementInput::NotifyEdit() {
    if (!Updating) EditChanged();
}

void TElementInput::SetUpdating(bool Flag) {
    Updating = Flag;
    // Clearing the flag reports once for all edits held back while it was set.
    if (!Flag) NotifyEdit();
}

void TElementInput::SetDenom(const QString& V) {
    Denom = V.left(MaxDenomLength);
    UpdateNameLabel();
    NotifyEdit();
}

void TElementInput::SetSource(const QString& V) {
    QByteArray b = V.left(MaxSourceLength).toUtf8();
    // left() limits characters, but UTF-8 may need several bytes per character, so the bytes are
    // limited again.
    if (b.size() > MaxSourceLength) b.truncate(MaxSourceLength);
    Source.assign(b.constData(), std::size_t(b.size()));
    SourceChanged();
    NotifyEdit();
}
