// The entry kinds of the property pages: their widgets, how they load and how they commit.
#include "core/uConvert.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/properties/uPropertyForm.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Text crosses into the core/uConvert helpers as UTF-8 byte strings; Bytes goes one way and
// FromBytes goes back.
std::string Bytes(const QString& S) {
    return S.toUtf8().toStdString();
}
QString FromBytes(const std::string& S) {
    // Passing the size converts the whole string without searching for a terminating zero.
    return QString::fromUtf8(S.data(), qsizetype(S.size()));
}

// An integer text is digits only (no sign, no blanks) and fits 32 bits; a number outside the
// entry's range is invalid as well.
bool ParseInt(const QString& S, int& V, Limits::TIntRange Range = Limits::AnyInt) {
    bool ok;
    // V is always written, even when the parse or the range test fails, so callers may use it only
    // after a true result. For example, "-5" fails because a sign is not a digit.
    V = DigitsToInt(Bytes(S), ok);
    return ok && Range.Contains(V);
}

// "." and "," both count as the decimal separator.
bool ParseReal(const QString& S, double& V, Limits::TRealRange Range = Limits::AnyReal) {
    bool ok;
    V = TextToReal(Bytes(S), ok);
    return ok && Range.Contains(V);
}

QString RealText(double V) {
    return FromBytes(RealToText(V));
}

QString DirectoryPart(const QString& Name) {
    // Either separator counts, and the last one wins. For "C:\data/run.txt", p is 7 and the result
    // is "C:\data/". With no separator, p is -1 and the result is empty.
    const qsizetype p =
        std::max(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char('\\')));
    return Name.left(p + 1);
}

} // namespace

// ---- Title, line ----

TEEETitel::TEEETitel(const QString& Title) {
    // The title is cut to MaxTitle characters with QString::left; the bold font sets it apart from
    // the captions of the rows below.
    Label = MakeLabel(10, 10, 200, 20, Title.left(MaxTitle));
    QFont f = Label->font();
    f.setBold(true);
    Label->setFont(f);
}

TEEELinie::TEEELinie() : TEEEintrag(1) {
    // A one-pixel-high shape across the row draws the separator; brush and pen get the same
    // colour, so no border shows.
    Shape = new TMXShape(this);
    Shape->setGeometry(10, 0, 350, 1);
    Shape->SetBrushColor(0x00C0C0C0);
    Shape->SetPenColor(0x00C0C0C0);
    Shape->show();
}

// ---- Texts ----

TEEEZeichenfeld::TEEEZeichenfeld(const QString& Title, TFLAccess<QString> T) : Text(std::move(T)) {
    Label = MakeLabel(10, 10, 130, 20, Title.left(MaxTitle));
    Edit = MakeEdit(140, 7, 220, 20, QStringLiteral("Input1"));
    // The text reaches the instrument only when editing is done. When Target() gives nothing, the
    // typed text is dropped and the edit keeps it.
    OnDone(Edit, [this] {
        if (auto* t = Target()) Text.Set(*t, Edit->text());
    });
}

void TEEEZeichenfeld::Load(TMXElement* Element) {
    // Load only fills the widget from Element through the getter; it writes nothing back.
    Edit->setText(Text.Get(*Element));
}

TEEEZeichenUAuswahl::TEEEZeichenUAuswahl(const QString& Title, const QString& CheckCaption,
                                         TFLAccess<QString> T, TFLAccess<bool> F)
    : Text(std::move(T)), Flag(std::move(F)) {
    Label = MakeLabel(10, 10, 130, 20, Title.left(MaxTitle));
    Edit = MakeEdit(140, 7, 150, 20, QStringLiteral("Input1"));
    Check = MakeCheck(300, 9, 80, 20, CheckCaption.left(MaxTitle));
    OnDone(Edit, [this] {
        if (auto* t = Target()) Text.Set(*t, Edit->text());
    });
    // clicked comes only from the user, never from setChecked, so Load below cannot write the flag
    // back to the instrument.
    QObject::connect(Check, &QCheckBox::clicked, this, [this](bool Checked) {
        if (auto* t = Target()) Flag.Set(*t, Checked);
    });
}

