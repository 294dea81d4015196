#pragma once
// The pages of the property panel. Each instrument class builds one page at start-up (its
// EEInit) from the entry kinds below; an entry is one row of small widgets bound to one or two
// accessor pairs of the class. The accessors are stored unbound and applied to CurrentElement
// (uPropertyForm) at the moment a change is committed, the same way the settings sets work.
//
// Committing: an edit commits when editing is done (Enter, or leaving it with a changed text);
// a check box commits on every click.

#include "instruments/model/uLimits.h"
#include "project/uFileLoader.h"

#include <QFrame>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class TMXElement;
class TMXShape;

// The dialogs the entries open. The program uses the real dialogs; tests replace them.
struct TPropertyDialogs {
    // Each returns the chosen value, or nothing when the user cancels.
    std::function<std::optional<std::int32_t>(std::int32_t Initial, QWidget* Parent)> Color;
    std::function<std::optional<TFontSpec>(const TFontSpec& Initial, QWidget* Parent)> Font;
    std::function<std::optional<QString>(const QString& StartDir, QWidget* Parent)> SaveFile;
    // A message box with an OK button.
    std::function<void(const QString& Text)> Message;
    // Runs a dialog the real runners above built, modally; returns QDialog::Accepted or
    // Rejected. Tests drive the real dialogs through it.
    std::function<int(QDialog& Dialog)> Exec;
};
TPropertyDialogs& PropertyDialogs();
// Puts the real dialogs back.
void UseRealPropertyDialogs();

class TEEEintrag;

class TPropertyEditor {
public:
    virtual ~TPropertyEditor() = default;
};

// One page: the entries of one instrument class in a vertically scrolling box.
class TEEListing : public TPropertyEditor {
public:
    explicit TEEListing(QWidget* Owner);
    ~TEEListing() override;

    // Every entry reads its values from Element, top to bottom.
    void Load(TMXElement* Element);

    std::vector<TEEEintrag*> Entries;
    QPointer<QScrollArea> ScrollBox;
    // The rows' parent inside the scroll box; as high as the rows together.
    QWidget* Content = nullptr;
    int NextRowTop = 0;
};

// The pages by ElementType.
extern std::map<int, std::unique_ptr<TEEListing>> PropertyPages;
// The page of an ElementType, or nullptr.
TEEListing* PropertyPage(int ElementType);
// ElementType of the page shown last (after start-up: of the page built last).
extern int PageIndex;

// ---- Entry kinds ----

class TEEEintrag : public QFrame {
public:
    static constexpr int RowHeight = 40;
    static constexpr int RowWidth = 380;
    static constexpr int MaxTitle = 32;
    static constexpr int MaxCaption = 10;

    // Places the row at the building page's next row top, Height high, and appends it.
    explicit TEEEintrag(int Height = RowHeight);
    virtual void Load(TMXElement* Element);

protected:
    QLabel* MakeLabel(int X, int Y, int W, int H, const QString& Text);
    QLineEdit* MakeEdit(int X, int Y, int W, int H, const QString& Text);
    QCheckBox* MakeCheck(int X, int Y, int W, int H, const QString& Text);
    QToolButton* MakeArrowButton();
    TMXShape* MakeSwatch(int X, int Y, int W, int H);
    // The row being built (the page's last) grows to Height; the rows after it start lower.
    void GrowRow(int Height);
    // Commits Edit's text through F when editing of Edit is done.
    void OnDone(QLineEdit* Edit, std::function<void()> F);
    // The instrument a commit writes to, or nullptr when none is shown.
    static TSaveable* Target();
};

class TEEETitel : public TEEEintrag {
public:
    explicit TEEETitel(const QString& Title);
    QLabel* Label;
};

class TEEELinie : public TEEEintrag {
public:
    TEEELinie();
    TMXShape* Shape;
};

class TEEEZeichenfeld : public TEEEintrag {
public:
    TEEEZeichenfeld(const QString& Title, TFLAccess<QString> Text);
    void Load(TMXElement* Element) override;
    QLabel* Label;
    QLineEdit* Edit;
    TFLAccess<QString> Text;
};

class TEEEZeichenUAuswahl : public TEEEintrag {
public:
    TEEEZeichenUAuswahl(const QString& Title, const QString& CheckCaption, TFLAccess<QString> Text,
                        TFLAccess<bool> Flag);
    void Load(TMXElement* Element) override;
    QLabel* Label;
    QLineEdit* Edit;
    QCheckBox* Check;
    TFLAccess<QString> Text;
    TFLAccess<bool> Flag;
};

