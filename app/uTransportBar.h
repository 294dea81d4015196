#pragma once
// The run page's transport bar while a recorded session is open: jump to the start, play or
// pause, jump to the end, the speed (0,1× to 100× and "so schnell wie möglich"), a position
// slider over the session's time with its markers, the time reached, "Bei Wiedergabe
// aufzeichnen" and "Schließen". It drives a TReplay and follows it (main thread).

#include <QSlider>
#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class TReplay;

// The position slider, in milliseconds of the session, with a tick at every marker.
class TSessionSlider : public QSlider {
    Q_OBJECT
public:
    explicit TSessionSlider(QWidget* Parent = nullptr);
    void SetMarkers(std::vector<std::int64_t> Ms);
    const std::vector<std::int64_t>& Markers() const { return MarkMs; }
    // Where a marker's tick is drawn, in the slider's pixels.
    int MarkerX(std::int64_t Ms) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::vector<std::int64_t> MarkMs;
};

class TTransportBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int BarHeight = 36;

    explicit TTransportBar(QWidget* Parent = nullptr);

    // Drives Replay from now on (nullptr: none); the bar takes its length and markers.
    void Attach(TReplay* Replay, const QString& Title);
    TReplay* Replay() const { return Player; }

    // "1:02:03,4": hours only when there are any, tenths of a second after the mark.
    static QString TimeText(std::int64_t Us);
    // The speeds offered, slowest first; TReplayClock::Fastest last.
    static const std::vector<double>& Speeds();
    static QString SpeedText(double Speed);

    QToolButton* ButtonStart;
    QToolButton* ButtonPlay;
    QToolButton* ButtonEnd;
    QComboBox* ComboSpeed;
    TSessionSlider* Slider;
    QLabel* LabelTime;
    QLabel* LabelTitle;
    QCheckBox* CheckRecord;
    QPushButton* ButtonClose;

signals:
    // "Schließen": the replay should end.
    void CloseRequested();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Follow(std::int64_t Us);
    void ShowPlaying(bool Playing);
    TReplay* Player = nullptr;
    bool Following = false; // the slider follows the replay: no jump
};