void TEEEZeichenUAuswahl::Load(TMXElement* Element) {
    Edit->setText(Text.Get(*Element));
    Check->setChecked(Flag.Get(*Element));
}

namespace {
// The light blue of the rows that hold an instrument's input or output channel.
void MarkChannelRow(QWidget* Row) {
    // The colour is given in BGR order to ColorFromBGR. Without setAutoFillBackground, the Window
    // colour of the palette would not be painted behind the row.
    QPalette p = Row->palette();
    p.setColor(QPalette::Window, ColorFromBGR(0x00FEEDDC));
    Row->setPalette(p);
    Row->setAutoFillBackground(true);
}

// The edit of an instrument's input or output turns red, with the reason as its tooltip, while
// its text cannot be used by the shown instrument; checked on loading and as the user types.
void WatchSourceEdit(QLineEdit* Edit) {
    // The palette at hookup time is kept as the normal one, and each change starts again from it,
    // so a corrected text loses the red.
    const QPalette normal = Edit->palette();
    // textChanged also fires when Load calls setText with a different text, which is how the check
    // runs on loading.
    QObject::connect(Edit, &QLineEdit::textChanged, Edit, [Edit, normal](const QString& T) {
        // With no current instrument, the text is checked against ikNone.
        const int kind = CurrentElement ? CurrentElement->InputKind : int(ikNone);
        const QString problem = TElementInput::ProblemOf(T.toUtf8().toStdString(), kind);
        QPalette p = normal;
        if (!problem.isEmpty()) p.setColor(QPalette::Base, InvalidEditColor());
        Edit->setPalette(p);
        Edit->setToolTip(problem.isEmpty() ? QString() : TElementInput::ProblemTip(kind, problem));
    });
}
} // namespace

TEEEEingangUAuswahl::TEEEEingangUAuswahl(const QString& Title, const QString& CheckCaption,
                                         TFLAccess<QString> T, TFLAccess<bool> F)
    : TEEEZeichenUAuswahl(Title, CheckCaption, std::move(T), std::move(F)) {
    // This entry is the text-and-check row with an "=" sign before the edit, the channel colour
    // and the live source check.
    Sign = MakeLabel(128, 10, 8, 20, QStringLiteral("="));
    MarkChannelRow(this);
    WatchSourceEdit(Edit);
}

TEEEAusgangUAuswahl::TEEEAusgangUAuswahl(const QString& Title, const QString& CheckCaption,
                                         TFLAccess<QString> T, TFLAccess<bool> F)
    : TEEEZeichenUAuswahl(Title, CheckCaption, std::move(T), std::move(F)) {
    // The "=>" sign is wider than "=", so it starts 10 pixels further left.
    Sign = MakeLabel(118, 10, 20, 20, QStringLiteral("=>"));
    MarkChannelRow(this);
    WatchSourceEdit(Edit);
}

// The caption is fixed, so unlike the other text rows this one takes no title.
TEEEEingang::TEEEEingang(TFLAccess<QString> T) : Text(std::move(T)) {
    Label = MakeLabel(10, 10, 130, 20, QStringLiteral("Signaleingang"));
    Sign = MakeLabel(128, 10, 8, 20, QStringLiteral("="));
    Edit = MakeEdit(140, 7, 220, 20, QStringLiteral("Input1"));
    OnDone(Edit, [this] {
        if (auto* t = Target()) Text.Set(*t, Edit->text());
    });
    WatchSourceEdit(Edit);
}

void TEEEEingang::Load(TMXElement* Element) {
    Edit->setText(Text.Get(*Element));
}

// ---- Pairs ----

TEEEPaarFeld::TEEEPaarFeld(const QString& Title, const QString& Caption1, const QString& Caption2) {
    Label = MakeLabel(10, 10, 130, 20, Title.left(MaxTitle));
    Label1 = MakeLabel(145, 10, 50, 20, Caption1.left(MaxCaption));
    Edit1 = MakeEdit(195, 7, 50, 20, QStringLiteral("Input1"));
    Label2 = MakeLabel(260, 10, 50, 20, Caption2.left(MaxCaption));
    Edit2 = MakeEdit(310, 7, 50, 20, QStringLiteral("Input2"));
}

