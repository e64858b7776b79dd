/*
 * Checks that TerminalText leaves printable names as they are, letters beyond ASCII included.
 * Every other troublesome character becomes a visible backslash escape, so a name printed to a
 * terminal can neither add lines nor send control sequences.
 */
#include "app/cli/TerminalText.h"

#include <QTest>

using kelvara::TerminalText;

class TerminalTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void escapes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain name") << u"photo 1.jpg"_qs << u"photo 1.jpg"_qs;
        QTest::newRow("letters beyond ASCII") << u"première été.png"_qs << u"première été.png"_qs;
        QTest::newRow("forged report line")
            << u"a.png: written\nb.png"_qs << u"a.png: written\\nb.png"_qs;
        QTest::newRow("terminal title")
            << u"\x1b]0;owned\x07.png"_qs << u"\\x1b]0;owned\\x07.png"_qs;
        QTest::newRow("carriage return and tab") << u"a\rb\tc"_qs << u"a\\rb\\tc"_qs;
        QTest::newRow("NUL and DEL")
            << QStringLiteral("a%1b\x7f").arg(QChar(0)) << u"a\\x00b\\x7f"_qs;
        QTest::newRow("C1 control") << u"a\u009bb"_qs << u"a\\u009bb"_qs;
        QTest::newRow("right-to-left override") << u"gpj.\u202eexe"_qs << u"gpj.\\u202eexe"_qs;
        QTest::newRow("line separator") << u"a\u2028b"_qs << u"a\\u2028b"_qs;
        QTest::newRow("file name byte that is not UTF-8")
            << QStringLiteral("caf%1.png").arg(QChar(0xDCE9)) << u"caf\\xe9.png"_qs;
        QTest::newRow("lone high surrogate")
            << QStringLiteral("a%1b").arg(QChar(0xD800)) << u"a\\ud800b"_qs;
        // The input holds a real backslash before n; doubling it keeps it apart from the \n escape
        // made for a newline.
        QTest::newRow("backslash") << u"a\\nb"_qs << u"a\\\\nb"_qs;
    }
    void escapes() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(TerminalText(text), shown);
    }
};

QTEST_APPLESS_MAIN(TerminalTextTest)
#include "tst_terminal_text.moc"
