/*
 * Computes alignment, equal-size and equal-spread layouts on plain rectangles in ArrangeBoxes,
 * then writes the changed edges back to the marked instruments through their setters. MarkedComps
 * is read 1-based up to QtyMarked. The "Ausrichten" sub-menu is built from ArrangeEntries, and its
 * entries are enabled on each opening by the current mark count. The snap preference is cached in
 * an optional and stored through QSettings. Tab walking and Shift+arrow resizing work on the same
 * marks and end by refreshing the marks and the page.
 */
#include "app/uArrange.h"

#include "app/uEditMode.h"
#include "app/uRunSheet.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/properties/uPropertyForm.h"

#include "project/ui/uFileHandling.h"

#include <QAction>
#include <QMenu>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

// The table order is the menu order. Spreads need three marks because with two the outer pair
// stays fixed and nothing moves.
const std::vector<TArrangeEntry>& ArrangeEntries() {
    static const std::vector<TArrangeEntry> entries = {
        {TArrange::Left, "Links ausrichten", 2},
        {TArrange::Right, "Rechts ausrichten", 2},
        {TArrange::Top, "Oben ausrichten", 2},
        {TArrange::Bottom, "Unten ausrichten", 2},
        {TArrange::CentresAcross, "Mitten waagerecht ausrichten", 2},
        {TArrange::CentresDown, "Mitten senkrecht ausrichten", 2},
        {TArrange::SameWidth, "Gleiche Breite", 2},
        {TArrange::SameHeight, "Gleiche Höhe", 2},
        {TArrange::SpreadAcross, "Waagerecht gleichmäßig verteilen", 3},
        {TArrange::SpreadDown, "Senkrecht gleichmäßig verteilen", 3},
    };
    return entries;
}

namespace {

// Equal gaps along one axis: Pos and Size read and write that axis of a box.
template <class Pos, class Size>
void Spread(std::vector<QRect>& Out, const std::vector<QRect>& In, Pos P, Size S) {
    // order lists the indices of the boxes sorted by position on the axis; the stable sort keeps
    // marking order for boxes that start at the same position.
    std::vector<std::size_t> order(In.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return P(In[a]) < P(In[b]); });
    const QRect& first = In[order.front()];
    const QRect& last = In[order.back()];
    long sizes = 0;
    for (const QRect& r : In)
        sizes += S(r);
    // Example: boxes at x 0 (width 10), x 15 (width 10) and x 100 (width 20) span 120 and have
    // sizes totalling 40, so the gap is 80 / 2 = 40 and the middle box moves to 0 + 10 + 40 = 50.
    // Overlapping boxes can give a negative gap.
    const double gap = double(P(last) + S(last) - P(first) - sizes) / double(In.size() - 1);
    double at = P(first);
    for (std::size_t k = 0; k < order.size(); ++k) {
        QRect& r = Out[order[k]];
        // The outer two stay exactly where they are.
        const int to = k + 1 == order.size() ? P(last) : int(std::lround(at));
        P.Set(r, to);
        // The next position advances by the box's original size plus the gap.
        at += S(In[order[k]]) + gap;
    }
}

// The functor reads a box's x; Set moves its left edge and keeps its width.
struct TAcross {
    int operator()(const QRect& R) const { return R.x(); }
    void Set(QRect& R, int V) const { R.moveLeft(V); }
};
struct TDown {
    int operator()(const QRect& R) const { return R.y(); }
    void Set(QRect& R, int V) const { R.moveTop(V); }
};

} // namespace

std::vector<QRect> ArrangeBoxes(TArrange Kind, const std::vector<QRect>& Boxes) {
    std::vector<QRect> out = Boxes;
    // Fewer than two boxes are returned unchanged.
    if (Boxes.size() < 2) return out;
    // A default QRect is null, and uniting a null rectangle returns the other one, so the union
    // starts from the first box.
    QRect all;
    for (const QRect& r : Boxes)
        all = all.united(r);
    const QRect& first = Boxes.front();
    for (QRect& r : out) {
        switch (Kind) {
        case TArrange::Left:
            r.moveLeft(all.left());
            break;
        case TArrange::Right:
            // x plus width is used because QRect::right() is one less than that. With a union at x
            // 10 of width 100, a box 30 wide moves to 80 and ends where the union ends.
            r.moveLeft(all.x() + all.width() - r.width());
            break;
        case TArrange::Top:
            r.moveTop(all.top());
            break;
        case TArrange::Bottom:
            r.moveTop(all.y() + all.height() - r.height());
            break;
        case TArrange::CentresAcross:
            // Integer halving truncates: a union 101 high and a box 50 high give an offset of 25.
            r.moveTop(all.y() + (all.height() - r.height()) / 2);
            break;
        case TArrange::CentresDown:
            r.moveLeft(all.x() + (all.width() - r.width()) / 2);
            break;
        case TArrange::SameWidth:
            // The size is copied from Boxes.front(); for the first box itself this changes
            // nothing.
            r.setWidth(first.width());
            break;
        case TArrange::SameHeight:
            r.setHeight(first.height());
            break;
        default:
            break;
        }
    }
    // Spreads are applied after the switch, which leaves every box unchanged for them.
    if (Kind == TArrange::SpreadAcross && Boxes.size() >= 3)
        Spread(out, Boxes, TAcross{}, [](const QRect& R) { return R.width(); });
    if (Kind == TArrange::SpreadDown && Boxes.size() >= 3)
        Spread(out, Boxes, TDown{}, [](const QRect& R) { return R.height(); });
    return out;
}