TEEEIntPaar::TEEEIntPaar(const QString& Title, const QString& Caption1, const QString& Caption2,
                         TFLAccess<int> A, TFLAccess<int> B, Limits::TIntRange R1,
                         Limits::TIntRange R2)
    : TEEEPaarFeld(Title, Caption1, Caption2), First(std::move(A)), Second(std::move(B)),
      Range1(R1), Range2(R2) {
    // An invalid text is not written and stays in the edit.
    auto commit = [this](QLineEdit* Edit, TFLAccess<int>& Access, Limits::TIntRange Range) {
        int v;
        if (!ParseInt(Edit->text(), v, Range)) return;
        if (auto* t = Target()) Access.Set(*t, v);
    };
    // commit captures only this, so each copy reads the current edit and range when it runs.
    OnDone(Edit1, [this, commit] { commit(Edit1, First, Range1); });
    OnDone(Edit2, [this, commit] { commit(Edit2, Second, Range2); });
}

void TEEEIntPaar::Load(TMXElement* Element) {
    Edit1->setText(QString::number(First.Get(*Element)));
    Edit2->setText(QString::number(Second.Get(*Element)));
}

TEEERealPaar::TEEERealPaar(const QString& Title, const QString& Caption1, const QString& Caption2,
                           TFLAccess<double> A, TFLAccess<double> B, Limits::TRealRange R1,
                           Limits::TRealRange R2)
    : TEEEPaarFeld(Title, Caption1, Caption2), First(std::move(A)), Second(std::move(B)),
      Range1(R1), Range2(R2) {
    // Valid or not, both edits show the current values afterwards.
    auto commit = [this](QLineEdit* Edit, TFLAccess<double>& Access, Limits::TRealRange Range) {
        double v;
        // Without a target, the lambda returns before the reload, so the edit keeps whatever was
        // typed.
        auto* t = Target();
        if (!t) return;
        if (ParseReal(Edit->text(), v, Range)) Access.Set(*t, v);
        // The redisplay reads CurrentElement rather than t. Both edits are refilled, so an invalid
        // text such as "abc" is replaced by the stored value, and a valid one is shown as RealText
        // formats it.
        if (CurrentElement) Load(CurrentElement);
    };
    OnDone(Edit1, [this, commit] { commit(Edit1, First, Range1); });
    OnDone(Edit2, [this, commit] { commit(Edit2, Second, Range2); });
}

void TEEERealPaar::Load(TMXElement* Element) {
    Edit1->setText(RealText(First.Get(*Element)));
    Edit2->setText(RealText(Second.Get(*Element)));
}

// ---- Single fields ----

TEEEEinfachFeld::TEEEEinfachFeld(const QString& Title) {
    Label = MakeLabel(10, 10, 130, 20, Title.left(MaxTitle));
    Edit = MakeEdit(140, 7, 90, 20, QStringLiteral("Input"));
}

TEEEIntFeld::TEEEIntFeld(const QString& Title, TFLAccess<int> A, Limits::TIntRange R)
    : TEEEEinfachFeld(Title), Value(std::move(A)), Range(R) {
    OnDone(Edit, [this] {
        int v;
        auto* t = Target();
        // Only a valid value inside Range is written and redisplayed. Otherwise the typed text
        // stays in the edit and the instrument is unchanged.
        if (!t || !ParseInt(Edit->text(), v, Range)) return;
        Value.Set(*t, v);
        if (CurrentElement) Load(CurrentElement);
    });
}

void TEEEIntFeld::Load(TMXElement* Element) {
    Edit->setText(QString::number(Value.Get(*Element)));
}

