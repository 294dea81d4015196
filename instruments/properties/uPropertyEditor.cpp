/*
 * Builds the property panel's pages and holds the dialogs their entries open. EE::NewPage creates
 * a page, files it in PropertyPages under its element type and makes it the building page; each
 * entry constructed afterwards attaches itself to that page as the next row, stacking downwards
 * and growing the page's content. The dialog runners live in one static set, filled with the real
 * Qt dialogs on first use and restorable after tests replace them. Load on a page hands one
 * element to its entries in the order they were built.
 */
#include "instruments/properties/uPropertyEditor.h"

#include "instruments/parts/uMXControls.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/properties/uRecordFileDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolButton>

// Owns the pages; destroying a page deletes its scroll box, and with it the content widget and
// every row.
std::map<int, std::unique_ptr<TEEListing>> PropertyPages;
int PageIndex = 0;

namespace {

// The page new entries join. It stays null until the first NewPage, and EndPage does not clear it,
// so entries built later still join the last page.
TEEListing* BuildingPage = nullptr;

void SetRealDialogs(TPropertyDialogs& d) {
    // Colours travel as BGR integers and are converted to and from QColor; an invalid colour from
    // the dialog means cancel.
    d.Color = [](std::int32_t Initial, QWidget* Parent) -> std::optional<std::int32_t> {
        const QColor c = QColorDialog::getColor(ColorFromBGR(Initial), Parent);
        if (!c.isValid()) return std::nullopt;
        return ColorToBGR(c);
    };
    d.Font = [](const TFontSpec& Initial, QWidget* Parent) -> std::optional<TFontSpec> {
        QFontDialog dialog(FontFromSpec(Initial), Parent);
        // What the dialog offers before the user touches it: a family missing here shows as
        // its substitute.
        const QFont shown = dialog.currentFont();
        // Runs through the shared Exec runner rather than dialog.exec() so tests can drive this
        // real dialog; the font shown before the run is passed on so the choice can be compared
        // with it.
        if (PropertyDialogs().Exec(dialog) != QDialog::Accepted) return std::nullopt;
        return FontDialogChoice(Initial, shown, dialog.selectedFont());
    };
    d.SaveFile = ChooseRecordFile;
    d.Message = [](const QString& Text) {
        QMessageBox::information(nullptr, QGuiApplication::applicationDisplayName(), Text);
    };
    d.Exec = [](QDialog& Dialog) { return Dialog.exec(); };
}

} // namespace

TPropertyDialogs& PropertyDialogs() {
    // Filled once, on the first call, by the lambda; later calls return the same set, whose
    // members tests may overwrite.
    static TPropertyDialogs d = [] {
        TPropertyDialogs r;
        SetRealDialogs(r);
        return r;
    }();
    return d;
}

void UseRealPropertyDialogs() {
    // Reassigns all five runners, undoing any replacement.
    SetRealDialogs(PropertyDialogs());
}

// ---- Pages ----

TEEListing::TEEListing(QWidget* Owner) {
    ScrollBox = new QScrollArea(Owner);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Content keeps the size the rows give it (RowWidth by the sum of row heights), so the box
    // only scrolls vertically.
    ScrollBox->setWidgetResizable(false);
    Content = new QWidget;
    Content->resize(TEEEintrag::RowWidth, 0);
    ScrollBox->setWidget(Content);
    // Fills the owner only at creation; a later resize of the owner is not followed here.
    if (Owner) ScrollBox->setGeometry(Owner->rect());
    ScrollBox->hide();
}

TEEListing::~TEEListing() {
    // The QPointer reads null if the scroll area was already destroyed, for example with its
    // owner, and deleting null does nothing.
    delete ScrollBox.data();
}

void TEEListing::Load(TMXElement* Element) {
    for (TEEEintrag* e : Entries)
        e->Load(Element);
}

TEEListing* PropertyPage(int ElementType) {
    const auto it = PropertyPages.find(ElementType);
    return it == PropertyPages.end() ? nullptr : it->second.get();
}

// ---- Entry base ----

