// Lexer token lists, parser RPN order, evaluation results and the dependency build.
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "formula/UParser.h"
#include "support/RecordingInput.h"

#include <QLocale>
#include <QTest>

#include <cmath>

namespace {

// Renders one token as text for comparison. Integers are plain, reals get an "r" prefix, strings
// get single quotes, channels get "#", and functions show name and argument count, as in "pi/0".
// Op and Func are 1-based, hence the "- 1" when indexing the tables.
QString TokenText(const TToken* t) {
    switch (t->TokenType) {
    case ttInt:
        return QString::number(static_cast<const TIntToken*>(t)->Value);
    case ttReal:
        return "r" + QString::number(static_cast<const TRealToken*>(t)->Value);
    case ttString:
        return "'" + QString::fromStdString(static_cast<const TStringToken*>(t)->Text) + "'";
    case ttChannel:
        return "#" + QString::number(static_cast<const TChannelToken*>(t)->Channel);
    case ttOperator:
        return QString::fromLatin1(
            OperatorTable()[static_cast<const TOperatorToken*>(t)->Op - 1].Text);
    case ttFunction: {
        auto* f = static_cast<const TFunctionToken*>(t);
        return QString::fromLatin1(FunctionTable()[f->Func - 1].Name) + "/" +
               QString::number(f->ArgCount);
    }
    }
    // This is reached only for a token type that no case handles.
    return "?";
}

// Serves both TTokenList and TProgram. &*t turns each dereferenceable element into the plain
// pointer that TokenText takes, and the results are joined by single spaces.
template <class List> QString Dump(const List& l) {
    QStringList s;
    for (const auto& t : l)
        s << TokenText(&*t);
    return s.join(' ');
}

} // namespace

class TstFormula : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;

