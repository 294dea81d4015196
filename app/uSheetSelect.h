#pragma once
// The page switcher: the tab bar's change handler shows the chosen page's button strip and sheet
// and does what the page needs (dependency build, disconnect, refresh of the edit images).

#include <QObject>
#include <QString>

#include <functional>

class TSheetSelect {
public:
    TSheetSelect();

    void TabChange(QObject* Sender);
    void ShowRun();
    void ShowEdit();
    void ShowConsole();
    void ShowTerminal();
    void ShowInterface();

    // The edit page ends a running connection. Unless the user asked not to be asked again, the
    // question comes first ("Bearbeiten", "Abbrechen", "Nicht mehr fragen"); after
    // "Abbrechen" the page that was shown stays, connected.
    enum class TEditChoice { Edit, Cancel, EditDontAsk };
    // Tests put their own chooser here; the program shows the box.
    std::function<TEditChoice()> AskEdit;
    static TEditChoice AskEditBox();
    static const QString EditQuestion;
    // The status while editing has ended the connection.
    static const QString EditStatus;
    // Program preference (QSettings): false once the user chose "Nicht mehr fragen".
    static const QString AskEditKey;

    // The page shown now (the tab bar's index).
    int Shown = 0;

private:
    // True when the edit page may be shown: not connected, not to be asked, or the user agreed.
    bool MayEdit();
    bool Reverting = false;
};

extern TSheetSelect* SheetSelect;