class TEEEEingangUAuswahl : public TEEEZeichenUAuswahl {
public:
    TEEEEingangUAuswahl(const QString& Title, const QString& CheckCaption, TFLAccess<QString> Text,
                        TFLAccess<bool> Flag);
    QLabel* Sign;
};

class TEEEAusgangUAuswahl : public TEEEZeichenUAuswahl {
public:
    TEEEAusgangUAuswahl(const QString& Title, const QString& CheckCaption, TFLAccess<QString> Text,
                        TFLAccess<bool> Flag);
    QLabel* Sign;
};

class TEEEEingang : public TEEEintrag {
public:
    explicit TEEEEingang(TFLAccess<QString> Text);
    void Load(TMXElement* Element) override;
    QLabel* Label;
    QLabel* Sign;
    QLineEdit* Edit;
    TFLAccess<QString> Text;
};

// Title and two captioned edits.
class TEEEPaarFeld : public TEEEintrag {
public:
    TEEEPaarFeld(const QString& Title, const QString& Caption1, const QString& Caption2);
    QLabel* Label;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
};

class TEEEIntPaar : public TEEEPaarFeld {
public:
    TEEEIntPaar(const QString& Title, const QString& Caption1, const QString& Caption2,
                TFLAccess<int> First, TFLAccess<int> Second,
                Limits::TIntRange Range1 = Limits::AnyInt,
                Limits::TIntRange Range2 = Limits::AnyInt);
    void Load(TMXElement* Element) override;
    TFLAccess<int> First, Second;
    // A number outside its range is refused like an invalid text.
    Limits::TIntRange Range1, Range2;
};

class TEEERealPaar : public TEEEPaarFeld {
public:
    TEEERealPaar(const QString& Title, const QString& Caption1, const QString& Caption2,
                 TFLAccess<double> First, TFLAccess<double> Second,
                 Limits::TRealRange Range1 = Limits::AnyReal,
                 Limits::TRealRange Range2 = Limits::AnyReal);
    void Load(TMXElement* Element) override;
    TFLAccess<double> First, Second;
    Limits::TRealRange Range1, Range2;
};

// Title and one edit.
class TEEEEinfachFeld : public TEEEintrag {
public:
    explicit TEEEEinfachFeld(const QString& Title);
    QLabel* Label;
    QLineEdit* Edit;
};

class TEEEIntFeld : public TEEEEinfachFeld {
public:
    TEEEIntFeld(const QString& Title, TFLAccess<int> Value,
                Limits::TIntRange Range = Limits::AnyInt);
    void Load(TMXElement* Element) override;
    TFLAccess<int> Value;
    Limits::TIntRange Range;
};

class TEEERealFeld : public TEEEEinfachFeld {
public:
    TEEERealFeld(const QString& Title, TFLAccess<double> Value,
                 Limits::TRealRange Range = Limits::AnyReal);
    void Load(TMXElement* Element) override;
    TFLAccess<double> Value;
    Limits::TRealRange Range;
};

// Two captions, two edits.
class TEEEDoppelFeld : public TEEEintrag {
public:
    TEEEDoppelFeld(const QString& Caption1, const QString& Caption2);
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
};

class TEEEIntDoppel : public TEEEDoppelFeld {
public:
    TEEEIntDoppel(const QString& Caption1, const QString& Caption2, TFLAccess<int> First,
                  TFLAccess<int> Second, Limits::TIntRange Range1 = Limits::AnyInt,
                  Limits::TIntRange Range2 = Limits::AnyInt);
    void Load(TMXElement* Element) override;
    TFLAccess<int> First, Second;
    Limits::TIntRange Range1, Range2;
};

class TEEERealDoppel : public TEEEDoppelFeld {
public:
    TEEERealDoppel(const QString& Caption1, const QString& Caption2, TFLAccess<double> First,
                   TFLAccess<double> Second, Limits::TRealRange Range1 = Limits::AnyReal,
                   Limits::TRealRange Range2 = Limits::AnyReal);
    void Load(TMXElement* Element) override;
    TFLAccess<double> First, Second;
    Limits::TRealRange Range1, Range2;
};

class TEEEFarbe : public TEEEintrag {
public:
    TEEEFarbe(const QString& Title, TFLAccess<std::int32_t> Value);
    void Load(TMXElement* Element) override;
    // Opens the colour dialog (swatch or button); OK or cancel, its colour is written.
    void OpenDialog();
    QLabel* Label;
    QLineEdit* Edit;
    TMXShape* Swatch;
    QToolButton* Button;
    TFLAccess<std::int32_t> Value;
    // The colour dialog's colour: kept between openings, as a dialog keeps it.
    std::int32_t DialogColor = 0;

private:
    void Apply(std::int32_t C);
};

