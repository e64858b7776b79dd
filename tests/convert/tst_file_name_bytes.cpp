/*
 * Checks that turning a file name's raw bytes into a QString and back gives the same bytes for any
 * input. It also checks that IsPlainUnicodeName flags exactly the names that are valid UTF-8, and
 * that those names match QString::fromUtf8.
 */
#include "convert/FileNameBytes.h"

#include <QTest>

using namespace kelvara;

class FileNameBytesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Any bytes come back from the text unchanged; valid UTF-8 reads as Qt
    // reads it, so only names Qt cannot reach look different.
    void roundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        // True only for rows whose bytes are well-formed UTF-8.
        QTest::addColumn<bool>("plain");
        QTest::newRow("ASCII") << QByteArray("photo 1.jpg") << true;
        QTest::newRow("UTF-8 letters") << QByteArray("caf\xc3\xa9 \xe2\x82\xac.png") << true;
        QTest::newRow("four-byte character") << QByteArray("\xf0\x9f\x93\xb7.jpg") << true;
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9.png") << false;
        QTest::newRow("stray continuation byte") << QByteArray("a\x80z") << false;
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xafz") << false;
        QTest::newRow("encoded surrogate") << QByteArray("a\xed\xa0\x80z") << false;
        QTest::newRow("beyond U+10FFFF") << QByteArray("a\xf4\x90\x80\x80z") << false;
        QTest::newRow("cut short at the end") << QByteArray("a\xe2\x82") << false;
        // Builds the 128 bytes 0x80 to 0xFF in order; run together, none forms a valid sequence.
        QTest::newRow("every high byte") << [] {
            QByteArray all;
            for (int byte = 0x80; byte <= 0xFF; ++byte)
                all += char(byte);
            return all;
        }() << false;
    }
    void roundTrip() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, plain);
        const QString name = FileNameFromBytes(bytes);
        // Decoding and re-encoding must give the input bytes whether or not they were valid UTF-8.
        QCOMPARE(FileNameBytes(name), bytes);
        QCOMPARE(IsPlainUnicodeName(name), plain);
        if (plain)
            QCOMPARE(name, QString::fromUtf8(bytes));
    }

    // A real surrogate pair is a character, never kept bytes.
    void surrogatePairIsACharacter() {
        const QString camera = QString::fromUtf8("\xf0\x9f\x93\xb7");
        // Two UTF-16 units make up this one character.
        QCOMPARE(camera.size(), 2);
        QVERIFY(IsPlainUnicodeName(camera));
        QCOMPARE(FileNameBytes(camera), QByteArray("\xf0\x9f\x93\xb7"));
    }
};

// No QCoreApplication is created, since these checks need no event loop.
QTEST_APPLESS_MAIN(FileNameBytesTest)
#include "tst_file_name_bytes.moc"
