#pragma once
// The running program for the tests of the main window and the edit page: one start-up per
// process, the sample numeric display of a new project and an instrument's edit image.

#include "app/uEditMode.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "instruments/uMXNumericDisp.h"
#include "instruments/parts/uMXParts.h"
#include "project/ui/uFileHandling.h"

#include <QApplication>
#include <QTest>

// Starts the program as its main() does and waits for the window. The tests change the
// project, so closing the window goes on without saving.
inline void StartProgramForTests() {
    QApplication::setQuitOnLastWindowClosed(false);
    StartProgram();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    QTest::qWait(20); // SecondInit runs once the loop is idle
    FileHandling->AskUnsaved = [](const QString&) {
        return TFileHandling::TUnsavedChoice::Discard;
    };
}

inline TMXNumericDisp* SampleDisplay() {
    for (TElementInput* i : ElementList.Items)
        if (auto* d = dynamic_cast<TMXNumericDisp*>(i)) return d;
    return nullptr;
}

inline TEditComp* ImageOf(TMXElement* E) {
    return dynamic_cast<TEditComp*>(E->EditImage);
}
