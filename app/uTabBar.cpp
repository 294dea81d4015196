/*
 * Draws a row of tabs from pictures rendered ahead of time. Each tab renders a normal picture and
 * a selected picture from its size, font and caption, and paints the one that matches Selected.
 * The bar paints a background image in its palette colour with a grey bottom line. The owner fills
 * Widths and Captions and then calls Arrange, which computes Lefts and places and renders every
 * tab. A press on a tab reaches the bar through the tab's OnMouseDown callback; the bar then swaps
 * geometry and selection between the old and new tab and fires OnChange.
 */
#include "app/uTabBar.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
// Shared by the tab borders and the bar's bottom line.
const QColor Grey(143, 143, 143);
const QColor White(255, 255, 255);

// Draws Text with its top left corner at (X, Y), on a transparent background.
void DrawCaption(QPainter& P, int X, int Y, const QString& Text) {
    // The text is drawn on its baseline, so adding the ascent makes Y the top of the text.
    const QFontMetrics fm(P.font());
    P.setPen(Qt::black);
    P.drawText(X, Y + fm.ascent(), Text);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TTabElement
// ---------------------------------------------------------------------------------------------

TTabElement::TTabElement(QWidget* Owner) : QWidget(Owner) {
    Selected = false;
    Render();
}

void TTabElement::Render() {
    const int W = width(), H = height();
    // A zero or negative size leaves both pictures null.
    if (W <= 0 || H <= 0) {
        NormalPicture = QImage();
        SelectedPicture = QImage();
        return;
    }
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(Caption);
    const int th = fm.height();

    NormalPicture = QImage(W, H, QImage::Format_RGB32);
    NormalPicture.fill(White);
    {
        QPainter p(&NormalPicture);
        p.setFont(font());
        p.setPen(Grey);
        p.drawRect(0, 0, W - 1, H - 1);
        // Shading rows stop above the bottom border on very low tabs.
        for (int y = 2; y <= std::min(9, H - 2); ++y) {
            const int g = 245 - 3 * (y - 2);
            p.setPen(QColor(g, g, g));
            p.drawLine(1, y, W - 2, y);
        }
        // Row 10 stays white. The divisor is kept at 1 or more for tabs of 13 pixels or less.
        const int span = std::max(1, H - 13);
        for (int y = 11; y <= H - 2; ++y) {
            // Lower gradient, from 220 at row 11 falling by about 15 in all. E.g. H 33: span is
            // 20, and row 31 gives 220 - 300/20 = 205.
            const int g = 220 - (15 * (y - 11)) / span;
            p.setPen(QColor(g, g, g));
            p.drawLine(1, y, W - 2, y);
        }
        // Centred by integer division, so odd leftover space puts the caption one pixel left or
        // up.
        DrawCaption(p, (W - tw) / 2, (H - th) / 2, Caption);
    }

    // The selected picture is 4 pixels wider and taller than the tab's current size, matching the
    // geometry the bar gives the selected tab: 2 pixels out on each side, and from y 0 instead of
    // 4.
    const int SW = W + 4, SH = H + 4;
    SelectedPicture = QImage(SW, SH, QImage::Format_RGB32);
    SelectedPicture.fill(White);
    {
        QPainter p(&SelectedPicture);
        p.setFont(font());
        p.setPen(Grey);
        p.drawLine(0, 0, 0, SH - 1);
        p.drawLine(0, 0, SW - 2, 0);
        p.drawLine(SW - 1, 0, SW - 1, SH - 1);
        // No bottom line: the selected tab opens into the page below.
        DrawCaption(p, (SW - tw) / 2, (SH - th) / 2, Caption);
    }
    // Repaints with the new pictures.
    update();
}

void TTabElement::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, Selected ? SelectedPicture : NormalPicture);
}

void TTabElement::mousePressEvent(QMouseEvent* e) {
    // The bar installs this handler in Arrange; before that, a press is only accepted.
    if (OnMouseDown) OnMouseDown(this);
    e->accept();
}

void TTabElement::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The caption is part of the pictures: a new font needs new pictures.
    if (e->type() == QEvent::FontChange) Render();
}

// ---------------------------------------------------------------------------------------------
// TTabBar
// ---------------------------------------------------------------------------------------------