void ArrangeMarked(TArrange Kind) {
    std::vector<TMXElement*> elements;
    std::vector<QRect> boxes;
    // Marked components without an element are skipped, so elements and boxes stay paired by index
    // with the result of ArrangeBoxes.
    for (int i = 1; i <= QtyMarked; ++i)
        if (TMXElement* e = MarkedComps[std::size_t(i)]->Element) {
            elements.push_back(e);
            boxes.push_back(e->geometry());
        }
    const std::vector<QRect> to = ArrangeBoxes(Kind, boxes);
    for (std::size_t k = 0; k < elements.size(); ++k) {
        TMXElement* e = elements[k];
        // Instruments whose box did not change are skipped, so none of their setters run.
        if (to[k] == boxes[k]) continue;
        // The setters refresh the image and the marks; the position is taken before a size
        // change moves nothing.
        if (to[k].x() != boxes[k].x()) e->SetLeft(to[k].x());
        if (to[k].y() != boxes[k].y()) e->SetTop(to[k].y());
        if (to[k].width() != boxes[k].width()) e->SetWidth(to[k].width());
        if (to[k].height() != boxes[k].height()) e->SetHeight(to[k].height());
    }
    if (EditPanel) EditPanel->UpdateMarks();
    ReloadPage();
}

void AddArrangeMenu(QMenu* Menu) {
    QMenu* sub = Menu->addMenu(QStringLiteral("Ausrichten"));
    sub->setObjectName(QStringLiteral("arrangeMenu"));
    std::vector<std::pair<QAction*, int>> needs;
    for (const TArrangeEntry& e : ArrangeEntries()) {
        const TArrange kind = e.Kind;
        QAction* a = sub->addAction(QString::fromUtf8(e.Caption), [kind] { ArrangeMarked(kind); });
        needs.emplace_back(a, e.Fewest);
    }
    // The enabling is worked out every time the parent menu opens, since QtyMarked changes between
    // openings. The whole sub-menu is disabled below two marks.
    QObject::connect(Menu, &QMenu::aboutToShow, sub, [needs, sub] {
        for (const auto& [action, fewest] : needs)
            action->setEnabled(QtyMarked >= fewest);
        sub->menuAction()->setEnabled(QtyMarked >= 2);
    });
}

namespace {
const QString SnapDragKey = QStringLiteral("Bearbeiten/AmRasterEinrasten");
// An empty optional means the setting has not been read yet; the first SnapDrag call reads it,
// with false as the default.
std::optional<bool> SnapDragOn;
} // namespace

bool SnapDrag() {
    if (!SnapDragOn)
        SnapDragOn =
            QSettings(TFileHandling::SettingsOrganisation, TFileHandling::SettingsApplication)
                .value(SnapDragKey, false)
                .toBool();
    return *SnapDragOn;
}

void SetSnapDrag(bool On) {
    // The cache is updated along with the stored value, so SnapDrag does not read the settings
    // again.
    SnapDragOn = On;
    QSettings(TFileHandling::SettingsOrganisation, TFileHandling::SettingsApplication)
        .setValue(SnapDragKey, On);
}

void AddSnapEntry(QMenu* Instrument, QMenu* Sheet) {
    // One action, owned by the instrument menu, is shared by both menus. Its check mark is
    // refreshed from the preference whenever either menu opens.
    auto* a = new QAction(QStringLiteral("Am Raster einrasten"), Instrument);
    a->setObjectName(QStringLiteral("snapDrag"));
    a->setCheckable(true);
    QObject::connect(a, &QAction::toggled, [](bool On) { SetSnapDrag(On); });
    for (QMenu* m : {Instrument, Sheet}) {
        m->addAction(a);
        QObject::connect(m, &QMenu::aboutToShow, a, [a] { a->setChecked(SnapDrag()); });
    }
}

bool WalkMarks(bool Forward) {
    std::vector<TEditComp*> images;
    // Sub-inputs are left out, so Tab walks only the other instruments, in the list's order.
    for (TEditComp* c : EditComponentsList)
        if (c->Element && !c->Element->SubInput) images.push_back(c);
    if (images.empty() || !EditPanel) return false;
    // From the one marked last, else from the start (or the end, going back).
    const TEditComp* from = QtyMarked > 0 ? MarkedComps[std::size_t(QtyMarked)] : nullptr;
    const auto at = std::find(images.begin(), images.end(), from);
    const std::ptrdiff_t n = std::ptrdiff_t(images.size());
    std::ptrdiff_t next = 0;
    if (at == images.end())
        next = Forward ? 0 : n - 1;
    else
        next = ((at - images.begin()) + (Forward ? 1 : n - 1)) % n;
    HidePage();
    EditPanel->UnmarkAll();
    TEditComp* image = images[std::size_t(next)];
    EditPanel->Mark(image);
    EditPanel->Box->ensureWidgetVisible(image, 10, 10);
    return true;
}

void ResizeMarked(int Key) {
    const int g = TEditPanel::GridStep;
    for (int i = 1; i <= QtyMarked; ++i) {
        TMXElement* e = MarkedComps[std::size_t(i)]->Element;
        if (!e) continue;
        // Integer division truncates toward zero, as the arrow keys' grid rule does.
        switch (Key) {
        case Qt::Key_Right:
            // With g = 8, a width of 21 grows to 16 + 8 = 24 and shrinks to (20 / 8) * 8 = 16. A
            // width of 24 already on the grid shrinks a full step to 16, and no width goes below
            // g.
            e->SetWidth((e->width() / g) * g + g);
            break;
        case Qt::Key_Left:
            e->SetWidth(std::max(g, ((e->width() - 1) / g) * g));
            break;
        case Qt::Key_Down:
            e->SetHeight((e->height() / g) * g + g);
            break;
        case Qt::Key_Up:
            e->SetHeight(std::max(g, ((e->height() - 1) / g) * g));
            break;
        default:
            break;
        }
    }
    if (EditPanel) EditPanel->UpdateMarks();
    ReloadPage();
}
