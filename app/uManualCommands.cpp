/*
 * Checks and carries out the two manual command boxes. CommandFormProblem judges the form of a
 * single command and returns a German reason, or an empty string when the form is fine.
 * ManualOutputProblem splits a text at each ';' and runs that check on every piece. RunManualInput
 * hands the text to the terminal first and only then explains a refusal, while RunManualOutput
 * checks first and sends only a text without a problem. Both end in MarkBox, which colours the box
 * and sets its tooltip, and in Flash, which animates the panel.
 */
#include "app/uManualCommands.h"

#include "core/uConvert.h"
#include "core/uTerminal.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/uMXStringSend.h"

#include <QLineEdit>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

QString Quoted(std::string_view T) {
    return QStringLiteral("„") + QString::fromUtf8(T.data(), qsizetype(T.size())) +
           QStringLiteral("“");
}

// Marks Box as refused with Reason (or clears the mark for an empty Reason); Note is a tooltip
// that does not mark. The mark goes with the next edit of the text.
void MarkBox(QLineEdit* Box, const QString& Reason, const QString& Note = {}) {
    // The box's own look, remembered once, so the mark can be taken back.
    if (!Box->property("manualNormal").isValid()) {
        // The palette is saved before any mark is applied, and every call starts from it, so
        // marking twice does not lose the box's normal colours.
        Box->setProperty("manualNormal", Box->palette());
        // Connected only on this first call, so every later edit clears the mark through a single
        // connection rather than one per refusal.
        QObject::connect(Box, &QLineEdit::textEdited, Box, [Box] { MarkBox(Box, {}); });
    }
    QPalette p = Box->property("manualNormal").value<QPalette>();
    if (!Reason.isEmpty()) p.setColor(QPalette::Base, InvalidEditColor());
    Box->setPalette(p);
    // A refusal's reason wins over the note; with neither, the tooltip is cleared.
    Box->setToolTip(Reason.isEmpty() ? Note : Reason);
}

void Flash(QWidget* Panel, bool Refused) {
    if (Panel)
        new TAnim(Panel, Panel->width(), 6, Refused ? TAnim::RefusedColor() : TAnim::SentColor());
}

} // namespace

// Checks in a fixed order and returns the first problem: empty text, the leading '#', the length,
// the final ';', the type letter, the channel digits, then the number after 'F'. Example
// '#5F12,3;': L is 8, C[2] is 'F' so t is 2, the channel is '5', and the number checked is the
// four characters '12,3'.
QString CommandFormProblem(std::string_view C) {
    const std::size_t L = C.size();
    if (L == 0) return QStringLiteral("Kein Befehl eingegeben, z.B. #5F12,3;");
    if (C[0] != '#') return QStringLiteral("Befehl muss mit „#“ beginnen, z.B. #5F12,3;");
    // The length is checked before the ';', so an over-long text is named as too long whatever it
    // ends with.
    if (L > std::size_t(TTerminal::MaxCommandLength))
        return QStringLiteral("Befehl zu lang: %1 Zeichen, höchstens %2 sind möglich")
            .arg(L)
            .arg(TTerminal::MaxCommandLength);
    if (C[L - 1] != ';') return QStringLiteral("Befehl muss mit „;“ enden");
    // The type letter stands right after one, two or three digits; the first match wins.
    std::size_t t = 0;
    // Only positions 2 to 4 are looked at, so the channel has one to three characters; in '#123S;'
    // t is 4.
    for (std::size_t i = 2; i <= 4 && i < L && t == 0; ++i)
        if (C[i] == 'F' || C[i] == 'S') t = i;
    if (t == 0) {
        for (std::size_t i = 2; i <= 4 && i < L; ++i)
            if (C[i] == 'f' || C[i] == 's')
                return QStringLiteral("Typbuchstabe groß schreiben: „F“ oder „S“");
        return QStringLiteral("Nach „#“ folgen Kanal (0 bis 999) und „F“ oder „S“, "
                              "z.B. #5F12,3;");
    }
    // Every character between '#' and the letter must be a digit; '#1aF3;' is refused here with
    // '1a' quoted.
    for (std::size_t i = 1; i < t; ++i)
        if (!IsDigit(C[i]))
            return QStringLiteral("Kanalnummer darf nur Ziffern enthalten: ") +
                   Quoted(C.substr(1, t - 1));
    if (C[t] == 'F') {
        // Everything after 'F' except the final ';': t + 1 characters stand before it and one
        // after, hence L - 2 - t.
        const std::string_view number = C.substr(t + 1, L - 2 - t);
        bool ok = false;
        TextToReal(number, ok);
        // Tested after the conversion but returned first, so an empty or blank number is reported
        // as missing rather than unreadable. The text of an 'S' command is not checked at all.
        if (number.find_first_not_of(" \t") == std::string_view::npos)
            return QStringLiteral("Zahl fehlt nach „F“");
        if (!ok) return QStringLiteral("Zahl nicht lesbar: ") + Quoted(number);
    }
    return {};
}

