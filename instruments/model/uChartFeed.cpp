#include "instruments/model/uChartFeed.h"

#include "instruments/model/uElementInput.h"

#include <cassert>
#include <cmath>

double ClampSamplePeriod(double V) {
    if (!(V >= TChartFeed::MinPeriod)) return TChartFeed::MinPeriod; // NaN as well
    if (V > TChartFeed::MaxPeriod) return TChartFeed::MaxPeriod;
    return V;
}

int SampleInterval(double Period) {
    // Halves to even, the default rounding mode.
    return int(std::nearbyint(1000.0 * Period));
}

TChartFeed::TChartFeed() : Clock(std::make_unique<TCompareTimer>()) {
    Clock->SetInterval(SampleInterval(GetSamplePeriod()));
    Clock->SetRestful(true);
    LiveClock.store(Clock.get(), std::memory_order_release);
}

TChartFeed::~TChartFeed() {
    Leave();
}

void TChartFeed::SetInputs(std::initializer_list<const TElementInput*> List) {
    assert(List.size() <= Inputs.size());
    std::size_t i = 0;
    for (const TElementInput* In : List)
        Inputs[i++] = In;
}

void TChartFeed::Deliver(TElementInput& In, double V) {
    if (TCompareTimer* c = LiveClock.load(std::memory_order_acquire)) c->BeforeChange();
    // The plain store; the caller's own SetValue is the override that brought it here.
    In.TElementInput::SetValue(V);
}

void TChartFeed::Start() {
    Clock->SetInterval(SampleInterval(GetSamplePeriod()));
    Clock->SetEnabled(true);
}

void TChartFeed::Stop() {
    Clock->SetEnabled(false);
}

void TChartFeed::ResetRunTime() {
    Clock->ResetTime();
}

void TChartFeed::Leave() {
    LiveClock.store(nullptr, std::memory_order_release);
    // Once the clock has left the sampling thread, no sample is in progress and none comes.
    Clock.reset();
}

void TChartFeed::SetSamplePeriod(double V) {
    SamplePeriod.store(ClampSamplePeriod(V), std::memory_order_release);
}

void TChartFeed::AdvanceTime() {
    // Only the sampler adds to CurrentTime; ResetCurrentTime may set it to 0 meanwhile.
    double t = CurrentTime.load(std::memory_order_acquire);
    while (!CurrentTime.compare_exchange_weak(t, t + GetSamplePeriod(), std::memory_order_acq_rel))
        ;
}

namespace {

void Read(TSample& S, const std::array<const TElementInput*, TChartFeed::MaxValues>& In) {
    S.Value = In[0]->GetValue();
}
void Read(TMultiSample& S, const std::array<const TElementInput*, TChartFeed::MaxValues>& In) {
    for (std::size_t i = 0; i < S.CurveValues.size(); ++i)
        S.CurveValues[i] = In[i]->GetValue();
}

void Hand(const TSample& S, const TChartFeed::TAdd& Add) {
    Add(0, S.Time, S.Value);
}
void Hand(const TMultiSample& S, const TChartFeed::TAdd& Add) {
    for (std::size_t i = 0; i < S.CurveValues.size(); ++i)
        Add(int(i), S.Time, S.CurveValues[i]);
}

} // namespace

template <class S> TChartFeedOf<S>::TChartFeedOf() {
    // The class is final: the call is direct.
    Sampler().OnTimer = [this](std::int64_t E) { TakeSample(E); };
}

template <class S> TChartFeedOf<S>::~TChartFeedOf() {
    Leave();
}

template <class S> void TChartFeedOf<S>::TakeSample(std::int64_t E) {
    AdvanceTime();
    S s;
    s.Time = double(E) / 1000.0;
    Read(s, Inputs);
    Banks.Put(s);
}

template <class S> bool TChartFeedOf<S>::Drain(const TAdd& Add) {
    // A resting clock owes the samples up to now.
    Sampler().CatchUp();
    const std::vector<S>& bank = Banks.Drain();
    if (bank.empty()) return false;
    for (const S& s : bank)
        Hand(s, Add);
    return true;
}

template class TChartFeedOf<TSample>;
template class TChartFeedOf<TMultiSample>;
