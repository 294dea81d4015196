#pragma once
// The run page's line about the file recorders: how many record and how many do not, because
// their file could not be opened or written ("Aufzeichnung: 2 aktiv, 1 Fehler"); its tooltip has
// a line per recorder with its file and, for one that does not record, the reason. A message
// about a recorder is closed quickly; this line stays. Follows the recorders at each display
// refresh and whenever the page is shown (main thread).

#include <QLabel>

class TMXFileRec;

class TRunRecorderLine : public QLabel {
    Q_OBJECT
public:
    explicit TRunRecorderLine(QWidget* Parent = nullptr);

    // Reads every recorder's state; empty while the project has none.
    void Refresh();
    // "Aufzeichnung: 2 aktiv, 1 Fehler"; "Aufzeichnung: aus" when none records or fails.
    static QString Summary(int Active, int Failing);
    // The recorder's tooltip line: "Rekorder „Name“: file – zeichnet auf" (or "– aus", or
    // "– Fehler: " and the reason).
    static QString RecorderLine(const TMXFileRec& R);

protected:
    void showEvent(QShowEvent* e) override;
};
