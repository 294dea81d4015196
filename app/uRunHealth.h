#pragma once
// The run page's line about what arrives: commands per second over every port and how many were
// rejected since connect ("4 512 Befehle/s · verworfen: 3"); its tooltip has a line per port.
// Follows the ports' counters at each display refresh (main thread).

#include "ports/uPortHealth.h"

#include <QLabel>

class TRunHealthLine : public QLabel {
    Q_OBJECT
public:
    explicit TRunHealthLine(QWidget* Parent = nullptr);

    // Reads the counters of every port at NowMs (a steady clock in ms). Before the first
    // connect the line is empty; after a disconnect it keeps the rejected count at 0 commands/s.
    void Refresh(qint64 NowMs);

private:
    void RefreshNow();
    TRateMeter Meter;
};
