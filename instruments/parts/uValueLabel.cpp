#include "instruments/parts/uValueLabel.h"

#include "instruments/parts/uMXControls.h"
#include "instruments/parts/uMXParts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// The glyphs of one font at one resolution, learned character by character from the text layout
// that QPainter::drawText uses, so that a value is drawn as one glyph run without being laid out
// again. A character counts only if it lays out as one glyph of the font itself, at the line
// height of the font; a pair of neighbours only if the layout puts the second glyph exactly one
// advance after the first (no kerning, no ligature). Everything else goes through the layout.
class TGlyphCache {
public:
    static std::shared_ptr<TGlyphCache> For(const QFont& F, const QPaintDevice* D);
    explicit TGlyphCache(const QFont& F);

    // The glyphs of T with their pen positions on the baseline from 0, the advance width and the
    // ink box around the glyphs; false if T is not made of learned characters.
    bool Layout(QStringView T, std::vector<quint32>& G, std::vector<QPointF>& P, qreal& Width,
                QRectF& Box);

    QRawFont Raw;
    qreal Ascent = 0;
    qreal Descent = 0;

private:
    // Only Latin-1 characters qualify: a table of 256 glyphs and one of 256 x 256 pairs.
    struct TGlyph {
        bool Learned = false;
        bool Ok = false;
        quint32 Index = 0;
        qreal Advance = 0;
        QRectF Box;
    };
    struct TLine {
        QList<QGlyphRun> Runs;
        qreal Width = 0;
        qreal Ascent = 0;
        qreal Descent = 0;
    };
    TLine LayOut(const QString& T) const;
    const TGlyph& GlyphOf(char16_t C);
    bool PairOk(char16_t A, char16_t B);

    QFont Font;
    bool Usable = false;
    std::array<TGlyph, 256> Glyphs;
    enum : std::int8_t { PairUnknown = -1, PairNo = 0, PairYes = 1 };
    std::vector<std::int8_t> Pairs = std::vector<std::int8_t>(256 * 256, PairUnknown);
};

namespace {

// Characters that a layout cannot split, join or reorder in a left-to-right line: the printable
// Latin-1 ones without the blank and the soft hyphen.
bool Simple(char16_t C) {
    return (C > 0x20 && C < 0x7F) || (C >= 0xA1 && C <= 0xFF && C != 0xAD);
}

// Decorations and spacing are drawn by the layout; such a font always goes through it.
bool PlainFont(const QFont& F) {
    return !F.underline() && !F.strikeOut() && !F.overline() && F.letterSpacing() == 0 &&
           F.wordSpacing() == 0 && F.capitalization() == QFont::MixedCase;
}

// The layout places a line on 1/64 pixel.
qreal OnFixedGrid(qreal V) {
    return qreal(qRound(V * 64)) / 64;
}

// What assistive tools read from a value box: its text, as from a label.
class TValueLabelAccessible : public QAccessibleWidget {
public:
    explicit TValueLabelAccessible(QWidget* W) : QAccessibleWidget(W, QAccessible::StaticText) {}
    QString text(QAccessible::Text T) const override {
        if (T != QAccessible::Name) return QAccessibleWidget::text(T);
        const QString named = widget()->accessibleName();
        return named.isEmpty() ? static_cast<const TValueLabel*>(widget())->text() : named;
    }
};

QAccessibleInterface* ValueLabelAccessible(const QString& Key, QObject* O) {
    if (Key == QLatin1String(TValueLabel::staticMetaObject.className()) && O && O->isWidgetType())
        return new TValueLabelAccessible(static_cast<QWidget*>(O));
    return nullptr;
}

} // namespace

// ---- Glyph cache ----

std::shared_ptr<TGlyphCache> TGlyphCache::For(const QFont& F, const QPaintDevice* D) {
    // A handful of fonts in a project; each stays for the program's life.
    static QHash<QString, std::shared_ptr<TGlyphCache>> caches;
    const QString key = F.key() + QLatin1Char('@') + QString::number(D->logicalDpiX()) +
                        QLatin1Char('x') + QString::number(D->logicalDpiY());
    std::shared_ptr<TGlyphCache>& c = caches[key];
    if (!c) c = std::make_shared<TGlyphCache>(QFont(F, D));
    return c;
}

