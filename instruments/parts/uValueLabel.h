#pragma once
// The value box of the numeric display: one line of plain text that paints itself, as a
// plain-text QLabel with the same font, palette and alignment would, but cheaply enough to show
// a new value on hundreds of displays many times a second.

#include <QGlyphRun>
#include <QString>
#include <QWidget>

#include <memory>
#include <string_view>
#include <vector>

class TMXShape;
class TGlyphCache;

// The box is opaque: it paints the part of the shape Under that it covers beneath its text, so a
// new value repaints this box alone and nothing under it, and of the box only where the old and
// the new text have ink. Setting the text it already shows repaints nothing; several texts set
// between two paints are painted once. A text of characters that lay out one glyph each is
// drawn as one glyph run from a cache of the font's glyphs, any other text through the text
// layout.
class TValueLabel : public QWidget {
    Q_OBJECT
public:
    TValueLabel(const QString& Text, const TMXShape* Under, QWidget* Parent);
    ~TValueLabel() override;

    const QString& text() const { return Text; }
    void setText(const QString& T);
    // The same for a text of Latin-1 bytes followed by Suffix, without allocating while the text
    // stays the same (the refresh tick's path).
    void SetText(std::string_view Latin1, const QString& Suffix);
    Qt::Alignment alignment() const { return Align; }
    void setAlignment(Qt::Alignment A);

    // Where the last paint put ink (empty: unknown, the next change repaints the whole box), and
    // whether it drew a glyph run. For tests.
    QRect InkRect() const { return Ink; }
    bool PaintedAsGlyphRun() const { return LastRun; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void TextChanged();
    // Lays Text out into Glyphs and Positions from the cache; false if it needs the text layout.
    bool LayOutFromCache();
    // The box's pixels that the laid-out glyphs can touch.
    QRect GlyphInk() const;

    const TMXShape* Under;
    QString Text;
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
    bool RightToLeft = false;

    std::shared_ptr<TGlyphCache> Cache;
    // Text laid out by the cache, its baseline origin in the box, for the next paint.
    bool Laid = false;
    std::vector<quint32> Glyphs;
    std::vector<QPointF> Positions;
    QPointF Origin;
    QRectF GlyphBox;
    QSize LaidSize;
    QGlyphRun Run;
    QRect Ink;
    bool LastRun = false;
};
