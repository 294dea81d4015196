// What the user is told about a formula that cannot be used: reason and position for every kind
// of error, and the dependency build deciding exactly as the check does.
#include "core/uTerminal.h"
#include "formula/UFormulaCheck.h"
#include "formula/UInterpreter.h"
#include "support/RecordingInput.h"

#include <QTest>

// Each data row runs through CheckSource and, unless its kind is 0, also through the dependency
// build, so an error message and the engine's decision to bind a source cannot disagree.
class TstFormulaErrors : public QObject {
    Q_OBJECT

private slots:
    // The check rows need the operator and function tables filled before any source is checked;
    // the function hint text lists min, max and pi from those tables.
    void initTestCase() {
        FillOperatorTable();
        FillFunctionTable();
        ElementsInit();
    }

    // Kind 1 is a plain formula, 2 a text channel, 3 an output channel, and 0 only checks the
    // lexer. Position counts characters from 1, and is 0 when the source is fine or the error
    // concerns the whole source.
    void check_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason"); // empty: the source is fine
        QTest::addColumn<int>("position");
        // The reason goes through fromUtf8 so that umlauts compare equal to the QString built from
        // err.Reason.
        auto row = [](const char* name, QByteArray src, int kind, const char* reason, int pos) {
            QTest::newRow(name) << src << kind << QString::fromUtf8(reason) << pos;
        };
        // Fine.
        row("sum", "#5+1", 1, "", 0);
        row("function", "min(#1;#2;5)", 1, "", 0);
        row("text channel", "#5+1", 2, "", 0);
        row("output channel", "#12", 3, "", 0);

        // Lexer.
        row("decimal comma", "#5*1,8", 1, "Zahl mit Komma: bitte Punkt verwenden (1.8)", 5);
        // The suggested number copies the digits around the comma, so "2,05" turns into 2.05, not
        // 2.5; position 2 is the comma itself.
        row("decimal comma keeps zeros", "2,05", 1, "Zahl mit Komma: bitte Punkt verwenden (2.05)",
            2);
        // In "min(1,2)" the comma is at character 6, so a function call gets both hints in one
        // reason.
        row("comma in function", "min(1,2)", 1,
            "Zahl mit Komma: bitte Punkt verwenden (1.2); Argumente mit \";\" trennen", 6);
        row("comma between args", "max(#1 , #2)", 1, "Argumente mit \";\" trennen, nicht mit \",\"",
            8);
        // In "#1 ,2" the comma follows a blank, so it is not taken as a decimal comma and gets its
        // own reason at 4.
        row("comma alone", "#1 ,2", 1,
            "\",\" ist hier nicht erlaubt: Dezimalzahlen mit Punkt schreiben", 4);
        row("unexpected char", "#5+$", 1, "Unerwartetes Zeichen \"$\"", 4);
        row("unexpected umlaut", "#5*ä+1", 1, "Unerwartetes Zeichen \"ä\"", 4);
        // Positions count characters, not UTF-8 bytes: in "'ä'+$" the "$" is character 5 although
        // the two-byte umlaut moves it to byte 6.
        row("position counts characters", "ä$", 0, "Unerwartetes Zeichen \"ä\"", 1);
        row("after umlaut", "'ä'+$", 0, "Unerwartetes Zeichen \"$\"", 5);
        // A control character is reported by its code, not printed.
        row("control char", QByteArray("#1\x01+2"), 1, "Unerwartetes Steuerzeichen (Code 1)", 3);
        row("unknown function", "sin(#1)", 1, "Unbekannte Funktion \"sin\" (bekannt: min, max, pi)",
            1);
        // Function names are case sensitive; an upper-case spelling of a known function gets the
        // lower-case hint instead of the list.
        row("function in capitals", "#2+MAX(#1;2)", 1,
            "Unbekannte Funktion \"MAX\": bitte klein schreiben (max)", 4);
        row("longer name", "minimum(1)", 1,
            "Unbekannte Funktion \"minimum\" (bekannt: min, max, pi)", 1);
        row("unknown name", "#1+abc", 1, "Unbekannter Name \"abc\"", 4);
        row("exponent", "#1*1e5", 1, "Zahl mit Exponent: bitte ohne \"e\" ausschreiben", 4);
        // Channels run from 0 to 999; the position points at the "#", not at the digits.
        row("channel out of range", "#1000+1", 1, "Kanal \"#1000\" außerhalb 0 bis 999", 1);
        row("bare hash", "2*#", 1, "Kanalnummer fehlt nach \"#\"", 3);
        row("int too big", "99999999999", 1, "Zahl zu groß: 99999999999", 1);
        row("two points", "#1+1.2.3", 1, "Zahl mit mehr als einem Punkt: 1.2.3", 4);
        row("open quote", "#1+'abc", 1, "Anführungszeichen nicht geschlossen", 4);

