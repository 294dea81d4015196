#pragma once
// The "Alarme" window of the run page: every alarm a limit raised, newest last, with its time,
// instrument, value and limit; "Quittieren" acknowledges the marked ones, "Alle quittieren" all
// of them (their instruments' frames turn back once the value is within its limits again).
// "Ton" beeps when an alarm comes. The run page's button shows how many wait.

#include <QDialog>

#include <functional>

class QCheckBox;
class QPushButton;
class QTableWidget;
struct TAlarm;

class TAlarmList : public QDialog {
    Q_OBJECT
public:
    explicit TAlarmList(QWidget* Parent = nullptr);

    // The button's caption: "Alarme", or "Alarme (3)" while three wait.
    static QString ButtonText(int Unacknowledged);
    // The cells of a row: time ("14:03:07,250"), instrument, value, limit ("Obergrenze 80").
    static QStringList RowTexts(const TAlarm& A);

    QTableWidget* Table = nullptr;
    QPushButton* ButtonAck = nullptr;
    QPushButton* ButtonAckAll = nullptr;
    QCheckBox* CheckSound = nullptr;

    // How the sound is made (a beep by default; tests count).
    std::function<void()> Sound;

public slots:
    void Fill();
    void AcknowledgeMarked();

private:
    void Raised();
};

// The run page's "Alarme" button: opens the window (one per button) and keeps its caption.
void AttachAlarmButton(QPushButton* Button);