TEEERealFeld::TEEERealFeld(const QString& Title, TFLAccess<double> A, Limits::TRealRange R)
    : TEEEEinfachFeld(Title), Value(std::move(A)), Range(R) {
    // This follows the same rule as TEEEIntFeld; after a successful write, the edit shows the
    // stored value as RealText formats it.
    OnDone(Edit, [this] {
        double v;
        auto* t = Target();
        if (!t || !ParseReal(Edit->text(), v, Range)) return;
        Value.Set(*t, v);
        if (CurrentElement) Load(CurrentElement);
    });
}

void TEEERealFeld::Load(TMXElement* Element) {
    Edit->setText(RealText(Value.Get(*Element)));
}

// ---- Double fields ----

TEEEDoppelFeld::TEEEDoppelFeld(const QString& Caption1, const QString& Caption2) {
    Label1 = MakeLabel(10, 10, 130, 20, Caption1.left(MaxTitle));
    Label2 = MakeLabel(200, 10, 310, 20, Caption2.left(MaxTitle));
    Edit1 = MakeEdit(140, 7, 50, 20, QStringLiteral("Input1"));
    Edit2 = MakeEdit(310, 7, 50, 20, QStringLiteral("Input2"));
}

TEEEIntDoppel::TEEEIntDoppel(const QString& Caption1, const QString& Caption2, TFLAccess<int> A,
                             TFLAccess<int> B, Limits::TIntRange R1, Limits::TIntRange R2)
    : TEEEDoppelFeld(Caption1, Caption2), First(std::move(A)), Second(std::move(B)), Range1(R1),
      Range2(R2) {
    // Whichever edit finished, both are taken; each valid one goes to its own setter.
    auto commit = [this] {
        auto* t = Target();
        if (!t) return;
        int v;
        if (ParseInt(Edit1->text(), v, Range1)) First.Set(*t, v);
        if (ParseInt(Edit2->text(), v, Range2)) Second.Set(*t, v);
    };
    OnDone(Edit1, commit);
    OnDone(Edit2, commit);
}

void TEEEIntDoppel::Load(TMXElement* Element) {
    Edit1->setText(QString::number(First.Get(*Element)));
    Edit2->setText(QString::number(Second.Get(*Element)));
}

TEEERealDoppel::TEEERealDoppel(const QString& Caption1, const QString& Caption2,
                               TFLAccess<double> A, TFLAccess<double> B, Limits::TRealRange R1,
                               Limits::TRealRange R2)
    : TEEEDoppelFeld(Caption1, Caption2), First(std::move(A)), Second(std::move(B)), Range1(R1),
      Range2(R2) {
    // Both edits are taken on each commit, as in TEEEIntDoppel. No reload follows, so invalid
    // texts stay visible.
    auto commit = [this] {
        auto* t = Target();
        if (!t) return;
        double v;
        if (ParseReal(Edit1->text(), v, Range1)) First.Set(*t, v);
        if (ParseReal(Edit2->text(), v, Range2)) Second.Set(*t, v);
    };
    OnDone(Edit1, commit);
    OnDone(Edit2, commit);
}

void TEEERealDoppel::Load(TMXElement* Element) {
    Edit1->setText(RealText(First.Get(*Element)));
    Edit2->setText(RealText(Second.Get(*Element)));
}

// ---- Colour ----

TEEEFarbe::TEEEFarbe(const QString& Title, TFLAccess<std::int32_t> A) : Value(std::move(A)) {
    Label = MakeLabel(10, 10, 130, 20, Title.left(MaxTitle));
    Edit = MakeEdit(140, 7, 90, 20, QStringLiteral("Farbe"));
    Swatch = MakeSwatch(235, 8, 92, 26);
    Button = MakeArrowButton();
    OnDone(Edit, [this] {
        bool ok;
        // TextToInt is used rather than ParseInt, so no range applies. A text it rejects leaves
        // the swatch, the dialog colour and the instrument unchanged, and stays in the edit.
        const std::int32_t c = TextToInt(Bytes(Edit->text()), ok);
        if (ok) Apply(c);
    });
    QObject::connect(Swatch, &TMXShape::Clicked, this, [this] { OpenDialog(); });
    QObject::connect(Button, &QToolButton::clicked, this, [this] { OpenDialog(); });
}

