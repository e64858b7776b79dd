#include "app/cli/ColorText.h"

#include <QTest>

using namespace kelvara;

class ColorTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void colours_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint32>("colorRef");
        QTest::newRow("#FF0000 is red, low byte") << "#FF0000" << true << quint32(0x0000FF);
        QTest::newRow("#0000ff is blue, high byte") << "#0000ff" << true << quint32(0xFF0000);
        QTest::newRow("#112233") << "#112233" << true << quint32(0x332211);
        QTest::newRow("black") << "black" << true << quint32(0);
        QTest::newRow("WHITE") << "WHITE" << true << quint32(0xFFFFFF);
        QTest::newRow("DarkSlateGray") << "DarkSlateGray" << true << quint32(0x4F4F2F);
        QTest::newRow("short hex") << "#F00" << false << quint32(0);
        QTest::newRow("with alpha") << "#80FF0000" << false << quint32(0);
        QTest::newRow("no hash") << "FF0000" << false << quint32(0);
        QTest::newRow("transparent") << "transparent" << false << quint32(0);
        QTest::newRow("unknown name") << "blurple" << false << quint32(0);
        QTest::newRow("empty") << "" << false << quint32(0);
        QTest::newRow("blank around") << " red" << false << quint32(0);
    }
    void colours() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(quint32, colorRef);
        const std::optional<quint32> parsed = ColorRefFromText(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, colorRef);
    }
};

QTEST_GUILESS_MAIN(ColorTextTest)
#include "tst_color_text.moc"
