#pragma once
// The program speaks German whatever the system's language: Qt's own texts (dialog buttons,
// file, colour and font dialogs, message boxes) come from Qt's German catalogue. Numbers keep
// following the system's regional settings, so the default locale is left alone.
//
// The window is laid out for fonts that Linux machines lack; each gets a free face of nearly
// the same widths, so the specified widget sizes hold their captions. Only the lookup changes:
// a font name the user chose is stored and shown as chosen.

#include <QString>
#include <QStringList>

class QCoreApplication;

// Loads Qt's German catalogue into App (once) and installs it. Returns the catalogue's file, or
// an empty text when none was found (Qt's texts then stay English).
QString InstallGermanTranslation(QCoreApplication& App);

// The stand-ins for the window's fonts, closest widths first.
QStringList FontStandIns(const QString& Family);

// Registers the stand-ins as family substitutions. Safe to call more than once.
void InstallFontSubstitutions();