TGlyphCache::TGlyphCache(const QFont& F) : Font(F) {
    if (!PlainFont(F)) return;
    const TLine zero = LayOut(QStringLiteral("0"));
    if (zero.Runs.size() != 1) return;
    Raw = zero.Runs[0].rawFont();
    Ascent = zero.Ascent;
    Descent = zero.Descent;
    Usable = Raw.isValid();
}

TGlyphCache::TLine TGlyphCache::LayOut(const QString& T) const {
    // One line as drawText lays out a text without wrapping.
    TLine r;
    QTextLayout l(T, Font);
    QTextOption o;
    o.setTextDirection(Qt::LeftToRight);
    o.setAlignment(Qt::AlignLeft);
    l.setTextOption(o);
    l.beginLayout();
    QTextLine line = l.createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
    }
    l.endLayout();
    if (!line.isValid()) return r;
    r.Runs = l.glyphRuns();
    r.Width = line.horizontalAdvance();
    r.Ascent = line.ascent();
    r.Descent = line.descent();
    return r;
}

const TGlyphCache::TGlyph& TGlyphCache::GlyphOf(char16_t C) {
    static const TGlyph none;
    if (!Simple(C)) return none;
    TGlyph& g = Glyphs[C];
    if (g.Learned) return g;
    g.Learned = true;
    if (Usable) {
        const TLine l = LayOut(QString(QChar(C)));
        if (l.Runs.size() == 1 && l.Runs[0].glyphIndexes().size() == 1 &&
            l.Runs[0].rawFont() == Raw && l.Runs[0].positions()[0].x() == 0 && l.Ascent == Ascent &&
            l.Descent == Descent) {
            g.Ok = true;
            g.Index = l.Runs[0].glyphIndexes()[0];
            g.Advance = l.Width;
            g.Box = Raw.boundingRect(g.Index);
        }
    }
    return g;
}

bool TGlyphCache::PairOk(char16_t A, char16_t B) {
    // Both are Latin-1 here: GlyphOf has accepted them.
    std::int8_t& known = Pairs[std::size_t(A) * 256 + B];
    if (known != PairUnknown) return known == PairYes;
    const TGlyph& a = GlyphOf(A);
    const TGlyph& b = GlyphOf(B);
    bool ok = false;
    if (a.Ok && b.Ok) {
        const TLine l = LayOut(QString(QChar(A)) + QChar(B));
        if (l.Runs.size() == 1 && l.Runs[0].rawFont() == Raw) {
            const QList<quint32> g = l.Runs[0].glyphIndexes();
            const QList<QPointF> p = l.Runs[0].positions();
            ok = g.size() == 2 && p.size() == 2 && g[0] == a.Index && g[1] == b.Index &&
                 p[0].x() == 0 && p[1].x() == a.Advance;
        }
    }
    known = ok ? PairYes : PairNo;
    return ok;
}

bool TGlyphCache::Layout(QStringView T, std::vector<quint32>& G, std::vector<QPointF>& P,
                         qreal& Width, QRectF& Box) {
    if (!Usable || T.isEmpty()) return false;
    G.clear();
    P.clear();
    Box = QRectF();
    qreal x = 0;
    for (qsizetype i = 0; i < T.size(); ++i) {
        const char16_t c = T[i].unicode();
        const TGlyph& g = GlyphOf(c);
        if (!g.Ok || (i > 0 && !PairOk(T[i - 1].unicode(), c))) return false;
        G.push_back(g.Index);
        P.emplace_back(x, 0);
        Box |= g.Box.translated(x, 0);
        x += g.Advance;
    }
    Width = x;
    return true;
}

// ---- Value box ----

