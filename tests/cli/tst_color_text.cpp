/*
 * Table-driven checks of which texts RgbColorFromText accepts as a colour and the red, green and
 * blue values it returns. Accepted rows are '#' with six hex digits in either case, and colour
 * names in any case. Refused rows are three- or eight-digit hex, a missing '#', "transparent",
 * unknown names, empty text and a leading blank.
 */
#include "app/cli/ColorText.h"

#include <QTest>

using namespace kelvara;

class ColorTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void colours_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("rgb"); // "r,g,b"
        QTest::newRow("#FF0000 is red") << "#FF0000" << true << "255,0,0";
        QTest::newRow("#0000ff is blue") << "#0000ff" << true << "0,0,255";
        // Each hex pair is one channel: 0x11 is 17, 0x22 is 34, 0x33 is 51.
        QTest::newRow("#112233") << "#112233" << true << "17,34,51";
        QTest::newRow("black") << "black" << true << "0,0,0";
        QTest::newRow("WHITE") << "WHITE" << true << "255,255,255";
        QTest::newRow("DarkSlateGray") << "DarkSlateGray" << true << "47,79,79";
        QTest::newRow("short hex") << "#F00" << false << "0,0,0";
        QTest::newRow("with alpha") << "#80FF0000" << false << "0,0,0";
        QTest::newRow("no hash") << "FF0000" << false << "0,0,0";
        QTest::newRow("transparent") << "transparent" << false << "0,0,0";
        QTest::newRow("unknown name") << "blurple" << false << "0,0,0";
        QTest::newRow("empty") << "" << false << "0,0,0";
        QTest::newRow("blank around") << " red" << false << "0,0,0";
    }
    void colours() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, rgb);
        const std::optional<RgbColor> parsed = RgbColorFromText(text);
        QCOMPARE(parsed.has_value(), valid);
        // The rgb column is read only for valid rows; the "0,0,0" in refused rows is never
        // compared.
        if (valid)
            QCOMPARE(
                QStringLiteral("%1,%2,%3").arg(parsed->red).arg(parsed->green).arg(parsed->blue),
                rgb);
    }
};

QTEST_GUILESS_MAIN(ColorTextTest)
#include "tst_color_text.moc"
