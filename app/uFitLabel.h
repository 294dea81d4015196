#pragma once
// A label that never cuts its text off: it wraps (if word wrap is on) into as many lines as its
// height holds and elides the last one; elided, its tooltip holds the whole text. text() stays
// the whole text.

#include <QLabel>

class TFitLabel : public QLabel {
    Q_OBJECT
public:
    explicit TFitLabel(QWidget* Parent = nullptr);

    // Sets the text and fits it at once (QLabel::setText cannot be followed).
    void SetText(const QString& Text);
    // Where the last shown line loses its characters (Qt::ElideRight unless set).
    void SetElideMode(Qt::TextElideMode Mode);
    // The whole text as tooltip always, not only when elided.
    void SetAlwaysTip(bool On);
    // The lines as painted; one line ends in "…" when the text did not fit.
    QStringList ShownLines() const;
    bool Elided() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void Fit();
    QStringList Lines;
    bool Cut = false;
    bool AlwaysTip = false;
    Qt::TextElideMode Mode = Qt::ElideRight;
};