private slots:
    void initTestCase() {
        // TokenText reads these tables, so they must be filled before any row runs.
        FillOperatorTable();
        FillFunctionTable();
    }
    void init() {
        // Each test starts with fresh elements, no deliveries and a new terminal, so channel
        // values from one test cannot show up in the next.
        ElementsInit();
        Deliveries().clear();
        term = std::make_unique<TTerminal>();
    }
    void cleanup() {
        while (ElementList.Count() > 0)
            delete ElementList[ElementList.Count() - 1];
        // lexer switches the default locale to German. Resetting it here stops a comma locale from
        // leaking into later tests.
        QLocale::setDefault(QLocale::c());
    }

    void lexer_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("tokens");
        QTest::addColumn<QString>("channels");
        // Channels are listed in lexing order with duplicates kept. A row that fails still shows
        // the tokens lexed before the error: "#3+#1000" yields "#3 + #1000" but only channel 3,
        // since 999 is the highest channel that is accepted.
        QTest::newRow("simple") << QByteArray("#5+1") << true << "#5 + 1"
                                << "5";
        QTest::newRow("leading zeros") << QByteArray("#005") << true << "#5"
                                       << "5";
        QTest::newRow("duplicates kept") << QByteArray("#5 + #5") << true << "#5 + #5"
                                         << "5 5";
        QTest::newRow("real") << QByteArray("2.5*#1") << true << "r2.5 * #1"
                              << "1";
        // "2,5" lexes as 2, comma, 5 under both locales, because the comma is always the operator
        // and never a decimal separator.
        QTest::newRow("comma is an operator") << QByteArray("2,5*#1") << true << "2 , 5 * #1"
                                              << "1";
        QTest::newRow("two-char operator") << QByteArray("#1<=#2") << true << "#1 <= #2"
                                           << "1 2";
        QTest::newRow("all operators") << QByteArray("== /= < <= > >= = ( ) , ; + - * / ^") << true
                                       << "== /= < <= > >= = ( ) , ; + - * / ^"
                                       << "";
        // "<=>==" shows longest match: it lexes as "<=", then ">=", then "=".
        QTest::newRow("longest wins") << QByteArray("<=>==") << true << "<= >= ="
                                      << "";
        QTest::newRow("pi") << QByteArray("pi()") << true << "pi/0 ( )"
                            << "";
        // Inside a string, "/'" stands for a quote. A string opened with a double quote ends at a
        // single one.
        QTest::newRow("escaped quote") << QByteArray("'it/'s'") << true << "'it's'"
                                       << "";
        QTest::newRow("double quote ends") << QByteArray("\"ab'") << true << "'ab'"
                                           << "";
        // "minimum" matches the function "min" as a prefix, and the leftover "imum" then fails the
        // lexing.
        QTest::newRow("prefix function") << QByteArray("minimum") << false << "min/0"
                                         << "";
        QTest::newRow("trailing controls") << QByteArray("#7\r\n\t ") << true << "#7"
                                           << "7";
        QTest::newRow("tab between") << QByteArray("1\t+\t2") << true << "1 + 2"
                                     << "";
        QTest::newRow("channel 1000") << QByteArray("#1000") << false << "#1000"
                                      << "";
        QTest::newRow("channel before error") << QByteArray("#3+#1000") << false << "#3 + #1000"
                                              << "3";
        QTest::newRow("bare hash") << QByteArray("#") << false << ""
                                   << "";
        QTest::newRow("hash letter") << QByteArray("#x") << false << ""
                                     << "";
        QTest::newRow("identifier") << QByteArray("a<=b") << false << ""
                                    << "";
        QTest::newRow("two points") << QByteArray("1.2.3") << false << ""
                                    << "";
        QTest::newRow("int overflow") << QByteArray("99999999999") << false << ""
                                      << "";
        QTest::newRow("unterminated string") << QByteArray("'abc") << false << ""
                                             << "";
        QTest::newRow("blank") << QByteArray("   ") << false << ""
                               << "";
        QTest::newRow("empty") << QByteArray("") << false << ""
                               << "";
        QTest::newRow("8-bit") << QByteArray("#1+\xE4") << false << "#1 +"
                               << "1";
        QTest::newRow("nul byte") << QByteArray("#1\0+2", 5) << false << "#1"
                                  << "1";
        QTest::newRow("channel 999") << QByteArray("#999") << true << "#999"
                                     << "999";
        QTest::newRow("int32 max") << QByteArray("2147483647") << true << "2147483647"
                                   << "";
        // The lexer stops at the "e" of "1e308", so exponent notation is refused after the 1 is
        // taken.
        QTest::newRow("exponent refused") << QByteArray("1e308") << false << "1"
                                          << "";
    }
    // Every row runs twice, once under the C locale and once under the German one, so lexing must
    // give the same tokens and channels whatever the default decimal separator is.
    void lexer() {
        QFETCH(QByteArray, source);
        QFETCH(bool, ok);
        QFETCH(QString, tokens);
        QFETCH(QString, channels);
        for (char sep : {'.', ','}) {
            QLocale::setDefault(sep == ',' ? QLocale(QLocale::German) : QLocale::c());
            TTokenList t;
            TIntList c;
            QCOMPARE(Tokenise(source.toStdString(), t, c), ok);
            QCOMPARE(Dump(t), tokens);
            QStringList cs;
            for (int v : c.Items)
                cs << QString::number(v);
            QCOMPARE(cs.join(' '), channels);
        }
    }

    void parser_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("rpn");
        // The expected RPN shows the rules. Power is left-associative, so "2^3^2" is (2^3)^2.
        // Function arguments are separated by ";", and pi needs an empty bracket.
        QTest::newRow("precedence") << QByteArray("#1+#2*2") << true << "#1 #2 2 * +";
        QTest::newRow("brackets") << QByteArray("(#1+#2)*2") << true << "#1 #2 + 2 *";
        QTest::newRow("left assoc") << QByteArray("1-2-3") << true << "1 2 - 3 -";
        QTest::newRow("power left assoc") << QByteArray("2^3^2") << true << "2 3 ^ 2 ^";
        QTest::newRow("mixed") << QByteArray("1+2^3*4") << true << "1 2 3 ^ 4 * +";
        QTest::newRow("min") << QByteArray("min(#1;#2;5)") << true << "#1 #2 5 min/3";
        QTest::newRow("nested fn")
            << QByteArray("max(min(1;2);3)+1") << true << "1 2 min/2 3 max/2 1 +";
        QTest::newRow("pi") << QByteArray("pi()") << true << "pi/0";
        // Unary minus becomes a -1 pushed before its operand and a multiplication after it. It is
        // allowed only at the start, after "(" or after ";", which is why "2*-3", "2^-1" and "--5"
        // fail.
        QTest::newRow("negation") << QByteArray("-#5+1") << true << "-1 #5 * 1 +";
        QTest::newRow("negated bracket") << QByteArray("-(1+2)") << true << "-1 1 2 + *";
        QTest::newRow("negated arg") << QByteArray("min(-1;2)") << true << "-1 1 * 2 min/2";
        QTest::newRow("comparison") << QByteArray("#1>5") << true << "#1 5 >";
        QTest::newRow("compare sum") << QByteArray("#1+1>=#2*2") << true << "#1 1 + #2 2 * >=";
        QTest::newRow("trailing close") << QByteArray("5)") << false << "";
        QTest::newRow("trailing arg") << QByteArray("5;6") << false << "";
        QTest::newRow("min empty") << QByteArray("min()") << false << "";
        QTest::newRow("min comma") << QByteArray("min(1,2)") << false << "";
        QTest::newRow("pi no list") << QByteArray("pi") << false << "";
        QTest::newRow("pi plus") << QByteArray("pi+1") << false << "";
        QTest::newRow("pi with arg") << QByteArray("pi(1)") << false << "";
        QTest::newRow("operand operand") << QByteArray("1 2") << false << "";
        QTest::newRow("dangling op") << QByteArray("1+") << false << "";
        QTest::newRow("open bracket") << QByteArray("(1+2") << false << "";
        QTest::newRow("leading star") << QByteArray("*5") << false << "";
        QTest::newRow("double minus") << QByteArray("--5") << false << "";
        QTest::newRow("minus after op") << QByteArray("2*-3") << false << "";
        QTest::newRow("power negative") << QByteArray("2^-1") << false << "";
        QTest::newRow("assign") << QByteArray("#1=2") << false << "";
        QTest::newRow("string operand") << QByteArray("'a'+1") << false << "";
        QTest::newRow("minus alone") << QByteArray("-") << false << "";
        // All 2000 "(" tokenise but must be refused by Parse. The long sum has 3333 "+#1" terms,
        // and each adds " #1 +" to the RPN.
        QTest::newRow("deep nesting") << QByteArray(2000, '(') << false << "";
        QTest::newRow("long sum") << QByteArray("1") + QByteArray("+#1").repeated(3333) << true
                                  << QString("1") + QString(" #1 +").repeated(3333);
    }
    void parser() {
        QFETCH(QByteArray, source);
        QFETCH(bool, ok);
        QFETCH(QString, rpn);
        TTokenList t;
        TIntList c;
        TProgram p;
        // Every row must tokenise; only Parse's result varies, and the RPN is compared only when
        // parsing is expected to succeed.
        QVERIFY(Tokenise(source.toStdString(), t, c));
        QCOMPARE(Parse(t, p), ok);
        if (ok) QCOMPARE(Dump(p), rpn);
    }

    void evaluate_data() {
        // evaluate sets the channels to #1 = 7, #2 = 3, #3 = 0 and #5 = 12.3, and an unset channel
        // reads as 0. "-2^2" gives 4 because negation binds first: (-1*2)^2.
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<double>("result");
        const double nan = std::nan("");
        QTest::newRow("sum") << QByteArray("#5+1") << 13.3;
        QTest::newRow("unset channel") << QByteArray("#9+2") << 2.0;
        QTest::newRow("min") << QByteArray("min(#1;#2;5)") << 3.0;
        QTest::newRow("max") << QByteArray("max(#1;#2;5)") << 7.0;
        QTest::newRow("power chain") << QByteArray("2^3^2") << 64.0;
        QTest::newRow("negated square") << QByteArray("-2^2") << 4.0;
        QTest::newRow("reciprocal") << QByteArray("2^(-1)") << 0.5;
        QTest::newRow("negative int power") << QByteArray("(-2)^3") << -8.0;
        QTest::newRow("fraction power") << QByteArray("4^0.5") << 2.0;
        QTest::newRow("zero power") << QByteArray("0^0") << 1.0;
        QTest::newRow("zero base") << QByteArray("0^3") << 0.0;
        QTest::newRow("negative base fraction") << QByteArray("(-8)^0.5") << nan;
        // 7/0 gives NaN, not infinity. "10^400" overflows to HUGE_VAL.
        QTest::newRow("div zero") << QByteArray("#1/#3") << nan;
        QTest::newRow("overflow") << QByteArray("10^400") << HUGE_VAL;
        QTest::newRow("pi") << QByteArray("pi()*2") << 6.283185307179586;
        QTest::newRow("greater true") << QByteArray("#5>10") << 1.0;
        QTest::newRow("greater false") << QByteArray("#5>30") << 0.0;
        QTest::newRow("less equal") << QByteArray("#2<=3") << 1.0;
        QTest::newRow("equal") << QByteArray("#2==3") << 1.0;
        QTest::newRow("not equal") << QByteArray("#2/=3") << 0.0;
        // Comparisons give 0 or 1: (12.3>30)+(7>5) = 0+1 = 1. With NaN, ">" and "==" give 0 while
        // "/=" gives 1, and NaN passes through both min and max.
        QTest::newRow("compare in sum") << QByteArray("(#5>30)+(#1>5)") << 1.0;
        QTest::newRow("nan compares false") << QByteArray("#1/0>1") << 0.0;
        QTest::newRow("nan equal false") << QByteArray("#1/0==#1/0") << 0.0;
        QTest::newRow("nan not equal true") << QByteArray("#1/0/=1") << 1.0;
        QTest::newRow("nan in min") << QByteArray("min(1;#1/0;2)") << nan;
        QTest::newRow("nan in max") << QByteArray("max(#1/0;2)") << nan;
    }
    void evaluate() {
        QFETCH(QByteArray, source);
        QFETCH(double, result);
        term->ChannelTable[1].Value = 7;
        term->ChannelTable[2].Value = 3;
        term->ChannelTable[3].Value = 0;
        term->ChannelTable[5].Value = 12.3;
        TTokenList t;
        TIntList c;
        TProgram p;
        QVERIFY(Tokenise(source.toStdString(), t, c));
        QVERIFY(Parse(t, p));
        const double v = TInterpreter::Evaluate(p, *term);
        // NaN never equals itself, so an expected NaN is checked with isnan, with the actual value
        // printed on failure.
        if (std::isnan(result))
            QVERIFY2(std::isnan(v), qPrintable(QString::number(v)));
        else
            QCOMPARE(v, result);
    }

    // Popping an empty stack yields 0 and leaves Count at 0 rather than below it.
    void popOfEmptyStackIsZero() {
        TUPNStack s;
        QCOMPARE(s.Pop(), 0.0);
        QCOMPARE(s.Count, 0);
        s.Push(2);
        QCOMPARE(s.Pop(), 2.0);
    }

    void dependencyBuild() {
        // Validity depends on the input kind. A formula or a text with one channel is valid, an
        // output with two channels is not, a text without a channel is not, and an ikNone source
        // is only lexed: it is valid but becomes no channel's dependent.
        auto* sum = new TRecordingInput(ikFormula, "#1+#2");
        auto* bad = new TRecordingInput(ikFormula, "#1+");
        auto* text = new TRecordingInput(ikText, "#25");
        auto* twoChannels = new TRecordingInput(ikOutput, "#5+#6");
        auto* noChannel = new TRecordingInput(ikText, "7");
        auto* hidden = new TRecordingInput(ikNone, "#4");
        sum->Refreshed = text->Refreshed = true;
        UpdateChannelDependencies(*term);
        QVERIFY(sum->SourceValid);
        QVERIFY(!bad->SourceValid);
        QVERIFY(text->SourceValid);
        QVERIFY(!twoChannels->SourceValid);
        QVERIFY(!noChannel->SourceValid);
        QVERIFY(hidden->SourceValid); // lexed only
        QCOMPARE(term->ChannelTable[1].Dependents.Items, (std::vector<TElementInput*>{sum}));
        QCOMPARE(term->ChannelTable[2].Dependents.Items, (std::vector<TElementInput*>{sum}));
        QCOMPARE(term->ChannelTable[25].Dependents.Items, (std::vector<TElementInput*>{text}));
        QCOMPARE(term->ChannelTable[4].Dependents.Count(), 0);
        QCOMPARE(term->ChannelTable[5].Dependents.Count(), 0);
        // RefreshList holds only the inputs with Refreshed set, in the order they were created.
        QCOMPARE(RefreshList.Items, (std::vector<TElementInput*>{sum, text}));

        // Recomputes when either channel changes, with the other's last value.
        bool fwd;
        // Decode reports through fwd, here set true for "#1F1;". After #2 = 10 the sum is 1+10 =
        // 11, and "#1F2,5;" gives 2.5+10 = 12.5, so device values use a decimal comma.
        term->Decode("#1F1;", fwd);
        QVERIFY(fwd);
        term->Decode("#2F10;", fwd);
        QCOMPARE(sum->GetValue(), 11.0);
        term->Decode("#1F2,5;", fwd);
        QCOMPARE(sum->GetValue(), 12.5);

        // An edit takes effect at the next build; the program is rebuilt from scratch.
        sum->Source = "#2*3";
        bad->Source = "#1";
        // After the rebuild, channel 1's only dependent is bad. The sum's source "#2*3" gives
        // three tokens and three program steps, and #2 = 4 yields 12.
        UpdateChannelDependencies(*term);
        QCOMPARE(term->ChannelTable[1].Dependents.Items, (std::vector<TElementInput*>{bad}));
        QCOMPARE(sum->Tokens.size(), std::size_t(3));
        QCOMPARE(sum->Program.size(), std::size_t(3));
        term->Decode("#2F4;", fwd);
        QCOMPARE(sum->GetValue(), 12.0);
    }

    void rebuildWithNegationDoesNotGrowTokens() {
        auto* e = new TRecordingInput(ikFormula, "-#5");
        // Two builds in a row must still leave three tokens for "-#5", which shows that each build
        // starts from the source and inserts the -1 only once.
        UpdateChannelDependencies(*term);
        UpdateChannelDependencies(*term);
        QCOMPARE(e->Tokens.size(), std::size_t(3)); // -1 inserted once per build
        bool fwd;
        term->Decode("#5F2;", fwd);
        QCOMPARE(e->GetValue(), -2.0);
    }
};

// The formula tests need no widgets, so they run under QTEST_GUILESS_MAIN.
QTEST_GUILESS_MAIN(TstFormula)
#include "tst_formula.moc"