QString ManualOutputProblem(std::string_view Text) {
    if (Text.empty()) return QStringLiteral("Kein Befehl eingegeben, z.B. #25STest;");
    // Walks the text command by command; each piece runs from p through the next ';'. A piece
    // without a ';' is the rest of the text, which fails the ';' check and so ends the loop.
    // Example: '#1Sa; #2F3;' gives two good pieces and an empty result, and a fault in the second
    // piece comes back prefixed with 'Befehl 2: '.
    std::size_t p = 0;
    int count = 0;
    // Blanks between commands are harmless: receivers skip everything outside "#" ... ";".
    auto skipBlanks = [&] {
        while (p < Text.size() && IsBlank(Text[p]))
            ++p;
    };
    skipBlanks();
    while (p < Text.size()) {
        const std::size_t end = Text.find(';', p);
        const std::string_view part =
            Text.substr(p, end == std::string_view::npos ? std::string_view::npos : end + 1 - p);
        QString why = CommandFormProblem(part);
        if (!why.isEmpty()) {
            ++count;
            return count > 1 ? QStringLiteral("Befehl %1: ").arg(count) + why : why;
        }
        ++count;
        p = end + 1;
        skipBlanks();
    }
    // Reached when the text holds only blanks.
    if (count == 0) return QStringLiteral("Kein Befehl eingegeben, z.B. #25STest;");
    return {};
}

void RunManualInput(QLineEdit* Box, QWidget* FlashPanel) {
    const std::string text = Box->text().toUtf8().toStdString();
    // The text goes to the terminal before it is checked, so the check only explains a refusal
    // afterwards.
    const bool forwarded = Terminal->ManualInput(text);
    // The decoder saw the text cut to 255 characters; a longer text is named as such.
    const std::string_view cut =
        std::string_view(text).substr(0, std::size_t(TTerminal::MaxCommandLength));
    QString why = CommandFormProblem(cut);
    // When the 255-character cut fails and the text was longer, the whole text is judged instead,
    // which reports it as too long.
    if (!why.isEmpty() && cut.size() < text.size()) why = CommandFormProblem(text);
    QString note;
    if (why.isEmpty() && !forwarded) {
        // The form was fine: channel 0 needs the console, any other channel an instrument.
        std::size_t t = 2;
        while (cut[t] != 'F' && cut[t] != 'S')
            ++t;
        bool ok = false;
        const int channel = DigitsToInt(cut.substr(1, t - 1), ok);
        // Only channel 0 counts as a refusal; for any other channel the box stays unmarked and
        // only its tooltip notes that nothing reads the channel.
        if (channel == 0)
            why = QStringLiteral("Konsole ist nicht aktiv: Kanal 0 wird nicht angezeigt");
        else
            note = QStringLiteral("Kanal %1 gespeichert; kein Instrument liest ihn").arg(channel);
    }
    MarkBox(Box, why.isEmpty() ? QString() : QStringLiteral("Befehl nicht übernommen: ") + why,
            note);
    Flash(FlashPanel, !why.isEmpty());
}

void RunManualOutput(QLineEdit* Box, QWidget* FlashPanel) {
    const std::string text = Box->text().toUtf8().toStdString();
    const QString why = ManualOutputProblem(text);
    // Nothing is sent unless every command in the text passes.
    if (why.isEmpty()) Terminal->ManualOutput(text);
    MarkBox(Box, why.isEmpty() ? QString() : QStringLiteral("Nicht gesendet: ") + why);
    Flash(FlashPanel, !why.isEmpty());
}