TValueLabel::TValueLabel(const QString& T, const TMXShape* U, QWidget* Parent)
    : QWidget(Parent), Under(U), Text(T), RightToLeft(T.isRightToLeft()) {
    static const bool accessible = (QAccessible::installFactory(ValueLabelAccessible), true);
    Q_UNUSED(accessible);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TValueLabel::~TValueLabel() = default;

void TValueLabel::setText(const QString& T) {
    if (T == Text) return;
    Text = T;
    TextChanged();
}

void TValueLabel::SetText(std::string_view Latin1, const QString& Suffix) {
    const auto n = qsizetype(Latin1.size());
    const QStringView shown(Text);
    if (shown.size() == n + Suffix.size() && shown.left(n) == QLatin1String(Latin1.data(), n) &&
        shown.mid(n) == Suffix)
        return;
    // Written in place: the text keeps its buffer from one value to the next.
    Text.resize(n + Suffix.size());
    QChar* d = Text.data();
    for (char c : Latin1)
        *d++ = QLatin1Char(c);
    std::copy(Suffix.cbegin(), Suffix.cend(), d);
    TextChanged();
}

void TValueLabel::setAlignment(Qt::Alignment A) {
    if (A == Align) return;
    Align = A;
    Laid = false;
    Ink = QRect();
    update();
}

void TValueLabel::TextChanged() {
    RightToLeft = Text.isRightToLeft();
    // Only where the old text had ink and the new one will have it; all of the box where either
    // is not known.
    const QRect before = Ink;
    Laid = LayOutFromCache();
    const QRect after = Laid ? GlyphInk() : QRect();
    if (before.isEmpty() || !Laid)
        update();
    else
        update(before | after);
    if (QAccessible::isActive()) {
        QAccessibleEvent ev(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&ev);
    }
}

void TValueLabel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) {
        Cache.reset();
        Laid = false;
        Ink = QRect();
    }
    QWidget::changeEvent(e);
}

bool TValueLabel::LayOutFromCache() {
    constexpr Qt::Alignment placing = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter |
                                      Qt::AlignAbsolute | Qt::AlignVertical_Mask;
    if (RightToLeft || Text.isEmpty() || (Align & ~placing)) return false;
    if (!Cache) Cache = TGlyphCache::For(font(), this);
    qreal w = 0;
    if (!Cache->Layout(Text, Glyphs, Positions, w, GlyphBox)) return false;
    // Placed as drawText places one line in the box.
    const qreal h = Cache->Ascent + Cache->Descent;
    qreal x = 0;
    qreal y = 0;
    if (Align & Qt::AlignRight)
        x = width() - w;
    else if (Align & Qt::AlignHCenter)
        x = (width() - w) / 2;
    if (Align & Qt::AlignBottom)
        y = height() - h;
    else if (Align & Qt::AlignVCenter)
        y = (height() - h) / 2;
    Origin = QPointF(OnFixedGrid(x), OnFixedGrid(y) + Cache->Ascent);
    LaidSize = size();
    return true;
}

QRect TValueLabel::GlyphInk() const {
    // A margin for antialiased and hinted edges.
    return GlyphBox.translated(Origin).toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
}

void TValueLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Under the text: the shape's brush, or where the shape's pen reaches into the box (a frame
    // of width 0), the shape's picture.
    const QRect here = geometry().translated(-Under->pos());
    if (Under->BrushOnlyRect().contains(here)) {
        p.fillRect(rect(), ColorFromBGR(Under->BrushColor()));
    } else {
        p.save();
        p.translate(-here.topLeft());
        Under->Paint(p);
        p.restore();
    }
    LastRun = false;
    Ink = QRect();
    if (Text.isEmpty()) return;
    p.setPen(palette().color(QPalette::WindowText));
    if ((Laid && LaidSize == size()) || (Laid = LayOutFromCache())) {
        if (Run.rawFont() != Cache->Raw) Run.setRawFont(Cache->Raw);
        Run.setRawData(Glyphs.data(), Positions.data(), int(Glyphs.size()));
        p.drawGlyphRun(Origin, Run);
        Ink = GlyphInk();
        LastRun = true;
        return;
    }
    // As a plain-text label draws it: the direction from the text.
    const Qt::LayoutDirection dir = RightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags = int(QStyle::visualAlignment(dir, Align)) |
                      (RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    p.drawText(rect(), flags, Text);
}
