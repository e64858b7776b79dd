/*
 * Table tests for three name helpers: HasUnsafeCharacters flags control codes and broken
 * surrogates, MatchesNamePattern matches a name against a wildcard pattern with case ignored, and
 * SortNamesForListing sorts a list in place. Each slot fetches one row of its _data table and
 * compares the result of one call with the expected value in that row.
 */
#include "folders/NameOrder.h"
#include "folders/NamePattern.h"
#include "folders/UnsafeCharacters.h"

#include <QTest>

class NamesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unsafeCharacters_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("plain") << u"Holiday 2021"_qs << false;
        QTest::newRow("curly apostrophe") << u"Anna’s photos"_qs << false;
        QTest::newRow("en dash") << u"2020–2021"_qs << false;
        QTest::newRow("accents") << u"Café Crème"_qs << false;
        QTest::newRow("CJK") << u"写真"_qs << false;
        // Printable characters, however unusual, are not flagged; every true row holds a control
        // code (tab, 1, 31, delete, 133, 159) or a surrogate without its partner.
        QTest::newRow("question mark") << u"why?"_qs << false;
        QTest::newRow("emoji (surrogate pair)") << u"party 🎉"_qs << false;
        QTest::newRow("no-break space") << u"a\u00A0b"_qs << false;
        QTest::newRow("tab") << u"a\tb"_qs << true;
        QTest::newRow("code 1") << u"a\u0001"_qs << true;
        QTest::newRow("code 31") << u"\u001F"_qs << true;
        QTest::newRow("delete") << u"a\u007F"_qs << true;
        QTest::newRow("C1 control 133") << u"a\u0085"_qs << true;
        QTest::newRow("C1 control 159") << u"\u009F"_qs << true;
        // A low surrogate with no high one before it, and a high surrogate with nothing after it,
        // are both flagged, while the well-formed pair in the emoji row is not.
        QTest::newRow("lone surrogate") << u"a"_qs + QChar(0xDC00) << true;
        QTest::newRow("surrogate at the end") << u"a"_qs + QChar(0xD83C) << true;
    }

    void unsafeCharacters() {
        QFETCH(QString, name);
        QFETCH(bool, expected);
        QCOMPARE(kelvara::HasUnsafeCharacters(name), expected);
    }

    void namePattern_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("expected");
        QTest::newRow("*.* with extension") << u"a.jpg"_qs << u"*.*"_qs << true;
        // "*.*" acts as match-all here: it matches a name with no dot and a name whose only dot
        // leads.
        QTest::newRow("*.* without dot") << u"gif"_qs << u"*.*"_qs << true;
        QTest::newRow("*.* on a dot name") << u".profile"_qs << u"*.*"_qs << true;
        QTest::newRow("case of the name") << u"B.JPG"_qs << u"*.jpg"_qs << true;
        QTest::newRow("case of the pattern") << u"b.jpg"_qs << u"*.JPG"_qs << true;
        QTest::newRow("case beyond ASCII") << u"ÉTÉ.png"_qs << u"été.*"_qs << true;
        QTest::newRow("longer extension") << u"photo.jpeg"_qs << u"*.jpg"_qs << false;
        // The whole name must match, so "*.jpg" needs ".jpg" at the very end, and only the last
        // extension decides.
        QTest::newRow("double extension") << u"archive.jpg.zip"_qs << u"*.jpg"_qs << false;
        QTest::newRow("double extension, last") << u"archive.zip.jpg"_qs << u"*.jpg"_qs << true;
        QTest::newRow("no dot, *.jpg") << u"jpg"_qs << u"*.jpg"_qs << false;
        QTest::newRow("? one character") << u"x.jpg"_qs << u"?.jpg"_qs << true;
        QTest::newRow("? not two") << u"xy.jpg"_qs << u"?.jpg"_qs << false;
        QTest::newRow("? not none") << u".jpg"_qs << u"?.jpg"_qs << false;
        // "?" stands for one code point, so the two UTF-16 units of the emoji count as one
        // character.
        QTest::newRow("? one code point") << u"😀.jpg"_qs << u"?.jpg"_qs << true;
        QTest::newRow("star in the middle") << u"abXXc"_qs << u"a*c"_qs << true;
        // The name holds no 'c', so the result is false; with many stars, a matcher that naively
        // retries every split does more work as the name grows longer.
        QTest::newRow("many stars back-track")
            << u"aaaaaaaaaaaaaaaaaaaab"_qs << u"*a*a*a*a*a*a*a*c"_qs << false;
        // Brackets are plain characters, not a set, so "[a].*" matches only names that begin with
        // the three characters "[a]".
        QTest::newRow("bracket is literal") << u"[a].jpg"_qs << u"[a].*"_qs << true;
        QTest::newRow("txt against jpg") << u"a.jpg"_qs << u"*.txt"_qs << false;
    }

    void namePattern() {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QFETCH(bool, expected);
        QCOMPARE(kelvara::MatchesNamePattern(name, pattern), expected);
    }

    void listingOrder_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        // With case ignored, the order is a, then b, then C; "B" and "b" tie, and the exact
        // comparison puts "B" first because 'B' (66) is below 'b' (98).
        QTest::newRow("letter case ignored, exact breaks ties")
            << QStringList{u"b"_qs, u"C"_qs, u"a"_qs, u"B"_qs}
            << QStringList{u"a"_qs, u"B"_qs, u"b"_qs, u"C"_qs};
        // "10" comes before "9" because '1' < '9'. "_x" comes before "z", which shows that case
        // folds toward lower case: '_' (95) < 'z' (122), whereas folding to upper case would put
        // 'Z' (90) first. "Ä" (196) comes after every ASCII letter.
        QTest::newRow("code points, not locale")
            << QStringList{u"Ä"_qs, u"z"_qs, u"_x"_qs, u"10"_qs, u"9"_qs}
            << QStringList{u"10"_qs, u"9"_qs, u"_x"_qs, u"z"_qs, u"Ä"_qs};
        QTest::newRow("prefix first")
            << QStringList{u"ab-c"_qs, u"ab"_qs} << QStringList{u"ab"_qs, u"ab-c"_qs};
        // U+FF41 is below U+1F600, but the emoji's first UTF-16 unit, 0xD83D, is below 0xFF41, so
        // this row separates code point order from UTF-16 unit order.
        QTest::newRow("beyond the basic plane by code point")
            << QStringList{u"😀"_qs, u"\uFF41"_qs} << QStringList{u"\uFF41"_qs, u"😀"_qs};
    }

    void listingOrder() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        kelvara::SortNamesForListing(names);
        QCOMPARE(names, expected);
    }
};

QTEST_GUILESS_MAIN(NamesTest)
#include "tst_names.moc"
