#pragma once
// The running program for the tests of the whole program: one start-up per process, the sample
// numeric display of a new project and an instrument's edit image.

#include "app/uEditMode.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/uMXNumericDisp.h"
#include "project/ui/uFileHandling.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QStringList>
#include <QTest>
#include <QTimer>

// Starts the program as its main() does; true once its window is shown. Tests open and close
// windows of their own, so closing the last one does not end the program.
[[nodiscard]] inline bool StartProgramShown() {
    QApplication::setQuitOnLastWindowClosed(false);
    StartProgram();
    return QTest::qWaitForWindowExposed(MainForm);
}

// Starts the program and waits for the window. The tests change the project, so closing the
// window goes on without saving.
inline void StartProgramForTests() {
    QVERIFY(StartProgramShown());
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

// What a message box of the main window showed: its text and its buttons' captions.
struct TBoxSeen {
    QString Text;
    QStringList Buttons;
};

// For a box that holds up the test's next step: once the event loop runs, waits for the main
// window's message box, notes what it shows in Seen and clicks the button captioned Button.
inline void AnswerBoxLater(QObject* Context, const QString& Button, TBoxSeen& Seen) {
    QTimer::singleShot(0, Context, [Button, &Seen] {
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = MainForm->findChild<QMessageBox*>()) && box->isVisible());
        Seen.Text = box->text();
        for (QAbstractButton* b : box->buttons())
            Seen.Buttons << b->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == Button) b->click();
    });
}

// The README's pictures are taken from tests that bring a dashboard to life: with
// MELDRIX_SCREENSHOTS naming a folder, Window is saved there as Name (a PNG). Without it nothing
// happens; true unless the picture could not be written.
inline bool KeepScreenshot(QWidget* Window, const QString& Name) {
    const QString folder = qEnvironmentVariable("MELDRIX_SCREENSHOTS");
    if (folder.isEmpty()) return true;
    QApplication::processEvents();
    return Window->grab().save(folder + QLatin1Char('/') + Name, "PNG");
}