class TEEEFont : public TEEEintrag {
public:
    TEEEFont(const QString& Title, TFLAccess<TFontSpec> Value);
    void Load(TMXElement* Element) override;
    void OpenFontDialog();
    void OpenColorDialog();
    QLabel* Label;
    QLineEdit* NameEdit;
    QLineEdit* SizeEdit;
    TMXShape* Swatch;
    QToolButton* Button;
    TFLAccess<TFontSpec> Value;
    // The font dialog's font: the entry's own copy of the font being edited.
    TFontSpec DialogFont;
    std::int32_t DialogColor = 0;

private:
    void CommitEdits();
};

class TEEEAuswahlFeld : public TEEEintrag {
public:
    TEEEAuswahlFeld(const QString& Title, const QString& CheckCaption, TFLAccess<bool> Flag);
    void Load(TMXElement* Element) override;
    QLabel* Label;
    QCheckBox* Check;
    TFLAccess<bool> Flag;
};

class TEEEBeschreibung : public TEEEintrag {
public:
    // Height is the least height: a row whose text needs more grows.
    TEEEBeschreibung(int Height, const QString& Text);
    QPlainTextEdit* Memo;
    static constexpr int MemoTop = 10;
    static constexpr int MemoBottom = 6;
    static constexpr int DescriptionWidth = 360;
};

class TEEEDateiauswahl : public TEEEintrag {
public:
    TEEEDateiauswahl(const QString& Title, TFLAccess<QString> Value);
    void Load(TMXElement* Element) override;
    void OpenDialog();
    QLabel* Label;
    QLineEdit* Edit;
    QToolButton* Button;
    TFLAccess<QString> Value;
    QString Stored;
};

// ---- Building pages (the classes' EEInit, at start-up) ----
namespace EE {
// A new page for ElementType; it becomes the building page.
TEEListing* NewPage(int ElementType);
TEEETitel* Title(const QString& Text);
TEEELinie* Line();
TEEEZeichenfeld* TextField(const QString& Label, TFLAccess<QString> Text);
TEEEZeichenUAuswahl* TextWithShow(const QString& Label, const QString& CheckCaption,
                                  TFLAccess<QString> Text, TFLAccess<bool> Show);
TEEEEingangUAuswahl* InputWithShow(const QString& Label, const QString& CheckCaption,
                                   TFLAccess<QString> Text, TFLAccess<bool> Show);
TEEEAusgangUAuswahl* OutputWithShow(const QString& Label, const QString& CheckCaption,
                                    TFLAccess<QString> Text, TFLAccess<bool> Show);
TEEEEingang* Input(TFLAccess<QString> Text);
TEEEIntPaar* IntPair(const QString& Title, const QString& Caption1, const QString& Caption2,
                     TFLAccess<int> First, TFLAccess<int> Second,
                     Limits::TIntRange Range1 = Limits::AnyInt,
                     Limits::TIntRange Range2 = Limits::AnyInt);
TEEERealPaar* RealPair(const QString& Title, const QString& Caption1, const QString& Caption2,
                       TFLAccess<double> First, TFLAccess<double> Second,
                       Limits::TRealRange Range1 = Limits::AnyReal,
                       Limits::TRealRange Range2 = Limits::AnyReal);
// The rows "Position" (X, Y) and "Abmaße" (Breite, Höhe) that every instrument's page has.
void PositionAndSize();
TEEEIntFeld* IntField(const QString& Title, TFLAccess<int> Value,
                      Limits::TIntRange Range = Limits::AnyInt);
TEEERealFeld* RealField(const QString& Title, TFLAccess<double> Value,
                        Limits::TRealRange Range = Limits::AnyReal);
TEEEIntDoppel* IntDouble(const QString& Caption1, const QString& Caption2, TFLAccess<int> First,
                         TFLAccess<int> Second, Limits::TIntRange Range1 = Limits::AnyInt,
                         Limits::TIntRange Range2 = Limits::AnyInt);
TEEERealDoppel* RealDouble(const QString& Caption1, const QString& Caption2,
                           TFLAccess<double> First, TFLAccess<double> Second,
                           Limits::TRealRange Range1 = Limits::AnyReal,
                           Limits::TRealRange Range2 = Limits::AnyReal);
TEEEFarbe* Color(const QString& Title, TFLAccess<std::int32_t> Value);
TEEEFont* Font(const QString& Title, TFLAccess<TFontSpec> Value);
TEEEDateiauswahl* FileName(const QString& Title, TFLAccess<QString> Value);
TEEEAuswahlFeld* CheckBox(const QString& Label, const QString& CheckCaption, TFLAccess<bool> Flag);
TEEEBeschreibung* Description(int Height, const QString& Text);
// Hides the building page until it is shown.
void EndPage();
} // namespace EE