        // Parser.
        row("missing operand at end", "#5+", 1, "Operand fehlt am Ende", 3);
        row("minus alone", "-", 1, "Operand fehlt am Ende", 1);
        row("missing operand", "*5", 1, "Operand fehlt vor \"*\"", 1);
        row("empty brackets", "()", 1, "Operand fehlt vor \")\"", 2);
        row("missing operator", "#1 #2", 1, "Operator fehlt vor \"#2\"", 4);
        row("missing operator before bracket", "2(3)", 1, "Operator fehlt vor \"(\"", 2);
        row("missing close", "(#1+2", 1, "Klammer \")\" fehlt", 1);
        row("missing close of function", "max(#1;2", 1, "Klammer \")\" fehlt", 4);
        row("trailing close", "5)", 1, "Klammer \")\" ohne passende \"(\"", 2);
        row("trailing argument", "5;6", 1, "\";\" trennt nur Funktionsargumente, z.B. min(1;2)", 2);
        row("semicolon in brackets", "(1;2)", 1,
            "\";\" trennt nur Funktionsargumente, z.B. min(1;2)", 3);
        row("sign inside", "2*-3", 1,
            "Vorzeichen \"-\" nur am Anfang oder in Klammern, z.B. 2*(-3)", 3);
        row("assign", "#1=2", 1, "\"=\" ist kein Rechenzeichen: zum Vergleichen \"==\"", 3);
        row("string operand", "'a'+1", 1, "Text in Anführungszeichen ist in Formeln nicht erlaubt",
            1);
        row("function without brackets", "pi+1", 1, "Funktion \"pi\" braucht Klammern, z.B. pi()",
            1);
        row("min without brackets", "min", 1, "Funktion \"min\" braucht Klammern, z.B. min(#1;#2)",
            1);
        row("pi with argument", "pi(1)", 1, "pi erwartet keine Argumente, nicht 1", 1);
        row("min without argument", "1+min()", 1, "min erwartet mindestens 1 Argument, nicht 0", 3);
        // With 600 open brackets the error falls at the 501st, so 500 levels of nesting are still
        // accepted.
        row("too deep", QByteArray(600, '('), 1, "Formel zu tief verschachtelt", 501);
        row("empty", "", 1, "Formel ist leer", 0);
        row("blanks", "  \t", 1, "Formel ist leer", 0);

        // One channel for text and output instruments.
        row("no channel", "7", 3, "Kein Kanal angegeben, z.B. #5", 0);
        row("two channels", "#5+#6", 2, "Nur ein Kanal erlaubt, z.B. #5", 4);
        // The lexer error at "x" (character 4) is reported rather than the ";" at 3, so lexing of
        // the whole source comes before parsing.
        row("output lexer error", "#5;x", 3, "Unbekannter Name \"x\"", 4);
    }
    // The return value must be true exactly when the expected reason is empty.
    void check() {
        QFETCH(QByteArray, source);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QFETCH(int, position);
        TFormulaError err;
        const bool ok = CheckSource(source.toStdString(), kind, err);
        QCOMPARE(QString::fromStdString(err.Reason), reason);
        QCOMPARE(err.Position, position);
        QCOMPARE(ok, reason.isEmpty());

        // The dependency build comes to the same verdict (the engine binds only what the
        // editor calls fine).
        if (kind == 0) return;
        TTerminal term;
        // The source is set after construction, so UpdateChannelDependencies is the step that
        // judges it, and SourceValid has to equal CheckSource's result.
        auto* e = new TRecordingInput(kind, "");
        e->Source = source.toStdString();
        UpdateChannelDependencies(term);
        QCOMPARE(e->SourceValid, ok);
        delete e;
    }

    // FormulaErrorText appends the position as ", an Stelle 5" only when it is nonzero; the empty
    // source at position 0 gets the bare reason.
    void textWithPosition() {
        TFormulaError err;
        QVERIFY(!CheckSource("#5*1,8", 1, err));
        QCOMPARE(QString::fromStdString(FormulaErrorText(err)),
                 QString::fromUtf8("Zahl mit Komma: bitte Punkt verwenden (1.8), an Stelle 5"));
        QVERIFY(!CheckSource("", 1, err));
        QCOMPARE(QString::fromStdString(FormulaErrorText(err)), QString("Formel ist leer"));
    }

    // The optional fourth argument gets the channel: blanks and leading zeros still give 42; with
    // two channels the first is reported although the check fails; with no channel it becomes -1.
    void channelOfOutput() {
        TFormulaError err;
        int ch = 0;
        QVERIFY(CheckSource(" #042 ", 3, err, &ch));
        QCOMPARE(ch, 42);
        QVERIFY(!CheckSource("#7+#8", 3, err, &ch));
        QCOMPARE(ch, 7);
        QVERIFY(!CheckSource("x", 3, err, &ch));
        QCOMPARE(ch, -1);
    }
};

QTEST_GUILESS_MAIN(TstFormulaErrors)
#include "tst_formulaerrors.moc"
