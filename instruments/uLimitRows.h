#pragma once
// What the numeric display, the gauge and the LED share for their limits: the rows of the
// property page, the keys of the settings set (written only while a limit is set, so a project
// without limits saves exactly as before) and the red frame of an alarm.

#include "instruments/model/uLimitWatch.h"
#include "instruments/parts/uMXControls.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace MXAlarm {

// The frame of an instrument in alarm ($00BBGGRR): red.
inline constexpr std::int32_t FrameColor = 0x000000E0;

using TWatchOf = std::function<TLimitWatch&(TSaveable&)>;

// The page's rows: "Untergrenze" and "Obergrenze" (a number with "Aktiv"), "Hysterese".
void EERows(const TWatchOf& Watch);
// The set's keys "alarmLowOn" with "alarmLow" and "alarmHighOn" with "alarmHigh" (each pair only
// while its limit is on) and "alarmHysteresis" (only while a limit is on and it is not 0).
void FLKeys(const TWatchOf& Watch);

// Links W to its instrument: the list names it by Name (or Kind and its formula when it has
// none); Show(red) runs whenever the look changes.
void Attach(TLimitWatch& W, TMXElement* Instrument, const QString& Kind,
            std::function<void(bool Red)> Show);

} // namespace MXAlarm
