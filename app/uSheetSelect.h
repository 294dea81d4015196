#pragma once
// The page switcher: the tab bar's change handler shows the chosen page's button strip and sheet
// and does what the page needs (dependency build, disconnect, refresh of the edit images).

#include <QObject>

class TSheetSelect {
public:
    void TabChange(QObject* Sender);
    void ShowRun();
    void ShowEdit();
    void ShowConsole();
    void ShowTerminal();
    void ShowInterface();
};

extern TSheetSelect* SheetSelect;