TEEEintrag::TEEEintrag(int Height) : QFrame(BuildingPage ? BuildingPage->Content : nullptr) {
    setFrameShape(QFrame::NoFrame);
    // Without a building page the entry stays parentless and unplaced.
    if (!BuildingPage) return;
    // Two default rows: the first at top 0 moves NextRowTop to 40, the second sits at 40 and moves
    // it to 80, and Content becomes 380 by 80.
    setGeometry(0, BuildingPage->NextRowTop, RowWidth, Height);
    BuildingPage->Entries.push_back(this);
    BuildingPage->NextRowTop += Height;
    BuildingPage->Content->resize(RowWidth, BuildingPage->NextRowTop);
    show();
}

void TEEEintrag::Load(TMXElement*) {}

void TEEEintrag::GrowRow(int Height) {
    // Only the page's last row may grow, since a row above others would overlap them; a smaller
    // Height is ignored. Example: a 40-high row at top 80 growing to 100 moves NextRowTop from 120
    // to 180.
    if (!BuildingPage || Height <= height() || BuildingPage->Entries.back() != this) return;
    BuildingPage->NextRowTop += Height - height();
    resize(width(), Height);
    BuildingPage->Content->resize(RowWidth, BuildingPage->NextRowTop);
}

QLabel* TEEEintrag::MakeLabel(int X, int Y, int W, int H, const QString& Text) {
    auto* l = new QLabel(Text, this);
    l->setGeometry(X, Y, W, H);
    l->show();
    return l;
}

QLineEdit* TEEEintrag::MakeEdit(int X, int Y, int W, int H, const QString& Text) {
    auto* e = new QLineEdit(Text, this);
    e->setGeometry(X, Y, W, H);
    e->show();
    return e;
}

QCheckBox* TEEEintrag::MakeCheck(int X, int Y, int W, int H, const QString& Text) {
    auto* c = new QCheckBox(Text, this);
    c->setGeometry(X, Y, W, H);
    c->show();
    return c;
}

QToolButton* TEEEintrag::MakeArrowButton() {
    auto* b = new QToolButton(this);
    // Fixed spot at the right end of a row: 332 + 28 ends at 360 inside the 380-wide row.
    b->setGeometry(332, 7, 28, 28);
    b->setIcon(QIcon(ArrowPicture()));
    b->setIconSize(QSize(22, 22));
    b->show();
    return b;
}

TMXShape* TEEEintrag::MakeSwatch(int X, int Y, int W, int H) {
    auto* s = new TMXShape(this);
    s->setGeometry(X, Y, W, H);
    s->SetBrushColor(0x004080FF);
    s->SetPenColor(0x00B3ADAB);
    s->SetClickable(true);
    s->setCursor(Qt::PointingHandCursor);
    s->show();
    return s;
}

void TEEEintrag::OnDone(QLineEdit* Edit, std::function<void()> F) {
    // The connection is tied to this entry, so it ends when the row is destroyed.
    QObject::connect(Edit, &QLineEdit::editingFinished, this, std::move(F));
}

TSaveable* TEEEintrag::Target() {
    // Null while CurrentElement is empty, so a commit without a shown instrument has nowhere to
    // write.
    return CurrentElement ? static_cast<TSaveable*>(CurrentElement.data()) : nullptr;
}

// ---- Building ----

