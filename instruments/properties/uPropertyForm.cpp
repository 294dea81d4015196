#include "instruments/properties/uPropertyForm.h"

#include "instruments/parts/uMXControls.h"
#include "instruments/properties/uPropertyEditor.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

TPropertyForm* PropertyForm = nullptr;
QPointer<TMXElement> CurrentElement;

TPropertyForm::TPropertyForm(QWidget* Parent) : QWidget(Parent) {
    // The rows are laid out for Segoe UI; where it is missing, a font of similar width keeps
    // the captions inside their labels.
    QFont f;
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Arial"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    f.setPixelSize(15);
    setFont(f);
    resize(400, 240);
    if (Parent) {
        setGeometry(Parent->rect());
        Parent->installEventFilter(this);
    }
}

TPropertyForm::~TPropertyForm() {
    // The pages' scroll boxes are children of this form: drop them while they still exist.
    PropertyPages.clear();
    if (PropertyForm == this) PropertyForm = nullptr;
}

QWidget* TPropertyForm::Panel() {
    return parentWidget() ? parentWidget() : this;
}

bool TPropertyForm::eventFilter(QObject* Watched, QEvent* Event) {
    // The form fills its parent area.
    if (Watched == parentWidget() && Event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(Watched, Event);
}

void TPropertyForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    for (auto& [type, page] : PropertyPages)
        if (page->ScrollBox && page->ScrollBox->parentWidget() == this)
            page->ScrollBox->setGeometry(rect());
}

namespace {

// Takes the focus away from an edit of the page shown last, so that it finishes editing and
// commits its text to the instrument it was loaded from.
void CommitFocusedEntry() {
    TEEListing* last = PropertyPage(PageIndex);
    if (!last || !last->ScrollBox || last->ScrollBox->isHidden()) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && last->ScrollBox->isAncestorOf(focus)) last->ScrollBox->setFocus();
}

} // namespace

void ShowPage(TMXElement* Element) {
    if (!PropertyForm || !Element) return;
    // Finish an edit on the shown page before the page switches to another instrument;
    // otherwise its text would be written to the new one.
    CommitFocusedEntry();
    PropertyForm->Panel()->show();
    CurrentElement = Element;
    if (TEEListing* last = PropertyPage(PageIndex); last && last->ScrollBox)
        last->ScrollBox->hide();
    PageIndex = Element->ElementType;
    TEEListing* page = PropertyPage(PageIndex);
    if (!page) {
        PropertyDialogs().Message(QStringLiteral("EEInit in Unit uInit nicht aufgerufen!"));
        return;
    }
    page->Load(Element);
    if (page->ScrollBox) {
        page->ScrollBox->setGeometry(PropertyForm->rect());
        page->ScrollBox->show();
    }
}

void HidePage() {
    if (!PropertyForm) return;
    QWidget* panel = PropertyForm->Panel();
    if (panel->isHidden()) return;
    // Focusing the scroll box ends the edit that still has the focus, which commits it.
    if (TEEListing* last = PropertyPage(PageIndex); last && last->ScrollBox)
        last->ScrollBox->setFocus();
    panel->hide();
}

void ReloadPage() {
    if (!PropertyForm || !CurrentElement || PropertyForm->Panel()->isHidden()) return;
    if (TEEListing* page = PropertyPage(PageIndex)) page->Load(CurrentElement);
}

const QPixmap& ArrowPicture() {
    static const QPixmap pm = [] {
        QImage img(28, 28, QImage::Format_RGB888);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(77, 77, 77), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        p.setPen(pen);
        QPainterPath chevron;
        chevron.moveTo(10, 6);
        chevron.lineTo(18, 14);
        chevron.lineTo(10, 22);
        p.drawPath(chevron);
        p.end();
        return QPixmap::fromImage(img);
    }();
    return pm;
}
