#pragma once
// The options the program answers on the command line without opening a window: "--version"
// and "--help" print their text and end the program. Anything else is left to Qt and to the
// project argument.

#include <QString>
#include <QStringList>

#include <optional>

// The text to print for Arguments (Arguments[0] is the program), or nothing when the program
// starts as usual.
std::optional<QString> CommandLineAnswer(const QStringList& Arguments);

// "Meldrix 0.35" and a line end.
QString VersionText();
// The German help text.
QString HelpText();