namespace EE {

TEEListing* NewPage(int ElementType) {
    auto page = std::make_unique<TEEListing>(PropertyForm);
    BuildingPage = page.get();
    // A page already filed under this type is replaced and destroyed with all its rows.
    PropertyPages[ElementType] = std::move(page);
    // After start-up this holds the type of the page built last.
    PageIndex = ElementType;
    return BuildingPage;
}

TEEETitel* Title(const QString& Text) {
    // The entry's constructor places and registers the row on the building page; the returned
    // pointer is for the caller to wire up further, while the row's Qt parent is the page's
    // Content.
    return new TEEETitel(Text);
}
TEEELinie* Line() {
    return new TEEELinie;
}

TEEEZeichenfeld* TextField(const QString& Label, TFLAccess<QString> Text) {
    return new TEEEZeichenfeld(Label, std::move(Text));
}

TEEEZeichenUAuswahl* TextWithShow(const QString& Label, const QString& CheckCaption,
                                  TFLAccess<QString> Text, TFLAccess<bool> Show) {
    return new TEEEZeichenUAuswahl(Label, CheckCaption, std::move(Text), std::move(Show));
}

TEEEEingangUAuswahl* InputWithShow(const QString& Label, const QString& CheckCaption,
                                   TFLAccess<QString> Text, TFLAccess<bool> Show) {
    return new TEEEEingangUAuswahl(Label, CheckCaption, std::move(Text), std::move(Show));
}

TEEEAusgangUAuswahl* OutputWithShow(const QString& Label, const QString& CheckCaption,
                                    TFLAccess<QString> Text, TFLAccess<bool> Show) {
    return new TEEEAusgangUAuswahl(Label, CheckCaption, std::move(Text), std::move(Show));
}

TEEEEingang* Input(TFLAccess<QString> Text) {
    return new TEEEEingang(std::move(Text));
}

TEEEIntPaar* IntPair(const QString& Title, const QString& Caption1, const QString& Caption2,
                     TFLAccess<int> First, TFLAccess<int> Second, Limits::TIntRange Range1,
                     Limits::TIntRange Range2) {
    return new TEEEIntPaar(Title, Caption1, Caption2, std::move(First), std::move(Second), Range1,
                           Range2);
}

void PositionAndSize() {
    // Both pairs use the shared accessors and the shared Position and Size limits, so every page
    // edits placement the same way.
    IntPair(QStringLiteral("Position"), QStringLiteral("X ="), QStringLiteral("Y ="),
            MXCommon::Left(), MXCommon::Top(), Limits::Position, Limits::Position);
    IntPair(QStringLiteral("Abmaße"), QStringLiteral("Breite"), QStringLiteral("Höhe"),
            MXCommon::Width(), MXCommon::Height(), Limits::Size, Limits::Size);
}

TEEERealPaar* RealPair(const QString& Title, const QString& Caption1, const QString& Caption2,
                       TFLAccess<double> First, TFLAccess<double> Second, Limits::TRealRange Range1,
                       Limits::TRealRange Range2) {
    return new TEEERealPaar(Title, Caption1, Caption2, std::move(First), std::move(Second), Range1,
                            Range2);
}

TEEEIntFeld* IntField(const QString& Title, TFLAccess<int> Value, Limits::TIntRange Range) {
    return new TEEEIntFeld(Title, std::move(Value), Range);
}

TEEERealFeld* RealField(const QString& Title, TFLAccess<double> Value, Limits::TRealRange Range) {
    return new TEEERealFeld(Title, std::move(Value), Range);
}

TEEEIntDoppel* IntDouble(const QString& Caption1, const QString& Caption2, TFLAccess<int> First,
                         TFLAccess<int> Second, Limits::TIntRange Range1,
                         Limits::TIntRange Range2) {
    return new TEEEIntDoppel(Caption1, Caption2, std::move(First), std::move(Second), Range1,
                             Range2);
}

TEEERealDoppel* RealDouble(const QString& Caption1, const QString& Caption2,
                           TFLAccess<double> First, TFLAccess<double> Second,
                           Limits::TRealRange Range1, Limits::TRealRange Range2) {
    return new TEEERealDoppel(Caption1, Caption2, std::move(First), std::move(Second), Range1,
                              Range2);
}

TEEEFarbe* Color(const QString& Title, TFLAccess<std::int32_t> Value) {
    return new TEEEFarbe(Title, std::move(Value));
}

TEEEFont* Font(const QString& Title, TFLAccess<TFontSpec> Value) {
    return new TEEEFont(Title, std::move(Value));
}

TEEEDateiauswahl* FileName(const QString& Title, TFLAccess<QString> Value) {
    return new TEEEDateiauswahl(Title, std::move(Value));
}

TEEEAuswahlFeld* CheckBox(const QString& Label, const QString& CheckCaption, TFLAccess<bool> Flag) {
    return new TEEEAuswahlFeld(Label, CheckCaption, std::move(Flag));
}

TEEEBeschreibung* Description(int Height, const QString& Text) {
    return new TEEEBeschreibung(Height, Text);
}

void EndPage() {
    // Only hides the scroll box; BuildingPage still points at this page.
    if (BuildingPage && BuildingPage->ScrollBox) BuildingPage->ScrollBox->hide();
}

} // namespace EE
