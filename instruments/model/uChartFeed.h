#pragma once
// What a time chart does off the main thread, without the chart view: its sampling clock (a
// TCompareTimer on the shared sampling thread), the running time the samples advance, the two
// sample banks the sampler fills and the refresh tick drains, and the hand-shake that wakes a
// resting clock before a sampled value changes.
//
// Threads: TakeSample runs on the sampling thread (and on whichever thread makes a resting clock
// catch up); Deliver on the decoding thread; everything else on the main thread. The sampler
// touches only CurrentTime and the bank it writes, and reads the inputs' values and the period.

#include "instruments/model/uCompareTimer.h"
#include "instruments/model/uSampleBank.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

class TElementInput;

// A sample of the time chart.
struct TSample {
    static constexpr int Values = 1;
    double Time; // seconds of running time
    double Value;
};

// A sample of the four-curve chart: curves 1 to 4, read at the same moment.
struct TMultiSample {
    static constexpr int Values = 4;
    double Time; // seconds of running time
    std::array<double, 4> CurveValues;
};

// The period's range, and the clock interval (ms) a period gives.
double ClampSamplePeriod(double V);
int SampleInterval(double Period);

// The part that does not depend on the sample's shape; TChartFeedOf<TSample> and
// TChartFeedOf<TMultiSample> are the two feeds there are.
class TChartFeed {
public:
    // Samples a bank keeps between two drains; at the smallest period a refresh needs 40.
    static constexpr int BankSize = 100;
    static constexpr double MinPeriod = 0.01;
    static constexpr double MaxPeriod = 60;
    static constexpr int MaxValues = 4;

    // Joins the shared sampling thread, disabled, with the default period's interval. The clock
    // rests while the values stay put: every change has to come through Deliver.
    TChartFeed();
    // Leaves the sampling thread (Leave).
    virtual ~TChartFeed();
    TChartFeed(const TChartFeed&) = delete;
    TChartFeed& operator=(const TChartFeed&) = delete;

    // The inputs whose values a sample takes, in curve order (as many as the sample has values).
    // Main thread, before the first start; they must stay until Leave.
    void SetInputs(std::initializer_list<const TElementInput*> List);

    // Any thread: In's value becomes V (through TElementInput::SetValue); a resting clock first
    // takes the samples it owes, with the values as they were. Nothing but the store after Leave.
    void Deliver(TElementInput& In, double V);

    // Sampling thread: one sample of the inputs at running time E (ms); CurrentTime advances by
    // the period.
    virtual void TakeSample(std::int64_t E) = 0;
    // Main thread, on the refresh tick: a resting clock takes what it owes up to now, then every
    // waiting value goes to Add in sampling order (curve by curve within a sample). False when
    // none was waiting.
    using TAdd = std::function<void(int Curve, double Time, double Value)>;
    virtual bool Drain(const TAdd& Add) = 0;

    // Connect and disconnect: the clock takes the period's interval and runs, or stops (keeping
    // the running time reached).
    void Start();
    void Stop();
    // The clock's running time back to 0; a sample in progress finishes first.
    void ResetRunTime();
    void ResetCurrentTime() { CurrentTime.store(0, std::memory_order_release); }
    // Leaves the sampling thread for good: no TakeSample is in progress or comes after this
    // returns, so the inputs may go. Deliver then only stores the value.
    void Leave();

    // Clamped to MinPeriod .. MaxPeriod; the clock's interval follows at the next Start.
    double GetSamplePeriod() const { return SamplePeriod.load(std::memory_order_acquire); }
    void SetSamplePeriod(double V);
    double GetCurrentTime() const { return CurrentTime.load(std::memory_order_acquire); }

    // The clock (tests watch its ticks and its rest); not after Leave.
    TCompareTimer& Sampler() { return *Clock; }

protected:
    // Sampling thread: CurrentTime advances by the period.
    void AdvanceTime();

    std::array<const TElementInput*, MaxValues> Inputs{};

private:
    std::unique_ptr<TCompareTimer> Clock;
    // The clock for Deliver on any thread; cleared before the clock goes.
    std::atomic<TCompareTimer*> LiveClock{nullptr};
    std::atomic<double> SamplePeriod{0.2};
    std::atomic<double> CurrentTime{0};
};

template <class S> class TChartFeedOf final : public TChartFeed {
public:
    TChartFeedOf();
    // Leaves the sampling thread before the banks go.
    ~TChartFeedOf() override;

    void TakeSample(std::int64_t E) override;
    bool Drain(const TAdd& Add) override;

private:
    TSampleBanks<S> Banks{BankSize};
};

extern template class TChartFeedOf<TSample>;
extern template class TChartFeedOf<TMultiSample>;
