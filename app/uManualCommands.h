#pragma once
// The run page's two manual command boxes, "Eingang" and "Ausgang": what the user typed is
// checked against the form of a command, and a box whose command was not accepted turns red,
// says why in its tooltip and flashes red. The mark goes as soon as the text is edited.

#include <QString>

#include <string_view>

class QLineEdit;
class QWidget;

// Why Command is not one command the decoder takes ("#", channel 0 to 999, "F" with a number or
// "S" with a text, ";"); empty when it is. Command is taken as it stands (no cutting).
QString CommandFormProblem(std::string_view Command);

// Why Text should not go out from the output box: it must be one or more commands back to back,
// each of the form above and at most 255 characters long. Empty when it can.
QString ManualOutputProblem(std::string_view Text);

// The input box: its text is decoded as typed (cut to 255 characters), the instruments show the
// result at once, and the box tells whether the command was taken. Flash runs on FlashPanel.
void RunManualInput(QLineEdit* Box, QWidget* FlashPanel);

// The output box: its text goes out unchanged through every port while connected, unless it is
// not made of whole commands; then nothing is sent and the box says why.
void RunManualOutput(QLineEdit* Box, QWidget* FlashPanel);