void TEEEFarbe::Load(TMXElement* Element) {
    const std::int32_t v = Value.Get(*Element);
    Edit->setText(FromBytes(ColorToText(v)));
    Swatch->SetBrushColor(v);
    // DialogColor is the colour the dialog opens with; Load resets it to the instrument's current
    // colour.
    DialogColor = v;
}

// The swatch, the dialog's start colour and the instrument take C together. The edit's text is
// left to the caller.
void TEEEFarbe::Apply(std::int32_t C) {
    Swatch->SetBrushColor(C);
    DialogColor = C;
    if (auto* t = Target()) Value.Set(*t, C);
}

void TEEEFarbe::OpenDialog() {
    // A cancelled dialog still holds the colour loaded last, which is then written again.
    if (auto r = PropertyDialogs().Color(DialogColor, window())) DialogColor = *r;
    // Apply does not touch the edit, so the text is set here first to match the colour about to be
    // written.
    Edit->setText(FromBytes(ColorToText(DialogColor)));
    Apply(DialogColor);
}

// ---- Font ----

TEEEFont::TEEEFont(const QString& Title, TFLAccess<TFontSpec> A) : Value(std::move(A)) {
    Label = MakeLabel(10, 10, 130, 20, Title.left(MaxTitle));
    NameEdit = MakeEdit(140, 7, 90, 20, QStringLiteral("Schriftart"));
    SizeEdit = MakeEdit(235, 7, 35, 20, QStringLiteral("Größe"));
    Swatch = MakeSwatch(275, 8, 52, 26);
    Button = MakeArrowButton();
    OnDone(NameEdit, [this] { CommitEdits(); });
    OnDone(SizeEdit, [this] { CommitEdits(); });
    QObject::connect(Button, &QToolButton::clicked, this, [this] { OpenFontDialog(); });
    QObject::connect(Swatch, &TMXShape::Clicked, this, [this] { OpenColorDialog(); });
}

void TEEEFont::Load(TMXElement* Element) {
    const TFontSpec f = Value.Get(*Element);
    NameEdit->setText(f.Name);
    SizeEdit->setText(QString::number(f.Size));
    // The swatch and DialogColor both use the colour PaintedFontColor derives from f.Color, while
    // DialogFont keeps f.Color itself.
    Swatch->SetBrushColor(PaintedFontColor(f.Color));
    DialogFont = f;
    // The colour dialog starts from the font's colour, so a cancel keeps it.
    DialogColor = PaintedFontColor(f.Color);
}

// The name is taken as typed, even when empty. A size outside Limits::FontSize, or a text like
// "-3" that is not plain digits, reverts the edit to the last accepted size. Either way, the whole
// DialogFont, colour included, is written.
void TEEEFont::CommitEdits() {
    DialogFont.Name = NameEdit->text();
    int size;
    if (ParseInt(SizeEdit->text(), size, Limits::FontSize))
        DialogFont.Size = size;
    else
        SizeEdit->setText(QString::number(DialogFont.Size));
    if (auto* t = Target()) Value.Set(*t, DialogFont);
}

void TEEEFont::OpenFontDialog() {
    // A cancelled dialog leaves DialogFont as it was, and the lines below still show it and write
    // it.
    if (auto r = PropertyDialogs().Font(DialogFont, window())) DialogFont = *r;
    // An empty name becomes "default" before it is shown and written.
    if (DialogFont.Name.isEmpty()) DialogFont.Name = QStringLiteral("default");
    Swatch->SetBrushColor(PaintedFontColor(DialogFont.Color));
    NameEdit->setText(DialogFont.Name);
    SizeEdit->setText(QString::number(DialogFont.Size));
    if (auto* t = Target()) Value.Set(*t, DialogFont);
}

void TEEEFont::OpenColorDialog() {
    // Only the colour part of DialogFont changes here. The name and size come from the last Load,
    // CommitEdits or font dialog.
    if (auto r = PropertyDialogs().Color(DialogColor, window())) DialogColor = *r;
    Swatch->SetBrushColor(DialogColor);
    DialogFont.Color = DialogColor;
    if (auto* t = Target()) Value.Set(*t, DialogFont);
}

