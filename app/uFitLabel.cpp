/*
 * Fits the label's text into its contents rect and paints it itself. Fit lays the text out with
 * QTextLayout into as many lines as the height holds, elides the last one when the rest does not
 * fit, and stores the result in Lines and Cut. It also sets the tooltip and schedules a repaint.
 * paintEvent draws only the stored Lines, so every setter, a resize and a font change call Fit to
 * keep Lines in step with the text, size and font.
 */
#include "app/uFitLabel.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

TFitLabel::TFitLabel(QWidget* Parent) : QLabel(Parent) {}

void TFitLabel::SetText(const QString& Text) {
    setText(Text);
    Fit();
}

void TFitLabel::SetElideMode(Qt::TextElideMode M) {
    Mode = M;
    Fit();
}

void TFitLabel::SetAlwaysTip(bool On) {
    AlwaysTip = On;
    Fit();
}

QStringList TFitLabel::ShownLines() const {
    return Lines;
}

bool TFitLabel::Elided() const {
    return Cut;
}

void TFitLabel::Fit() {
    const QString all = text();
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QFontMetrics fm = fontMetrics();
    const int width = std::max(0, room.width());
    // With word wrap this is the number of whole line spacings in the height, at least 1: a height
    // of 50 with a spacing of 16 gives 3. Without word wrap it is 1.
    const int fits = wordWrap() ? std::max(1, room.height() / std::max(1, fm.lineSpacing())) : 1;
    Lines.clear();
    Cut = false;
    // Line by line while there is room; the last line takes the rest, elided if need be.
    QTextLayout layout(all, font());
    QTextOption o;
    o.setWrapMode(wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(o);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The last line that fits takes all text from its start onwards, not just the span the
        // layout gave it.
        if (Lines.size() + 1 == fits) {
            const QString rest = all.mid(line.textStart()).trimmed();
            // Ink, not advance: a glyph's overhang at the edge counts.
            const bool whole = fm.boundingRect(rest).right() < width;
            const QString shown = whole ? rest : fm.elidedText(rest, Mode, width);
            // Set only when elidedText actually shortened the rest.
            Cut = shown != rest;
            Lines << shown;
            break;
        }
        Lines << all.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // The whole text becomes the tooltip when it was cut, or when AlwaysTip is on and the text is
    // not empty; otherwise the tooltip is cleared.
    const QString tip = Cut || (AlwaysTip && !all.isEmpty()) ? all : QString();
    // Set only on a change, so a refit with the same result leaves the tooltip alone.
    if (tip != toolTip()) setToolTip(tip);
    update();
}

void TFitLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QFontMetrics fm = fontMetrics();
    const int spacing = fm.lineSpacing();
    const int h = int(Lines.size()) * spacing;
    int y = room.top();
    // Two lines of spacing 16 in a room 50 high give h = 32, so a centred block starts 9 pixels
    // below the top.
    if (alignment() & Qt::AlignVCenter) y = room.top() + (room.height() - h) / 2;
    if (alignment() & Qt::AlignBottom) y = room.bottom() + 1 - h;
    const Qt::Alignment across = alignment() & Qt::AlignHorizontal_Mask;
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    for (const QString& l : Lines) {
        // Each line gets a rect one spacing high; only the label's horizontal alignment is
        // applied, and each line is centred vertically within its own rect.
        p.drawText(QRect(room.left(), y, room.width(), spacing), int(across) | Qt::AlignVCenter, l);
        y += spacing;
    }
}

void TFitLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    Fit();
}

void TFitLabel::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange) Fit();
}