TTabBar::TTabBar(QWidget* Owner, int Count) : QWidget(Owner), TabCount(std::max(0, Count)) {
    // The font comes from the parent (Qt propagates it to the bar and its tabs).
    Tabs.resize(TabCount);
    // Each vector starts at TabCount entries: zeros, or empty captions.
    Widths.resize(TabCount);
    Captions.resize(TabCount);
    Lefts.resize(TabCount);
    for (int i = 0; i < TabCount; ++i) {
        auto* t = new TTabElement(this);
        t->Index = i;
        t->show();
        // Rendered at the tab's initial size; Arrange renders it again once it has its real
        // geometry.
        t->Render();
        Tabs[i] = t;
    }
    RedrawBackground();
}

int TTabBar::TabsRight() const {
    if (TabCount == 0) return 0;
    // Adds 2 pixels for the selected tab reaching past its slot. E.g. a last tab at Lefts 150 with
    // width 60 gives 212.
    return Lefts[TabCount - 1] + Widths[TabCount - 1] + 2;
}

QColor TTabBar::Color() const {
    return palette().color(QPalette::Window);
}

void TTabBar::SetColor(const QColor& C) {
    QPalette p = palette();
    p.setColor(QPalette::Window, C);
    setPalette(p); // the palette change redraws the background
}

void TTabBar::RedrawBackground() {
    const int W = width(), H = height();
    if (W <= 0 || H <= 0) {
        Background = QImage();
        return;
    }
    Background = QImage(W, H, QImage::Format_RGB32);
    // The 1-pixel gaps between tabs and the 2-pixel left margin show this fill.
    Background.fill(Color());
    QPainter p(&Background);
    p.setPen(Grey);
    // The selected tab reaches the bar's full height and has no bottom border, so it covers this
    // line and opens into the page.
    p.drawLine(0, H - 1, W - 1, H - 1);
    p.end();
    update();
}

void TTabBar::Arrange() {
    RedrawBackground();
    if (TabCount == 0) return;
    // Tabs start 2 pixels in and sit 1 pixel apart. E.g. widths 80 and 60 give Lefts 2 and 83.
    Lefts[0] = 2;
    for (int i = 0; i + 1 < TabCount; ++i)
        Lefts[i + 1] = Lefts[i] + Widths[i] + 1;
    const int H = height();
    for (int i = 0; i < TabCount; ++i) {
        TTabElement* t = Tabs[i];
        t->Index = i;
        t->Caption = Captions[i];
        // Installed here, so tabs only report presses once arranged.
        t->OnMouseDown = [this](TTabElement* Tab) { TabMouseDown(Tab); };
        // Unselected geometry: from 4 pixels below the bar's top down to its bottom.
        t->setGeometry(Lefts[i], 4, Widths[i], H - 4);
        t->Render();
    }
    // The active tab is enlarged after its Render, so its selected picture matches the normal size
    // plus 4.
    if (ActiveIndex >= 0 && ActiveIndex < TabCount) {
        TTabElement* t = Tabs[ActiveIndex];
        t->Selected = true;
        t->setGeometry(Lefts[ActiveIndex] - 2, 0, Widths[ActiveIndex] + 4, H);
        t->raise();
        t->update();
    }
}

void TTabBar::DeselectTab(int I) {
    TTabElement* t = Tabs[I];
    t->hide();
    t->Selected = false;
    t->setGeometry(Lefts[I], 4, Widths[I], height() - 4);
    t->show();
}

void TTabBar::SelectTab(int I) {
    TTabElement* t = Tabs[I];
    t->hide();
    t->Selected = true;
    t->setGeometry(Lefts[I] - 2, 0, Widths[I] + 4, height());
    // Drawn over the neighbours it overlaps by its two extra pixels.
    t->raise();
    t->show();
}

void TTabBar::Select(int N) {
    // An out-of-range N returns before anything changes. An in-range N fires OnChange even when it
    // is already selected.
    if (N >= TabCount || N < 0) return;
    DeselectTab(ActiveIndex);
    ActiveIndex = N;
    SelectTab(N);
    if (OnChange) OnChange(this);
}

void TTabBar::TabMouseDown(TTabElement* Tab) {
    // A press on the tab already selected does nothing and fires nothing, unlike Select.
    if (Tab->Index == ActiveIndex) return;
    DeselectTab(ActiveIndex);
    ActiveIndex = Tab->Index;
    SelectTab(ActiveIndex);
    if (OnChange) OnChange(this);
}

void TTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, Background);
}

void TTabBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The background image must follow the new size.
    RedrawBackground();
}

void TTabBar::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // SetColor reaches the background through this palette change.
    if (e->type() == QEvent::PaletteChange) RedrawBackground();
}