// ---- Check box ----

TEEEAuswahlFeld::TEEEAuswahlFeld(const QString& Title, const QString& CheckCaption,
                                 TFLAccess<bool> F)
    : Flag(std::move(F)) {
    Label = MakeLabel(10, 10, 140, 20, Title.left(MaxTitle));
    Check = MakeCheck(150, 9, 210, 20, CheckCaption.left(MaxTitle));
    // As in the other check rows, clicked fires only for the user, so loading does not write the
    // flag.
    QObject::connect(Check, &QCheckBox::clicked, this, [this](bool Checked) {
        if (auto* t = Target()) Flag.Set(*t, Checked);
    });
}

void TEEEAuswahlFeld::Load(TMXElement* Element) {
    Check->setChecked(Flag.Get(*Element));
}

// ---- Description ----

TEEEBeschreibung::TEEEBeschreibung(int Height, const QString& Text) : TEEEintrag(Height) {
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The memo lies on the row's colour; the disabled row keeps its text readable.
    QPalette p = Memo->palette();
    // Every colour group gets the row's Window colour as Base and the active WindowText as Text,
    // so the memo looks the same after setEnabled(false) below.
    const QColor back = palette().color(QPalette::Window);
    const QColor text = palette().color(QPalette::Active, QPalette::WindowText);
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Base, back);
        p.setColor(g, QPalette::Text, text);
    }
    Memo->setPalette(p);
    Memo->document()->setDocumentMargin(0);
    Memo->setPlainText(Text);
    // The row is at least as high as the text needs: a longer text is never cut at the bottom.
    QTextDocument measure;
    measure.setDefaultFont(Memo->font());
    measure.setDocumentMargin(0);
    measure.setPlainText(Text);
    measure.setTextWidth(DescriptionWidth - 2);
    const int needed = MemoTop + int(std::ceil(measure.size().height())) + MemoBottom;
    GrowRow(needed);
    // After GrowRow, the memo fills the row below MemoTop; std::max keeps the height from going
    // negative.
    Memo->setGeometry(6, MemoTop, DescriptionWidth, std::max(0, height() - MemoTop));
    Memo->show();
    // Disabled, the memo never takes the focus.
    setEnabled(false);
}

// ---- File name ----

TEEEDateiauswahl::TEEEDateiauswahl(const QString& Title, TFLAccess<QString> A)
    : Value(std::move(A)) {
    Label = MakeLabel(10, 10, 130, 20, Title.left(MaxTitle));
    Edit = MakeEdit(140, 7, 187, 20, QStringLiteral("Farbe"));
    Button = MakeArrowButton();
    OnDone(Edit, [this] {
        // Stored follows the last text loaded, typed or chosen, whether or not a target took it.
        Stored = Edit->text();
        if (auto* t = Target()) Value.Set(*t, Stored);
    });
    QObject::connect(Button, &QToolButton::clicked, this, [this] { OpenDialog(); });
}

void TEEEDateiauswahl::Load(TMXElement* Element) {
    Stored = Value.Get(*Element);
    Edit->setText(Stored);
}

void TEEEDateiauswahl::OpenDialog() {
    const QString projectDir = TFileLoad::ProjectDir;
    // The dialog opens in the project folder only when both a project file name and its folder are
    // known; otherwise it opens in the working directory.
    const bool projectOpen = !TFileLoad::ProjectFileName.isEmpty() && !projectDir.isEmpty();
    const auto r =
        PropertyDialogs().SaveFile(projectOpen ? projectDir : QDir::currentPath(), window());
    // Cancelling returns before Stored, the edit or the instrument change.
    if (!r) return;
    Stored = *r;
    // A file in the project's folder is stored relative to the project.
    if (!projectDir.isEmpty() &&
        QDir::fromNativeSeparators(DirectoryPart(Stored)) == QDir::fromNativeSeparators(projectDir))
        Stored = Stored.mid(DirectoryPart(Stored).size());
    Edit->setText(Stored);
    if (auto* t = Target()) Value.Set(*t, Stored);
}
