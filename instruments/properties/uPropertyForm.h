#pragma once
// The property panel: the column of the main window in which the settings of the one selected
// instrument are edited. It holds one page per instrument class (uPropertyEditor); ShowPage fills
// the page of an instrument's class from that instrument, HidePage commits and hides.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class TMXElement;

class TPropertyForm : public QWidget {
    Q_OBJECT
public:
    // Parent is the main window's property area, which ShowPage shows and HidePage hides; the
    // form fills it.
    explicit TPropertyForm(QWidget* Parent = nullptr);
    // The pages live on the form and go with it.
    ~TPropertyForm() override;

    // The widget that is shown and hidden with the panel: the parent area, or the form itself.
    QWidget* Panel();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* e) override;
};

extern TPropertyForm* PropertyForm;
// The instrument whose values the shown page edits; cleared when it is destroyed.
extern QPointer<TMXElement> CurrentElement;

// Shows the page of Element's class, every entry filled from Element.
void ShowPage(TMXElement* Element);
// Commits the entry being edited and hides the panel; nothing if it is hidden already.
void HidePage();
// The shown page reads its values from its instrument again, after the instrument changed by
// other means than the panel (moved with the arrow keys); nothing while the panel is hidden.
void ReloadPage();

// The 28 x 28 picture of the panel's dialog buttons: a dark grey chevron on white.
const QPixmap& ArrowPicture();
